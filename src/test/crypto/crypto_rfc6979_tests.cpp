// RFC 6979 nonce candidates: the first candidate against the RFC's P-256 /
// SHA-256 examples (their hashes are below the group order, so they enter
// unreduced and the first candidate is the published k), and the retry
// sequence, zero-length and long requests against an independent computation.
#include "crypto/rfc6979_hmac_sha256.h"
#include "crypto/sha256.h"

#include "test/util/hasher_checks.h"

#include <gtest/gtest.h>

namespace {

std::vector<unsigned char> Sha256Of(const std::string& s)
{
    std::vector<unsigned char> out(32);
    CSha256Hasher().Write(reinterpret_cast<const unsigned char*>(s.data()), s.size()).Finalize(out.data());
    return out;
}

std::string Candidate(CRfc6979NonceGenerator& gen, size_t n)
{
    std::vector<unsigned char> out(n + 1, 0xee);
    gen.Generate(out.data(), n);
    EXPECT_EQ(out[n], 0xee) << "wrote past the requested length";
    return Hash512ToHex(out.data(), n);
}

TEST(Rfc6979, FirstCandidateIsThePublishedNonce)
{
    const auto key = Hash512FromHex("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"sample", "a6e3c57dd01abe90086538398355dd4c3b17aa873382b0f24d6129493d8aad60"},
        {"test", "d16b6ae827f17175e040871a1c7ec3500192c4c92677336ec2537acaee0008e0"},
    };
    for (const auto& [text, k] : cases) {
        const auto h = Sha256Of(text);
        CRfc6979NonceGenerator gen(key.data(), key.size(), h.data(), h.size());
        EXPECT_EQ(Candidate(gen, 32), k) << text;
    }
}

TEST(Rfc6979, RetriesYieldTheNextCandidates)
{
    const auto key = Hash512FromHex("0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20");
    const auto msg = Hash512FromHex("5532b5fcbc040c257572aac04320ed0f40c8d5d95fb3573714458995e4293784");
    CRfc6979NonceGenerator gen(key.data(), key.size(), msg.data(), msg.size());
    EXPECT_EQ(Candidate(gen, 32), "96c0ed42f82e42fb06386baa5046e47456ce9eb66a0fc8bc7eb0af2d9eaf9a1f");
    EXPECT_EQ(Candidate(gen, 32), "6d785c86b71dae623e4b695778cd5c6a2a9ec284fe91d0de68f0e96d69a6238d");
    // A zero-length request yields nothing but still counts as a candidate.
    EXPECT_EQ(Candidate(gen, 0), "");
    // Above 32 bytes the candidate continues with the next value of V.
    EXPECT_EQ(Candidate(gen, 40), "e4c5d5250cd2f1f51b8818a7b9881c3de414d48b46d3d63bb5e46160bde3e3a8c1eb5b763692c0b3");
    EXPECT_EQ(Candidate(gen, 32), "e96500c79b46f5fd59e7bd87ec77bc94dfcf79bf9288a5717f848852abb7affc");

    // The same inputs give the same sequence again.
    CRfc6979NonceGenerator again(key.data(), key.size(), msg.data(), msg.size());
    EXPECT_EQ(Candidate(again, 32), "96c0ed42f82e42fb06386baa5046e47456ce9eb66a0fc8bc7eb0af2d9eaf9a1f");
}

} // namespace
