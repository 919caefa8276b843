// Start-up over the stored chain: rebuilding the block index from the
// block-index database with the repair after an unclean shutdown, writing
// the genesis block on a first start, verifying the last blocks against the
// coins, and importing blocks from block files.
#ifndef KLQ_CHAINLOAD_H
#define KLQ_CHAINLOAD_H

#include <cstdio>
#include <string>

class CCoinsView;
struct CBlockFilePos;

// True at once while re-indexing; otherwise LoadBlockIndexDB.
bool LoadBlockIndex(std::string& strError, bool* pfCorrupt = nullptr);
// Builds the index tree, candidates, block-file statistics and the active
// chain from the databases. strError is set only when the coins cannot be
// repaired after an unclean shutdown. *pfCorrupt (when given) is set when
// the loaded entries leave the coins' best block without a candidate tip
// (index records were lost), which only a rebuild mends.
bool LoadBlockIndexDB(std::string& strError, bool* pfCorrupt = nullptr);
// Writes and activates the genesis block when the chain is empty (and no
// re-index will supply it). Takes cs_main.
bool InitializeBlockDatabase();

// Reports its progress through the user-interface signals while it lives.
class CChainVerifier
{
public:
    CChainVerifier();
    ~CChainVerifier();
    CChainVerifier(const CChainVerifier&) = delete;
    CChainVerifier& operator=(const CChainVerifier&) = delete;

    // Checks the last nCheckDepth blocks (all for 0 or less) at level 0-4
    // against coinsview without changing it: read, check, undo data,
    // disconnect and reconnect. True when nothing was wrong or a shutdown
    // was requested.
    bool VerifyDB(CCoinsView* coinsview, int nCheckLevel, int nCheckDepth);
};

// Hands every block found in fileIn (which it closes) to ProcessNewBlock;
// dbp, during a re-index, names the block file so each block keeps its
// position. True when at least one block was accepted.
bool LoadExternalBlockFile(FILE* fileIn, CBlockFilePos* dbp = nullptr);

// Empties the block index before a reload at start-up: the map's pairs, the
// candidates, the active chain and the most-work invalid entry, the seen
// stakes and the latched initial-sync answer. The entries themselves are
// freed, as nothing may point at them any more.
void ClearBlockIndex();

#endif // KLQ_CHAINLOAD_H
