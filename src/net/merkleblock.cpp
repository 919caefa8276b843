// Building and checking partial merkle trees, and filtering a block.
#include "net/merkleblock.h"

#include "net/bloom.h"
#include "util/hash.h"

namespace {

// A proof for more transactions than a block can hold is refused outright.
const unsigned int MAX_PROOF_TRANSACTIONS = 33333;

uint256 HashPair(const uint256& left, const uint256& right)
{
    return DoubleSha256(left.begin(), left.end(), right.begin(), right.end());
}

} // namespace

CMerkleProofTree::CMerkleProofTree() : nTxCount(0), fMalformed(true) {}

CMerkleProofTree::CMerkleProofTree(const std::vector<uint256>& vTxid, const std::vector<bool>& vMatch)
    : nTxCount(static_cast<unsigned int>(vTxid.size())), fMalformed(false)
{
    // No transactions, no tree (a proof of nothing, which never verifies).
    if (nTxCount > 0) Build(TreeHeight(), 0, vTxid, vMatch);
}

int CMerkleProofTree::TreeHeight() const
{
    int nHeight = 0;
    while (LevelWidth(nHeight) > 1)
        nHeight++;
    return nHeight;
}

uint256 CMerkleProofTree::NodeHash(int nHeight, unsigned int nPos, const std::vector<uint256>& vTxid) const
{
    if (nHeight == 0) return vTxid[nPos];
    const uint256 left = NodeHash(nHeight - 1, nPos * 2, vTxid);
    // A node without a right child pairs its left child with itself.
    const uint256 right = nPos * 2 + 1 < LevelWidth(nHeight - 1) ? NodeHash(nHeight - 1, nPos * 2 + 1, vTxid) : left;
    return HashPair(left, right);
}

void CMerkleProofTree::Build(int nHeight, unsigned int nPos, const std::vector<uint256>& vTxid,
                             const std::vector<bool>& vMatch)
{
    // Whether a matched transaction lies below this node.
    bool fParentOfMatch = false;
    for (unsigned int p = nPos << nHeight; p < ((nPos + 1) << nHeight) && p < nTxCount; p++)
        fParentOfMatch |= vMatch[p];
    vFlagBits.push_back(fParentOfMatch);
    if (nHeight == 0 || !fParentOfMatch) {
        vHashes.push_back(NodeHash(nHeight, nPos, vTxid));
    } else {
        Build(nHeight - 1, nPos * 2, vTxid, vMatch);
        if (nPos * 2 + 1 < LevelWidth(nHeight - 1)) Build(nHeight - 1, nPos * 2 + 1, vTxid, vMatch);
    }
}

uint256 CMerkleProofTree::Extract(int nHeight, unsigned int nPos, unsigned int& nBitsUsed, unsigned int& nHashUsed,
                                  std::vector<uint256>& vMatch)
{
    if (nBitsUsed >= vFlagBits.size()) {
        fMalformed = true;
        return uint256();
    }
    const bool fParentOfMatch = vFlagBits[nBitsUsed++];
    if (nHeight == 0 || !fParentOfMatch) {
        if (nHashUsed >= vHashes.size()) {
            fMalformed = true;
            return uint256();
        }
        const uint256& hash = vHashes[nHashUsed++];
        if (nHeight == 0 && fParentOfMatch) vMatch.push_back(hash);
        return hash;
    }
    const uint256 left = Extract(nHeight - 1, nPos * 2, nBitsUsed, nHashUsed, vMatch);
    const uint256 right = nPos * 2 + 1 < LevelWidth(nHeight - 1)
                              ? Extract(nHeight - 1, nPos * 2 + 1, nBitsUsed, nHashUsed, vMatch)
                              : left;
    return HashPair(left, right);
}

uint256 CMerkleProofTree::VerifyAndExtract(std::vector<uint256>& vMatch)
{
    vMatch.clear();
    if (nTxCount == 0 || nTxCount > MAX_PROOF_TRANSACTIONS) return uint256();
    // Every hash stands for at least one transaction and needs its own bit.
    if (vHashes.size() > nTxCount || vFlagBits.size() < vHashes.size()) return uint256();

    unsigned int nBitsUsed = 0;
    unsigned int nHashUsed = 0;
    const uint256 hashRoot = Extract(TreeHeight(), 0, nBitsUsed, nHashUsed, vMatch);
    // Everything sent must have been used: no spare flag byte, no spare hash.
    if (fMalformed || (nBitsUsed + 7) / 8 != (vFlagBits.size() + 7) / 8 || nHashUsed != vHashes.size()) {
        vMatch.clear();
        return uint256();
    }
    return hashRoot;
}

CFilteredBlock::CFilteredBlock(const CBlock& block, CTxBloomFilter& filter) : header(block.GetBlockHeader())
{
    std::vector<bool> vMatch;
    std::vector<uint256> vHashes;
    vMatch.reserve(block.vtx.size());
    vHashes.reserve(block.vtx.size());
    for (unsigned int i = 0; i < block.vtx.size(); i++) {
        const uint256& hash = block.vtx[i].GetHash();
        const bool fMatch = filter.IsRelevantAndUpdate(block.vtx[i]);
        vMatch.push_back(fMatch);
        if (fMatch) vMatched.push_back(std::make_pair(i, hash));
        vHashes.push_back(hash);
    }
    proof = CMerkleProofTree(vHashes, vMatch);
}
