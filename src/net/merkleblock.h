// Filtered blocks for light clients: a partial merkle tree that proves which
// transactions of a block matched a filter, and the block header with that
// proof.
#ifndef KLQ_MERKLEBLOCK_H
#define KLQ_MERKLEBLOCK_H

#include "consensus/block.h"
#include "util/serialize.h"
#include "util/uint256.h"

#include <utility>
#include <vector>

class CTxBloomFilter;

// A merkle tree pruned below every subtree without a match. Depth first, it
// keeps one flag bit per visited node (whether a match lies below it) and the
// hash of every node where the descent stopped.
class CMerkleProofTree
{
protected:
    unsigned int nTxCount;
    std::vector<bool> vFlagBits;
    std::vector<uint256> vHashes;
    // Set by extraction when bits or hashes run out.
    bool fMalformed;

    // Nodes at a height: 0 is the transactions.
    unsigned int LevelWidth(int nHeight) const { return (nTxCount + (1u << nHeight) - 1) >> nHeight; }
    uint256 NodeHash(int nHeight, unsigned int nPos, const std::vector<uint256>& vTxid) const;
    void Build(int nHeight, unsigned int nPos, const std::vector<uint256>& vTxid, const std::vector<bool>& vMatch);
    uint256 Extract(int nHeight, unsigned int nPos, unsigned int& nBitsUsed, unsigned int& nHashUsed,
                    std::vector<uint256>& vMatch);
    int TreeHeight() const;

public:
    CMerkleProofTree(const std::vector<uint256>& vTxid, const std::vector<bool>& vMatch);
    CMerkleProofTree();

    ADD_SERIALIZE_METHODS;

    // The flag bits travel packed eight to a byte, least significant first.
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(nTxCount);
        READWRITE(vHashes);
        std::vector<unsigned char> vBytes;
        if (ser_action.ForRead()) {
            READWRITE(vBytes);
            vFlagBits.assign(vBytes.size() * 8, false);
            for (size_t p = 0; p < vFlagBits.size(); p++)
                vFlagBits[p] = (vBytes[p / 8] & (1 << (p % 8))) != 0;
            fMalformed = false;
        } else {
            vBytes.assign((vFlagBits.size() + 7) / 8, 0);
            for (size_t p = 0; p < vFlagBits.size(); p++)
                vBytes[p / 8] |= vFlagBits[p] << (p % 8);
            READWRITE(vBytes);
        }
    }

    // The root the proof implies, with the matched transaction ids in order;
    // zero (and no matches) for a proof that does not hold together.
    uint256 VerifyAndExtract(std::vector<uint256>& vMatch);
};

// A block header with the proof of the block's transactions that match a
// filter ("merkleblock"); vMatched, which is not sent, lists those
// transactions by position and id.
class CFilteredBlock
{
public:
    CBlockHeader header;
    CMerkleProofTree proof;
    std::vector<std::pair<unsigned int, uint256>> vMatched;

    // Tests every transaction with the filter, which matches update as
    // IsRelevantAndUpdate does.
    CFilteredBlock(const CBlock& block, CTxBloomFilter& filter);

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(header);
        READWRITE(proof);
    }
};

#endif // KLQ_MERKLEBLOCK_H
