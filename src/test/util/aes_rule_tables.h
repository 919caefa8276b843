// Test fixture: AES round tables and a byte-wise AES round rebuilt from the
// AES rule alone (S-box from inversion in GF(2^8) and the affine map), with
// nothing taken from the tables in crypto/.
#ifndef KLQ_TEST_UTIL_AES_RULE_TABLES_H
#define KLQ_TEST_UTIL_AES_RULE_TABLES_H

#include "crypto/aes_round_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

inline uint8_t GfMul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
        b >>= 1;
    }
    return r;
}

inline uint8_t AesSbox(uint8_t x)
{
    uint8_t inv = 0;
    for (int y = 1; y < 256 && x; ++y) {
        if (GfMul(x, static_cast<uint8_t>(y)) == 1) inv = static_cast<uint8_t>(y);
    }
    auto rot = [](uint8_t v, int n) { return static_cast<uint8_t>((v << n) | (v >> (8 - n))); };
    return static_cast<uint8_t>(inv ^ rot(inv, 1) ^ rot(inv, 2) ^ rot(inv, 3) ^ rot(inv, 4) ^ 0x63);
}

// Tables that follow the rule at every index: the tables of a textbook AES round.
inline const AesTables& AesRuleTables()
{
    static const AesTables tables = [] {
        AesTables t{};
        for (int x = 0; x < 256; ++x) {
            const uint8_t s = AesSbox(static_cast<uint8_t>(x));
            // Bytes of one MixColumns column from the lowest up: 2s, s, s, 3s.
            const uint32_t w = GfMul(s, 2) | (uint32_t{s} << 8) | (uint32_t{s} << 16) | (uint32_t{GfMul(s, 3)} << 24);
            t.T0[x] = w;
            t.T1[x] = (w << 8) | (w >> 24);
            t.T2[x] = (w << 16) | (w >> 16);
            t.T3[x] = (w << 24) | (w >> 8);
        }
        return t;
    }();
    return tables;
}

// One AES round done byte by byte on a 16-byte state (byte k in row k mod 4,
// column k div 4): SubBytes, ShiftRows, MixColumns, AddRoundKey.
inline void TextbookAesRound(unsigned char state[16], const unsigned char key[16])
{
    unsigned char s[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) s[r + 4 * c] = AesSbox(state[r + 4 * ((c + r) % 4)]);
    }
    for (int c = 0; c < 4; ++c) {
        const uint8_t* a = s + 4 * c;
        for (int r = 0; r < 4; ++r) {
            state[4 * c + r] = static_cast<unsigned char>(GfMul(a[r], 2) ^ GfMul(a[(r + 1) % 4], 3) ^ a[(r + 2) % 4] ^
                                                          a[(r + 3) % 4] ^ key[4 * c + r]);
        }
    }
}

// A stage's digest (hex) of msg with its AES rounds computed through tables.
using DigestUsingTables = std::string (*)(const std::vector<unsigned char>& msg, const AesTables& tables);

// With rule-built tables a stage is the published function (its empty-message
// digest begins and ends as given); with AesRoundTables, and with only one of
// the two exceptional entries in place, each message gets another digest.
inline void ExpectTablesDecideDigests(DigestUsingTables digest, const std::vector<std::vector<unsigned char>>& msgs,
                                      const std::string& published_empty_head, const std::string& published_empty_tail)
{
    const AesTables& rule = AesRuleTables();
    const std::string plain_empty = digest({}, rule);
    EXPECT_EQ(plain_empty.substr(0, published_empty_head.size()), published_empty_head);
    EXPECT_EQ(plain_empty.substr(plain_empty.size() - published_empty_tail.size()), published_empty_tail);

    AesTables only_t0 = rule, only_t1 = rule;
    only_t0.T0[0x82] = AesRoundTables.T0[0x82];
    only_t1.T1[0x82] = AesRoundTables.T1[0x82];
    for (const auto& msg : msgs) {
        const std::string sys = digest(msg, AesRoundTables), plain = digest(msg, rule);
        const std::string t0 = digest(msg, only_t0), t1 = digest(msg, only_t1);
        EXPECT_NE(plain, sys) << "length " << msg.size();
        EXPECT_NE(t0, sys) << "length " << msg.size();
        EXPECT_NE(t1, sys) << "length " << msg.size();
        EXPECT_NE(t0, plain) << "length " << msg.size();
        EXPECT_NE(t1, plain) << "length " << msg.size();
    }
}

#endif // KLQ_TEST_UTIL_AES_RULE_TABLES_H
