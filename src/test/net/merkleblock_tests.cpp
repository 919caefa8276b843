// Tests of partial merkle proofs (against the block's own merkle root, their
// wire form, and every way a proof can fail to hold together) and of
// filtered blocks with filter updates inside one block.
#include "net/merkleblock.h"

#include "consensus/transaction.h"
#include "net/bloom.h"
#include "script/script.h"
#include "util/hash.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A proof with access to its parts, for building broken ones.
class CProofProbe : public CMerkleProofTree
{
public:
    using CMerkleProofTree::CMerkleProofTree;
    using CMerkleProofTree::nTxCount;
    using CMerkleProofTree::vFlagBits;
    using CMerkleProofTree::vHashes;
};

std::vector<uint256> Txids(unsigned int n)
{
    std::vector<uint256> v;
    for (unsigned int i = 0; i < n; i++)
        v.push_back(DoubleSha256(reinterpret_cast<const unsigned char*>(&i),
                                 reinterpret_cast<const unsigned char*>(&i) + sizeof(i)));
    return v;
}

uint256 Pair(const uint256& a, const uint256& b)
{
    return DoubleSha256(a.begin(), a.end(), b.begin(), b.end());
}

// A block of n distinct transactions (the block computes its own root).
CBlock BlockOf(unsigned int n)
{
    CBlock block;
    for (unsigned int i = 0; i < n; i++) {
        CMutableTransaction tx;
        tx.vin.push_back(CTxIn(COutPoint(uint256(i + 1), i), CScript() << static_cast<int64_t>(i)));
        tx.vout.push_back(CTxOut(1000 + i, CScript() << OP_1));
        block.vtx.push_back(CTransaction(tx));
    }
    block.hashMerkleRoot = block.ComputeMerkleTree();
    return block;
}

std::string WireHex(const CMerkleProofTree& proof)
{
    CDataStream ss(SERTYPE_NETWORK, 0);
    ss << proof;
    return BytesToHex(ss.begin(), ss.end());
}

CMerkleProofTree FromHex(const std::string& strHex)
{
    const std::vector<unsigned char> v = HexToBytes(strHex);
    CDataStream ss(v, SERTYPE_NETWORK, 0);
    CMerkleProofTree proof;
    ss >> proof;
    return proof;
}

} // namespace

TEST(CMerkleProofTree, SingleTransaction)
{
    const std::vector<uint256> vTxid = Txids(1);
    CMerkleProofTree proof(vTxid, {true});
    // Height 0: one flag bit, one hash, and the root is the transaction id.
    EXPECT_EQ(WireHex(proof), "01000000"
                              "01" +
                                  BytesToHex(vTxid[0].begin(), vTxid[0].end()) +
                                  "01"
                                  "01");
    std::vector<uint256> vMatch;
    EXPECT_EQ(proof.VerifyAndExtract(vMatch), vTxid[0]);
    EXPECT_EQ(vMatch, vTxid);

    CMerkleProofTree unmatched(vTxid, {false});
    EXPECT_EQ(unmatched.VerifyAndExtract(vMatch), vTxid[0]);
    EXPECT_TRUE(vMatch.empty());
}

TEST(CMerkleProofTree, ThirdOfThreeMatched)
{
    const std::vector<uint256> vTxid = Txids(3);
    CMerkleProofTree proof(vTxid, {false, false, true});
    // Bits: root, left (no match: its hash), right, the third leaf; the
    // third pairs with itself at level 1.
    const uint256 hashLeft = Pair(vTxid[0], vTxid[1]);
    EXPECT_EQ(WireHex(proof), "03000000"
                              "02" +
                                  BytesToHex(hashLeft.begin(), hashLeft.end()) +
                                  BytesToHex(vTxid[2].begin(), vTxid[2].end()) +
                                  "01"
                                  "0d");
    std::vector<uint256> vMatch;
    EXPECT_EQ(proof.VerifyAndExtract(vMatch), Pair(hashLeft, Pair(vTxid[2], vTxid[2])));
    EXPECT_EQ(vMatch, std::vector<uint256>{vTxid[2]});
}

TEST(CMerkleProofTree, RootsAgreeWithTheBlock)
{
    uint32_t nSeed = 12345;
    for (unsigned int nTx = 1; nTx <= 40; nTx++) {
        const CBlock block = BlockOf(nTx);
        std::vector<uint256> vTxid;
        for (const CTransaction& tx : block.vtx)
            vTxid.push_back(tx.GetHash());
        for (int nPattern = 0; nPattern < 6; nPattern++) {
            SCOPED_TRACE(std::to_string(nTx) + " transactions, pattern " + std::to_string(nPattern));
            std::vector<bool> vMatch(nTx);
            std::vector<uint256> vExpect;
            for (unsigned int i = 0; i < nTx; i++) {
                nSeed = nSeed * 1103515245 + 12345;
                vMatch[i] = nPattern == 0 ? false : nPattern == 1 ? true : ((nSeed >> 16) % nPattern) == 0;
                if (vMatch[i]) vExpect.push_back(vTxid[i]);
            }
            CMerkleProofTree proof(vTxid, vMatch);
            // Through the wire and back.
            CDataStream ss(SERTYPE_NETWORK, 0);
            ss << proof;
            CMerkleProofTree received;
            ss >> received;
            std::vector<uint256> vGot;
            EXPECT_EQ(received.VerifyAndExtract(vGot), block.hashMerkleRoot);
            EXPECT_EQ(vGot, vExpect);
        }
    }
}

TEST(CMerkleProofTree, BrokenProofsGiveZero)
{
    const std::vector<uint256> vTxid = Txids(7);
    const std::vector<bool> vMatch = {false, true, false, false, true, false, true};
    std::vector<uint256> vGot;
    {
        CProofProbe good(vTxid, vMatch);
        ASSERT_FALSE(good.VerifyAndExtract(vGot) == uint256());
        ASSERT_EQ(vGot.size(), 3u);
    }
    struct Case
    {
        const char* name;
        void (*breakIt)(CProofProbe&);
    };
    const Case cases[] = {
        {"a spare flag byte", [](CProofProbe& p) { p.vFlagBits.resize((p.vFlagBits.size() + 7) / 8 * 8 + 8, false); }},
        {"an unused hash", [](CProofProbe& p) { p.vHashes.push_back(uint256(7)); }},
        {"a hash missing", [](CProofProbe& p) { p.vHashes.pop_back(); }},
        {"bits run out", [](CProofProbe& p) { p.vFlagBits.pop_back(); }},
        {"no transactions", [](CProofProbe& p) { p.nTxCount = 0; }},
        {"too many transactions", [](CProofProbe& p) { p.nTxCount = 33334; }},
        {"more hashes than transactions", [](CProofProbe& p) { p.nTxCount = 2; }},
        {"fewer bits than hashes", [](CProofProbe& p) { p.vFlagBits.resize(p.vHashes.size() - 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProofProbe proof(vTxid, vMatch);
        c.breakIt(proof);
        vGot.assign(1, uint256(1));
        EXPECT_TRUE(proof.VerifyAndExtract(vGot) == uint256());
        EXPECT_TRUE(vGot.empty());
    }

    // Unused padding bits inside the last byte are fine.
    CProofProbe padded(vTxid, vMatch);
    padded.vFlagBits.resize((padded.vFlagBits.size() + 7) / 8 * 8, false);
    EXPECT_FALSE(padded.VerifyAndExtract(vGot) == uint256());

    CMerkleProofTree empty;
    EXPECT_TRUE(empty.VerifyAndExtract(vGot) == uint256());
    EXPECT_TRUE(CMerkleProofTree({}, {}).VerifyAndExtract(vGot) == uint256());
    EXPECT_TRUE(FromHex("01000000"
                        "00"
                        "00")
                    .VerifyAndExtract(vGot) == uint256());
}

TEST(CFilteredBlock, SpendInsideTheBlockMatchesWithUpdates)
{
    // Transaction 3 pays to a key hash in the filter; transaction 7 spends it.
    const std::vector<unsigned char> vKeyHash(20, 0x5A);
    CBlock block = BlockOf(9);
    {
        CMutableTransaction tx3(block.vtx[3]);
        tx3.vout.push_back(CTxOut(77, CScript() << OP_DUP << OP_HASH160 << vKeyHash << OP_EQUALVERIFY << OP_CHECKSIG));
        block.vtx[3] = CTransaction(tx3);
        CMutableTransaction tx7(block.vtx[7]);
        tx7.vin[0].prevout = COutPoint(block.vtx[3].GetHash(), 1);
        block.vtx[7] = CTransaction(tx7);
        block.hashMerkleRoot = block.ComputeMerkleTree();
    }

    for (unsigned char nFlags : {BLOOM_UPDATE_ALL, BLOOM_UPDATE_NONE}) {
        SCOPED_TRACE(static_cast<int>(nFlags));
        CTxBloomFilter filter(10, 0.000001, 0, nFlags);
        filter.Insert(vKeyHash);
        const CFilteredBlock filtered(block, filter);
        EXPECT_EQ(filtered.header.GetHash(), block.GetHash());

        std::vector<std::pair<unsigned int, uint256>> vExpect = {{3, block.vtx[3].GetHash()}};
        if (nFlags == BLOOM_UPDATE_ALL) vExpect.push_back({7, block.vtx[7].GetHash()});
        EXPECT_EQ(filtered.vMatched, vExpect);

        CMerkleProofTree proof = filtered.proof;
        std::vector<uint256> vGot;
        EXPECT_EQ(proof.VerifyAndExtract(vGot), block.hashMerkleRoot);
        ASSERT_EQ(vGot.size(), vExpect.size());
        for (size_t i = 0; i < vGot.size(); i++)
            EXPECT_EQ(vGot[i], vExpect[i].second);

        // On the wire: the 80-byte header, then the proof.
        CDataStream ss(SERTYPE_NETWORK, 0);
        ss << filtered;
        CDataStream ssHeader(SERTYPE_NETWORK, 0);
        ssHeader << block.GetBlockHeader();
        ASSERT_EQ(ssHeader.size(), 80u);
        EXPECT_EQ(ss.str().substr(0, 80), ssHeader.str());
        CDataStream ssProof(SERTYPE_NETWORK, 0);
        ssProof << filtered.proof;
        EXPECT_EQ(ss.str().substr(80), ssProof.str());
    }
}
