// Writing transactions as hex, scripts in the compact text form, and
// transactions and output scripts as JSON.
#include "core_io.h"

#include "script/script.h"
#include "streams.h"
#include "transaction.h"
#include "utilstrencodings.h"

namespace {

const int CODEC_SER_VERSION = 70950;

} // namespace

std::string EncodeTransactionHex(const CTransaction& tx)
{
    CDataStream ss(SERTYPE_NETWORK, CODEC_SER_VERSION);
    ss << tx;
    return BytesToHex(ss.begin(), ss.end());
}

std::string FormatScriptText(const CScript& script)
{
    std::string ret;
    CScript::const_iterator it = script.begin();
    opcodetype op;
    std::vector<unsigned char> vch;
    while (it != script.end()) {
        const CScript::const_iterator it2 = it;
        if (!script.ReadOp(it, op, vch)) {
            // A push cut off by the end of the script: the rest as raw bytes.
            ret += "0x" + BytesToHex(it2, script.end()) + " ";
            break;
        }
        if (op == OP_0) {
            ret += "0 ";
        } else if ((op >= OP_1 && op <= OP_16) || op == OP_MINUS1) {
            ret += IntToString(static_cast<int>(op) - static_cast<int>(OP_RESERVED)) + " ";
        } else if (op >= OP_NOP && op <= OP_CHECKMULTISIGVERIFY &&
                   std::string(GetOpcodeName(op)).compare(0, 3, "OP_") == 0) {
            ret += std::string(GetOpcodeName(op)).substr(3) + " ";
        } else if (op <= OP_PUSHDATA4 && !vch.empty()) {
            // Opcode and length bytes, then the data.
            const CScript::const_iterator itData = it - vch.size();
            ret += "0x" + BytesToHex(it2, itData) + " 0x" + BytesToHex(itData, it) + " ";
        } else {
            ret += "0x" + BytesToHex(it2, it) + " ";
        }
    }
    if (!ret.empty()) ret.pop_back();
    return ret;
}
