// Block index entries (one per known header, linked into a tree with skip
// pointers for fast ancestor search), indexed chains of such entries, and
// block locators.
#ifndef KLQ_CHAIN_H
#define KLQ_CHAIN_H

#include "consensus/amount.h"
#include "consensus/block.h"
#include "consensus/transaction.h"
#include "util/uint256.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

enum BlockStatus : uint32_t {
    // Validity level in the low three bits, compared as a number.
    BLOCK_VALID_UNKNOWN = 0,
    BLOCK_VALID_LINKED = 2,       // header accepted and linked into the index
    BLOCK_VALID_TRANSACTIONS = 3, // transactions received, context-free checks passed
    BLOCK_VALID_CONNECTED = 5,    // connected to the chain state
    BLOCK_VALID_MASK = 7,

    BLOCK_HAVE_DATA = 8,     // full block at (nFile, nBlockPos)
    BLOCK_HAVE_REVDATA = 16, // undo data at (nFile, nRevPos)

    BLOCK_FAILED_SELF = 32,     // this block failed validation
    BLOCK_FAILED_ANCESTOR = 64, // an ancestor failed validation
    BLOCK_FAILED_MASK = BLOCK_FAILED_SELF | BLOCK_FAILED_ANCESTOR,
};

enum IndexFlags : uint32_t {
    INDEX_FLAG_PROOF_OF_STAKE = 1,
    INDEX_FLAG_ENTROPY_BIT = 2,
    INDEX_FLAG_NEW_MODIFIER = 4,
};

// Height of the ancestor an entry at nHeight keeps as its skip pointer.
int GetSkipHeight(int nHeight);

class CBlockIndex
{
public:
    // Points at this entry's key in the block map; null until inserted.
    const uint256* pBlockHash;
    CBlockIndex* pprev;
    CBlockIndex* pskip;
    int32_t nHeight;
    int32_t nFile;
    uint32_t nBlockPos;
    uint32_t nRevPos;
    // Total work of the chain up to and including this block.
    uint256 nChainWork;
    uint32_t nTx;
    // 0 when this block or an ancestor lacks data.
    uint32_t nChainTx;
    uint32_t nStatus;

    // Proof-of-stake facts.
    uint32_t nIndexFlags;
    uint64_t nModifier;
    uint32_t nModifierChecksum;
    COutPoint prevoutStaked;
    uint32_t nStakedTime;
    uint256 hashProofOfStake;
    CAmount nMinted;
    CAmount nSupplyTotal;

    // Header fields.
    int32_t nVersion;
    uint256 hashMerkleRoot;
    uint32_t nTime;
    uint32_t nBits;
    uint32_t nNonce;

    // Order in which the block's data arrived; 0 when loaded from disk.
    int32_t nSequenceId;

    CBlockIndex() { SetNull(); }
    // The header fields and proof-of-stake facts of the block; linking into
    // the tree is left to the caller.
    explicit CBlockIndex(const CBlock& block);

    void SetNull();

    uint256 GetBlockHash() const { return *pBlockHash; }

    bool IsProofOfStake() const { return nIndexFlags & INDEX_FLAG_PROOF_OF_STAKE; }
    bool IsProofOfWork() const { return !IsProofOfStake(); }

    // False for a bit above 1.
    bool SetStakeEntropyBit(unsigned int nEntropyBit);

    // False once failed; else whether the stored level reaches nUpTo.
    bool IsValid(uint32_t nUpTo = BLOCK_VALID_TRANSACTIONS) const
    {
        if (nStatus & BLOCK_FAILED_MASK) return false;
        return (nStatus & BLOCK_VALID_MASK) >= nUpTo;
    }
    // Raises the level to nUpTo unless failed or already there.
    bool RaiseValidity(uint32_t nUpTo)
    {
        if (nStatus & BLOCK_FAILED_MASK) return false;
        if ((nStatus & BLOCK_VALID_MASK) < nUpTo) {
            nStatus = (nStatus & ~static_cast<uint32_t>(BLOCK_VALID_MASK)) | nUpTo;
            return true;
        }
        return false;
    }

    // The ancestor at nTargetHeight (itself at its own height); null below 0
    // or above nHeight.
    CBlockIndex* GetAncestorAt(int nTargetHeight);
    const CBlockIndex* GetAncestorAt(int nTargetHeight) const;

    // Sets pskip from pprev.
    void BuildSkip();

    // Median of the times of this entry and up to ten ancestors.
    int64_t GetMedianTimePast() const;

    std::string ToString() const;
};

// Hash-map hasher for block hashes: they are already uniformly distributed.
struct BlockHasher {
    size_t operator()(const uint256& hash) const { return static_cast<size_t>(hash.GetLow64()); }
};

// Block hash to index entry; the node's global map has this type.
typedef std::unordered_map<uint256, CBlockIndex*, BlockHasher> BlockMap;

// Block hashes from a chain position back to the genesis block, dense near
// the start and exponentially sparser further back.
struct CBlockLocator {
    std::vector<uint256> vHashes;

    CBlockLocator() {}
    explicit CBlockLocator(const std::vector<uint256>& vHashesIn) : vHashes(vHashesIn) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        // Hash streams leave out the format version.
        int32_t nVersion = nSerVersion;
        if (!(nSerType & SERTYPE_HASH)) READWRITE(nVersion);
        READWRITE(vHashes);
    }

    void SetNull() { vHashes.clear(); }
    bool IsNull() const { return vHashes.empty(); }
};

// A chain of index entries addressed by height.
class CIndexedChain
{
private:
    std::vector<CBlockIndex*> vChain;
    // SetTip calls that dropped or replaced an entry; read without a lock.
    std::atomic<uint64_t> nRewinds{0};

public:
    CBlockIndex* Genesis() const { return vChain.empty() ? nullptr : vChain[0]; }
    CBlockIndex* Tip() const { return vChain.empty() ? nullptr : vChain.back(); }
    int Height() const { return static_cast<int>(vChain.size()) - 1; }

    CBlockIndex* operator[](int nHeight) const
    {
        if (nHeight < 0 || nHeight >= static_cast<int>(vChain.size())) return nullptr;
        return vChain[nHeight];
    }

    bool Contains(const CBlockIndex* pindex) const { return (*this)[pindex->nHeight] == pindex; }

    // The entry after pindex when the chain holds pindex; null at the tip.
    CBlockIndex* Next(const CBlockIndex* pindex) const
    {
        if (Contains(pindex)) return (*this)[pindex->nHeight + 1];
        return nullptr;
    }

    // Makes pindex the tip, rewriting only the slots above the fork point;
    // null empties the chain.
    void SetTip(CBlockIndex* pindex);
    // How often an entry left the chain: unchanged means every entry seen on
    // it since is still there.
    uint64_t GetRewindCount() const { return nRewinds.load(); }

    // A locator from pindex, or from the tip when pindex is null.
    CBlockLocator MakeLocator(const CBlockIndex* pindex = nullptr) const;

    // The highest entry of this chain in pindex's ancestry, or null.
    const CBlockIndex* FindForkPoint(const CBlockIndex* pindex) const;
};

#endif // KLQ_CHAIN_H
