// Tests of block headers and blocks: the serialized forms of proof-of-work
// and proof-of-stake blocks, merkle trees with the mutation note, merkle
// branches and the text form.
#include "consensus/block.h"

#include "script/key.h"
#include "script/keystore.h"
#include "test/util/block_fixtures.h"
#include "util/hash.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const int SER_VERSION = 70950;

uint256 Node(const uint256& a, const uint256& b) { return DoubleSha256(a.begin(), a.end(), b.begin(), b.end()); }

std::vector<unsigned char> Serialized(const CBlock& block)
{
    CDataStream ss(SERTYPE_NETWORK, SER_VERSION);
    ss << block;
    return std::vector<unsigned char>(ss.begin(), ss.end());
}

CBlock Deserialized(const std::vector<unsigned char>& bytes)
{
    CDataStream ss(bytes, SERTYPE_NETWORK, SER_VERSION);
    CBlock block;
    ss >> block;
    EXPECT_TRUE(ss.empty());
    return block;
}

CBlock MakeStakeBlock()
{
    CBlock block = MakeBlock(0);
    CMutableTransaction coinbase;
    coinbase.vin.resize(1);
    coinbase.vout.resize(1);
    coinbase.vout[0].SetEmpty();
    block.vtx[0] = CTransaction(coinbase);
    block.vtx.push_back(MakeCoinstake(uint256(7), 1, CScript() << std::vector<unsigned char>(33, 0x02) << OP_CHECKSIG));
    block.hashMerkleRoot = block.ComputeMerkleTree();
    block.vchBlockSig = {0x30, 0x01, 0x02, 0x03};
    return block;
}

} // namespace

TEST(BlockTest, HeaderIsEightyBytesInFieldOrder)
{
    CBlockHeader header;
    header.nVersion = 0x04030201;
    header.hashPrevBlock = uint256(0x11);
    header.hashMerkleRoot = uint256(0x22);
    header.nTime = 0x0a0b0c0d;
    header.nBits = 0x1e0ffff0;
    header.nNonce = 0xdeadbeef;
    CDataStream ss(SERTYPE_NETWORK, SER_VERSION);
    ss << header;
    ASSERT_EQ(ss.size(), BLOCK_HEADER_SIZE);
    const std::string hex = BytesToHex(ss.begin(), ss.end());
    EXPECT_EQ(hex.substr(0, 8), "01020304");
    EXPECT_EQ(hex.substr(8, 2), "11");
    EXPECT_EQ(hex.substr(72, 2), "22");
    EXPECT_EQ(hex.substr(136), "0d0c0b0af0ff0f1eefbeadde");

    CBlockHeader read;
    ss >> read;
    EXPECT_EQ(read.GetHash(), header.GetHash());

    // The hash covers every header field.
    read.nNonce++;
    EXPECT_NE(read.GetHash(), header.GetHash());

    CBlockHeader reset;
    EXPECT_EQ(reset.nVersion, 4);
    EXPECT_TRUE(!reset.hashPrevBlock && !reset.hashMerkleRoot);
    EXPECT_EQ(reset.nTime | reset.nBits | reset.nNonce, 0u);
}

TEST(BlockTest, ProofOfWorkBlockRoundTripsWithoutSignature)
{
    CBlock block = MakeBlock(3);
    const std::vector<unsigned char> unsigned_bytes = Serialized(block);
    // A signature on a proof-of-work block is never written.
    block.vchBlockSig = {1, 2, 3};
    EXPECT_EQ(Serialized(block), unsigned_bytes);
    EXPECT_EQ(unsigned_bytes.size(), block.GetSerializeSize(SERTYPE_NETWORK, SER_VERSION));

    const CBlock read = Deserialized(unsigned_bytes);
    EXPECT_EQ(read.GetHash(), block.GetHash());
    ASSERT_EQ(read.vtx.size(), 4u);
    for (size_t i = 0; i < read.vtx.size(); i++)
        EXPECT_EQ(read.vtx[i].GetHash(), block.vtx[i].GetHash());
    EXPECT_TRUE(read.vchBlockSig.empty());
    EXPECT_TRUE(read.IsProofOfWork());
}

TEST(BlockTest, ProofOfStakeBlockCarriesItsSignature)
{
    const CBlock block = MakeStakeBlock();
    ASSERT_TRUE(block.IsProofOfStake());
    const std::vector<unsigned char> bytes = Serialized(block);
    EXPECT_EQ(bytes.size(), block.GetSerializeSize(SERTYPE_NETWORK, SER_VERSION));
    // The signature closes the block: its length, then its bytes.
    EXPECT_EQ(BytesToHex(bytes.end() - 5, bytes.end()), "0430010203");

    const CBlock read = Deserialized(bytes);
    EXPECT_EQ(read.vchBlockSig, block.vchBlockSig);
    EXPECT_EQ(read.vtx[1].GetHash(), block.vtx[1].GetHash());

    // Cut before the signature: the reader expects it and fails.
    std::vector<unsigned char> cut(bytes.begin(), bytes.end() - 5);
    CDataStream ss(cut, SERTYPE_NETWORK, SER_VERSION);
    CBlock partial;
    EXPECT_THROW(ss >> partial, std::ios_base::failure);
}

TEST(BlockTest, SecondTransactionWithOneOutputIsNoCoinstake)
{
    CBlock block = MakeBlock(0);
    CMutableTransaction mtx;
    mtx.vin.emplace_back(uint256(5), 0);
    mtx.vout.resize(1);
    mtx.vout[0].SetEmpty();
    block.vtx.push_back(CTransaction(mtx));
    block.vchBlockSig = {9};
    EXPECT_FALSE(block.IsProofOfStake());
    const CBlock read = Deserialized(Serialized(block));
    EXPECT_TRUE(read.vchBlockSig.empty());
}

TEST(BlockTest, MerkleRoots)
{
    CBlock empty;
    EXPECT_EQ(empty.ComputeMerkleTree(), uint256());

    CBlock one = MakeBlock(0);
    bool fMutated = true;
    EXPECT_EQ(one.ComputeMerkleTree(&fMutated), one.vtx[0].GetHash());
    EXPECT_FALSE(fMutated);
    EXPECT_TRUE(one.MerkleBranchFor(0).empty());
    EXPECT_EQ(VerifyMerkleBranch(one.vtx[0].GetHash(), {}, 0), one.vtx[0].GetHash());

    CBlock three = MakeBlock(2);
    const uint256 t0 = three.vtx[0].GetHash(), t1 = three.vtx[1].GetHash(), t2 = three.vtx[2].GetHash();
    EXPECT_EQ(three.ComputeMerkleTree(&fMutated), Node(Node(t0, t1), Node(t2, t2)));
    EXPECT_FALSE(fMutated);

    // Repeating the last transaction gives the same root, and the note says so.
    CBlock four = three;
    four.vtx.push_back(three.vtx[2]);
    EXPECT_EQ(four.ComputeMerkleTree(&fMutated), three.ComputeMerkleTree());
    EXPECT_TRUE(fMutated);

    // So does a repeated pair higher up: t0..t5 then t4, t5 ends the second
    // level in two equal entries.
    CBlock six = MakeBlock(5);
    CBlock eight = six;
    eight.vtx.push_back(six.vtx[4]);
    eight.vtx.push_back(six.vtx[5]);
    EXPECT_EQ(eight.ComputeMerkleTree(&fMutated), six.ComputeMerkleTree());
    EXPECT_TRUE(fMutated);

    // Equal entries that are not the last pair of a level leave the note clear.
    CBlock firstPair = MakeBlock(2);
    firstPair.vtx[1] = firstPair.vtx[0];
    firstPair.ComputeMerkleTree(&fMutated);
    EXPECT_FALSE(fMutated);
}

TEST(BlockTest, MerkleTreeMatchesPairwiseHashingForManySizes)
{
    for (int nTx = 1; nTx <= 40; nTx++) {
        const CBlock block = MakeBlock(nTx - 1);
        std::vector<uint256> level;
        for (const CTransaction& tx : block.vtx)
            level.push_back(tx.GetHash());
        while (level.size() > 1) {
            std::vector<uint256> next;
            for (size_t i = 0; i < level.size(); i += 2)
                next.push_back(Node(level[i], level[std::min(i + 1, level.size() - 1)]));
            level.swap(next);
        }
        const uint256 root = block.ComputeMerkleTree();
        ASSERT_EQ(root, level[0]) << nTx;
        for (int i = 0; i < nTx; i++)
            ASSERT_EQ(VerifyMerkleBranch(block.vtx[i].GetHash(), block.MerkleBranchFor(i), i), root) << nTx << " " << i;
    }
    EXPECT_EQ(VerifyMerkleBranch(uint256(1), {uint256(2)}, -1), uint256());
}

TEST(BlockTest, ToStringListsHeaderTransactionsAndTree)
{
    CBlock block = MakeBlock(1);
    block.ComputeMerkleTree();
    const std::string s = block.ToString();
    const std::string head = "CBlock(hash=" + block.GetHash().ToString() + ", ver=4, hashPrevBlock=" +
                             uint256().ToString() + ", hashMerkleRoot=" + block.hashMerkleRoot.ToString() +
                             ", nTime=1600000000, nBits=1e0ffff0, nNonce=0, vtx=2)\n  CTransaction(hash=";
    EXPECT_EQ(s.substr(0, head.size()), head);
    const std::string tail = "  vMerkleTree:  " + block.vMerkleTree[0].ToString() + " " +
                             block.vMerkleTree[1].ToString() + " " + block.vMerkleTree[2].ToString() + "\n";
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
}

namespace {

// A proof-of-stake block whose staker output is scriptStake.
CBlock StakeBlockPaying(const CScript& scriptStake)
{
    CBlock block = MakeStakeBlock();
    block.vtx[1] = MakeCoinstake(uint256(7), 1, scriptStake);
    block.hashMerkleRoot = block.ComputeMerkleTree();
    block.vchBlockSig.clear();
    return block;
}

} // namespace

TEST(BlockTest, StakeSignatures)
{
    CKey key, other;
    key.GenerateNew(true);
    other.GenerateNew(true);
    CBasicKeyStore keystore, otherStore;
    ASSERT_TRUE(keystore.AddKey(key));
    ASSERT_TRUE(otherStore.AddKey(other));
    const CPubKey pubkey = key.GetPubKey();
    const std::vector<unsigned char> vchPubKey(pubkey.begin(), pubkey.end());

    // Paid to the public key: signs and verifies; unsigned or foreign fails.
    CBlock block = StakeBlockPaying(CScript() << vchPubKey << OP_CHECKSIG);
    EXPECT_FALSE(block.VerifyBlockSignature());
    EXPECT_FALSE(block.SignWithStakeKey(otherStore));
    ASSERT_TRUE(block.SignWithStakeKey(keystore));
    EXPECT_TRUE(block.VerifyBlockSignature());
    const CBlock read = Deserialized(Serialized(block));
    EXPECT_TRUE(read.VerifyBlockSignature());

    const CPubKey otherPubKey = other.GetPubKey();
    CBlock otherKeyBlock =
        StakeBlockPaying(CScript() << std::vector<unsigned char>(otherPubKey.begin(), otherPubKey.end()) << OP_CHECKSIG);
    otherKeyBlock.vchBlockSig = block.vchBlockSig;
    EXPECT_FALSE(otherKeyBlock.VerifyBlockSignature());

    // A signature over another header fails.
    block.nNonce++;
    EXPECT_FALSE(block.VerifyBlockSignature());

    // Paid to the key hash: signable, but no node accepts it.
    const CKeyID keyID = pubkey.GetID();
    CBlock hashBlock = StakeBlockPaying(CScript() << OP_DUP << OP_HASH160
                                                  << std::vector<unsigned char>(keyID.begin(), keyID.end())
                                                  << OP_EQUALVERIFY << OP_CHECKSIG);
    ASSERT_TRUE(hashBlock.SignWithStakeKey(keystore));
    EXPECT_FALSE(hashBlock.VerifyBlockSignature());

    // Other outputs cannot be signed for.
    CBlock scriptHash = StakeBlockPaying(CScript() << OP_HASH160 << std::vector<unsigned char>(20, 1) << OP_EQUAL);
    EXPECT_FALSE(scriptHash.SignWithStakeKey(keystore));
    CBlock nonstandard = StakeBlockPaying(CScript() << OP_1);
    EXPECT_FALSE(nonstandard.SignWithStakeKey(keystore));
    nonstandard.vchBlockSig = {0x30};
    EXPECT_FALSE(nonstandard.VerifyBlockSignature());

    // Proof of work: valid only unsigned, and never signed.
    CBlock pow = MakeBlock(1);
    EXPECT_TRUE(pow.VerifyBlockSignature());
    EXPECT_FALSE(pow.SignWithStakeKey(keystore));
    EXPECT_TRUE(pow.vchBlockSig.empty());
    pow.vchBlockSig = {1};
    EXPECT_FALSE(pow.VerifyBlockSignature());
}
