// Chain, memory-pool and chain-repair commands, and the JSON of blocks and
// headers with the difficulty.
#include "rpc/rpcserver.h"

#include "chain/blockaccept.h"
#include "chain/blockfiles.h"
#include "chain/blockreward.h"
#include "chain/chainactivation.h"
#include "chain/chainload.h"
#include "chain/chaintip.h"
#include "chain/main.h"
#include "chain/txmempool.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "consensus/checkpoints.h"
#include "consensus/coins.h"
#include "consensus/validationstate.h"
#include "net/protocol.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcutil.h"
#include "util/streams.h"
#include "util/strformat.h"
#include "util/util.h"
#include "util/utilmoneystr.h"
#include "util/utilstrencodings.h"

#include <set>
#include <stdexcept>
#include <vector>

// A null entry means the active tip, and an empty chain gives 1.0, so the result is usable before
// any block is loaded. BlockAsJSON passes the block's own entry to get that block's difficulty,
// while getdifficulty hands over the tip as it is, null included.
double GetBlockDifficulty(const CBlockIndex* pindex)
{
    if (!pindex) {
        pindex = chainActive.Tip();
        if (!pindex) return 1.0;
    }
    return GetDifficultyFromBits(pindex->nBits);
}

// Shows the compact target as eight lowercase hex digits with leading zeros kept, so 0x1d00ffff
// becomes "1d00ffff" and 0x00abcdef becomes "00abcdef". Both JSON forms use it, which keeps their
// bits fields alike.
static std::string BitsText(uint32_t nBits)
{
    return FormatString("%08x", nBits);
}

// The caller must pass the index entry that belongs to this block: the previous hash comes from
// the entry and the other fields from the block. The entry is dereferenced without a check, so it
// must not be null.
UniValue BlockHeaderAsJSON(const CBlock& block, const CBlockIndex* pindex)
{
    UniValue result(UniValue::VOBJ);
    result.pushKV("version", block.nVersion);
    // The genesis block has no parent, so the key is left out rather than filled with a zero hash;
    // clients have to cope with its absence.
    if (pindex->pprev) result.pushKV("previousblockhash", pindex->pprev->GetBlockHash().GetHex());
    result.pushKV("merkleroot", block.hashMerkleRoot.GetHex());
    // Widened to 64 bits before it goes into the JSON, so that a value past the signed 32-bit
    // range is not shown as negative.
    result.pushKV("time", static_cast<int64_t>(block.nTime));
    result.pushKV("bits", BitsText(block.nBits));
    result.pushKV("nonce", static_cast<uint64_t>(block.nNonce));
    return result;
}

// Joins what the block itself holds with what only the index knows: height, chain work, neighbours
// and confirmations. The entry must be non-null and must describe this very block. Confirmations
// and the next hash depend on the active chain at the time of the call, so the same block can give
// different JSON later.
UniValue BlockAsJSON(const CBlock& block, const CBlockIndex* pindex, bool fTxDetails)
{
    UniValue result(UniValue::VOBJ);
    result.pushKV("hash", block.GetHash().GetHex());
    // The tip itself counts as one confirmation, hence the added 1: with the tip at height 100, a
    // block at 98 gets 100 - 98 + 1 = 3. A block on a side branch gets -1, because a height
    // difference would say nothing about it.
    result.pushKV("confirmations", chainActive.Contains(pindex) ? chainActive.Height() - pindex->nHeight + 1 : -1);
    // The network form: the signature counts only for a proof-of-stake block.
    result.pushKV("size", static_cast<int>(GetSerializeSize(block, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION)));
    result.pushKV("height", pindex->nHeight);
    result.pushKV("version", block.nVersion);
    result.pushKV("merkleroot", block.hashMerkleRoot.GetHex());

    UniValue txs(UniValue::VARR);
    for (const CTransaction& tx : block.vtx) {
        // The flag decides the element type of the "tx" array: full objects when set, plain id
        // strings when not. getblock passes false, so its clients get ids in block order.
        if (fTxDetails) {
            UniValue entry(UniValue::VOBJ);
            TxAsJSON(tx, uint256(), entry);
            txs.push_back(entry);
        } else {
            txs.push_back(tx.GetHash().GetHex());
        }
    }
    result.pushKV("tx", txs);

    result.pushKV("time", static_cast<int64_t>(block.nTime));
    result.pushKV("nonce", static_cast<uint64_t>(block.nNonce));
    result.pushKV("bits", BitsText(block.nBits));
    result.pushKV("difficulty", GetBlockDifficulty(pindex));
    result.pushKV("chainwork", pindex->nChainWork.GetHex());
    // Omitted for the genesis block, which has no parent entry to read a hash from.
    if (pindex->pprev) result.pushKV("previousblockhash", pindex->pprev->GetBlockHash().GetHex());
    // The successor is looked up in the active chain, as an entry links only to its parent and
    // several blocks may build on it. The tip has no successor and gets no such key.
    if (const CBlockIndex* pnext = chainActive.Next(pindex))
        result.pushKV("nextblockhash", pnext->GetBlockHash().GetHex());
    return result;
}

// The block entry a hash parameter names: the text is read as SetHex reads it,
// so text that is no hash simply names no block.
static CBlockIndex* LookupBlockParam(const UniValue& value)
{
    const uint256 hash(value.get_str());
    // Uses find and not operator[], which would add an empty entry to the index for each unknown
    // hash a client sends.
    BlockMap::iterator it = mapBlockIndex.find(hash);
    // Throwing here means callers get an entry they can use at once, with no not-found case of
    // their own to handle.
    if (it == mapBlockIndex.end()) throw MakeRPCError(RPCERR_INVALID_ADDRESS_OR_KEY, "Block not found");
    return it->second;
}

// An index entry can exist without its block being readable, for instance when only the header has
// arrived, so the read result has to be checked. On failure the command ends with an internal
// error and no half-filled block reaches the caller.
static CBlock ReadBlockParam(const CBlockIndex* pindex)
{
    CBlock block;
    if (!ReadBlockFromDisk(block, pindex)) throw MakeRPCError(RPCERR_INTERNAL, "Can't read block from disk");
    return block;
}

// Serves both the whole block and the bare header. It uses the same serialization type and version
// as the "size" field in BlockAsJSON, so the hex of a block has two characters for each byte
// counted there.
template <typename T>
static std::string NetworkHex(const T& obj)
{
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << obj;
    return BytesToHex(ss.begin(), ss.end());
}

// Builds the closing part of a help text, with the same arguments shown once for the command line
// and once for curl. Commands whose two forms need different arguments, such as gettxout, call the
// two helpers directly.
static std::string HelpExamples(const std::string& strMethod, const std::string& strArgs)
{
    return "\nExamples:\n" + HelpExampleCommandLine(strMethod, strArgs) + HelpExampleCurl(strMethod, strArgs);
}

// The tip of the active chain; the chain holds at least the genesis block
// once start-up has loaded it.
static const CBlockIndex* ActiveTip()
{
    const CBlockIndex* pindex = chainActive.Tip();
    // Reported as an RPC error so that callers can dereference the result without a null check of
    // their own.
    if (!pindex) throw MakeRPCError(RPCERR_INTERNAL, "No active chain");
    return pindex;
}

UniValue getblockcount(const UniValue& params, bool fHelp)
{
    // Help and a wrong number of arguments share one path: the usage text travels as a plain
    // runtime_error, while real failures are thrown through MakeRPCError with a code. The commands
    // below follow the same pattern, and the check has to come first because later lines index
    // params.
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getblockcount\n"
                                 "\nReturns the number of blocks in the longest block chain.\n"
                                 "\nResult:\n"
                                 "n    (numeric) The current block count\n" +
                                 HelpExamples("getblockcount", ""));
    // This is the height of the tip, counted from the genesis block at 0, so a chain of 101 blocks
    // including genesis returns 100.
    return chainActive.Height();
}

UniValue getbestblockhash(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getbestblockhash\n"
                                 "\nReturns the hash of the best (tip) block in the longest block chain.\n"
                                 "\nResult\n"
                                 "\"hex\"      (string) the block hash hex encoded\n" +
                                 HelpExamples("getbestblockhash", ""));
    // Goes through ActiveTip, so an empty chain ends in an error and not in a null dereference.
    return ActiveTip()->GetBlockHash().GetHex();
}

UniValue getdifficulty(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getdifficulty\n"
                                 "\nReturns the proof-of-work difficulty as a multiple of the minimum difficulty.\n"
                                 "\nResult:\n"
                                 "n.nnn       (numeric) the proof-of-work difficulty as a multiple of the minimum "
                                 "difficulty.\n" +
                                 HelpExamples("getdifficulty", ""));
    // No ActiveTip here: a null tip is allowed and yields 1.0, so this command answers even when
    // getbestblockhash would throw.
    return GetBlockDifficulty(chainActive.Tip());
}

UniValue getblockhash(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("getblockhash index\n"
                                 "\nReturns hash of block in best-block-chain at index provided.\n"
                                 "\nArguments:\n"
                                 "1. index         (numeric, required) The block index\n"
                                 "\nResult:\n"
                                 "\"hash\"         (string) The block hash\n" +
                                 HelpExamples("getblockhash", "1000"));
    const int nHeight = params[0].get_int();
    // Both ends are valid: with the tip at 100, heights 0 to 100 pass while -1 and 101 are
    // refused. The test must stay ahead of the lookup, whose result is dereferenced at once.
    if (nHeight < 0 || nHeight > chainActive.Height())
        throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Block height out of range");
    return chainActive[nHeight]->GetBlockHash().GetHex();
}

// Used by the help of getblock and getblockheader. The inner quotes are part of the text, because
// the argument has to appear as a JSON string in the examples.
static const char* const pszExampleBlockHash = "\"00000000000fd08c2fb661d2fcb0d49abb3a91e5f27082ce64feed3b4dede2e2\"";

UniValue getblock(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "getblock \"hash\" ( verbose )\n"
            "\nIf verbose is false, returns a string that is serialized, hex-encoded data for block 'hash'.\n"
            "If verbose is true, returns an Object with information about block <hash>.\n"
            "\nArguments:\n"
            "1. \"hash\"          (string, required) The block hash\n"
            "2. verbose           (boolean, optional, default=true) true for a json object, false for the hex "
            "encoded data\n"
            "\nResult (for verbose = true):\n"
            "{\n"
            "  \"hash\" : \"hash\",     (string) the block hash (same as provided)\n"
            "  \"confirmations\" : n,   (numeric) The number of confirmations, or -1 if the block is not on the "
            "main chain\n"
            "  \"size\" : n,            (numeric) The block size\n"
            "  \"height\" : n,          (numeric) The block height or index\n"
            "  \"version\" : n,         (numeric) The block version\n"
            "  \"merkleroot\" : \"xxxx\", (string) The merkle root\n"
            "  \"tx\" : [               (array of string) The transaction ids\n"
            "     \"transactionid\"     (string) The transaction id\n"
            "     ,...\n"
            "  ],\n"
            "  \"time\" : ttt,          (numeric) The block time in seconds since epoch (Jan 1 1970 GMT)\n"
            "  \"nonce\" : n,           (numeric) The nonce\n"
            "  \"bits\" : \"1d00ffff\", (string) The bits\n"
            "  \"difficulty\" : x.xxx,  (numeric) The difficulty\n"
            "  \"chainwork\" : \"xxxx\",  (string) The total work of the chain up to this block\n"
            "  \"previousblockhash\" : \"hash\",  (string) The hash of the previous block\n"
            "  \"nextblockhash\" : \"hash\"       (string) The hash of the next block\n"
            "}\n"
            "\nResult (for verbose=false):\n"
            "\"data\"             (string) A string that is serialized, hex-encoded data for block 'hash'.\n" +
            HelpExamples("getblock", pszExampleBlockHash));

    // Absent means true. A value of another type, such as the number 1, makes get_bool throw, and
    // since this runs before the lookup the type error is reported ahead of an unknown hash.
    const bool fVerbose = params.size() > 1 ? params[1].get_bool() : true;
    const CBlockIndex* pindex = LookupBlockParam(params[0]);
    // The read comes before the choice of format, since both the hex and the JSON are made from
    // the stored block; the index entry alone has no transactions.
    const CBlock block = ReadBlockParam(pindex);
    if (!fVerbose) return NetworkHex(block);
    // Transaction details are switched off, so the "tx" array holds ids as the help text promises.
    return BlockAsJSON(block, pindex, false);
}

UniValue getblockheader(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "getblockheader \"hash\" ( verbose )\n"
            "\nIf verbose is false, returns a string that is serialized, hex-encoded data for block 'hash' "
            "header.\n"
            "If verbose is true, returns an Object with information about block <hash> header.\n"
            "\nArguments:\n"
            "1. \"hash\"          (string, required) The block hash\n"
            "2. verbose           (boolean, optional, default=true) true for a json object, false for the hex "
            "encoded data\n"
            "\nResult (for verbose = true):\n"
            "{\n"
            "  \"version\" : n,         (numeric) The block version\n"
            "  \"previousblockhash\" : \"hash\",  (string) The hash of the previous block\n"
            "  \"merkleroot\" : \"xxxx\", (string) The merkle root\n"
            "  \"time\" : ttt,          (numeric) The block time in seconds since epoch (Jan 1 1970 GMT)\n"
            "  \"bits\" : \"1d00ffff\", (string) The bits\n"
            "  \"nonce\" : n,           (numeric) The nonce\n"
            "}\n"
            "\nResult (for verbose=false):\n"
            "\"data\"             (string) A string that is serialized, hex-encoded data for block 'hash' "
            "header.\n" +
            HelpExamples("getblockheader", pszExampleBlockHash));

    const bool fVerbose = params.size() > 1 ? params[1].get_bool() : true;
    const CBlockIndex* pindex = LookupBlockParam(params[0]);
    // The header is taken from the stored block, so this command also fails with the read error
    // when the index knows the hash but the block data cannot be read.
    const CBlock block = ReadBlockParam(pindex);
    // GetBlockHeader cuts the block down to its header before serializing; passing the block
    // itself would put the transactions into the hex as well.
    if (!fVerbose) return NetworkHex(block.GetBlockHeader());
    return BlockHeaderAsJSON(block, pindex);
}

namespace {
// Highest first; entries of one height by address.
struct CompareByHeightDescending {
    // Gives std::set a strict order in which two entries are equal only if they are the same
    // pointer.
    bool operator()(const CBlockIndex* a, const CBlockIndex* b) const
    {
        if (a->nHeight != b->nHeight) return a->nHeight > b->nHeight;
        // The tie-break keeps competing tips apart. Without it the set would take two branches
        // ending at height 100 for duplicates and drop one. The order among equal heights follows
        // memory addresses, so clients cannot rely on it between runs.
        return a < b;
    }
};
} // namespace

// The tests run from the most specific answer down and the first match wins, so their order is
// part of the result. The strings are the ones listed in the getchaintips help, plus a fallback.
static const char* ChainTipStatus(const CBlockIndex* pindex)
{
    if (chainActive.Contains(pindex)) return "active";
    // Asked before the data test, so a branch known to be bad is reported as invalid even if some
    // of its blocks never arrived.
    if (pindex->nStatus & BLOCK_FAILED_MASK) return "invalid";
    // The chain transaction count stays zero until the block and all its ancestors have their
    // data, so zero means that at least one block of the branch is still missing.
    if (pindex->nChainTx == 0) return "headers-only";
    // The stronger level has to be asked first: a fork that passes both tests would otherwise be
    // reported as merely valid-headers.
    if (pindex->IsValid(BLOCK_VALID_CONNECTED)) return "valid-fork";
    if (pindex->IsValid(BLOCK_VALID_LINKED)) return "valid-headers";
    // Reached when none of the levels above applies; the caller still gets a string, never null.
    return "unknown";
}

UniValue getchaintips(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "getchaintips\n"
            "Return information about all known tips in the block tree, including the main chain as well as "
            "orphaned branches.\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"height\": xxxx,         (numeric) height of the chain tip\n"
            "    \"hash\": \"xxxx\",         (string) block hash of the tip\n"
            "    \"branchlen\": 0          (numeric) zero for main chain\n"
            "    \"status\": \"active\"      (string) \"active\" for the main chain\n"
            "  },\n"
            "  {\n"
            "    \"height\": xxxx,\n"
            "    \"hash\": \"xxxx\",\n"
            "    \"branchlen\": 1          (numeric) length of branch connecting the tip to the main chain\n"
            "    \"status\": \"xxxx\"        (string) status of the chain (active, valid-fork, valid-headers, "
            "headers-only, invalid)\n"
            "  }\n"
            "]\n"
            "Possible values for status:\n"
            "1.  \"invalid\"               This branch contains at least one invalid block\n"
            "2.  \"headers-only\"          Not all blocks for this branch are available, but the headers are "
            "valid\n"
            "3.  \"valid-headers\"         All blocks are available for this branch, but they were never fully "
            "validated\n"
            "4.  \"valid-fork\"            This branch is not part of the active chain, but is fully validated\n"
            "5.  \"active\"                This is the tip of the active main chain, which is certainly valid\n" +
            HelpExamples("getchaintips", ""));

    // Every entry that no known block builds on, and the active tip.
    std::set<const CBlockIndex*, CompareByHeightDescending> setTips;
    // Starts from all known entries and then removes the parents. This needs two passes because
    // the map has no parent-before-child order: in a single pass an entry could be erased too
    // early and inserted again later. With A on genesis and both B and C on A, the second pass
    // erases genesis and A and leaves B and C.
    for (const auto& item : mapBlockIndex)
        setTips.insert(item.second);
    // A parent with several children is erased more than once, which does nothing after the first
    // time. Genesis has no parent and is skipped.
    for (const auto& item : mapBlockIndex)
        if (item.second->pprev) setTips.erase(item.second->pprev);
    // The active tip may have been erased above, when a header or an unconnected block already
    // builds on it. Putting it back ensures an "active" line; if it is still there, the insert
    // changes nothing.
    if (chainActive.Tip()) setTips.insert(chainActive.Tip());

    UniValue result(UniValue::VARR);
    for (const CBlockIndex* pindex : setTips) {
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("height", pindex->nHeight);
        obj.pushKV("hash", pindex->GetBlockHash().GetHex());
        const CBlockIndex* pfork = chainActive.FindForkPoint(pindex);
        // Counts the blocks above the fork point: a tip at 105 that left the active chain at 100
        // gives 5, and the active tip, being its own fork point, gives 0. With no common block the
        // -1 makes the whole branch count, so height 105 gives 106.
        obj.pushKV("branchlen", pindex->nHeight - (pfork ? pfork->nHeight : -1));
        obj.pushKV("status", ChainTipStatus(pindex));
        result.push_back(obj);
    }
    return result;
}

UniValue getblockchaininfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "getblockchaininfo\n"
            "Returns an object containing various state info regarding block chain processing.\n"
            "\nResult:\n"
            "{\n"
            "  \"chain\": \"xxxx\",        (string) current network name (main, test, regtest)\n"
            "  \"blocks\": xxxxxx,         (numeric) the current number of blocks processed in the server\n"
            "  \"headers\": xxxxxx,        (numeric) the current number of headers we have validated\n"
            "  \"bestblockhash\": \"...\", (string) the hash of the currently best block\n"
            "  \"difficulty\": xxxxxx,     (numeric) the current difficulty\n"
            "  \"verificationprogress\": xxxx, (numeric) estimate of verification progress [0..1]\n"
            "  \"chainwork\": \"xxxx\"     (string) total amount of work in active chain, in hexadecimal\n"
            "}\n" +
            HelpExamples("getblockchaininfo", ""));

    // Taken once and first, so an empty chain throws before any field is built, and hash,
    // difficulty, progress and work all describe the same block.
    const CBlockIndex* pindexTip = ActiveTip();
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("chain", Params().NetworkIDString());
    obj.pushKV("blocks", chainActive.Height());
    // Tracks the best header, which can be ahead of "blocks" while block data is still being
    // fetched. With no header known it is -1, since 0 would mean the genesis block.
    obj.pushKV("headers", pindexMostWorkHeader ? pindexMostWorkHeader->nHeight : -1);
    obj.pushKV("bestblockhash", pindexTip->GetBlockHash().GetHex());
    obj.pushKV("difficulty", GetBlockDifficulty(pindexTip));
    obj.pushKV("verificationprogress", EstimateVerificationProgress(pindexTip, true));
    obj.pushKV("chainwork", pindexTip->nChainWork.GetHex());
    return obj;
}

UniValue getmempoolinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getmempoolinfo\n"
                                 "\nReturns details on the active state of the TX memory pool.\n"
                                 "\nResult:\n"
                                 "{\n"
                                 "  \"size\": xxxxx                (numeric) Current tx count\n"
                                 "  \"bytes\": xxxxx               (numeric) Sum of all tx sizes\n"
                                 "}\n" +
                                 HelpExamples("getmempoolinfo", ""));
    UniValue obj(UniValue::VOBJ);
    obj.pushKV("size", mempool.TxCount());
    obj.pushKV("bytes", mempool.TotalSerializedSize());
    return obj;
}

// The pool transactions the entry spends outputs of, as sorted hex ids.
static UniValue PoolDependencies(const CTransaction& tx)
{
    // A set, because several inputs may spend outputs of one parent: with pool parents A and B and
    // inputs A:0, A:1 and B:0, the list has two ids. It also fixes the order of the ids whatever
    // the order of the inputs.
    std::set<std::string> setDepends;
    // Parents that are already confirmed are not in the pool and are left out, so an empty list
    // means the transaction waits for no other pool transaction.
    for (const CTxIn& txin : tx.vin)
        if (mempool.HasTx(txin.prevout.hash)) setDepends.insert(txin.prevout.hash.GetHex());
    UniValue depends(UniValue::VARR);
    for (const std::string& strId : setDepends)
        depends.push_back(strId);
    return depends;
}

UniValue getrawmempool(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "getrawmempool ( verbose )\n"
            "\nReturns all transaction ids in memory pool as a json array of string transaction ids.\n"
            "\nArguments:\n"
            "1. verbose           (boolean, optional, default=false) true for a json object, false for array of "
            "transaction ids\n"
            "\nResult: (for verbose = false):\n"
            "[                     (json array of string)\n"
            "  \"transactionid\"     (string) The transaction id\n"
            "  ,...\n"
            "]\n"
            "\nResult: (for verbose = true):\n"
            "{                           (json object)\n"
            "  \"transactionid\" : {       (json object)\n"
            "    \"size\" : n,             (numeric) transaction size in bytes\n"
            "    \"fee\" : n,              (numeric) transaction fee in KLQ\n"
            "    \"time\" : n,             (numeric) local time transaction entered pool in seconds since 1 Jan "
            "1970 GMT\n"
            "    \"height\" : n,           (numeric) block height when transaction entered pool\n"
            "    \"startingpriority\" : n, (numeric) priority when transaction entered pool\n"
            "    \"currentpriority\" : n,  (numeric) transaction priority now\n"
            "    \"depends\" : [           (array) unconfirmed transactions used as inputs for this transaction\n"
            "        \"transactionid\",    (string) parent transaction id\n"
            "       ... ]\n"
            "  }, ...\n"
            "]\n" +
            HelpExamples("getrawmempool", "true"));

    const bool fVerbose = params.size() > 0 ? params[0].get_bool() : false;
    // The short form collects the hashes into a vector of its own and turns them into text
    // afterwards, so it never walks the pool's map here.
    if (!fVerbose) {
        std::vector<uint256> vtxid;
        mempool.ListTxHashes(vtxid);
        UniValue result(UniValue::VARR);
        for (const uint256& hash : vtxid)
            result.push_back(hash.GetHex());
        return result;
    }

    // Held over the whole loop, because it iterates mapTx and keeps references into its entries; a
    // transaction added or removed meanwhile could invalidate both.
    LOCK(mempool.cs);
    // Read once, so that the current priorities of all entries refer to the same height and can be
    // compared with each other.
    const unsigned int nHeightNow = static_cast<unsigned int>(chainActive.Height());
    UniValue result(UniValue::VOBJ);
    for (const auto& item : mempool.mapTx) {
        const CTxPoolEntry& e = item.second;
        UniValue info(UniValue::VOBJ);
        info.pushKV("size", e.GetSerializedSize());
        info.pushKV("fee", AmountToJSON(e.GetFeePaid()));
        info.pushKV("time", e.GetEntryTime());
        info.pushKV("height", static_cast<uint64_t>(e.GetEntryHeight()));
        // The same function gives both priorities and only the height differs, so the gap between
        // the two values is what the entry gained while waiting. For a transaction that entered at
        // the current height they are equal.
        info.pushKV("startingpriority", e.GetPriorityAt(e.GetEntryHeight()));
        info.pushKV("currentpriority", e.GetPriorityAt(nHeightNow));
        info.pushKV("depends", PoolDependencies(e.GetTx()));
        // The result is an object keyed by transaction id, unlike the array of the short form, so
        // clients must know which form they asked for.
        result.pushKV(item.first.GetHex(), info);
    }
    return result;
}

UniValue gettxout(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 2 || params.size() > 3)
        throw std::runtime_error(
            "gettxout \"txid\" n ( includemempool )\n"
            "\nReturns details about an unspent transaction output.\n"
            "\nArguments:\n"
            "1. \"txid\"       (string, required) The transaction id\n"
            "2. n              (numeric, required) vout value\n"
            "3. includemempool  (boolean, optional) Whether to included the mem pool\n"
            "\nResult:\n"
            "{\n"
            "  \"bestblock\" : \"hash\",    (string) the block hash\n"
            "  \"confirmations\" : n,       (numeric) The number of confirmations\n"
            "  \"value\" : x.xxx,           (numeric) The transaction value in KLQ\n"
            "  \"scriptPubKey\" : {         (json object)\n"
            "     \"asm\" : \"code\",       (string) \n"
            "     \"hex\" : \"hex\",        (string) \n"
            "     \"reqSigs\" : n,          (numeric) Number of required signatures\n"
            "     \"type\" : \"pubkeyhash\", (string) The type, eg pubkeyhash\n"
            "     \"addresses\" : [          (array of string) array of KLQ addresses\n"
            "        \"KLQaddress\"          (string) KLQ address\n"
            "        ,...\n"
            "     ]\n"
            "  },\n"
            "  \"version\" : n,            (numeric) The version\n"
            "  \"coinbase\" : true|false   (boolean) Coinbase or not\n"
            "}\n"
            "\nExamples:\n"
            "\nGet unspent transactions\n" +
            HelpExampleCommandLine("listunspent", "") + "\nView the details\n" +
            HelpExampleCommandLine("gettxout", "\"txid\" 1") + "\nAs a json rpc call\n" +
            HelpExampleCurl("gettxout", "\"txid\", 1"));

    const uint256 hash(params[0].get_str());
    const int n = params[1].get_int();
    // The pool is included unless the caller passes false, which changes the answer in both
    // directions: unconfirmed outputs appear, and outputs spent by pool transactions vanish.
    const bool fMempool = params.size() > 2 ? params[2].get_bool() : true;

    CCoins coins;
    if (fMempool) {
        // Covers both the lookup and the pruning, so the two see the same pool contents.
        LOCK(mempool.cs);
        // Layers the pool over the coins of the active chain, so one lookup finds confirmed and
        // unconfirmed transactions alike.
        CCoinsViewMemPool view(*pcoinsTip, mempool);
        // Coins that cannot be found give a JSON null and not an error, so clients test for null
        // to learn that the output is unknown or spent.
        if (!view.ReadCoins(hash, coins)) return NullUniValue;
        // Removes the outputs that pool transactions already spend from the local coins. Without
        // this step an output with a pending spend would still be reported as unspent.
        mempool.PruneSpentOutputs(hash, coins);
    } else {
        if (!pcoinsTip->ReadCoins(hash, coins)) return NullUniValue;
    }
    // The range tests must precede the element access, as n comes straight from the client. An
    // entry inside the range can still be null, which marks a spent output, and it gets the same
    // null answer.
    if (n < 0 || static_cast<unsigned int>(n) >= coins.vout.size() || coins.vout[n].IsNull()) return NullUniValue;

    // Confirmations are counted from the block the coins belong to, so the reported best block and
    // the output's state fit together.
    BlockMap::const_iterator it = mapBlockIndex.find(pcoinsTip->GetBestBlock());
    if (it == mapBlockIndex.end()) throw MakeRPCError(RPCERR_INTERNAL, "Best block of the coins is not known");
    const CBlockIndex* pindexBest = it->second;

    UniValue ret(UniValue::VOBJ);
    ret.pushKV("bestblock", pindexBest->GetBlockHash().GetHex());
    // Outputs from the pool carry a marker in place of a real height and must not enter the
    // subtraction. For confirmed ones the output's own block counts: best block 100 and coin
    // height 98 give 3.
    if (static_cast<unsigned int>(coins.nHeight) == POOL_COINS_HEIGHT)
        ret.pushKV("confirmations", 0);
    else
        ret.pushKV("confirmations", pindexBest->nHeight - coins.nHeight + 1);
    ret.pushKV("value", AmountToJSON(coins.vout[n].nValue));
    UniValue script(UniValue::VOBJ);
    ScriptPubKeyAsJSON(coins.vout[n].scriptPubKey, script, true);
    ret.pushKV("scriptPubKey", script);
    ret.pushKV("version", coins.nVersion);
    ret.pushKV("coinbase", coins.fFromCoinBase);
    return ret;
}

UniValue getfeeinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getfeeinfo blocks\n"
            "\nReturns details of transaction fees over the last n blocks.\n"
            "\nArguments:\n"
            "1. blocks     (int, required) the number of blocks to get transaction data from\n"
            "\nResult:\n"
            "{\n"
            "  \"txcount\": xxxxx                (numeric) Current tx count\n"
            "  \"txbytes\": xxxxx                (numeric) Sum of all tx sizes\n"
            "  \"ttlfee\": xxxxx                 (numeric) Sum of all fees\n"
            "  \"feeperkb\": xxxxx               (numeric) Average fee per kb over the block range\n"
            "  \"rec_highpriorityfee_perkb\": xxxxx    (numeric) Recommended fee per kb to use for a high "
            "priority tx\n"
            "}\n" +
            HelpExamples("getfeeinfo", "5"));

    const int nBlocks = params[0].get_int();
    // With a height of 100, 99 blocks are accepted and give a start of 1, while 100 is refused, so
    // the genesis block is never read. A negative count is refused too, as it would put the start
    // above the tip.
    const int nTop = chainActive.Height();
    // The start is top minus blocks, above 0; checked before it is computed.
    if (nBlocks < 0 || nBlocks >= nTop) throw MakeRPCError(RPCERR_INVALID_PARAMETER, "invalid start height");
    const int nStart = nTop - nBlocks;

    CAmount nFees = 0;
    int64_t nBytes = 0;
    int64_t nTxCount = 0;
    // Walks upwards along the active chain; Next returns null after the tip, which ends the loop.
    for (const CBlockIndex* pindex = chainActive[nStart]; pindex; pindex = chainActive.Next(pindex)) {
        CBlock block;
        if (!ReadBlockFromDisk(block, pindex)) throw MakeRPCError(RPCERR_DATABASE, "failed to read block from disk");
        for (const CTransaction& tx : block.vtx) {
            // Coinbase and coinstake transactions create new coins, so their inputs minus outputs
            // is no fee and would pull the sum down. They also stay out of the byte and
            // transaction counts, which keeps the average to paying transactions.
            if (tx.IsCoinBase() || tx.IsCoinStake()) continue;
            CAmount nValueIn = 0;
            for (const CTxIn& txin : tx.vin) {
                CTransaction txPrev;
                uint256 hashBlock;
                // An input names only the previous transaction and an output number, so its value
                // needs a lookup, and the run time grows with the number of inputs. The output
                // number is checked before it is used as an index. One failed lookup ends the
                // command, since a missing input would falsify the sum.
                if (!GetTransaction(txin.prevout.hash, txPrev, hashBlock, true) ||
                    txin.prevout.n >= txPrev.vout.size())
                    throw MakeRPCError(RPCERR_DATABASE, "failed to read tx from disk");
                nValueIn += txPrev.vout[txin.prevout.n].nValue;
            }
            CAmount nValueOut = 0;
            for (const CTxOut& txout : tx.vout)
                nValueOut += txout.nValue;
            // The fee is not stored anywhere in a transaction; it is what the outputs leave over.
            // Inputs of 10 and outputs of 9.99 add 0.01.
            nFees += nValueIn - nValueOut;
            nBytes += static_cast<int64_t>(GetSerializeSize(tx, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION));
            nTxCount++;
        }
    }

    // Divides total fees by total bytes, so large transactions weigh more than in a mean of single
    // rates. Fees of 3000 units over 1500 bytes give 2000 units per 1000 bytes.
    const CFeeRate feeRate(nFees, static_cast<size_t>(nBytes));
    UniValue ret(UniValue::VOBJ);
    ret.pushKV("txcount", nTxCount);
    ret.pushKV("txbytes", nBytes);
    ret.pushKV("ttlfee", FormatAmountText(nFees));
    ret.pushKV("feeperkb", FormatAmountText(feeRate.GetFeePerK()));
    // The recommendation lies a fixed 1000 base units above the average: an average of 2000 units
    // gives 3000. Like the other amounts of this command it is sent as text, whereas gettxout goes
    // through AmountToJSON.
    ret.pushKV("rec_highpriorityfee_perkb", FormatAmountText(feeRate.GetFeePerK() + 1000));
    return ret;
}

UniValue gettxoutsetinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "gettxoutsetinfo\n"
            "\nReturns statistics about the unspent transaction output set.\n"
            "Note this call may take some time.\n"
            "\nResult:\n"
            "{\n"
            "  \"height\":n,     (numeric) The current block height (index)\n"
            "  \"bestblock\": \"hex\",   (string) the best block hash hex\n"
            "  \"transactions\": n,      (numeric) The number of transactions\n"
            "  \"txouts\": n,            (numeric) The number of output transactions\n"
            "  \"bytes_serialized\": n,  (numeric) The serialized size\n"
            "  \"hash_serialized\": \"hash\",   (string) The serialized hash\n"
            "  \"total_amount\": x.xxx          (numeric) The total amount\n"
            "}\n" +
            HelpExamples("gettxoutsetinfo", ""));

    // Has to come before GetStats: the statistics are gathered from the stored coins, and changes
    // still held in the cache would otherwise be missing from them.
    FlushChainStateNow();
    CCoinsStatistics stats;
    UniValue ret(UniValue::VOBJ);
    // A failure yields an empty object and no error, so a client should look for the fields before
    // using them.
    if (!pcoinsTip->GetStats(stats)) return ret;
    ret.pushKV("height", stats.nHeight);
    ret.pushKV("bestblock", stats.hashBestBlock.GetHex());
    ret.pushKV("transactions", stats.nTransactions);
    ret.pushKV("txouts", stats.nTxOuts);
    ret.pushKV("bytes_serialized", stats.nBytesSerialized);
    ret.pushKV("hash_serialized", stats.hashSerialized.GetHex());
    ret.pushKV("total_amount", AmountToJSON(stats.nTotalAmount));
    return ret;
}

UniValue verifychain(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 2)
        throw std::runtime_error(
            "verifychain ( checklevel numblocks )\n"
            "\nVerifies blockchain database.\n"
            "\nArguments:\n"
            "1. checklevel   (numeric, optional, 0-4, default=3) How thorough the block verification is.\n"
            "2. numblocks    (numeric, optional, default=288, 0=all) The number of blocks to check.\n"
            "\nResult:\n"
            "true|false       (boolean) Verified or not\n" +
            HelpExamples("verifychain", ""));

    // The start-up options serve as defaults and arguments override them one by one. With
    // -checkblocks=500 set, a call with the single argument 2 checks at level 2 over 500 blocks.
    int nCheckLevel = static_cast<int>(GetOptionInt("-checklevel", 3));
    int nCheckDepth = static_cast<int>(GetOptionInt("-checkblocks", 288));
    if (params.size() > 0) nCheckLevel = params[0].get_int();
    if (params.size() > 1) nCheckDepth = params[1].get_int();

    CChainVerifier verifier;
    return verifier.VerifyDB(pcoinsTip, nCheckLevel, nCheckDepth);
}

// Marks the named block (or clears its marks) under cs_main, then lets the
// chain move to the best valid tip. Error -20 when either step failed, and
// for an invalidation when the block is still in the active chain.
static UniValue ChangeBlockValidity(const UniValue& params, bool (*pfnChange)(CValidationState&, CBlockIndex*))
{
    CValidationState state;
    CBlockIndex* pindex;
    {
        // Held for the lookup only. The scope must close before pfnChange runs, and the pointer is
        // used after that, which relies on index entries staying in place.
        LOCK(cs_main);
        pindex = LookupBlockParam(params[0]);
    }
    // Takes cs_main for the marks and releases it for the activation.
    const bool fDone = pfnChange(state, pindex);
    // Asked before the return value, so that a concrete reject reason reaches the client in
    // preference to the general message below.
    if (!state.IsValid()) throw MakeRPCError(RPCERR_DATABASE, state.GetRejectReason());
    if (!fDone) throw MakeRPCError(RPCERR_DATABASE, "Failed to move the active chain");
    // The function pointer tells which command is running. Only an invalidation must end with the
    // block outside the active chain; after a reconsideration, being in it is a normal outcome.
    // The lock is taken again because the chain may have moved since the change.
    if (pfnChange == &InvalidateBlock) {
        LOCK(cs_main);
        if (chainActive.Contains(pindex)) throw MakeRPCError(RPCERR_DATABASE, "Block is still in the active chain");
    }
    return NullUniValue;
}

UniValue invalidateblock(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("invalidateblock \"hash\"\n"
                                 "\nPermanently marks a block as invalid, as if it violated a consensus rule.\n"
                                 "\nArguments:\n"
                                 "1. hash   (string, required) the hash of the block to mark as invalid\n"
                                 "\nResult:\n" +
                                 HelpExamples("invalidateblock", "\"blockhash\""));
    return ChangeBlockValidity(params, &InvalidateBlock);
}

UniValue reconsiderblock(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("reconsiderblock \"hash\"\n"
                                 "\nRemoves invalidity status of a block and its descendants, reconsider them for "
                                 "activation.\n"
                                 "This can be used to undo the effects of invalidateblock.\n"
                                 "\nArguments:\n"
                                 "1. hash   (string, required) the hash of the block to reconsider\n"
                                 "\nResult:\n" +
                                 HelpExamples("reconsiderblock", "\"blockhash\""));
    // ReconsiderBlocks takes a list, so the lambda wraps the single block and matches the
    // signature ChangeBlockValidity expects. It must stay without captures, as only then does it
    // convert to a plain function pointer. Being a function of its own, it never equals
    // InvalidateBlock and skips the final chain check.
    return ChangeBlockValidity(params, [](CValidationState& state, CBlockIndex* pindex) {
        return ReconsiderBlocks(state, {pindex});
    });
}
