// The console's command line: the splitter that cuts a typed line into the
// command name and its parameters, the executor that runs the line on the
// node's command table in the console thread, and the test for lines that
// carry a passphrase or a private key, which must not be echoed or recalled.
#ifndef KLQ_QT_RPCEXECUTOR_H
#define KLQ_QT_RPCEXECUTOR_H

#include <QObject>
#include <QString>

#include <string>
#include <vector>

class CRPCCommandTable;

// The category of a console entry, carried by RPCExecutor::reply.
enum ConsoleCategory {
    CategoryRequest = 2, // the echoed command line
    CategoryReply = 3,   // a result
    CategoryError = 4,   // a parse error, an RPC error or an exception text
};

// The states of the line splitter.
enum class ConsoleLineState {
    BetweenArguments,
    InArgument,
    InSingleQuotes,
    InDoubleQuotes,
    AfterBackslash,
    AfterBackslashInDoubleQuotes,
};

// Splits the UTF-8 bytes of a line into arguments appended to args: spaces,
// tabs and line feeds separate, single quotes keep everything literally,
// double quotes keep everything but a backslash before a double quote or a
// backslash, and outside quotes a backslash makes the next byte literal.
// False when the line ends inside quotes or right after a backslash; the
// arguments finished before that point stay appended.
bool parseConsoleCommandLine(std::vector<std::string>& args, const std::string& strCommand);

// Whether the line runs a command whose parameters carry a passphrase or a
// private key (the name compared without regard to case, so that a mistyped
// name is protected too). Such a line is kept out of the console history.
bool isSecretCommandLine(const QString& strLine);

// The line as the console may echo it: a secret command's parameters are
// replaced by "(...)"; any other line is returned unchanged.
QString maskSecretCommandLine(const QString& strLine);

// Runs console lines on a command table, one at a time in the thread the
// object was moved to, and answers each line that gave a result or an error
// with one reply. Keeps nothing between requests.
class RPCExecutor : public QObject
{
    Q_OBJECT

public:
    // On the node's command table.
    RPCExecutor();
    // On the given table, which must outlive the executor.
    explicit RPCExecutor(const CRPCCommandTable& table);

public Q_SLOTS:
    void request(const QString& command);

Q_SIGNALS:
    // category is a ConsoleCategory; command is the text to show (not HTML).
    void reply(int category, const QString& command);

private:
    const CRPCCommandTable* pTable;
};

#endif // KLQ_QT_RPCEXECUTOR_H
