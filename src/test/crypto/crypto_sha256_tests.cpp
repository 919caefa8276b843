// SHA-256: published vectors, padding boundaries, split writes, reuse after
// Reset, and agreement of every transform the CPU offers with the portable one.
#include "crypto/sha256.h"

#include "test/util/hasher_checks.h"

#include <gtest/gtest.h>

namespace {

CSha256Hasher MakeSha256() { return CSha256Hasher(); }

// Restores the start-up choice of transforms after a test that selects others.
struct CRestoreSha256Implementation {
    ~CRestoreSha256Implementation() { Sha256SelectImplementation(SHA256_FEATURE_ALL); }
};

TEST(Sha256, PublishedVectors)
{
    EXPECT_EQ(DigestHex(MakeSha256, TextBytes("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(DigestHex(MakeSha256, TextBytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(DigestHex(MakeSha256, TextBytes("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                                              "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu")),
              "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
    EXPECT_EQ(DigestHex(MakeSha256, std::vector<unsigned char>(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Lengths around the padding limits: 55 pending bytes still take padding and
// length in their block, 56..63 need one block more.
TEST(Sha256, PaddingBoundaries)
{
    const std::vector<std::pair<size_t, std::string>> cases = {
        {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {1, "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
        {55, "463eb28e72f82e0a96c0a4cc53690c571281131f672aa229e0d45ae59b598b59"},
        {56, "da2ae4d6b36748f2a318f23e7ab1dfdf45acdc9d049bd80e59de82a60895f562"},
        {63, "29af2686fd53374a36b0846694cc342177e428d1647515f078784d69cdb9e488"},
        {64, "fdeab9acf3710362bd2658cdc9a29e8f9c757fcf9811603a8c447cd1d9151108"},
        {65, "4bfd2c8b6f1eec7a2afeb48b934ee4b2694182027e6d0fc075074f2fabb31781"},
        {119, "da18797ed7c3a777f0847f429724a2d8cd5138e6ed2895c3fa1a6d39d18f7ec6"},
        {120, "f52b23db1fbb6ded89ef42a23ce0c8922c45f25c50b568a93bf1c075420bbb7c"},
        {1000, "a8af099bf2e878609558dbf69d8f88f4a31040a8cf84b549a0cfa912f12ffc3f"},
    };
    for (const auto& [n, hex] : cases) EXPECT_EQ(DigestHex(MakeSha256, CountingBytes(n)), hex) << "length " << n;
}

TEST(Sha256, SplitWritesMatchOneWrite) { ExpectAllSplitsMatch(MakeSha256, 300); }

TEST(Sha256, ResetAfterFinalizeStartsAfresh)
{
    CSha256Hasher h;
    unsigned char first[32], again[32];
    const auto msg = CountingBytes(100);
    h.Write(msg.data(), msg.size()).Finalize(first);
    h.Reset().Write(CountingBytes(70).data(), 70).Finalize(again);
    EXPECT_EQ(Hash512ToHex(again, 32), DigestHex(MakeSha256, CountingBytes(70)));
    h.Reset().Write(msg.data(), msg.size()).Finalize(again);
    EXPECT_EQ(Hash512ToHex(again, 32), Hash512ToHex(first, 32));
}

// Double SHA-256 of n 64-byte inputs through the hasher, one input at a time.
std::vector<unsigned char> ReferenceBatch(const std::vector<unsigned char>& in)
{
    std::vector<unsigned char> out(in.size() / 2);
    for (size_t i = 0; i < in.size() / 64; ++i) {
        unsigned char tmp[32];
        CSha256Hasher().Write(in.data() + 64 * i, 64).Finalize(tmp);
        CSha256Hasher().Write(tmp, 32).Finalize(out.data() + 32 * i);
    }
    return out;
}

// Message bytes that differ per position and per seed, so a lane mix-up shows.
std::vector<unsigned char> MixedBytes(size_t n, uint32_t seed)
{
    std::vector<unsigned char> v(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x);
    }
    return v;
}

TEST(Sha256, BatchOfDoubleHashesMatchesHasher)
{
    CRestoreSha256Implementation restore;
    Sha256SelectImplementation(0);
    for (size_t n : {0, 1, 2, 3, 7, 8, 9, 17}) {
        const auto in = MixedBytes(64 * n, static_cast<uint32_t>(n));
        std::vector<unsigned char> out(32 * n);
        DoubleSha256Batch64(out.data(), in.data(), n);
        EXPECT_EQ(out, ReferenceBatch(in)) << n << " inputs";
    }
    // The double hash of 64 zero bytes, as a merkle node of two null hashes.
    unsigned char zeros[64] = {0}, out[32];
    DoubleSha256Batch64(out, zeros, 1);
    EXPECT_EQ(Hash512ToHex(out, 32), "e2f61c3f71d1defd3fa999dfa36953755c690689799962b48bebd836974e8cf9");
}

// Every selectable transform gives the portable results, for the hasher over
// many lengths and alignments and for batches of every size up to 20.
TEST(Sha256, AcceleratedTransformsMatchPortable)
{
    CRestoreSha256Implementation restore;
    const std::string strPortable = Sha256SelectImplementation(0);
    ASSERT_EQ(strPortable, "portable");
    std::vector<std::string> hashes, batches;
    std::vector<std::vector<unsigned char>> inputs;
    for (size_t n = 0; n < 700; n += 13) inputs.push_back(MixedBytes(n, static_cast<uint32_t>(n)));
    const auto batchIn = MixedBytes(64 * 20, 99);
    auto run = [&](std::vector<std::string>& h, std::vector<std::string>& b) {
        for (const auto& m : inputs) {
            // Unaligned sources too: the transforms read straight from the caller's memory.
            std::vector<unsigned char> shifted(m.size() + 1);
            std::copy(m.begin(), m.end(), shifted.begin() + 1);
            h.push_back(DigestHex(MakeSha256, m));
            unsigned char out[32];
            CSha256Hasher().Write(shifted.data() + 1, m.size()).Finalize(out);
            h.push_back(Hash512ToHex(out, 32));
        }
        for (size_t n = 0; n <= 20; ++n) {
            std::vector<unsigned char> out(32 * n);
            DoubleSha256Batch64(out.data(), batchIn.data() + 64 * (20 - n), n);
            b.push_back(Hash512ToHex(out.data(), out.size()));
        }
    };
    run(hashes, batches);

    bool fAccelerated = false;
    for (unsigned nAllowed : {unsigned(SHA256_FEATURE_SHANI), unsigned(SHA256_FEATURE_AVX2), unsigned(SHA256_FEATURE_ALL)}) {
        const std::string strName = Sha256SelectImplementation(nAllowed);
        fAccelerated |= strName != "portable";
        std::vector<std::string> h, b;
        run(h, b);
        EXPECT_EQ(h, hashes) << strName;
        EXPECT_EQ(b, batches) << strName;
    }
    if (!fAccelerated) GTEST_SKIP() << "this CPU offers no accelerated SHA-256 transform";
}

} // namespace
