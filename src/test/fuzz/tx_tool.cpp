// The transaction tool's command language from outside: a first line of
// transaction hex (or none), then one "command=value" per line, applied as
// the tool applies its arguments, with the registers and offline signing;
// and the script text language alone. A command either fails with its
// message or leaves a transaction that reads back from its hex unchanged; a
// script text that parses formats to text that parses to the same script.
#include "consensus/core_io.h"
#include "consensus/transaction.h"
#include "script/script.h"
#include "consensus/chainparams.h"
#include "test/fuzz/fuzz_scratch.h"
#include "txcommands.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

void FuzzScriptText(const std::string& str)
{
    CScript script;
    try {
        script = ParseScriptText(str);
    } catch (const std::runtime_error&) {
        return;
    }
    CScript again;
    try {
        again = ParseScriptText(FormatScriptText(script));
    } catch (const std::runtime_error&) {
        std::abort();
    }
    Require(again == script);
}

void FuzzCommands(const std::string& strInput)
{
    std::istringstream lines(strInput);
    std::string strLine;
    std::getline(lines, strLine);
    CMutableTransaction tx;
    if (!strLine.empty()) {
        CTransaction txDecoded;
        if (!DecodeTransactionHex(txDecoded, strLine)) return;
        tx = CMutableTransaction(txDecoded);
    }
    registers.clear();
    for (int n = 0; n < 64 && std::getline(lines, strLine); n++) {
        const size_t nEq = strLine.find('=');
        const std::string strCommand = strLine.substr(0, nEq);
        // "load" reads a file the input would name.
        if (strCommand == "load") continue;
        try {
            ApplyTxCommand(tx, strCommand, nEq == std::string::npos ? "" : strLine.substr(nEq + 1));
        } catch (const std::runtime_error& e) {
            Require(e.what()[0] != '\0');
        }
        const CTransaction txDone(tx);
        CTransaction txBack;
        Require(DecodeTransactionHex(txBack, EncodeTransactionHex(txDone)) && txBack.GetHash() == txDone.GetHash());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fSelected = (SelectNetwork(CBaseChainParams::REGTEST), true);
    (void)fSelected;
    if (size == 0) return 0;
    const std::string str(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1)
        FuzzScriptText(str);
    else
        FuzzCommands(str);
    return 0;
}
