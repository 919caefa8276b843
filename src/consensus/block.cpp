// Block hashing, merkle trees and branches, and the block's text form.
#include "consensus/block.h"

#include "crypto/sha256.h"
#include "script/key.h"
#include "script/keystore.h"
#include "script/pubkey.h"
#include "script/standard.h"
#include "util/hash.h"
#include "util/hashchain11.h"
#include "util/logging.h"
#include "util/streams.h"
#include "util/strformat.h"

#include <algorithm>

// Hashes headers, builds the merkle tree, takes and checks branches of it, and signs and verifies
// stake blocks. ComputeMerkleTree leaves its levels in vMerkleTree, leaves first, MerkleBranchFor
// reads one sibling per level from there, and VerifyMerkleBranch folds such a branch back up to
// the root. The block signature covers GetHash, which takes in the header alone, so transactions
// are bound to it only through hashMerkleRoot, which must be filled in before signing.
uint256 CBlockHeader::GetHash() const
{
    unsigned char buf[BLOCK_HEADER_SIZE];
    // Fixed little-endian writes give the same bytes, and so the same hash, on every platform.
    WriteLE32(buf, static_cast<uint32_t>(nVersion));
    std::copy(hashPrevBlock.begin(), hashPrevBlock.end(), buf + 4);
    std::copy(hashMerkleRoot.begin(), hashMerkleRoot.end(), buf + 36);
    WriteLE32(buf + 68, nTime);
    WriteLE32(buf + 72, nBits);
    WriteLE32(buf + 76, nNonce);
    return HashChain11(buf, buf + sizeof(buf));
}

uint256 CBlock::ComputeMerkleTree(bool* pfMutated) const
{
    bool fMutated = false;
    vMerkleTree.clear();
    vMerkleTree.reserve(vtx.size() * 2 + 16);
    for (const CTransaction& tx : vtx)
        vMerkleTree.push_back(tx.GetHash());

    size_t j = 0;
    // j is where the current level starts. Five transactions give levels of 5, 3, 2 and 1 entries
    // starting at 0, 5, 8 and 10.
    for (size_t nSize = vtx.size(); nSize > 1; nSize = (nSize + 1) / 2) {
        const size_t nPairs = nSize / 2;
        const size_t nLevelEnd = vMerkleTree.size();
        // Whole pairs lie side by side, 64 bytes each: hash them in one batch.
        vMerkleTree.resize(nLevelEnd + (nSize + 1) / 2);
        DoubleSha256Batch64(vMerkleTree[nLevelEnd].begin(), vMerkleTree[j].begin(), nPairs);
        // Transactions a, b, c and a, b, c, c share one root; only the second list sets the flag.
        if (nSize % 2 == 0) {
            // A level ending in two equal entries has the root of the list
            // without the last one.
            if (vMerkleTree[j + nSize - 2] == vMerkleTree[j + nSize - 1]) fMutated = true;
        } else {
            // The odd last entry is paired with itself.
            const uint256& last = vMerkleTree[j + nSize - 1];
            vMerkleTree.back() = DoubleSha256(last.begin(), last.end(), last.begin(), last.end());
        }
        j += nSize;
    }
    if (pfMutated) *pfMutated = fMutated;
    return vMerkleTree.empty() ? uint256() : vMerkleTree.back();
}

std::vector<uint256> CBlock::MerkleBranchFor(int nIndex) const
{
    // A cached tree is used as it is, so after a change to vtx ComputeMerkleTree must run first.
    if (vMerkleTree.empty()) ComputeMerkleTree();
    std::vector<uint256> vMerkleBranch;
    int j = 0;
    for (int nSize = static_cast<int>(vtx.size()); nSize > 1; nSize = (nSize + 1) / 2) {
        // The sibling differs in the lowest bit; an odd last entry is its own sibling. For index 4
        // of five transactions, 5 is cut to 4, and the branch is entries 4, 7 and 8.
        const int i = std::min(nIndex ^ 1, nSize - 1);
        vMerkleBranch.push_back(vMerkleTree[j + i]);
        nIndex >>= 1;
        j += nSize;
    }
    return vMerkleBranch;
}

uint256 VerifyMerkleBranch(uint256 hash, const std::vector<uint256>& vMerkleBranch, int nIndex)
{
    if (nIndex == -1) return uint256();
    for (const uint256& other : vMerkleBranch) {
        // An odd index is a right child, so its sibling is hashed first. Index 4 goes left, left,
        // then right.
        if (nIndex & 1)
            hash = DoubleSha256(other.begin(), other.end(), hash.begin(), hash.end());
        else
            hash = DoubleSha256(hash.begin(), hash.end(), other.begin(), other.end());
        nIndex >>= 1;
    }
    return hash;
}

std::string CBlock::ToString() const
{
    std::string s = FormatString(
        "CBlock(hash=%s, ver=%d, hashPrevBlock=%s, hashMerkleRoot=%s, nTime=%u, nBits=%08x, nNonce=%u, vtx=%u)\n",
        GetHash().ToString(), nVersion, hashPrevBlock.ToString(), hashMerkleRoot.ToString(), nTime, nBits, nNonce,
        vtx.size());
    for (const CTransaction& tx : vtx)
        s += "  " + tx.ToString() + "\n";
    s += "  vMerkleTree: ";
    for (const uint256& h : vMerkleTree)
        s += " " + h.ToString();
    s += "\n";
    return s;
}

bool CBlock::SignWithStakeKey(const CKeyStore& keystore)
{
    if (!IsProofOfStake()) return false;

    OutputScriptType whichType;
    ScriptSolutions vSolutions;
    if (!Solver(vtx[1].vout[1].scriptPubKey, whichType, vSolutions)) return false;

    CKeyID keyID;
    if (whichType == OUTPUT_PUBKEYHASH) {
        keyID = CKeyID(uint160(vSolutions[0]));
    } else if (whichType == OUTPUT_PUBKEY) {
        // The key store is searched by key ID, so a full public key is reduced to its ID.
        keyID = CPubKey(vSolutions[0]).GetID();
    } else {
        LogFormatted("Sign failed\n");
        return false;
    }

    CKey key;
    if (!keystore.GetKey(keyID, key)) return false;
    // The signature is not part of the hash, so storing it leaves the block's identity unchanged.
    return key.Sign(GetHash(), vchBlockSig);
}

bool CBlock::VerifyBlockSignature() const
{
    if (IsProofOfWork()) return vchBlockSig.empty();

    OutputScriptType whichType;
    ScriptSolutions vSolutions;
    if (!Solver(vtx[1].vout[1].scriptPubKey, whichType, vSolutions)) return false;
    // Only a pay-to-public-key staker output can carry a checkable key.
    if (whichType != OUTPUT_PUBKEY) return false;

    // Valid only when non-empty and as long as its first byte says.
    const CPubKey pubkey(vSolutions[0]);
    if (!pubkey.IsValid()) return false;
    if (vchBlockSig.empty()) return false;
    return pubkey.Verify(GetHash(), vchBlockSig);
}
