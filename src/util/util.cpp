// The option store, the configuration file, the network chosen by the options,
// the data directory and the POSIX file helpers.
#include "util/util.h"

#include "util/chainparamsbase.h"
#include "util/utilstrencodings.h"

#include <boost/filesystem/operations.hpp>

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <locale>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = boost::filesystem;

std::map<std::string, std::string> mapOptions;
std::map<std::string, std::vector<std::string>> mapMultiOptions;
static std::set<std::string> setCommandLineOptions;

bool fServer = false;
std::atomic<bool> fLiteMode{false};
bool fRunMasternode = false;
std::string strMasterNodeAddr;
std::string strBudgetMode;

void ResolveNegatedOption(std::string& strName, std::string& strValue)
{
    if (strName.size() < 4 || strName.compare(0, 3, "-no") != 0) return;
    strName = "-" + strName.substr(3);
    strValue = (strValue.empty() || ParseIntLoose(strValue) != 0) ? "0" : "1";
}

void ParseCommandLine(int argc, const char* const argv[])
{
    mapOptions.clear();
    mapMultiOptions.clear();
    setCommandLineOptions.clear();
    for (int i = 1; i < argc; i++) {
        std::string strName = argv[i];
        std::string strValue;
        size_t nEq = strName.find('=');
        if (nEq != std::string::npos) {
            strValue = strName.substr(nEq + 1);
            strName.erase(nEq);
        }
        // The first argument that is not an option ends the options; start-up
        // decides what to do with the rest.
        if (strName.empty() || strName[0] != '-') break;
        if (strName.size() > 1 && strName[1] == '-') strName.erase(0, 1);
        ResolveNegatedOption(strName, strValue);
        mapOptions[strName] = strValue;
        mapMultiOptions[strName].push_back(strValue);
        setCommandLineOptions.insert(strName);
    }
}

bool IsOptionFromCommandLine(const std::string& strName)
{
    return setCommandLineOptions.count(strName) > 0;
}

ConfigurationFileError::ConfigurationFileError(int nLineIn)
    : std::runtime_error(FormatString("line %d is not of the form name=value", nLineIn)), nLine(nLineIn)
{
}

// Blanks, tabs and line ends removed from both ends.
static std::string TrimBlanks(const std::string& str)
{
    static const char* const pszBlanks = " \t\r\n";
    std::string::size_type nBegin = str.find_first_not_of(pszBlanks);
    if (nBegin == std::string::npos) return std::string();
    return str.substr(nBegin, str.find_last_not_of(pszBlanks) - nBegin + 1);
}

void ReadConfigurationFile(std::map<std::string, std::string>& mapSettingsRet,
                           std::map<std::string, std::vector<std::string>>& mapMultiSettingsRet)
{
    const fs::path pathConfig = GetConfigFilePath();
    std::ifstream streamConfig(pathConfig.string());
    if (!streamConfig.good()) {
        // Create an empty file for the user to fill; it will hold passwords
        // and keys, so only the owner may read it.
        int fd = ::open(pathConfig.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
        return;
    }

    // "name=value" lines; "#" starts a comment, "[section]" prefixes the
    // names after it with "section.". Each pair is stored as soon as it is
    // read, so an invalid line leaves the earlier ones in. The error names
    // the line by number only: its text may be a password.
    std::string strLine, strPrefix;
    for (int nLine = 1; std::getline(streamConfig, strLine); ++nLine) {
        std::string::size_type nComment = strLine.find('#');
        if (nComment != std::string::npos) strLine.erase(nComment);
        strLine = TrimBlanks(strLine);
        if (strLine.empty()) continue;
        if (strLine.front() == '[' && strLine.back() == ']') {
            strPrefix = strLine.substr(1, strLine.size() - 2);
            if (!strPrefix.empty() && strPrefix.back() != '.') strPrefix += '.';
            continue;
        }
        std::string::size_type nEquals = strLine.find('=');
        std::string strName = nEquals == std::string::npos ? std::string() : TrimBlanks(strLine.substr(0, nEquals));
        if (strName.empty()) throw ConfigurationFileError(nLine);
        std::string strKey = "-" + strPrefix + strName;
        std::string strValue = TrimBlanks(strLine.substr(nEquals + 1));
        ResolveNegatedOption(strKey, strValue);
        // The command line and earlier lines win.
        mapSettingsRet.insert(std::make_pair(strKey, strValue));
        mapMultiSettingsRet[strKey].push_back(strValue);
    }
    ClearDataDirectoryCache();
}

bool ReadDataDirectoryConfiguration()
{
    if (!fs::is_directory(GetDataDirectory(false))) {
        fprintf(stderr, "Error: Specified data directory \"%s\" does not exist.\n",
                GetOptionString("-datadir", "").c_str());
        return false;
    }
    try {
        ReadConfigurationFile(mapOptions, mapMultiOptions);
    } catch (const std::exception& e) {
        fprintf(stderr, "Error reading configuration file: %s\n", e.what());
        return false;
    }
    return true;
}

std::string GetOptionString(const std::string& strName, const std::string& strDefault)
{
    auto it = mapOptions.find(strName);
    return it == mapOptions.end() ? strDefault : it->second;
}

int64_t GetOptionInt(const std::string& strName, int64_t nDefault)
{
    auto it = mapOptions.find(strName);
    return it == mapOptions.end() ? nDefault : ParseInt64LooseString(it->second);
}

bool GetOptionBool(const std::string& strName, bool fDefault)
{
    auto it = mapOptions.find(strName);
    if (it == mapOptions.end()) return fDefault;
    return it->second.empty() || ParseIntLoose(it->second) != 0;
}

bool SoftSetOption(const std::string& strName, const std::string& strValue)
{
    return mapOptions.insert(std::make_pair(strName, strValue)).second;
}

bool SoftSetBoolOption(const std::string& strName, bool fValue)
{
    return SoftSetOption(strName, fValue ? "1" : "0");
}

namespace {
fs::path PathInDataDirectory(const std::string& strOption, const char* pszDefault, bool fNetSpecific)
{
    fs::path path(GetOptionString(strOption, pszDefault));
    if (!path.has_root_directory()) path = GetDataDirectory(fNetSpecific) / path;
    return path;
}
} // namespace

fs::path GetConfigFilePath()
{
    return PathInDataDirectory("-conf", "KLQCOIN.conf", false);
}

fs::path GetMasternodeConfigFilePath()
{
    return PathInDataDirectory("-mnconf", "masternode.conf", true);
}

fs::path GetPidFilePath()
{
    return PathInDataDirectory("-pid", "KLQCOINd.pid", true);
}

std::string FormatHelpGroup(const std::string& strMessage)
{
    return strMessage + "\n\n";
}

std::string FormatHelpOption(const std::string& strOption, const std::string& strMessage)
{
    // Width 72: a 79-column screen less the 7-column message indent.
    return "  " + strOption + "\n" + std::string(7, ' ') + WrapParagraph(strMessage, 72, 7) + "\n\n";
}

fs::path GetDefaultDataDirectory()
{
    const char* pszHome = getenv("HOME");
    fs::path pathHome = (pszHome && *pszHome) ? fs::path(pszHome) : fs::path("/");
    return pathHome / ".KLQCOIN";
}

namespace {
fs::path pathCachedDataDir;
fs::path pathCachedNetDataDir;
std::recursive_mutex csDataDirCache;
} // namespace

const fs::path& GetDataDirectory(bool fNetSpecific)
{
    std::lock_guard<std::recursive_mutex> lock(csDataDirCache);
    fs::path& path = fNetSpecific ? pathCachedNetDataDir : pathCachedDataDir;
    if (!path.empty()) return path;

    auto it = mapOptions.find("-datadir");
    if (it != mapOptions.end()) {
        if (it->second.empty()) return path;
        path = fs::system_complete(it->second);
        if (!fs::is_directory(path)) {
            path.clear();
            return path;
        }
    } else {
        path = GetDefaultDataDirectory();
    }
    if (fNetSpecific) path /= BaseParams().DataDir();

    fs::create_directories(path);
    return path;
}

void ClearDataDirectoryCache()
{
    std::lock_guard<std::recursive_mutex> lock(csDataDirCache);
    pathCachedDataDir.clear();
    pathCachedNetDataDir.clear();
}

void WritePidFile(const fs::path& path, pid_t pid)
{
    FILE* file = fopen(path.c_str(), "w");
    if (!file) return;
    fprintf(file, "%d\n", static_cast<int>(pid));
    fclose(file);
}

bool RenameFileOver(const fs::path& src, const fs::path& dest)
{
    return rename(src.c_str(), dest.c_str()) == 0;
}

bool CreateDirectoryIfMissing(const fs::path& path)
{
    return fs::create_directory(path);
}

bool CommitFileToDisk(FILE* file)
{
    if (fflush(file) != 0) return false;
    return fdatasync(fileno(file)) == 0;
}

bool TruncateOpenFile(FILE* file, unsigned int nLength)
{
    return ftruncate(fileno(file), nLength) == 0;
}

void PreallocateFileRange(FILE* file, unsigned int nOffset, unsigned int nLength)
{
    off_t nEnd = static_cast<off_t>(nOffset) + static_cast<off_t>(nLength);
    posix_fallocate(fileno(file), 0, nEnd);
}

int RaiseOpenFileLimit(int nWanted)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return nWanted;
    // An unlimited soft limit does not fit an int; it satisfies any wish.
    auto AsInt = [](rlim_t n) { return n > static_cast<rlim_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); };
    if (nWanted <= 0 || limit.rlim_cur >= static_cast<rlim_t>(nWanted)) return AsInt(limit.rlim_cur);
    limit.rlim_cur = static_cast<rlim_t>(nWanted);
    if (limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    return AsInt(limit.rlim_cur);
}

fs::path GetTempDirectory()
{
    return fs::temp_directory_path();
}

void SetupProcessLocale()
{
    try {
        std::locale("");
    } catch (const std::runtime_error&) {
        setenv("LC_ALL", "C", 1);
    }
    // Installing the classic locale returns the current default; installing
    // that again fixes it now, on the main thread, instead of lazily in some
    // other thread.
    std::locale locPath = fs::path::imbue(std::locale::classic());
    fs::path::imbue(locPath);
}

CBaseChainParams::Network GetNetworkFromArgs()
{
    bool fRegTest = GetOptionBool("-regtest", false);
    bool fTestNet = GetOptionBool("-testnet", false);
    if (fRegTest && fTestNet) return CBaseChainParams::NETWORK_COUNT;
    if (fRegTest) return CBaseChainParams::REGTEST;
    if (fTestNet) return CBaseChainParams::TESTNET;
    return CBaseChainParams::MAIN;
}

bool SelectBaseParamsFromArgs()
{
    CBaseChainParams::Network network = GetNetworkFromArgs();
    if (network == CBaseChainParams::NETWORK_COUNT) return false;
    SelectBaseParams(network);
    return true;
}
