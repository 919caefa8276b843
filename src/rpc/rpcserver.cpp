// The command table, the dispatcher with its safe-mode, wallet and locking
// rules, "help" and "stop", the warm-up state and the named RPC timers.
#include "rpc/rpcserver.h"

#include "chain/walletinterface.h"

#include "chain/validation.h"
#include "rpc/rpcprotocol.h"
#include "util/check.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

// Every command: category, name, handler, safe mode, thread-safe, wallet.
// A later row replaces an earlier one of the same name, so the two repair
// commands end up hidden.
static const CRPCCommandEntry vRPCCommandEntries[] = {
    {"control", "getinfo", &getinfo, true, false, false},
    {"control", "help", &help, true, true, false},
    {"control", "stop", &stop, true, true, false},
    {"network", "getnetworkinfo", &getnetworkinfo, true, false, false},
    {"network", "addnode", &addnode, true, true, false},
    {"network", "disconnectnode", &disconnectnode, true, true, false},
    {"network", "getaddednodeinfo", &getaddednodeinfo, true, true, false},
    {"network", "getconnectioncount", &getconnectioncount, true, false, false},
    {"network", "getnettotals", &getnettotals, true, true, false},
    {"network", "getpeerinfo", &getpeerinfo, true, false, false},
    {"network", "ping", &ping, true, false, false},
    {"network", "setban", &setban, true, false, false},
    {"network", "listbanned", &listbanned, true, false, false},
    {"network", "clearbanned", &clearbanned, true, false, false},
    {"blockchain", "getblockchaininfo", &getblockchaininfo, true, false, false},
    {"blockchain", "getbestblockhash", &getbestblockhash, true, false, false},
    {"blockchain", "getblockcount", &getblockcount, true, false, false},
    {"blockchain", "getblock", &getblock, true, false, false},
    {"blockchain", "getblockhash", &getblockhash, true, false, false},
    {"blockchain", "getblockheader", &getblockheader, false, false, false},
    {"blockchain", "getchaintips", &getchaintips, true, false, false},
    {"blockchain", "getdifficulty", &getdifficulty, true, false, false},
    {"blockchain", "getfeeinfo", &getfeeinfo, true, false, false},
    {"blockchain", "getmempoolinfo", &getmempoolinfo, true, true, false},
    {"blockchain", "getrawmempool", &getrawmempool, true, false, false},
    {"blockchain", "gettxout", &gettxout, true, false, false},
    {"blockchain", "gettxoutsetinfo", &gettxoutsetinfo, true, false, false},
    {"blockchain", "invalidateblock", &invalidateblock, true, true, false},
    {"blockchain", "reconsiderblock", &reconsiderblock, true, true, false},
    {"blockchain", "verifychain", &verifychain, true, false, false},
    {"mining", "getblocktemplate", &getblocktemplate, true, false, false},
    {"mining", "getmininginfo", &getmininginfo, true, false, false},
    {"mining", "getnetworkhashps", &getnetworkhashps, true, false, false},
    {"mining", "prioritisetransaction", &prioritisetransaction, true, false, false},
    {"mining", "submitblock", &submitblock, true, true, false},
    {"generating", "getgenerate", &getgenerate, true, false, false},
    {"generating", "gethashespersec", &gethashespersec, true, false, false},
    {"generating", "setgenerate", &setgenerate, true, true, false},
    {"rawtransactions", "createrawtransaction", &createrawtransaction, true, false, false},
    {"rawtransactions", "decoderawtransaction", &decoderawtransaction, true, false, false},
    {"rawtransactions", "decodescript", &decodescript, true, false, false},
    {"rawtransactions", "getrawtransaction", &getrawtransaction, true, false, false},
    {"rawtransactions", "sendrawtransaction", &sendrawtransaction, false, false, false},
    {"rawtransactions", "signrawtransaction", &signrawtransaction, false, false, false},
    {"util", "createmultisig", &createmultisig, true, true, false},
    {"util", "validateaddress", &validateaddress, true, false, false},
    {"util", "verifymessage", &verifymessage, true, false, false},
    {"util", "estimatefee", &estimatefee, true, true, false},
    {"util", "estimatepriority", &estimatepriority, true, true, false},
    {"hidden", "invalidateblock", &invalidateblock, true, true, false},
    {"hidden", "reconsiderblock", &reconsiderblock, true, true, false},
    {"hidden", "setmocktime", &setmocktime, true, false, false},
    {"wallet", "getstakingstatus", &getstakingstatus, false, false, true},
};

// The array stands above the global table in the same file, so it is initialized before this
// constructor walks it during static initialization.
CRPCCommandTable::CRPCCommandTable() : CRPCCommandTable(std::begin(vRPCCommandEntries), std::end(vRPCCommandEntries)) {}

CRPCCommandTable::CRPCCommandTable(const CRPCCommandEntry* pBegin, const CRPCCommandEntry* pEnd)
{
    AppendCommands(pBegin, pEnd);
}

// Stores the address of each row, not a copy, so the array passed in must outlive the table. No
// lock is taken here, so rows must not be appended while another thread may be in Find, Execute or
// Help.
void CRPCCommandTable::AppendCommands(const CRPCCommandEntry* pBegin, const CRPCCommandEntry* pEnd)
{
    for (const CRPCCommandEntry* pEntry = pBegin; pEntry != pEnd; ++pEntry)
        mapCommands[pEntry->strName] = pEntry;
}

CRPCCommandTable rpcCommandTable;

// Matches the exact name. An unknown name gives null, which callers must test before using the
// result.
const CRPCCommandEntry* CRPCCommandTable::Find(const std::string& strName) const
{
    auto it = mapCommands.find(strName);
    return it == mapCommands.end() ? nullptr : it->second;
}

// Names come in the map's order, and hidden and wallet commands are included even when no wallet
// is loaded.
std::vector<std::string> CRPCCommandTable::ListCommands() const
{
    std::vector<std::string> vNames;
    for (const auto& entry : mapCommands)
        vNames.push_back(entry.first);
    return vNames;
}

// Runs a handler that is not thread-safe while a wallet is loaded: cs_main,
// then cs_wallet, each taken by polling in 50 ms steps so that a worker never
// blocks inside a lock another thread holds for long.
static UniValue CallWithPolledLocks(RPCHandlerFn pfn, const UniValue& params)
{
    while (true) {
        // The lock object lives for one pass of the loop, so a failed attempt holds nothing while
        // it sleeps.
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain) {
            SleepMilliseconds(50);
            continue;
        }
        // cs_main stays held while this loop polls for the wallet lock. Other code must therefore
        // keep the same order: a thread that held the wallet lock and then waited for cs_main
        // would leave both sides waiting for good.
        while (true) {
            // Execute comes here after seeing a non-null NodeWallet(), which this line relies on
            // because it dereferences the pointer on each attempt.
            TRY_LOCK(NodeWallet()->WalletLock(), lockWallet);
            if (!lockWallet) {
                SleepMilliseconds(50);
                continue;
            }
            // The handler runs with both locks held. They are released in reverse order when it
            // returns or throws.
            return pfn(params, false);
        }
    }
}

// Checks come in a fixed order: the name, then the wallet, then safe mode. The handler runs last,
// under the locks its row asks for.
UniValue CRPCCommandTable::Execute(const std::string& strMethod, const UniValue& params) const
{
    const CRPCCommandEntry* pcmd = Find(strMethod);
    if (!pcmd)
        throw MakeRPCError(RPCERR_METHOD_NOT_FOUND, "Method not found");
    // The error code is the same as for an unknown name, and just the message tells the two cases
    // apart.
    if (pcmd->fRequiresWallet && !NodeWallet())
        throw MakeRPCError(RPCERR_METHOD_NOT_FOUND, "Method not found (disabled)");

    const std::string strWarning = GetWarnings("rpc");
    // A call is refused when there is a warning, the override option is off and the row is not
    // marked for safe mode. With a warning present, getblockheader is refused by default while
    // getblockcount still runs.
    if (!strWarning.empty() && !GetOptionBool("-disablesafemode", false) && !pcmd->fOkSafeMode)
        throw MakeRPCError(RPCERR_SAFE_MODE, std::string("Safe mode: ") + strWarning);

    try {
        // A row marked thread-safe gets no lock from here, so its handler has to take whatever
        // locks it needs. Marking a row wrongly would let it read chain state while another thread
        // changes it.
        if (pcmd->fThreadSafe)
            return pcmd->pfnHandler(params, false);
        // With no wallet there is just one lock to take, so a plain blocking lock replaces the
        // polling.
        if (!NodeWallet()) {
            LOCK(cs_main);
            return pcmd->pfnHandler(params, false);
        }
        return CallWithPolledLocks(pcmd->pfnHandler, params);
    } catch (const std::exception& e) {
        // Exceptions derived from std::exception become RPCERR_MISC errors carrying their text.
        // Anything else a handler throws passes through with its own type unchanged.
        throw MakeRPCError(RPCERR_MISC, e.what());
    }
}

// Help texts are not stored in the table. Each handler is called with fHelp set and is expected to
// throw its usage text, so it must do that before it touches any state, since no lock is held
// here. An empty strCommand asks for the list of commands.
std::string CRPCCommandTable::Help(const std::string& strCommand) const
{
    // Sorted by category and name, so that each category forms one group.
    std::vector<std::pair<std::string, const CRPCCommandEntry*>> vCommands;
    // The sort key is category and name joined, so getinfo sorts as "controlgetinfo".
    for (const auto& entry : mapCommands)
        vCommands.emplace_back(entry.second->strCategory + entry.first, entry.second);
    std::sort(vCommands.begin(), vCommands.end());

    std::string strRet;
    std::string strCategory;
    // Handlers already asked, so that one registered under several names is printed once.
    std::set<RPCHandlerFn> setDone;
    for (const auto& command : vCommands) {
        const CRPCCommandEntry* pcmd = command.second;
        // A named command is shown even if it is hidden: help for setmocktime works, yet the full
        // list leaves it out.
        if (pcmd->strName != strCommand && (!strCommand.empty() || pcmd->strCategory == "hidden"))
            continue;
        if (pcmd->fRequiresWallet && !NodeWallet())
            continue;
        try {
            // A handler that returns instead of throwing adds nothing to the text.
            if (setDone.insert(pcmd->pfnHandler).second)
                pcmd->pfnHandler(NullUniValue, true);
        } catch (const std::exception& e) {
            // The help text comes as the exception's text.
            std::string strHelp = e.what();
            if (strCommand.empty()) {
                // The list keeps just the first line of each text, so "stop\n\nStop KLQCOIN
                // server." becomes "stop". Without a newline, find gives npos and substr keeps the
                // whole text.
                strHelp = strHelp.substr(0, strHelp.find('\n'));
                if (pcmd->strCategory != strCategory) {
                    // A blank line separates groups. Before the first heading strCategory is still
                    // empty, so the output does not start with one.
                    if (!strCategory.empty())
                        strRet += "\n";
                    strCategory = pcmd->strCategory;
                    std::string strTitle = strCategory;
                    // The cast matters because toupper is undefined for negative char values.
                    // "control" gives the heading "== Control ==".
                    if (!strTitle.empty())
                        strTitle[0] = std::toupper(static_cast<unsigned char>(strTitle[0]));
                    strRet += "== " + strTitle + " ==\n";
                }
            }
            strRet += strHelp + "\n";
        }
    }
    if (strRet.empty())
        strRet = FormatString("help: unknown command: %s\n", strCommand);
    // Both the collected text and the unknown-command message end in a newline, which is dropped
    // here. The string cannot be empty at this point, as pop_back requires.
    strRet.pop_back();
    return strRet;
}

UniValue help(const UniValue& params, bool fHelp)
{
    // Testing fHelp first also prevents recursion: when Help calls this handler it throws here and
    // never gets back to Help.
    if (fHelp || params.size() > 1)
        throw std::runtime_error("help ( \"command\" )\n"
                                 "\nList all commands, or get help for a specified command.\n"
                                 "\nArguments:\n"
                                 "1. \"command\"     (string, optional) The command to get help on\n"
                                 "\nResult:\n"
                                 "\"text\"     (string) The help text\n");

    std::string strCommand;
    if (params.size() > 0)
        strCommand = params[0].get_str();
    return rpcCommandTable.Help(strCommand);
}

UniValue stop(const UniValue& params, bool fHelp)
{
    // One parameter is accepted for compatibility and ignored.
    if (fHelp || params.size() > 1)
        throw std::runtime_error("stop\n"
                                 "\nStop KLQCOIN server.");
    RequestShutdown();
    return "KLQCOIN server stopping";
}

// Guards the warm-up flag and its status text together.
static CLockableSection cs_rpcWarmup;
static const char* const RPC_WARMUP_FIRST_STATUS = "RPC server started";
static bool fRPCInWarmup = true;
static std::string strRPCWarmupStatus = RPC_WARMUP_FIRST_STATUS;

void SetRPCWarmupMessage(const std::string& strMessage)
{
    LOCK(cs_rpcWarmup);
    strRPCWarmupStatus = strMessage;
}

void SetRPCWarmupFinished()
{
    LOCK(cs_rpcWarmup);
    // Warm-up can finish once per start. A second call without ResetRPCWarmup in between fails
    // this check.
    KLQ_CHECK(fRPCInWarmup);
    fRPCInWarmup = false;
}

void ResetRPCWarmup()
{
    LOCK(cs_rpcWarmup);
    fRPCInWarmup = true;
    strRPCWarmupStatus = RPC_WARMUP_FIRST_STATUS;
}

// Reads flag and text under one lock, so they belong to the same moment. pstrStatus may be null
// when just the flag is wanted.
bool GetRPCWarmupState(std::string* pstrStatus)
{
    LOCK(cs_rpcWarmup);
    if (pstrStatus)
        *pstrStatus = strRPCWarmupStatus;
    return fRPCInWarmup;
}

// Non-null from StartRPCTimerThread until the end of StopRPCEventLoop, and tested as the sign that
// the loop has been started.
boost::asio::io_context* rpc_io_service = nullptr;
boost::thread_group* rpcWorkerThreads = nullptr;
std::atomic<bool> fRPCServerRunning{false};

typedef boost::asio::executor_work_guard<boost::asio::io_context::executor_type> RPCWorkGuard;
// Keeps the timer thread's loop running while no timer is pending.
static RPCWorkGuard* rpcKeepAliveWork = nullptr;

// Handlers may arm timers while the shutdown thread empties the map.
static std::mutex cs_rpcTimers;
// One timer per name. The timers are bound to rpc_io_service and must be gone before it is
// deleted.
static std::map<std::string, std::shared_ptr<boost::asio::steady_timer>> mapRPCTimers;

bool IsRPCServerRunning()
{
    return fRPCServerRunning;
}

void RunRPCEventLoop(boost::asio::io_context* io)
{
    // An exception thrown by a callback leaves run(), is reported, and the loop enters run()
    // again, so one failing callback does not end the thread.
    while (true) {
        try {
            io->run();
            // A normal return means the context was stopped, since the work guard keeps run() from
            // returning for lack of work.
            return;
        } catch (const boost::thread_interrupted&) {
            // boost::thread_interrupted does not derive from std::exception. Without this clause
            // the last handler would swallow it and the thread would carry on after being
            // interrupted.
            throw;
        } catch (const std::exception& e) {
            ReportException(&e, "rpcworker");
        } catch (...) {
            ReportException(nullptr, "rpcworker");
        }
    }
}

// Completion of a timer wait; a cancelled wait (re-armed or stopped) runs
// nothing.
static void RunRPCTimerCallback(const boost::system::error_code& err, const std::function<void()>& func)
{
    if (!err)
        func();
}

// Arms the timer called strName to run func once on the event loop. Calling again with the same
// name moves the deadline and replaces the pending function. The event loop must have been started
// and func must not be empty.
void RPCRunLater(const std::string& strName, std::function<void()> func, int64_t nSeconds)
{
    KLQ_CHECK(rpc_io_service != nullptr);
    KLQ_CHECK(func);
    std::lock_guard<std::mutex> lock(cs_rpcTimers);
    // A new name yields a null pointer here, which the next test fills. The reference stays usable
    // because the lock is held to the end of the function.
    std::shared_ptr<boost::asio::steady_timer>& timer = mapRPCTimers[strName];
    if (!timer)
        timer = std::make_shared<boost::asio::steady_timer>(*rpc_io_service);
    // Setting the expiry cancels the wait that is still pending. A deadline
    // past what the clock can hold saturates at its largest time (now plus
    // the seconds would overflow).
    using Clock = boost::asio::steady_timer::clock_type;
    const Clock::time_point tNow = Clock::now();
    // Whole seconds left on the clock, rounded down, less one as a margin. With 100.7 seconds left
    // this gives 99, so a delay of 98 is added normally and 99 saturates.
    const int64_t nLeft =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - tNow).count() - 1;
    // A negative delay is raised to zero, so -5 expires at once.
    if (nSeconds >= nLeft)
        timer->expires_at(Clock::time_point::max());
    else
        timer->expires_at(tNow + std::chrono::seconds(std::max<int64_t>(nSeconds, 0)));
    // The lambda holds its own copy of func, so the caller's may go away. asio never runs it
    // inside async_wait, so a callback does not run under this call's lock and may itself call
    // RPCRunLater.
    timer->async_wait([func](const boost::system::error_code& err) { RunRPCTimerCallback(err, func); });
}

void StartRPCTimerThread()
{
    if (rpc_io_service)
        return;
    rpc_io_service = new boost::asio::io_context();
    // The guard has to exist before the thread starts, or run() could find no work and return at
    // once.
    rpcKeepAliveWork = new RPCWorkGuard(rpc_io_service->get_executor());
    rpcWorkerThreads = new boost::thread_group();
    // The thread captures this copy of the pointer, so it does not depend on the global.
    boost::asio::io_context* io = rpc_io_service;
    rpcWorkerThreads->create_thread([io] { RunRPCEventLoop(io); });
    fRPCServerRunning = true;
}

// Must not run on a thread of the group, since it joins them and a thread cannot join itself. The
// event loop must have been started.
void StopRPCEventLoop()
{
    KLQ_CHECK(rpc_io_service != nullptr);
    {
        // The lock is released before the join. A callback waiting for it in RPCRunLater could
        // otherwise never finish, and the join would hang.
        std::lock_guard<std::mutex> lock(cs_rpcTimers);
        for (auto& timer : mapRPCTimers)
            timer.second->cancel();
        mapRPCTimers.clear();
    }
    DeleteAuthCookie();

    // Makes run() return even though the work guard is still in place.
    rpc_io_service->stop();
    // Stopping the context does not wake a thread blocked on this condition variable, so waiters
    // are notified before the join.
    cvTipChanged.notify_all();
    if (rpcWorkerThreads)
        rpcWorkerThreads->join_all();

    // Deleted after the join, when no thread is inside run() any more, and before the context that
    // the guard refers to.
    delete rpcKeepAliveWork;
    rpcKeepAliveWork = nullptr;
    delete rpcWorkerThreads;
    rpcWorkerThreads = nullptr;
    delete rpc_io_service;
    // With the pointer null again, StartRPCTimerThread can build a fresh loop.
    rpc_io_service = nullptr;
}
