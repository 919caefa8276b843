// Naming, opening, allocating and flushing the block and undo files.
#include "chain/blockfiles.h"

#include "chain/fatalerror.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "consensus/pow.h"
#include "consensus/validationstate.h"
#include "crypto/common.h"
#include "util/clientversion.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/streams.h"
#include "util/strformat.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

// Keeps blocks and their undo records in numbered files and tracks how full each file is. To store
// a record, FindBlockPos or FindUndoPos first picks a position, counts the bytes as used and
// reserves disk space; the write functions then write there and move the position past the 8-byte
// head to the payload. Reads start from that payload position, which GetBlockPos and GetUndoPos
// take from an index entry. A block file and its undo file share one number and one statistics
// entry. Choosing a position and flushing take cs_LastBlockFile for the shared statistics, while
// reading and writing records do not.
CLockableSection cs_LastBlockFile;
std::vector<CBlockFileInfo> vBlockFileInfo;
int nLastBlockFile = 0;
std::set<int> setDirtyBlockFileInfo;

// Widens the height and time ranges and counts the block; the byte count nSize is left to
// FindBlockPos.
void CBlockFileInfo::AddBlock(unsigned int nHeightIn, uint64_t nTimeIn)
{
    // An empty entry holds 0 as its first height and time, and nothing is below 0, so the first
    // block must set them regardless. A first block at height 500 gives the range 500...500. The
    // increment of nBlocks has to follow both of these tests.
    if (nBlocks == 0 || nHeightFirst > nHeightIn) nHeightFirst = nHeightIn;
    if (nBlocks == 0 || nTimeFirst > nTimeIn) nTimeFirst = nTimeIn;
    nBlocks++;
    if (nHeightIn > nHeightLast) nHeightLast = nHeightIn;
    if (nTimeIn > nTimeLast) nTimeLast = nTimeIn;
}

std::string CBlockFileInfo::ToString() const
{
    return FormatString("CBlockFileInfo(blocks=%u, size=%u, heights=%u...%u, time=%s...%s)", nBlocks, nSize,
                        nHeightFirst, nHeightLast, FormatDateTime("%Y-%m-%d", static_cast<int64_t>(nTimeFirst)),
                        FormatDateTime("%Y-%m-%d", static_cast<int64_t>(nTimeLast)));
}

// File 7 with prefix "blk" becomes blk00007.dat. Only pos.nFile matters, and it must not be the
// null position's -1, which the cast would turn into a huge number.
boost::filesystem::path BlockFilePath(const CBlockFilePos& pos, const char* prefix)
{
    return GetDataDirectory(true) / "blocks" / FormatString("%s%05u.dat", prefix, static_cast<unsigned int>(pos.nFile));
}

namespace {

// A read-write descriptor of the file at path; a missing file is created,
// with its directory, unless fReadOnly. The directory is made only for a file
// about to be created: a write to an existing file (one per connected block)
// makes no system calls for it. -1, logged, when it cannot be opened.
int OpenBlockStoreDescriptor(const boost::filesystem::path& path, bool fReadOnly)
{
    // The first attempt has no O_CREAT, so a missing file shows up as a failure. The descriptor is
    // read-write even with fReadOnly, which only suppresses creation.
    int fd = open(path.string().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && !fReadOnly) {
        boost::system::error_code ec;
        // The error goes into ec instead of being thrown; if the directory is still missing, the
        // open below fails and is logged.
        boost::filesystem::create_directories(path.parent_path(), ec);
        fd = open(path.string().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    if (fd < 0) LogFormatted("Unable to open file %s\n", path.string());
    return fd;
}

} // namespace

FILE* OpenBlockStoreFile(const CBlockFilePos& pos, const char* prefix, bool fReadOnly)
{
    if (pos.IsNull()) return nullptr;
    const boost::filesystem::path path = BlockFilePath(pos, prefix);
    const int fd = OpenBlockStoreDescriptor(path, fReadOnly);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "rb+");
    if (!file) {
        // No stream owns the descriptor yet, so it is closed directly. Once fdopen has succeeded,
        // fclose closes both.
        close(fd);
        LogFormatted("Unable to open file %s\n", path.string());
        return nullptr;
    }
    if (pos.nPos != 0 && fseek(file, pos.nPos, SEEK_SET) != 0) {
        LogFormatted("Unable to seek to position %u of %s\n", pos.nPos, path.string());
        fclose(file);
        return nullptr;
    }
    return file;
}

FILE* OpenBlockFile(const CBlockFilePos& pos, bool fReadOnly)
{
    return OpenBlockStoreFile(pos, "blk", fReadOnly);
}

FILE* OpenUndoFile(const CBlockFilePos& pos, bool fReadOnly)
{
    return OpenBlockStoreFile(pos, "rev", fReadOnly);
}

namespace {

// The caller holds cs_LastBlockFile and passes a number that is not negative. A later call with a
// higher number may resize the vector and so invalidate the reference returned here.
CBlockFileInfo& FileInfo(int nFile)
{
    if (vBlockFileInfo.size() <= static_cast<size_t>(nFile)) vBlockFileInfo.resize(nFile + 1);
    return vBlockFileInfo[nFile];
}

// Reserves space from nPos up to the end of the chunk holding nEnd when that
// end lies in a later chunk than nPos; false when the disk is too full.
bool ReserveChunks(CValidationState& state, FILE* (*pfnOpen)(const CBlockFilePos&, bool), const char* prefix,
                   int nFile, unsigned int nPos, unsigned int nEnd, unsigned int nChunkSize)
{
    // Both counts round up, in 64 bits so that the sums cannot wrap. With 16777216-byte chunks, a
    // record from 16777000 to 16778000 goes from 1 chunk to 2, so space is reserved up to
    // 33554432. Position 0 counts as 0 chunks, so the first record in a file reserves its first
    // chunk.
    const uint64_t nOldChunks = (static_cast<uint64_t>(nPos) + nChunkSize - 1) / nChunkSize;
    const uint64_t nNewChunks = (static_cast<uint64_t>(nEnd) + nChunkSize - 1) / nChunkSize;
    if (nNewChunks <= nOldChunks) return true;
    const uint64_t nChunkEnd = nNewChunks * nChunkSize;
    if (!HasEnoughDiskSpace(nChunkEnd - nPos)) return state.Fail("out of disk space");
    // A file that cannot be opened only skips the reservation and the result is still true; the
    // later write opens the file for itself.
    FILE* file = pfnOpen(CBlockFilePos(nFile, nPos), false);
    if (file) {
        LogFormatted("Pre-allocating up to position 0x%x in %s%05u.dat\n", nChunkEnd, prefix,
                     static_cast<unsigned int>(nFile));
        PreallocateFileRange(file, nPos, static_cast<unsigned int>(nChunkEnd - nPos));
        fclose(file);
    }
    return true;
}

// Opens the file of the last block file with the given prefix, cuts it to
// nLength when asked, and commits it.
void CommitStoreFile(const char* prefix, unsigned int nLength, bool fFinalize)
{
    FILE* file = OpenBlockStoreFile(CBlockFilePos(nLastBlockFile, 0), prefix, false);
    if (!file) return;
    // Pre-allocation leaves the file longer than its used bytes. The cut comes before the commit
    // so that the new length is committed with the data.
    if (fFinalize) TruncateOpenFile(file, nLength);
    CommitFileToDisk(file);
    fclose(file);
}

} // namespace

// FindBlockPos calls this while it already holds cs_LastBlockFile, so that lock has to stay
// recursive.
void FlushBlockFile(bool fFinalize)
{
    LOCK(cs_LastBlockFile);
    // Before the first block is stored there is nothing to flush.
    if (nLastBlockFile < 0 || static_cast<size_t>(nLastBlockFile) >= vBlockFileInfo.size()) return;
    const CBlockFileInfo& info = vBlockFileInfo[nLastBlockFile];
    CommitStoreFile("blk", info.nSize, fFinalize);
    CommitStoreFile("rev", info.nUndoSize, fFinalize);
}

// Without fKnown, pos is output: the start of the record's 8-byte head. With fKnown, pos is input
// and stays unchanged, and no file is chosen and no space reserved.
bool FindBlockPos(CValidationState& state, CBlockFilePos& pos, unsigned int nAddSize, unsigned int nHeight,
                  uint64_t nTime, bool fKnown)
{
    LOCK(cs_LastBlockFile);
    int nFile = fKnown ? pos.nFile : nLastBlockFile;
    FileInfo(nFile);
    if (!fKnown) {
        // A record that does not fit moves on to the next file; an empty file
        // takes any record, so an oversized one cannot make this loop forever.
        while (FileInfo(nFile).nSize != 0 &&
               static_cast<uint64_t>(FileInfo(nFile).nSize) + nAddSize >= MAX_BLOCKFILE_SIZE) {
            LogFormatted("Leaving block file %i: %s\n", nFile, FileInfo(nFile).ToString());
            FlushBlockFile(true);
            nFile++;
        }
        pos.nFile = nFile;
        pos.nPos = FileInfo(nFile).nSize;
    }

    nLastBlockFile = nFile;
    // Taken after the loop, because FileInfo may have grown the vector there and moved its
    // entries.
    CBlockFileInfo& info = FileInfo(nFile);
    info.AddBlock(nHeight, nTime);

    if (fKnown) {
        // A known record may end before the used size already recorded, so the size only grows:
        // with 5000 bytes recorded, a record ending at 3000 leaves 5000.
        info.nSize = std::max(info.nSize, pos.nPos + nAddSize);
    } else {
        info.nSize += nAddSize;
        // info.nSize already includes the new record, so it is the record's end and pos.nPos its
        // start.
        if (!ReserveChunks(state, OpenBlockFile, "blk", nFile, pos.nPos, info.nSize, BLOCKFILE_CHUNK_SIZE))
            return false;
    }

    setDirtyBlockFileInfo.insert(nFile);
    return true;
}

// nFile is passed in and need not be nLastBlockFile, so undo data can still be added to an earlier
// file. There is no size limit or move to a next file here. The 40 bytes beyond the payload are
// the 8-byte head and the 32-byte checksum.
bool FindUndoPos(CValidationState& state, int nFile, CBlockFilePos& pos, unsigned int nAddSize)
{
    LOCK(cs_LastBlockFile);
    CBlockFileInfo& info = FileInfo(nFile);
    pos.nFile = nFile;
    pos.nPos = info.nUndoSize;
    info.nUndoSize += nAddSize;
    // Marked before the reservation, since nUndoSize has changed even if that fails.
    setDirtyBlockFileInfo.insert(nFile);
    return ReserveChunks(state, OpenUndoFile, "rev", nFile, pos.nPos, info.nUndoSize, UNDOFILE_CHUNK_SIZE);
}

CBlockFilePos GetBlockPos(const CBlockIndex* pindex)
{
    // An entry without data yields the null position, for which the open functions return null, so
    // a read fails cleanly instead of reading from file 0.
    if (pindex->nStatus & BLOCK_HAVE_DATA) return CBlockFilePos(pindex->nFile, pindex->nBlockPos);
    return CBlockFilePos();
}

CBlockFilePos GetUndoPos(const CBlockIndex* pindex)
{
    if (pindex->nStatus & BLOCK_HAVE_REVDATA) return CBlockFilePos(pindex->nFile, pindex->nRevPos);
    return CBlockFilePos();
}

bool WriteBlockToDisk(const CBlock& block, CBlockFilePos& pos)
{
    CAutoFile fileout(OpenBlockFile(pos), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    if (fileout.IsNull()) return ReportError("WriteBlockToDisk : OpenBlockFile failed");

    // The size stands ahead of the block in the file, so it is computed before anything is
    // serialized.
    const unsigned int nSize = static_cast<unsigned int>(block.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER));
    fileout << RawBytes(Params().MessageStart(), 4) << nSize;

    // Taken between head and block: a record placed at 1000 gives a payload offset of 1008. pos is
    // therefore already changed if writing the block then throws.
    const long fileOutPos = ftell(fileout.Get());
    if (fileOutPos < 0) return ReportError("WriteBlockToDisk : ftell failed");
    pos.nPos = static_cast<unsigned int>(fileOutPos);

    fileout << block;
    return true;
}

bool ReadBlockFromDisk(CBlock& block, const CBlockFilePos& pos)
{
    // Cleared first, so a failed open does not leave an earlier block in the caller's object. A
    // failure during the read may still leave part of the new one.
    block.SetNull();

    CAutoFile filein(OpenBlockFile(pos, true), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    if (filein.IsNull()) return ReportError("ReadBlockFromDisk : OpenBlockFile failed");

    try {
        filein >> block;
    } catch (const std::exception& e) {
        return ReportError("%s : Deserialize or I/O error - %s", "ReadBlockFromDisk", e.what());
    }

    // Proof-of-stake headers are judged by the stake checks, not here.
    if (block.IsProofOfWork() && !CheckProofOfWork(block.GetHash(), block.nBits))
        return ReportError("ReadBlockFromDisk : Errors in block header");
    return true;
}

bool ReadBlockFromDisk(CBlock& block, const CBlockIndex* pindex)
{
    if (!ReadBlockFromDisk(block, GetBlockPos(pindex))) return false;
    // The read by position accepts whatever block lies there, so comparing hashes is what ties the
    // result to this entry.
    if (block.GetHash() != pindex->GetBlockHash()) {
        LogFormatted("%s : block=%s index=%s\n", "ReadBlockFromDisk", block.GetHash().ToString(),
                     pindex->GetBlockHash().ToString());
        return ReportError("ReadBlockFromDisk(CBlock&, CBlockIndex*) : GetHash() doesn't match index");
    }
    return true;
}

// Double SHA-256 over the block hash and the record, as stored after it.
static uint256 UndoChecksum(const CBlockUndo& blockundo, const uint256& hashBlock)
{
    CHashingWriter hasher(SERTYPE_HASH, TX_HASH_SER_VERSION);
    // The block hash goes in first, so undo data stored for one block fails the check when read
    // for another. Stored checksums depend on this order.
    hasher << hashBlock;
    hasher << blockundo;
    return hasher.GetHash();
}

bool CBlockUndo::WriteToDisk(CBlockFilePos& pos, const uint256& hashBlock)
{
    return CUndoRecordBytes(*this, hashBlock).WriteToDisk(pos);
}

CUndoRecordBytes::CUndoRecordBytes(const CBlockUndo& blockundo, const uint256& hashBlock)
    : record(SERTYPE_DISK, CLIENT_VERSION_NUMBER), nSize(0)
{
    // nSize is still 0 here and only holds the place of the four size bytes, as the length is
    // known only after serializing.
    record << RawBytes(Params().MessageStart(), 4) << nSize;
    const size_t nHeader = record.size();
    record << blockundo;
    nSize = static_cast<unsigned int>(record.size() - nHeader);
    // Overwrites the placeholder, which follows the 4 magic bytes. The checksum is appended
    // afterwards and is not counted: a 100-byte payload gives nSize 100 and 140 bytes in all.
    WriteLE32(reinterpret_cast<unsigned char*>(record.data()) + 4, nSize);
    record << UndoChecksum(blockundo, hashBlock);
}

bool CUndoRecordBytes::WriteToDisk(CBlockFilePos& pos) const
{
    // A descriptor and one write at the position: no stream buffer, no seek,
    // and a failed write is seen (a stream's buffered write fails unseen at
    // its close).
    if (pos.IsNull()) return ReportError("CBlockUndo::WriteToDisk : OpenUndoFile failed");
    const boost::filesystem::path path = BlockFilePath(pos, "rev");
    const int fd = OpenBlockStoreDescriptor(path, false);
    if (fd < 0) return ReportError("CBlockUndo::WriteToDisk : OpenUndoFile failed");
    const char* p = record.data();
    size_t nLeft = record.size();
    off_t nAt = pos.nPos;
    while (nLeft > 0) {
        // pwrite may write fewer bytes than asked, so the loop goes on with the rest, moving
        // pointer, count and offset together.
        const ssize_t n = pwrite(fd, p, nLeft, nAt);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure too; retrying it could loop forever.
        if (n <= 0) {
            close(fd);
            return ReportError("CBlockUndo::WriteToDisk : write to %s failed", path.string());
        }
        p += n;
        nLeft -= static_cast<size_t>(n);
        nAt += n;
    }
    // close can report a write error that was delayed until then, so its result decides success as
    // well.
    if (close(fd) != 0) return ReportError("CBlockUndo::WriteToDisk : closing %s failed", path.string());
    // What remains after taking off payload and checksum is the head: 140 - 100 - 32 = 8. pos
    // moves only here, so a failed write leaves it as it was.
    pos.nPos += static_cast<unsigned int>(record.size() - nSize - sizeof(uint256));
    return true;
}

// Reads straight into this object, so after a failure, a checksum mismatch included, the caller
// must not use its contents.
bool CBlockUndo::ReadFromDisk(const CBlockFilePos& pos, const uint256& hashBlock)
{
    CAutoFile filein(OpenUndoFile(pos, true), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    if (filein.IsNull()) return ReportError("CBlockUndo::ReadFromDisk : OpenBlockFile failed");

    uint256 hashChecksum;
    try {
        filein >> *this;
        filein >> hashChecksum;
    } catch (const std::exception& e) {
        return ReportError("%s : Deserialize or I/O error - %s", "ReadFromDisk", e.what());
    }

    if (hashChecksum != UndoChecksum(*this, hashBlock)) return ReportError("CBlockUndo::ReadFromDisk : Checksum mismatch");
    return true;
}
