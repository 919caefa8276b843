// The chain-state databases: the coins database "chainstate" (one record
// per transaction with unspent outputs, and the best block), and the
// block-index database in "blocks/index" (block-index records, block-file
// statistics, the last block file, the re-index marker, named flags and the
// transaction index).
#ifndef KLQ_TXDB_H
#define KLQ_TXDB_H

#include "chain/blockfiles.h"
#include "chain/leveldbwrapper.h"
#include "consensus/chain.h"
#include "consensus/coins.h"
#include "util/uint256.h"

#include <string>
#include <utility>
#include <vector>

// The bottom coins view, over the "chainstate" database.
class CCoinsViewDB : public CCoinsView
{
protected:
    CLevelDBHandle db;

public:
    CCoinsViewDB(size_t nCacheSize, bool fMemory = false, bool fWipe = false);

    bool ReadCoins(const uint256& txid, CCoins& coins) const override;
    bool HasCoins(const uint256& txid) const override;
    // The zero hash when none (or a short one) is stored.
    uint256 GetBestBlock() const override;
    // Writes the changed entries (erasing pruned ones) and the best block in
    // one batch; the map is emptied.
    bool BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock) override;
    // Totals and a hash over the whole stored set. False for a malformed
    // record; a LevelDB failure during the walk throws leveldb_error. The
    // height is -1 when the best block has no index entry.
    bool GetStats(CCoinsStatistics& stats) const override;
};

// Where one transaction lies: its block's file and data position, and its
// offset after the block's 80-byte header.
struct CTxFilePos : public CBlockFilePos {
    unsigned int nTxOffset;

    CTxFilePos() : nTxOffset(0) {}
    CTxFilePos(const CBlockFilePos& blockIn, unsigned int nTxOffsetIn) : CBlockFilePos(blockIn), nTxOffset(nTxOffsetIn)
    {
    }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(VARINT(nFile));
        READWRITE(VARINT(nPos));
        READWRITE(VARINT(nTxOffset));
    }
};

// The stored form of a block-index entry: its fields with the hashes of the
// previous and (always zero) next block in place of the pointers. The block
// hash is not stored; it is computed from the header fields.
class CBlockIndexRecord : public CBlockIndex
{
public:
    uint256 hashPrev;
    uint256 hashNext;

    CBlockIndexRecord() {}
    explicit CBlockIndexRecord(const CBlockIndex* pindex) : CBlockIndex(*pindex)
    {
        hashPrev = pprev ? pprev->GetBlockHash() : uint256();
        pprev = nullptr;
        pskip = nullptr;
        pBlockHash = nullptr;
    }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        // The writer's serialization version; not used when read.
        int32_t nWriterVersion = nSerVersion;
        READWRITE(VARINT(nWriterVersion));

        READWRITE(VARINT(nHeight));
        READWRITE(VARINT(nStatus));
        READWRITE(VARINT(nTx));
        if (nStatus & (BLOCK_HAVE_DATA | BLOCK_HAVE_REVDATA)) READWRITE(VARINT(nFile));
        if (nStatus & BLOCK_HAVE_DATA) READWRITE(VARINT(nBlockPos));
        if (nStatus & BLOCK_HAVE_REVDATA) READWRITE(VARINT(nRevPos));
        READWRITE(nMinted);
        READWRITE(nSupplyTotal);
        READWRITE(nIndexFlags);
        READWRITE(nModifier);
        if (IsProofOfStake()) {
            READWRITE(prevoutStaked);
            READWRITE(nStakedTime);
        } else if (ser_action.ForRead()) {
            prevoutStaked.SetNull();
            nStakedTime = 0;
        }

        READWRITE(nVersion);
        READWRITE(hashPrev);
        READWRITE(hashNext);
        READWRITE(hashMerkleRoot);
        READWRITE(nTime);
        READWRITE(nBits);
        READWRITE(nNonce);
    }

    // The hash of the header made of the stored header fields.
    uint256 ComputeBlockHash() const;
};

class CBlockIndexDB : public CLevelDBHandle
{
public:
    // "blocks/index" of the data directory. Once block files exist, an index
    // without its CURRENT file is refused (leveldb_missing_error) rather than
    // created empty.
    CBlockIndexDB(size_t nCacheSize, bool fMemory = false, bool fWipe = false);

    bool WriteBlockIndex(const CBlockIndexRecord& record);
    // Block-file statistics, the last block-file number (when fLastFile) and
    // index records (each under its entry's block hash) in one atomic batch,
    // so that a crash never leaves a record without its predecessor's or
    // without the statistics of the file its data lies in. False when the
    // database write fails.
    struct Batch {
        std::vector<std::pair<int, CBlockFileInfo>> vFileInfo;
        bool fLastFile = false;
        int nLastFile = 0;
        std::vector<std::pair<uint256, CBlockIndexRecord>> vRecords;
    };
    bool WriteBlockIndexBatch(const Batch& write, bool fSync);
    bool WriteBlockFileInfo(int nFile, const CBlockFileInfo& info);
    bool ReadBlockFileInfo(int nFile, CBlockFileInfo& info);
    bool WriteLastBlockFile(int nFile);
    bool ReadLastBlockFile(int& nFile);
    bool WriteReindexing(bool fReindexing);
    // Always true; fReindexing tells whether the marker is stored.
    bool ReadReindexing(bool& fReindexing);
    bool WriteTxIndex(const std::vector<std::pair<uint256, CTxFilePos>>& vPos);
    // The batch WriteTxIndex writes, made ahead (block connection makes it
    // while scripts are checked and writes it once they have passed).
    static void AddTxIndex(CLevelDBWriteBatch& batch, const std::vector<std::pair<uint256, CTxFilePos>>& vPos);
    bool ReadTxIndex(const uint256& txid, CTxFilePos& pos);
    bool WriteFlag(const std::string& strName, bool fValue);
    bool ReadFlag(const std::string& strName, bool& fValue);

    // Creates the entries of mapBlockIndex and setSeenStakes from the stored
    // records. False (with a log line) for a malformed record or a failed
    // proof of work; a LevelDB failure during the walk throws leveldb_error.
    bool LoadBlockIndexGuts();
};

#endif // KLQ_TXDB_H
