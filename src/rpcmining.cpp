// Mining, generation and fee-estimate commands: block templates for outside
// miners with long polling and proposals, block submission, the state of the
// built-in miner and immediate generation on networks that mine on demand,
// the network hash rate, prioritisation, and the pool's estimator.
#include "rpcserver.h"

#include "chain.h"
#include "chainparams.h"
#include "core_io.h"
#include "main.h"
#include "rpcprotocol.h"
#include "rpcstandin.h"
#include "rpcutil.h"
#include "txmempool.h"
#include "util.h"
#include "validation.h"

#include <cstdint>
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
    mempool.PrioritiseTransaction(hash, strHash, params[1].get_real(), nFeeDelta);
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

KLQ_RPC_STANDIN(getblocktemplate)
KLQ_RPC_STANDIN(submitblock)
KLQ_RPC_STANDIN(getmininginfo)
KLQ_RPC_STANDIN(gethashespersec)
KLQ_RPC_STANDIN(setgenerate)
