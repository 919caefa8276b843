// Definitions of the chain-state globals, the block-index insertion and the
// transaction lookup.
#include "main.h"

#include "blockfiles.h"
#include "clientversion.h"
#include "logging.h"
#include "streams.h"
#include "txdb.h"

#include <cstdio>

CLockableSection cs_main;
BlockMap mapBlockIndex;
CIndexedChain chainActive;
std::set<std::pair<COutPoint, unsigned int>> setSeenStakes;
CFeeRate minRelayFeeRate(10000);
bool fPermitBareMultisig = true;
int nScriptCheckThreadCount = 0;
CBlockIndexDB* pBlockIndexDB = nullptr;
bool fTransactionIndex = true;
std::mutex csTipChanged;
std::condition_variable cvTipChanged;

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

bool GetTransaction(const uint256& hash, CTransaction& txOut, uint256& hashBlock, bool fAllowSlow)
{
    LOCK(cs_main);
    if (!fTransactionIndex || !pBlockIndexDB) return false;

    CTxFilePos postx;
    if (!pBlockIndexDB->ReadTxIndex(hash, postx)) return false;
    CAutoFile file(OpenBlockFile(postx, true), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    if (file.IsNull()) return ReportError("%s: OpenBlockFile failed", "GetTransaction");
    CBlockHeader header;
    try {
        file >> header;
        if (fseek(file.Get(), postx.nTxOffset, SEEK_CUR) != 0) throw std::ios_base::failure("fseek failed");
        file >> txOut;
    } catch (const std::exception& e) {
        return ReportError("%s : Deserialize or I/O error - %s", "GetTransaction", e.what());
    }
    hashBlock = header.GetHash();
    if (txOut.GetHash() != hash) return ReportError("%s : txid mismatch", "GetTransaction");
    return true;
}
