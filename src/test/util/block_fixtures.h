// Small transactions and blocks for the block, chain and coins tests: a
// coinbase, a coinstake and ordinary spends with distinct ids.
#ifndef KLQ_TEST_UTIL_BLOCK_FIXTURES_H
#define KLQ_TEST_UTIL_BLOCK_FIXTURES_H

#include "consensus/block.h"
#include "consensus/transaction.h"
#include "script/script.h"

#include <vector>

// A coinbase whose scriptSig carries nTag, so tags give distinct ids.
inline CTransaction MakeCoinbase(int64_t nTag, CAmount nValue = 50 * COIN)
{
    CMutableTransaction mtx;
    mtx.vin.resize(1);
    mtx.vin[0].scriptSig = CScript() << nTag << OP_0;
    mtx.vout.emplace_back(nValue, CScript() << OP_1);
    return CTransaction(mtx);
}

// A spend of output n of prevHash with nOutputs outputs.
inline CTransaction MakeSpend(const uint256& prevHash, uint32_t n, int nOutputs = 1, CAmount nValue = COIN)
{
    CMutableTransaction mtx;
    mtx.vin.emplace_back(prevHash, n);
    for (int i = 0; i < nOutputs; i++)
        mtx.vout.emplace_back(nValue + i, CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, 0x11 + i)
                                                   << OP_EQUALVERIFY << OP_CHECKSIG);
    return CTransaction(mtx);
}

// A coinstake: an empty first output, then the stake paid to scriptStake.
inline CTransaction MakeCoinstake(const uint256& prevHash, uint32_t n, const CScript& scriptStake)
{
    CMutableTransaction mtx;
    mtx.vin.emplace_back(prevHash, n);
    mtx.vout.resize(2);
    mtx.vout[0].SetEmpty();
    mtx.vout[1] = CTxOut(10 * COIN, scriptStake);
    return CTransaction(mtx);
}

// A proof-of-work block holding a coinbase and nSpends spends.
inline CBlock MakeBlock(int nSpends, uint32_t nTime = 1600000000)
{
    CBlock block;
    block.nTime = nTime;
    block.nBits = 0x1e0ffff0;
    block.vtx.push_back(MakeCoinbase(nTime));
    for (int i = 0; i < nSpends; i++)
        block.vtx.push_back(MakeSpend(block.vtx[0].GetHash(), static_cast<uint32_t>(i)));
    block.hashMerkleRoot = block.ComputeMerkleTree();
    return block;
}

#endif // KLQ_TEST_UTIL_BLOCK_FIXTURES_H
