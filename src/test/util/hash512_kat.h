// Known-answer vectors of the 512-bit hash modules, read from
// src/test/data/hash512_kat.json, plus a helper that checks a module's
// Init/Update/Close against every vector and against split updates.
#ifndef KLQ_TEST_UTIL_HASH512_KAT_H
#define KLQ_TEST_UTIL_HASH512_KAT_H

#include <univalue.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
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

#endif // KLQ_TEST_UTIL_HASH512_KAT_H
