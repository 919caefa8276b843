// Tests of the signature cache: what the caching checker stores and
// consults, the size limit with its eviction, the entry order, and
// concurrent use.
#include "script/sigcache.h"

#include "test/util/script_keys.h"
#include "util/util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sets "-maxsigcachesize" for one test and restores the option afterwards.
class SigCacheTest : public ::testing::Test
{
protected:
    void SetLimit(const std::string& strLimit) { mapOptions["-maxsigcachesize"] = strLimit; }
    void TearDown() override { mapOptions.erase("-maxsigcachesize"); }
};

// A distinct hash per call, so that tests never meet each other's entries.
uint256 FreshHash()
{
    static std::atomic<uint64_t> nCounter{0};
    uint256 h(++nCounter);
    *(h.end() - 1) = 0xc5;
    return h;
}

struct CSigned
{
    uint256 hash;
    std::vector<unsigned char> vchSig;
    CPubKey pubkey;
};

CSigned SignFresh(const CKey& key)
{
    CSigned s{FreshHash(), {}, key.GetPubKey()};
    EXPECT_TRUE(key.Sign(s.hash, s.vchSig));
    return s;
}

} // namespace

TEST_F(SigCacheTest, StoresOnlyVerifiedSignaturesWhenAsked)
{
    const CTransaction tx;
    const CachingTransactionSignatureChecker storing(&tx, 0, true);
    const CachingTransactionSignatureChecker notStoring(&tx, 0, false);
    CSigCache& cache = GetSignatureCache();

    // Verified without storing: not in the cache.
    const CSigned a = SignFresh(FixedKey(1));
    EXPECT_TRUE(notStoring.VerifySignature(a.vchSig, a.pubkey, a.hash));
    EXPECT_FALSE(cache.Get(a.hash, a.vchSig, a.pubkey));

    // Verified with storing: in the cache, and the non-storing checker uses it.
    EXPECT_TRUE(storing.VerifySignature(a.vchSig, a.pubkey, a.hash));
    EXPECT_TRUE(cache.Get(a.hash, a.vchSig, a.pubkey));

    // The same signature and key under another hash is another entry.
    const uint256 other = FreshHash();
    EXPECT_FALSE(cache.Get(other, a.vchSig, a.pubkey));
    EXPECT_FALSE(storing.VerifySignature(a.vchSig, a.pubkey, other));
    EXPECT_FALSE(cache.Get(other, a.vchSig, a.pubkey)); // failures are never stored

    // A cached triple is answered without verification: plant one that
    // would not verify and the checkers accept it.
    const CSigned b = SignFresh(FixedKey(2));
    std::vector<unsigned char> vchBogus = b.vchSig;
    vchBogus.back() ^= 1;
    EXPECT_FALSE(notStoring.VerifySignature(vchBogus, b.pubkey, b.hash));
    cache.Set(b.hash, vchBogus, b.pubkey);
    EXPECT_TRUE(notStoring.VerifySignature(vchBogus, b.pubkey, b.hash));
    EXPECT_TRUE(storing.VerifySignature(vchBogus, b.pubkey, b.hash));
}

TEST_F(SigCacheTest, ZeroOrNegativeLimitStoresNothing)
{
    const CTransaction tx;
    const CachingTransactionSignatureChecker storing(&tx, 0, true);
    CSigCache& cache = GetSignatureCache();
    for (const char* szLimit : {"0", "-5"}) {
        SetLimit(szLimit);
        const CSigned s = SignFresh(FixedKey(3));
        EXPECT_TRUE(storing.VerifySignature(s.vchSig, s.pubkey, s.hash));
        EXPECT_FALSE(cache.Get(s.hash, s.vchSig, s.pubkey)) << szLimit;
        // Nothing planted either, so a bad signature stays bad.
        std::vector<unsigned char> vchBogus = s.vchSig;
        vchBogus.back() ^= 1;
        cache.Set(s.hash, vchBogus, s.pubkey);
        EXPECT_FALSE(storing.VerifySignature(vchBogus, s.pubkey, s.hash)) << szLimit;
    }
}

TEST_F(SigCacheTest, LimitAllowsOneMoreEntry)
{
    CSigCache cache;
    const CPubKey pubkey = FixedKey(4).GetPubKey();
    const std::vector<unsigned char> vchSig(70, 0x30);

    // Eviction runs before an insertion and only above the limit, so a limit
    // of 1 keeps two entries: of three inserted, one of the first two goes.
    SetLimit("1");
    const uint256 h1 = FreshHash(), h2 = FreshHash(), h3 = FreshHash();
    cache.Set(h1, vchSig, pubkey);
    cache.Set(h2, vchSig, pubkey);
    EXPECT_EQ(cache.size(), 2u);
    cache.Set(h3, vchSig, pubkey);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_TRUE(cache.Get(h3, vchSig, pubkey));
    EXPECT_NE(cache.Get(h1, vchSig, pubkey), cache.Get(h2, vchSig, pubkey));

    // An identical triple leaves the cache as it is.
    SetLimit("10");
    const size_t nBefore = cache.size();
    cache.Set(h3, vchSig, pubkey);
    EXPECT_EQ(cache.size(), nBefore);
}

TEST_F(SigCacheTest, EntryOrder)
{
    const CSigCache::CEntryOrder less;
    // Two 33-byte keys that differ in the header byte only; the 02 one has
    // the greater last byte.
    std::vector<unsigned char> vchKey(33, 0x11);
    vchKey[0] = 0x02;
    vchKey[32] = 0x99;
    const CPubKey key2(vchKey);
    vchKey[0] = 0x03;
    vchKey[32] = 0x11;
    const CPubKey key3(vchKey);
    uint256 hLow, hHigh;
    hLow.SetHex("ff");   // memory: ff 00 ... 00
    hHigh.SetHex("100"); // memory: 00 01 00 ... 00, numerically greater
    const std::vector<unsigned char> a{1, 2}, ab{1, 2, 3}, b{1, 3};

    EXPECT_TRUE(less({hLow, b, key3}, {hHigh, a, key2})); // the hash decides, numerically
    EXPECT_TRUE(less({hLow, a, key3}, {hLow, ab, key2})); // a proper prefix sorts first
    EXPECT_TRUE(less({hLow, ab, key3}, {hLow, b, key2}));
    EXPECT_TRUE(less({hLow, a, key2}, {hLow, a, key3}));      // then the key's header byte
    EXPECT_TRUE(less({hLow, a, key3}, {hLow, a, CPubKey()})); // an invalid key sorts last
    EXPECT_FALSE(less({hLow, a, key2}, {hLow, a, key2}));
}

TEST_F(SigCacheTest, ConcurrentChecks)
{
    // Parallel checkers verifying and storing the same signatures agree and
    // leave one entry each.
    const CTransaction tx;
    std::vector<CSigned> vSigned;
    for (unsigned char i = 10; i < 14; ++i)
        vSigned.push_back(SignFresh(FixedKey(i)));
    std::atomic<int> nFailures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const CachingTransactionSignatureChecker checker(&tx, 0, t % 2 == 0);
            for (int round = 0; round < 20; ++round)
                for (const CSigned& s : vSigned)
                    if (!checker.VerifySignature(s.vchSig, s.pubkey, s.hash))
                        ++nFailures;
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(nFailures.load(), 0);
    for (const CSigned& s : vSigned)
        EXPECT_TRUE(GetSignatureCache().Get(s.hash, s.vchSig, s.pubkey));
}
