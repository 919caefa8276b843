// SHA-1 and RIPEMD-160: published vectors, padding boundaries, split writes
// and reuse after Reset. Both start from the same five words, so a byte-order
// mix-up between them shows in the vectors.
#include "crypto/ripemd160.h"
#include "crypto/sha1.h"

#include "test/util/hasher_checks.h"

#include <gtest/gtest.h>

namespace {

// Checks two 20-byte hashers that share a 64-byte block size. The two factories return a new
// hasher by value, so digests made through them never inherit state from an earlier message. Fixed
// digests pin the algorithms themselves, while the split and reset tests compare a hasher with its
// own results and so rely on those fixed values for correctness.
CSha1Hasher MakeSha1() { return CSha1Hasher(); }
CRipemd160Hasher MakeRipemd160() { return CRipemd160Hasher(); }

// 56 bytes, or 448 bits: the shortest message whose padding and 8-byte length no longer fit in its
// only block, since 56 + 1 + 8 = 65.
const std::string A448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

TEST(Sha1, PublishedVectors)
{
    EXPECT_EQ(DigestHex(MakeSha1, TextBytes("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(DigestHex(MakeSha1, TextBytes(A448)), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // 1000000 is 15625 * 64, so the input ends on a block boundary and the last block holds
    // padding and length only.
    EXPECT_EQ(DigestHex(MakeSha1, std::vector<unsigned char>(1000000, 'a')),
              "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Ripemd160, PublishedVectors)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
        {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        {A448, "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "b0e20b6e3116640286ed3a87a5713079b21f5189"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    };
    for (const auto& [msg, hex] : cases) EXPECT_EQ(DigestHex(MakeRipemd160, TextBytes(msg)), hex) << msg;
    EXPECT_EQ(DigestHex(MakeRipemd160, std::vector<unsigned char>(1000000, 'a')),
              "52783243c1697bdbe16d37f97f68f08325dc1528");
}

// 55 pending bytes take padding and length in their block, 56..63 need one
// block more.
TEST(Sha1Ripemd160, PaddingBoundaries)
{
    // One row serves both hashers because their padding limits fall at the same lengths.
    struct Case {
        size_t n;
        std::string sha1, ripemd160;
    };
    // With 55 bytes, 55 + 1 + 8 fills one block exactly. At 63 the 0x80 byte takes the last
    // position and the length goes into the next block. 119 and 120 repeat the 55 and 56 cases
    // after one full block.
    const std::vector<Case> cases = {
        {55, "8ae2d46729cfe68ff927af5eec9c7d1b66d65ac2", "3c86963b3ff646a65ae42996e9664c747cc7e5e6"},
        {56, "636e2ec698dac903498e648bd2f3af641d3c88cb", "ebdd79cfd4fd9949ef8089673d2620427f487cfb"},
        {63, "6d942da0c4392b123528f2905c713a3ce28364bd", "6d31d3d634b4a7aa15914c239576eb1956f2d9a4"},
        {64, "c6138d514ffa2135bfce0ed0b8fac65669917ec7", "2581f5e9f957b44b0fa24d31996de47409dd1e0f"},
        {119, "41c89d06001bab4ab78736b44efe7ce18ce6ae08", "ad430b4283203a7b7f338b9d252dfdbf807402bf"},
        {120, "d3dbd653bd8597b7475321b60a36891278e6a04a", "b89cdc109009f1982c8b34fca446953584d3f6c4"},
        {1000, "af0b191c2de46fe13fe0908f5a6a4e90e0cafc46", "603d0d8e28f2d5f4f1dd75118d90f209d44f23d2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DigestHex(MakeSha1, CountingBytes(c.n)), c.sha1) << "length " << c.n;
        EXPECT_EQ(DigestHex(MakeRipemd160, CountingBytes(c.n)), c.ripemd160) << "length " << c.n;
    }
}

TEST(Sha1Ripemd160, SplitWritesMatchOneWrite)
{
    ExpectAllSplitsMatch(MakeSha1, 200);
    ExpectAllSplitsMatch(MakeRipemd160, 200);
}

TEST(Sha1Ripemd160, ResetAfterFinalizeStartsAfresh)
{
    // The 90 junk bytes leave 26 pending after one block, so a Reset that kept the buffer, the
    // byte count or the chaining words would alter the second digest.
    const auto junk = CountingBytes(90), msg = CountingBytes(57);
    unsigned char out[20];
    CSha1Hasher sha1;
    sha1.Write(junk.data(), junk.size()).Finalize(out);
    sha1.Reset().Write(msg.data(), msg.size()).Finalize(out);
    EXPECT_EQ(Hash512ToHex(out, 20), DigestHex(MakeSha1, msg));
    CRipemd160Hasher ripemd;
    ripemd.Write(junk.data(), junk.size()).Finalize(out);
    ripemd.Reset().Write(msg.data(), msg.size()).Finalize(out);
    EXPECT_EQ(Hash512ToHex(out, 20), DigestHex(MakeRipemd160, msg));
}

} // namespace
