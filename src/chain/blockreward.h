// The coin schedule (block value per height and the masternode's share), the
// amount range test, the block-version supermajority count and the
// difficulty number of a compact target.
#ifndef KLQ_BLOCKREWARD_H
#define KLQ_BLOCKREWARD_H

#include "consensus/amount.h"

class CBlockIndex;

// The most a block at nHeight may create, capped by the money supply after
// the active tip.
CAmount GetBlockReward(int nHeight);
// The same capped by the money supply nSupply.
CAmount GetBlockReward(int nHeight, CAmount nSupply);

// The masternode's part of blockValue.
CAmount GetMasternodeReward(int nHeight, CAmount blockValue);

// 0 <= value <= the selected network's maximum money.
bool AmountInRange(CAmount nValue);

// Whether nRequired of the last (window) entries from pstart back have a
// version of at least minVersion.
bool IsVersionSuperMajority(int minVersion, const CBlockIndex* pstart, unsigned int nRequired);

double GetDifficultyFromBits(unsigned int nBits);

#endif // KLQ_BLOCKREWARD_H
