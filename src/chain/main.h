// The chain-state unit: the lock of the chain state, the block index with
// the active chain, the candidate and dirty sets that activation and block
// acceptance keep, and the settings that validation reads.
#ifndef KLQ_MAIN_H
#define KLQ_MAIN_H

#include "consensus/amount.h"
#include "consensus/chain.h"
#include "consensus/transaction.h"
#include "script/script.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

class CBlockIndexDB;
class CCoinsViewCache;

// Guards the block index, the active chain, the candidate and dirty sets,
// the coins tip and the maps below; taken before every other lock of the
// node (the memory pool's, cs_LastBlockFile, the wallet's).
extern CLockableSection cs_main;

// Every known header's entry, keyed by block hash.
extern BlockMap mapBlockIndex;
extern CIndexedChain chainActive;

// The order of the candidate tips: true when a ranks below b. More chain
// work ranks higher; among equal work the entry whose data arrived first
// (smaller sequence id), then the one at the lower address.
struct CBlockIndexWorkOrder {
    bool operator()(const CBlockIndex* a, const CBlockIndex* b) const
    {
        if (a->nChainWork < b->nChainWork) return true;
        if (a->nChainWork > b->nChainWork) return false;
        if (static_cast<uint32_t>(a->nSequenceId) > static_cast<uint32_t>(b->nSequenceId)) return true;
        if (static_cast<uint32_t>(a->nSequenceId) < static_cast<uint32_t>(b->nSequenceId)) return false;
        return a > b;
    }
};

// Entries that may become the tip: their data and all their ancestors' data
// are stored, they are valid to BLOCK_VALID_TRANSACTIONS and do not rank
// below the tip. The last element is the best.
extern std::set<CBlockIndex*, CBlockIndexWorkOrder> setBlockIndexCandidates;
// Parent lacking data -> child having data.
extern std::multimap<CBlockIndex*, CBlockIndex*> mapBlocksUnlinked;
// The valid header with the most chain work seen so far.
extern CBlockIndex* pindexMostWorkHeader;
// The invalid entry with the most chain work seen so far.
extern CBlockIndex* pindexMostWorkInvalid;
// Entries whose block-index records the next flush rewrites.
extern std::set<CBlockIndex*> setDirtyBlockIndexEntries;
// Blocks of the active chain that failed to be disconnected in this run
// (their stored body or undo data no longer undoes them): a branch that
// forks below one of them cannot be reached, and is no candidate.
extern std::set<CBlockIndex*> setBlocksNotDisconnected;

// Hands out nSequenceId values; taken alone, inside cs_main.
extern CLockableSection cs_nBlockSequenceId;
// Entries loaded from disk keep sequence id 0, so this starts at 1.
extern uint32_t nNextBlockSequenceId;

// Block hash -> id of the peer that delivered it.
extern std::map<uint256, int> mapBlockSourcePeer;
// Blocks refused for a wrong masternode or budget payment or an instant-lock
// conflict, with the time of the refusal; the spork handling reconsiders them.
extern std::map<uint256, int64_t> mapRejectedBlockTimes;

// GetTime at the last tip change; read by the wallet's resending.
extern std::atomic<int64_t> nTipChangeTime;
// Notified (all waiters) on every tip change, without holding csTipChanged;
// a waiter holds csTipChanged and re-checks the tip after waking.
extern std::mutex csTipChanged;
extern std::condition_variable cvTipChanged;

// The large fork being warned about and its last block in common with the
// active chain.
extern CBlockIndex* pindexLargeForkTip;
extern CBlockIndex* pindexLargeForkBase;
// Read by the warning text on RPC and GUI threads without cs_main.
extern std::atomic<bool> fLargeForkWarning;
extern std::atomic<bool> fLongerInvalidChainWarning;
// Set when a branch with more work was set aside because reaching it needs
// a block of setBlocksNotDisconnected off the chain.
extern std::atomic<bool> fUnreachableChainWarning;

// Proof of stake: block hash -> kernel hash of the blocks whose kernel passed.
extern std::map<uint256, uint256> mapBlockProofOfStake;
// Stakes already used by a block: (staked outpoint, stake time).
extern std::set<std::pair<COutPoint, unsigned int>> setSeenStakes;
// Minimum age in seconds of a coin before it can stake.
extern unsigned int nMinStakeAge;
// Amount kept out of staking ("-reservebalance"); written by start-up, the
// reserve command and every stake attempt, read by the stake minter.
extern std::atomic<CAmount> nReserveBalance;

// Minimum relay fee rate; start-up sets it from "-minrelaytxfee".
extern CFeeRate minRelayFeeRate;
// The fee rate ("-paytxfee") the wallet adds to the transactions it creates;
// a node-wide setting that "getinfo" shows with or without a wallet. Written
// by "settxfee" and the send page while wallet and RPC threads read it.
extern std::atomic<CFeeRate> payTxFee;

// The databases and the coins tip; created by start-up, null until then.
extern CBlockIndexDB* pBlockIndexDB;
extern CCoinsViewCache* pcoinsTip;

// "-txindex" when it is not given: a new database keeps the transaction index.
static const bool DEFAULT_TXINDEX = true;

// Settings, defaults until start-up reads the options. Plain values: written
// by the start-up or import thread before the readers depend on them.
extern std::atomic<bool> fReindexing;      // "-reindex", or a stored re-index marker
extern std::atomic<bool> fImportingBlocks; // while the import thread imports
extern bool fTransactionIndex;             // "-txindex" on a new database, else the stored flag
extern bool fCheckBlockIndex;              // "-checkblockindex"
extern bool fPermitBareMultisig;           // "-permitbaremultisig"
extern bool fProcessAlerts;                // "-alerts"
// Entries the coins tip may hold before a flush becomes due.
extern unsigned int nCoinCacheEntries;
// "-par": 0 makes block connection run every script check itself.
extern int nScriptCheckThreadCount;
// Confirmations credited to a transaction with a complete instant lock.
extern int nVelorTXDepth;
extern bool fEnableVelorTX;

// Prefix hashed before every signed message.
extern const std::string strMessageSigningMagic;
// What a signed message's signature signs: the double SHA-256 of the magic
// and the message, each as a serialized string.
uint256 SignedMessageHash(const std::string& strMessage);
// Appended to the coinbase script of every assembled block; nothing fills it.
extern CScript coinbaseFlagsScript;

// The entry of hash, created empty when it is not known yet; null for the
// zero hash.
CBlockIndex* InsertBlockIndex(const uint256& hash);

// Looks a transaction up by id: in the memory pool (hashBlock untouched),
// else in the transaction index when it is kept, else (with fAllowSlow) in
// the active-chain block at the height of its coins. hashBlock becomes the
// hash of the block holding it. Takes cs_main. False when it is not found or
// cannot be read (logged).
bool GetTransaction(const uint256& hash, CTransaction& txOut, uint256& hashBlock, bool fAllowSlow);

// Empties the block index and frees its entries: the map's pairs, the
// candidates, the active chain and the most-work entries. cs_main held (or
// the process ending).
void FreeBlockIndex();

#endif // KLQ_MAIN_H
