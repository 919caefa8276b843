// Reading hex values, the compact script language, and transactions and
// blocks given as hex.
#include "consensus/core_io.h"

#include "consensus/block.h"
#include "consensus/transaction.h"
#include "script/script.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <univalue.h>

#include <map>
#include <stdexcept>

namespace {

// Stream context of the decoders; it does not change how the bytes read.
const int CODEC_SER_VERSION = 70950;

// Every named opcode from OP_NOP up (and OP_RESERVED), with and without its
// "OP_" prefix. Built once, on first use.
const std::map<std::string, opcodetype>& OpcodeNames()
{
    static const std::map<std::string, opcodetype> mapOpNames = [] {
        std::map<std::string, opcodetype> map;
        for (unsigned int op = 0; op <= OP_NOP10; op++) {
            if (op != OP_RESERVED && op < OP_NOP) continue;
            const std::string strName = GetOpcodeName(static_cast<opcodetype>(op));
            if (strName == "OP_UNKNOWN") continue;
            map[strName] = static_cast<opcodetype>(op);
            if (strName.compare(0, 3, "OP_") == 0) map[strName.substr(3)] = static_cast<opcodetype>(op);
        }
        return map;
    }();
    return mapOpNames;
}

bool IsAllDigits(const std::string& str, size_t nStart)
{
    for (size_t i = nStart; i < str.size(); i++)
        if (!IsDigitClassic(str[i])) return false;
    return true;
}

// The words of str, split at spaces, tabs and line feeds.
std::vector<std::string> SplitWords(const std::string& str)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : str) {
        if (c == ' ' || c == '\t' || c == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

std::string ValueText(const UniValue& v) { return v.isStr() ? v.get_str() : std::string(); }

template <typename T>
bool DecodeHex(T& obj, const std::string& strHex)
{
    if (!IsHexString(strHex)) return false;
    const std::vector<unsigned char> data(HexToBytes(strHex));
    CDataStream ss(data, SERTYPE_NETWORK, CODEC_SER_VERSION);
    try {
        ss >> obj;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace

uint256 ParseHashString(const std::string& strHex, const std::string& strName)
{
    if (!IsHexString(strHex)) throw std::runtime_error(strName + " must be hexadecimal string (not '" + strHex + "')");
    uint256 result;
    result.SetHex(strHex);
    return result;
}

uint256 ParseHashValue(const UniValue& v, const std::string& strName) { return ParseHashString(ValueText(v), strName); }

std::vector<unsigned char> ParseHexValue(const UniValue& v, const std::string& strName)
{
    const std::string strHex = ValueText(v);
    if (!IsHexString(strHex)) throw std::runtime_error(strName + " must be hexadecimal string (not '" + strHex + "')");
    return HexToBytes(strHex);
}

CScript ParseScriptText(const std::string& str)
{
    CScript result;
    for (const std::string& w : SplitWords(str)) {
        if (IsAllDigits(w, 0) || (w[0] == '-' && IsAllDigits(w, 1))) {
            // A decimal number: small numbers become their opcodes.
            result << ParseInt64LooseString(w);
        } else if (w.compare(0, 2, "0x") == 0 && w.size() > 2 && IsHexString(w.substr(2))) {
            // Raw bytes, inserted as they are.
            const std::vector<unsigned char> raw = HexToBytes(w.substr(2));
            result.insert(result.end(), raw.begin(), raw.end());
        } else if (w.size() >= 2 && w.front() == '\'' && w.back() == '\'') {
            // Quoted text, pushed as data.
            result << std::vector<unsigned char>(w.begin() + 1, w.end() - 1);
        } else {
            const auto& names = OpcodeNames();
            const auto it = names.find(w);
            if (it == names.end()) throw std::runtime_error("script parse error");
            result << it->second;
        }
    }
    return result;
}

bool DecodeTransactionHex(CTransaction& tx, const std::string& strHexTx) { return DecodeHex(tx, strHexTx); }

bool DecodeBlockHex(CBlock& block, const std::string& strHexBlk) { return DecodeHex(block, strHexBlk); }
