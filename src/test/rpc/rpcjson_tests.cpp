// The JSON of transactions, headers and blocks that the commands and REST
// show, and the difficulty, on a fixture chain.
#include "rpc/rpcserver.h"

#include "net/protocol.h"
#include "script/base58.h"
#include "script/key.h"
#include "script/standard.h"
#include "test/util/fixture_chain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the JSON built from transactions, headers and blocks against values taken from the
// fixture's own objects. The active chain has heights 0 to 3 in vBlocks and vEntries, and a side
// block branches off after height 1. TxJson takes cs_main itself and is also called by a test that
// already holds it, which relies on that lock being recursive. Tests that call the block functions
// directly take the lock first. Keys reduces an object to its key names where the values vary.
class RPCJsonTest : public FixtureChainTest
{
protected:
    static UniValue TxJson(const CTransaction& tx, const uint256& hashBlock)
    {
        LOCK(cs_main);
        UniValue entry(UniValue::VOBJ);
        TxAsJSON(tx, hashBlock, entry);
        return entry;
    }
    // Joins the names with single spaces in the object's own order, so a comparison covers which
    // keys exist and also their order.
    static std::string Keys(const UniValue& obj)
    {
        std::string strKeys;
        for (const std::string& strKey : obj.getKeys())
            strKeys += (strKeys.empty() ? "" : " ") + strKey;
        return strKeys;
    }
};

} // namespace

// Covers the limits of the number fields, a coinbase input and the address list of an output.
TEST_F(RPCJsonTest, TransactionObject)
{
    CMutableTransaction mtx;
    // The version is signed and stays -2. The lock time 4000000000 is above 2147483647 and would
    // turn negative if it passed through a signed 32-bit integer.
    mtx.nVersion = -2;
    mtx.nLockTime = 4000000000u;
    // The index is the highest possible one, but with a non-zero hash the input is still shown as
    // an ordinary one.
    mtx.vin.emplace_back(uint256(7), 4294967295u);
    mtx.vin[0].scriptSig = CScript() << OP_1;
    mtx.vin[0].nSequence = 4294967294u;
    mtx.vout.emplace_back(1, CScript());
    // The script becomes 6a for OP_RETURN, 05 for the length of the push and then the five bytes.
    // The amounts, 1 unit and 12 * COIN, are both written with eight decimals.
    mtx.vout.emplace_back(12 * COIN, CScript() << OP_RETURN << std::vector<unsigned char>{0xab, 0xcd, 0xef, 0x01, 0x02});
    const CTransaction tx(mtx);

    // Decoded from hex: no block keys; unsigned fields never negative.
    const UniValue entry = TxJson(tx, uint256());
    EXPECT_EQ(entry.write(),
              "{\"txid\":\"" + tx.GetHash().GetHex() +
                  "\",\"version\":-2,\"locktime\":4000000000,\"vin\":[{\"txid\":\"" + uint256(7).GetHex() +
                  "\",\"vout\":4294967295,\"scriptSig\":{\"asm\":\"1\",\"hex\":\"51\"},\"sequence\":4294967294}],"
                  "\"vout\":[{\"value\":0.00000001,\"n\":0,\"scriptPubKey\":{\"asm\":\"\",\"hex\":\"\",\"type\":"
                  "\"nonstandard\"}},{\"value\":12.00000000,\"n\":1,\"scriptPubKey\":{\"asm\":\"OP_RETURN abcdef0102\","
                  "\"hex\":\"6a05abcdef0102\",\"type\":\"nulldata\"}}]}");

    // A coinbase input, also with an empty scriptSig.
    CMutableTransaction coinbase;
    // A default input counts as coinbase: "coinbase" takes the place of txid, vout and scriptSig.
    coinbase.vin.resize(1);
    const UniValue cb = TxJson(CTransaction(coinbase), uint256());
    EXPECT_EQ(cb["vin"].write(), "[{\"coinbase\":\"\",\"sequence\":4294967295}]");
    EXPECT_EQ(cb["vout"].write(), "[]");

    // A pay-to-pubkey output lists the key's pubkey-hash address.
    CKey key;
    // The key is new in each run, so the expected address is computed from it and not written out.
    key.GenerateNew(true);
    CMutableTransaction p2pk;
    const CPubKey pubkey = key.GetPubKey();
    p2pk.vout.emplace_back(COIN, CScript() << std::vector<unsigned char>(pubkey.begin(), pubkey.end()) << OP_CHECKSIG);
    const UniValue script = TxJson(CTransaction(p2pk), uint256())["vout"][0]["scriptPubKey"];
    EXPECT_EQ(Keys(script), "asm hex reqSigs type addresses");
    EXPECT_EQ(script["reqSigs"].get_int(), 1);
    EXPECT_EQ(script["type"].get_str(), "pubkey");
    EXPECT_EQ(script["addresses"][0].get_str(), CGorvaneAddress(CTxDestination(pubkey.GetID())).ToString());
}

// The block keys depend only on the hash that is passed in. The transaction is in block 1, yet
// with the hash of block 3 it shows that block's time and one confirmation.
TEST_F(RPCJsonTest, TransactionBlockKeys)
{
    const CTransaction& tx = chain->vBlocks[1].vtx[1];
    // Confirmations are tip height minus block height plus one: 3 - 1 + 1 = 3 for block 1 and 1
    // for the tip. A side block gives 0 and no times, an unknown hash only "blockhash", and a zero
    // hash none of these keys.
    const struct {
        uint256 hashBlock;
        std::string strKeys;
        int nConfirmations;
    } cases[] = {
        {uint256(), "txid version locktime vin vout", 0},
        {chain->vEntries[3]->GetBlockHash(), "txid version locktime vin vout blockhash confirmations time blocktime", 1},
        {chain->vEntries[1]->GetBlockHash(), "txid version locktime vin vout blockhash confirmations time blocktime", 3},
        {chain->pindexSide->GetBlockHash(), "txid version locktime vin vout blockhash confirmations", 0},
        {uint256(0x1234), "txid version locktime vin vout blockhash", 0},
    };
    for (const auto& c : cases) {
        const UniValue entry = TxJson(tx, c.hashBlock);
        EXPECT_EQ(Keys(entry), c.strKeys) << c.hashBlock.GetHex();
        if (entry.exists("confirmations")) EXPECT_EQ(entry["confirmations"].get_int(), c.nConfirmations);
        if (entry.exists("time")) {
            // Only the two active-chain cases have a time, so one confirmation means block 3 and
            // otherwise it is block 1.
            EXPECT_EQ(entry["time"].get_int64(), chain->vBlocks[c.nConfirmations == 1 ? 3 : 1].nTime);
            EXPECT_EQ(entry["blocktime"].get_int64(), entry["time"].get_int64());
        }
        if (entry.exists("blockhash")) EXPECT_EQ(entry["blockhash"].get_str(), c.hashBlock.GetHex());
    }
}

// The first byte of nBits is an exponent in bytes, the rest the leading digits of the target.
// 0x1d00ffff is difficulty 1; one exponent step down makes the target 256 times smaller and the
// difficulty 256, one step up gives 1/256 = 0.00390625.
TEST_F(RPCJsonTest, Difficulty)
{
    const struct {
        uint32_t nBits;
        double dExpected;
    } cases[] = {
        {0x1d00ffff, 1.0},
        {0x1c00ffff, 256.0},
        {0x1e00ffff, 0.00390625},
        {0x1b0404cb, 16307.420938523983},
        {0x207fffff, 4.656542373906925e-10},
    };
    // Only nBits is filled in: the entry needs no chain or height for its difficulty.
    CBlockIndex index;
    for (const auto& c : cases) {
        index.nBits = c.nBits;
        EXPECT_DOUBLE_EQ(GetBlockDifficulty(&index), c.dExpected) << std::hex << c.nBits;
    }

    // No entry: the tip's bits, or 1 without a chain.
    LOCK(cs_main);
    // Changes the tip's entry, so the call without an argument must read it from there.
    chain->vEntries[3]->nBits = 0x1c00ffff;
    EXPECT_EQ(GetBlockDifficulty(), 256.0);
    chainActive.SetTip(nullptr);
    EXPECT_EQ(GetBlockDifficulty(), 1.0);
}

// Follows the links and confirmations from the first block to the tip and onto the side branch.
// Links that do not exist are left out, not written as null.
TEST_F(RPCJsonTest, BlockObjectsAlongTheChain)
{
    LOCK(cs_main);
    const UniValue genesis = BlockAsJSON(chain->vBlocks[0], chain->vEntries[0]);
    EXPECT_EQ(Keys(genesis), "hash confirmations size height version merkleroot tx time nonce bits difficulty "
                             "chainwork nextblockhash");
    // The tip counts as one, so height 0 under a tip at height 3 has 3 - 0 + 1 = 4.
    EXPECT_EQ(genesis["confirmations"].get_int(), 4);
    EXPECT_EQ(genesis["nextblockhash"].get_str(), chain->vEntries[1]->GetBlockHash().GetHex());

    const UniValue middle = BlockAsJSON(chain->vBlocks[2], chain->vEntries[2]);
    EXPECT_EQ(middle["previousblockhash"].get_str(), chain->vEntries[1]->GetBlockHash().GetHex());
    EXPECT_EQ(middle["nextblockhash"].get_str(), chain->vEntries[3]->GetBlockHash().GetHex());
    EXPECT_EQ(middle["height"].get_int(), 2);
    EXPECT_EQ(middle["chainwork"].get_str(), chain->vEntries[2]->nChainWork.GetHex());

    const UniValue tip = BlockAsJSON(chain->vBlocks[3], chain->vEntries[3]);
    EXPECT_EQ(tip["confirmations"].get_int(), 1);
    EXPECT_FALSE(tip.exists("nextblockhash"));

    const UniValue side = BlockAsJSON(chain->blockSide, chain->pindexSide);
    // A block off the active chain shows -1 here, while a transaction in it shows 0.
    EXPECT_EQ(side["confirmations"].get_int(), -1);
    EXPECT_FALSE(side.exists("nextblockhash"));
    EXPECT_EQ(side["previousblockhash"].get_str(), chain->vEntries[1]->GetBlockHash().GetHex());
    EXPECT_EQ(side["hash"].get_str(), chain->blockSide.GetHash().GetHex());
}

TEST_F(RPCJsonTest, BlockFieldsTransactionsAndSize)
{
    LOCK(cs_main);
    // A changed copy, while the index entry stays as it was. Where the two differ, the result
    // shows which one a field is read from.
    CBlock block = chain->vBlocks[2];
    // The leading zero must survive: bits are always written as eight hex digits.
    block.nBits = 0x0d00ffff;
    block.nNonce = 4000000000u;
    block.nVersion = 3;
    // A signature held by a proof-of-work block is not part of its size.
    block.vchBlockSig = std::vector<unsigned char>(70, 0x30);
    const UniValue obj = BlockAsJSON(block, chain->vEntries[2]);
    EXPECT_EQ(obj["bits"].get_str(), "0d00ffff");
    EXPECT_EQ(obj["nonce"].get_int64(), 4000000000LL);
    EXPECT_EQ(obj["version"].get_int(), 3);
    EXPECT_EQ(obj["time"].get_int64(), block.nTime);
    EXPECT_EQ(obj["merkleroot"].get_str(), block.hashMerkleRoot.GetHex());
    // The difficulty is the entry's, the hash the block's own.
    EXPECT_EQ(obj["difficulty"].get_real(), GetBlockDifficulty(chain->vEntries[2]));
    EXPECT_EQ(obj["hash"].get_str(), block.GetHash().GetHex());
    // 80 bytes of header and one byte for the transaction count, which is enough for counts below
    // 253.
    size_t nSize = 80 + 1;
    for (const CTransaction& tx : block.vtx)
        nSize += tx.GetSerializeSize(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    EXPECT_EQ(obj["size"].get_int(), static_cast<int>(nSize));

    ASSERT_EQ(obj["tx"].size(), 3u);
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(obj["tx"][i].get_str(), block.vtx[i].GetHash().GetHex());
    // With true the transactions are full objects. They equal TxJson with a zero hash, so they do
    // not repeat the block's hash, confirmations or times.
    const UniValue details = BlockAsJSON(block, chain->vEntries[2], true);
    ASSERT_EQ(details["tx"].size(), 3u);
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(details["tx"][i].write(), TxJson(block.vtx[i], uint256()).write());

    // Proof of stake: the signature with its length byte counts.
    CBlock stake = chain->vBlocks[1];
    // A coinstake as second transaction makes this a proof-of-stake block.
    stake.vtx[1] = MakeCoinstake(uint256(42), 0, CScript() << OP_1);
    ASSERT_TRUE(stake.IsProofOfStake());
    stake.vchBlockSig = std::vector<unsigned char>(70, 0x30);
    // Header 80, transaction count 1, signature length 1 and signature 70 make 152 bytes before
    // the transactions.
    size_t nStakeSize = 80 + 1 + 1 + 70;
    for (const CTransaction& tx : stake.vtx)
        nStakeSize += tx.GetSerializeSize(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    EXPECT_EQ(BlockAsJSON(stake, chain->vEntries[1])["size"].get_int(), static_cast<int>(nStakeSize));
}

// The exact text fixes the key order and shows that a header has no hash or height of its own. The
// first block has no predecessor, so that key is missing there.
TEST_F(RPCJsonTest, HeaderObject)
{
    LOCK(cs_main);
    const UniValue header = BlockHeaderAsJSON(chain->vBlocks[2], chain->vEntries[2]);
    const CBlock& block = chain->vBlocks[2];
    EXPECT_EQ(header.write(), "{\"version\":" + std::to_string(block.nVersion) + ",\"previousblockhash\":\"" +
                                  chain->vEntries[1]->GetBlockHash().GetHex() + "\",\"merkleroot\":\"" +
                                  block.hashMerkleRoot.GetHex() + "\",\"time\":" + std::to_string(block.nTime) +
                                  ",\"bits\":\"1e0ffff0\",\"nonce\":" + std::to_string(block.nNonce) + "}");
    EXPECT_FALSE(BlockHeaderAsJSON(chain->vBlocks[0], chain->vEntries[0]).exists("previousblockhash"));
}
