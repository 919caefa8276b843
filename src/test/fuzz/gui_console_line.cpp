// The console's line splitter on any line: no crash; every byte of the
// arguments comes from a byte of its own in the line, so that neither one
// argument nor all of them together are longer than the line; and the
// arguments of a line that splits, written again with every byte escaped
// by a backslash or inside double quotes, split back into the same
// arguments.
#include "qt/rpcexecutor.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::string EscapedLine(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) line += ' ';
        if (arg.empty()) line += "''";
        for (const char c : arg) {
            line += '\\';
            line += c;
        }
    }
    return line;
}

std::string DoubleQuotedLine(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) line += '\t';
        line += '"';
        for (const char c : arg) {
            if (c == '"' || c == '\\') line += '\\';
            line += c;
        }
        line += '"';
    }
    return line;
}

void CheckSplitsBack(const std::string& line, const std::vector<std::string>& args)
{
    std::vector<std::string> back;
    if (!parseConsoleCommandLine(back, line) || back != args) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string strLine(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    const bool fSplit = parseConsoleCommandLine(args, strLine);
    size_t nTotal = 0;
    for (const std::string& arg : args) {
        if (arg.size() > strLine.size()) std::abort();
        nTotal += arg.size();
    }
    if (nTotal > strLine.size()) std::abort();

    if (fSplit) {
        CheckSplitsBack(EscapedLine(args), args);
        CheckSplitsBack(DoubleQuotedLine(args), args);
    }
    return 0;
}
