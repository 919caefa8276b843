// scrypt and PBKDF2-HMAC-SHA256: the RFC 7914 vectors, the BIP38 parameter
// sets, output lengths that are zero or not a multiple of 32, parameter
// checks, and a loud failure when the working memory cannot be had.
#include "crypto/scrypt.h"

#include "test/util/hasher_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

std::string Scrypt(const std::string& pass, const std::vector<unsigned char>& salt, uint32_t N, uint32_t r, uint32_t p,
                   uint32_t outlen)
{
    std::vector<unsigned char> out(outlen + 1, 0xee);
    ScryptDerive(reinterpret_cast<const unsigned char*>(pass.data()), pass.size(), salt.data(), salt.size(),
                 out.data(), N, r, p, outlen);
    EXPECT_EQ(out[outlen], 0xee) << "wrote past the output length";
    return Hash512ToHex(out.data(), outlen);
}

std::string Pbkdf2(const std::string& pass, const std::string& salt, uint64_t c, size_t outlen)
{
    std::vector<unsigned char> out(outlen + 1, 0xee);
    Pbkdf2HmacSha256(reinterpret_cast<const unsigned char*>(pass.data()), pass.size(),
                     reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), c, out.data(), outlen);
    EXPECT_EQ(out[outlen], 0xee) << "wrote past the output length";
    return Hash512ToHex(out.data(), outlen);
}

TEST(Pbkdf2HmacSha256, Rfc7914Vectors)
{
    EXPECT_EQ(Pbkdf2("passwd", "salt", 1, 64),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EXPECT_EQ(Pbkdf2("Password", "NaCl", 80000, 64),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
              "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
    // A key over the block size, three iterations, a partial last block.
    EXPECT_EQ(Pbkdf2(std::string(70, 'k'), "salt", 3, 40),
              "4ba3260ffd428c64d96cca0053c650980d43a80b139cbcab2f255d0f283184fd318a0381d0f5de52");
    EXPECT_EQ(Pbkdf2("passwd", "salt", 1, 0), "");
}

TEST(Scrypt, Rfc7914Vectors)
{
    EXPECT_EQ(Scrypt("", {}, 16, 1, 1, 64),
              "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442"
              "fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906");
    EXPECT_EQ(Scrypt("password", TextBytes("NaCl"), 1024, 8, 16, 64),
              "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
              "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640");
    EXPECT_EQ(Scrypt("pleaseletmein", TextBytes("SodiumChloride"), 16384, 8, 1, 64),
              "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2"
              "d5432955613f0fcf62d49705242a9af9e61e85dc0d651e40dfcf017b45575887");
}

// The parameters of encrypted private keys (N 16384, r 8, p 8), the smallest
// N, and lengths that end inside a PBKDF2 block or write nothing.
TEST(Scrypt, ParameterEdgesAndOutputLengths)
{
    EXPECT_EQ(Scrypt("TestingOneTwoThree", Hash512FromHex("e957a24a"), 16384, 8, 8, 64),
              "f87648a6b42fdd86ef6837a249cde15318f264d43a859b610e78ea63d51cb2d3"
              "e60bf44bfb29d543bba24afcccfadbfc6ef9312fcccf589fa5ea1366ec21e4c0");
    const std::string k33 = Scrypt("pw", TextBytes("NaCl"), 2, 3, 2, 33);
    EXPECT_EQ(k33, "2446f21153c1b0d785105cc3b12e71396b36ae8665ab956d7db47c3d35103b4b2b");
    EXPECT_EQ(Scrypt("pw", TextBytes("NaCl"), 2, 3, 2, 32), k33.substr(0, 64));
    EXPECT_EQ(Scrypt("pw", TextBytes("NaCl"), 2, 3, 2, 0), "");
}

TEST(Scrypt, RejectsInvalidParameters)
{
    unsigned char out[32];
    const unsigned char pw[1] = {'x'};
    const std::vector<std::array<uint32_t, 3>> cases = {
        {0, 1, 1}, {1, 1, 1}, {3, 1, 1}, {1000, 1, 1}, {16, 0, 1}, {16, 1, 0},
        {1u << 24, 2, 1},          // 128 * r * N = 2^32
        {2, 1u << 23, 4},          // 128 * r * p = 2^32
        {1u << 31, 0xffffffffu, 1} // sizes that overflow 64 bits
    };
    for (auto [N, r, p] : cases) {
        EXPECT_THROW(ScryptDerive(pw, 1, pw, 1, out, N, r, p, 32), std::invalid_argument) << N << "," << r << "," << p;
    }
}

// Without its working memory scrypt throws instead of returning a key, and
// the blocks it did get are released (the sanitizer build checks for leaks).
TEST(Scrypt, FailsLoudlyWithoutMemory)
{
    const unsigned char pw[4] = {'p', 'a', 's', 's'};
    unsigned char out[64];
    for (size_t nLimit : {size_t(1), size_t(128 * 8 * 16384)}) {
        SetScryptAllocationLimitForTesting(nLimit);
        EXPECT_THROW(ScryptDerive(pw, 4, pw, 4, out, 16384, 8, 8, 64), std::bad_alloc) << "limit " << nLimit;
    }
    SetScryptAllocationLimitForTesting(std::numeric_limits<size_t>::max());
    EXPECT_NO_THROW(ScryptDerive(pw, 4, pw, 4, out, 16, 1, 1, 64));
}

} // namespace
