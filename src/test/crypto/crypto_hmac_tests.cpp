// HMAC-SHA256 and HMAC-SHA512: the RFC 4231 vectors, keys shorter than, equal
// to and longer than the block, and split writes.
#include "crypto/hmac_sha256.h"
#include "crypto/hmac_sha512.h"

#include "test/util/hasher_checks.h"

#include <gtest/gtest.h>

namespace {

// Runs one HMAC over the whole message in a single Write and returns the digest as hex. The same
// body serves both hashes: Hmac must offer OUTPUT_SIZE, a constructor taking key pointer and
// length, and a Write whose result can be chained into Finalize.
template <typename Hmac>
std::string HmacHex(const std::vector<unsigned char>& key, const std::vector<unsigned char>& msg)
{
    unsigned char out[Hmac::OUTPUT_SIZE];
    // The temporary lives until the end of this statement, so Finalize has filled out before the
    // object is destroyed. With an empty key or message, data() may be null, and the length of 0
    // is what counts.
    Hmac(key.data(), key.size()).Write(msg.data(), msg.size()).Finalize(out);
    return Hash512ToHex(out, sizeof(out));
}

// The byte comes first and the count second, the reverse of the vector constructor. The
// parentheses matter: braces would mean a list of two elements.
std::vector<unsigned char> Repeat(unsigned char b, size_t n) { return std::vector<unsigned char>(n, b); }

TEST(Hmac, Rfc4231Vectors)
{
    // Bytes 0x01 to 0x19 in ascending order.
    std::vector<unsigned char> key4(25);
    for (size_t i = 0; i < key4.size(); ++i) key4[i] = static_cast<unsigned char>(i + 1);
    struct Case {
        std::vector<unsigned char> key, msg;
        std::string sha256, sha512;
    };
    // Each key and message is run through both hashes. The 131-byte keys exceed the 64-byte block
    // of SHA-256 and the 128-byte block of SHA-512, so both have to hash them first; the shorter
    // keys are zero-padded.
    const std::vector<Case> cases = {
        {Repeat(0x0b, 20), TextBytes("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
        {TextBytes("Jefe"), TextBytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
        {Repeat(0xaa, 20), Repeat(0xdd, 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe",
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb"},
        {key4, Repeat(0xcd, 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
         "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd"},
        {Repeat(0xaa, 131), TextBytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
        {Repeat(0xaa, 131),
         TextBytes("This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
                   "be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},
    };
    // Failures are numbered by position in this list. The truncated-output vector, RFC case 5, is
    // not in it, so cases 5 and 6 here are the RFC's 6 and 7.
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(HmacHex<CHmacSha256>(cases[i].key, cases[i].msg), cases[i].sha256) << "case " << i + 1;
        EXPECT_EQ(HmacHex<CHmacSha512>(cases[i].key, cases[i].msg), cases[i].sha512) << "case " << i + 1;
    }
}

// Keys around the block size: up to it they are zero-padded, above it hashed.
TEST(Hmac, KeyLengthsAroundTheBlockSize)
{
    std::vector<unsigned char> msg(100);
    for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<unsigned char>(i * 11 + 5);
    // A shorter key is a prefix of a longer one. The last byte of each non-empty key used below is
    // nonzero (byte 63 is 3 * 63 + 1 = 190), which matters because a trailing zero would be
    // indistinguishable from the padding.
    auto key = [](size_t n) {
        std::vector<unsigned char> k(n);
        for (size_t i = 0; i < n; ++i) k[i] = static_cast<unsigned char>(i * 3 + 1);
        return k;
    };
    // An empty key is equivalent to a block of 64 zero bytes.
    EXPECT_EQ(HmacHex<CHmacSha256>(key(0), msg), "d43965d7f9cebc5945cfd3988ee2cdadd326b490173a648f6060149769a5a1b5");
    EXPECT_EQ(HmacHex<CHmacSha256>(key(63), msg), "ee67c872fb01e805dfc453a39cc9c19ba5995af1baf85a259ec714c981476998");
    EXPECT_EQ(HmacHex<CHmacSha256>(key(64), msg), "03f791f2bb86f0685b9c5055ca7668c7093d279beea06a05fae4c5c229561bbf");
    // One byte over the block: the key is replaced by its 32-byte SHA-256 digest, then zero-padded
    // to 64.
    EXPECT_EQ(HmacHex<CHmacSha256>(key(65), msg), "6027d50a15f47dda1c14761b8bf84701a4c9fc84f3308f2a87c3a62991d41b42");
    // For SHA-512 the boundary lies at 128 bytes, so 127 takes one zero byte, 128 none, and 129 is
    // first hashed to 64 bytes.
    EXPECT_EQ(HmacHex<CHmacSha512>(key(127), msg),
              "4f95ed02f0adca4ceec8e976a0119ce780ae74cfc61667607be623c0d0d2189dd0829722f9795795006fa206938a4c21d9ca764bc74cddd6067d7d13d14b9d73");
    EXPECT_EQ(HmacHex<CHmacSha512>(key(128), msg),
              "d6e332f0600739a95588d6bf94d37c44a5261d7d8f327c6d2bf57807b638045d6319d2bd6eb4ad6d05c98d197e33f5db1be61a1f2e047875ca48c35108ea0342");
    EXPECT_EQ(HmacHex<CHmacSha512>(key(129), msg),
              "6340d48e4c1f6b9fc445128e495bb1a843c78cf1fb8177d5e239c8d57efdfef4ec0894715c025abdea60496153ed016e84112e01e8121d113b9756e3f0709d72");
}

TEST(Hmac, SplitWritesMatchOneWrite)
{
    const auto key = TextBytes("a key");
    // The lambda builds a newly keyed object on each call, so no state carries over between calls.
    // It captures key by reference, so key must outlive the check.
    ExpectAllSplitsMatch([&] { return CHmacSha256(key.data(), key.size()); }, 150);
    ExpectAllSplitsMatch([&] { return CHmacSha512(key.data(), key.size()); }, 300);
}

} // namespace
