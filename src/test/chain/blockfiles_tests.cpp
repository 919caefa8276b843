// Tests of the block files: names, the choice of the next record's place
// with the file-size limit and pre-allocation, finalizing, and writing and
// reading blocks back, including damaged and truncated files.
#include "chain/blockfiles.h"

#include "chain/fatalerror.h"
#include "consensus/block.h"
#include "consensus/chainparams.h"
#include "consensus/validationstate.h"
#include "test/util/block_fixtures.h"
#include "test/util/chainstate_setup.h"
#include "util/shutdown.h"
#include "util/utilstrencodings.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <signal.h>
#include <sys/resource.h>
#include <sstream>

namespace fs = boost::filesystem;

namespace {

// Replaces pfnAvailableDiskSpace in a test. With zero bytes reported free, a reservation in a
// block or undo file is refused.
uint64_t NoDiskSpace(const fs::path&)
{
    return 0;
}

// Block files, their statistics and the hooks used here are global state, so a test that changes a
// hook or the shutdown flag relies on TearDown to undo it for the next one.
class BlockFilesTest : public ChainStateTest
{
protected:
    // Blocks from MakeBlock do not meet their proof-of-work target, so ReadBlockFromDisk would
    // reject them at the header check. The tests that read blocks back need the check off.
    void SetUp() override { ModifiableParams()->SetSkipProofOfWorkCheck(true); }
    void TearDown() override
    {
        ModifiableParams()->SetSkipProofOfWorkCheck(false);
        pfnAvailableDiskSpace = AvailableDiskSpace;
        fShutdownRequested = false;
    }

    // A missing file and an empty one both give 0, so tests that care about existence ask
    // fs::exists themselves.
    static uint64_t FileSize(int nFile, const char* prefix)
    {
        const fs::path path = BlockFilePath(CBlockFilePos(nFile, 0), prefix);
        return fs::exists(path) ? fs::file_size(path) : 0;
    }

    // Returns the whole file, including any space reserved past the last record. Callers run
    // FlushBlockFile(true) first, so that the size and offsets match the records.
    static std::string FileBytes(int nFile, const char* prefix)
    {
        std::ifstream file(BlockFilePath(CBlockFilePos(nFile, 0), prefix).string(), std::ios::binary);
        std::ostringstream ss;
        ss << file.rdbuf();
        return ss.str();
    }

    // Places and writes a block as block acceptance does.
    static CBlockFilePos StoreBlock(const CBlock& block, unsigned int nHeight)
    {
        CValidationState state;
        CBlockFilePos pos;
        // The payload size alone. The 8 bytes added for FindBlockPos pay for the record head, 4
        // bytes of network magic and 4 of payload size; without them the next record would overlap
        // this one.
        const unsigned int nSize = block.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        EXPECT_TRUE(FindBlockPos(state, pos, nSize + 8, nHeight, block.nTime));
        // FindBlockPos gives the start of the head, and the write moves pos on to the payload. The
        // returned position is therefore the one ReadBlockFromDisk expects: 8, not 0, for the
        // first block.
        EXPECT_TRUE(WriteBlockToDisk(block, pos));
        return pos;
    }
};

} // namespace

TEST_F(BlockFilesTest, FileNames)
{
    const fs::path blocks = GetDataDirectory(true) / "blocks";
    EXPECT_EQ(BlockFilePath(CBlockFilePos(0, 0), "blk"), blocks / "blk00000.dat");
    EXPECT_EQ(BlockFilePath(CBlockFilePos(7, 0), "rev"), blocks / "rev00007.dat");
    // Five digits are a minimum width, not a limit: 7 is padded to 00007, while 123456 keeps all
    // six digits.
    EXPECT_EQ(BlockFilePath(CBlockFilePos(123456, 0), "blk"), blocks / "blk123456.dat");
    // A default position is null and opens no file.
    EXPECT_EQ(OpenBlockFile(CBlockFilePos()), nullptr);
    // Read-only opening does not create a file.
    EXPECT_EQ(OpenBlockFile(CBlockFilePos(3, 0), true), nullptr);
    EXPECT_TRUE(LogHas("Unable to open file " + (blocks / "blk00003.dat").string() + "\n"));
    EXPECT_FALSE(fs::exists(blocks / "blk00003.dat"));
}

TEST_F(BlockFilesTest, FileInfoStatistics)
{
    CBlockFileInfo info;
    // The heights and times come out of order on purpose. First and last are a running minimum and
    // maximum, so 10, 5, 20 gives 5...20, and the third block, though added last, supplies the
    // earliest time.
    info.AddBlock(10, 1600000000);
    info.AddBlock(5, 1600086400);
    info.AddBlock(20, 1599913600);
    EXPECT_EQ(info.nBlocks, 3u);
    EXPECT_EQ(info.nHeightFirst, 5u);
    EXPECT_EQ(info.nHeightLast, 20u);
    EXPECT_EQ(info.nTimeFirst, 1599913600u);
    EXPECT_EQ(info.nTimeLast, 1600086400u);
    info.nSize = 1234;
    EXPECT_EQ(info.ToString(), "CBlockFileInfo(blocks=3, size=1234, heights=5...20, time=2020-09-12...2020-09-14)");
}

TEST_F(BlockFilesTest, PreallocationByChunks)
{
    CValidationState state;
    CBlockFilePos pos;
    // Space is reserved in whole chunks of 0x1000000 bytes (16 MiB) for block files. 308 bytes in
    // an empty file need one chunk, so the file on disk is far larger than the recorded nSize.
    EXPECT_TRUE(FindBlockPos(state, pos, 308, 1, 1600000000));
    EXPECT_EQ(pos, CBlockFilePos(0, 0));
    EXPECT_EQ(FileSize(0, "blk"), 0x1000000u);
    EXPECT_TRUE(LogHas("Pre-allocating up to position 0x1000000 in blk00000.dat\n"));
    EXPECT_EQ(setDirtyBlockFileInfo, std::set<int>{0});

    // The next record in the same chunk reserves nothing more.
    EXPECT_TRUE(FindBlockPos(state, pos, 500, 2, 1600000060));
    // A record starts where the used size ended, at 308, not at the end of the reserved space. 308
    // + 500 then gives the 808 below.
    EXPECT_EQ(pos, CBlockFilePos(0, 308));
    EXPECT_EQ(vBlockFileInfo[0].nSize, 808u);
    EXPECT_EQ(vBlockFileInfo[0].nBlocks, 2u);
    EXPECT_EQ(FileSize(0, "blk"), 0x1000000u);

    // Undo: 1,048,575 used plus 2 bytes crosses into the second chunk.
    vBlockFileInfo[0].nUndoSize = 1048575;
    // Emptied so that the check after FindUndoPos proves that this call marks file 0 itself,
    // rather than finding the mark left by FindBlockPos.
    setDirtyBlockFileInfo.clear();
    EXPECT_TRUE(FindUndoPos(state, 0, pos, 2));
    EXPECT_EQ(pos, CBlockFilePos(0, 1048575));
    EXPECT_EQ(vBlockFileInfo[0].nUndoSize, 1048577u);
    // Undo files use smaller chunks of 0x100000 bytes (1,048,576). The old size of 1,048,575 fits
    // in one chunk and 1,048,577 needs two, hence 0x200000.
    EXPECT_TRUE(LogHas("Pre-allocating up to position 0x200000 in rev00000.dat\n"));
    EXPECT_EQ(FileSize(0, "rev"), 0x200000u);
    EXPECT_EQ(setDirtyBlockFileInfo, std::set<int>{0});
    EXPECT_TRUE(state.IsValid());

    // Finalizing cuts both files back to what they use.
    FlushBlockFile(true);
    EXPECT_EQ(FileSize(0, "blk"), 808u);
    EXPECT_EQ(FileSize(0, "rev"), 1048577u);
}

TEST_F(BlockFilesTest, FileSizeLimit)
{
    CValidationState state;
    CBlockFilePos pos;
    // A record that ends one byte before the limit stays in the file.
    vBlockFileInfo.resize(1);
    vBlockFileInfo[0].nSize = MAX_BLOCKFILE_SIZE - 1000;
    // Stands for the record already in the file, so that the log line on leaving it counts two
    // blocks after the next one is added.
    vBlockFileInfo[0].nBlocks = 1;
    // With a limit of 134217728, the file holds 134216728 bytes, and 999 more make 134217727. That
    // is still below the limit, so the file is kept.
    EXPECT_TRUE(FindBlockPos(state, pos, 999, 10, 1600000000));
    EXPECT_EQ(pos, CBlockFilePos(0, MAX_BLOCKFILE_SIZE - 1000));
    EXPECT_EQ(nLastBlockFile, 0);

    // One that would make the file reach the limit exactly starts the next
    // file, and the file left behind is cut to its used size.
    EXPECT_TRUE(FindBlockPos(state, pos, 1, 11, 1600000060));
    EXPECT_EQ(pos, CBlockFilePos(1, 0));
    EXPECT_EQ(nLastBlockFile, 1);
    EXPECT_EQ(vBlockFileInfo.size(), 2u);
    EXPECT_EQ(vBlockFileInfo[1].nHeightFirst, 11u);
    EXPECT_TRUE(LogHas("Leaving block file 0: CBlockFileInfo(blocks=2, size=134217727"));
    EXPECT_EQ(FileSize(0, "blk"), MAX_BLOCKFILE_SIZE - 1);
    // The set was not cleared between the calls: file 0 is there from the 999-byte record and file
    // 1 from the 1-byte record.
    EXPECT_EQ(setDirtyBlockFileInfo, (std::set<int>{0, 1}));

    // A record larger than a whole file moves on to an empty file once and
    // stays there instead of looking for a file it fits into.
    pfnAvailableDiskSpace = [](const fs::path&) -> uint64_t { return UINT64_MAX / 2; };
    // The huge figure for free space keeps the result independent of the machine's disk, and a
    // fresh state keeps this case apart from the calls above.
    CValidationState stateHuge;
    // File 1 already holds one byte, so the search moves to file 2. There 0 + MAX_BLOCKFILE_SIZE
    // still reaches the limit, but an empty file is accepted anyway; otherwise no file would ever
    // do and the search would not end.
    EXPECT_TRUE(FindBlockPos(stateHuge, pos, MAX_BLOCKFILE_SIZE, 14, 1600000240));
    EXPECT_EQ(pos, CBlockFilePos(2, 0));
}

TEST_F(BlockFilesTest, KnownPositionsDuringReindex)
{
    CValidationState state;
    vBlockFileInfo.resize(3);
    vBlockFileInfo[2].nSize = 5000;
    CBlockFilePos pos(2, 1000);
    // The final true says that the record is already on disk at pos, so pos is an input here. The
    // record ends at 1000 + 300 = 1300, inside the 5000 bytes known to be used, and the size must
    // not shrink to 1300.
    EXPECT_TRUE(FindBlockPos(state, pos, 300, 7, 1600000000, true));
    EXPECT_EQ(vBlockFileInfo[2].nSize, 5000u);
    EXPECT_EQ(nLastBlockFile, 2);
    pos = CBlockFilePos(2, 6000);
    EXPECT_TRUE(FindBlockPos(state, pos, 300, 8, 1600000000, true));
    // This record ends past the known size, which grows to 6000 + 300. The size is the larger of
    // the old size and the record's end, not a sum of record sizes, so records may be seen in any
    // order.
    EXPECT_EQ(vBlockFileInfo[2].nSize, 6300u);
    EXPECT_EQ(vBlockFileInfo[2].nBlocks, 2u);
    EXPECT_FALSE(fs::exists(BlockFilePath(CBlockFilePos(2, 0), "blk"))); // nothing reserved
    // A known position in a file beyond the list grows it.
    pos = CBlockFilePos(5, 0);
    EXPECT_TRUE(FindBlockPos(state, pos, 100, 9, 1600000000, true));
    // File number 5 needs index 5, hence six entries; those for files 3 and 4 are created empty on
    // the way.
    EXPECT_EQ(vBlockFileInfo.size(), 6u);
    EXPECT_EQ(vBlockFileInfo[5].nSize, 100u);
}

TEST_F(BlockFilesTest, OutOfDiskSpace)
{
    pfnAvailableDiskSpace = NoDiskSpace;
    CValidationState state;
    CBlockFilePos pos;
    // The first record in a file must reserve a chunk, which is the step that asks for the free
    // space and fails.
    EXPECT_FALSE(FindBlockPos(state, pos, 308, 1, 1600000000));
    EXPECT_TRUE(state.IsFailed());
    EXPECT_EQ(state.GetRejectReason(), "out of disk space");
    // The statistics moved on; the file is not marked for writing.
    EXPECT_EQ(vBlockFileInfo[0].nSize, 308u);
    EXPECT_TRUE(setDirtyBlockFileInfo.empty());
    EXPECT_TRUE(IsShutdownRequested());
    EXPECT_TRUE(LogHas("*** Disk space is low!\n"));

    // The first state has already failed, so a new one is needed to show that FindUndoPos reports
    // the error by itself.
    CValidationState stateUndo;
    EXPECT_FALSE(FindUndoPos(stateUndo, 0, pos, 100));
    EXPECT_EQ(stateUndo.GetRejectReason(), "out of disk space");
    // Unlike FindBlockPos, FindUndoPos marks the file before it tries to reserve space, so the
    // mark is present although the call failed.
    EXPECT_EQ(setDirtyBlockFileInfo, std::set<int>{0});
}

TEST_F(BlockFilesTest, BlocksRoundTrip)
{
    const CBlock block1 = MakeBlock(3);
    const CBlock block2 = MakeBlock(1, 1600000600);
    const CBlockFilePos pos1 = StoreBlock(block1, 1);
    const CBlockFilePos pos2 = StoreBlock(block2, 2);
    EXPECT_EQ(pos1, CBlockFilePos(0, 8));
    const unsigned int nSize1 = block1.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    // Counted from the start of the file: the first head (8), the first payload, then the second
    // head (8). Positions of stored blocks point past their heads.
    EXPECT_EQ(pos2, CBlockFilePos(0, 8 + nSize1 + 8));

    // Record head: network magic, then the payload size.
    FlushBlockFile(true);
    const std::string strFile = FileBytes(0, "blk");
    // The 16 bytes are the two record heads. The equality holds because the flush above removed
    // the reserved space.
    EXPECT_EQ(strFile.size(), 16 + nSize1 + block2.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER));
    // The explicit length of 4 matters: the magic is raw bytes, not a string with a terminating
    // zero.
    EXPECT_EQ(strFile.substr(0, 4), std::string(reinterpret_cast<const char*>(Params().MessageStart()), 4));
    EXPECT_EQ(ReadLE32(reinterpret_cast<const unsigned char*>(strFile.data() + 4)), nSize1);

    CBlock read;
    ASSERT_TRUE(ReadBlockFromDisk(read, pos2));
    EXPECT_EQ(read.GetHash(), block2.GetHash());
    // The same object is read into again, starting from the two-transaction block2. The count of 4
    // below shows that the old transactions are replaced, not kept in front of the new ones.
    ASSERT_TRUE(ReadBlockFromDisk(read, pos1));
    EXPECT_EQ(read.GetHash(), block1.GetHash());
    ASSERT_EQ(read.vtx.size(), 4u);
    EXPECT_EQ(read.vtx[3].GetHash(), block1.vtx[3].GetHash());

    // Through an index entry.
    const uint256 hash1 = block1.GetHash();
    CBlockIndex index(block1);
    // The entry stores a pointer to the hash, not the hash itself, so hash1 has to outlive index.
    index.pBlockHash = &hash1;
    index.nFile = pos1.nFile;
    index.nBlockPos = pos1.nPos;
    // The position is set, but without BLOCK_HAVE_DATA in nStatus the entry counts as having no
    // data, and the read fails at opening the file.
    EXPECT_FALSE(ReadBlockFromDisk(read, &index)); // no have-data bit
    EXPECT_TRUE(LogHas("ERROR: ReadBlockFromDisk : OpenBlockFile failed\n"));
    index.nStatus |= BLOCK_HAVE_DATA;
    EXPECT_TRUE(ReadBlockFromDisk(read, &index));
    // Now the entry names block1 but points at block2. The block itself reads without error, so
    // the comparison of hashes is what catches the wrong position.
    index.nBlockPos = pos2.nPos;
    EXPECT_FALSE(ReadBlockFromDisk(read, &index));
    EXPECT_TRUE(LogHas("ReadBlockFromDisk : block=" + block2.GetHash().ToString() + " index=" + hash1.ToString()));
    EXPECT_TRUE(LogHas("ERROR: ReadBlockFromDisk(CBlock&, CBlockIndex*) : GetHash() doesn't match index\n"));
}

TEST_F(BlockFilesTest, HeaderCheckOnlyForProofOfWork)
{
    CBlock work = MakeBlock(1);
    CBlock stake = MakeBlock(0);
    stake.vtx.push_back(MakeCoinstake(uint256(42), 0, CScript() << OP_1));
    stake.vchBlockSig = {0x30, 0x01, 0x02};
    // The coinstake was added after MakeBlock had built the block, so the root has to be computed
    // again to cover it.
    stake.hashMerkleRoot = stake.ComputeMerkleTree();
    ASSERT_TRUE(stake.IsProofOfStake());
    const CBlockFilePos posWork = StoreBlock(work, 1);
    const CBlockFilePos posStake = StoreBlock(stake, 2);

    // With the check on, the proof-of-work block's hash misses its target.
    ModifiableParams()->SetSkipProofOfWorkCheck(false);
    CBlock read;
    EXPECT_FALSE(ReadBlockFromDisk(read, posWork));
    EXPECT_TRUE(LogHas("ERROR: ReadBlockFromDisk : Errors in block header\n"));
    // The check is still on. The proof-of-stake block passes because its header hash is not held
    // to the target.
    ASSERT_TRUE(ReadBlockFromDisk(read, posStake));
    EXPECT_EQ(read.vchBlockSig, stake.vchBlockSig);
    EXPECT_EQ(read.GetHash(), stake.GetHash());
}

TEST_F(BlockFilesTest, TruncatedAndDamagedFiles)
{
    const CBlock block = MakeBlock(2);
    const CBlockFilePos pos = StoreBlock(block, 1);
    const unsigned int nSize = block.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    FlushBlockFile(true);
    const fs::path path = BlockFilePath(pos, "blk");

    CBlock read;
    // Cut inside the last transaction.
    fs::resize_file(path, pos.nPos + nSize - 3);
    EXPECT_FALSE(ReadBlockFromDisk(read, pos));
    EXPECT_TRUE(LogHas("ERROR: ReadBlockFromDisk : Deserialize or I/O error - CAutoFile::read : end of file"));

    // A position past the end of the file.
    EXPECT_FALSE(ReadBlockFromDisk(read, CBlockFilePos(0, 1000000)));

    // A transaction count far beyond the data fails without allocating it.
    {
        std::fstream file(path.string(), std::ios::in | std::ios::out | std::ios::binary);
        // The block header takes 80 bytes of the payload, so the write lands on the transaction
        // count that follows it.
        file.seekp(pos.nPos + 80);
        file.write("\xfe\xff\xff\xff\x01", 5);
    }
    EXPECT_FALSE(ReadBlockFromDisk(read, pos));
    // The file is still three bytes short from the cut above, so a failed read alone would prove
    // little. This message shows that the count was refused before the end of the data was
    // reached.
    EXPECT_TRUE(LogHas("ReadCompactSize() : size too large"));
}

namespace {

// A spent output of one COIN with a fixed pay-to-key-hash script. Note that CSpentOutputUndo takes
// the flags before the height, the reverse of the order here.
CSpentOutputUndo SpentKeyHash(unsigned int nHeight = 0, bool fCoinBase = false, bool fCoinStake = false,
                              int nVersion = 0)
{
    const CScript script = CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, 0xab)
                                     << OP_EQUALVERIFY << OP_CHECKSIG;
    return CSpentOutputUndo(CTxOut(COIN, script), fCoinBase, fCoinStake, nHeight, nVersion);
}

// Mixes the stored forms: height 0, which carries no version, and coinbase and coinstake outputs
// with a height and a version, spread over two transactions.
CBlockUndo MakeBlockUndo()
{
    CBlockUndo blockundo;
    blockundo.vTxUndo.resize(2);
    blockundo.vTxUndo[0].vprevout = {SpentKeyHash(), SpentKeyHash(7, true, false, 1)};
    blockundo.vTxUndo[1].vprevout = {SpentKeyHash(9, false, true, 2)};
    return blockundo;
}

std::string Hex(const CSpentOutputUndo& undo)
{
    CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    ss << undo;
    // Places in the files are reserved from GetSerializeSize, so a difference from the bytes
    // really written would make records overlap or leave gaps.
    EXPECT_EQ(ss.size(), undo.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER));
    return BytesToHex(ss.begin(), ss.end());
}

} // namespace

TEST_F(BlockFilesTest, SpentOutputUndoForms)
{
    // The compressed output: 09 is the amount of one COIN, 00 marks a pay-to-key-hash script, and
    // the 20 hash bytes stand in for the full script.
    const std::string strOut = "09" "00" + BytesToHex(std::vector<unsigned char>(20, 0xab));
    struct Case {
        CSpentOutputUndo undo;
        std::string strHex;
        int nVersionRead;
    };
    // The first number is height * 4, plus 2 for a coinbase, plus 1 for a coinstake: 5 * 4 + 2 =
    // 22 = 0x16. It is a variable-length integer, so 40 * 4 = 160 takes two bytes, 8020. The
    // version follows when the height is not 0.
    const Case cases[] = {
        {SpentKeyHash(), "00" + strOut, 0},
        {SpentKeyHash(5, true, false, 1), "16" "01" + strOut, 1},
        {SpentKeyHash(5, false, true, 1), "15" "01" + strOut, 1},
        {SpentKeyHash(5, false, false, 128), "14" "8000" + strOut, 128},
        // A negative version keeps its low seven bits and reads back positive.
        {SpentKeyHash(5, false, false, -1), "14" "7f" + strOut, 127},
        {SpentKeyHash(40, false, false, 1), "8020" "01" + strOut, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(c.undo), c.strHex);
        // Reading starts from the expected bytes, not from the output of Hex, so a matching
        // mistake in writing and reading cannot hide.
        CDataStream ss(HexToBytes(c.strHex), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        CSpentOutputUndo read;
        ss >> read;
        EXPECT_TRUE(ss.empty());
        EXPECT_EQ(read.nHeight, c.undo.nHeight);
        EXPECT_EQ(read.fCoinBase, c.undo.fCoinBase);
        EXPECT_EQ(read.fCoinStake, c.undo.fCoinStake);
        EXPECT_EQ(read.nVersion, c.nVersionRead);
        EXPECT_EQ(read.txout, c.undo.txout);
    }
}

TEST_F(BlockFilesTest, UndoRecordsRoundTripWithChecksum)
{
    CValidationState state;
    const CBlockUndo undo1 = MakeBlockUndo();
    CBlockUndo undo2;
    undo2.vTxUndo.resize(1);
    undo2.vTxUndo[0].vprevout = {SpentKeyHash(3, false, false, -7)};
    const uint256 hashPrev1(0x1111), hashPrev2(0x2222);

    const unsigned int nSize1 = undo1.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    CBlockFilePos pos1, pos2;
    // The 40 extra bytes are the 8-byte head and the 32-byte checksum after the payload. A block
    // record has no checksum and asks for 8.
    ASSERT_TRUE(FindUndoPos(state, 0, pos1, nSize1 + 40));
    CBlockUndo(undo1).WriteToDisk(pos1, hashPrev1);
    EXPECT_EQ(pos1, CBlockFilePos(0, 8));
    ASSERT_TRUE(FindUndoPos(state, 0, pos2, undo2.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER) + 40));
    EXPECT_EQ(pos2.nPos, 8 + nSize1 + 32); // the head of the second record
    CBlockUndo(undo2).WriteToDisk(pos2, hashPrev2);
    FlushBlockFile(true);

    // Head, payload, then the double SHA-256 of the hash and the payload.
    const std::string strFile = FileBytes(0, "rev");
    EXPECT_EQ(strFile.size(), vBlockFileInfo[0].nUndoSize);
    EXPECT_EQ(strFile.substr(0, 4), std::string(reinterpret_cast<const char*>(Params().MessageStart()), 4));
    EXPECT_EQ(ReadLE32(reinterpret_cast<const unsigned char*>(strFile.data() + 4)), nSize1);
    const std::string strPayload = strFile.substr(8, nSize1);
    const std::string strChecksum = strFile.substr(8 + nSize1, 32);
    // The hash goes into the checksum but is not stored in the record, so a reader must supply the
    // same hash that was used for writing.
    const std::string strHashed = std::string(reinterpret_cast<const char*>(hashPrev1.begin()), 32) + strPayload;
    const uint256 hashExpected = DoubleSha256(strHashed.begin(), strHashed.end());
    EXPECT_EQ(strChecksum, std::string(reinterpret_cast<const char*>(hashExpected.begin()), 32));

    CBlockUndo read;
    ASSERT_TRUE(read.ReadFromDisk(pos1, hashPrev1));
    ASSERT_EQ(read.vTxUndo.size(), 2u);
    EXPECT_EQ(read.vTxUndo[0].vprevout[1].nHeight, 7u);
    EXPECT_TRUE(read.vTxUndo[0].vprevout[1].fCoinBase);
    EXPECT_TRUE(read.vTxUndo[1].vprevout[0].fCoinStake);
    ASSERT_TRUE(read.ReadFromDisk(pos2, hashPrev2));
    ASSERT_EQ(read.vTxUndo.size(), 1u); // replaced, not appended
    // In seven bits, -7 becomes 128 - 7 = 121, so the version does not survive unchanged.
    EXPECT_EQ(read.vTxUndo[0].vprevout[0].nVersion, 121); // -7 keeps its low seven bits

    // The record is intact; the other hash alone makes the checksum differ. This keeps undo data
    // from being applied to the wrong block.
    EXPECT_FALSE(read.ReadFromDisk(pos1, hashPrev2));
    EXPECT_TRUE(LogHas("ERROR: CBlockUndo::ReadFromDisk : Checksum mismatch\n"));
    EXPECT_FALSE(read.ReadFromDisk(CBlockFilePos(), hashPrev1));
    EXPECT_TRUE(LogHas("ERROR: CBlockUndo::ReadFromDisk : OpenBlockFile failed\n"));
}

// A write that the system refuses (here: past the file size limit) is
// reported, not lost in a buffer that is flushed unchecked at close.
TEST_F(BlockFilesTest, RefusedUndoWriteIsReported)
{
    CValidationState state;
    CBlockUndo undo = MakeBlockUndo();
    const unsigned int nSize = undo.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    CBlockFilePos pos1, pos2;
    ASSERT_TRUE(FindUndoPos(state, 0, pos1, nSize + 40));
    ASSERT_TRUE(undo.WriteToDisk(pos1, uint256(1)));
    ASSERT_TRUE(FindUndoPos(state, 0, pos2, nSize + 40));

    rlimit limitOld;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limitOld), 0);
    // Going past the limit raises SIGXFSZ, whose default action ends the process. Ignored, it lets
    // the write fail with an error that WriteToDisk can report.
    void (*pfnOld)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit limitLow = limitOld;
    // The limit is the start of the second record, so its first byte is refused while the first
    // record lies wholly below. The hard limit stays as it was, which allows the soft one to be
    // raised again.
    limitLow.rlim_cur = pos2.nPos;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limitLow), 0);
    // A successful write moves the position to the payload, so the value asked for is kept to show
    // that a failed one leaves it alone.
    const CBlockFilePos posAsked = pos2;
    const bool fWritten = undo.WriteToDisk(pos2, uint256(2));
    // The limit applies to the whole process, so it is lifted straight after the one write and
    // before any check can fail.
    setrlimit(RLIMIT_FSIZE, &limitOld);
    signal(SIGXFSZ, pfnOld);

    EXPECT_FALSE(fWritten);
    EXPECT_EQ(pos2, posAsked); // no position handed out for a record not written
    EXPECT_TRUE(LogHas("ERROR: CBlockUndo::WriteToDisk : write to "));
    CBlockUndo read;
    EXPECT_TRUE(read.ReadFromDisk(pos1, uint256(1))); // the earlier record stays
}

TEST_F(BlockFilesTest, DamagedUndoRecords)
{
    CValidationState state;
    CBlockUndo undo = MakeBlockUndo();
    const unsigned int nSize = undo.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    CBlockFilePos pos;
    ASSERT_TRUE(FindUndoPos(state, 0, pos, nSize + 40));
    ASSERT_TRUE(undo.WriteToDisk(pos, uint256(1)));
    FlushBlockFile(true);
    const fs::path path = BlockFilePath(pos, "rev");
    CBlockUndo read;

    // A changed payload byte (the amount of the first spent output).
    {
        std::fstream file(path.string(), std::ios::in | std::ios::out | std::ios::binary);
        // Three single bytes come before the amount: the transaction count, the count of spent
        // outputs, and the height code of 0. The changed record still has a valid form, so the
        // checksum has to catch it.
        file.seekp(pos.nPos + 3);
        file.write("\x0a", 1);
    }
    EXPECT_FALSE(read.ReadFromDisk(pos, uint256(1)));
    EXPECT_TRUE(LogHas("ERROR: CBlockUndo::ReadFromDisk : Checksum mismatch\n"));

    // Cut inside the checksum, then inside the payload.
    for (unsigned int nKeep : {nSize + 20, nSize / 2}) {
        fs::resize_file(path, pos.nPos + nKeep);
        EXPECT_FALSE(read.ReadFromDisk(pos, uint256(1))) << nKeep;
    }
    // The changed byte is still in the file and would fail the checksum anyway. The message shows
    // that running out of data was noticed as such.
    EXPECT_TRUE(LogHas("ERROR: ReadFromDisk : Deserialize or I/O error - CAutoFile::read : end of file"));
}
