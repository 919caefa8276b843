// The option store filled from the command line and "KLQCOIN.conf", its typed
// getters, process-wide settings, the data directory and small file-system
// helpers. Includes the logging helpers, which almost every user also needs.
#ifndef KLQ_UTIL_H
#define KLQ_UTIL_H

#include "util/chainparamsbase.h"
#include "util/logging.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

// Option name (with its leading "-") to the last value given for it.
extern std::map<std::string, std::string> mapOptions;
// Option name to every value given for it: command line first, then the file.
extern std::map<std::string, std::vector<std::string>> mapMultiOptions;

// Settings that start-up fills from options and several subsystems read.
extern bool fServer;
// Atomic: the block import thread reads it while start-up still sets it.
extern std::atomic<bool> fLiteMode;
extern bool fRunMasternode;
extern std::string strMasterNodeAddr;
extern std::string strBudgetMode;

// Clears both option maps and fills them from argv[1] onward. Reading stops at
// the first argument that does not begin with "-".
void ParseCommandLine(int argc, const char* const argv[]);

// Whether the last ParseCommandLine read the option (by its stored name, so
// "-nofoo" counts as "-foo").
bool IsOptionFromCommandLine(const std::string& strName);

// A configuration line that is not "name=value". The text names the line by
// its number and never quotes it, since the line may hold a password.
class ConfigurationFileError : public std::runtime_error
{
public:
    explicit ConfigurationFileError(int nLineIn);
    int nLine;
};

// Reads the configuration file into the two maps without replacing a value
// already there; creates it empty (mode 0600) when it is missing. An invalid
// line throws ConfigurationFileError, with the values of earlier lines
// already stored. Clears the data-directory cache.
void ReadConfigurationFile(std::map<std::string, std::string>& mapSettingsRet,
                           std::map<std::string, std::vector<std::string>>& mapMultiSettingsRet);

// A program's first steps after its command line: the data directory must
// exist, then the configuration file is read into the option maps. On
// failure the reason goes to standard error and false is returned.
bool ReadDataDirectoryConfiguration();

// Rewrites "-nofoo" (any name of 4 or more characters beginning "-no") to
// "-foo" with the value "0" when the given value is empty or non-zero, else "1".
void ResolveNegatedOption(std::string& strName, std::string& strValue);

std::string GetOptionString(const std::string& strName, const std::string& strDefault);
// The leading decimal number of the value; 0 for a value without one.
int64_t GetOptionInt(const std::string& strName, int64_t nDefault);
// True for an empty value or one whose leading number is non-zero.
bool GetOptionBool(const std::string& strName, bool fDefault);

// Stores the value unless the option is set already; returns whether it stored.
bool SoftSetOption(const std::string& strName, const std::string& strValue);
bool SoftSetBoolOption(const std::string& strName, bool fValue);

// "-conf" relative to the base data directory; "-mnconf" and "-pid" relative
// to the network-specific one.
boost::filesystem::path GetConfigFilePath();
boost::filesystem::path GetMasternodeConfigFilePath();
boost::filesystem::path GetPidFilePath();

// Layout of the option help text.
std::string FormatHelpGroup(const std::string& strMessage);
std::string FormatHelpOption(const std::string& strOption, const std::string& strMessage);

// $HOME/.KLQCOIN, or /.KLQCOIN without a home directory. Creates nothing.
boost::filesystem::path GetDefaultDataDirectory();

// The base data directory, or with fNetSpecific the selected network's
// subdirectory of it; computed once, created when computed. Empty when
// "-datadir" does not name an existing directory. The network-specific form
// needs a selected network.
const boost::filesystem::path& GetDataDirectory(bool fNetSpecific = true);
void ClearDataDirectoryCache();

void WritePidFile(const boost::filesystem::path& path, pid_t pid);
// Renames in one step, replacing an existing destination.
bool RenameFileOver(const boost::filesystem::path& src, const boost::filesystem::path& dest);
// True when created, false when a directory of that name exists; throws the
// file-system library's error for every other failure.
bool CreateDirectoryIfMissing(const boost::filesystem::path& path);
// Flushes the stream and forces the file's data to the storage device;
// false (with errno set) when either fails.
bool CommitFileToDisk(FILE* file);
bool TruncateOpenFile(FILE* file, unsigned int nLength);
// Reserves disk space for bytes 0 to nOffset + nLength of the file.
void PreallocateFileRange(FILE* file, unsigned int nOffset, unsigned int nLength);
// Raises the soft limit of open descriptors towards nWanted (at most to the
// hard limit) and returns the limit in force afterwards.
int RaiseOpenFileLimit(int nWanted);
boost::filesystem::path GetTempDirectory();

// Run first by every program: falls back to the "C" locale when the
// environment names a missing one, and fixes the locale of path conversions
// before other threads exist.
void SetupProcessLocale();

// The choice of network from the options, kept with the options so that the
// network table needs nothing of them.
// The network asked for by "-regtest" and "-testnet"; NETWORK_COUNT when both
// are given. The unit-test network cannot be chosen this way.
CBaseChainParams::Network GetNetworkFromArgs();

// Selects the base parameters from the options; false (and nothing selected)
// when both "-regtest" and "-testnet" are given.
bool SelectBaseParamsFromArgs();

#endif // KLQ_UTIL_H
