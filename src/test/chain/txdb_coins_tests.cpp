// Tests of the coins database: records in their stored form round-trip
// through BatchWrite and ReadCoins with the best block in the same batch,
// the statistics are independent of write history, and damaged records or
// tables give errors rather than wrong answers.
#include "chain/txdb.h"

#include "chain/main.h"
#include "test/util/chainstate_setup.h"
#include "test/util/index_chain.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <thread>

namespace fs = boost::filesystem;

namespace {

// Exposes the database for stored-byte checks and damaged records.
class TestCoinsViewDB : public CCoinsViewDB
{
public:
    using CCoinsViewDB::CCoinsViewDB;
    // Gives the tests the base class's own database, so bytes written here are what ReadCoins and
    // GetStats meet.
    CLevelDBHandle& Handle() { return db; }
};

CScript KeyHashScript(unsigned char b)
{
    return CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, b) << OP_EQUALVERIFY << OP_CHECKSIG;
}

// Stored form of a one-coin pay-to-key-hash output: packed amount 9, type 0
// and the key hash.
std::string StoredOutput(unsigned char b)
{
    // The amount packs to a single byte because one coin is a 1 followed by eight zeros. With the
    // type and 20 hash bytes the output takes 22 bytes.
    return "09" "00" + BytesToHex(std::vector<unsigned char>(20, b));
}

// A record whose outputs at the listed indices are unspent one-coin
// pay-to-key-hash outputs (the script byte is 0x10 + index).
CCoins MakeCoins(const std::vector<unsigned int>& vUnspent, int nHeight = 100, int nVersion = 1)
{
    CCoins coins;
    coins.nHeight = nHeight;
    coins.nVersion = nVersion;
    for (unsigned int n : vUnspent) {
        // Grows the list but never shrinks it, so indices may come in any order. The gaps stay
        // null outputs, which count as spent.
        if (coins.vout.size() <= n) coins.vout.resize(n + 1);
        coins.vout[n] = CTxOut(COIN, KeyHashScript(static_cast<unsigned char>(0x10 + n)));
    }
    return coins;
}

// Returns a std::string because record bytes may include zeros, which a C string would end at.
std::string FromHex(const std::string& strHex)
{
    const std::vector<unsigned char> v = HexToBytes(strHex);
    return std::string(v.begin(), v.end());
}

// Puts an entry into the map, replacing one with the same txid. By default it is marked CHANGED;
// passing 0 makes it a clean entry that BatchWrite does not store.
void AddEntry(CCoinsMap& map, const uint256& txid, const CCoins& coins, unsigned char flags = CCoinsCacheEntry::CHANGED)
{
    CCoinsCacheEntry& entry = map[txid];
    entry.coins = coins;
    entry.flags = flags;
}

class CoinsDBTest : public ChainStateTest
{
protected:
    TestCoinsViewDB view{1 << 20, true};

    // Reads the stored bytes directly by key, bypassing ReadCoins, so the encoding is checked
    // apart from the decoder.
    std::string StoredHex(const uint256& txid) { return BytesToHex(RawValue(view.Handle(), std::make_pair('c', txid))); }
};

} // namespace

TEST_F(CoinsDBTest, StoredFormsRoundTrip)
{
    struct Case {
        std::vector<unsigned int> vUnspent;
        bool fCoinBase, fCoinStake;
        int nHeight, nVersion;
        std::string strStored;
        int nVersionRead;
    };
    const std::string o0 = StoredOutput(0x10), o1 = StoredOutput(0x11), o2 = StoredOutput(0x12),
                      o5 = StoredOutput(0x15), o9 = StoredOutput(0x19), o10 = StoredOutput(0x1a),
                      o20 = StoredOutput(0x24);
    // After the version comes a code: 1 for coinbase, 2 for coinstake, 4 for output 0, 8 for
    // output 1, and 16 for each non-zero mask byte. Outputs from 2 on are bits in the mask. For
    // {0, 20}, bit 18 is bit 2 of the third byte, so the mask is 000004 and the code 4 + 16 =
    // 0x14. If outputs 0 and 1 are both spent, one mask byte is implied and the count is one
    // lower, which makes the code 00 for {10}.
    const Case cases[] = {
        {{0}, false, false, 100, 1, "01" "04" + o0 + "64", 1},
        {{0, 1}, false, false, 100, 1, "01" "0c" + o0 + o1 + "64", 1},
        {{0, 1}, true, false, 100, 1, "01" "0d" + o0 + o1 + "64", 1},
        {{1}, false, false, 100, 1, "01" "08" + o1 + "64", 1},
        {{1}, false, true, 100, 1, "01" "0a" + o1 + "64", 1},
        {{2}, false, false, 100, 1, "01" "00" "01" + o2 + "64", 1},
        {{5}, false, false, 100, 1, "01" "00" "08" + o5 + "64", 1},
        {{10}, false, false, 100, 1, "01" "00" "0001" + o10 + "64", 1},
        {{0, 9}, true, false, 100, 1, "01" "15" "80" + o0 + o9 + "64", 1},
        {{0, 20}, false, false, 100, 1, "01" "14" "000004" + o0 + o20 + "64", 1},
        // Variable-length integers: 128 is 80 00, 16512 is 80 80 00.
        {{0}, false, false, 16512, 128, "8000" "04" + o0 + "808000", 128},
        // A negative version keeps its low seven bits and reads back positive.
        {{0}, false, false, 0, -1, "7f" "04" + o0 + "00", 127},
    };
    CCoinsMap map;
    for (size_t i = 0; i < std::size(cases); i++) {
        CCoins coins = MakeCoins(cases[i].vUnspent, cases[i].nHeight, cases[i].nVersion);
        coins.fFromCoinBase = cases[i].fCoinBase;
        coins.fFromCoinStake = cases[i].fCoinStake;
        // Txids start at 1, so no record uses the zero hash.
        AddEntry(map, uint256(i + 1), coins);
    }
    const uint256 hashBest(0xbe57);
    EXPECT_TRUE(view.BatchWrite(map, hashBest));
    // BatchWrite consumes the map it is given; the tests below rely on this when they refill the
    // same map.
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(view.GetBestBlock(), hashBest);

    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        EXPECT_EQ(StoredHex(uint256(i + 1)), c.strStored) << i;
        CCoins read;
        ASSERT_TRUE(view.ReadCoins(uint256(i + 1), read)) << i;
        // Built with the version that reading should give, since version -1 is stored as 7f and
        // returns as 127.
        CCoins expected = MakeCoins(c.vUnspent, c.nHeight, c.nVersionRead);
        expected.fFromCoinBase = c.fCoinBase;
        expected.fFromCoinStake = c.fCoinStake;
        EXPECT_TRUE(read == expected) << i;
        EXPECT_EQ(read.vout.size(), static_cast<size_t>(c.vUnspent.back() + 1)) << i;
        EXPECT_TRUE(view.HasCoins(uint256(i + 1)));
    }
}

// The first batch sets up three records; the second then applies each kind of change to them at
// once.
TEST_F(CoinsDBTest, BatchWriteRules)
{
    CCoinsMap map;
    AddEntry(map, uint256(1), MakeCoins({0, 1}));
    AddEntry(map, uint256(2), MakeCoins({0}));
    AddEntry(map, uint256(3), MakeCoins({0}));
    ASSERT_TRUE(view.BatchWrite(map, uint256(0xaa)));

    // Spent: erased. No outputs at all: erased. Clean: counted, not written.
    CCoins spent = MakeCoins({0, 1});
    spent.vout[0].SetNull();
    spent.vout[1].SetNull();
    AddEntry(map, uint256(1), spent);
    AddEntry(map, uint256(2), CCoins());
    // The clean entry has three outputs while the stored record has one, so the size of 1 read
    // back below shows that it was not written.
    AddEntry(map, uint256(3), MakeCoins({0, 1, 2}), 0);
    AddEntry(map, uint256(4), MakeCoins({3}), CCoinsCacheEntry::CHANGED | CCoinsCacheEntry::FRESH);
    // A zero best block leaves the stored one.
    ASSERT_TRUE(view.BatchWrite(map, uint256()));
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(view.HasCoins(uint256(1)));
    EXPECT_FALSE(view.HasCoins(uint256(2)));
    CCoins read;
    ASSERT_TRUE(view.ReadCoins(uint256(3), read));
    EXPECT_EQ(read.vout.size(), 1u);
    EXPECT_TRUE(view.HasCoins(uint256(4)));
    EXPECT_EQ(view.GetBestBlock(), uint256(0xaa));

    // Absent records leave the output alone; a short best block reads as zero.
    read = MakeCoins({7});
    // The output starts with eight entries, up to index 7, and must still have them after the
    // failed read.
    EXPECT_FALSE(view.ReadCoins(uint256(9), read));
    EXPECT_EQ(read.vout.size(), 8u);
    // One byte short of the 32 that a hash needs.
    view.Handle().Write('B', Raw(std::string(31, '\x01')));
    EXPECT_EQ(view.GetBestBlock(), uint256());
}

TEST_F(CoinsDBTest, CommitLogLine)
{
    fDebug = true;
    mapMultiOptions["-debug"] = {"coindb"};
    // Categories are read once per thread; a fresh thread sees "coindb".
    std::thread([this] {
        // The work runs in the new thread, and join makes sure the log lines exist before they are
        // looked for.
        CCoinsMap map;
        view.BatchWrite(map, uint256());
        AddEntry(map, uint256(1), MakeCoins({0}));
        // A clean entry, so the second batch reports one changed transaction out of two.
        AddEntry(map, uint256(2), MakeCoins({0}), 0);
        view.BatchWrite(map, uint256(5));
    }).join();
    fDebug = false;
    EXPECT_TRUE(LogHas("Committing 0 changed transactions (out of 0) to coin database...\n"));
    EXPECT_TRUE(LogHas("Committing 1 changed transactions (out of 2) to coin database...\n"));
}

TEST_F(CoinsDBTest, StatisticsOfEmptySetAndHeight)
{
    CCoinsStatistics stats;
    ASSERT_TRUE(view.GetStats(stats));
    EXPECT_EQ(stats.nHeight, -1);
    EXPECT_EQ(stats.nTransactions, 0u);

    CCoinsMap map;
    const uint256 hashBest(0x5eed);
    view.BatchWrite(map, hashBest);
    CCoinsStatistics onlyBest;
    ASSERT_TRUE(view.GetStats(onlyBest));
    EXPECT_EQ(onlyBest.hashBestBlock, hashBest);
    // With no coins, the hash covers nothing but the 32 bytes of the best block.
    EXPECT_EQ(onlyBest.hashSerialized, DoubleSha256(hashBest.begin(), hashBest.begin() + 32));
    EXPECT_EQ(onlyBest.nTxOuts, 0u);
    EXPECT_EQ(onlyBest.nBytesSerialized, 0u);
    EXPECT_EQ(onlyBest.nTotalAmount, 0);
    // The best block is not in the index: height -1.
    EXPECT_EQ(onlyBest.nHeight, -1);

    TestIndexChain chain(8);
    const uint256 hashTip = chain.Tip()->GetBlockHash();
    // The index gets a heap copy rather than the local chain's own tip. Eight blocks from height 0
    // put the tip at height 7.
    mapBlockIndex[hashTip] = new CBlockIndex(*chain.Tip());
    view.BatchWrite(map, hashTip);
    CCoinsStatistics known;
    ASSERT_TRUE(view.GetStats(known));
    EXPECT_EQ(known.nHeight, 7);
}

// Builds the same set along two paths and compares the statistics; a hash that depended on write
// order or on deleted records would differ.
TEST_F(CoinsDBTest, StatisticsDependOnlyOnTheStoredSet)
{
    const uint256 hashBest(0xb10c);
    // One history: everything in one batch.
    CCoinsMap map;
    CCoins coinbase = MakeCoins({0, 3}, 5);
    coinbase.fFromCoinBase = true;
    AddEntry(map, uint256(1), coinbase);
    AddEntry(map, uint256(2), MakeCoins({1}, 6));
    AddEntry(map, uint256(3), MakeCoins({0, 1, 2}, 7));
    view.BatchWrite(map, hashBest);

    // Another: other order, extra records later spent, an earlier best block.
    TestCoinsViewDB other(1 << 20, true);
    // The map is empty again after the first BatchWrite. The extra output 4 and the whole record 9
    // exist just so that later batches have something to take away.
    AddEntry(map, uint256(3), MakeCoins({0, 1, 2, 4}, 7));
    AddEntry(map, uint256(9), MakeCoins({0}, 3));
    other.BatchWrite(map, uint256(0x01d));
    AddEntry(map, uint256(2), MakeCoins({1}, 6));
    AddEntry(map, uint256(1), coinbase);
    CCoins spent9 = MakeCoins({0}, 3);
    spent9.vout[0].SetNull();
    AddEntry(map, uint256(9), spent9);
    AddEntry(map, uint256(3), MakeCoins({0, 1, 2}, 7));
    other.BatchWrite(map, hashBest);

    CCoinsStatistics a, b;
    ASSERT_TRUE(view.GetStats(a));
    ASSERT_TRUE(other.GetStats(b));
    EXPECT_EQ(a.hashSerialized, b.hashSerialized);
    EXPECT_EQ(a.nTransactions, 3u);
    // Two outputs, one and three, at one coin each.
    EXPECT_EQ(a.nTxOuts, 6u);
    EXPECT_EQ(a.nTotalAmount, 6 * COIN);
    EXPECT_EQ(a.nBytesSerialized, b.nBytesSerialized);
    // Each record counts as its 32-byte txid plus its stored value. StoredHex has two characters
    // per byte, hence the division.
    EXPECT_EQ(a.nBytesSerialized, 3 * 32 + (StoredHex(uint256(1)).size() + StoredHex(uint256(2)).size() +
                                            StoredHex(uint256(3)).size()) / 2);

    // Any change of the set changes the hash, also the coinbase flag alone.
    CCoinsStatistics c;
    // The smallest possible change: for outputs {0, 3} only the code byte moves, from 0x15 to
    // 0x14.
    coinbase.fFromCoinBase = false;
    AddEntry(map, uint256(1), coinbase);
    other.BatchWrite(map, hashBest);
    ASSERT_TRUE(other.GetStats(c));
    EXPECT_NE(c.hashSerialized, a.hashSerialized);
}

TEST_F(CoinsDBTest, DamagedRecords)
{
    CCoinsMap map;
    AddEntry(map, uint256(1), MakeCoins({0, 1}));
    view.BatchWrite(map, uint256(7));
    const std::string strFull = RawValue(view.Handle(), std::make_pair('c', uint256(1)));
    CCoinsStatistics stats;

    // The cuts leave nothing, the version alone, the version and code, then half and all but one
    // byte of the record.
    for (size_t nCut : {size_t(0), size_t(1), size_t(2), strFull.size() / 2, strFull.size() - 1}) {
        view.Handle().Write(std::make_pair('c', uint256(1)), Raw(strFull.substr(0, nCut)));
        CCoins read;
        EXPECT_FALSE(view.ReadCoins(uint256(1), read)) << nCut;
        // HasCoins still answers true where ReadCoins fails, so its answer means that the key
        // exists, not that the record can be read.
        EXPECT_TRUE(view.HasCoins(uint256(1)));
        EXPECT_FALSE(view.GetStats(stats)) << nCut;
    }
    EXPECT_TRUE(LogHas("ERROR: GetStats : Deserialize or I/O error - CDataStream::read() : end of data"));

    // A script length far beyond the record.
    view.Handle().Write(std::make_pair('c', uint256(1)), Raw(FromHex("0104" "09" "fdff7f")));
    // The record reads as version 1, output 0 unspent and amount 9, then the length fdff7f, which
    // decodes to 2080895 with no script bytes behind it.
    CCoins read;
    EXPECT_FALSE(view.ReadCoins(uint256(1), read));

    // A coins key too short for a transaction id.
    view.Handle().Write(std::make_pair('c', uint256(1)), Raw(strFull));
    // Restoring the full record makes the statistics work again, so the failure that follows is
    // due to the bad key alone.
    EXPECT_TRUE(view.GetStats(stats));
    view.Handle().Write(std::make_pair('c', std::string("short")), Raw(strFull));
    EXPECT_FALSE(view.GetStats(stats));
}

TEST_F(CoinsDBTest, ReadErrorDuringTheWalkIsNotSuccess)
{
    const fs::path path = GetDataDirectory(true) / "chainstate";
    {
        TestCoinsViewDB disk(64 << 10);
        // Many batches, so that LevelDB moves them into table files.
        for (uint32_t nBatch = 0; nBatch < 30; nBatch++) {
            // A new map per batch with txids nBatch * 100 + i + 1, so the 3000 records from 1 to
            // 3000 are all distinct.
            CCoinsMap map;
            for (uint32_t i = 0; i < 100; i++)
                AddEntry(map, uint256(nBatch * 100 + i + 1), MakeCoins({0, 1}, 10 + i));
            disk.BatchWrite(map, uint256(1));
        }
    }
    // The database was closed at the end of the scope above, so the damage is done to files at
    // rest. Zero damaged files would leave the walk nothing to trip over.
    ASSERT_GT(DamageTableFiles(path), 0u);

    TestCoinsViewDB disk(64 << 10);
    CCoinsStatistics stats;
    // GetStats returns false for a record it cannot decode, but an error of the database itself
    // has to come out as an exception, so both return values count as failures.
    try {
        const bool fOk = disk.GetStats(stats);
        ADD_FAILURE() << "the walk over damaged tables returned " << fOk;
    } catch (const leveldb_error& e) {
        EXPECT_STREQ(e.what(), "Database corrupted");
    }
}
