// Definitions of the chain-state globals, the block-index insertion, and the
// clean-up at exit that frees the block index.
#include "chain/main.h"

#include "consensus/coins.h"
#include "util/hash.h"

#include <vector>

// Constructed in this order and destroyed in the reverse one; the clean-up
// object at the end therefore runs first at exit.
CLockableSection cs_main;
BlockMap mapBlockIndex;
std::map<uint256, uint256> mapBlockProofOfStake;
std::set<std::pair<COutPoint, unsigned int>> setSeenStakes;
CIndexedChain chainActive;
std::mutex csTipChanged;
std::condition_variable cvTipChanged;
CFeeRate minRelayFeeRate(10000);
std::atomic<CFeeRate> payTxFee{CFeeRate(0)};
std::map<uint256, int64_t> mapRejectedBlockTimes;
CScript coinbaseFlagsScript;
const std::string strMessageSigningMagic = "Umbrane Signed Message:\n";
std::set<CBlockIndex*, CBlockIndexWorkOrder> setBlockIndexCandidates;
std::multimap<CBlockIndex*, CBlockIndex*> mapBlocksUnlinked;
CLockableSection cs_nBlockSequenceId;
std::map<uint256, int> mapBlockSourcePeer;
std::set<CBlockIndex*> setDirtyBlockIndexEntries;
std::set<CBlockIndex*> setBlocksNotDisconnected;

CBlockIndex* pindexMostWorkHeader = nullptr;
CBlockIndex* pindexMostWorkInvalid = nullptr;
uint32_t nNextBlockSequenceId = 1;
std::atomic<int64_t> nTipChangeTime{0};
CBlockIndex* pindexLargeForkTip = nullptr;
CBlockIndex* pindexLargeForkBase = nullptr;
std::atomic<bool> fLargeForkWarning{false};
std::atomic<bool> fLongerInvalidChainWarning{false};
std::atomic<bool> fUnreachableChainWarning{false};
unsigned int nMinStakeAge = 3600;
std::atomic<CAmount> nReserveBalance{0};

CBlockIndexDB* pBlockIndexDB = nullptr;
CCoinsViewCache* pcoinsTip = nullptr;

std::atomic<bool> fReindexing{false};
std::atomic<bool> fImportingBlocks{false};
bool fTransactionIndex = DEFAULT_TXINDEX;
bool fCheckBlockIndex = false;
bool fPermitBareMultisig = true;
bool fProcessAlerts = true;
unsigned int nCoinCacheEntries = 5000;
int nScriptCheckThreadCount = 0;
int nVelorTXDepth = 5;
bool fEnableVelorTX = true;

uint256 SignedMessageHash(const std::string& strMessage)
{
    CHashingWriter ss(SERTYPE_HASH, 0);
    ss << strMessageSigningMagic << strMessage;
    return ss.GetHash();
}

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

// Drops every pointer into the block index, then frees the entries.
void FreeBlockIndex()
{
    std::vector<CBlockIndex*> vEntries;
    vEntries.reserve(mapBlockIndex.size());
    for (const auto& entry : mapBlockIndex)
        vEntries.push_back(entry.second);
    mapBlockIndex.clear();
    setBlockIndexCandidates.clear();
    mapBlocksUnlinked.clear();
    setDirtyBlockIndexEntries.clear();
    setBlocksNotDisconnected.clear();
    fUnreachableChainWarning = false;
    chainActive.SetTip(nullptr);
    pindexMostWorkHeader = nullptr;
    pindexMostWorkInvalid = nullptr;
    pindexLargeForkTip = nullptr;
    pindexLargeForkBase = nullptr;
    for (CBlockIndex* pindex : vEntries)
        delete pindex;
}

namespace {

struct CMainCleanup {
    ~CMainCleanup() { FreeBlockIndex(); }
} instanceOfMainCleanup;

} // namespace
