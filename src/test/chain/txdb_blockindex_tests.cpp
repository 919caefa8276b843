// Tests of the block-index database: the stored forms of its records, the
// reads of absent and malformed values, and rebuilding the block index from
// the stored records, including records that are cut short or corrupted.
#include "chain/txdb.h"

#include "chain/main.h"
#include "consensus/chainparams.h"
#include "test/util/chainstate_setup.h"
#include "util/utilstrencodings.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>


namespace fs = boost::filesystem;

namespace {

// A record at nHeight (above the proof-of-work phase unless asked) whose
// header fields make its hash distinct per nTag.
CBlockIndexRecord MakeRecord(int nHeight, uint32_t nTag, const uint256& hashPrev = uint256())
{
    CBlockIndexRecord record;
    record.nHeight = nHeight;
    record.nVersion = 4;
    record.hashPrev = hashPrev;
    // The tag goes into the merkle root, the time and the nonce, so two records at the same height
    // still hash apart.
    record.hashMerkleRoot = uint256(0x1000 + nTag);
    record.nTime = 1600000000 + nTag;
    record.nBits = 0x1e0ffff0;
    record.nNonce = nTag;
    record.nTx = 3;
    record.nMinted = 5 * COIN;
    // The tag is also added to the supply, which lets a test tell whose value was loaded: tag 2
    // gives 1000 * COIN + 2.
    record.nSupplyTotal = 1000 * COIN + nTag;
    record.nModifier = 0x0123456789abcdefULL;
    return record;
}

// Turns a record into a staked one. It copies nTime, so call it after the time is set; a caller
// that changes nTime later has to set nStakedTime again, as the load test does for r3.
void MakeProofOfStake(CBlockIndexRecord& record, const uint256& hashStake, uint32_t n)
{
    record.nIndexFlags |= INDEX_FLAG_PROOF_OF_STAKE | INDEX_FLAG_ENTROPY_BIT;
    record.prevoutStaked = COutPoint(hashStake, n);
    record.nStakedTime = record.nTime;
}

class BlockIndexDBTest : public ChainStateTest
{
protected:
    // The second argument is true here and in the per-case databases. The damage test leaves it
    // out because it needs table files under the data directory.
    CBlockIndexDB db{1 << 20, true};

    // Looks up with find, since operator[] would insert a null entry for a missing hash and spoil
    // the later size checks. The returned pointer still belongs to the global index.
    CBlockIndex* Entry(const uint256& hash) const
    {
        auto it = mapBlockIndex.find(hash);
        return it == mapBlockIndex.end() ? nullptr : it->second;
    }
};

} // namespace

TEST_F(BlockIndexDBTest, EmptyDatabase)
{
    EXPECT_TRUE(db.LoadBlockIndexGuts());
    EXPECT_TRUE(mapBlockIndex.empty());

    // The output variables start with values no default would give, so a failed read that wrote to
    // them would show.
    int nFile = 7;
    EXPECT_FALSE(db.ReadLastBlockFile(nFile));
    EXPECT_EQ(nFile, 7);
    CBlockFileInfo info;
    info.nBlocks = 9;
    EXPECT_FALSE(db.ReadBlockFileInfo(0, info));
    EXPECT_EQ(info.nBlocks, 9u);
    // Unlike the other reads, this one succeeds on an empty database: a missing marker is an
    // answer, and fReindexing is overwritten with false.
    bool fReindexing = true;
    EXPECT_TRUE(db.ReadReindexing(fReindexing));
    EXPECT_FALSE(fReindexing);
    bool fFlag = true;
    EXPECT_FALSE(db.ReadFlag("shutdown", fFlag));
    EXPECT_TRUE(fFlag);
    CTxFilePos pos;
    EXPECT_FALSE(db.ReadTxIndex(uint256(1), pos));
}

// Compares the whole content of the database byte for byte, so a changed key, a changed encoding
// or one extra record fails the test.
TEST_F(BlockIndexDBTest, SmallRecordsStoredForms)
{
    // Statistics of file 0, the last file 3, the flag "txindex", the marker.
    CBlockFileInfo info;
    // The numbers sit around the length steps of the variable-length integers: 127 is 7f, 128 is
    // 8000, 255 is 807f, 16512 is 808000 and 3000000 takes four bytes, 80b68c40.
    info.nBlocks = 2;
    info.nSize = 128;
    info.nUndoSize = 255;
    info.nHeightFirst = 0;
    info.nHeightLast = 16512;
    info.nTimeFirst = 127;
    info.nTimeLast = 3000000;
    EXPECT_TRUE(db.WriteBlockFileInfo(0, info));
    EXPECT_TRUE(db.WriteLastBlockFile(3));
    EXPECT_TRUE(db.WriteFlag("txindex", true));
    EXPECT_TRUE(db.WriteReindexing(true));

    // LevelDB wants its iterators destroyed before the database. The local unique_ptr goes at the
    // end of the test body, ahead of the fixture's db.
    std::unique_ptr<leveldb::Iterator> it(db.NewIterator());
    std::vector<std::pair<std::string, std::string>> vStored;
    for (it->SeekToFirst(); it->Valid(); it->Next())
        vStored.emplace_back(BytesToHex(it->key().ToString()), BytesToHex(it->value().ToString()));
    // Listed in LevelDB's bytewise key order, 46, 52, 66, 6c, not in the order of the writes. The
    // flag's name carries its length 07 in front, while file numbers are four plain little-endian
    // bytes.
    const std::vector<std::pair<std::string, std::string>> vExpected{
        {"46077478696e646578", "31"},
        {"52", "31"},
        {"6600000000", "02" "8000" "807f" "00" "808000" "7f" "80b68c40"},
        {"6c", "03000000"},
    };
    EXPECT_EQ(vStored, vExpected);

    CBlockFileInfo infoRead;
    EXPECT_TRUE(db.ReadBlockFileInfo(0, infoRead));
    EXPECT_EQ(infoRead.nHeightLast, 16512u);
    EXPECT_EQ(infoRead.nTimeLast, 3000000u);
    int nFile = 0;
    EXPECT_TRUE(db.ReadLastBlockFile(nFile));
    EXPECT_EQ(nFile, 3);

    bool fReindexing = false;
    // The marker's state comes back through the argument, so that is what gets checked here rather
    // than the return value.
    db.ReadReindexing(fReindexing);
    EXPECT_TRUE(fReindexing);
    EXPECT_TRUE(db.WriteReindexing(false));
    db.ReadReindexing(fReindexing);
    EXPECT_FALSE(fReindexing);
    EXPECT_TRUE(db.WriteReindexing(false)); // erasing an absent marker
}

// The first stored byte decides: '1' is true and another byte is false, whatever follows it. An
// empty value counts as absent.
TEST_F(BlockIndexDBTest, FlagValues)
{
    struct Case {
        std::string strStored;
        bool fRead;
        bool fValue;
    };
    const Case cases[] = {
        {"1", true, true}, {"0", true, false}, {"x", true, false}, {"1junk", true, true}, {"", false, true},
    };
    for (const Case& c : cases) {
        db.Write(std::make_pair('F', std::string("flag")), Raw(c.strStored));
        // Starting from true separates the outcomes: "x" has to turn it false, while the empty
        // value has to leave it alone and return false.
        bool fValue = true;
        EXPECT_EQ(db.ReadFlag("flag", fValue), c.fRead) << c.strStored;
        EXPECT_EQ(fValue, c.fValue) << c.strStored;
    }
    bool fValue = true;
    EXPECT_TRUE(db.WriteFlag("flag", false));
    EXPECT_TRUE(db.ReadFlag("flag", fValue));
    EXPECT_FALSE(fValue);
}

TEST_F(BlockIndexDBTest, TransactionIndex)
{
    std::vector<std::pair<uint256, CTxFilePos>> vPos;
    vPos.emplace_back(uint256(1), CTxFilePos(CBlockFilePos(0, 8), 1));
    vPos.emplace_back(uint256(2), CTxFilePos(CBlockFilePos(12, 134217000), 200000));
    EXPECT_TRUE(db.WriteTxIndex(vPos));
    // An empty list is a valid batch and reports success.
    EXPECT_TRUE(db.WriteTxIndex({}));

    CTxFilePos pos;
    EXPECT_TRUE(db.ReadTxIndex(uint256(2), pos));
    EXPECT_EQ(pos.nFile, 12);
    EXPECT_EQ(pos.nPos, 134217000u);
    EXPECT_EQ(pos.nTxOffset, 200000u);
    // File 0, position 8 and offset 1 each fit in one byte, which gives 00 08 01.
    EXPECT_EQ(BytesToHex(RawValue(db, std::make_pair('t', uint256(1)))), "000801");

    // A value cut short reads as absent.
    db.Write(std::make_pair('t', uint256(3)), Raw("\x0c\x80"));
    // The byte 0c is a complete file number 12, but 80 announces a further byte that is not there,
    // so reading stops inside the position.
    EXPECT_FALSE(db.ReadTxIndex(uint256(3), pos));
}

// Checks both sides of the optional fields: how many bytes a record grows by, and what a load
// returns for fields that were not stored. The file number is stored once if either position is
// present. The stake adds 40 bytes: a 32-byte hash, a 4-byte index and a 4-byte time.
TEST_F(BlockIndexDBTest, RecordFormsDependOnStatusAndStake)
{
    struct Case {
        uint32_t nStatus;
        bool fStake;
        size_t nExtraBytes; // beyond the record without positions and stake
    };
    // nFile 2, nBlockPos 1000 (2 bytes), nRevPos 100 (1 byte).
    const Case cases[] = {
        {0, false, 0},
        {BLOCK_HAVE_DATA, false, 1 + 2},
        {BLOCK_HAVE_REVDATA, false, 1 + 1},
        {BLOCK_HAVE_DATA | BLOCK_HAVE_REVDATA, false, 1 + 2 + 1},
        {0, true, 40},
    };
    // The baseline has no status set. The sums below therefore also require that the status takes
    // no more bytes in a case than it does here.
    CBlockIndexRecord plain = MakeRecord(1000, 1);
    const size_t nPlainSize = GetSerializeSize(plain, SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    for (const Case& c : cases) {
        CBlockIndexRecord record = MakeRecord(1000, 1);
        record.nStatus = c.nStatus | BLOCK_VALID_TRANSACTIONS;
        // File and positions are filled in for each case, even where the status lacks the flags,
        // so the zeros expected after loading prove that they were left out of the record.
        record.nFile = 2;
        record.nBlockPos = 1000;
        record.nRevPos = 100;
        if (c.fStake) MakeProofOfStake(record, uint256(77), 1);
        EXPECT_EQ(GetSerializeSize(record, SERTYPE_DISK, CLIENT_VERSION_NUMBER), nPlainSize + c.nExtraBytes);

        // Each case has the same header and so the same hash. Without the reset the index would
        // still hold the previous case's entry under it.
        ResetChainStateGlobals();
        CBlockIndexDB dbCase(1 << 20, true);
        dbCase.WriteBlockIndex(record);
        ASSERT_TRUE(dbCase.LoadBlockIndexGuts());
        const CBlockIndex* pindex = mapBlockIndex.at(record.ComputeBlockHash());
        EXPECT_EQ(pindex->nFile, (c.nStatus & (BLOCK_HAVE_DATA | BLOCK_HAVE_REVDATA)) ? 2 : 0);
        EXPECT_EQ(pindex->nBlockPos, (c.nStatus & BLOCK_HAVE_DATA) ? 1000u : 0u);
        EXPECT_EQ(pindex->nRevPos, (c.nStatus & BLOCK_HAVE_REVDATA) ? 100u : 0u);
        EXPECT_EQ(pindex->prevoutStaked, c.fStake ? COutPoint(uint256(77), 1) : COutPoint());
    }
}

TEST_F(BlockIndexDBTest, LoadRebuildsEntriesLinksAndStakes)
{
    CBlockIndexRecord r1 = MakeRecord(1000, 1);
    r1.nStatus = BLOCK_VALID_CONNECTED | BLOCK_HAVE_DATA | BLOCK_HAVE_REVDATA;
    r1.nFile = 4;
    r1.nBlockPos = 8;
    r1.nRevPos = 8;
    // The parent hash is taken from r1's header, so r1's header fields must be final by now.
    CBlockIndexRecord r2 = MakeRecord(1001, 2, r1.ComputeBlockHash());
    MakeProofOfStake(r2, uint256(99), 1);
    r2.nModifierChecksum = 0xdeadbeef; // not stored
    r2.hashProofOfStake = uint256(5);  // not stored
    // Same stake outpoint and time as r2: one pair in the seen set.
    CBlockIndexRecord r3 = MakeRecord(1001, 3, r1.ComputeBlockHash());
    MakeProofOfStake(r3, uint256(99), 1);
    // With both times equal to r2's, the stake pairs are identical, yet r3 keeps a hash of its own
    // through its merkle root and nonce.
    r3.nTime = r2.nTime;
    r3.nStakedTime = r2.nStakedTime;
    // A parent without a record of its own.
    const uint256 hashOrphanParent(0xabcdef);
    CBlockIndexRecord r4 = MakeRecord(2000, 4, hashOrphanParent);

    for (const CBlockIndexRecord* r : {&r1, &r2, &r3})
        db.WriteBlockIndex(*r);
    // A record stored under another key is loaded under its header's hash.
    db.Write(std::make_pair('b', uint256(0x4444)), r4);
    db.WriteLastBlockFile(0); // another kind after the 'b' range

    ASSERT_TRUE(db.LoadBlockIndexGuts());
    // Four records plus the parent that only r4 names. The zero hashPrev of r1 gets no entry.
    EXPECT_EQ(mapBlockIndex.size(), 5u);
    const CBlockIndex* p1 = Entry(r1.ComputeBlockHash());
    const CBlockIndex* p2 = Entry(r2.ComputeBlockHash());
    const CBlockIndex* p4 = Entry(r4.ComputeBlockHash());
    ASSERT_TRUE(p1 && p2 && p4);
    EXPECT_EQ(Entry(uint256(0x4444)), nullptr);

    EXPECT_EQ(p1->pprev, nullptr);
    EXPECT_EQ(p1->nStatus, r1.nStatus);
    EXPECT_EQ(p1->nFile, 4);
    EXPECT_EQ(p2->pprev, p1);
    EXPECT_EQ(p2->nHeight, 1001);
    EXPECT_EQ(p2->nTx, 3u);
    EXPECT_EQ(p2->nMinted, 5 * COIN);
    EXPECT_EQ(p2->nSupplyTotal, 1000 * COIN + 2);
    EXPECT_EQ(p2->nModifier, 0x0123456789abcdefULL);
    EXPECT_EQ(p2->nIndexFlags, INDEX_FLAG_PROOF_OF_STAKE | INDEX_FLAG_ENTROPY_BIT);
    // Fields that are not stored come back as zero, not as the values set on r2 above.
    EXPECT_EQ(p2->nModifierChecksum, 0u);
    EXPECT_EQ(p2->hashProofOfStake, uint256());
    EXPECT_EQ(p2->hashMerkleRoot, r2.hashMerkleRoot);
    EXPECT_EQ(p2->nBits, r2.nBits);
    EXPECT_EQ(p2->nNonce, r2.nNonce);
    EXPECT_EQ(p2->GetBlockHash(), r2.ComputeBlockHash());

    const CBlockIndex* pOrphanParent = p4->pprev;
    ASSERT_NE(pOrphanParent, nullptr);
    EXPECT_EQ(pOrphanParent->GetBlockHash(), hashOrphanParent);
    // The entry made for a parent known by hash alone stays blank, with height 0 and no status,
    // although its child is at height 2000.
    EXPECT_EQ(pOrphanParent->nHeight, 0);
    EXPECT_EQ(pOrphanParent->nStatus, 0u);

    ASSERT_EQ(setSeenStakes.size(), 1u);
    EXPECT_EQ(setSeenStakes.begin()->first, COutPoint(uint256(99), 1));
    EXPECT_EQ(setSeenStakes.begin()->second, r2.nStakedTime);
}

TEST_F(BlockIndexDBTest, ShortRecordFailsTheWholeLoad)
{
    CBlockIndexRecord r1 = MakeRecord(1000, 1);
    CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    ss << r1;
    const std::string strFull = ss.str();
    // Covers an empty value, a cut after the first byte, one in the middle and one that lacks just
    // the last byte.
    for (size_t nCut : {size_t(0), size_t(1), strFull.size() / 2, strFull.size() - 1}) {
        // Clears whatever the previous failed load may have left in the global index.
        ResetChainStateGlobals();
        CBlockIndexDB dbCase(1 << 20, true);
        dbCase.Write(std::make_pair('b', uint256(1)), Raw(strFull.substr(0, nCut)));
        EXPECT_FALSE(dbCase.LoadBlockIndexGuts()) << nCut;
    }
    EXPECT_TRUE(LogHas("ERROR: LoadBlockIndexGuts : Deserialize or I/O error - CDataStream::read() : end of data"));
    // Bytes after the last field are ignored.
    db.Write(std::make_pair('b', uint256(1)), Raw(strFull + "extra"));
    // This is the fixture's own database, where the padded record is the sole one.
    EXPECT_TRUE(db.LoadBlockIndexGuts());
}

TEST_F(BlockIndexDBTest, ProofOfWorkIsCheckedOnlyInTheWorkPhase)
{
    const int nLastPow = Params().LastProofOfWorkHeight();
    // Deterministic header fields whose hash does not meet nBits.
    CBlockIndexRecord rLate = MakeRecord(nLastPow + 1, 7);
    db.WriteBlockIndex(rLate);
    EXPECT_TRUE(db.LoadBlockIndexGuts());

    CBlockIndexRecord rEarly = MakeRecord(nLastPow, 8);
    db.WriteBlockIndex(rEarly);
    // The second load walks both records again, so it has to begin with an empty index. The late
    // record still passes and the early one makes the load fail.
    ResetChainStateGlobals();
    EXPECT_FALSE(db.LoadBlockIndexGuts());
    EXPECT_TRUE(LogHas("ERROR: LoadBlockIndex() : CheckProofOfWork failed: CBlockIndex(pprev="));
    EXPECT_TRUE(LogHas("nHeight=" + std::to_string(nLastPow) + ", merkle=" + rEarly.hashMerkleRoot.ToString() + ", hashBlock=" + rEarly.ComputeBlockHash().ToString() + ")\n"));

    // The switch sits in parameters that other tests share. The check in between is an EXPECT,
    // which does not return early, so the line that restores the switch is reached.
    ModifiableParams()->SetSkipProofOfWorkCheck(true);
    ResetChainStateGlobals();
    EXPECT_TRUE(db.LoadBlockIndexGuts());
    ModifiableParams()->SetSkipProofOfWorkCheck(false);
}

TEST_F(BlockIndexDBTest, ReadErrorDuringTheWalkIsNotSuccess)
{
    // Enough records for LevelDB to write table files, whose checksummed
    // blocks are then damaged on disk.
    const fs::path path = GetDataDirectory(true) / "blocks" / "index";
    {
        // The inner scope closes the database before its files are damaged and reopened; LevelDB
        // locks a directory while it is open.
        CBlockIndexDB dbDisk(64 << 10);
        for (uint32_t i = 0; i < 1500; i++)
            dbDisk.WriteBlockIndex(MakeRecord(1000 + i, i));
    }
    ASSERT_GT(DamageTableFiles(path), 0u);

    CBlockIndexDB dbDisk(64 << 10);
    // A LevelDB iterator turns invalid on a read error just as it does at the end of the data, so
    // a walk must ask for its status afterwards. Either return value is a failure here; the error
    // has to arrive as an exception.
    try {
        const bool fLoaded = dbDisk.LoadBlockIndexGuts();
        ADD_FAILURE() << "the walk over damaged tables returned " << fLoaded;
    } catch (const leveldb_error& e) {
        EXPECT_STREQ(e.what(), "Database corrupted");
    }
    EXPECT_TRUE(LogHas("LevelDB read failure: Corruption: "));
}
