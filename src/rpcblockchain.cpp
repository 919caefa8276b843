// Chain, memory-pool and chain-repair commands, and the JSON of blocks and
// headers with the difficulty; the commands are stand-ins until the module
// is built.
#include "rpcserver.h"

#include "block.h"
#include "chain.h"
#include "main.h"
#include "protocol.h"
#include "rpcstandin.h"
#include "strformat.h"

double GetBlockDifficulty(const CBlockIndex* pindex)
{
    if (!pindex) {
        pindex = chainActive.Tip();
        if (!pindex) return 1.0;
    }

    int nShift = (pindex->nBits >> 24) & 0xff;
    double dDiff = 65535.0 / static_cast<double>(pindex->nBits & 0x00ffffff);
    // One step per exponent unit, so that the rounding is that of repeated
    // multiplication.
    while (nShift < 29) {
        dDiff *= 256.0;
        nShift++;
    }
    while (nShift > 29) {
        dDiff *= 0.00390625;
        nShift--;
    }
    return dDiff;
}

static std::string BitsText(uint32_t nBits)
{
    return FormatString("%08x", nBits);
}

UniValue BlockHeaderAsJSON(const CBlock& block, const CBlockIndex* pindex)
{
    UniValue result(UniValue::VOBJ);
    result.pushKV("version", block.nVersion);
    if (pindex->pprev) result.pushKV("previousblockhash", pindex->pprev->GetBlockHash().GetHex());
    result.pushKV("merkleroot", block.hashMerkleRoot.GetHex());
    result.pushKV("time", static_cast<int64_t>(block.nTime));
    result.pushKV("bits", BitsText(block.nBits));
    result.pushKV("nonce", static_cast<uint64_t>(block.nNonce));
    return result;
}

UniValue BlockAsJSON(const CBlock& block, const CBlockIndex* pindex, bool fTxDetails)
{
    UniValue result(UniValue::VOBJ);
    result.pushKV("hash", block.GetHash().GetHex());
    result.pushKV("confirmations", chainActive.Contains(pindex) ? chainActive.Height() - pindex->nHeight + 1 : -1);
    // The network form: the signature counts only for a proof-of-stake block.
    result.pushKV("size", static_cast<int>(GetSerializeSize(block, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION)));
    result.pushKV("height", pindex->nHeight);
    result.pushKV("version", block.nVersion);
    result.pushKV("merkleroot", block.hashMerkleRoot.GetHex());

    UniValue txs(UniValue::VARR);
    for (const CTransaction& tx : block.vtx) {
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
    if (pindex->pprev) result.pushKV("previousblockhash", pindex->pprev->GetBlockHash().GetHex());
    if (const CBlockIndex* pnext = chainActive.Next(pindex))
        result.pushKV("nextblockhash", pnext->GetBlockHash().GetHex());
    return result;
}

KLQ_RPC_STANDIN(getblockchaininfo)
KLQ_RPC_STANDIN(getbestblockhash)
KLQ_RPC_STANDIN(getblockcount)
KLQ_RPC_STANDIN(getblock)
KLQ_RPC_STANDIN(getblockhash)
KLQ_RPC_STANDIN(getblockheader)
KLQ_RPC_STANDIN(getchaintips)
KLQ_RPC_STANDIN(getdifficulty)
KLQ_RPC_STANDIN(getfeeinfo)
KLQ_RPC_STANDIN(getmempoolinfo)
KLQ_RPC_STANDIN(getrawmempool)
KLQ_RPC_STANDIN(gettxout)
KLQ_RPC_STANDIN(gettxoutsetinfo)
KLQ_RPC_STANDIN(invalidateblock)
KLQ_RPC_STANDIN(reconsiderblock)
KLQ_RPC_STANDIN(verifychain)
