// Block rewards and the small consensus helpers beside them.
#include "chain/blockreward.h"

#include "chain/main.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"

// Computes how much a block may mint and the masternode's share of it, and answers small questions
// on amounts, block versions and difficulty. The one-argument reward takes the supply from the
// active tip and passes it to the two-argument form, which applies the cap. The network's
// parameters supply the limits.
CAmount GetBlockReward(int nHeight)
{
    // The supply after the active tip, not after the block's parent; without
    // a tip nothing has been minted yet.
    const CBlockIndex* pindexTip = chainActive.Tip();
    return GetBlockReward(nHeight, pindexTip ? pindexTip->nSupplyTotal : 0);
}

CAmount GetBlockReward(int nHeight, CAmount nSupply)
{
    const CChainParams& params = Params();
    // These early testnet blocks return before the supply cap is applied.
    if (params.NetworkID() == CBaseChainParams::TESTNET && nHeight > 0 && nHeight < params.LastProofOfWorkHeight())
        return 50000 * COIN;

    CAmount nValue = nHeight == 0 ? 150000000 * COIN : 1 * COIN;
    const CAmount nMaxMoney = params.MaxMoneyOut();
    if (nSupply >= nMaxMoney) return 0;
    // The last minting block gets just the remainder: with 3 left to the maximum, it pays 3.
    if (nValue + nSupply >= nMaxMoney) nValue = nMaxMoney - nSupply;
    return nValue;
}

CAmount GetMasternodeReward(int nHeight, CAmount blockValue)
{
    if (nHeight < Params().LastProofOfWorkHeight() || blockValue == 0) return 0;
    return static_cast<CAmount>(static_cast<double>(blockValue) * 0.9);
}

bool AmountInRange(CAmount nValue)
{
    return nValue >= 0 && nValue <= Params().MaxMoneyOut();
}

bool IsVersionSuperMajority(int minVersion, const CBlockIndex* pstart, unsigned int nRequired)
{
    const int nWindow = Params().BlockVersionWindow();
    unsigned int nFound = 0;
    // Stops once enough are found, or at the chain's start, where fewer than nWindow entries are
    // counted.
    for (int i = 0; i < nWindow && nFound < nRequired && pstart != nullptr; i++) {
        if (pstart->nVersion >= minVersion) ++nFound;
        pstart = pstart->pprev;
    }
    return nFound >= nRequired;
}

double GetDifficultyFromBits(unsigned int nBits)
{
    // The top byte is a base-256 exponent, scaled relative to 29: 0x1d00ffff gives 1, and
    // 0x1c00ffff gives 256.
    int nShift = (nBits >> 24) & 0xff;
    double dDiff = 65535.0 / static_cast<double>(nBits & 0x00ffffff);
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
