// Known-answer vectors of the 512-bit hash modules, read from
// src/test/data/hash512_kat.json, plus a helper that checks a module's
// Init/Update/Close against every vector and against split updates.
#ifndef KLQ_TEST_UTIL_HASH512_KAT_H
#define KLQ_TEST_UTIL_HASH512_KAT_H

#include <gtest/gtest.h>
#include <univalue.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

struct Hash512Vector {
    std::vector<unsigned char> msg;
    std::string digest_hex;
    std::string label;
};

inline std::string Hash512ToHex(const unsigned char* p, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::vector<unsigned char> Hash512FromHex(const std::string& hex)
{
    auto nib = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::runtime_error("bad hex in test vector");
    };
    if (hex.size() % 2) throw std::runtime_error("odd hex in test vector");
    std::vector<unsigned char> out;
    for (size_t i = 0; i < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(nib(hex[i]) * 16 + nib(hex[i + 1])));
    return out;
}

// Loads the vectors of one algorithm ("blake512", "bmw512", ...).
inline std::vector<Hash512Vector> LoadHash512Vectors(const std::string& algo)
{
    std::ifstream f(std::string(KLQ_TEST_DATA_DIR) + "/hash512_kat.json");
    if (!f) throw std::runtime_error("cannot open hash512_kat.json");
    std::stringstream ss;
    ss << f.rdbuf();
    UniValue root;
    if (!root.read(ss.str())) throw std::runtime_error("hash512_kat.json does not parse");
    const UniValue& list = root[algo];
    if (!list.isArray()) throw std::runtime_error("no vectors for " + algo);
    std::vector<Hash512Vector> out;
    for (size_t i = 0; i < list.size(); ++i) {
        const UniValue& e = list[i];
        Hash512Vector v;
        v.digest_hex = e["digest"].get_str();
        if (e["msg_hex"].isStr()) {
            v.msg = Hash512FromHex(e["msg_hex"].get_str());
            v.label = "msg_hex len " + std::to_string(v.msg.size());
        } else {
            const std::string rule = e["msg_rule"].get_str();
            const int len = e["len"].get_int();
            for (int j = 0; j < len; ++j) {
                if (rule == "i mod 256") v.msg.push_back(static_cast<unsigned char>(j % 256));
                else if (rule == "(i*7+3) mod 256") v.msg.push_back(static_cast<unsigned char>((j * 7 + 3) % 256));
                else throw std::runtime_error("unknown msg_rule " + rule);
            }
            v.label = rule + " len " + std::to_string(len);
        }
        out.push_back(std::move(v));
    }
    return out;
}

// Hashes msg in a fresh context with one Update call. The context starts
// filled with junk so that Init has to set every field it relies on.
// Module convention: init(Ctx*), update(Ctx*, const unsigned char*, size_t),
// close(Ctx*, unsigned char* out64).
template <typename Ctx, typename InitFn, typename UpdateFn, typename CloseFn>
std::string Hash512OneShot(InitFn init, UpdateFn update, CloseFn close, const std::vector<unsigned char>& msg)
{
    static_assert(std::is_trivially_copyable<Ctx>::value, "hash contexts are plain values");
    Ctx ctx;
    std::memset(&ctx, 0xA5, sizeof(ctx));
    unsigned char out[64];
    const unsigned char empty = 0;
    init(&ctx);
    update(&ctx, msg.empty() ? &empty : msg.data(), msg.size());
    close(&ctx, out);
    return Hash512ToHex(out, sizeof(out));
}

// Checks a module against every known-answer vector of algo: one Update call,
// every split into two Update calls, one byte per call with empty calls between,
// and a chunk pattern that straddles block boundaries. One context is reused
// for everything after a single Init, which also checks that Close leaves the
// context ready for the next message.
template <typename Ctx, typename InitFn, typename UpdateFn, typename CloseFn>
void CheckHash512Kat(const std::string& algo, InitFn init, UpdateFn update, CloseFn close)
{
    const std::vector<Hash512Vector> vectors = LoadHash512Vectors(algo);
    ASSERT_FALSE(vectors.empty());
    Ctx ctx;
    std::memset(&ctx, 0x5A, sizeof(ctx));
    init(&ctx);
    unsigned char out[64];
    const unsigned char empty = 0;
    for (const Hash512Vector& v : vectors) {
        SCOPED_TRACE(algo + " " + v.label);
        // Callers always pass a valid pointer, even for 0 bytes.
        const unsigned char* p = v.msg.empty() ? &empty : v.msg.data();
        const size_t n = v.msg.size();
        EXPECT_EQ(Hash512OneShot<Ctx>(init, update, close, v.msg), v.digest_hex);

        for (size_t cut = 0; cut <= n; ++cut) {
            update(&ctx, p, cut);
            update(&ctx, p + cut, n - cut);
            close(&ctx, out);
            if (Hash512ToHex(out, 64) != v.digest_hex) {
                ADD_FAILURE() << "split at " << cut;
                break;
            }
        }

        for (size_t i = 0; i < n; ++i) {
            update(&ctx, p, 0);
            update(&ctx, p + i, 1);
        }
        update(&ctx, p, 0);
        close(&ctx, out);
        EXPECT_EQ(Hash512ToHex(out, 64), v.digest_hex) << "one byte per call";

        static const size_t pattern[] = {0, 1, 63, 0, 64, 127, 128, 129, 3, 255, 256, 0};
        size_t pos = 0;
        for (size_t k = 0; pos < n; ++k) {
            const size_t take = std::min(pattern[k % (sizeof(pattern) / sizeof(pattern[0]))], n - pos);
            update(&ctx, p + pos, take);
            pos += take;
        }
        close(&ctx, out);
        EXPECT_EQ(Hash512ToHex(out, 64), v.digest_hex) << "chunk pattern";
    }

    // Close straight after Close hashes the empty message.
    close(&ctx, out);
    close(&ctx, out);
    EXPECT_EQ(Hash512ToHex(out, 64), Hash512OneShot<Ctx>(init, update, close, {}));
}

// A message of len bytes with a pattern that differs from byte to byte.
inline std::vector<unsigned char> Hash512TestMessage(size_t len, unsigned seed = 0)
{
    std::vector<unsigned char> msg(len);
    for (size_t i = 0; i < len; ++i) msg[i] = static_cast<unsigned char>(i * 131 + seed * 17 + (i >> 8) + 1);
    return msg;
}

// Compares the module with model(msg) -> hex digest for every length
// 0..max_len, which covers each padding boundary of the block size.
template <typename Ctx, typename InitFn, typename UpdateFn, typename CloseFn, typename ModelFn>
void CheckHash512AgainstModel(InitFn init, UpdateFn update, CloseFn close, ModelFn model, size_t max_len)
{
    for (size_t len = 0; len <= max_len; ++len) {
        const std::vector<unsigned char> msg = Hash512TestMessage(len, static_cast<unsigned>(len));
        ASSERT_EQ(Hash512OneShot<Ctx>(init, update, close, msg), model(msg)) << "length " << len;
    }
}

#endif // KLQ_TEST_UTIL_HASH512_KAT_H
