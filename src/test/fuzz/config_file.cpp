// The configuration file from outside: its lines read into the option maps
// or refused with the number of the first bad line. Every stored name is an
// option name, every value is trimmed and free of comments and line ends,
// the first value of a name is the one kept, and the multi-value map holds
// every value in file order.
#include "test/fuzz/fuzz_scratch.h"
#include "util/util.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fInit = (UseScratchDataDirectory(CBaseChainParams::REGTEST), true);
    (void)fInit;
    const std::string strFile(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream file(GetConfigFilePath().string(), std::ios::binary | std::ios::trunc);
        file << strFile;
    }

    std::map<std::string, std::string> mapSettings;
    std::map<std::string, std::vector<std::string>> mapMultiSettings;
    int nBadLine = 0;
    try {
        ReadConfigurationFile(mapSettings, mapMultiSettings);
    } catch (const ConfigurationFileError& e) {
        nBadLine = e.nLine;
        Require(nBadLine >= 1);
    }

    size_t nValues = 0;
    for (const auto& entry : mapMultiSettings) {
        const std::string& strName = entry.first;
        Require(strName.size() >= 2 && strName[0] == '-' && strName.find_first_of("#\n") == std::string::npos);
        Require(!entry.second.empty() && mapSettings.count(strName) == 1 && mapSettings[strName] == entry.second[0]);
        for (const std::string& strValue : entry.second) {
            Require(strValue.find_first_of("#\n") == std::string::npos);
            Require(strValue.empty() || (std::string(" \t\r").find(strValue.front()) == std::string::npos &&
                                         std::string(" \t\r").find(strValue.back()) == std::string::npos));
        }
        nValues += entry.second.size();
    }
    Require(mapSettings.size() == mapMultiSettings.size());
    // No more values than lines read before a refusal.
    size_t nLines = 1;
    for (char c : strFile)
        nLines += c == '\n';
    Require(nValues <= nLines && (nBadLine == 0 || nValues < static_cast<size_t>(nBadLine)));
    return 0;
}
