// Node start-up and shutdown: the ordered start of every node subsystem with
// its threads (AppInit2), the ordered teardown (PrepareShutdown, Shutdown),
// the option help, the block import thread and the block-notify command.
#ifndef KLQ_INIT_H
#define KLQ_INIT_H

#include "consensus/coins.h"

#include <boost/filesystem/path.hpp>
#include <boost/thread/thread.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CCoinsViewDB;
class CScheduler;
class uint256;
struct CSalvageReport;

// Who shows the option help: the daemon adds "-daemon", the GUI
// "-windowtitle" and the debug category "qt".
enum HelpMode {
    HMM_KLQCOIND = 0,
    HMM_KLQCOIN_QT = 1,
};

std::string BuildOptionsHelp(HelpMode mode);
std::string BuildLicenceText();

// Show a start-up failure (MB_ERROR) or warning (MB_WARNING) through
// uiSignals. The error form always answers false, the warning form true, so
// that a step can return the result directly.
bool ReportInitError(const std::string& strMessage);
bool ReportInitWarning(const std::string& strMessage);

// The refusal after a salvage of the wallet file that did not succeed: the
// backup it left, or that the damaged file kept its name and why: nothing
// could be read, or the cause to mend before starting again; and, when the
// salvage lost the master key, that what was read cannot be decrypted.
std::string SalvageFailedText(const CSalvageReport& report, const std::string& strWalletFile,
                              const std::string& strDataDir);

// Elliptic-curve, C library and C++ library self tests.
bool RunStartupSelfTests();

// A coins view that turns a database read error into a visible stop of the
// process, so that a damaged database never reads as "no such coins".
class CCoinsViewErrorCatcher : public CCoinsViewBacked
{
public:
    explicit CCoinsViewErrorCatcher(CCoinsView* view) : CCoinsViewBacked(view) {}
    bool ReadCoins(const uint256& txid, CCoins& coins) const override;
};

// The database caches that "-dbcache" (in MiB) buys.
struct CDatabaseCacheSizes {
    size_t nTotal;
    size_t nBlockIndex;
    size_t nCoinsDB;
    unsigned int nCoinsEntries; // in-memory coins entries at 300 bytes each
};
CDatabaseCacheSizes ComputeDatabaseCacheSizes(int64_t nDbCacheMB, bool fTxIndex);

// Script-check threads for "-par" on a machine with nCores hardware threads:
// 0 or less counts down from the cores; 1 or less means none, at most 16.
int ComputeScriptCheckThreads(int64_t nPar, int nCores);

// Connection limit from "-maxconnections" and the number of bind options
// present, before the descriptor limit is applied.
int ComputeConnectionLimit(int64_t nMaxConnections, int nBindOptions);

// File-creation mask: 077 unless fSysPerms, which restores the mask the
// process started with. Run before the first file is created.
void ApplyFileCreationMask(bool fSysPerms);

// The soft-set rules between options, each logged when it changed something.
void ApplyParameterInteraction();

// Takes the process-wide lock on "<dir>/.lock", waiting up to nWaitSeconds
// for another process to let go. The lock is held until the process ends.
// Throws when the lock file cannot be opened.
bool LockDataDirectory(const boost::filesystem::path& pathDataDir, int nWaitSeconds);

// Phase 14 step 5, with "-masternode": the local masternode's address and
// key. The key's option text goes into wiped memory and out of the option
// maps; false, reported, for a missing or invalid address or key.
bool InitLocalMasternode();

// Warnings about secrets given on the command line (visible to every local
// user) and about a configuration file that others may read.
void WarnAboutExposedSecrets();

// The start-time backup of the wallet file, kept in "backups" in two steps:
// Take copies the file aside before anything opens it; Keep, once the start
// has loaded the wallet without salvaging it, moves the copy into the
// rotation (under a name no other backup has) and removes all but the
// newest nKeep backups; Drop throws the copy away. A file that the start
// cannot open, verify or load thus never replaces or pushes out a backup.
// nKeep 0 or less makes no copy.
//
// The rotation orders backups by when they joined it: Keep stamps each one
// with that time, to the nanosecond, as its modification time (which a
// rename, or a copy that keeps times, keeps), later than every other
// backup's, also where the clock is coarse or was set back; equal times,
// of backups stamped elsewhere, go by name. The backup Keep made is never
// the one it removes.
//
// Backups of the file as it was before a salvage, or before it lost keys,
// are set apart: moved into a folder of their own under "backups", named
// after the wallet file, the reason and the time, which the rotation never
// looks into, so that backups of what is left never replace or remove them.
class CWalletStartBackup
{
public:
    CWalletStartBackup(const boost::filesystem::path& pathDataDir, const std::string& strWalletFile, int nKeep);
    // Creates the backups directory; false when no copy was taken.
    bool Take();
    // The name the copy joined the rotation under; empty when none did.
    boost::filesystem::path Keep();
    void Drop();
    // Moves every backup of the rotation into a new folder named with
    // strWhy, into pathFolder (left empty when the rotation held none).
    // False, logged, when a backup stays in the rotation.
    bool SetApart(const std::string& strWhy, boost::filesystem::path& pathFolder);
    // Before a backup of a wallet that lost keys (the keys its records name
    // without holding them, or its master key) joins the rotation: sets the
    // rotation's backups apart unless they share that loss, having been
    // made since it was first seen, and remembers the loss; a wallet that
    // lost nothing forgets it. False when the backups could not all be set
    // apart: the copy must not join them then.
    bool SetApartBeforeLoss(unsigned int nKeysLost, bool fMasterKeyLost, boost::filesystem::path& pathFolder);
    // Where the copy waits for the start's verdict; its stem is not the
    // wallet's, so it never counts as a backup.
    boost::filesystem::path PendingPath() const;
    // Where the loss the rotation's backups share is remembered; its stem
    // is not the wallet's either.
    boost::filesystem::path LossPath() const;

private:
    // The backups of the rotation: the regular files of the backups
    // directory whose stem is the wallet file's name.
    std::vector<boost::filesystem::path> RotationBackups() const;

    boost::filesystem::path pathBackups;
    boost::filesystem::path pathSource;
    std::string strWalletFile;
    int nKeep;
    int64_t nTime = 0;
    bool fTaken = false;
};

// The node's start: every phase in order, every thread into threadGroup.
// False after a failure (already shown) or a shutdown request. The caller
// interrupts and joins threadGroup and then runs Shutdown, whatever the
// result.
// Fills the interfaces through which the lower layers reach the higher ones
// (the peers of chain state, the masternode layer's answers and messages)
// and appends the masternode and wallet commands to the command table. The
// first step of AppInit2; tests of the whole node call it themselves.
void RegisterUpperLayers();

bool AppInit2(boost::thread_group& threadGroup, CScheduler& scheduler);

// The ordered teardown; the node threads must have been joined.
void PrepareShutdown();
// PrepareShutdown unless it ran already, then deletes the wallet.
void Shutdown();

// Body of the block import thread: a pending reindex, "bootstrap.dat" and
// the "-loadblock" files, in that order.
void BlockImportThread(std::vector<boost::filesystem::path> vImportFiles);

// "-blocknotify" with every "%s" replaced by the hash, run by the shell in a
// detached thread.
void RunBlockNotifyCommand(const uint256& hashNewTip);

// Set once start-up has tried to read "fee_estimates.dat"; shutdown writes
// the estimates back only then.
extern bool fFeeEstimatesLoaded;

// The coins database and the error catcher above it; pcoinsTip sits on top.
extern CCoinsViewDB* pCoinsDBView;
extern CCoinsViewErrorCatcher* pCoinsErrorCatcher;

#endif // KLQ_INIT_H
