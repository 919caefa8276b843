// Block headers and blocks: the 80-byte header whose hash is the block's
// identity and proof-of-work value, and the block with its transactions, the
// proof-of-stake signature and the cached merkle tree.
#ifndef KLQ_BLOCK_H
#define KLQ_BLOCK_H

#include "consensus/transaction.h"
#include "script/script.h"
#include "util/serialize.h"
#include "util/uint256.h"

#include <cstdint>
#include <string>
#include <vector>

class CBlockHeader
{
public:
    static const int32_t CURRENT_VERSION = 4;

    int32_t nVersion;
    uint256 hashPrevBlock;
    uint256 hashMerkleRoot;
    uint32_t nTime;
    uint32_t nBits;
    uint32_t nNonce;

    CBlockHeader() { SetNull(); }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(nVersion);
        READWRITE(hashPrevBlock);
        READWRITE(hashMerkleRoot);
        READWRITE(nTime);
        READWRITE(nBits);
        READWRITE(nNonce);
    }

    void SetNull()
    {
        nVersion = CURRENT_VERSION;
        hashPrevBlock = uint256();
        hashMerkleRoot = uint256();
        nTime = 0;
        nBits = 0;
        nNonce = 0;
    }

    // The eleven-stage hash of the 80 serialized bytes, whatever nVersion is.
    uint256 GetHash() const;
};

// Size of a serialized header.
static const size_t BLOCK_HEADER_SIZE = 80;

class CKeyStore;

class CBlock : public CBlockHeader
{
public:
    std::vector<CTransaction> vtx;
    // DER signature of the block hash by the staker; empty in proof of work.
    std::vector<unsigned char> vchBlockSig;

    // Memory only.
    mutable std::vector<uint256> vMerkleTree;
    // Masternode payee that block assembly put into a proof-of-work template.
    CScript payee;

    CBlock() { SetNull(); }
    CBlock(const CBlockHeader& header)
    {
        SetNull();
        *static_cast<CBlockHeader*>(this) = header;
    }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(*static_cast<CBlockHeader*>(this));
        READWRITE(vtx);
        // Only a proof-of-stake block carries its signature; on reading the
        // transactions just read decide whether one follows.
        if (IsProofOfStake()) READWRITE(vchBlockSig);
    }

    void SetNull()
    {
        CBlockHeader::SetNull();
        vtx.clear();
        vchBlockSig.clear();
        vMerkleTree.clear();
        payee.clear();
    }

    CBlockHeader GetBlockHeader() const { return *this; }

    bool IsProofOfStake() const { return vtx.size() > 1 && vtx[1].IsCoinStake(); }
    bool IsProofOfWork() const { return !IsProofOfStake(); }

    // Rebuilds vMerkleTree and returns the root (zero for no transactions).
    // *pfMutated tells whether some level ends in a pair of equal entries.
    uint256 ComputeMerkleTree(bool* pfMutated = nullptr) const;
    // The branch of the transaction at nIndex, which must exist.
    std::vector<uint256> MerkleBranchFor(int nIndex) const;

    // Signs a proof-of-stake block with the key of its staker's output
    // (output 1 of the coinstake); false for a proof-of-work block, a key
    // the store lacks or another kind of output.
    bool SignWithStakeKey(const CKeyStore& keystore);
    // A proof-of-work block passes when unsigned; a proof-of-stake block only
    // when its staker's output pays to a public key that signed its hash.
    bool VerifyBlockSignature() const;

    std::string ToString() const;
};

// The root implied by a leaf, its branch and its index; zero for index -1.
uint256 VerifyMerkleBranch(uint256 hash, const std::vector<uint256>& vMerkleBranch, int nIndex);

#endif // KLQ_BLOCK_H
