// Block files "blk%05u.dat" and undo files "rev%05u.dat" in "blocks": record
// positions, per-file statistics, the choice of where the next record goes
// with pre-allocation of disk space, and flushing and finalizing the files.
#ifndef KLQ_BLOCKFILES_H
#define KLQ_BLOCKFILES_H

#include "consensus/undo.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/sync.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

class CBlock;
class CBlockIndex;
class CValidationState;
class uint256;

// A record that would make its file reach this size goes into a new file.
static const unsigned int MAX_BLOCKFILE_SIZE = 0x8000000; // 128 MiB
// Disk space is reserved ahead in chunks of these sizes.
static const unsigned int BLOCKFILE_CHUNK_SIZE = 0x1000000; // 16 MiB
static const unsigned int UNDOFILE_CHUNK_SIZE = 0x100000;   // 1 MiB

// Where a record's payload lies: the first byte after its 8-byte head.
struct CBlockFilePos {
    int nFile;
    unsigned int nPos;

    CBlockFilePos() { SetNull(); }
    CBlockFilePos(int nFileIn, unsigned int nPosIn) : nFile(nFileIn), nPos(nPosIn) {}

    void SetNull()
    {
        nFile = -1;
        nPos = 0;
    }
    bool IsNull() const { return nFile == -1; }

    friend bool operator==(const CBlockFilePos& a, const CBlockFilePos& b)
    {
        return a.nFile == b.nFile && a.nPos == b.nPos;
    }
    friend bool operator!=(const CBlockFilePos& a, const CBlockFilePos& b) { return !(a == b); }
};

// Undo data of one transaction: one entry per input, in input order.
class CTxUndo
{
public:
    std::vector<CSpentOutputUndo> vprevout;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(vprevout);
    }
};

// Undo data of one block: one entry per transaction after the coinbase.
class CBlockUndo
{
public:
    std::vector<CTxUndo> vTxUndo;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(vTxUndo);
    }

    // Appends the record at pos (from FindUndoPos) followed by the checksum
    // over hashBlock and the record; pos.nPos becomes the payload offset.
    bool WriteToDisk(CBlockFilePos& pos, const uint256& hashBlock);
    // Reads the record at pos and verifies its checksum over hashBlock.
    bool ReadFromDisk(const CBlockFilePos& pos, const uint256& hashBlock);
};

// An undo record serialized, with its checksum over hashBlock, ahead of its
// write: block connection makes it while script checks run.
class CUndoRecordBytes
{
    // The network's magic, the record's size, the record, its checksum.
    CDataStream record;
    unsigned int nSize;

public:
    CUndoRecordBytes(const CBlockUndo& blockundo, const uint256& hashBlock);
    // The serialized record alone, as its header gives it.
    unsigned int Size() const { return nSize; }
    // As CBlockUndo::WriteToDisk, with the same bytes, in one positioned
    // write; pos moves past the header to the record.
    bool WriteToDisk(CBlockFilePos& pos) const;
};

// Statistics of one block file and its undo file.
class CBlockFileInfo
{
public:
    unsigned int nBlocks;      // blocks stored in the file
    unsigned int nSize;        // bytes used in the blk file
    unsigned int nUndoSize;    // bytes used in the rev file
    unsigned int nHeightFirst; // lowest height of a block in the file
    unsigned int nHeightLast;  // highest height of a block in the file
    uint64_t nTimeFirst;       // earliest block time
    uint64_t nTimeLast;        // latest block time

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(VARINT(nBlocks));
        READWRITE(VARINT(nSize));
        READWRITE(VARINT(nUndoSize));
        READWRITE(VARINT(nHeightFirst));
        READWRITE(VARINT(nHeightLast));
        READWRITE(VARINT(nTimeFirst));
        READWRITE(VARINT(nTimeLast));
    }

    CBlockFileInfo() { SetNull(); }

    void SetNull()
    {
        nBlocks = nSize = nUndoSize = nHeightFirst = nHeightLast = 0;
        nTimeFirst = nTimeLast = 0;
    }

    void AddBlock(unsigned int nHeightIn, uint64_t nTimeIn);
    std::string ToString() const;
};

// Guards the three globals below; taken after cs_main.
extern CLockableSection cs_LastBlockFile;
// Indexed by file number; grown with empty entries as needed.
extern std::vector<CBlockFileInfo> vBlockFileInfo;
// The file new blocks are appended to.
extern int nLastBlockFile;
// Files whose statistics changed since the last flush.
extern std::set<int> setDirtyBlockFileInfo;

// <network data directory>/blocks/<prefix><five-digit number>.dat
boost::filesystem::path BlockFilePath(const CBlockFilePos& pos, const char* prefix);
// Opens (read-write, creating it unless fReadOnly) and seeks to pos.nPos;
// null for the null position or on failure.
FILE* OpenBlockStoreFile(const CBlockFilePos& pos, const char* prefix, bool fReadOnly);
FILE* OpenBlockFile(const CBlockFilePos& pos, bool fReadOnly = false);
FILE* OpenUndoFile(const CBlockFilePos& pos, bool fReadOnly = false);

// Chooses where a block record of nAddSize bytes (payload + 8) goes, or with
// fKnown accepts pos as found during a re-index; updates the statistics and
// reserves disk space. False with the state's error "out of disk space".
bool FindBlockPos(CValidationState& state, CBlockFilePos& pos, unsigned int nAddSize, unsigned int nHeight,
                  uint64_t nTime, bool fKnown = false);
// Reserves nAddSize bytes (payload + 40) at the end of undo file nFile.
bool FindUndoPos(CValidationState& state, int nFile, CBlockFilePos& pos, unsigned int nAddSize);
// Commits the blk and rev files of nLastBlockFile; with fFinalize first cuts
// each to its used size.
void FlushBlockFile(bool fFinalize = false);

// The entry's block position when it has the block's data, else null; the
// same for its undo data.
CBlockFilePos GetBlockPos(const CBlockIndex* pindex);
CBlockFilePos GetUndoPos(const CBlockIndex* pindex);

// Appends a block record at pos (from FindBlockPos); pos.nPos becomes the
// payload offset. A write error inside the serialization throws the file
// stream's failure.
bool WriteBlockToDisk(const CBlock& block, CBlockFilePos& pos);
// Reads the block whose payload starts at pos; a proof-of-work block must
// meet its own target.
bool ReadBlockFromDisk(CBlock& block, const CBlockFilePos& pos);
// Reads the entry's block and checks that its hash is the entry's.
bool ReadBlockFromDisk(CBlock& block, const CBlockIndex* pindex);

#endif // KLQ_BLOCKFILES_H
