// Definitions of the chain-state globals and the block-index insertion.
#include "main.h"

CLockableSection cs_main;
BlockMap mapBlockIndex;
CIndexedChain chainActive;
std::set<std::pair<COutPoint, unsigned int>> setSeenStakes;
CFeeRate minRelayFeeRate(10000);
bool fPermitBareMultisig = true;
int nScriptCheckThreadCount = 0;
CBlockIndexDB* pBlockIndexDB = nullptr;

CBlockIndex* InsertBlockIndex(const uint256& hash)
{
    if (!hash) return nullptr;
    BlockMap::iterator it = mapBlockIndex.find(hash);
    if (it != mapBlockIndex.end()) return it->second;
    CBlockIndex* pindexNew = new CBlockIndex();
    it = mapBlockIndex.insert(std::make_pair(hash, pindexNew)).first;
    pindexNew->pBlockHash = &it->first;
    return pindexNew;
}
