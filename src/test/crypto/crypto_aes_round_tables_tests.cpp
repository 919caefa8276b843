// The AES round tables: the rule everywhere but at T0[0x82] and T1[0x82], and
// the table-driven round against a byte-wise AES round.
#include "crypto/aes_round_tables.h"
#include "test/util/aes_rule_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace {

const uint32_t* Table(const AesTables& t, int n)
{
    const uint32_t* all[4] = {t.T0, t.T1, t.T2, t.T3};
    return all[n];
}

// Runs AesRound on a 16-byte state, byte k being byte k mod 4 of word k div 4.
void TableRound(const AesTables& t, unsigned char state[16], const unsigned char key[16])
{
    uint32_t x[4], k[4];
    std::memcpy(x, state, 16);
    std::memcpy(k, key, 16);
    AesRound(t, x[0], x[1], x[2], x[3], k[0], k[1], k[2], k[3]);
    std::memcpy(state, x, 16);
}

} // namespace

TEST(AesRoundTables, FollowTheRuleExceptTwoEntries)
{
    const AesTables& rule = AesRuleTables();
    EXPECT_EQ(rule.T0[0], 0xA56363C6u);
    EXPECT_EQ(AesRoundTables.T0[0], 0xA56363C6u);
    EXPECT_EQ(AesRoundTables.T1[0], 0x6363C6A5u);
    EXPECT_EQ(AesRoundTables.T2[0], 0x63C6A563u);
    EXPECT_EQ(AesRoundTables.T3[0], 0xC6A56363u);

    std::vector<std::tuple<int, int, uint32_t, uint32_t>> differ;
    for (int n = 0; n < 4; ++n) {
        for (int x = 0; x < 256; ++x) {
            const uint32_t got = Table(AesRoundTables, n)[x], want = Table(rule, n)[x];
            if (got != want) differ.emplace_back(n, x, got, want);
        }
    }
    const std::vector<std::tuple<int, int, uint32_t, uint32_t>> expected = {
        {0, 0x82, 0x51623126u, 0x35131326u},
        {1, 0x82, 0x62312635u, 0x13132635u},
    };
    EXPECT_EQ(differ, expected);
    EXPECT_EQ(AesRoundTables.T2[0x82], 0x13263513u);
    EXPECT_EQ(AesRoundTables.T3[0x82], 0x26351313u);
}

TEST(AesRoundTables, RuleTablesGiveTheTextbookRound)
{
    // A textbook round checks the lookup indices (ShiftRows) and the key words.
    uint32_t seed = 12345;
    auto next = [&seed] { return static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16); };
    for (int trial = 0; trial < 200; ++trial) {
        unsigned char state[16], key[16];
        for (auto& b : state) b = next();
        for (auto& b : key) b = next();
        unsigned char want[16], got[16];
        std::memcpy(want, state, 16);
        std::memcpy(got, state, 16);
        TextbookAesRound(want, key);
        TableRound(AesRuleTables(), got, key);
        ASSERT_EQ(0, std::memcmp(want, got, 16)) << "trial " << trial;
    }
}

TEST(AesRoundTables, ExceptionalEntriesReachOnlyTheirOutputWord)
{
    // Against the textbook round, a single 0x82 byte changes an output word
    // only where it is looked up in T0 or T1.
    const uint32_t d0 = 0x51623126u ^ 0x35131326u, d1 = 0x62312635u ^ 0x13132635u;
    struct Case {
        int byte;           // position of the 0x82 byte in the state
        uint32_t diff[4];   // expected XOR of Y0..Y3 against the textbook round
    };
    const Case cases[] = {
        {0, {d0, 0, 0, 0}},  // byte 0 of X0: T0 for Y0
        {5, {d1, 0, 0, 0}},  // byte 1 of X1: T1 for Y0
        {4, {0, d0, 0, 0}},  // byte 0 of X1: T0 for Y1
        {1, {0, 0, 0, d1}},  // byte 1 of X0: T1 for Y3
        {10, {0, 0, 0, 0}},  // byte 2 of X2: T2 for Y0
        {15, {0, 0, 0, 0}},  // byte 3 of X3: T3 for Y0
        {3, {0, 0, 0, 0}},   // byte 3 of X0: T3 for Y1
    };
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (const Case& c : cases) {
        unsigned char sys[16] = {}, rule[16] = {};
        sys[c.byte] = rule[c.byte] = 0x82;
        TableRound(AesRoundTables, sys, key);
        TextbookAesRound(rule, key);
        uint32_t ys[4], yr[4];
        std::memcpy(ys, sys, 16);
        std::memcpy(yr, rule, 16);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(ys[i] ^ yr[i], c.diff[i]) << "byte " << c.byte << " word " << i;
    }
}
