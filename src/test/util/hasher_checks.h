// Checks shared by the tests of the incremental hashers (SHA-1, SHA-256,
// SHA-512, RIPEMD-160, HMAC): one-shot digests as hex, the byte pattern of
// the length tables, and the rule that any split of the input gives the
// same digest.
#ifndef KLQ_TEST_UTIL_HASHER_CHECKS_H
#define KLQ_TEST_UTIL_HASHER_CHECKS_H

#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Message of n bytes 0, 1, 2, ... (mod 256), the input of the length tables.
inline std::vector<unsigned char> CountingBytes(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i);
    return v;
}

inline std::vector<unsigned char> TextBytes(const std::string& s) { return {s.begin(), s.end()}; }

// Digest of msg written in one piece by a hasher made by make().
template <typename MakeHasher>
std::string DigestHex(MakeHasher make, const std::vector<unsigned char>& msg)
{
    auto h = make();
    unsigned char out[decltype(h)::OUTPUT_SIZE];
    h.Write(msg.data(), msg.size()).Finalize(out);
    return Hash512ToHex(out, sizeof(out));
}

// Writes msg in pieces of the given sizes, cycling through them (a size of
// 0 writes nothing through a null pointer), and compares with one write.
template <typename MakeHasher>
void ExpectSplitWritesMatch(MakeHasher make, const std::vector<unsigned char>& msg, const std::vector<size_t>& pieces)
{
    auto h = make();
    unsigned char out[decltype(h)::OUTPUT_SIZE];
    size_t pos = 0;
    for (size_t i = 0; pos < msg.size(); ++i) {
        const size_t n = std::min(pieces[i % pieces.size()], msg.size() - pos);
        h.Write(n ? msg.data() + pos : nullptr, n);
        pos += n;
    }
    h.Finalize(out);
    EXPECT_EQ(Hash512ToHex(out, sizeof(out)), DigestHex(make, msg)) << "length " << msg.size();
}

// Every split pattern of interest over every length up to maxLen.
template <typename MakeHasher>
void ExpectAllSplitsMatch(MakeHasher make, size_t maxLen)
{
    const std::vector<std::vector<size_t>> patterns = {{1}, {0, 3}, {7, 0, 64}, {63, 1}, {55, 9, 128}, {129, 0}};
    for (size_t n = 0; n <= maxLen; ++n) {
        const auto msg = CountingBytes(n);
        for (const auto& p : patterns) ExpectSplitWritesMatch(make, msg, p);
    }
}

#endif // KLQ_TEST_UTIL_HASHER_CHECKS_H
