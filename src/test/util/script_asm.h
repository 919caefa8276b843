// Test helper: builds scripts from a short text form. Words are decimal
// numbers (pushed as CScript integers), 0x-prefixed raw bytes (inserted as
// they stand), 'quoted' text (one data push), opcode names with or without
// "OP_", and <N:xx> for a push of N copies of the byte xx.
#ifndef KLQ_TEST_UTIL_SCRIPT_ASM_H
#define KLQ_TEST_UTIL_SCRIPT_ASM_H

#include "script/script.h"
#include "util/utilstrencodings.h"

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

inline CScript AssembleScript(const std::string& strText)
{
    static const std::map<std::string, opcodetype> mapNames = [] {
        std::map<std::string, opcodetype> m;
        for (int op = OP_PUSHDATA1; op <= 0xff; ++op) {
            const std::string name = GetOpcodeName(static_cast<opcodetype>(op));
            if (name.rfind("OP_", 0) != 0 || name == "OP_UNKNOWN")
                continue;
            m[name] = static_cast<opcodetype>(op);
            m[name.substr(3)] = static_cast<opcodetype>(op);
        }
        return m;
    }();

    CScript script;
    std::istringstream in(strText);
    std::string w;
    while (in >> w) {
        const bool fNumber =
            !w.empty() && w.find_first_not_of("0123456789", w[0] == '-' ? 1 : 0) == std::string::npos && w != "-";
        if (fNumber) {
            script << static_cast<int64_t>(std::stoll(w));
        } else if (w.size() > 2 && w.compare(0, 2, "0x") == 0 && IsHexString(w.substr(2))) {
            const std::vector<unsigned char> raw = HexToBytes(w.substr(2));
            script.insert(script.end(), raw.begin(), raw.end());
        } else if (w.size() >= 2 && w.front() == '\'' && w.back() == '\'') {
            script << std::vector<unsigned char>(w.begin() + 1, w.end() - 1);
        } else if (w.size() > 4 && w.front() == '<' && w.back() == '>' && w.find(':') != std::string::npos) {
            const size_t nColon = w.find(':');
            const size_t nCount = std::stoul(w.substr(1, nColon - 1));
            const std::vector<unsigned char> byte = HexToBytes(w.substr(nColon + 1, w.size() - nColon - 2));
            if (byte.size() != 1)
                throw std::runtime_error("bad repeated byte: " + w);
            script << std::vector<unsigned char>(nCount, byte[0]);
        } else {
            const auto it = mapNames.find(w);
            if (it == mapNames.end())
                throw std::runtime_error("unknown script word: " + w);
            script << it->second;
        }
    }
    return script;
}

#endif // KLQ_TEST_UTIL_SCRIPT_ASM_H
