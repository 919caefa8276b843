// The console's line splitter on any line: no crash, and every byte of the
// arguments comes from a byte of its own in the line, so that neither one
// argument nor all of them together are longer than the line.
#include "qt/rpcexecutor.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string strLine(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    parseConsoleCommandLine(args, strLine);
    size_t nTotal = 0;
    for (const std::string& arg : args) {
        if (arg.size() > strLine.size()) std::abort();
        nTotal += arg.size();
    }
    if (nTotal > strLine.size()) std::abort();
    return 0;
}
