// Double SHA-256 of byte ranges, Hash160, and the hashing writer: byte order
// of the results, the two-range form, and agreement of the writer with the
// bytes the same value serializes to in a memory stream.
#include "util/hash.h"

#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(size_t n, unsigned char seed)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(seed + i * 7);
    return v;
}

// The hex text of a uint256 starts with its most significant byte, which is
// the last digest byte.
TEST(DoubleSha256, ResultIsTheDigestWithBytesReversedInHex)
{
    const std::vector<unsigned char> empty;
    const uint256 h = DoubleSha256(empty.begin(), empty.end());
    EXPECT_EQ(h.GetHex(), "56944c5d3f98413ef45cf54545538103cc9f298e0575820ad3591376e2e0f65d");
    EXPECT_EQ(h.GetHexInMemoryOrder(), "5df6e0e2761359d30a8275058e299fcc0381534545f55cf43e41983f5d4c9456");
    const std::string abc = "abc";
    EXPECT_EQ(DoubleSha256(abc.begin(), abc.end()).GetHex(),
              "58636c3ec08c12d55aedda056d602d5bcca72d8df6a69b519b72d32dc2428b4f");
    const unsigned char* p = nullptr;
    EXPECT_EQ(DoubleSha256(p, p), h);
}

// The two-range form hashes the concatenation, including the 64-byte case of
// merkle nodes, which takes the batched transform.
TEST(DoubleSha256, TwoRangesHashTheirConcatenation)
{
    for (auto [n1, n2] : std::vector<std::pair<size_t, size_t>>{{32, 32}, {0, 64}, {64, 0}, {32, 4}, {63, 1}, {40, 40}, {0, 0}}) {
        const auto a = Bytes(n1, 1), b = Bytes(n2, 100);
        std::vector<unsigned char> ab(a);
        ab.insert(ab.end(), b.begin(), b.end());
        EXPECT_EQ(DoubleSha256(a.begin(), a.end(), b.begin(), b.end()), DoubleSha256(ab.begin(), ab.end()))
            << n1 << "+" << n2;
        EXPECT_EQ(DoubleSha256(ab), DoubleSha256(ab.begin(), ab.end()));
    }
    // A merkle node of two null hashes.
    const uint256 zero;
    EXPECT_EQ(DoubleSha256(zero.begin(), zero.end(), zero.begin(), zero.end()).GetHexInMemoryOrder(),
              "e2f61c3f71d1defd3fa999dfa36953755c690689799962b48bebd836974e8cf9");
}

// 64-byte inputs give the same hash through the batched transform as through
// the plain hasher.
TEST(DoubleSha256, SixtyFourByteInputsMatchTheHasher)
{
    for (unsigned char seed = 0; seed < 20; ++seed) {
        const auto in = Bytes(64, seed);
        unsigned char tmp[32];
        uint256 expected;
        CSha256Hasher h;
        h.Write(in.data(), 64).Finalize(tmp);
        h.Reset().Write(tmp, 32).Finalize(expected.begin());
        EXPECT_EQ(DoubleSha256(in.begin(), in.end()), expected);
    }
}

TEST(Hash160, CompressedPublicKey)
{
    const std::vector<unsigned char> pubkey =
        HexToBytes("0339a36013301597daef41fbe593a02cc513d0b55527ec2df1050e2e8ff49c85c2");
    ASSERT_EQ(pubkey.size(), 33u);
    const uint160 id = Hash160(pubkey.begin(), pubkey.end());
    EXPECT_EQ(id.GetHexInMemoryOrder(), "3442193e1bb70916e914552172cd4e2dbc9df811");
    EXPECT_EQ(id.GetHex(), "11f89dbc2d4ecd72215514e91609b71b3e194234");
}

// A value whose bytes depend on the stream's type and version, with a vector
// long enough for a 3-byte compact size.
struct CContextual {
    uint32_t nValue = 0x01020304;
    std::vector<unsigned char> vData = std::vector<unsigned char>(300, 0xab);
    std::string strNote = "note";

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(nValue);
        READWRITE(vData);
        if (!(nSerType & SERTYPE_HASH)) READWRITE(strNote);
        int nVersionSeen = nSerVersion;
        READWRITE(nVersionSeen);
    }
};

TEST(CHashingWriter, MatchesTheMemoryStreamBytes)
{
    const CContextual obj;
    for (auto [nType, nVersion] : std::vector<std::pair<int, int>>{{SERTYPE_HASH, 70950}, {SERTYPE_HASH, 0}, {SERTYPE_DISK, 3000000}}) {
        CDataStream ss(nType, nVersion);
        ss << obj << uint256(7);
        CHashingWriter hw(nType, nVersion);
        hw << obj << uint256(7);
        EXPECT_EQ(hw.GetHash(), DoubleSha256(ss.begin(), ss.end())) << nType << "/" << nVersion;
        EXPECT_EQ(SerializeHash(obj, nType, nVersion), (CHashingWriter(nType, nVersion) << obj).GetHash());
    }
    // The context changes the bytes and so the hash.
    EXPECT_NE(SerializeHash(obj, SERTYPE_HASH, 70950), SerializeHash(obj, SERTYPE_HASH, 0));
    EXPECT_NE(SerializeHash(obj, SERTYPE_HASH, 0), SerializeHash(obj, SERTYPE_DISK, 0));
}

TEST(CHashingWriter, RawWritesAndTheEmptyWriter)
{
    EXPECT_EQ(CHashingWriter(SERTYPE_HASH, 0).GetHash().GetHex(),
              "56944c5d3f98413ef45cf54545538103cc9f298e0575820ad3591376e2e0f65d");
    const std::string abc = "abc";
    CHashingWriter hw(SERTYPE_HASH, 0);
    hw.write(abc.data(), 1).write(abc.data() + 1, 0).write(abc.data() + 1, 2);
    EXPECT_EQ(hw.GetHash(), DoubleSha256(abc.begin(), abc.end()));
}

} // namespace
