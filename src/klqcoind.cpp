// klqcoind, the headless node: checks its command line and configuration,
// detaches when asked, runs the node start-up and waits for a shutdown
// request.
#include "consensus/chainparams.h"
#include "masternode/masternodeconfig.h"
#include "node/init.h"
#include "node/noui.h"
#include "util/clientversion.h"
#include "util/scheduler.h"
#include "util/shutdown.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

// Polls the shutdown flag, then stops the node threads and waits for them.
// An interruption while polling ends this thread alone.
static void WaitForShutdownRequest(boost::thread_group* threadGroup)
{
    // The one thread the shutdown signals are delivered to.
    UnblockShutdownSignals();
    while (!IsShutdownRequested()) SleepMilliseconds(200);
    threadGroup->interrupt_all();
    threadGroup->join_all();
}

// Whether a non-option argument is a "KLQCOIN:" URI, compared without regard
// to case; anything else would be a leftover RPC-client call.
static bool IsKlqcoinUri(const char* psz)
{
    static const char szPrefix[] = "KLQCOIN:";
    for (size_t i = 0; i < sizeof(szPrefix) - 1; i++) {
        if (psz[i] == '\0') return false;
        if (std::toupper(static_cast<unsigned char>(psz[i])) != szPrefix[i]) return false;
    }
    return true;
}

static bool AppInit(int argc, char* argv[])
{
    boost::thread_group threadGroup;
    CScheduler scheduler;
    std::unique_ptr<boost::thread> waitThread;
    bool fRet = false;

    ParseCommandLine(argc, argv);
    // Before the data directory or any file in it is created.
    ApplyFileCreationMask(GetOptionBool("-sysperms", false));

    if (mapOptions.count("-?") || mapOptions.count("-help") || mapOptions.count("-version")) {
        std::string strUsage = TranslateString("KLQCOIN Daemon") + " " + TranslateString("version") + " " +
                               GetFullVersionString() + "\n";
        if (mapOptions.count("-version")) {
            strUsage += BuildLicenceText();
        } else {
            strUsage += "\n" + TranslateString("Usage:") + "\n" + "  KLQCOINd [options]                     " +
                        TranslateString("Start KLQCOIN Daemon") + "\n";
            strUsage += "\n" + BuildOptionsHelp(HMM_KLQCOIND);
        }
        fprintf(stdout, "%s", strUsage.c_str());
        return false;
    }

    try {
        if (!ReadDataDirectoryConfiguration()) return false;
        if (!SelectNetworkFromArgs()) {
            fprintf(stderr, "Error: Invalid combination of -regtest and -testnet.\n");
            return false;
        }
        std::string strError;
        if (!masternodeConfFile.Read(strError)) {
            fprintf(stderr, "Error reading masternode configuration file: %s\n", strError.c_str());
            return false;
        }

        for (int i = 1; i < argc; i++) {
            if (argv[i][0] != '-' && !IsKlqcoinUri(argv[i])) {
                fprintf(stderr, "Error: There is no RPC client functionality in KLQCOINd anymore. Use the "
                                "KLQCOIN-cli utility instead.\n");
                exit(EXIT_FAILURE);
            }
        }

        if (GetOptionBool("-daemon", false)) {
            fprintf(stdout, "KLQCOIN server starting\n");
            fflush(stdout);
            pid_t pid = fork();
            if (pid < 0) {
                fprintf(stderr, "Error: fork() returned %d errno %d\n", pid, errno);
                return false;
            }
            if (pid > 0) return true;
            pid_t sid = setsid();
            if (sid < 0) fprintf(stderr, "Error: setsid() returned %d errno %d\n", sid, errno);
        }
        SoftSetBoolOption("-server", true);

        // Before any thread starts: every thread but the waiting one keeps
        // the shutdown signals blocked.
        BlockShutdownSignals();
        waitThread.reset(new boost::thread(WaitForShutdownRequest, &threadGroup));
        fRet = AppInit2(threadGroup, scheduler);
    } catch (const std::exception& e) {
        ReportException(&e, "AppInit()");
    } catch (...) {
        ReportException(nullptr, "AppInit()");
    }

    if (!fRet) {
        if (waitThread) waitThread->interrupt();
        threadGroup.interrupt_all();
    } else if (IsShutdownRequested()) {
        // A shutdown asked for during start-up's last steps: the waiting
        // thread may have interrupted the node threads before start-up
        // started its last one.
        threadGroup.interrupt_all();
    }
    if (waitThread) {
        waitThread->join();
        waitThread.reset();
    }
    // After a failed start nothing has joined the node threads yet; they
    // must end before the teardown deletes what they use, and before the
    // thread group and the scheduler go out of scope.
    threadGroup.join_all();
    Shutdown();
    return fRet;
}

int main(int argc, char* argv[])
{
    SetupProcessLocale();
    ConnectConsoleUi();
    // 0 only for a node that started and was asked to stop, not one that
    // stopped for an error.
    return NodeExitCode(AppInit(argc, argv));
}
