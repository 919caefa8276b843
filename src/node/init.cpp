// The node's ordered start (AppInit2 and its phases), its ordered teardown,
// the start-up reporting and checks, the block import thread and the
// block-notify command.
#include "node/init.h"

#include "chain/peerinterface.h"
#include "chain/walletinterface.h"
#include "masternode/hooks.h"
#include "masternode/rpcmasternode.h"
#include "net/chainpeers.h"
#include "wallet/collateralwallet.h"
#include "wallet/rpcwallet.h"

#include "chain/blockaccept.h"
#include "chain/blockfiles.h"
#include "chain/chainactivation.h"
#include "chain/chainload.h"
#include "chain/chaintip.h"
#include "chain/fatalerror.h"
#include "chain/inputcheck.h"
#include "chain/main.h"
#include "chain/miner.h"
#include "chain/sporkdb.h"
#include "chain/txdb.h"
#include "chain/txmempool.h"
#include "chain/validationinterface.h"
#include "consensus/chainparams.h"
#include "consensus/checkpoints.h"
#include "consensus/validationstate.h"
#include "masternode/activemasternode.h"
#include "masternode/maintenance.h"
#include "masternode/masternode-budget.h"
#include "masternode/masternode-payments.h"
#include "masternode/masternodeconfig.h"
#include "masternode/masternodeman.h"
#include "masternode/signer.h"
#include "masternode/spork.h"
#include "net/net.h"
#include "net/netbase.h"
#include "net/netconnect.h"
#include "net/netprocessing.h"
#include "net/netthreads.h"
#include "net/torcontrol.h"
#include "rpc/rpchttpserver.h"
#include "rpc/rpcserver.h"
#include "script/key.h"
#include "script/standard.h"
#include "util/clientversion.h"
#include "util/random.h"
#include "util/sanity.h"
#include "util/scheduler.h"
#include "util/shutdown.h"
#include "util/streams.h"
#include "util/threadutil.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utilmoneystr.h"
#include "util/utiltime.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"
#include "zmq/zmqnotificationinterface.h"

#include <boost/filesystem/operations.hpp>

#include <db.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = boost::filesystem;

bool fFeeEstimatesLoaded = false;
// Set once start-up has read the masternode caches: only then are they
// written back, so a start-up that stopped earlier leaves them as they are.
static bool fMasternodeCachesLoaded = false;
CCoinsViewDB* pCoinsDBView = nullptr;
CCoinsViewErrorCatcher* pCoinsErrorCatcher = nullptr;
static CZMQNotificationInterface* pZMQInterface = nullptr;

// Descriptors kept for the node's own files beside the peer sockets.
static const int RESERVED_FILE_DESCRIPTORS = 150;
// Selectable descriptors of the socket service loop.
static const int MAX_SELECTABLE_DESCRIPTORS = 1024;

// Peer-layer setting computed here; the peer threads read it once they run.
static int nConnectionLimit = 125;

// Set by AppInit2 once a shutdown request no longer cuts its start short.
static std::atomic<bool> fNodeStarted{false};

// ---------------------------------------------------------------------------
// Reporting and checks

bool ReportInitError(const std::string& strMessage)
{
    uiSignals.ShowMessageBox(strMessage, "", CUIInterface::MB_ERROR);
    return false;
}

bool ReportInitWarning(const std::string& strMessage)
{
    uiSignals.ShowMessageBox(strMessage, "", CUIInterface::MB_WARNING);
    return true;
}

bool RunStartupSelfTests()
{
    if (!KeyCryptoSelfTest()) {
        ReportInitError("OpenSSL appears to lack support for elliptic curve cryptography. For more information, visit "
                        "https://www.openssl.org/docs/man3.0/man7/EVP_PKEY-EC.html");
        return false;
    }
    if (!CheckLibcSanity()) return false;
    if (!CheckLibstdcxxSanity()) return false;
    return true;
}

bool CCoinsViewErrorCatcher::ReadCoins(const uint256& txid, CCoins& coins) const
{
    try {
        return CCoinsViewBacked::ReadCoins(txid, coins);
    } catch (const std::runtime_error& e) {
        uiSignals.ShowMessageBox(TranslateString("Error reading from database, shutting down."), "",
                                 CUIInterface::MB_ERROR);
        LogFormatted("Error reading from database: %s\n", e.what());
        // Going on would treat the coins as absent and could fork the node
        // off the chain; nothing is flushed on the way out.
        abort();
    }
}

// ---------------------------------------------------------------------------
// Settings

CDatabaseCacheSizes ComputeDatabaseCacheSizes(int64_t nDbCacheMB, bool fTxIndex)
{
    static const uint64_t nMin = uint64_t(4) << 20;
    static const uint64_t nMax = uint64_t(4096) << 20;
    // Taken as unsigned, so a negative value counts as above the maximum.
    uint64_t nTotal = static_cast<uint64_t>(nDbCacheMB) * (uint64_t(1) << 20);
    nTotal = std::max(nMin, std::min(nMax, nTotal));
    CDatabaseCacheSizes sizes;
    sizes.nTotal = nTotal;
    sizes.nBlockIndex = nTotal / 8;
    if (sizes.nBlockIndex > (size_t(1) << 21) && !fTxIndex) sizes.nBlockIndex = size_t(1) << 21;
    size_t nRest = nTotal - sizes.nBlockIndex;
    sizes.nCoinsDB = nRest / 2;
    sizes.nCoinsEntries = static_cast<unsigned int>((nRest - sizes.nCoinsDB) / 300);
    return sizes;
}

int ComputeScriptCheckThreads(int64_t nPar, int nCores)
{
    int64_t n = nPar;
    if (n <= 0) n += nCores;
    if (n <= 1) return 0;
    return static_cast<int>(std::min<int64_t>(n, 16));
}

int ComputeConnectionLimit(int64_t nMaxConnections, int nBindOptions)
{
    int nReserve = std::max(nBindOptions, 1);
    int64_t n = nMaxConnections;
    n = std::min<int64_t>(n, MAX_SELECTABLE_DESCRIPTORS - RESERVED_FILE_DESCRIPTORS - nReserve);
    return static_cast<int>(std::max<int64_t>(n, 0));
}

void ApplyFileCreationMask(bool fSysPerms)
{
    static std::once_flag onceRecord;
    static mode_t nOriginalMask = 022;
    std::call_once(onceRecord, [] {
        nOriginalMask = umask(077);
        umask(nOriginalMask);
    });
    umask(fSysPerms ? nOriginalMask : 077);
}

// Logs the text of a soft-set rule when it changed the option.
static void SoftSetBoolLogged(const char* pszName, bool fValue, const char* pszLog)
{
    if (SoftSetBoolOption(pszName, fValue)) LogFormatted(pszLog);
}

void ApplyParameterInteraction()
{
    if (mapOptions.count("-bind") || mapOptions.count("-whitebind"))
        SoftSetBoolLogged("-listen", true,
                          "AppInit2 : parameter interaction: -bind or -whitebind set -> setting -listen=1\n");
    if (mapOptions.count("-connect") && !mapMultiOptions["-connect"].empty()) {
        SoftSetBoolLogged("-dnsseed", false, "AppInit2 : parameter interaction: -connect set -> setting -dnsseed=0\n");
        SoftSetBoolLogged("-listen", false, "AppInit2 : parameter interaction: -connect set -> setting -listen=0\n");
    }
    if (mapOptions.count("-proxy")) {
        if (SoftSetBoolOption("-listen", false))
            LogFormatted("%s: parameter interaction: -proxy set -> setting -listen=0\n", "AppInit2");
        if (SoftSetBoolOption("-upnp", false))
            LogFormatted("%s: parameter interaction: -proxy set -> setting -upnp=0\n", "AppInit2");
        SoftSetBoolLogged("-discover", false,
                          "AppInit2 : parameter interaction: -proxy set -> setting -discover=0\n");
    }
    // Read after the rules above, so that their -listen=0 counts here.
    if (!GetOptionBool("-listen", true)) {
        SoftSetBoolLogged("-upnp", false, "AppInit2 : parameter interaction: -listen=0 -> setting -upnp=0\n");
        SoftSetBoolLogged("-discover", false, "AppInit2 : parameter interaction: -listen=0 -> setting -discover=0\n");
        SoftSetBoolLogged("-listenonion", false,
                          "AppInit2 : parameter interaction: -listen=0 -> setting -listenonion=0\n");
    }
    if (mapOptions.count("-externalip"))
        SoftSetBoolLogged("-discover", false,
                          "AppInit2 : parameter interaction: -externalip set -> setting -discover=0\n");
    if (GetOptionBool("-salvagewallet", false))
        SoftSetBoolLogged("-rescan", true, "AppInit2 : parameter interaction: -salvagewallet=1 -> setting -rescan=1\n");
    if (GetOptionBool("-zapwallettxes", false))
        SoftSetBoolLogged("-rescan", true,
                          "AppInit2 : parameter interaction: -zapwallettxes=<mode> -> setting -rescan=1\n");
    if (!GetOptionBool("-enablevelortx", fEnableVelorTX)) {
        if (SoftSetOption("-velortxdepth", "0"))
            LogFormatted("AppInit2 : parameter interaction: -enablevelortx=false -> setting -nVelorTXDepth=0\n");
    }
}

// Only a lock held through an open descriptor keeps the data directory
// ours; closing any descriptor of the file would drop it, so this one stays.
static int fdDataDirectoryLock = -1;

bool LockDataDirectory(const fs::path& pathDataDir, int nWaitSeconds)
{
    const fs::path pathLock = pathDataDir / ".lock";
    if (fdDataDirectoryLock < 0) {
        fdDataDirectoryLock = ::open(pathLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fdDataDirectoryLock < 0)
            throw std::runtime_error(FormatString("cannot open %s: %s", pathLock.string(), strerror(errno)));
    }
    struct flock lockRequest = {};
    lockRequest.l_type = F_WRLCK;
    lockRequest.l_whence = SEEK_SET;
    const int64_t nDeadline = GetTimeMilliseconds() + int64_t(nWaitSeconds) * 1000;
    while (true) {
        if (fcntl(fdDataDirectoryLock, F_SETLK, &lockRequest) == 0) return true;
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) return false;
        if (GetTimeMilliseconds() >= nDeadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void WarnAboutExposedSecrets()
{
    for (const char* pszSecret : {"-rpcpassword", "-sporkkey", "-masternodeprivkey", "-torpassword"}) {
        if (IsOptionFromCommandLine(pszSecret))
            ReportInitWarning(FormatString(TranslateString("%s was given on the command line, where every "
                                                           "local user can read it; put it in %s instead."),
                                           pszSecret, GetConfigFilePath().string()));
    }
    struct stat st;
    if (stat(GetConfigFilePath().c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)))
        ReportInitWarning(FormatString(TranslateString("The configuration file %s can be read by other "
                                                       "users; it may hold passwords and keys (chmod 600 it)."),
                                       GetConfigFilePath().string()));
}

CWalletStartBackup::CWalletStartBackup(const fs::path& pathDataDir, const std::string& strWalletFileIn, int nKeepIn)
    : pathBackups(pathDataDir / "backups"), pathSource(pathDataDir / strWalletFileIn), strWalletFile(strWalletFileIn),
      nKeep(nKeepIn)
{
}

fs::path CWalletStartBackup::PendingPath() const { return pathBackups / ("." + strWalletFile + ".unverified"); }

fs::path CWalletStartBackup::LossPath() const { return pathBackups / ("." + strWalletFile + ".loss"); }

std::vector<fs::path> CWalletStartBackup::RotationBackups() const
{
    std::vector<fs::path> vBackups;
    for (fs::directory_iterator it(pathBackups), end; it != end; ++it) {
        if (fs::is_regular_file(it->status()) && it->path().stem().string() == strWalletFile)
            vBackups.push_back(it->path());
    }
    return vBackups;
}

bool CWalletStartBackup::Take()
{
    if (!fs::exists(pathBackups)) fs::create_directories(pathBackups);
    fTaken = false;
    if (nKeep <= 0 || !fs::exists(pathSource)) return false;
    nTime = GetTime();
    // A copy left by a start that ended before its verdict is replaced.
    boost::system::error_code ec;
    fs::copy_file(pathSource, PendingPath(), fs::copy_option::overwrite_if_exists, ec);
    if (ec) {
        LogFormatted("Wallet backup not made: %s\n", ec.message());
        return false;
    }
    fTaken = true;
    return true;
}

void CWalletStartBackup::Drop()
{
    if (!fTaken) return;
    fTaken = false;
    boost::system::error_code ec;
    fs::remove(PendingPath(), ec);
    LogFormatted("Wallet backup of this start discarded: %s did not load cleanly\n", strWalletFile);
}

namespace {

// When a backup joined the rotation: its modification time, to the
// nanosecond; the epoch when it cannot be read.
std::pair<int64_t, long> BackupTime(const fs::path& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return {0, 0};
    return {static_cast<int64_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

// Stamps the backup that joins the rotation with the time now, or, where the
// clock shows no later time than the newest other backup's, one nanosecond
// after that.
void StampBackupTime(const fs::path& path, std::pair<int64_t, long> timeNewest)
{
    struct timespec tsNow;
    clock_gettime(CLOCK_REALTIME, &tsNow);
    std::pair<int64_t, long> timeStamp(static_cast<int64_t>(tsNow.tv_sec), tsNow.tv_nsec);
    if (timeStamp <= timeNewest)
        timeStamp = timeNewest.second < 999999999 ? std::make_pair(timeNewest.first, timeNewest.second + 1)
                                                  : std::make_pair(timeNewest.first + 1, 0L);
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(timeStamp.first);
    times[0].tv_nsec = times[1].tv_nsec = timeStamp.second;
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        LogFormatted("Cannot set the time of the wallet backup %s: %s\n", path.string(), strerror(errno));
}

} // namespace

fs::path CWalletStartBackup::Keep()
{
    if (!fTaken) return fs::path();
    fTaken = false;
    // The minute's name, or with -2, -3, ... after it when a backup of the
    // same minute exists: no backup is ever written over. The data directory
    // is locked, so no other node takes a name meanwhile.
    const std::string strBase = strWalletFile + FormatDateTime(".%Y-%m-%d-%H-%M", nTime);
    fs::path pathTarget = pathBackups / strBase;
    for (int n = 2; fs::exists(fs::symlink_status(pathTarget)); n++)
        pathTarget = pathBackups / FormatString("%s-%d", strBase, n);
    boost::system::error_code ec;
    fs::rename(PendingPath(), pathTarget, ec);
    if (ec) {
        LogFormatted("Wallet backup not made: %s\n", ec.message());
        fs::remove(PendingPath(), ec);
        return fs::path();
    }

    // The others newest first (equal times by name); the new one is the
    // newest, and everything after the first nKeep goes.
    std::vector<std::pair<std::pair<int64_t, long>, fs::path>> vBackups;
    for (const fs::path& path : RotationBackups())
        if (path != pathTarget) vBackups.emplace_back(BackupTime(path), path);
    std::sort(vBackups.begin(), vBackups.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second.filename().string() > b.second.filename().string();
    });
    StampBackupTime(pathTarget, vBackups.empty() ? std::make_pair(int64_t{0}, 0L) : vBackups.front().first);
    for (size_t i = static_cast<size_t>(std::max(nKeep - 1, 0)); i < vBackups.size(); i++) {
        fs::remove(vBackups[i].second, ec);
        if (ec)
            LogFormatted("Failed to delete backup %s\n", ec.message());
        else
            LogFormatted("Old backup deleted: %s\n", vBackups[i].second);
    }
    return pathTarget;
}

bool CWalletStartBackup::SetApart(const std::string& strWhy, fs::path& pathFolder)
{
    pathFolder.clear();
    boost::system::error_code ec;
    if (!fs::is_directory(pathBackups, ec)) return true;
    const std::vector<fs::path> vBackups = RotationBackups();
    if (vBackups.empty()) return true;
    const std::string strBase = strWalletFile + "." + strWhy + FormatDateTime(".%Y-%m-%d-%H-%M-%S", GetTime());
    pathFolder = pathBackups / strBase;
    for (int n = 2; fs::exists(fs::symlink_status(pathFolder)); n++)
        pathFolder = pathBackups / FormatString("%s-%d", strBase, n);
    if (!fs::create_directory(pathFolder, ec) || ec) {
        LogFormatted("Wallet backups not set apart in %s: %s\n", pathFolder.string(), ec.message());
        pathFolder.clear();
        return false;
    }
    bool fAll = true;
    for (const fs::path& path : vBackups) {
        fs::rename(path, pathFolder / path.filename(), ec);
        if (ec) {
            LogFormatted("Wallet backup %s not set apart: %s\n", path.string(), ec.message());
            fAll = false;
        }
    }
    LogFormatted("Wallet backups of %s set apart in %s\n", strWalletFile, pathFolder.string());
    return fAll;
}

bool CWalletStartBackup::SetApartBeforeLoss(unsigned int nKeysLost, bool fMasterKeyLost, fs::path& pathFolder)
{
    pathFolder.clear();
    boost::system::error_code ec;
    if (nKeysLost == 0 && !fMasterKeyLost) {
        fs::remove(LossPath(), ec);
        return true;
    }
    // One line: the keys lost, and 1 when the master key is.
    unsigned int nKeysShared = 0;
    int nMasterKeyShared = 0;
    std::ifstream(LossPath().string()) >> nKeysShared >> nMasterKeyShared;
    if (nKeysLost <= nKeysShared && (!fMasterKeyLost || nMasterKeyShared == 1)) return true;
    if (!SetApart("before-key-loss", pathFolder)) return false;
    // Unrecorded, the loss only sets apart the next start's backups too.
    const fs::path pathNew = LossPath().string() + ".new";
    std::ofstream file(pathNew.string(), std::ios::trunc);
    file << nKeysLost << " " << (fMasterKeyLost ? 1 : 0) << "\n";
    file.close();
    if (file) fs::rename(pathNew, LossPath(), ec);
    if (!file || ec) {
        LogFormatted("Cannot record the key loss of %s's backups in %s\n", strWalletFile, LossPath().string());
        fs::remove(pathNew, ec);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Start-up phases

// Phase 1: file-creation mask, signal handlers, log switches.
static bool InitProcess()
{
    const bool fSysPerms = GetOptionBool("-sysperms", false);
    if (fSysPerms && !GetOptionBool("-disablewallet", false))
        return ReportInitError("Error: -sysperms is not allowed in combination with enabled wallet functionality");
    ApplyFileCreationMask(fSysPerms);

    InstallShutdownSignalHandlers();

    fPrintToConsole = GetOptionBool("-printtoconsole", false);
    fLogTimestamps = GetOptionBool("-logtimestamps", true);
    fLogIPs = GetOptionBool("-logips", false);
    return true;
}

// Phase 4: debug switches and the options that are refused.
static bool InitDebugSwitches()
{
    const std::vector<std::string>& vDebug = mapMultiOptions["-debug"];
    fDebug = !vDebug.empty();
    if (GetOptionBool("-nodebug", false) || std::count(vDebug.begin(), vDebug.end(), "0")) fDebug = false;

    if (GetOptionBool("-debugnet", false))
        ReportInitWarning(TranslateString("Warning: Unsupported argument -debugnet ignored, use -debug=net."));
    if (mapOptions.count("-socks"))
        return ReportInitError(TranslateString("Error: Unsupported argument -socks found. Setting SOCKS version isn't "
                                               "possible anymore, only SOCKS5 proxies are supported."));
    if (GetOptionBool("-tor", false))
        return ReportInitError(TranslateString("Error: Unsupported argument -tor found, use -onion."));
    if (mapOptions.count("-checklevel"))
        return ReportInitError(TranslateString("Error: Unsupported argument -checklevel found."));
    if (GetOptionBool("-benchmark", false))
        ReportInitWarning(TranslateString("Warning: Unsupported argument -benchmark ignored, use -debug=bench."));
    return true;
}

// Phase 5, step 6: the four fee options, in this order.
static bool InitFees()
{
    CAmount n = 0;
    if (mapOptions.count("-minrelaytxfee")) {
        if (!ParseAmountText(mapOptions["-minrelaytxfee"], n) || n <= 0)
            return ReportInitError(FormatString(TranslateString("Invalid amount for -minrelaytxfee=<amount>: '%s'"),
                                                mapOptions["-minrelaytxfee"]));
        minRelayFeeRate = CFeeRate(n);
    }
    if (mapOptions.count("-mintxfee")) {
        if (!ParseAmountText(mapOptions["-mintxfee"], n) || n <= 0)
            return ReportInitError(FormatString(TranslateString("Invalid amount for -mintxfee=<amount>: '%s'"),
                                                mapOptions["-mintxfee"]));
        walletMinTxFee = CFeeRate(n);
    }
    if (mapOptions.count("-paytxfee")) {
        if (!ParseAmountText(mapOptions["-paytxfee"], n))
            return ReportInitError(FormatString(TranslateString("Invalid amount for -paytxfee=<amount>: '%s'"),
                                                mapOptions["-paytxfee"]));
        if (n > 10000000)
            ReportInitWarning(TranslateString("Warning: -paytxfee is set very high! This is the transaction fee you "
                                              "will pay if you send a transaction."));
        payTxFee = CFeeRate(n, 1000);
        if (payTxFee.load() < minRelayFeeRate)
            return ReportInitError(FormatString(
                TranslateString("Invalid amount for -paytxfee=<amount>: '%s' (must be at least %s)"),
                mapOptions["-paytxfee"], minRelayFeeRate.ToString()));
    }
    if (mapOptions.count("-maxtxfee")) {
        if (!ParseAmountText(mapOptions["-maxtxfee"], n))
            return ReportInitError(FormatString(TranslateString("Invalid amount for -maxtxfee=<amount>: '%s'"),
                                                mapOptions["-maxtxfee"]));
        if (n > 1000000000)
            ReportInitWarning(TranslateString("Warning: -maxtxfee is set very high! Fees this large could be paid on "
                                              "a single transaction."));
        maxTxFee = n;
        if (CFeeRate(n, 1000) < minRelayFeeRate)
            return ReportInitError(FormatString(
                TranslateString("Invalid amount for -maxtxfee=<amount>: '%s' (must be at least the minrelay fee of %s "
                                "to prevent stuck transactions)"),
                mapOptions["-maxtxfee"], minRelayFeeRate.ToString()));
    }
    return true;
}

// Phase 7: data-directory lock, process-id file, log header.
static bool InitDataDirectory(const std::string& strDataDir, int nDescriptors)
{
    const fs::path pathDataDir = GetDataDirectory(true);
    if (FILE* file = fopen((pathDataDir / ".lock").c_str(), "a")) fclose(file);
    if (!LockDataDirectory(pathDataDir, 10))
        return ReportInitError(FormatString(
            TranslateString("Cannot obtain a lock on data directory %s. KLQCOIN is probably already running."),
            strDataDir));
    WritePidFile(GetPidFilePath(), getpid());
    if (GetOptionBool("-shrinkdebugfile", !fDebug)) ShrinkDebugLog();

    LogFormatted("\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n");
    LogFormatted("KLQCOIN version %s (%s)\n", GetFullVersionString(), strClientDate);
    LogFormatted("Using OpenSSL version %s\n", OpenSSL_version(OPENSSL_VERSION));
    LogFormatted("Using BerkeleyDB version %s\n", db_version(nullptr, nullptr, nullptr));
    if (!fLogTimestamps) LogFormatted("Startup time: %s\n", FormatDateTime("%Y-%m-%d %H:%M:%S", GetTime()));
    LogFormatted("Default data directory %s\n", GetDefaultDataDirectory().string());
    LogFormatted("Using data directory %s\n", strDataDir);
    LogFormatted("Using config file %s\n", GetConfigFilePath().string());
    LogFormatted("Using at most %i connections (%i file descriptors available)\n", nConnectionLimit, nDescriptors);
    LogFormatted("Using P2P port %u and RPC port %u\n",
                 static_cast<unsigned int>(PortFromInt(GetOptionInt("-port", Params().DefaultPort()))),
                 static_cast<unsigned int>(PortFromInt(GetOptionInt("-rpcport", BaseParams().RPCPort()))));
    WarnAboutExposedSecrets();
    return true;
}

// The option's value, moved into wiped memory; the copies in the option
// maps are wiped and removed.
static SecureString TakeSecretOption(const char* pszName)
{
    SecureString strSecret(mapOptions[pszName]);
    OPENSSL_cleanse(&mapOptions[pszName][0], mapOptions[pszName].size());
    mapOptions.erase(pszName);
    for (std::string& strValue : mapMultiOptions[pszName])
        OPENSSL_cleanse(&strValue[0], strValue.size());
    mapMultiOptions.erase(pszName);
    return strSecret;
}

// Phase 8: script-check threads, spork key, scheduler, RPC server.
static bool InitWorkerThreads(boost::thread_group& threadGroup, CScheduler& scheduler)
{
    LogFormatted("Using %u threads for script verification\n", nScriptCheckThreadCount);
    for (int i = 0; i < nScriptCheckThreadCount - 1; i++) threadGroup.create_thread(&ScriptCheckWorker);

    if (mapOptions.count("-sporkkey") && !sporkManager.SetPrivKey(TakeSecretOption("-sporkkey")))
        return ReportInitError(TranslateString("Unable to sign spork message, wrong key?"));

    threadGroup.create_thread([&scheduler] { RunNamedThread("scheduler", [&scheduler] { scheduler.RunQueue(); }); });

    if (fServer) {
        uiSignals.InitProgressMessage.connect(SetRPCWarmupMessage);
        StartRPCThreads();
    }
    return true;
}

// This start's copy of the wallet file, until the wallet has loaded.
static std::unique_ptr<CWalletStartBackup> pWalletStartBackup;

// Drops this start's copy of the wallet file: the file did not load cleanly.
static void DropWalletStartBackup()
{
    if (pWalletStartBackup) pWalletStartBackup->Drop();
    pWalletStartBackup.reset();
}

// The warning of a wallet file whose encrypted keys came without a master
// key: no passphrase opens them.
static std::string MasterKeyMissingText(const std::string& strWalletFile)
{
    return FormatString(TranslateString("%s holds encrypted keys but no master key: its keys cannot be decrypted "
                                        "without a backup that holds the master key."),
                        strWalletFile);
}

std::string SalvageFailedText(const CSalvageReport& report, const std::string& strWalletFile,
                              const std::string& strDataDir)
{
    const std::string strFailed = TranslateString("wallet.dat corrupt, salvage failed") + ": ";
    const CSalvageFailure& failure = report.failure;
    if (report.strBackup.empty()) {
        // Only a file of which nothing could be read may give way to a new
        // wallet; any other cause is mended and the salvage run again.
        switch (failure.cause) {
        case CSalvageFailure::NOTHING_READ:
            return strFailed + TranslateString("no record could be read, and the damaged file keeps its name. "
                                               "Move it away to start with a new wallet.");
        case CSalvageFailure::WRITE_FAILED:
            return strFailed + FormatString(TranslateString("%s could not be written (%s). The damaged file keeps "
                                                            "its name and is untouched: free space in %s, or make "
                                                            "it writable, and start again."),
                                            failure.strPath, failure.strError, strDataDir);
        case CSalvageFailure::READ_FAILED:
            return strFailed + FormatString(TranslateString("%s could not be read (%s). The damaged file keeps its "
                                                            "name and is untouched: make it readable and start "
                                                            "again."),
                                            failure.strPath, failure.strError);
        case CSalvageFailure::DUMP_FAILED:
            return strFailed + FormatString(TranslateString("the salvage of %s could not run (%s). The damaged "
                                                            "file keeps its name and is untouched."),
                                            failure.strPath, failure.strError);
        default:
            return strFailed + TranslateString("the damaged file keeps its name and is untouched.");
        }
    }
    std::string strText = strFailed + FormatString(TranslateString("the damaged file is kept as %s in %s, and "
                                                                   "wallet.dat holds only what could be read. Move "
                                                                   "%s out of that directory to start with what "
                                                                   "was read, or start with -salvagewallet to "
                                                                   "salvage its keys again."),
                                                   report.strBackup, strDataDir, report.strBackup);
    if (failure.cause == CSalvageFailure::RECORDS_NOT_WRITTEN)
        strText += " " + FormatString(TranslateString("Not every record that was read could be written into it "
                                                      "(%s)."),
                                      failure.strError);
    if (report.fMasterKeyLost) strText += " " + MasterKeyMissingText(strWalletFile);
    return strText;
}

// What a salvage of this start did: the backup it left, named by the texts
// that follow it (empty when none was made), and what it lost.
static CSalvageReport walletSalvage;

// Sets the wallet file's backups apart before a salvage rebuilds the file,
// telling where they are: no backup of what the salvage leaves replaces or
// removes them.
static void SetApartBeforeSalvage(const std::string& strWalletFile)
{
    fs::path pathFolder;
    if (!CWalletStartBackup(GetDataDirectory(true), strWalletFile, 0).SetApart("before-salvage", pathFolder))
        ReportInitWarning(FormatString(TranslateString("Not every backup of %s could be set apart before its "
                                                       "salvage; later starts may remove them."),
                                       strWalletFile));
    else if (!pathFolder.empty())
        ReportInitWarning(FormatString(TranslateString("The backups of %s made before this salvage are kept in %s, "
                                                       "where later starts never replace or remove them."),
                                       strWalletFile, pathFolder.string()));
}

// The salvage of a file that fails the check, keeping its report.
static bool RecoverWalletFile(CDBEnv& dbenv, const std::string& strFile)
{
    SetApartBeforeSalvage(strFile);
    return CWalletDB::Recover(dbenv, strFile, false, &walletSalvage);
}

// Phase 9, steps 6 to 9: the wallet database environment (a broken one is
// moved aside once) and the wallet file, salvaged when asked or damaged.
static bool InitWalletDatabase(const std::string& strWalletFile)
{
    const fs::path pathDataDir = GetDataDirectory(true);
    const std::string strDataDir = pathDataDir.string();
    LogFormatted("Using wallet %s\n", strWalletFile);
    uiSignals.InitProgressMessage(TranslateString("Verifying wallet..."));
    if (!walletDbEnv.Open(pathDataDir)) {
        const fs::path pathDatabase = pathDataDir / "database";
        const fs::path pathDatabaseBak = pathDataDir / FormatString("database.%d.bak", GetTime());
        boost::system::error_code ec;
        fs::rename(pathDatabase, pathDatabaseBak, ec);
        if (!ec) LogFormatted("Moved old %s to %s. Retrying.\n", pathDatabase.string(), pathDatabaseBak.string());
        if (!walletDbEnv.Open(pathDataDir))
            return ReportInitError(
                FormatString(TranslateString("Error initializing wallet database environment %s!"), strDataDir));
    }
    // A salvage that lost records leaves its backup named by a marker: no
    // start goes on (and none makes a new wallet) until the user moves that
    // backup away or asks for the salvage again.
    const bool fSalvage = GetOptionBool("-salvagewallet", false);
    // A file that is salvaged is damaged: its copy does not join the
    // backups. A start that ends before its wallet loads drops the copy at
    // its shutdown.
    if (fSalvage) DropWalletStartBackup();
    CSalvageReport pending;
    if (CWalletDB::PendingSalvage(walletDbEnv, strWalletFile, pending) && !fSalvage)
        return ReportInitError(SalvageFailedText(pending, strWalletFile, strDataDir));
    if (fSalvage) SetApartBeforeSalvage(strWalletFile);
    // A failed salvage says so rather than ending start-up without a word.
    if (fSalvage && !CWalletDB::Recover(walletDbEnv, strWalletFile, true, &walletSalvage))
        return ReportInitError(SalvageFailedText(walletSalvage, strWalletFile, strDataDir));
    if (fs::exists(pathDataDir / strWalletFile)) {
        const CDBEnv::VerifyResult nVerify = walletDbEnv.Verify(strWalletFile, RecoverWalletFile);
        if (nVerify != CDBEnv::DBVERIFY_OK) DropWalletStartBackup();
        if (nVerify == CDBEnv::DBVERIFY_RECOVERED)
            ReportInitWarning(FormatString(
                TranslateString("Warning: wallet.dat corrupt, data salvaged! Original wallet.dat saved as %s in %s; "
                                "if your balance or transactions are incorrect you should restore from a backup."),
                walletSalvage.strBackup, strDataDir));
        if (nVerify == CDBEnv::DBVERIFY_RECOVER_FAILED) {
            // The marker names the backup; the salvage just run tells what
            // it lost and why it did not succeed.
            CWalletDB::PendingSalvage(walletDbEnv, strWalletFile, pending);
            pending.fMasterKeyLost = walletSalvage.fMasterKeyLost;
            pending.failure = walletSalvage.failure;
            return ReportInitError(SalvageFailedText(pending, strWalletFile, strDataDir));
        }
    }
    return true;
}

// Phase 9, steps 1 to 5: wallet backups and the resync deletions.
static void InitWalletFiles(const std::string& strWalletFile)
{
    const fs::path pathDataDir = GetDataDirectory(true);
    pWalletStartBackup = std::make_unique<CWalletStartBackup>(
        pathDataDir, strWalletFile, static_cast<int>(std::min<int64_t>(GetOptionInt("-createwalletbackups", 10), 10)));
    pWalletStartBackup->Take();
    if (GetOptionBool("-resync", false)) {
        uiSignals.InitProgressMessage(TranslateString("Preparing for resync..."));
        LogFormatted("Deleting blockchain folders blocks, chainstate and sporks\n");
        try {
            for (const char* pszDir : {"blocks", "chainstate", "sporks"}) {
                fs::path pathDir = pathDataDir / pszDir;
                if (fs::exists(pathDir)) {
                    fs::remove_all(pathDir);
                    LogFormatted("-resync: folder deleted: %s\n", pathDir.string());
                }
            }
        } catch (const fs::filesystem_error& e) {
            LogFormatted("Failed to delete blockchain folders %s\n", e.what());
        }
    }
}

// Resolves a proxy option's value (default port 9050) into a proxy setting;
// false when it does not resolve to a valid address.
static bool ResolveProxyOption(const std::string& strValue, bool fRandomize, proxyType& proxyRet)
{
    CService addrProxy;
    if (!ResolveService(strValue.c_str(), addrProxy, 9050, fAllowNameLookup)) return false;
    proxyRet = proxyType(addrProxy, fRandomize);
    return proxyRet.IsValid();
}

// Flags of Bind.
enum BindFlags {
    BIND_NONE = 0,
    BIND_EXPLICIT = 1 << 0,     // bind even when the address's network is limited
    BIND_REPORT_ERROR = 1 << 1, // a failure is shown to the user
    BIND_WHITELIST = 1 << 2,    // peers accepted here are whitelisted
};

// Opens a listening socket; false, with the reason shown when asked for,
// when it could not.
static bool Bind(const CService& addr, unsigned int nFlags)
{
    if (!(nFlags & BIND_EXPLICIT) && IsNetworkLimited(addr)) return false;
    std::string strError;
    if (!BindListenPort(addr, strError, (nFlags & BIND_WHITELIST) != 0)) {
        if (nFlags & BIND_REPORT_ERROR) return ReportInitError(strError);
        return false;
    }
    return true;
}

// Phase 10: network options applied to the peer layer, listening sockets,
// manual local addresses and seed nodes. The peer threads start in phase 15.
static bool InitNetworkOptions()
{
    if (mapOptions.count("-onlynet")) {
        std::set<enum Network> setNets;
        for (const std::string& strNet : mapMultiOptions["-onlynet"]) {
            enum Network net = ParseNetwork(strNet);
            if (net == NET_UNROUTABLE)
                return ReportInitError(
                    FormatString(TranslateString("Unknown network specified in -onlynet: '%s'"), strNet));
            setNets.insert(net);
        }
        for (int n = 0; n < NET_MAX; n++) {
            if (!setNets.count(static_cast<enum Network>(n))) SetNetworkLimited(static_cast<enum Network>(n));
        }
    }
    for (const std::string& strSubnet : mapMultiOptions["-whitelist"]) {
        CNetSubnet subnet(strSubnet);
        if (!subnet.IsValid())
            return ReportInitError(
                FormatString(TranslateString("Invalid netmask specified in -whitelist: '%s'"), strSubnet));
        AddWhitelistSubnet(subnet);
    }

    fAllowNameLookup = GetOptionBool("-dns", true);
    const bool fRandomize = GetOptionBool("-proxyrandomize", true);
    const std::string strProxy = GetOptionString("-proxy", "");
    if (!strProxy.empty() && strProxy != "0") {
        proxyType proxy;
        if (!ResolveProxyOption(strProxy, fRandomize, proxy))
            return ReportInitError(
                FormatString(TranslateString("Invalid -proxy address or hostname: '%s'"), strProxy));
        SetProxy(NET_IPV4, proxy);
        SetProxy(NET_IPV6, proxy);
        SetProxy(NET_TOR, proxy);
        SetNameResolutionProxy(proxy);
        SetNetworkReachable(NET_TOR);
    }
    const std::string strOnion = GetOptionString("-onion", "");
    if (strOnion == "0") SetNetworkReachable(NET_TOR, false);
    if (!strOnion.empty() && strOnion != "0") {
        proxyType proxy;
        if (!ResolveProxyOption(strOnion, fRandomize, proxy))
            return ReportInitError(
                FormatString(TranslateString("Invalid -onion address or hostname: '%s'"), strOnion));
        SetProxy(NET_TOR, proxy);
        SetNetworkReachable(NET_TOR);
    }

    fListen = GetOptionBool("-listen", true);
    fDiscover = GetOptionBool("-discover", true);
    const int nPort = GetOptionInt("-port", Params().DefaultPort());
    if (fListen) {
        bool fBound = false;
        if (mapOptions.count("-bind") || mapOptions.count("-whitebind")) {
            for (const std::string& strBind : mapMultiOptions["-bind"]) {
                CService addrBind;
                if (!ResolveService(strBind.c_str(), addrBind, nPort, false))
                    return ReportInitError(
                        FormatString(TranslateString("Cannot resolve -bind address: '%s'"), strBind));
                fBound |= Bind(addrBind, BIND_EXPLICIT | BIND_REPORT_ERROR);
            }
            for (const std::string& strBind : mapMultiOptions["-whitebind"]) {
                CService addrBind;
                if (!ResolveService(strBind.c_str(), addrBind, 0, false))
                    return ReportInitError(
                        FormatString(TranslateString("Cannot resolve -whitebind address: '%s'"), strBind));
                if (addrBind.GetPort() == 0)
                    return ReportInitError(
                        FormatString(TranslateString("Need to specify a port with -whitebind: '%s'"), strBind));
                fBound |= Bind(addrBind, BIND_EXPLICIT | BIND_REPORT_ERROR | BIND_WHITELIST);
            }
        } else {
            struct in_addr inaddrAny;
            inaddrAny.s_addr = INADDR_ANY;
            const bool fBoundIPv6 = Bind(CService(in6addr_any, PortFromInt(nPort)), BIND_NONE);
            fBound |= fBoundIPv6;
            fBound |= Bind(CService(inaddrAny, PortFromInt(nPort)), fBoundIPv6 ? BIND_NONE : BIND_REPORT_ERROR);
        }
        if (!fBound)
            return ReportInitError(TranslateString("Failed to listen on any port. Use -listen=0 if you want this."));
    }
    for (const std::string& strAddr : mapMultiOptions["-externalip"]) {
        CService addrLocal(strAddr, nPort, fAllowNameLookup);
        if (!addrLocal.IsValid())
            return ReportInitError(
                FormatString(TranslateString("Cannot resolve -externalip address: '%s'"), strAddr));
        AddLocal(addrLocal, LOCAL_MANUAL);
    }
    for (const std::string& strDest : mapMultiOptions["-seednode"])
        AddOneShotConnection(strDest);
    return true;
}

// Deletes the coins views and the databases, top first; each pointer is
// left null. The caller holds cs_main.
static void DeleteChainStateViews()
{
    delete pcoinsTip;
    pcoinsTip = nullptr;
    delete pCoinsErrorCatcher;
    pCoinsErrorCatcher = nullptr;
    delete pCoinsDBView;
    pCoinsDBView = nullptr;
    delete pBlockIndexDB;
    pBlockIndexDB = nullptr;
    delete pSporkStore;
    pSporkStore = nullptr;
}

// Phase 11, step 2: block files of the old flat layout become hard links in
// "blocks"; true when any was linked (which calls for a reindex).
static bool UpgradeBlockFileLayout(const fs::path& pathDataDir)
{
    const fs::path pathBlocks = pathDataDir / "blocks";
    if (fs::exists(pathBlocks)) return false;
    fs::create_directories(pathBlocks);
    bool fLinked = false;
    for (unsigned int i = 1; i < 10000; i++) {
        fs::path source = pathDataDir / FormatString("blk%04u.dat", i);
        if (!fs::exists(source)) break;
        fs::path dest = pathBlocks / FormatString("blk%05u.dat", i - 1);
        try {
            fs::create_hard_link(source, dest);
            LogFormatted("Hardlinked %s -> %s\n", source.string(), dest.string());
            fLinked = true;
        } catch (const fs::filesystem_error& e) {
            LogFormatted("Error hardlinking blk%04u.dat : %s\n", i, e.what());
            break;
        }
    }
    return fLinked;
}

// Opens the spork database and loads the stored sporks; false (reported)
// when either fails. A rebuild of the block databases does not touch it, so
// the message says what does: the store only keeps what peers send, and a
// node without it asks its peers for the sporks again.
static bool LoadSporkDatabase()
{
    try {
        {
            LOCK(cs_main);
            pSporkStore = new CSporkStore(0, false, false);
        }
        uiSignals.InitProgressMessage(TranslateString("Loading sporks..."));
        LoadSporksFromDB();
    } catch (const std::exception& e) {
        LogFormatted("%s: %s\n", "LoadSporkDatabase", e.what());
        return ReportInitError(
            TranslateString("Error opening spork database") + ".\n\n" +
            FormatString(TranslateString("If it is damaged, move the directory %s away and start again: the sporks "
                                         "are fetched from peers again."),
                         SporkStorePath().string()));
    }
    return true;
}

// After a load that could not open or read the databases: nothing is left
// for the shutdown to flush, since writing the half-loaded state (and the
// clean-shutdown flag) into a damaged database would only make it worse.
// Returns false.
static bool DropChainStateViews()
{
    LOCK(cs_main);
    ClearBlockIndex();
    DeleteChainStateViews();
    return false;
}

// One load of the block databases (phase 11, step 4); the load error, when
// there is one, goes into strLoadError. False with strLoadError empty means
// start-up must end at once (its message has been shown).
static bool LoadBlockDatabasesOnce(const CDatabaseCacheSizes& sizes, std::string& strLoadError)
{
    try {
        {
            LOCK(cs_main);
            ClearBlockIndex();
            DeleteChainStateViews();
        }
        if (!LoadSporkDatabase()) return DropChainStateViews();
        {
            LOCK(cs_main);
            pBlockIndexDB = new CBlockIndexDB(sizes.nBlockIndex, false, fReindexing);
            pCoinsDBView = new CCoinsViewDB(sizes.nCoinsDB, false, fReindexing);
            pCoinsErrorCatcher = new CCoinsViewErrorCatcher(pCoinsDBView);
            pcoinsTip = new CCoinsViewCache(pCoinsErrorCatcher);
            if (fReindexing) pBlockIndexDB->WriteReindexing(true);
        }
        uiSignals.InitProgressMessage(TranslateString("Loading block index..."));
        std::string strDetail;
        bool fCorrupt = false;
        if (!LoadBlockIndex(strDetail, &fCorrupt)) {
            strLoadError = fCorrupt ? TranslateString("Corrupted block database detected")
                                    : FormatString("%s : %s", TranslateString("Error loading block database"),
                                                   strDetail);
            return DropChainStateViews();
        }
        {
            LOCK(cs_main);
            if (!mapBlockIndex.empty() && !mapBlockIndex.count(Params().HashGenesisBlock()))
                return ReportInitError(
                    TranslateString("Incorrect or no genesis block found. Wrong datadir for network?"));
        }
        if (!InitializeBlockDatabase()) {
            strLoadError = TranslateString("Error initializing block database");
            return false;
        }
        if (GetOptionBool("-txindex", DEFAULT_TXINDEX) != fTransactionIndex) {
            strLoadError = TranslateString("You need to rebuild the database using -reindex to change -txindex");
            return false;
        }
        uiSignals.InitProgressMessage(TranslateString("Verifying blocks..."));
        // -checklevel is refused at start-up, so the level is always 4.
        CChainVerifier verifier;
        if (!verifier.VerifyDB(pCoinsDBView, 4, static_cast<int>(GetOptionInt("-checkblocks", 100)))) {
            strLoadError = TranslateString("Corrupted block database detected");
            return false;
        }
    } catch (const leveldb_damaged_error& e) {
        // A database lost its CURRENT file or holds a damaged table: its
        // files are kept for the rebuild to replace.
        if (fDebug) LogFormatted("%s\n", e.what());
        strLoadError = TranslateString("Corrupted block database detected");
        return DropChainStateViews();
    } catch (const std::exception& e) {
        if (fDebug) LogFormatted("%s\n", e.what());
        strLoadError = TranslateString("Error opening block database");
        return DropChainStateViews();
    }
    return true;
}

// Phase 11: the block databases and the coins views over them, with one
// offer to rebuild them when a normal load fails.
static bool InitBlockDatabases()
{
    fReindexing = GetOptionBool("-reindex", false);
    if (UpgradeBlockFileLayout(GetDataDirectory(true))) fReindexing = true;
    const CDatabaseCacheSizes sizes =
        ComputeDatabaseCacheSizes(GetOptionInt("-dbcache", 100), GetOptionBool("-txindex", DEFAULT_TXINDEX));
    nCoinCacheEntries = sizes.nCoinsEntries;

    int64_t nStart = 0;
    while (true) {
        const bool fRebuild = fReindexing;
        std::string strLoadError;
        uiSignals.InitProgressMessage(TranslateString("Loading block index..."));
        nStart = GetTimeMilliseconds();
        if (LoadBlockDatabasesOnce(sizes, strLoadError)) break;
        if (strLoadError.empty()) return false;
        if (fRebuild) return ReportInitError(strLoadError);
        const bool fAgreed = uiSignals.ShowMessageBox(
            strLoadError + ".\n\n" + TranslateString("Do you want to rebuild the block database now?"), "",
            CUIInterface::MB_ERROR | CUIInterface::MB_BTN_ABORT);
        if (!fAgreed) {
            LogFormatted("Aborted block database rebuild. Exiting.\n");
            return false;
        }
        fReindexing = true;
        ClearShutdownRequest();
    }
    if (IsShutdownRequested()) {
        LogFormatted("Shutdown requested. Exiting.\n");
        return false;
    }
    LogFormatted(" block index %15dms\n", GetTimeMilliseconds() - nStart);
    return true;
}

static bool HasChainTip()
{
    LOCK(cs_main);
    return chainActive.Tip() != nullptr;
}

bool InitLocalMasternode()
{
    LogFormatted("IS MASTER NODE\n");
    strMasterNodeAddr = GetOptionString("-masternodeaddr", "");
    LogFormatted(" addr %s\n", strMasterNodeAddr);
    if (!strMasterNodeAddr.empty() && !CService(strMasterNodeAddr).IsValid())
        return ReportInitError("Invalid -masternodeaddr address: " + strMasterNodeAddr);

    SecureString strKey;
    if (mapOptions.count("-masternodeprivkey")) strKey = TakeSecretOption("-masternodeprivkey");
    if (strKey.empty())
        return ReportInitError(TranslateString(
            "You must specify a masternodeprivkey in the configuration. Please see documentation for help."));
    CKey key;
    CPubKey pubKey;
    std::string strError;
    if (!masternodeSigner.SetKey(strKey, strError, key, pubKey))
        return ReportInitError(TranslateString("Invalid masternodeprivkey. Please see documenation."));
    activeMasternode.SetMasternodeKeyText(strKey);
    LOCK(activeMasternode.cs);
    activeMasternode.pubKeyMasternode = pubKey;
    return true;
}

// Phase 14 step 7: the collaterals of "masternode.conf" are kept out of
// ordinary spending.
static void LockConfiguredCollaterals()
{
    CWalletInterface* pwallet = NodeWallet();
    if (!GetOptionBool("-mnconflock", true) || pwallet == nullptr) return;
    CCollateralWallet* pcollateral = CollateralWallet();
    LOCK(pwallet->WalletLock());
    LogFormatted("Locking Masternodes:\n");
    for (const CMasternodeConfEntry& entry : masternodeConfFile.vecEntries) {
        LogFormatted("  %s %s\n", entry.strTxHash, entry.strOutputIndex);
        int nIndex;
        // An index that does not convert is logged and skipped.
        if (!entry.castOutputIndex(nIndex)) continue;
        if (pcollateral) pcollateral->LockCoin(COutPoint(uint256(entry.strTxHash), static_cast<uint32_t>(nIndex)));
    }
}

// Phase 14: masternode, budget and payment caches and settings, and the
// maintenance thread.
static bool InitMasternodes(boost::thread_group& threadGroup)
{
    uiSignals.InitProgressMessage(TranslateString("Loading masternode cache..."));
    fMasternodeCachesLoaded = true;
    ReadMasternodeCache();
    uiSignals.InitProgressMessage(TranslateString("Loading budget cache..."));
    ReadBudgetCache();
    uiSignals.InitProgressMessage(TranslateString("Loading masternode payment cache..."));
    ReadPaymentVoteCache();

    fRunMasternode = GetOptionBool("-masternode", false);
    if (!fTransactionIndex && (fRunMasternode || masternodeConfFile.GetCount() >= 0))
        return ReportInitError("Enabling Masternode support requires turning on transaction indexing."
                               "Please add txindex=1 to your configuration and start with -reindex");
    if (fRunMasternode && !InitLocalMasternode()) return false;
    strBudgetMode = GetOptionString("-budgetvotemode", "auto");
    LockConfiguredCollaterals();
    fEnableVelorTX = GetOptionBool("-enablevelortx", fEnableVelorTX);
    nVelorTXDepth = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(60, GetOptionInt("-velortxdepth", nVelorTXDepth))));
    fLiteMode = GetOptionBool("-litemode", false);
    if (fRunMasternode && fLiteMode) return ReportInitError("You can not start a masternode in litemode");
    LogFormatted("fLiteMode %d\n", fLiteMode.load());
    LogFormatted("nVelorTXDepth %d\n", nVelorTXDepth);
    LogFormatted("Budget Mode %s\n", strBudgetMode);
    masternodeSigner.SetCollateralAddress(Params().MixingPoolDummyAddress());
    threadGroup.create_thread(&ThreadMasternodePool);
    return true;
}

void RegisterUpperLayers()
{
    RegisterPeerInterface(&netChainPeers);
    RegisterMasternodeHooks();
    RegisterMasternodeRPCCommands(rpcCommandTable);
    RegisterWalletRPCCommands(rpcCommandTable);
}

// The load error of a wallet whose key records do not all load, with what
// recovers it: the salvage of its keys alone, or a backup.
static std::string WalletCorruptText()
{
    std::string strText = TranslateString("Error loading wallet.dat: Wallet corrupted") + ".";
    if (!walletSalvage.strBackup.empty())
        strText += " " + FormatString(TranslateString("The file as it was before this start's salvage is kept as %s "
                                                       "in %s."),
                                       walletSalvage.strBackup, GetDataDirectory(true).string());
    if (GetOptionBool("-salvagewallet", false))
        return strText + " " + TranslateString("Restore the wallet from a backup.");
    return strText + " " + TranslateString("Start with -salvagewallet to keep only the keys that can be read (the "
                                           "file is kept as a backup), or restore the wallet from a backup.");
}

// Phase 12, steps 1 (the zap) and 2 to 3: loads the wallet, collecting what
// ends start-up later; false for what ends it at once.
static bool LoadWalletFile(const std::string& strWalletFile, std::vector<CWalletTx>& vWtxZapped,
                           std::ostringstream& strErrors, bool& fFirstRun, int64_t& nStart)
{
    if (GetOptionBool("-zapwallettxes", false)) {
        uiSignals.InitProgressMessage(TranslateString("Zapping all transactions from wallet..."));
        pwalletMain = new CWallet(strWalletFile);
        // A failed zap is reported on the console too, not only in the log.
        if (pwalletMain->EraseAllTransactions(vWtxZapped) != WALLET_LOAD_OK)
            return ReportInitError(TranslateString("Error loading wallet.dat: Wallet corrupted"));
        delete pwalletMain;
        pwalletMain = nullptr;
    }

    uiSignals.InitProgressMessage(TranslateString("Loading wallet..."));
    nStart = GetTimeMilliseconds();
    fFirstRun = true;
    pwalletMain = new CWallet(strWalletFile);
    const WalletLoadStatus nLoadStatus = pwalletMain->LoadWallet(fFirstRun);
    // Only a file that loaded as it stood joins the backups. One that lost
    // keys or its master key joins them once the backups that may still
    // hold what it lost are set apart.
    fs::path pathSetApart;
    if (nLoadStatus == WALLET_LOAD_OK && pWalletStartBackup &&
        pWalletStartBackup->SetApartBeforeLoss(static_cast<unsigned int>(pwalletMain->setKeysUnreadable.size()),
                                               pwalletMain->fMasterKeyMissing,
                                               pathSetApart)) {
        if (!pathSetApart.empty())
            ReportInitWarning(FormatString(TranslateString("The backups of %s made before it lost keys are kept in "
                                                           "%s, where later starts never replace or remove them."),
                                           strWalletFile, pathSetApart.string()));
        const fs::path pathBackup = pWalletStartBackup->Keep();
        if (!pathBackup.empty()) LogFormatted("Wallet backed up to %s\n", pathBackup.string());
    }
    DropWalletStartBackup();
    switch (nLoadStatus) {
    case WALLET_LOAD_OK:
        break;
    case WALLET_LOAD_CORRUPT:
        strErrors << WalletCorruptText() << "\n";
        break;
    case WALLET_LOAD_NONCRITICAL_ERROR:
        if (pwalletMain->setKeysUnreadable.empty())
            ReportInitWarning(TranslateString("Warning: error reading wallet.dat! All keys read correctly, but "
                                              "transaction data or address book entries might be missing or "
                                              "incorrect."));
        break;
    case WALLET_LOAD_TOO_NEW:
        strErrors << TranslateString("Error loading wallet.dat: Wallet requires newer version of KLQCOIN") << "\n";
        break;
    case WALLET_LOAD_NEED_REWRITE:
        strErrors << TranslateString("Wallet needed to be rewritten: restart KLQCOIN to complete") << "\n";
        LogFormatted("%s", strErrors.str());
        return ReportInitError(strErrors.str());
    default:
        strErrors << TranslateString("Error loading wallet.dat") << "\n";
        break;
    }
    // Keys lost in a salvage are never passed over in silence. The load
    // counts them over the file's records as the salvage did over the
    // records it wrote, so the salvage's start and every later one tell
    // the same number.
    const unsigned int nKeysLost = static_cast<unsigned int>(pwalletMain->setKeysUnreadable.size());
    if (nKeysLost > 0)
        ReportInitWarning(FormatString(TranslateString("%u keys could not be read: wallet.dat names them, but their "
                                                       "key records are lost or damaged; debug.log lists their "
                                                       "addresses, which are no longer this wallet's: coins sent "
                                                       "to them cannot be spent from it; keys whose every record "
                                                       "was lost cannot be counted, so more may be missing; "
                                                       "restore the wallet from a backup to get them back."),
                                       nKeysLost));
    // As are encrypted keys that no passphrase can open.
    if (pwalletMain->fMasterKeyMissing) ReportInitWarning(MasterKeyMissingText(strWalletFile));
    return true;
}

// Phase 12, steps 4 and 5: the upgrade or version ceiling, and a new
// wallet's default key and best block.
static void UpgradeWallet(bool fFirstRun, std::ostringstream& strErrors)
{
    if (GetOptionBool("-upgradewallet", fFirstRun)) {
        int nMaxVersion = static_cast<int>(GetOptionInt("-upgradewallet", 0));
        if (nMaxVersion == 0) {
            LogFormatted("Performing wallet upgrade to %i\n", WALLET_FEATURE_LATEST);
            nMaxVersion = CLIENT_VERSION_NUMBER;
            pwalletMain->SetMinVersion(WALLET_FEATURE_LATEST);
        } else {
            LogFormatted("Allowing wallet upgrade up to %i\n", nMaxVersion);
        }
        if (nMaxVersion < pwalletMain->GetVersion()) strErrors << TranslateString("Cannot downgrade wallet") << "\n";
        pwalletMain->SetMaxVersion(nMaxVersion);
    }
    if (fFirstRun) {
        AddRandomSeedPeriodic();
        CPubKey newDefaultKey;
        if (pwalletMain->TakeKeyFromPool(newDefaultKey)) {
            // A default key that was not stored would make the next start a
            // first run again: reported like a failed address-book entry.
            if (!pwalletMain->SetDefaultKey(newDefaultKey) ||
                !pwalletMain->SetAddressBook(newDefaultKey.GetID(), "", "receive"))
                strErrors << TranslateString("Cannot write default address") << "\n";
        }
        LOCK(cs_main);
        pwalletMain->OnBestChain(chainActive.MakeLocator(chainActive.Tip()));
    }
}

// The rescan that a salvage owes is done once what it found is in the
// file: every transaction of the wallet, and the tip as the
// best block. Only then does the file stop owing it.
static void SettleOwedRescan(const std::string& strWalletFile)
{
    LOCK2(cs_main, pwalletMain->cs_wallet);
    CWalletDB walletdb(strWalletFile);
    CBlockLocator locator;
    bool fWritten = walletdb.ReadBestBlock(locator) && FindLocatorFork(chainActive, locator) == chainActive.Tip();
    for (auto it = pwalletMain->mapWallet.begin(); fWritten && it != pwalletMain->mapWallet.end(); ++it)
        fWritten = walletdb.Exists(std::make_pair(std::string("tx"), it->first));
    if (fWritten && walletdb.EraseRescanPending())
        LogFormatted("The rescan owed since the wallet's salvage is done\n");
    else
        LogFormatted("The rescan owed since the wallet's salvage is not all written; the next start rescans\n");
}

// Phase 12, steps 8 and 9: the rescan from the wallet's best block (or the
// first block with -rescan, or when a salvage owes it), and the
// zapped transactions' metadata.
static void RescanWallet(const std::string& strWalletFile, const std::vector<CWalletTx>& vWtxZapped,
                         std::ostringstream& strErrors)
{
    const CBlockIndex* pindexRescan;
    const CBlockIndex* pindexTip;
    bool fRescanOwed;
    {
        LOCK(cs_main);
        pindexTip = chainActive.Tip();
        pindexRescan = pindexTip;
        CWalletDB walletdb(strWalletFile);
        fRescanOwed = walletdb.IsRescanPending();
        if (fRescanOwed) LogFormatted("The wallet was salvaged; it owes a rescan from the first block\n");
        if (GetOptionBool("-rescan", false) || fRescanOwed) {
            pindexRescan = chainActive.Genesis();
        } else {
            CBlockLocator locator;
            pindexRescan = walletdb.ReadBestBlock(locator) ? FindLocatorFork(chainActive, locator) : chainActive.Genesis();
        }
    }
    if (pindexTip == nullptr || pindexTip == pindexRescan || pindexRescan == nullptr) return;

    uiSignals.InitProgressMessage(TranslateString("Rescanning..."));
    LogFormatted("Rescanning last %i blocks (from block %i)...\n", pindexTip->nHeight - pindexRescan->nHeight,
                 pindexRescan->nHeight);
    const int64_t nStart = GetTimeMilliseconds();
    // A block that cannot be read would leave its transactions out unseen.
    const bool fScanned = pwalletMain->RescanChain(pindexRescan, true) >= 0;
    if (!fScanned)
        strErrors << TranslateString("The wallet rescan stopped at a block that cannot be read from disk; "
                                     "restart with -reindex")
                  << "\n";
    LogFormatted(" rescan      %15dms\n", GetTimeMilliseconds() - nStart);
    {
        LOCK(cs_main);
        pwalletMain->OnBestChain(chainActive.MakeLocator(chainActive.Tip()));
    }
    nWalletDBUpdateCount++;
    if (fRescanOwed && fScanned) SettleOwedRescan(strWalletFile);

    if (GetOptionBool("-zapwallettxes", false) && GetOptionString("-zapwallettxes", "1") != "2")
        pwalletMain->RestoreZappedMetadata(vWtxZapped);
}

// Phase 12 with the wallet enabled; false when start-up ends at once.
static bool InitWallet(const std::string& strWalletFile, std::ostringstream& strErrors)
{
    std::vector<CWalletTx> vWtxZapped;
    bool fFirstRun = true;
    int64_t nStart = 0;
    if (!LoadWalletFile(strWalletFile, vWtxZapped, strErrors, fFirstRun, nStart)) return false;
    UpgradeWallet(fFirstRun, strErrors);
    LogFormatted("%s", strErrors.str());
    LogFormatted(" wallet      %15dms\n", GetTimeMilliseconds() - nStart);
    AttachValidationListener(pwalletMain);
    RescanWallet(strWalletFile, vWtxZapped, strErrors);
    return true;
}

bool AppInit2(boost::thread_group& threadGroup, CScheduler& scheduler)
{
    fNodeStarted = false;
    RegisterUpperLayers();

    // Phase 1
    if (!InitProcess()) return false;

    // Phase 2
    ApplyParameterInteraction();
    if (mapOptions.count("-reservebalance")) {
        CAmount nReserve = 0;
        if (!ParseAmountText(mapOptions["-reservebalance"], nReserve))
            return ReportInitError(TranslateString("Invalid amount for -reservebalance=<amount>"));
        nReserveBalance = nReserve;
    }

    // Phase 3
    const int nBindOptions = int(mapOptions.count("-bind")) + int(mapOptions.count("-whitebind"));
    nConnectionLimit = ComputeConnectionLimit(GetOptionInt("-maxconnections", 125), nBindOptions);
    const int nDescriptors = RaiseOpenFileLimit(nConnectionLimit + RESERVED_FILE_DESCRIPTORS);
    if (nDescriptors < RESERVED_FILE_DESCRIPTORS)
        return ReportInitError(TranslateString("Not enough file descriptors available."));
    nConnectionLimit = std::min(nConnectionLimit, nDescriptors - RESERVED_FILE_DESCRIPTORS);
    nMaxConnections = nConnectionLimit;

    // Phase 4
    if (!InitDebugSwitches()) return false;

    // Phase 5
    mempool.SetConsistencyChecks(GetOptionBool("-checkmempool", Params().DefaultConsistencyChecks()));
    fCheckBlockIndex = GetOptionBool("-checkblockindex", Params().DefaultConsistencyChecks());
    fCheckpointsEnabled = GetOptionBool("-checkpoints", true);
    nScriptCheckThreadCount =
        ComputeScriptCheckThreads(GetOptionInt("-par", 0), static_cast<int>(std::thread::hardware_concurrency()));
    fServer = GetOptionBool("-server", false);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool fDisableWallet = GetOptionBool("-disablewallet", false);
    if (fDisableWallet && SoftSetBoolOption("-staking", false))
        LogFormatted("AppInit2 : parameter interaction: wallet functionality not enabled -> setting -staking=0\n");
    int64_t nTimeout = GetOptionInt("-timeout", 5000);
    nConnectTimeout = static_cast<int>(nTimeout <= 0 ? 5000 : std::min<int64_t>(nTimeout, 1 << 30));
    if (!InitFees()) return false;
    nTxConfirmTarget = static_cast<int>(GetOptionInt("-txconfirmtarget", 1));
    bSpendZeroConfChange = GetOptionBool("-spendzeroconfchange", false);
    fDisableSystemNotifications = GetOptionBool("-disablesystemnotifications", false);
    fSendFreeTransactions = GetOptionBool("-sendfreetransactions", false);
    const std::string strWalletFile = GetOptionString("-wallet", "wallet.dat");
    fPermitBareMultisig = GetOptionBool("-permitbaremultisig", true);
    nMaxNullDataBytes = static_cast<unsigned int>(GetOptionInt("-datacarriersize", nMaxNullDataBytes));
    fProcessAlerts = GetOptionBool("-alerts", true);
    if (GetOptionBool("-peerbloomfilters", true)) nLocalServices |= NODE_BLOOM;

    // Phase 6
    if (!RunStartupSelfTests())
        return ReportInitError(TranslateString("Initialization sanity check failed. KLQCOIN is shutting down."));
    const std::string strDataDir = GetDataDirectory(true).string();
    fs::path pathWallet(strWalletFile);
    if (strWalletFile != pathWallet.stem().string() + pathWallet.extension().string())
        return ReportInitError(
            FormatString(TranslateString("Wallet %s resides outside data directory %s"), strWalletFile, strDataDir));

    // Phases 7 and 8
    if (!InitDataDirectory(strDataDir, nDescriptors)) return false;
    // A salvage killed while its copy of the wallet file existed left that
    // copy, private keys and all, in the data directory: whatever this start
    // goes on to do, it does not keep it.
    RemoveSalvageCopy(GetDataDirectory(true), strWalletFile);
    if (!InitWorkerThreads(threadGroup, scheduler)) return false;

    // Phase 9
    if (!fDisableWallet) {
        InitWalletFiles(strWalletFile);
        if (!InitWalletDatabase(strWalletFile)) return false;
    }

    // Phase 10
    ConnectPeerEventHandlers(GetPeerEventSignals());
    if (!InitNetworkOptions()) return false;
    pZMQInterface = CZMQNotificationInterface::CreateFromOptions(mapOptions);
    if (pZMQInterface) AttachValidationListener(pZMQInterface);

    // Phase 11
    if (!InitBlockDatabases()) return false;
    {
        // The file closes when this block ends; a missing or bad file leaves
        // the estimator empty. The file cannot have seen a block above the
        // best one the index knows (unless the index is being rebuilt).
        const fs::path pathEstimates = GetDataDirectory(true) / "fee_estimates.dat";
        CAutoFile fileEstimates(fopen(pathEstimates.c_str(), "rb"), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        int nMaxHeight = std::numeric_limits<int>::max();
        if (!fReindexing) {
            LOCK(cs_main);
            nMaxHeight = 0;
            for (const auto& entry : mapBlockIndex)
                nMaxHeight = std::max(nMaxHeight, entry.second->nHeight);
        }
        if (!fileEstimates.IsNull() && !mempool.ReadFeeEstimates(fileEstimates, nMaxHeight)) {
            LogFormatted("Failed to read fee estimates from %s; starting with empty estimates\n",
                         pathEstimates.string());
            mempool.ForgetFeeEstimates();
        }
        fFeeEstimatesLoaded = true;
    }

    // Phase 12
    // Load errors that end start-up only once the rest is set up.
    std::ostringstream strErrors;
    if (fDisableWallet) {
        pwalletMain = nullptr;
        LogFormatted("Wallet disabled!\n");
    } else if (!InitWallet(strWalletFile, strErrors)) {
        return false;
    }
    RegisterNodeWallet(pwalletMain);
    RegisterWalletCollaterals(pwalletMain);

    // Phase 13
    if (mapOptions.count("-blocknotify")) uiSignals.NotifyNewBlockTip.connect(RunBlockNotifyCommand);
    std::vector<fs::path> vImportFiles;
    for (const std::string& strFile : mapMultiOptions["-loadblock"]) vImportFiles.push_back(strFile);
    {
        CValidationState state;
        if (!ActivateBestChainAtStartUp(state)) strErrors << "Failed to connect best block";
    }
    threadGroup.create_thread([vImportFiles] { BlockImportThread(vImportFiles); });
    if (!HasChainTip()) {
        LogFormatted("Waiting for genesis block to be imported...\n");
        while (!fShutdownRequested && !HasChainTip()) SleepMilliseconds(10);
    }

    // Phase 14
    if (!InitMasternodes(threadGroup)) return false;

    // Phase 15
    if (!HasEnoughDiskSpace(0)) return false;
    if (!strErrors.str().empty()) return ReportInitError(strErrors.str());
    AddRandomSeedPeriodic();
    {
        LOCK(cs_main);
        LogFormatted("mapBlockIndex.size() = %u\n", mapBlockIndex.size());
        LogFormatted("chainActive.Height() = %d\n", chainActive.Height());
    }
    {
        size_t nKeyPool = 0, nWalletTx = 0, nAddressBook = 0;
        if (pwalletMain != nullptr) {
            LOCK(pwalletMain->cs_wallet);
            nKeyPool = pwalletMain->setKeyPool.size();
            nWalletTx = pwalletMain->mapWallet.size();
            nAddressBook = pwalletMain->mapAddressBook.size();
        }
        LogFormatted("setKeyPool.size() = %u\n", static_cast<unsigned int>(nKeyPool));
        LogFormatted("mapWallet.size() = %u\n", static_cast<unsigned int>(nWalletTx));
        LogFormatted("mapAddressBook.size() = %u\n", static_cast<unsigned int>(nAddressBook));
    }
    if (GetOptionBool("-listenonion", DEFAULT_LISTEN_ONION)) StartTorControl(threadGroup);
    StartNetworking(threadGroup, scheduler);
    if (pwalletMain != nullptr)
        StartMiningThreads(GetOptionBool("-gen", false), pwalletMain,
                           static_cast<int>(GetOptionInt("-genproclimit", 1)));
    // From here on the node takes commands: a shutdown asked for from now on
    // ends a node that started, not an interrupted start-up.
    const bool fInterrupted = fShutdownRequested;
    if (!fInterrupted) fNodeStarted = true;
    SetRPCWarmupFinished();
    uiSignals.InitProgressMessage(TranslateString("Done loading"));
    if (pwalletMain != nullptr) {
        pwalletMain->ReacceptWalletTransactions();
        threadGroup.create_thread([strWalletFile] { WalletFlushThread(strWalletFile); });
    }
    return !fInterrupted;
}

// ---------------------------------------------------------------------------
// Shutdown

void PrepareShutdown()
{
    fShutdownRequested = true;
    fShutdownPrepared = true;
    LogFormatted("%s: In progress...\n", "PrepareShutdown");
    static CLockableSection cs_Shutdown;
    TRY_LOCK(cs_Shutdown, lockShutdown);
    if (!lockShutdown) return;

    SetThreadName("KLQCOIN-shutoff");
    mempool.AddToUpdateCounter(1);
    StopRPCThreads();
    if (pwalletMain != nullptr) walletDbEnv.Flush(false);
    // The miner threads have ended when this returns, before the wallet goes.
    StartMiningThreads(false, nullptr, 0);
    StopNode();
    InterruptTorControl();
    StopTorControl();
    DisconnectPeerEventHandlers(GetPeerEventSignals());
    if (fMasternodeCachesLoaded) {
        SaveMasternodeCache();
        SaveBudgetCache();
        SavePaymentVoteCache();
        fMasternodeCachesLoaded = false;
    }
    if (fFeeEstimatesLoaded) {
        const fs::path pathEstimates = GetDataDirectory(true) / "fee_estimates.dat";
        CAutoFile fileEstimates(fopen(pathEstimates.c_str(), "wb"), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        if (!fileEstimates.IsNull())
            mempool.WriteFeeEstimates(fileEstimates);
        else
            LogFormatted("%s: Failed to write fee estimates to %s\n", "PrepareShutdown", pathEstimates);
        fFeeEstimatesLoaded = false;
    }
    {
        LOCK(cs_main);
        if (pcoinsTip) {
            // A database that fails now is reported; the teardown goes on.
            try {
                FlushChainStateNow();
                pBlockIndexDB->WriteFlag("shutdown", true);
            } catch (const std::exception& e) {
                LogFormatted("%s: %s\n", "PrepareShutdown", e.what());
            }
        }
        DeleteChainStateViews();
    }
    if (pwalletMain != nullptr) walletDbEnv.Flush(true);
    if (pZMQInterface) {
        DetachValidationListener(pZMQInterface);
        delete pZMQInterface;
        pZMQInterface = nullptr;
    }
    // A pid file that cannot be removed is reported; the teardown goes on.
    boost::system::error_code ec;
    fs::remove(GetPidFilePath(), ec);
    if (ec) LogFormatted("%s: Unable to remove pid file %s: %s\n", "PrepareShutdown", GetPidFilePath(), ec.message());
    DetachAllValidationListeners();
}

void Shutdown()
{
    if (!fShutdownPrepared) PrepareShutdown();
    // A start that ended before its wallet loaded leaves no copy behind.
    DropWalletStartBackup();
    RegisterWalletCollaterals(nullptr);
    RegisterNodeWallet(nullptr);
    delete pwalletMain;
    pwalletMain = nullptr;
    LogFormatted("%s: done\n", "Shutdown");
}

// ---------------------------------------------------------------------------
// Block import and block notification

// Marks the node as importing blocks for as long as it lives.
class CImportingNow
{
public:
    CImportingNow()
    {
        assert(!fImportingBlocks);
        fImportingBlocks = true;
    }
    ~CImportingNow()
    {
        assert(fImportingBlocks);
        fImportingBlocks = false;
    }
    CImportingNow(const CImportingNow&) = delete;
    CImportingNow& operator=(const CImportingNow&) = delete;
};

// The import proper; an interruption ends it between two block records.
static void ImportBlocks(const std::vector<fs::path>& vImportFiles)
{
    if (fReindexing) {
        CImportingNow importing;
        for (int nFile = 0;; nFile++) {
            CBlockFilePos pos(nFile, 0);
            if (!fs::exists(BlockFilePath(pos, "blk"))) break;
            FILE* file = OpenBlockFile(pos, true);
            if (!file) break;
            LogFormatted("Reindexing block file blk%05u.dat...\n", static_cast<unsigned int>(nFile));
            LoadExternalBlockFile(file, &pos);
        }
        pBlockIndexDB->WriteReindexing(false);
        fReindexing = false;
        LogFormatted("Reindexing finished\n");
        // No usable block files leave the index empty: it gets the genesis
        // block now.
        InitializeBlockDatabase();
    }

    const fs::path pathBootstrap = GetDataDirectory(true) / "bootstrap.dat";
    if (fs::exists(pathBootstrap)) {
        FILE* file = fopen(pathBootstrap.c_str(), "rb");
        if (file) {
            CImportingNow importing;
            LogFormatted("Importing bootstrap.dat...\n");
            LoadExternalBlockFile(file);
            RenameFileOver(pathBootstrap, GetDataDirectory(true) / "bootstrap.dat.old");
        } else {
            LogFormatted("Warning: Could not open bootstrap file %s\n", pathBootstrap);
        }
    }

    for (const fs::path& path : vImportFiles) {
        FILE* file = fopen(path.c_str(), "rb");
        if (!file) {
            LogFormatted("Warning: Could not open blocks file %s\n", path);
            continue;
        }
        CImportingNow importing;
        LogFormatted("Importing blocks file %s...\n", path);
        LoadExternalBlockFile(file);
    }

    if (GetOptionBool("-stopafterblockimport", false)) {
        LogFormatted("Stopping after block import\n");
        // Asked for once the node has started, so that it ends as a node
        // that ran however soon the import is done; a start that fails
        // meanwhile interrupts the wait.
        while (!fNodeStarted) SleepMilliseconds(10);
        RequestShutdown();
    }
}

void BlockImportThread(std::vector<fs::path> vImportFiles)
{
    SetThreadName("KLQCOIN-loadblk");
    try {
        ImportBlocks(vImportFiles);
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (const std::exception& e) {
        ReportException(&e, "BlockImportThread");
    }
}

void RunBlockNotifyCommand(const uint256& hashNewTip)
{
    // The block is connected already; a thread that cannot start loses only
    // its notification.
    RunCommandDetached(FormatNotifyCommand(GetOptionString("-blocknotify", ""), hashNewTip), "RunBlockNotifyCommand");
}
