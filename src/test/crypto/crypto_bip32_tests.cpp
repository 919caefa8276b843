// The BIP32 child hash against the published derivation chains: for every
// parent/child pair of the vectors, the hash of the parent's chain code and
// key (private for hardened steps, compressed public otherwise) must give the
// child's chain code, and its first half added to the parent key modulo the
// group order must give the child key.
#include "crypto/hmac_sha512.h"
#include "crypto/sha256.h"

#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>
#include <univalue.h>

#include <array>
#include <cstring>

namespace {

using Bytes = std::vector<unsigned char>;

// Base58 with its 4-byte double-SHA-256 checksum, decoded and checked.
Bytes DecodeBase58Check(const std::string& s)
{
    static const std::string ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    Bytes num; // big-endian
    for (char c : s) {
        const size_t d = ALPHABET.find(c);
        if (d == std::string::npos) throw std::runtime_error("bad base58 digit");
        unsigned carry = static_cast<unsigned>(d);
        for (auto it = num.rbegin(); it != num.rend(); ++it) {
            carry += 58u * *it;
            *it = static_cast<unsigned char>(carry);
            carry >>= 8;
        }
        for (; carry; carry >>= 8) num.insert(num.begin(), static_cast<unsigned char>(carry));
    }
    for (size_t i = 0; i < s.size() && s[i] == '1'; ++i) num.insert(num.begin(), 0);
    if (num.size() < 4) throw std::runtime_error("base58 too short");
    const Bytes payload(num.begin(), num.end() - 4);
    unsigned char check[32];
    CSha256Hasher().Write(payload.data(), payload.size()).Finalize(check);
    CSha256Hasher().Write(check, 32).Finalize(check);
    if (std::memcmp(check, num.data() + payload.size(), 4) != 0) throw std::runtime_error("bad base58 checksum");
    return payload;
}

// The fields of a serialized extended key (78 bytes).
struct ExtKey {
    uint32_t nChild;
    std::array<unsigned char, 32> chainCode;
    std::array<unsigned char, 33> key; // 0x00 + private key, or compressed public key
};

ExtKey ParseExtKey(const std::string& text)
{
    const Bytes b = DecodeBase58Check(text);
    if (b.size() != 78) throw std::runtime_error("extended key is not 78 bytes");
    ExtKey k;
    k.nChild = (uint32_t(b[9]) << 24) | (uint32_t(b[10]) << 16) | (uint32_t(b[11]) << 8) | b[12];
    std::copy(b.begin() + 13, b.begin() + 45, k.chainCode.begin());
    std::copy(b.begin() + 45, b.end(), k.key.begin());
    return k;
}

// (a + b) mod n for 32-byte big-endian numbers below n, n the secp256k1 group order.
std::array<unsigned char, 32> AddModN(const unsigned char* a, const unsigned char* b)
{
    static const Bytes N = Hash512FromHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    std::array<unsigned char, 33> sum{};
    unsigned carry = 0;
    for (int i = 31; i >= 0; --i) {
        carry += unsigned(a[i]) + b[i];
        sum[i + 1] = static_cast<unsigned char>(carry);
        carry >>= 8;
    }
    sum[0] = static_cast<unsigned char>(carry);
    // Subtract n once when the sum reaches it.
    const bool fReduce = sum[0] || std::memcmp(sum.data() + 1, N.data(), 32) >= 0;
    std::array<unsigned char, 32> r;
    int borrow = 0;
    for (int i = 31; i >= 0; --i) {
        int d = sum[i + 1] - (fReduce ? N[i] : 0) - borrow;
        borrow = d < 0;
        r[i] = static_cast<unsigned char>(d + (borrow ? 256 : 0));
    }
    return r;
}

TEST(Bip32ChildHash, PublishedDerivationChains)
{
    std::ifstream f(std::string(KLQ_TEST_DATA_DIR) + "/bip32_vectors.json");
    std::stringstream ss;
    ss << f.rdbuf();
    UniValue root;
    ASSERT_TRUE(root.read(ss.str()));
    int nHardened = 0, nNormal = 0;
    for (const UniValue& vec : root["vectors"].getValues()) {
        const auto& chains = vec["chains"].getValues();
        for (size_t i = 1; i < chains.size(); ++i) {
            const std::string path = chains[i]["path"].get_str();
            ASSERT_EQ(path.rfind(chains[i - 1]["path"].get_str() + "/", 0), 0u) << path;
            const ExtKey parentPrv = ParseExtKey(chains[i - 1]["ext_prv"].get_str());
            const ExtKey parentPub = ParseExtKey(chains[i - 1]["ext_pub"].get_str());
            const ExtKey child = ParseExtKey(chains[i]["ext_prv"].get_str());
            ASSERT_EQ(parentPrv.key[0], 0x00);

            unsigned char out[64];
            if (child.nChild & 0x80000000u) {
                Bip32ChildHash(parentPrv.chainCode.data(), child.nChild, 0x00, parentPrv.key.data() + 1, out);
                ++nHardened;
            } else {
                Bip32ChildHash(parentPub.chainCode.data(), child.nChild, parentPub.key[0], parentPub.key.data() + 1,
                               out);
                ++nNormal;
            }
            EXPECT_EQ(Hash512ToHex(out + 32, 32), Hash512ToHex(child.chainCode.data(), 32)) << path;
            const auto childKey = AddModN(out, parentPrv.key.data() + 1);
            EXPECT_EQ(Hash512ToHex(childKey.data(), 32), Hash512ToHex(child.key.data() + 1, 32)) << path;
        }
    }
    EXPECT_GE(nHardened, 4);
    EXPECT_GE(nNormal, 4);
}

// The child number goes last, big-endian: 0x80000000 as 80 00 00 00.
TEST(Bip32ChildHash, MessageLayout)
{
    unsigned char chainCode[32], data[32];
    for (int i = 0; i < 32; ++i) {
        chainCode[i] = static_cast<unsigned char>(i);
        data[i] = static_cast<unsigned char>(0xa0 + i);
    }
    unsigned char expected[64], got[64];
    unsigned char msg[37] = {0x03};
    std::memcpy(msg + 1, data, 32);
    msg[33] = 0x80;
    CHmacSha512(chainCode, 32).Write(msg, 37).Finalize(expected);
    Bip32ChildHash(chainCode, 0x80000000u, 0x03, data, got);
    EXPECT_EQ(Hash512ToHex(got, 64), Hash512ToHex(expected, 64));
}

} // namespace
