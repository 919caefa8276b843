// SHA-512: published vectors, padding boundaries around 112 bytes pending,
// split writes and reuse after Reset.
#include "crypto/sha512.h"

#include "test/util/hasher_checks.h"

#include <gtest/gtest.h>

namespace {

// Checks a 64-byte digest built over 128-byte blocks. The factory hands out a new hasher by value,
// so digests made through it start from the initial state. Published and fixed digests pin the
// algorithm and its padding; the split and reset tests then compare the hasher with itself and
// depend on those values being right.
CSha512Hasher MakeSha512() { return CSha512Hasher(); }

TEST(Sha512, PublishedVectors)
{
    EXPECT_EQ(DigestHex(MakeSha512, TextBytes("abc")),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    // This text is 112 bytes long, so it fits in one block but its padding does not: 112 + 1 + 16
    // = 129, and a second block is needed.
    EXPECT_EQ(DigestHex(MakeSha512, TextBytes("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                                              "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu")),
              "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
              "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909");
    // 1000000 is 7812 * 128 + 64, so the message ends half way through a block.
    EXPECT_EQ(DigestHex(MakeSha512, std::vector<unsigned char>(1000000, 'a')),
              "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
              "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b");
}

// 111 pending bytes take padding and the 16-byte length in their block, 112
// need one block more.
TEST(Sha512, PaddingBoundaries)
{
    // 111 + 1 + 16 fills one block exactly. At 127 the 0x80 byte is the last of its block, and at
    // 128 all of the padding falls in a block of its own. 239 and 240 are the 111 and 112 cases
    // again after one full block.
    const std::vector<std::pair<size_t, std::string>> cases = {
        {0, "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {111, "a1a111449b198d9b1f538bad7f3fc1022b3a5b1a5e90a0bc860de8512746cbc31599e6c834de3a3235327af0b51ff57bf7acf1974a73014d9c3953812edc7c8d"},
        {112, "c5fbd731d19d2ae1180f001be72c2c1aaba1d7b094b3748880e24593b8e117a750e11c1bd867cc2f96dace8c8b74abd2d5c4f236be444e77d30d1916174070b9"},
        {127, "eab89674feaa34e27aebeeff3c0a4d70070bb872d5e9f186cf1dbbdee517b6e35724d629ff025a5b07185e911ada7e3c8acf830aa0e4f71777bd2d44f504f7f0"},
        {128, "1dffd5e3adb71d45d2245939665521ae001a317a03720a45732ba1900ca3b8351fc5c9b4ca513eba6f80bc7b1d1fdad4abd13491cb824d61b08d8c0e1561b3f7"},
        {129, "1d9da57fbbdab09afb3506ab2d223d06109d65c1c8ad197f50138f714bc4c3f2fe5787922639c680acad1c651f955990425954ce2cba0c5cc83f2667d878eb0f"},
        {239, "cb4c7fd522756d5781ad3a4f590a1d862906b960e7720136cb3fb36b563caa1ea5689134291fa79c80ccc2b4092b41df32ebdcb36dbe79db483440228c1622a8"},
        {240, "6c48466c9f6c07e4ab762c696b7eeb35cfe236fca73683e5fab873ac3489b4d2eb3d7afcce7e8165dbbf37aded3b5b0c889c0b7e0f1790a8330d8677429d91a5"},
        {1000, "6cd2eda9bf9c0597129029b0054b81e433f6b8b7b499a75eb705efd74bac194149835b1d1a14c48be696e4d588456d512a22eae7aa1b57be2b56eae7d35e08cb"},
    };
    for (const auto& [n, hex] : cases) EXPECT_EQ(DigestHex(MakeSha512, CountingBytes(n)), hex) << "length " << n;
}

TEST(Sha512, SplitWritesMatchOneWrite) { ExpectAllSplitsMatch(MakeSha512, 400); }

TEST(Sha512, ResetAfterFinalizeStartsAfresh)
{
    CSha512Hasher h;
    unsigned char out[64];
    // 200 bytes leave 72 pending when Finalize runs, and 129 is one full block plus a byte, so the
    // reused hasher goes through both direct block processing and buffering after Reset.
    const auto junk = CountingBytes(200), msg = CountingBytes(129);
    h.Write(junk.data(), junk.size()).Finalize(out);
    h.Reset().Write(msg.data(), msg.size()).Finalize(out);
    EXPECT_EQ(Hash512ToHex(out, 64), DigestHex(MakeSha512, msg));
}

} // namespace
