// klqcoin-tx: creates or edits one raw transaction offline. Options, the help
// text, where the transaction comes from, the command loop and the output.
#include "consensus/chainparams.h"
#include "consensus/core_io.h"
#include "consensus/transaction.h"
#include "txcommands.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/uiinterface.h"
#include "util/util.h"

#include <univalue.h>

#include <cstdio>
#include <locale>
#include <stdexcept>
#include <string>

namespace {

bool fCreateEmptyTx = false;

std::string HelpText()
{
    return TranslateString("KLQCOIN KLQCOIN-tx utility version") + " " + GetFullVersionString() + "\n\n" +
           TranslateString("Usage:") + "\n" + "  KLQCOIN-tx [options] <hex-tx> [commands]  " +
           TranslateString("Update hex-encoded tessilar transaction") + "\n" +
           "  KLQCOIN-tx [options] -create [commands]   " + TranslateString("Create hex-encoded tessilar transaction") +
           "\n" + "\n";
}

std::string HelpOptions()
{
    return FormatHelpGroup(TranslateString("Options:")) +
           FormatHelpOption("-?", TranslateString("This help message")) +
           FormatHelpOption("-create", TranslateString("Create new, empty TX.")) +
           FormatHelpOption("-json", TranslateString("Select JSON output")) +
           FormatHelpOption("-txid",
                            TranslateString("Output only the hex-encoded transaction id of the resultant transaction.")) +
           FormatHelpOption("-regtest", TranslateString("Enter regression test mode, which uses a special chain in which "
                                                        "blocks can be solved instantly.")) +
           FormatHelpOption("-testnet", TranslateString("Use the test network"));
}

std::string HelpCommands()
{
    return FormatHelpGroup(TranslateString("Commands:")) +
           FormatHelpOption("delin=N", TranslateString("Delete input N from TX")) +
           FormatHelpOption("delout=N", TranslateString("Delete output N from TX")) +
           FormatHelpOption("in=TXID:VOUT", TranslateString("Add input to TX")) +
           FormatHelpOption("locktime=N", TranslateString("Set TX lock time to N")) +
           FormatHelpOption("nversion=N", TranslateString("Set TX version to N")) +
           FormatHelpOption("outaddr=VALUE:ADDRESS", TranslateString("Add address-based output to TX")) +
           FormatHelpOption("outscript=VALUE:SCRIPT", TranslateString("Add raw script output to TX")) +
           FormatHelpOption("sign=SIGHASH-FLAGS",
                            TranslateString("Add zero or more signatures to transaction") + ". " +
                                TranslateString("This command requires JSON registers:") +
                                TranslateString("prevtxs=JSON object") + ", " +
                                TranslateString("privatekeys=JSON object") + ". " +
                                TranslateString("See signrawtransaction docs for format of sighash flags, JSON objects."));
}

std::string HelpRegisterCommands()
{
    return FormatHelpGroup(TranslateString("Register Commands:")) +
           FormatHelpOption("load=NAME:FILENAME", TranslateString("Load JSON file FILENAME into register NAME")) +
           FormatHelpOption("set=NAME:JSON-STRING", TranslateString("Set register NAME to given JSON-STRING"));
}

// Options, network and "-create"; prints the help when asked. False ends the
// run with status 1.
bool AppInitRawTx(int argc, char* argv[])
{
    ParseCommandLine(argc, argv);

    if (!SelectNetworkFromArgs()) {
        fprintf(stderr, "Error: Invalid combination of -regtest and -testnet.\n");
        return false;
    }

    fCreateEmptyTx = GetOptionBool("-create", false);

    if (argc < 2 || mapOptions.count("-?") || mapOptions.count("-help")) {
        fprintf(stdout, "%s", HelpText().c_str());
        fprintf(stdout, "%s", HelpOptions().c_str());
        fprintf(stdout, "%s", HelpCommands().c_str());
        fprintf(stdout, "%s", HelpRegisterCommands().c_str());
        return false;
    }
    return true;
}

// All of standard input without its trailing white space.
std::string ReadStandardInput()
{
    std::string strData;
    if (!ReadWholeStream(stdin, strData)) throw std::runtime_error("error reading stdin");
    const std::locale loc;
    while (!strData.empty() && std::isspace(strData.back(), loc))
        strData.pop_back();
    return strData;
}

void OutputTx(const CTransaction& tx)
{
    std::string strOut;
    if (GetOptionBool("-json", false)) {
        UniValue entry(UniValue::VOBJ);
        TransactionToJson(tx, uint256(), entry);
        strOut = entry.write(4);
    } else if (GetOptionBool("-txid", false)) {
        strOut = tx.GetHash().GetHex();
    } else {
        strOut = EncodeTransactionHex(tx);
    }
    fprintf(stdout, "%s\n", strOut.c_str());
}

// Builds the transaction, applies the commands and prints the result; 0 on
// success, 1 after printing the error.
int CommandLineRawTx(int argc, char* argv[])
{
    try {
        // The options that ParseCommandLine read; a lone "-" names standard
        // input and ends them.
        while (argc > 1 && argv[1][0] == '-' && argv[1][1] != '\0') {
            argc--;
            argv++;
        }

        CMutableTransaction tx;
        int nStartArg = 1;
        if (!fCreateEmptyTx) {
            if (argc < 2) throw std::runtime_error("too few parameters");
            std::string strHexTx(argv[1]);
            if (strHexTx == "-") strHexTx = ReadStandardInput();
            CTransaction txDecoded;
            if (!DecodeTransactionHex(txDecoded, strHexTx)) throw std::runtime_error("invalid transaction encoding");
            tx = CMutableTransaction(txDecoded);
            nStartArg = 2;
        }

        for (int i = nStartArg; i < argc; i++) {
            const std::string strArg = argv[i];
            const size_t nEq = strArg.find('=');
            if (nEq == std::string::npos)
                ApplyTxCommand(tx, strArg, "");
            else
                ApplyTxCommand(tx, strArg.substr(0, nEq), strArg.substr(nEq + 1));
        }

        OutputTx(CTransaction(tx));
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", (std::string("error: ") + e.what()).c_str());
        return 1;
    } catch (...) {
        ReportException(nullptr, "CommandLineRawTx()");
        throw;
    }

    // A result that never reached its reader is no success.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "error: cannot write to standard output\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    SetupProcessLocale();
    // No data directory: nothing that logs may create one for "debug.log".
    fLogToFile = false;

    try {
        if (!AppInitRawTx(argc, argv)) return 1;
    } catch (const std::exception& e) {
        ReportException(&e, "AppInitRawTx()");
        return 1;
    } catch (...) {
        ReportException(nullptr, "AppInitRawTx()");
        return 1;
    }

    try {
        return CommandLineRawTx(argc, argv);
    } catch (const std::exception& e) {
        ReportException(&e, "CommandLineRawTx()");
    } catch (...) {
        ReportException(nullptr, "CommandLineRawTx()");
    }
    return 1;
}
