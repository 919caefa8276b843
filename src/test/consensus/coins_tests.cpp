// Tests of coins records (spending, clean-up, the stored form) and the coins
// views: fetching, modification, fresh and changed entries, merging and
// flushing, input sums and priority, and a randomized run of stacked caches
// against a plain model.
#include "consensus/coins.h"

#include "test/util/block_fixtures.h"
#include "test/util/coins_memory_view.h"
#include "util/random.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Streams and GetSerializeSize get this same version throughout, so a computed size can be
// compared with the bytes really written.
const int DISK_VERSION = 3000000;

CTxOut P2KH(CAmount nValue, unsigned char c)
{
    // This is the exact pay-to-key-hash shape, which the compressed form stores as a type byte and
    // the 20 hash bytes. Another script shape would change the byte strings expected below.
    return CTxOut(nValue, CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, c) << OP_EQUALVERIFY
                                    << OP_CHECKSIG);
}

// A record with the given outputs present (others null) out of nCount.
CCoins Record(const std::vector<int>& present, int nCount, int nHeight = 100, int nVersion = 1)
{
    CCoins coins;
    coins.vout.resize(nCount);
    // Every index in present must be below nCount, as vout is indexed without a check. Amount and
    // hash byte both follow the index, so swapped or shifted outputs compare unequal.
    for (int i : present)
        coins.vout[i] = P2KH(COIN * (i + 1), static_cast<unsigned char>(i));
    coins.nHeight = nHeight;
    coins.nVersion = nVersion;
    return coins;
}

// Serializes a record and checks the announced size on the way. The check is an EXPECT, as gtest's
// ASSERT macros can't be used in a function that returns a value.
std::string StoredHex(const CCoins& coins)
{
    CDataStream ss(SERTYPE_DISK, DISK_VERSION);
    ss << coins;
    EXPECT_EQ(ss.size(), coins.GetSerializeSize(SERTYPE_DISK, DISK_VERSION));
    return BytesToHex(ss.begin(), ss.end());
}

CCoins ReadStored(const std::string& hex)
{
    CDataStream ss(HexToBytes(hex), SERTYPE_DISK, DISK_VERSION);
    CCoins coins;
    ss >> coins;
    // Bytes left over would mean the reader took the mask or an output to be shorter than it was
    // written.
    EXPECT_TRUE(ss.empty());
    return coins;
}

// The compressed form of P2KH(COIN * (i + 1), i).
std::string OutputHex(int i)
{
    CDataStream ss(SERTYPE_DISK, DISK_VERSION);
    // For i = 0 this gives 09 (one coin, packed), 00 (the key-hash type) and twenty 00 bytes.
    ss << CCompressedOutput(P2KH(COIN * (i + 1), static_cast<unsigned char>(i)));
    return BytesToHex(ss.begin(), ss.end());
}

} // namespace

// Spends a two-output record down to nothing, then checks which null outputs Cleanup may remove.
// Height 7 and version 3 differ from Record's defaults, so the undo data must come from this
// record.
TEST(CoinsTest, SpendAndCleanup)
{
    CCoins coins = Record({0, 1}, 2, 7, 3);
    coins.fFromCoinStake = true;
    CSpentOutputUndo undo;
    // Index 2 is one past the end: the spend is refused and the record stays usable.
    EXPECT_FALSE(coins.SpendOutput(COutPoint(uint256(), 2), undo));
    ASSERT_TRUE(coins.SpendOutput(COutPoint(uint256(), 0), undo));
    EXPECT_EQ(undo.txout, P2KH(COIN, 0));
    EXPECT_EQ(undo.nHeight, 0u); // not the last spend: no metadata
    EXPECT_FALSE(coins.SpendOutput(COutPoint(uint256(), 0), undo));
    // Output 0 is now null but keeps its slot, since dropping it would move output 1 to index 0.
    EXPECT_EQ(coins.vout.size(), 2u);

    // This spend takes the last output left, so the undo entry must carry height, version and
    // flags: the emptied record can no longer supply them.
    ASSERT_TRUE(coins.SpendOutput(COutPoint(uint256(), 1), undo));
    EXPECT_TRUE(coins.vout.empty());
    EXPECT_TRUE(coins.IsPruned());
    EXPECT_EQ(undo.nHeight, 7u);
    EXPECT_EQ(undo.nVersion, 3);
    EXPECT_TRUE(undo.fCoinStake);
    EXPECT_FALSE(undo.fCoinBase);
    // With vout empty, index 1 is out of range, and the spend reports false instead of reading
    // past the end.
    EXPECT_FALSE(coins.SpendOutputIndex(1));

    // Only trailing nulls go: {0} of 3 shrinks to one slot, while {1} of 2 keeps its leading null
    // so that output 1 stays at index 1.
    CCoins tail = Record({0}, 3);
    tail.Cleanup();
    EXPECT_EQ(tail.vout.size(), 1u);
    CCoins head = Record({1}, 2);
    head.Cleanup();
    EXPECT_EQ(head.vout.size(), 2u);
    EXPECT_FALSE(head.IsAvailable(0));
    EXPECT_TRUE(head.IsAvailable(1));
    EXPECT_FALSE(head.IsAvailable(2));
}

TEST(CoinsTest, FromTxDropsUnspendableOutputs)
{
    CMutableTransaction mtx;
    mtx.nVersion = 2;
    mtx.vin.emplace_back(uint256(1), 0);
    mtx.vout.push_back(P2KH(COIN, 1));
    // The OP_RETURN output sits last on purpose: once nulled it is a trailing null, so the
    // record's vout shrinks from two to one.
    mtx.vout.emplace_back(0, CScript() << OP_RETURN << std::vector<unsigned char>(4, 9));
    const CCoins coins(CTransaction(mtx), 55);
    EXPECT_EQ(coins.vout.size(), 1u);
    EXPECT_EQ(coins.nHeight, 55);
    EXPECT_EQ(coins.nVersion, 2);
    EXPECT_FALSE(coins.fFromCoinBase || coins.fFromCoinStake);

    const CCoins stake(MakeCoinstake(uint256(2), 0, CScript() << OP_1), 9);
    EXPECT_TRUE(stake.fFromCoinStake);
    EXPECT_TRUE(stake.IsAvailable(0)); // empty, not null
}

// Builds the expected bytes by hand from version, code, mask, outputs and height, then compares
// both directions, so an error made alike in writer and reader still shows.
TEST(CoinsTest, StoredForms)
{
    // In the code byte, 1 marks coinbase, 2 coinstake, 4 output 0 and 8 output 1; the bits above
    // count nonzero mask bytes. Outputs from index 2 on are mask bits. For {1, 12, 30}, output 12
    // is bit 10 (byte 1, value 04) and output 30 is bit 28 (byte 3, value 10). That makes two
    // nonzero bytes, so the code is 8 + 2 * 16 = 28 hex.
    const struct {
        CCoins coins;
        bool fCoinBase, fCoinStake;
        std::string hexHead; // version, code, mask bytes
        std::vector<int> outputs;
    } cases[] = {
        {Record({0, 1}, 2), false, false, "010c", {0, 1}},
        {Record({0, 1}, 2), true, false, "010d", {0, 1}},
        {Record({0, 1}, 2), false, true, "010e", {0, 1}},
        {Record({5}, 6), false, false, "010008", {5}},
        {Record({5}, 6), true, true, "010308", {5}},
        {Record({0, 20}, 21), false, false, "0114000004", {0, 20}},
        {Record({1, 12, 30}, 31), false, false, "012800040010", {1, 12, 30}},
    };
    for (const auto& c : cases) {
        CCoins coins = c.coins;
        coins.fFromCoinBase = c.fCoinBase;
        coins.fFromCoinStake = c.fCoinStake;
        std::string expected = c.hexHead;
        // Outputs follow in ascending index order with no index of their own; the code and mask
        // alone tell the reader where each belongs. For {5} with neither output 0 nor 1 present,
        // the count is stored less one, hence code 00 before mask 08.
        for (int i : c.outputs)
            expected += OutputHex(i);
        expected += "64"; // height 100
        EXPECT_EQ(StoredHex(coins), expected);
        EXPECT_EQ(ReadStored(expected), coins);
    }

    // A negative version is stored as its low seven bits.
    const CCoins negative = Record({0}, 1, 100, -1);
    // Code 04 after the version says that just output 0 is present, with no flags and no mask
    // bytes.
    const std::string hex = StoredHex(negative);
    EXPECT_EQ(hex.substr(0, 4), "7f04");
    EXPECT_EQ(ReadStored(hex).nVersion, 127);

    // Heights above 127 take more bytes: 1000 is 86 68.
    EXPECT_EQ(StoredHex(Record({0}, 1, 1000)).substr(StoredHex(Record({0}, 1, 1000)).size() - 4), "8668");
}

TEST(CoinsTest, DamagedStoredRecords)
{
    const std::string good = StoredHex(Record({0, 20}, 21));
    // n counts hex digits, so a step of 2 cuts at whole bytes, from empty input up to one byte
    // short. The record has mask bytes and two outputs, so the cuts fall inside every part of the
    // form.
    for (size_t n = 0; n < good.size(); n += 2) {
        CDataStream ss(HexToBytes(good.substr(0, n)), SERTYPE_DISK, DISK_VERSION);
        CCoins coins;
        try {
            ss >> coins;
            FAIL() << "read a record cut to " << n / 2 << " bytes";
        } catch (const std::ios_base::failure& e) {
            // rfind with position 0 is a prefix test. Some standard libraries append their own
            // text to what() of ios_base::failure, so comparing the whole message would fail
            // there.
            EXPECT_EQ(std::string(e.what()).rfind("CDataStream::read() : end of data", 0), 0u) << e.what();
        }
    }
    // A huge mask count runs out of data without allocating for it.
    CDataStream ss(HexToBytes("01" "8fffffff70" "01"), SERTYPE_DISK, DISK_VERSION);
    CCoins coins;
    EXPECT_THROW(ss >> coins, std::ios_base::failure);
}

TEST(CoinsTest, UndoRecordForm)
{
    CSpentOutputUndo last(P2KH(COIN, 3), true, false, 5, 1);
    CDataStream ss(SERTYPE_DISK, DISK_VERSION);
    ss << last;
    // The first number is height * 4 plus the flags: 5 * 4 + 2 for coinbase = 22, or 16 hex. The
    // version 01 follows it.
    EXPECT_EQ(BytesToHex(ss.begin(), ss.begin() + 2), "1601");
    EXPECT_EQ(ss.size(), last.GetSerializeSize(SERTYPE_DISK, DISK_VERSION));
    CSpentOutputUndo read;
    ss >> read;
    EXPECT_EQ(read.txout, last.txout);
    EXPECT_EQ(read.nHeight, 5u);
    EXPECT_TRUE(read.fCoinBase);
    EXPECT_EQ(read.nVersion, 1);

    CSpentOutputUndo plain(P2KH(COIN, 3));
    CDataStream ss2(SERTYPE_DISK, DISK_VERSION);
    ss2 << plain;
    // Without metadata the height is 0, so the leading number is a single zero byte and no version
    // is written after it.
    EXPECT_EQ(ss2.size(), 1 + CCompressedOutput(plain.txout).GetSerializeSize(SERTYPE_DISK, DISK_VERSION));
}

TEST(CoinsViewTest, BaseViewIsEmpty)
{
    CCoinsView view;
    CCoins coins;
    CCoinsMap map;
    CCoinsStatistics stats;
    EXPECT_FALSE(view.ReadCoins(uint256(1), coins));
    EXPECT_FALSE(view.HasCoins(uint256(1)));
    EXPECT_EQ(view.GetBestBlock(), uint256());
    EXPECT_FALSE(view.BatchWrite(map, uint256(1)));
    EXPECT_FALSE(view.GetStats(stats));

    CCoinsViewCache cache(&view);
    // A coinbase spends no earlier output, so it passes even over an empty view and sums to 0,
    // while an ordinary spend of an unknown id fails.
    EXPECT_TRUE(cache.HasAllInputs(MakeCoinbase(1)));
    EXPECT_EQ(cache.SumInputValues(MakeCoinbase(1)), 0);
    EXPECT_FALSE(cache.HasAllInputs(MakeSpend(uint256(3), 0)));
    EXPECT_EQ(cache.CountCachedEntries(), 0u);
}

TEST(CoinsViewTest, FetchModifyAndFreshEntries)
{
    CCoinsViewMemory base;
    base.mapCoins[uint256(1)] = Record({0}, 1);
    base.mapCoins[uint256(2)] = Record({}, 0); // pruned record below
    base.hashBestBlock = uint256(77);

    CCoinsViewCache cache(&base);
    EXPECT_EQ(cache.GetBestBlock(), uint256(77));
    EXPECT_TRUE(cache.HasCoins(uint256(1)));
    EXPECT_FALSE(cache.HasCoins(uint256(2)));
    EXPECT_FALSE(cache.HasCoins(uint256(3)));
    // The two entries are ids 1 and 2. The pruned record of id 2 is cached although HasCoins
    // denies it; id 3 was found nowhere and left no entry.
    EXPECT_EQ(cache.CountCachedEntries(), 2u); // misses are not cached
    EXPECT_EQ(cache.PeekCoins(uint256(3)), nullptr);

    // A new id, made pruned before release, leaves nothing behind.
    {
        // The inner scope matters: the modifier tidies and classifies the entry when it is
        // destroyed, and a second one must not be open at the same time.
        CCoinsModifier m = cache.ModifyCoins(uint256(3));
        m->vout.push_back(P2KH(COIN, 1));
        m->vout[0].SetNull();
    }
    EXPECT_EQ(cache.CountCachedEntries(), 2u);

    // A new id that keeps an output is fresh: spending it again later drops it.
    {
        CCoinsModifier m = cache.ModifyCoins(uint256(4));
        m->vout.push_back(P2KH(COIN, 1));
    }
    EXPECT_TRUE(cache.HasCoins(uint256(4)));
    {
        CCoinsModifier m = cache.ModifyCoins(uint256(4));
        EXPECT_TRUE(m->SpendOutputIndex(0));
    }
    EXPECT_EQ(cache.PeekCoins(uint256(4)), nullptr);

    // Spending a record that exists below keeps a pruned, changed entry.
    {
        CCoinsModifier m = cache.ModifyCoins(uint256(1));
        EXPECT_TRUE(m->SpendOutputIndex(0));
    }
    // The pruned entry has to stay, because it is what tells the view below to delete its own
    // record at the flush. Dropping it would let the spent output reappear from base.
    ASSERT_NE(cache.PeekCoins(uint256(1)), nullptr);
    EXPECT_FALSE(cache.HasCoins(uint256(1)));

    cache.SetBestBlockHash(uint256(78));
    EXPECT_TRUE(cache.FlushToBackend());
    EXPECT_EQ(cache.CountCachedEntries(), 0u);
    EXPECT_EQ(base.mapCoins.count(uint256(1)), 0u);
    EXPECT_EQ(base.mapCoins.count(uint256(4)), 0u);
    EXPECT_EQ(base.hashBestBlock, uint256(78));
}

TEST(CoinsViewTest, BatchWriteMergesByFlags)
{
    CCoinsViewMemory base;
    base.mapCoins[uint256(1)] = Record({0}, 1);
    CCoinsViewCache parent(&base);

    // Parent: id 1 fetched (not fresh), id 2 created (fresh).
    parent.PeekCoins(uint256(1));
    { parent.ModifyCoins(uint256(2))->vout.push_back(P2KH(COIN, 2)); }

    // One child entry per merge case. Entries made by operator[] without coins are pruned records,
    // standing for outputs spent in the child.
    CCoinsMap child;
    child[uint256(1)].flags = CCoinsCacheEntry::CHANGED; // pruned
    child[uint256(2)].flags = CCoinsCacheEntry::CHANGED; // pruned
    child[uint256(3)].coins = Record({0}, 1);
    child[uint256(3)].flags = CCoinsCacheEntry::CHANGED | CCoinsCacheEntry::FRESH;
    child[uint256(4)].coins = Record({0}, 1); // unchanged: ignored
    child[uint256(5)].flags = CCoinsCacheEntry::CHANGED; // pruned and unknown here: dropped
    EXPECT_TRUE(parent.BatchWrite(child, uint256(9)));
    // The merge uses up the child's map, so a caller can't read its entries afterwards.
    EXPECT_TRUE(child.empty());
    EXPECT_EQ(parent.GetBestBlock(), uint256(9));

    // Fresh below and pruned above: gone. Not fresh: kept pruned and changed.
    ASSERT_NE(parent.PeekCoins(uint256(1)), nullptr);
    EXPECT_TRUE(parent.PeekCoins(uint256(1))->IsPruned());
    // What remains is id 1, pruned but needed to delete base's record, and id 3, taken over from
    // the child. Ids 2, 4 and 5 have no entry.
    EXPECT_EQ(parent.CountCachedEntries(), 2u);
    EXPECT_TRUE(parent.HasCoins(uint256(3)));

    EXPECT_TRUE(parent.FlushToBackend());
    EXPECT_EQ(base.mapCoins.count(uint256(1)), 0u);
    EXPECT_EQ(base.mapCoins.count(uint256(2)), 0u);
    EXPECT_EQ(base.mapCoins.at(uint256(3)), Record({0}, 1));
    EXPECT_EQ(base.mapCoins.count(uint256(4)), 0u);

    // A failed write below still empties the cache and reports false.
    { parent.ModifyCoins(uint256(6))->vout.push_back(P2KH(COIN, 6)); }
    base.fFailWrites = true;
    EXPECT_FALSE(parent.FlushToBackend());
    EXPECT_EQ(parent.CountCachedEntries(), 0u);
}

TEST(CoinsViewTest, InputSumsAndPriority)
{
    CCoinsViewMemory base;
    CCoins funding = Record({0, 1}, 2, 100);
    funding.vout[0].nValue = COIN;
    base.mapCoins[uint256(1)] = funding;
    CCoins recent = Record({0}, 1, 110);
    base.mapCoins[uint256(2)] = recent;
    CCoinsViewCache cache(&base);

    CMutableTransaction mtx;
    // The transaction spends two outputs of one record and one of another, so sums and ages must
    // be taken per input and not per record.
    mtx.vin.emplace_back(uint256(1), 0);
    mtx.vin.emplace_back(uint256(1), 1);
    mtx.vin.emplace_back(uint256(2), 0);
    mtx.vout.push_back(P2KH(COIN, 9));
    const CTransaction tx(mtx);
    ASSERT_TRUE(cache.HasAllInputs(tx));
    EXPECT_EQ(cache.SumInputValues(tx), COIN + 2 * COIN + COIN);
    EXPECT_EQ(cache.GetOutputFor(tx.vin[1]), funding.vout[1]);

    // At height 110: 1 coin aged 10 and 2 coins aged 10; the input at 110 adds nothing.
    const double dSum = 1e9 + 2e9;
    EXPECT_DOUBLE_EQ(cache.GetPriority(tx, 110), tx.ComputePriorityFromInputs(dSum));
    // The coinstake names an output that exists and is 10 blocks old, so its 0 comes from the kind
    // of transaction and not from missing coins.
    EXPECT_EQ(cache.GetPriority(MakeCoinbase(1), 110), 0.0);
    EXPECT_EQ(cache.GetPriority(MakeCoinstake(uint256(1), 0, CScript() << OP_1), 110), 0.0);

    // Record 1 is known but has no output 5; that one input is enough to fail the whole check.
    mtx.vin.emplace_back(uint256(1), 5);
    EXPECT_FALSE(cache.HasAllInputs(CTransaction(mtx)));
}

// EXPECT_DEATH runs its statement in a child process, so the cache here survives each abort. The
// patterns are regular expressions matched against the assertion text, hence the escaped bars in
// the last one. Suites whose names end in DeathTest are run first by gtest.
TEST(CoinsViewDeathTest, MisuseAborts)
{
    CCoinsView base;
    CCoinsViewCache cache(&base);
    EXPECT_DEATH(
        {
            CCoinsModifier a = cache.ModifyCoins(uint256(1));
            CCoinsModifier b = cache.ModifyCoins(uint256(2));
        },
        "hasModifier");
    EXPECT_DEATH(cache.GetOutputFor(CTxIn(uint256(1), 0)), "coins && coins->IsAvailable");
    EXPECT_DEATH(
        {
            CDataStream ss(SERTYPE_DISK, DISK_VERSION);
            ss << Record({}, 0);
        },
        "fFirst \\|\\| fSecond \\|\\| nMaskCode");
}

// Random modifications, spends, flushes and cache pushes and pops over a
// stack of caches, checked against a plain map after every step.
TEST(CoinsViewTest, RandomizedStackMatchesModel)
{
    SeedFastRandom(true);
    CCoinsViewMemory base;
    // Caches are held by pointer because each one keeps the address of the view below it; the
    // vector may move its elements, but the caches themselves stay put.
    std::vector<std::unique_ptr<CCoinsViewCache>> stack;
    stack.push_back(std::make_unique<CCoinsViewCache>(&base));
    std::map<uint256, CCoins> model;
    std::vector<uint256> ids;
    for (int i = 0; i < 40; i++)
        ids.push_back(GetRandomHash());

    for (int step = 0; step < 20000; step++) {
        // This reference dies if the step below pops the cache, which is why the checks after the
        // branches go through stack.back() again.
        CCoinsViewCache& top = *stack.back();
        const uint256& id = ids[FastRandom() % ids.size()];
        const unsigned int r = FastRandom() % 100;
        if (r < 45) {
            // Add or replace an output.
            const unsigned int n = FastRandom() % 6;
            // The amount is at least 1, so the new output can't be taken for a null one.
            const CTxOut txout = P2KH(1 + FastRandom() % 1000, static_cast<unsigned char>(FastRandom()));
            {
                CCoinsModifier m = top.ModifyCoins(id);
                // Slots skipped by the resize stay null: adding output 4 to an empty record leaves
                // 0 to 3 unavailable.
                if (m->vout.size() <= n) m->vout.resize(n + 1);
                m->vout[n] = txout;
            }
            CCoins& c = model[id];
            if (c.vout.size() <= n) c.vout.resize(n + 1);
            c.vout[n] = txout;
        } else if (r < 80) {
            // Spend an output, when there is one.
            const unsigned int n = FastRandom() % 6;
            bool fSpent;
            {
                CCoinsModifier m = top.ModifyCoins(id);
                fSpent = m->SpendOutputIndex(n);
            }
            // Cache and model must agree on failed spends too. For an unknown id, model[id] adds
            // an empty record, which the checks treat as absent.
            EXPECT_EQ(fSpent, model[id].SpendOutputIndex(n));
        } else if (r < 90) {
            // Moves changes down one level, so nothing visible from the top may change and the
            // model is left alone.
            ASSERT_TRUE(top.FlushToBackend());
        } else if (r < 95 && stack.size() < 4) {
            stack.push_back(std::make_unique<CCoinsViewCache>(stack.back().get()));
        } else if (stack.size() > 1) {
            // Also reached with r from 90 to 94 when four caches are stacked, so the depth stays
            // between one and four. With a single cache, r of 95 or more changes nothing.
            if (FastRandom() % 2) {
                ASSERT_TRUE(stack.back()->FlushToBackend());
                stack.pop_back();
            } else {
                // Throwing a cache away loses its changes: rebuild the model.
                stack.pop_back();
                model.clear();
                for (const uint256& h : ids) {
                    CCoins c;
                    // ReadCoins may hand back a pruned record, which the model has to count as
                    // absent.
                    if (stack.back()->ReadCoins(h, c) && !c.IsPruned()) model[h] = c;
                }
            }
        }

        // Every id reads the same from the top as from the model.
        const uint256& probe = ids[FastRandom() % ids.size()];
        // Each step probes one id at random, often another than the one just touched; over 20000
        // steps that is about 500 probes per id.
        const auto it = model.find(probe);
        const bool fModel = it != model.end() && !it->second.IsPruned();
        ASSERT_EQ(stack.back()->HasCoins(probe), fModel) << step;
        if (fModel) {
            const CCoins* coins = stack.back()->PeekCoins(probe);
            ASSERT_NE(coins, nullptr);
            CCoins cleaned = it->second;
            cleaned.Cleanup();
            ASSERT_EQ(coins->vout, cleaned.vout) << step;
        }
    }

    // Flushing everything leaves exactly the model's unpruned records below.
    while (!stack.empty()) {
        // Top to bottom is the required order: each flush writes into the cache beneath, which
        // must still exist and be flushed after it.
        ASSERT_TRUE(stack.back()->FlushToBackend());
        stack.pop_back();
    }
    size_t nUnpruned = 0;
    for (const auto& entry : model) {
        if (entry.second.IsPruned()) continue;
        nUnpruned++;
        CCoins cleaned = entry.second;
        cleaned.Cleanup();
        ASSERT_EQ(base.mapCoins.count(entry.first), 1u);
        EXPECT_EQ(base.mapCoins.at(entry.first).vout, cleaned.vout);
    }
    // The loop above proves that nothing is missing; equal sizes prove that nothing extra is left,
    // such as records that were spent but not deleted.
    EXPECT_EQ(base.mapCoins.size(), nUnpruned);
}
