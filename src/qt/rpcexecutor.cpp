#include "qt/rpcexecutor.h"

#include "rpc/rpcclient.h"
#include "rpc/rpcserver.h"

#include <univalue.h>

#include <algorithm>
#include <cctype>
#include <exception>

namespace
{
bool IsConsoleSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

// The splitter; with pPartial set, an argument left open at the end of the
// line is stored there (for the secret check, which must also see lines
// that will not parse).
bool SplitConsoleLine(std::vector<std::string>& args, const std::string& strCommand, std::string* pPartial)
{
    ConsoleLineState state = ConsoleLineState::BetweenArguments;
    std::string curarg;
    for (char ch : strCommand) {
        switch (state) {
        case ConsoleLineState::BetweenArguments:
        case ConsoleLineState::InArgument:
            if (ch == '"') {
                state = ConsoleLineState::InDoubleQuotes;
            } else if (ch == '\'') {
                state = ConsoleLineState::InSingleQuotes;
            } else if (ch == '\\') {
                state = ConsoleLineState::AfterBackslash;
            } else if (IsConsoleSpace(ch)) {
                if (state == ConsoleLineState::InArgument) {
                    args.push_back(curarg);
                    curarg.clear();
                }
                state = ConsoleLineState::BetweenArguments;
            } else {
                curarg += ch;
                state = ConsoleLineState::InArgument;
            }
            break;
        case ConsoleLineState::InSingleQuotes:
            if (ch == '\'')
                state = ConsoleLineState::InArgument;
            else
                curarg += ch;
            break;
        case ConsoleLineState::InDoubleQuotes:
            if (ch == '"')
                state = ConsoleLineState::InArgument;
            else if (ch == '\\')
                state = ConsoleLineState::AfterBackslashInDoubleQuotes;
            else
                curarg += ch;
            break;
        case ConsoleLineState::AfterBackslash:
            curarg += ch;
            state = ConsoleLineState::InArgument;
            break;
        case ConsoleLineState::AfterBackslashInDoubleQuotes:
            if (ch != '"' && ch != '\\') curarg += '\\';
            curarg += ch;
            state = ConsoleLineState::InDoubleQuotes;
            break;
        }
    }
    switch (state) {
    case ConsoleLineState::BetweenArguments:
        return true;
    case ConsoleLineState::InArgument:
        args.push_back(curarg);
        return true;
    default:
        if (pPartial) *pPartial = curarg;
        return false;
    }
}

// Commands whose parameters carry a passphrase or a private key.
const char* const SECRET_COMMANDS[] = {
    "walletpassphrase", "walletpassphrasechange", "encryptwallet", "importprivkey",
    "bip38encrypt",     "bip38decrypt",           "signrawtransaction",
};

// The command name of the line, also when the line does not parse.
std::string ConsoleCommandName(const QString& strLine)
{
    std::vector<std::string> args;
    std::string strPartial;
    if (!SplitConsoleLine(args, strLine.toStdString(), &strPartial) && args.empty()) return strPartial;
    return args.empty() ? std::string() : args[0];
}

bool IsSecretCommandName(std::string strName)
{
    std::transform(strName.begin(), strName.end(), strName.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return std::find(std::begin(SECRET_COMMANDS), std::end(SECRET_COMMANDS), strName) != std::end(SECRET_COMMANDS);
}

// "message (code N)" for a well-formed error object, else the compact JSON.
std::string ErrorObjectText(const UniValue& objError)
{
    if (objError.isObject()) {
        const UniValue& code = find_value(objError, "code");
        const UniValue& message = find_value(objError, "message");
        if (code.isNum() && message.isStr()) {
            try {
                const int64_t nCode = code.get_int64();
                return message.get_str() + " (code " + std::to_string(nCode) + ")";
            } catch (const std::exception&) {
                // A fractional or oversized code: shown as the object itself.
            }
        }
    }
    return objError.write();
}
} // namespace

bool parseConsoleCommandLine(std::vector<std::string>& args, const std::string& strCommand)
{
    return SplitConsoleLine(args, strCommand, nullptr);
}

bool isSecretCommandLine(const QString& strLine) { return IsSecretCommandName(ConsoleCommandName(strLine)); }

QString maskSecretCommandLine(const QString& strLine)
{
    const std::string strName = ConsoleCommandName(strLine);
    if (!IsSecretCommandName(strName)) return strLine;
    const QString strShownName = QString::fromStdString(strName);
    // Anything beyond the bare name (quotes around it included) is hidden.
    return strLine.trimmed() == strShownName ? strShownName : strShownName + " (...)";
}

RPCExecutor::RPCExecutor() : pTable(&rpcCommandTable) {}

RPCExecutor::RPCExecutor(const CRPCCommandTable& table) : pTable(&table) {}

void RPCExecutor::request(const QString& command)
{
    std::vector<std::string> args;
    if (!parseConsoleCommandLine(args, command.toStdString())) {
        Q_EMIT reply(CategoryError, QString("Parse error: unbalanced ' or \""));
        return;
    }
    if (args.empty()) return;

    // Nothing may leave this slot: it runs on the console thread's event loop.
    try {
        const std::vector<std::string> vParams(args.begin() + 1, args.end());
        UniValue params;
        try {
            params = ConvertRPCParams(args[0], vParams);
        } catch (const std::exception&) {
            // The conversion's error quotes the parameter; those of a command
            // that carries a passphrase or a key never reach the screen.
            if (!IsSecretCommandName(args[0])) throw;
            Q_EMIT reply(CategoryError, QString("Error: Error parsing JSON (the parameters are not shown)"));
            return;
        }
        const UniValue result = pTable->Execute(args[0], params);
        std::string strPrint;
        if (result.isNull())
            strPrint = "";
        else if (result.isStr())
            strPrint = result.get_str();
        else
            strPrint = result.write(2);
        Q_EMIT reply(CategoryReply, QString::fromStdString(strPrint));
    } catch (const UniValue& objError) {
        Q_EMIT reply(CategoryError, QString::fromStdString(ErrorObjectText(objError)));
    } catch (const std::exception& e) {
        Q_EMIT reply(CategoryError, QString("Error: ") + QString::fromStdString(e.what()));
    } catch (...) {
        Q_EMIT reply(CategoryError, QString("Error: unknown exception"));
    }
}
