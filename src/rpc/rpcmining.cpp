// Mining, generation and fee-estimate commands: block templates for outside
// miners with long polling and proposals, block submission, the state of the
// built-in miner and immediate generation on networks that mine on demand,
// the network hash rate, prioritisation, and the pool's estimator.
#include "rpc/rpcserver.h"

#include "chain/walletinterface.h"

#include "chain/blockaccept.h"
#include "chain/chaintip.h"
#include "chain/connectblock.h"
#include "chain/main.h"
#include "chain/miner.h"
#include "chain/txmempool.h"
#include "chain/validation.h"
#include "chain/validationinterface.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "consensus/core_io.h"
#include "consensus/validationstate.h"
#include "net/net.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcstandin.h"
#include "rpc/rpcutil.h"
#include "script/base58.h"
#include "script/script.h"
#include "script/standard.h"
#include "util/shutdown.h"
#include "util/strformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

static std::string HelpExamples(const std::string& strMethod, const std::string& strArgs)
{
    return "\nExamples:\n" + HelpExampleCommandLine(strMethod, strArgs) + HelpExampleCurl(strMethod, strArgs);
}

// Hashes per second over the last nLookup blocks ending at height nHeight
// (the tip for a negative height or one at or above the tip); 0 or less
// looks back to the last difficulty change. cs_main held.
UniValue EstimateNetworkHashRate(int nLookup, int nHeight)
{
    const CBlockIndex* pb = chainActive.Tip();
    if (nHeight >= 0 && pb && nHeight < pb->nHeight) pb = chainActive[nHeight];
    if (!pb || pb->nHeight == 0) return 0;

    if (nLookup <= 0) nLookup = pb->nHeight % 2016 + 1;
    if (nLookup > pb->nHeight) nLookup = pb->nHeight;

    const CBlockIndex* pb0 = pb;
    int64_t nMinTime = pb0->nTime;
    int64_t nMaxTime = nMinTime;
    for (int i = 0; i < nLookup; i++) {
        pb0 = pb0->pprev;
        const int64_t nTime = pb0->nTime;
        nMinTime = std::min(nMinTime, nTime);
        nMaxTime = std::max(nMaxTime, nTime);
    }
    if (nMinTime == nMaxTime) return 0;

    const uint256 workDiff = pb->nChainWork - pb0->nChainWork;
    const int64_t nTimeDiff = nMaxTime - nMinTime;
    return static_cast<int64_t>(workDiff.ToDouble() / static_cast<double>(nTimeDiff));
}

UniValue getnetworkhashps(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 2)
        throw std::runtime_error(
            "getnetworkhashps ( blocks height )\n"
            "\nReturns the estimated network hashes per second based on the last n blocks.\n"
            "Pass in [blocks] to override # of blocks, -1 specifies since last difficulty change.\n"
            "Pass in [height] to estimate the network speed at the time when a certain block was found.\n"
            "\nArguments:\n"
            "1. blocks     (numeric, optional, default=120) The number of blocks, or -1 for blocks since last "
            "difficulty change.\n"
            "2. height     (numeric, optional, default=-1) To estimate at the time of the given height.\n"
            "\nResult:\n"
            "x             (numeric) Hashes per second estimated\n" +
            HelpExamples("getnetworkhashps", ""));
    return EstimateNetworkHashRate(params.size() > 0 ? params[0].get_int() : 120,
                                   params.size() > 1 ? params[1].get_int() : -1);
}

UniValue getgenerate(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getgenerate\n"
                                 "\nReturn if the server is set to generate coins or not. The default is false.\n"
                                 "It is set with the command line argument -gen (or KLQCOIN.conf setting gen)\n"
                                 "It can also be set with the setgenerate call.\n"
                                 "\nResult\n"
                                 "true|false      (boolean) If the server is set to generate coins or not\n" +
                                 HelpExamples("getgenerate", ""));
    return GetOptionBool("-gen", false);
}

UniValue prioritisetransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 3)
        throw std::runtime_error(
            "prioritisetransaction <txid> <priority delta> <fee delta>\n"
            "Accepts the transaction into mined blocks at a higher (or lower) priority\n"
            "\nArguments:\n"
            "1. \"txid\"       (string, required) The transaction id.\n"
            "2. priority delta (numeric, required) The priority to add or subtract.\n"
            "                  The transaction selection algorithm considers the tx as it would have a higher "
            "priority.\n"
            "                  (priority of a transaction is calculated: coinage * value in base units / txsize)\n"
            "3. fee delta      (numeric, required) The fee value (in base units) to add (or subtract, if "
            "negative).\n"
            "                  The fee is not actually paid, only the algorithm for selecting transactions into a "
            "block\n"
            "                  considers the transaction as it would have paid a higher (or lower) fee.\n"
            "\nResult\n"
            "true              (boolean) Returns true\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("prioritisetransaction", "\"txid\" 0.0 10000") +
            HelpExampleCurl("prioritisetransaction", "\"txid\", 0.0, 10000"));

    const std::string strHash = params[0].get_str();
    const uint256 hash = ParseHashString(strHash, "txid");
    const CAmount nFeeDelta = params[2].get_int64();
    if (!mempool.PrioritiseTransaction(hash, strHash, params[1].get_real(), nFeeDelta))
        throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Priority or fee delta out of range");
    return true;
}

// The block count of an estimate: a JSON number, at least 1.
static int EstimateBlocksParam(const UniValue& params)
{
    RPCCheckParamTypes(params, {UniValue::VNUM});
    const int nBlocks = params[0].get_int();
    return nBlocks < 1 ? 1 : nBlocks;
}

UniValue estimatefee(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "estimatefee nblocks\n"
            "\nEstimates the approximate fee per kilobyte\n"
            "needed for a transaction to begin confirmation\n"
            "within nblocks blocks.\n"
            "\nArguments:\n"
            "1. nblocks     (numeric)\n"
            "\nResult:\n"
            "n :    (numeric) estimated fee-per-kilobyte\n"
            "\n"
            "-1.0 is returned if not enough transactions and\n"
            "blocks have been observed to make an estimate.\n"
            "\nExample:\n" +
            HelpExampleCommandLine("estimatefee", "6"));

    const CFeeRate feeRate = mempool.EstimateFee(EstimateBlocksParam(params));
    if (feeRate == CFeeRate(0)) return -1.0;
    return AmountToJSON(feeRate.GetFeePerK());
}

UniValue estimatepriority(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "estimatepriority nblocks\n"
            "\nEstimates the approximate priority\n"
            "a zero-fee transaction needs to begin confirmation\n"
            "within nblocks blocks.\n"
            "\nArguments:\n"
            "1. nblocks     (numeric)\n"
            "\nResult:\n"
            "n :    (numeric) estimated priority\n"
            "\n"
            "-1.0 is returned if not enough transactions and\n"
            "blocks have been observed to make an estimate.\n"
            "\nExample:\n" +
            HelpExampleCommandLine("estimatepriority", "6"));

    return mempool.EstimatePriority(EstimateBlocksParam(params));
}


// The one-byte script 0x51 that pushes true: what templates for outside
// miners pay, and generation without a wallet.
static CScript ScriptTrue()
{
    return CScript() << OP_1;
}

// The outcome of a block check as a command result: null when valid, the
// reject reason (or "rejected") for a rule violation; a failure of the node
// itself is error -25.
static UniValue BlockValidationResultJSON(const CValidationState& state)
{
    if (state.IsValid()) return NullUniValue;
    if (state.IsFailed()) throw MakeRPCError(RPCERR_VERIFY, state.GetRejectReason());
    const std::string strReason = state.GetRejectReason();
    return strReason.empty() ? "rejected" : strReason;
}

// The answer for a block the index knows already.
static const char* KnownBlockResult(const CBlockIndex* pindex)
{
    if (pindex->nStatus & BLOCK_FAILED_MASK) return "duplicate-invalid";
    if (pindex->IsValid(BLOCK_VALID_CONNECTED)) return "duplicate";
    return "duplicate-inconclusive";
}

// The template cache: guarded by cs_main, which the dispatcher holds.
static std::unique_ptr<CBlockTemplate> pCachedTemplate;
static CBlockIndex* pCachedTemplatePrev = nullptr;
static int64_t nCachedTemplateTime = 0;
static unsigned int nCachedTemplatePoolCounter = 0;

static const UniValue& TemplateMutable()
{
    static const UniValue aMutable = [] {
        UniValue a(UniValue::VARR);
        a.push_back("time");
        a.push_back("transactions");
        a.push_back("prevblock");
        return a;
    }();
    return aMutable;
}

// Gives up the locks the dispatcher holds once each (the wallet's first),
// and takes them back in the order cs_main, cs_wallet when it goes.
class CDispatcherLocksReleased
{
public:
    CDispatcherLocksReleased()
    {
        if (CWalletInterface* pwallet = NodeWallet()) pwallet->WalletLock().unlock();
        cs_main.unlock();
    }
    ~CDispatcherLocksReleased()
    {
        cs_main.lock();
        if (CWalletInterface* pwallet = NodeWallet()) pwallet->WalletLock().lock();
    }
    CDispatcherLocksReleased(const CDispatcherLocksReleased&) = delete;
    CDispatcherLocksReleased& operator=(const CDispatcherLocksReleased&) = delete;
};

static bool TipHashIs(const uint256& hash)
{
    LOCK(cs_main);
    return chainActive.Tip() && chainActive.Tip()->GetBlockHash() == hash;
}

// Waits until the tip is no longer hashWatched, the server stops, or a
// deadline passes (60 seconds, then every 10 seconds) with the pool's update
// counter no longer nCounterWatched. Called with the dispatcher's locks held;
// they are released while waiting.
static void WaitForTemplateChange(const uint256& hashWatched, unsigned int nCounterWatched)
{
    CDispatcherLocksReleased released;
    // Tip changes are announced without the waiters' mutex, so a
    // notification may fall between a check and the wait; waiting in slices
    // of at most a second bounds what such a miss costs.
    auto deadline = std::chrono::system_clock::now() + std::chrono::seconds(60);
    while (TipHashIs(hashWatched) && IsRPCServerRunning()) {
        const auto now = std::chrono::system_clock::now();
        if (now >= deadline) {
            if (mempool.GetUpdateCounter() != nCounterWatched) break;
            deadline += std::chrono::seconds(10);
            continue;
        }
        std::unique_lock<std::mutex> lock(csTipChanged);
        cvTipChanged.wait_until(lock, std::min(deadline, now + std::chrono::seconds(1)));
    }
}

// The answer to a proposed block: the duplicate and inconclusive strings, or
// the outcome of every check on top of the tip.
static UniValue CheckProposal(const UniValue& request)
{
    const UniValue& dataval = find_value(request, "data");
    if (!dataval.isStr()) throw MakeRPCError(RPCERR_TYPE, "Missing data String key for proposal");

    CBlock block;
    if (!DecodeBlockHex(block, dataval.get_str())) throw MakeRPCError(RPCERR_DESERIALIZATION, "Block decode failed");

    BlockMap::iterator it = mapBlockIndex.find(block.GetHash());
    if (it != mapBlockIndex.end()) return KnownBlockResult(it->second);

    CBlockIndex* const pindexPrev = chainActive.Tip();
    if (!pindexPrev || block.hashPrevBlock != pindexPrev->GetBlockHash()) return "inconclusive-not-best-prevblk";
    CValidationState state;
    TestBlockValidity(state, block, pindexPrev, false, true);
    return BlockValidationResultJSON(state);
}

// The hash and pool counter a long-poll id names: the first 64 characters are
// the tip hash, the rest the counter. Any other value than a string watches
// the current tip and the cached counter.
static void ParseLongPollId(const UniValue& lpval, uint256& hashWatched, unsigned int& nCounterWatched)
{
    if (lpval.isStr()) {
        const std::string& strId = lpval.get_str();
        if (strId.size() < 64)
            throw std::out_of_range(FormatString("long poll id of %u characters is shorter than 64", strId.size()));
        hashWatched.SetHex(strId.substr(0, 64));
        nCounterWatched = static_cast<unsigned int>(ParseInt64LooseString(strId.substr(64)));
    } else {
        hashWatched = chainActive.Tip()->GetBlockHash();
        nCounterWatched = nCachedTemplatePoolCounter;
    }
}

UniValue getblocktemplate(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "getblocktemplate ( \"jsonrequestobject\" )\n"
            "\nIf the request parameters include a 'mode' key, that is used to explicitly select between the "
            "default 'template' request or a 'proposal'.\n"
            "It returns data needed to construct a block to work on.\n"
            "\nArguments:\n"
            "1. \"jsonrequestobject\"       (string, optional) A json object of the following form\n"
            "     {\n"
            "       \"mode\":\"template\"    (string, optional) This must be set to \"template\" or omitted\n"
            "       \"capabilities\":[       (array, optional) A list of strings\n"
            "           \"support\"           (string) client side supported feature, 'longpoll', 'coinbasetxn', "
            "'coinbasevalue', 'proposal', 'serverlist', 'workid'\n"
            "           ,...\n"
            "         ]\n"
            "     }\n"
            "\n"
            "\nResult:\n"
            "{\n"
            "  \"capabilities\" : [ \"capability\", ... ],    (array of strings) specific client side supported "
            "features\n"
            "  \"version\" : n,                    (numeric) The block version\n"
            "  \"previousblockhash\" : \"xxxx\",    (string) The hash of current highest block\n"
            "  \"transactions\" : [                (array) contents of non-coinbase transactions that should be "
            "included in the next block\n"
            "      {\n"
            "         \"data\" : \"xxxx\",          (string) transaction data encoded in hexadecimal (byte-for-byte)\n"
            "         \"hash\" : \"xxxx\",          (string) hash/id encoded in little-endian hexadecimal\n"
            "         \"depends\" : [              (array) array of numbers \n"
            "             n                        (numeric) transactions before this one (by 1-based index in "
            "'transactions' list) that must be present in the final block if this one is\n"
            "             ,...\n"
            "         ],\n"
            "         \"fee\": n,                   (numeric) difference in value between transaction inputs and "
            "outputs (in base units); for coinbase transactions, this is a negative Number of the total collected "
            "block fees (ie, not including the block subsidy); if key is not present, fee is unknown and clients "
            "MUST NOT assume there isn't one\n"
            "         \"sigops\" : n,               (numeric) total number of SigOps, as counted for purposes of "
            "block limits; if key is not present, sigop count is unknown and clients MUST NOT assume there "
            "aren't any\n"
            "      }\n"
            "      ,...\n"
            "  ],\n"
            "  \"coinbaseaux\" : {                  (json object) data that should be included in the coinbase's "
            "scriptSig content\n"
            "      \"flags\" : \"flags\"            (string) \n"
            "  },\n"
            "  \"coinbasevalue\" : n,               (numeric) maximum allowable input to coinbase transaction, "
            "including the generation award and transaction fees (in base units)\n"
            "  \"longpollid\" : \"str\",            (string) an id to include with a request to longpoll on an "
            "update to this template\n"
            "  \"target\" : \"xxxx\",               (string) The hash target\n"
            "  \"mintime\" : xxx,                   (numeric) The minimum timestamp appropriate for next block time "
            "in seconds since epoch (Jan 1 1970 GMT)\n"
            "  \"mutable\" : [                      (array of string) list of ways the block template may be "
            "changed \n"
            "     \"value\"                         (string) A way the block template may be changed, e.g. 'time', "
            "'transactions', 'prevblock'\n"
            "     ,...\n"
            "  ],\n"
            "  \"noncerange\" : \"00000000ffffffff\",   (string) A range of valid nonces\n"
            "  \"sigoplimit\" : n,                 (numeric) limit of sigops in blocks\n"
            "  \"sizelimit\" : n,                  (numeric) limit of block size\n"
            "  \"curtime\" : ttt,                  (numeric) current timestamp in seconds since epoch (Jan 1 1970 "
            "GMT)\n"
            "  \"bits\" : \"xxx\",                 (string) compressed target of next block\n"
            "  \"height\" : n                      (numeric) The height of the next block\n"
            "  \"votes\" : [                       (array) always empty\n"
            "  ],\n"
            "  \"payee\" : \"xxx\",                (string) required payee for the next block\n"
            "  \"payee_amount\" : n,               (numeric) required amount to pay\n"
            "  \"masternode_payments\" : true|false,         (boolean) true, if masternode payments are enabled\n"
            "  \"enforce_masternode_payments\" : true|false  (boolean) true, if masternode payments are enforced\n"
            "}\n" +
            HelpExamples("getblocktemplate", ""));

    std::string strMode = "template";
    UniValue lpval = NullUniValue;
    if (params.size() > 0) {
        const UniValue& request = params[0].get_obj();
        const UniValue& modeval = find_value(request, "mode");
        if (modeval.isStr())
            strMode = modeval.get_str();
        else if (!modeval.isNull())
            throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Invalid mode");
        lpval = find_value(request, "longpollid");
        if (strMode == "proposal") return CheckProposal(request);
    }
    if (strMode != "template") throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Invalid mode");

    bool fNoPeers;
    {
        LOCK(cs_vNodes);
        fNoPeers = vNodes.empty();
    }
    if (fNoPeers) throw MakeRPCError(RPCERR_NOT_CONNECTED, "KLQCOIN is not connected!");
    if (IsInitialSync()) throw MakeRPCError(RPCERR_IN_INITIAL_DOWNLOAD, "KLQCOIN is downloading blocks...");

    if (!lpval.isNull()) {
        uint256 hashWatched;
        unsigned int nCounterWatched = 0;
        ParseLongPollId(lpval, hashWatched, nCounterWatched);
        WaitForTemplateChange(hashWatched, nCounterWatched);
        if (!IsRPCServerRunning()) throw MakeRPCError(RPCERR_NOT_CONNECTED, "Shutting down");
    }

    CBlockIndex* const pindexTip = chainActive.Tip();
    if (pindexTip != pCachedTemplatePrev ||
        (mempool.GetUpdateCounter() != nCachedTemplatePoolCounter && GetTime() - nCachedTemplateTime > 5)) {
        // A failure below leaves no template marked valid.
        pCachedTemplatePrev = nullptr;
        nCachedTemplatePoolCounter = mempool.GetUpdateCounter();
        nCachedTemplateTime = GetTime();
        pCachedTemplate.reset();
        pCachedTemplate = CreateNewBlock(ScriptTrue(), NodeWallet(), false);
        if (!pCachedTemplate) throw MakeRPCError(RPCERR_OUT_OF_MEMORY, "Out of memory");
        pCachedTemplatePrev = pindexTip;
    }
    CBlock& block = pCachedTemplate->block;
    UpdateBlockTime(&block, pCachedTemplatePrev);
    block.nNonce = 0;

    UniValue transactions(UniValue::VARR);
    std::map<uint256, int64_t> mapTxPosition;
    for (size_t i = 0; i < block.vtx.size(); i++) {
        const CTransaction& tx = block.vtx[i];
        mapTxPosition[tx.GetHash()] = static_cast<int64_t>(i);
        if (tx.IsCoinBase()) continue;

        UniValue entry(UniValue::VOBJ);
        entry.pushKV("data", EncodeTransactionHex(tx));
        entry.pushKV("hash", tx.GetHash().GetHex());
        UniValue deps(UniValue::VARR);
        for (const CTxIn& txin : tx.vin) {
            const auto it = mapTxPosition.find(txin.prevout.hash);
            if (it != mapTxPosition.end()) deps.push_back(it->second);
        }
        entry.pushKV("depends", deps);
        entry.pushKV("fee", i < pCachedTemplate->vFees.size() ? pCachedTemplate->vFees[i] : 0);
        entry.pushKV("sigops", i < pCachedTemplate->vSigOps.size() ? pCachedTemplate->vSigOps[i] : 0);
        transactions.push_back(entry);
    }

    UniValue aux(UniValue::VOBJ);
    aux.pushKV("flags", BytesToHex(coinbaseFlagsScript.begin(), coinbaseFlagsScript.end()));

    CAmount nCoinbaseValue = 0;
    for (const CTxOut& txout : block.vtx[0].vout)
        nCoinbaseValue += txout.nValue;

    UniValue aCapabilities(UniValue::VARR);
    aCapabilities.push_back("proposal");

    UniValue result(UniValue::VOBJ);
    result.pushKV("capabilities", aCapabilities);
    result.pushKV("version", block.nVersion);
    result.pushKV("previousblockhash", block.hashPrevBlock.GetHex());
    result.pushKV("transactions", transactions);
    result.pushKV("coinbaseaux", aux);
    result.pushKV("coinbasevalue", nCoinbaseValue);
    result.pushKV("longpollid", chainActive.Tip()->GetBlockHash().GetHex() + FormatString("%u", nCachedTemplatePoolCounter));
    result.pushKV("target", uint256().SetCompact(block.nBits).GetHex());
    result.pushKV("mintime", pCachedTemplatePrev->GetMedianTimePast() + 1);
    result.pushKV("mutable", TemplateMutable());
    result.pushKV("noncerange", "00000000ffffffff");
    result.pushKV("sigoplimit", 40000);
    result.pushKV("sizelimit", 2000000);
    result.pushKV("curtime", static_cast<int64_t>(block.nTime));
    result.pushKV("bits", FormatString("%08x", block.nBits));
    result.pushKV("height", static_cast<int64_t>(pCachedTemplatePrev->nHeight) + 1);
    result.pushKV("votes", UniValue(UniValue::VARR));
    CTxDestination payee;
    if (!block.payee.empty() && DestinationFromScript(block.payee, payee) && block.vtx[0].vout.size() > 1) {
        result.pushKV("payee", CGorvaneAddress(payee).ToString());
        result.pushKV("payee_amount", block.vtx[0].vout[1].nValue);
    } else {
        result.pushKV("payee", "");
        result.pushKV("payee_amount", "");
    }
    result.pushKV("masternode_payments", static_cast<int64_t>(block.nTime) > Params().MasternodePaymentsStart());
    result.pushKV("enforce_masternode_payments", true);
    return result;
}

// Catches the check result of one block while it is processed.
class submitblock_StateCatcher : public CValidationInterface
{
public:
    uint256 hash;
    bool found = false;
    CValidationState state;

    explicit submitblock_StateCatcher(const uint256& hashIn) : hash(hashIn) {}

    void OnBlockChecked(const CBlock& block, const CValidationState& stateIn) override
    {
        if (block.GetHash() != hash) return;
        found = true;
        state = stateIn;
    }
};

UniValue submitblock(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "submitblock \"hexdata\" ( \"jsonparametersobject\" )\n"
            "\nAttempts to submit new block to network.\n"
            "The 'jsonparametersobject' parameter is currently ignored.\n"
            "\nArguments\n"
            "1. \"hexdata\"    (string, required) the hex-encoded block data to submit\n"
            "2. \"jsonparametersobject\"     (string, optional) object of optional parameters\n"
            "    {\n"
            "      \"workid\" : \"id\"    (string, optional) if the server provided a workid, it MUST be included "
            "with submissions\n"
            "    }\n"
            "\nResult:\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("submitblock", "\"mydata\"") + HelpExampleCurl("submitblock", "\"mydata\""));

    CBlock block;
    if (!DecodeBlockHex(block, params[0].get_str()))
        throw MakeRPCError(RPCERR_DESERIALIZATION, "Block decode failed");

    const uint256 hash = block.GetHash();
    bool fBlockPresent = false;
    {
        LOCK(cs_main);
        BlockMap::iterator it = mapBlockIndex.find(hash);
        if (it != mapBlockIndex.end()) {
            const std::string strKnown = KnownBlockResult(it->second);
            if (strKnown != "duplicate-inconclusive") return strKnown;
            fBlockPresent = true;
        }
    }

    CValidationState state;
    submitblock_StateCatcher sc(hash);
    bool fAccepted;
    {
        // Detached however processing ends, since the catcher lives here.
        struct CAttachment {
            submitblock_StateCatcher& sc;
            explicit CAttachment(submitblock_StateCatcher& scIn) : sc(scIn) { AttachValidationListener(&sc); }
            ~CAttachment() { DetachValidationListener(&sc); }
        } attachment(sc);
        fAccepted = ProcessNewBlock(state, NO_PEER, &block);
    }

    if (fBlockPresent) {
        if (fAccepted && !sc.found) return "duplicate-inconclusive";
        return "duplicate";
    }
    // Some refusals (a difficulty or stake check) leave the state valid:
    // still a refusal, never the null of a connected block.
    if (!fAccepted) return state.IsValid() ? UniValue("rejected") : BlockValidationResultJSON(state);
    if (!sc.found) return "inconclusive";
    return BlockValidationResultJSON(sc.state);
}

UniValue gethashespersec(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("gethashespersec\n"
                                 "\nReturns a recent hashes per second performance measurement while generating.\n"
                                 "See the getgenerate and setgenerate calls to turn generation on and off.\n"
                                 "\nResult:\n"
                                 "n            (numeric) The recent hashes per second when generation is on (will "
                                 "return 0 if generation is off)\n" +
                                 HelpExamples("gethashespersec", ""));
    // A miner that stopped reads 0 once its last measurement is 8 s old.
    if (GetTimeMilliseconds() - nHashMeterStart > 8000) return static_cast<int64_t>(0);
    return static_cast<int64_t>(dHashRate);
}

UniValue getmininginfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "getmininginfo\n"
            "\nReturns a json object containing mining-related information."
            "\nResult:\n"
            "{\n"
            "  \"blocks\": nnn,             (numeric) The current block\n"
            "  \"currentblocksize\": nnn,   (numeric) The last block size\n"
            "  \"currentblocktx\": nnn,     (numeric) The last block transaction\n"
            "  \"difficulty\": xxx.xxxxx    (numeric) The current difficulty\n"
            "  \"errors\": \"...\"          (string) Current errors\n"
            "  \"generate\": true|false     (boolean) If the generation is on or off (see getgenerate or "
            "setgenerate calls)\n"
            "  \"genproclimit\": n          (numeric) The processor limit for generation. -1 if no generation. "
            "(see getgenerate or setgenerate calls)\n"
            "  \"hashespersec\": n          (numeric) The hashes per second of the generation, or 0 if no "
            "generation.\n"
            "  \"pooledtx\": n              (numeric) The size of the mem pool\n"
            "  \"testnet\": true|false      (boolean) If using testnet or not\n"
            "  \"chain\": \"xxxx\",         (string) current network name (main, test, regtest)\n"
            "}\n" +
            HelpExamples("getmininginfo", ""));

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("blocks", chainActive.Height());
    obj.pushKV("currentblocksize", static_cast<uint64_t>(nLastTemplateSize));
    obj.pushKV("currentblocktx", static_cast<uint64_t>(nLastTemplateTxCount));
    obj.pushKV("difficulty", GetBlockDifficulty(chainActive.Tip()));
    obj.pushKV("errors", GetWarnings("statusbar"));
    obj.pushKV("genproclimit", static_cast<int>(GetOptionInt("-genproclimit", -1)));
    obj.pushKV("networkhashps", getnetworkhashps(params, false));
    obj.pushKV("pooledtx", mempool.TxCount());
    obj.pushKV("testnet", Params().ReportsTestnetField());
    obj.pushKV("chain", Params().NetworkIDString());
    obj.pushKV("generate", getgenerate(params, false));
    obj.pushKV("hashespersec", gethashespersec(params, false));
    return obj;
}

// Raises the nonce from the template's own until the hash meets the block's
// target. The target is decoded once, where a check per nonce would log
// every miss. When the nonces run out the extra nonce moves on; a shutdown
// request ends the search with -9, so that a hard target never holds the
// worker that the shutdown waits for.
static void SolveBlock(CBlock& block, const CBlockIndex* pindexPrev, unsigned int& nExtraNonce)
{
    if (Params().SkipProofOfWorkCheck()) return;
    bool fNegative;
    bool fOverflow;
    uint256 bnTarget;
    bnTarget.SetCompact(block.nBits, &fNegative, &fOverflow);
    if (fNegative || fOverflow || !bnTarget || bnTarget > Params().ProofOfWorkLimit())
        throw MakeRPCError(RPCERR_INTERNAL, "ProcessNewBlock, block not accepted");
    if (IsShutdownRequested()) throw MakeRPCError(RPCERR_NOT_CONNECTED, "Shutting down");
    const uint32_t nFirstNonce = block.nNonce;
    for (uint64_t nTries = 1; block.GetHash() > bnTarget; nTries++) {
        if (++block.nNonce == nFirstNonce) {
            LOCK(cs_main);
            IncrementExtraNonce(&block, pindexPrev, nExtraNonce);
        }
        if (nTries % 65536 == 0 && IsShutdownRequested()) throw MakeRPCError(RPCERR_NOT_CONNECTED, "Shutting down");
    }
}

// Mines nBlocks blocks on the tip at once and returns their hashes. Every
// coinbase pays the one key reserved from the wallet for the call. The key
// leaves the pool for good once a block paying it is accepted, so that no
// later address is the one that holds the coinbases; when no block was
// accepted it goes back.
static UniValue GenerateBlocksNow(CWalletInterface* pwallet, int nBlocks)
{
    CReserveKey reservekey(pwallet);
    CPubKey pubkey;
    if (!reservekey.GetReservedKey(pubkey)) throw MakeRPCError(RPCERR_INTERNAL, "Wallet keypool empty");
    const CScript scriptPubKey = CScript() << std::vector<unsigned char>(pubkey.begin(), pubkey.end()) << OP_CHECKSIG;
    unsigned int nExtraNonce = 0;
    UniValue blockHashes(UniValue::VARR);
    for (int i = 0; i < nBlocks; i++) {
        std::unique_ptr<CBlockTemplate> pblocktemplate = CreateNewBlock(scriptPubKey, pwallet, false);
        if (!pblocktemplate) throw MakeRPCError(RPCERR_INTERNAL, "Wallet keypool empty");
        CBlock* pblock = &pblocktemplate->block;
        const CBlockIndex* pindexPrev;
        {
            LOCK(cs_main);
            pindexPrev = chainActive.Tip();
            IncrementExtraNonce(pblock, pindexPrev, nExtraNonce);
        }
        SolveBlock(*pblock, pindexPrev, nExtraNonce);
        CValidationState state;
        if (!ProcessNewBlock(state, NO_PEER, pblock))
            throw MakeRPCError(RPCERR_INTERNAL, "ProcessNewBlock, block not accepted");
        reservekey.CommitKey();
        blockHashes.push_back(pblock->GetHash().GetHex());
    }
    return blockHashes;
}

UniValue setgenerate(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "setgenerate generate ( genproclimit )\n"
            "\nSet 'generate' true or false to turn generation on or off.\n"
            "Generation is limited to 'genproclimit' processors, -1 is unlimited.\n"
            "See the getgenerate call for the current setting.\n"
            "\nArguments:\n"
            "1. generate         (boolean, required) Set to true to turn on generation, false to turn off.\n"
            "2. genproclimit     (numeric, optional) Set the processor limit for when generation is on. Can be -1 "
            "for unlimited.\n"
            "                    Note: in -regtest mode, genproclimit controls how many blocks are generated "
            "immediately.\n"
            "\nResult\n"
            "[ blockhashes ]     (array, -regtest only) hashes of blocks generated\n"
            "\nExamples:\n"
            "\nSet the generation on with a limit of one processor\n" +
            HelpExampleCommandLine("setgenerate", "true 1") + "\nCheck the setting\n" +
            HelpExampleCommandLine("getgenerate", "") + "\nTurn off generation\n" +
            HelpExampleCommandLine("setgenerate", "false") + "\nUsing json rpc\n" +
            HelpExampleCurl("setgenerate", "true, 1"));

    CWalletInterface* pwallet = NodeWallet();
    if (pwallet == nullptr) throw MakeRPCError(RPCERR_METHOD_NOT_FOUND, "Method not found (disabled)");

    bool fGenerate = params[0].get_bool();
    int nGenProcLimit = -1;
    if (params.size() > 1) {
        nGenProcLimit = params[1].get_int();
        if (nGenProcLimit == 0) fGenerate = false;
    }

    if (fGenerate && Params().MineBlocksOnDemand())
        return GenerateBlocksNow(pwallet, nGenProcLimit > 0 ? nGenProcLimit : 1);

    {
        // The option store has no lock of its own; the commands that read
        // these two options run under cs_main.
        LOCK(cs_main);
        mapOptions["-gen"] = fGenerate ? "1" : "0";
        mapOptions["-genproclimit"] = FormatString("%d", nGenProcLimit);
    }
    StartMiningThreads(fGenerate, pwallet, nGenProcLimit);
    return NullUniValue;
}
