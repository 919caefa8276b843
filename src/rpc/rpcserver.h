// The RPC command table and dispatcher, the warm-up state reported while the
// node starts, the named one-shot timers of the RPC event loop, the handlers
// of every command and the JSON of transactions and blocks they show.
#ifndef KLQ_RPCSERVER_H
#define KLQ_RPCSERVER_H

#include "util/sync.h"

#include <boost/asio/io_context.hpp>
#include <boost/thread/thread.hpp>
#include <univalue.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CBlock;
class CBlockIndex;
class CScript;
class CTransaction;
class uint256;

// A command handler. With fHelp set, or with parameters outside its usage, it
// throws std::runtime_error whose text is its help (first line: the usage);
// other failures are thrown as MakeRPCError objects or standard exceptions.
typedef UniValue (*RPCHandlerFn)(const UniValue& params, bool fHelp);

class CRPCCommandEntry
{
public:
    std::string strCategory; // "hidden" rows are never listed by "help"
    std::string strName;
    RPCHandlerFn pfnHandler;
    bool fOkSafeMode;     // may run while the node is in safe mode
    bool fThreadSafe;     // takes its own locks; the dispatcher takes none
    bool fRequiresWallet; // exists only while a wallet is loaded
};

class CRPCCommandTable
{
public:
    // The node's commands.
    CRPCCommandTable();
    // The given rows, which must outlive the table.
    CRPCCommandTable(const CRPCCommandEntry* pBegin, const CRPCCommandEntry* pEnd);

    // Adds rows (which must outlive the table); a row replaces one of the
    // same name. Only before the server starts: calls are not locked out.
    void AppendCommands(const CRPCCommandEntry* pBegin, const CRPCCommandEntry* pEnd);

    // Null when no command has the name (names are case-sensitive).
    const CRPCCommandEntry* Find(const std::string& strName) const;

    // Runs a command under the rules for unknown names, wallet commands,
    // safe mode and locking; standard exceptions become error -1, JSON error
    // objects pass through.
    UniValue Execute(const std::string& strMethod, const UniValue& params) const;

    // The grouped listing of usage lines for an empty name, else the full
    // help of that command.
    std::string Help(const std::string& strCommand) const;

    // Every name in ascending byte order, hidden ones included.
    std::vector<std::string> ListCommands() const;

private:
    std::map<std::string, const CRPCCommandEntry*> mapCommands;
};

// The node's table: the commands of this layer, and those the masternode and
// wallet layers append at start-up.
extern CRPCCommandTable rpcCommandTable;

// Warm-up: every JSON-RPC call is answered with error -28 and the latest
// start-up progress text until start-up has finished.
void SetRPCWarmupMessage(const std::string& strMessage);
void SetRPCWarmupFinished();
bool GetRPCWarmupState(std::string* pstrStatus = nullptr);
// Back in warm-up with the first status text, as at process start (for
// tests that start several servers in one process).
void ResetRPCWarmup();

// The event loop of the RPC server and of the timer service; null while
// neither runs. Written only by the threads that start and stop them.
extern boost::asio::io_context* rpc_io_service;
extern boost::thread_group* rpcWorkerThreads;
extern std::atomic<bool> fRPCServerRunning;

bool IsRPCServerRunning();

// Body of every thread that runs rpc_io_service: an exception from a handler
// is reported and the loop goes on, so none escapes the thread.
void RunRPCEventLoop(boost::asio::io_context* io);

// Arms the timer of that name to run the callback after nSeconds (at once for
// 0 or less) on a thread of the event loop. Arming a name again replaces its
// pending callback. Needs rpc_io_service.
void RPCRunLater(const std::string& strName, std::function<void()> func, int64_t nSeconds);

// Creates the event loop and one thread for it when no server runs (the GUI
// without "-server").
void StartRPCTimerThread();

// The dispatcher's part of stopping (the server's own comes first, see
// StopRPCThreads): cancels and forgets every timer, removes the cookie, stops
// the event loop, wakes long polls, joins the threads and frees the event
// loop. Needs rpc_io_service.
void StopRPCEventLoop();

// JSON of scripts, transactions, headers and blocks for the commands and
// REST. A non-zero hashBlock adds the block keys of a transaction; the
// callers hold cs_main, since the chain and the index entries are read.
void ScriptPubKeyAsJSON(const CScript& scriptPubKey, UniValue& out, bool fIncludeHex);
void TxAsJSON(const CTransaction& tx, const uint256& hashBlock, UniValue& entry);
// The proof-of-work difficulty of the entry (the tip when null; 1 without
// one) as a multiple of the minimum difficulty.
double GetBlockDifficulty(const CBlockIndex* pindex = nullptr);
UniValue BlockHeaderAsJSON(const CBlock& block, const CBlockIndex* pindex);
UniValue BlockAsJSON(const CBlock& block, const CBlockIndex* pindex, bool fTxDetails = false);

// Commands of the RPC layer itself.
UniValue help(const UniValue& params, bool fHelp);
UniValue stop(const UniValue& params, bool fHelp);

// The chain, memory-pool and chain-repair commands (rpcblockchain.cpp)
UniValue getblockchaininfo(const UniValue& params, bool fHelp);
UniValue getbestblockhash(const UniValue& params, bool fHelp);
UniValue getblockcount(const UniValue& params, bool fHelp);
UniValue getblock(const UniValue& params, bool fHelp);
UniValue getblockhash(const UniValue& params, bool fHelp);
UniValue getblockheader(const UniValue& params, bool fHelp);
UniValue getchaintips(const UniValue& params, bool fHelp);
UniValue getdifficulty(const UniValue& params, bool fHelp);
UniValue getfeeinfo(const UniValue& params, bool fHelp);
UniValue getmempoolinfo(const UniValue& params, bool fHelp);
UniValue getrawmempool(const UniValue& params, bool fHelp);
UniValue gettxout(const UniValue& params, bool fHelp);
UniValue gettxoutsetinfo(const UniValue& params, bool fHelp);
UniValue invalidateblock(const UniValue& params, bool fHelp);
UniValue reconsiderblock(const UniValue& params, bool fHelp);
UniValue verifychain(const UniValue& params, bool fHelp);

// The mining, generation and fee-estimate commands (rpcmining.cpp)
UniValue getblocktemplate(const UniValue& params, bool fHelp);
UniValue submitblock(const UniValue& params, bool fHelp);
UniValue getmininginfo(const UniValue& params, bool fHelp);
UniValue getnetworkhashps(const UniValue& params, bool fHelp);
UniValue prioritisetransaction(const UniValue& params, bool fHelp);
UniValue getgenerate(const UniValue& params, bool fHelp);
UniValue gethashespersec(const UniValue& params, bool fHelp);
UniValue setgenerate(const UniValue& params, bool fHelp);
UniValue estimatefee(const UniValue& params, bool fHelp);
UniValue estimatepriority(const UniValue& params, bool fHelp);

// The raw-transaction and unspent-output commands (rpcrawtransaction.cpp)
UniValue createrawtransaction(const UniValue& params, bool fHelp);
UniValue decoderawtransaction(const UniValue& params, bool fHelp);
UniValue decodescript(const UniValue& params, bool fHelp);
UniValue getrawtransaction(const UniValue& params, bool fHelp);
UniValue sendrawtransaction(const UniValue& params, bool fHelp);
UniValue signrawtransaction(const UniValue& params, bool fHelp);

// The node information and utility commands (rpcmisc.cpp)
UniValue getinfo(const UniValue& params, bool fHelp);
UniValue getstakingstatus(const UniValue& params, bool fHelp);
UniValue validateaddress(const UniValue& params, bool fHelp);
UniValue createmultisig(const UniValue& params, bool fHelp);
UniValue verifymessage(const UniValue& params, bool fHelp);
UniValue setmocktime(const UniValue& params, bool fHelp);
// The m-of-n redeem script of "createmultisig" and "addmultisigaddress"
// from their two parameters (m, the keys); std::runtime_error with the
// reason when it cannot be built.
CScript BuildMultisigRedeemScript(const UniValue& params);

// The peer, connection and ban commands (rpcnet.cpp)
UniValue getnetworkinfo(const UniValue& params, bool fHelp);
UniValue addnode(const UniValue& params, bool fHelp);
UniValue disconnectnode(const UniValue& params, bool fHelp);
UniValue getaddednodeinfo(const UniValue& params, bool fHelp);
UniValue getconnectioncount(const UniValue& params, bool fHelp);
UniValue getnettotals(const UniValue& params, bool fHelp);
UniValue getpeerinfo(const UniValue& params, bool fHelp);
UniValue ping(const UniValue& params, bool fHelp);
UniValue setban(const UniValue& params, bool fHelp);
UniValue listbanned(const UniValue& params, bool fHelp);
UniValue clearbanned(const UniValue& params, bool fHelp);

#endif // KLQ_RPCSERVER_H
