// Tests of the transaction filter: sizing, bit positions and wire form, the
// all-set and all-clear shortcuts, and the relevance and update rules.
#include "net/bloom.h"

#include "consensus/transaction.h"
#include "crypto/murmurhash3.h"
#include "script/script.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(const std::string& str)
{
    return std::vector<unsigned char>(str.begin(), str.end());
}

// The wire form of a filter.
std::string WireHex(const CTxBloomFilter& filter)
{
    CDataStream ss(SERTYPE_NETWORK, 0);
    ss << filter;
    return BytesToHex(ss.begin(), ss.end());
}

// A filter as a peer sends it, refreshed as on receipt.
CTxBloomFilter Received(const std::vector<unsigned char>& vData, unsigned int nHashFuncs, unsigned char nFlags)
{
    CDataStream ss(SERTYPE_NETWORK, 0);
    ss << vData << nHashFuncs << static_cast<unsigned int>(0) << nFlags;
    CTxBloomFilter filter;
    ss >> filter;
    filter.RefreshFullEmpty();
    return filter;
}

const std::vector<unsigned char> KEY_HASH(20, 0x11);
const std::vector<unsigned char> PUBKEY = [] {
    std::vector<unsigned char> v(33, 0x22);
    v[0] = 0x02;
    return v;
}();

CScript PayToKeyHash(const std::vector<unsigned char>& vHash)
{
    return CScript() << OP_DUP << OP_HASH160 << vHash << OP_EQUALVERIFY << OP_CHECKSIG;
}

CScript PayToPubKey(const std::vector<unsigned char>& vKey)
{
    return CScript() << vKey << OP_CHECKSIG;
}

CScript OneOfOne(const std::vector<unsigned char>& vKey)
{
    return CScript() << OP_1 << vKey << OP_1 << OP_CHECKMULTISIG;
}

// A transaction with one output to the script, spending a made-up outpoint.
CTransaction Paying(const CScript& script, uint32_t nSalt = 0)
{
    CMutableTransaction tx;
    tx.vin.push_back(CTxIn(COutPoint(uint256(1000 + nSalt), 0), CScript() << std::vector<unsigned char>(71, 0x30)));
    tx.vout.push_back(CTxOut(5000, CScript() << OP_1));
    tx.vout.push_back(CTxOut(1000, script));
    return CTransaction(tx);
}

CTransaction Spending(const COutPoint& prevout)
{
    CMutableTransaction tx;
    tx.vin.push_back(CTxIn(prevout, CScript() << std::vector<unsigned char>(71, 0x31)));
    tx.vout.push_back(CTxOut(900, CScript() << OP_2));
    return CTransaction(tx);
}

} // namespace

TEST(CTxBloomFilter, Sizing)
{
    struct Case
    {
        unsigned int nElements;
        double dRate;
        size_t nBytes;
        unsigned int nHashFuncs;
    };
    // bits = -1 / ln(2)^2 * n * ln(rate), capped at 288000; functions =
    // bits / n * ln(2), capped at 50.
    const Case cases[] = {
        {3, 0.01, 3, 5},      {1, 0.0001, 2, 11},         {1000, 0.001, 1797, 9}, {10000000, 0.0001, 36000, 0},
        {1, 1e-300, 179, 50}, {100000, 1e-300, 36000, 1}, {1, 0.0, 36000, 50},    {5, 1.0, 0, 0},
        {5, 2.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nElements) + " at " + std::to_string(c.dRate));
        const CTxBloomFilter filter(c.nElements, c.dRate, 0, BLOOM_UPDATE_ALL);
        EXPECT_EQ(GetSerializeSize(filter, SERTYPE_NETWORK, 0) - GetSizeOfCompactSize(c.nBytes), c.nBytes + 9);
        CDataStream ss(SERTYPE_NETWORK, 0);
        ss << filter;
        std::vector<unsigned char> vData;
        unsigned int nHashFuncs = 0;
        ss >> vData >> nHashFuncs;
        EXPECT_EQ(vData.size(), c.nBytes);
        EXPECT_EQ(nHashFuncs, c.nHashFuncs);
        EXPECT_TRUE(filter.IsWithinLimits());
    }

    EXPECT_TRUE(Received(std::vector<unsigned char>(36000, 1), 50, 0).IsWithinLimits());
    EXPECT_FALSE(Received(std::vector<unsigned char>(36001, 1), 50, 0).IsWithinLimits());
    EXPECT_FALSE(Received(std::vector<unsigned char>(10, 1), 51, 0).IsWithinLimits());
}

TEST(CTxBloomFilter, BitPositionsAndWireForm)
{
    const unsigned int nTweak = 2147483649u;
    CTxBloomFilter filter(3, 0.01, nTweak, BLOOM_UPDATE_P2PUBKEY_ONLY);
    const std::vector<unsigned char> vA = Bytes("first element"), vB = Bytes("second");
    filter.Insert(vA);
    filter.Insert(vB);

    // Bit n is bit n % 8 of byte n / 8; function i seeds MurmurHash3 with
    // i * 0xFBA4C795 + tweak.
    std::vector<unsigned char> vExpect(3, 0);
    for (const auto& v : {vA, vB}) {
        for (unsigned int i = 0; i < 5; i++) {
            const unsigned int n = MurmurHash3(i * 0xFBA4C795u + nTweak, v) % 24;
            vExpect[n / 8] |= 1 << (n % 8);
        }
    }
    EXPECT_EQ(WireHex(filter), "03" + BytesToHex(vExpect) +
                                   "05000000"
                                   "01000080"
                                   "02");
    EXPECT_TRUE(filter.Contains(vA));
    EXPECT_TRUE(filter.Contains(vB));

    // A filter read back behaves the same.
    CDataStream ss(SERTYPE_NETWORK, 0);
    ss << filter;
    CTxBloomFilter back;
    ss >> back;
    back.RefreshFullEmpty();
    EXPECT_TRUE(back.Contains(vA));
    EXPECT_EQ(WireHex(back), WireHex(filter));
}

TEST(CTxBloomFilter, InsertAndContainForms)
{
    CTxBloomFilter filter(100, 0.000001, 7, BLOOM_UPDATE_NONE);
    const uint256 hash(std::string("99108ad8ed9bb6274d3980bab5a85c048f0950c8"));
    const COutPoint outpoint(uint256(std::string("b507ad0d2b0f47b2a1f4e0dd9d6e5ff9a4c1d4a8f3b7a6e5d4c3b2a190817263")),
                             3);

    EXPECT_FALSE(filter.Contains(hash));
    EXPECT_FALSE(filter.Contains(outpoint));
    filter.Insert(hash);
    filter.Insert(outpoint);
    EXPECT_TRUE(filter.Contains(hash));
    EXPECT_TRUE(filter.Contains(std::vector<unsigned char>(hash.begin(), hash.end())));
    EXPECT_TRUE(filter.Contains(outpoint));
    // The outpoint is tested as its 36 bytes: hash, then index little-endian.
    std::vector<unsigned char> vOutpoint(outpoint.hash.begin(), outpoint.hash.end());
    vOutpoint.insert(vOutpoint.end(), {3, 0, 0, 0});
    EXPECT_TRUE(filter.Contains(vOutpoint));
    EXPECT_FALSE(filter.Contains(COutPoint(outpoint.hash, 4)));
    EXPECT_FALSE(filter.Contains(Bytes("not inserted")));

    filter.Clear();
    EXPECT_FALSE(filter.Contains(hash));
}

TEST(CTxBloomFilter, AllSetAndAllClear)
{
    const CTransaction tx = Paying(PayToKeyHash(KEY_HASH));

    // A new connection's filter, and one received with no bits, match everything.
    CTxBloomFilter fresh;
    EXPECT_TRUE(fresh.Contains(Bytes("anything")));
    EXPECT_TRUE(fresh.IsRelevantAndUpdate(tx));
    CTxBloomFilter empty = Received({}, 10, BLOOM_UPDATE_ALL);
    EXPECT_TRUE(empty.IsRelevantAndUpdate(tx));
    empty.Insert(Bytes("x"));
    EXPECT_EQ(WireHex(empty), "00"
                              "0a000000"
                              "00000000"
                              "01");

    // All bits set: matches everything and ignores insertions.
    CTxBloomFilter full = Received(std::vector<unsigned char>(4, 0xFF), 3, BLOOM_UPDATE_ALL);
    EXPECT_TRUE(full.IsRelevantAndUpdate(tx));
    const std::string strFull = WireHex(full);
    full.Insert(Bytes("x"));
    full.Insert(COutPoint(tx.GetHash(), 1));
    EXPECT_EQ(WireHex(full), strFull);

    // No bit set: matches nothing, until something is inserted.
    CTxBloomFilter clear = Received(std::vector<unsigned char>(4, 0), 3, BLOOM_UPDATE_ALL);
    EXPECT_FALSE(clear.IsRelevantAndUpdate(tx));
    clear.Insert(KEY_HASH);
    EXPECT_TRUE(clear.IsRelevantAndUpdate(tx));

    // No hash functions: every lookup is vacuously true.
    CTxBloomFilter none = Received(std::vector<unsigned char>{0x10, 0}, 0, BLOOM_UPDATE_NONE);
    EXPECT_TRUE(none.Contains(Bytes("anything")));
}

TEST(CTxBloomFilter, RelevanceRules)
{
    const CTransaction p2pkh = Paying(PayToKeyHash(KEY_HASH), 1);
    const CTransaction p2pk = Paying(PayToPubKey(PUBKEY), 2);
    const CTransaction multisig = Paying(OneOfOne(PUBKEY), 3);
    const auto Fresh = [](unsigned char nFlags) { return CTxBloomFilter(100, 0.000001, 5, nFlags); };

    struct Case
    {
        const char* name;
        const CTransaction* tx;
        unsigned char nFlags;
        std::vector<unsigned char> vInsert;
        bool fSpenderMatches; // the outpoint of output 1 was added
    };
    const Case cases[] = {
        {"key hash, update all", &p2pkh, BLOOM_UPDATE_ALL, KEY_HASH, true},
        {"key hash, no update", &p2pkh, BLOOM_UPDATE_NONE, KEY_HASH, false},
        {"key hash, pubkey-only updates", &p2pkh, BLOOM_UPDATE_P2PUBKEY_ONLY, KEY_HASH, false},
        {"pay to key, pubkey-only updates", &p2pk, BLOOM_UPDATE_P2PUBKEY_ONLY, PUBKEY, true},
        {"multisig, pubkey-only updates", &multisig, BLOOM_UPDATE_P2PUBKEY_ONLY, PUBKEY, true},
        {"pay to key, no update", &p2pk, BLOOM_UPDATE_NONE, PUBKEY, false},
        // Flag bits above the update mask do not change the rule.
        {"update all with high bits", &p2pkh, BLOOM_UPDATE_ALL | 0xFC, KEY_HASH, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTxBloomFilter filter = Fresh(c.nFlags);
        const CTransaction spender = Spending(COutPoint(c.tx->GetHash(), 1));
        EXPECT_FALSE(filter.IsRelevantAndUpdate(spender));
        filter.Insert(c.vInsert);
        EXPECT_TRUE(filter.IsRelevantAndUpdate(*c.tx));
        EXPECT_EQ(filter.Contains(COutPoint(c.tx->GetHash(), 1)), c.fSpenderMatches);
        EXPECT_FALSE(filter.Contains(COutPoint(c.tx->GetHash(), 0)));
        EXPECT_EQ(filter.IsRelevantAndUpdate(spender), c.fSpenderMatches);
    }

    {
        // Outputs are scanned, and the filter updated, even when the id matched.
        CTxBloomFilter filter = Fresh(BLOOM_UPDATE_ALL);
        filter.Insert(p2pkh.GetHash());
        filter.Insert(KEY_HASH);
        EXPECT_TRUE(filter.IsRelevantAndUpdate(p2pkh));
        EXPECT_TRUE(filter.Contains(COutPoint(p2pkh.GetHash(), 1)));
    }
    {
        // Inputs: the spent outpoint, or any push of the input script.
        CTxBloomFilter byPrevout = Fresh(BLOOM_UPDATE_NONE);
        byPrevout.Insert(p2pkh.vin[0].prevout);
        EXPECT_TRUE(byPrevout.IsRelevantAndUpdate(p2pkh));
        CTxBloomFilter bySig = Fresh(BLOOM_UPDATE_NONE);
        bySig.Insert(std::vector<unsigned char>(71, 0x30));
        EXPECT_TRUE(bySig.IsRelevantAndUpdate(p2pkh));
    }
    {
        // Empty pushes are never tested, and a push cut off by the end of the
        // script ends the walk before it.
        CTxBloomFilter filter = Fresh(BLOOM_UPDATE_ALL);
        filter.Insert(std::vector<unsigned char>());
        filter.Insert(Bytes("abc"));
        CScript cut = CScript() << OP_0;
        cut.push_back(0x4c);
        cut.push_back(0x20);
        cut.insert(cut.end(), {'a', 'b', 'c'});
        EXPECT_FALSE(filter.IsRelevantAndUpdate(Paying(cut, 9)));
        CScript whole = CScript() << OP_0 << Bytes("abc");
        EXPECT_TRUE(filter.IsRelevantAndUpdate(Paying(whole, 9)));
        // Data behind a non-push opcode is still found; PUSHDATA forms count.
        CScript pushdata2;
        pushdata2.push_back(OP_DUP);
        pushdata2.insert(pushdata2.end(), {0x4d, 3, 0, 'a', 'b', 'c'});
        EXPECT_FALSE(Fresh(BLOOM_UPDATE_NONE).IsRelevantAndUpdate(Paying(pushdata2, 10)));
        EXPECT_TRUE(filter.IsRelevantAndUpdate(Paying(pushdata2, 10)));
    }
}
