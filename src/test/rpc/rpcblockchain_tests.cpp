// The chain, memory-pool and unspent-output commands run through the command
// table on a fixture chain, with a coins tip and a pool of their own.
#include "rpc/rpcserver.h"
#include "util/version.h"

#include "chain/txmempool.h"
#include "consensus/coins.h"
#include "consensus/core_io.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcutil.h"
#include "test/util/chain_setup.h"
#include "test/util/coins_memory_view.h"
#include "test/util/fixture_chain.h"
#include "util/streams.h"
#include "util/utilmoneystr.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

// Turns JSON text such as "[1, true]" into the parameter array. A parse failure is recorded
// without stopping the test, since the fatal gtest checks cannot be used in a function that
// returns a value.
UniValue Params(const std::string& strJson)
{
    UniValue params;
    EXPECT_TRUE(params.read(strJson)) << strJson;
    return params;
}

// The command's result, or its error object as {"error": ...}.
UniValue Call(const std::string& strMethod, const std::string& strParams = "[]")
{
    try {
        return rpcCommandTable.Execute(strMethod, Params(strParams));
    } catch (const UniValue& error) {
        // Wrapping lets success and failure share one return type, which ErrorCode() and
        // ErrorMessage() tell apart by the "error" key. An exception that is not a UniValue is not
        // caught here and fails the test.
        UniValue wrapped(UniValue::VOBJ);
        wrapped.pushKV("error", error);
        return wrapped;
    }
}

// Gives 0 for a successful call. The isObject() test comes first because results may also be null,
// strings, numbers or arrays, which have no keys to look up.
int ErrorCode(const UniValue& reply)
{
    return reply.isObject() && reply.exists("error") ? find_value(reply["error"], "code").get_int() : 0;
}

std::string ErrorMessage(const UniValue& reply)
{
    return reply.isObject() && reply.exists("error") ? find_value(reply["error"], "message").get_str() : "";
}

// Joins the keys with single spaces in the order the object holds them, so a comparison with the
// result fixes the order of the fields as well as their names.
std::string Keys(const UniValue& obj)
{
    std::string strKeys;
    for (const std::string& strKey : obj.getKeys())
        strKeys += (strKeys.empty() ? "" : " ") + strKey;
    return strKeys;
}

// The quotes make the hash a JSON string that can be pasted into a parameter list.
std::string Quoted(const uint256& hash)
{
    return "\"" + hash.GetHex() + "\"";
}

class RPCBlockchainTest : public FixtureChainTest
{
protected:
    // The cache below is built on a pointer to this view, so the view is declared first and
    // thereby destroyed last.
    CCoinsViewMemory coinsBase;
    std::unique_ptr<CCoinsViewCache> coinsTip;

    void SetUp() override
    {
        FixtureChainTest::SetUp();
        // No block is connected through these coins, so the best block has to be set by hand. It
        // is set before the cache is created on top, and gettxout reports it as "bestblock".
        coinsBase.hashBestBlock = chainActive.Tip()->GetBlockHash();
        coinsTip = std::make_unique<CCoinsViewCache>(&coinsBase);
        pcoinsTip = coinsTip.get();
    }
    void TearDown() override
    {
        // The pool is a global that outlives the fixture, so entries left in it would show up in
        // the next test. The global coins pointer is cleared before the cache it points to is
        // destroyed.
        mempool.RemoveAll();
        pcoinsTip = nullptr;
        coinsTip.reset();
        FixtureChainTest::TearDown();
    }

    // Puts the entry straight into the pool without any check of its inputs, so tests can use
    // spends of coins that exist nowhere. It takes the pool's own lock, so the caller need not
    // hold it.
    static void AddToPool(const CTransaction& tx, CAmount nFee, int64_t nTime, unsigned int nHeight)
    {
        LOCK(mempool.cs);
        mempool.AddEntry(tx.GetHash(), CTxPoolEntry(tx, nFee, nTime, 0.0, nHeight));
    }

    // Appends a block with the given non-coinbase transactions to the active
    // chain.
    CBlockIndex* AppendBlock(const std::vector<CTransaction>& vtx)
    {
        CBlockIndex* pprev = chainActive.Tip();
        CBlock block = FixtureChain::MakeBlockOn(pprev, 0, pprev->nTime + 60);
        block.vtx.insert(block.vtx.end(), vtx.begin(), vtx.end());
        // The header commits to the transactions through this root, so it is computed after they
        // are inserted and before the block is stored under its hash.
        block.hashMerkleRoot = block.ComputeMerkleTree();
        CBlockIndex* pindex = FixtureChain::Store(block, pprev);
        // Moves the active chain and nothing else: the transactions are not validated and the
        // coins view keeps its old best block.
        chainActive.SetTip(pindex);
        return pindex;
    }
};

} // namespace

TEST_F(RPCBlockchainTest, ActiveChainQueries)
{
    const std::vector<CBlockIndex*>& v = chain->vEntries;
    LOCK(cs_main);
    EXPECT_EQ(Call("getblockcount").get_int(), 3);
    EXPECT_EQ(Call("getbestblockhash").get_str(), v[3]->GetBlockHash().GetHex());
    EXPECT_DOUBLE_EQ(Call("getdifficulty").get_real(), GetBlockDifficulty(v[3]));

    EXPECT_EQ(Call("getblockhash", "[0]").get_str(), v[0]->GetBlockHash().GetHex());
    EXPECT_EQ(Call("getblockhash", "[3]").get_str(), v[3]->GetBlockHash().GetHex());
    // Valid heights are 0 to 3, so these are the first values outside on either side.
    for (const char* pszHeight : {"[4]", "[-1]"}) {
        const UniValue reply = Call("getblockhash", pszHeight);
        EXPECT_EQ(ErrorCode(reply), RPCERR_INVALID_PARAMETER) << pszHeight;
        EXPECT_EQ(ErrorMessage(reply), "Block height out of range");
    }

    const UniValue info = Call("getblockchaininfo");
    EXPECT_EQ(Keys(info), "chain blocks headers bestblockhash difficulty verificationprogress chainwork");
    EXPECT_EQ(info["chain"].get_str(), "unittest");
    EXPECT_EQ(info["blocks"].get_int(), 3);
    // The value follows pindexMostWorkHeader. The fixture leaves that unset, which is reported as
    // -1; once it points at block 3 below, the answer is 3.
    EXPECT_EQ(info["headers"].get_int(), -1);
    EXPECT_EQ(info["chainwork"].get_str(), v[3]->nChainWork.GetHex());
    pindexMostWorkHeader = v[3];
    EXPECT_EQ(Call("getblockchaininfo")["headers"].get_int(), 3);
}

TEST_F(RPCBlockchainTest, BlockAndHeaderForms)
{
    LOCK(cs_main);
    const CBlock& block = chain->vBlocks[2];
    const std::string strHash = Quoted(block.GetHash());

    const UniValue verbose = Call("getblock", "[" + strHash + "]");
    EXPECT_EQ(verbose["hash"].get_str(), block.GetHash().GetHex());
    EXPECT_EQ(verbose["confirmations"].get_int(), 2);
    EXPECT_EQ(verbose["tx"][1].get_str(), block.vtx[1].GetHash().GetHex());
    EXPECT_EQ(Call("getblock", "[" + Quoted(chain->blockSide.GetHash()) + "]")["confirmations"].get_int(), -1);

    // The hex form decodes to the same block.
    CBlock decoded;
    // The second parameter defaults to true, which gives the object above; false gives the
    // serialized block as one hex string.
    ASSERT_TRUE(DecodeBlockHex(decoded, Call("getblock", "[" + strHash + ", false]").get_str()));
    EXPECT_EQ(decoded.GetHash(), block.GetHash());
    // The block hash covers the header alone, so the number of transactions is compared as well.
    EXPECT_EQ(decoded.vtx.size(), block.vtx.size());

    const std::string strHeader = Call("getblockheader", "[" + strHash + ", false]").get_str();
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << block.GetBlockHeader();
    EXPECT_EQ(strHeader, BytesToHex(ss.begin(), ss.end()));
    // A header is 80 bytes: version 4, previous hash 32, merkle root 32, then time, bits and nonce
    // at 4 each. Two hex digits per byte make 160.
    EXPECT_EQ(strHeader.size(), 160u);
    EXPECT_EQ(Call("getblockheader", "[" + strHash + "]")["merkleroot"].get_str(), block.hashMerkleRoot.GetHex());

    // A "0x" prefix and upper-case digits name the same block.
    std::string strUpper = block.GetHash().GetHex();
    for (char& c : strUpper)
        c = static_cast<char>(toupper(c));
    EXPECT_EQ(Call("getblock", "[\"0x" + strUpper + "\"]")["hash"].get_str(), block.GetHash().GetHex());

    // A header whose block data never arrived.
    CBlockIndex* pindexHeaderOnly = InsertBlockIndex(uint256(12345));
    pindexHeaderOnly->pprev = chain->vEntries[3];
    pindexHeaderOnly->nHeight = 4;
    for (const char* pszMethod : {"getblock", "getblockheader"}) {
        // Text that is not hex, an empty string and a well-formed but unknown hash are all
        // answered as an unknown block. The entry without data is a different case: it is found,
        // and then fails on reading with an internal error.
        for (const std::string& strArg : {std::string("\"nothex\""), std::string("\"\""), Quoted(uint256(99))}) {
            const UniValue reply = Call(pszMethod, "[" + strArg + "]");
            EXPECT_EQ(ErrorCode(reply), RPCERR_INVALID_ADDRESS_OR_KEY) << pszMethod << " " << strArg;
            EXPECT_EQ(ErrorMessage(reply), "Block not found");
        }
        const UniValue reply = Call(pszMethod, "[" + Quoted(uint256(12345)) + "]");
        EXPECT_EQ(ErrorCode(reply), RPCERR_INTERNAL) << pszMethod;
        EXPECT_EQ(ErrorMessage(reply), "Can't read block from disk");
    }
}

TEST_F(RPCBlockchainTest, ChainTips)
{
    LOCK(cs_main);
    CBlockIndex* pindexSide = chain->pindexSide;

    // The side block lacks nChainTx: headers only, listed after the active tip.
    UniValue tips = Call("getchaintips");
    ASSERT_EQ(tips.size(), 2u);
    // Comparing the whole text fixes the order of the fields too. Tips come highest first, so
    // block 3 precedes the side block at height 2.
    EXPECT_EQ(tips[0].write(), "{\"height\":3,\"hash\":\"" + chain->vEntries[3]->GetBlockHash().GetHex() +
                                   "\",\"branchlen\":0,\"status\":\"active\"}");
    EXPECT_EQ(tips[1]["height"].get_int(), 2);
    // The length counts the blocks back to the active chain: the side block at height 2 branches
    // off block 1, so 2 - 1 = 1.
    EXPECT_EQ(tips[1]["branchlen"].get_int(), 1);
    EXPECT_EQ(tips[1]["status"].get_str(), "headers-only");

    // The rows show which flag wins. A failure mark gives "invalid" even for a block that was once
    // connected, and also when nChainTx is 0, which without the mark gave "headers-only" above.
    // For unmarked blocks with a nonzero nChainTx the validity level decides; the 5 matters just
    // by not being zero.
    const struct {
        uint32_t nStatus;
        uint32_t nChainTx;
        const char* pszStatus;
    } cases[] = {
        {BLOCK_VALID_TRANSACTIONS | BLOCK_HAVE_DATA, 5, "valid-headers"},
        {BLOCK_VALID_CONNECTED | BLOCK_HAVE_DATA, 5, "valid-fork"},
        {BLOCK_VALID_UNKNOWN, 5, "unknown"},
        {BLOCK_VALID_CONNECTED | BLOCK_FAILED_SELF, 5, "invalid"},
        {BLOCK_VALID_CONNECTED | BLOCK_FAILED_ANCESTOR, 0, "invalid"},
    };
    for (const auto& c : cases) {
        pindexSide->nStatus = c.nStatus;
        pindexSide->nChainTx = c.nChainTx;
        // Changing flags does not change heights, so the side block stays at index 1 throughout
        // the loop.
        EXPECT_EQ(Call("getchaintips")[1]["status"].get_str(), c.pszStatus) << c.nStatus;
    }

    // With the active chain moved back to height 1, the former tip is a fork
    // of branch length 2 and the new tip is listed although blocks build on it.
    chainActive.SetTip(chain->vEntries[1]);
    tips = Call("getchaintips");
    // Highest first, these are block 3 with a branch of 3 - 1 = 2, the side block at height 2, and
    // the active tip at height 1.
    ASSERT_EQ(tips.size(), 3u);
    EXPECT_EQ(tips[0]["height"].get_int(), 3);
    EXPECT_EQ(tips[0]["branchlen"].get_int(), 2);
    EXPECT_EQ(tips[2]["hash"].get_str(), chain->vEntries[1]->GetBlockHash().GetHex());
    EXPECT_EQ(tips[2]["status"].get_str(), "active");
}

TEST_F(RPCBlockchainTest, MemoryPoolListings)
{
    LOCK(cs_main);
    // An empty pool still answers in the requested form, an array for the plain listing and an
    // object for the verbose one.
    EXPECT_EQ(Call("getrawmempool").write(), "[]");
    EXPECT_EQ(Call("getrawmempool", "[true]").write(), "{}");
    EXPECT_EQ(Call("getmempoolinfo").write(), "{\"size\":0,\"bytes\":0}");

    // A parent with two outputs and a child spending both, and an unrelated
    // transaction spending a confirmed coin.
    const CTransaction parent = MakeSpend(uint256(1), 0, 2);
    CMutableTransaction mchild;
    mchild.vin.emplace_back(parent.GetHash(), 0);
    mchild.vin.emplace_back(parent.GetHash(), 1);
    mchild.vin.emplace_back(uint256(2), 0);
    mchild.vout.emplace_back(COIN, CScript() << OP_1);
    const CTransaction child(mchild);
    AddToPool(parent, 1000, 1700000000, 2);
    AddToPool(child, 2500, 1700000100, 3);

    const UniValue ids = Call("getrawmempool", "[false]");
    ASSERT_EQ(ids.size(), 2u);
    // The ids are sorted by hash value, not by time of entry. The check compares numbers, so it
    // holds whichever of the two transactions has the smaller hash.
    EXPECT_LT(uint256(ids[0].get_str()), uint256(ids[1].get_str()));

    const UniValue verbose = Call("getrawmempool", "[true]");
    // The verbose object lists its entries in the same order as the plain array.
    EXPECT_EQ(verbose.getKeys(), std::vector<std::string>({ids[0].get_str(), ids[1].get_str()}));
    const UniValue entry = verbose[child.GetHash().GetHex()];
    EXPECT_EQ(Keys(entry), "size fee time height startingpriority currentpriority depends");
    EXPECT_EQ(entry["size"].get_int64(),
              static_cast<int64_t>(GetSerializeSize(child, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION)));
    // Amounts are written in coins with all eight decimals: 2500 / 100,000,000 = 0.00002500.
    EXPECT_EQ(entry["fee"].write(), "0.00002500");
    EXPECT_EQ(entry["time"].get_int64(), 1700000100);
    EXPECT_EQ(entry["height"].get_int(), 3);
    // A parent is listed once however many of its outputs are spent: the child has two inputs from
    // it. The third input spends uint256(2), which is not in the pool, and so adds nothing.
    EXPECT_EQ(entry["depends"].write(), "[\"" + parent.GetHash().GetHex() + "\"]");
    EXPECT_EQ(verbose[parent.GetHash().GetHex()]["depends"].write(), "[]");

    const UniValue info = Call("getmempoolinfo");
    EXPECT_EQ(info["size"].get_int(), 2);
    EXPECT_EQ(info["bytes"].get_int64(), static_cast<int64_t>(mempool.TotalSerializedSize()));
}

TEST_F(RPCBlockchainTest, UnspentOutputWithAndWithoutPool)
{
    LOCK(cs_main);
    // A confirmed coinbase at height 2 with two outputs, and a pool
    // transaction spending its first.
    CMutableTransaction mconfirmed;
    // The single input keeps its default null prevout, which is what makes this transaction a
    // coinbase and the "coinbase" field true.
    mconfirmed.vin.resize(1);
    mconfirmed.vin[0].scriptSig = CScript() << 77 << OP_0;
    mconfirmed.vout.emplace_back(5 * COIN, CScript() << OP_1);
    mconfirmed.vout.emplace_back(7 * COIN, CScript() << OP_2);
    const CTransaction confirmed(mconfirmed);
    // The coins go into the base view, underneath the cache, so the command has to reach them
    // through pcoinsTip. Height 2 under a tip at height 3 gives the 3 - 2 + 1 = 2 confirmations
    // checked below.
    coinsBase.mapCoins[confirmed.GetHash()] = CCoins(confirmed, 2);
    const CTransaction pooled = MakeSpend(confirmed.GetHash(), 0);
    AddToPool(pooled, 0, 1700000000, 3);

    const std::string strConfirmed = Quoted(confirmed.GetHash());
    const std::string strPooled = Quoted(pooled.GetHash());
    // The pool is consulted unless the third parameter is false, so an output spent by a pool
    // transaction is already gone, with the parameter left out or set to true.
    EXPECT_TRUE(Call("gettxout", "[" + strConfirmed + ", 0]").isNull());
    EXPECT_TRUE(Call("gettxout", "[" + strConfirmed + ", 0, true]").isNull());

    const UniValue coin = Call("gettxout", "[" + strConfirmed + ", 0, false]");
    EXPECT_EQ(Keys(coin), "bestblock confirmations value scriptPubKey version coinbase");
    EXPECT_EQ(coin["bestblock"].get_str(), chain->vEntries[3]->GetBlockHash().GetHex());
    EXPECT_EQ(coin["confirmations"].get_int(), 2);
    EXPECT_EQ(coin["value"].write(), "5.00000000");
    // OP_1 is the single byte 0x51.
    EXPECT_EQ(coin["scriptPubKey"]["hex"].get_str(), "51");
    EXPECT_EQ(coin["version"].get_int(), 1);
    EXPECT_TRUE(coin["coinbase"].get_bool());
    // The pool transaction spends output 0 only, so output 1 is still reported when the pool is
    // consulted.
    EXPECT_EQ(Call("gettxout", "[" + strConfirmed + ", 1]")["value"].write(), "7.00000000");

    // An output created in the pool counts as unspent with 0 confirmations, and disappears once
    // the pool is left out.
    const UniValue unconfirmed = Call("gettxout", "[" + strPooled + ", 0]");
    EXPECT_EQ(unconfirmed["confirmations"].get_int(), 0);
    EXPECT_FALSE(unconfirmed["coinbase"].get_bool());
    EXPECT_TRUE(Call("gettxout", "[" + strPooled + ", 0, false]").isNull());

    // The transaction has outputs 0 and 1, so 2 and -1 miss on either side. These, a txid that is
    // not hex and an unknown txid all give a null result, not an error; an error would arrive
    // wrapped in an object and fail isNull().
    for (const std::string& strArgs : {strConfirmed + ", 2, false", strConfirmed + ", -1, false",
                                       std::string("\"zz\", 0"), Quoted(uint256(5)) + ", 0"})
        EXPECT_TRUE(Call("gettxout", "[" + strArgs + "]").isNull()) << strArgs;
}

TEST_F(RPCBlockchainTest, FeesOfRecentBlocks)
{
    LOCK(cs_main);
    // Block 4 spends the coinbases of blocks 1 and 2 (50 coins each) for 49
    // and 49.5 coins.
    CTransaction spend1 = MakeSpend(chain->vBlocks[1].vtx[0].GetHash(), 0, 1, 49 * COIN);
    // The fee is what the inputs exceed the outputs by: 50 - 49 = 1 coin for the first spend and
    // 50 - 49.5 = 0.5 for this one, together the 1.50 expected below.
    CTransaction spend2 = MakeSpend(chain->vBlocks[2].vtx[0].GetHash(), 0, 1, 4950000000);
    AppendBlock({spend1, spend2});

    // The parameter says how many blocks before the tip to start, so 0 covers the tip alone and 1
    // the tip and its predecessor.
    const UniValue info = Call("getfeeinfo", "[0]");
    EXPECT_EQ(Keys(info), "txcount txbytes ttlfee feeperkb rec_highpriorityfee_perkb");
    const int64_t nBytes = static_cast<int64_t>(GetSerializeSize(spend1, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION) +
                                                GetSerializeSize(spend2, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION));
    // The block holds three transactions; its coinbase is left out of both the count and the byte
    // total.
    EXPECT_EQ(info["txcount"].get_int(), 2);
    EXPECT_EQ(info["txbytes"].get_int64(), nBytes);
    EXPECT_EQ(info["ttlfee"].get_str(), "1.50");
    // Multiplied before dividing so that the integer division loses less than one unit;
    // 150,000,000 * 1000 fits easily in 64 bits. The recommended fee is this rate plus 1000 units,
    // which is 0.00001 coins.
    const CAmount nPerK = CAmount(150000000) * 1000 / nBytes;
    EXPECT_EQ(info["feeperkb"].get_str(), FormatAmountText(nPerK));
    EXPECT_EQ(info["rec_highpriorityfee_perkb"].get_str(), FormatAmountText(nPerK + 1000));

    // A block of a coinbase alone.
    AppendBlock({});
    // With no transactions to count there are 0 bytes to divide by, and the rate is reported as
    // zero. The recommended fee is then the bare 1000 units, 0.00001. Texts keep at least two
    // decimals, hence "0.00".
    EXPECT_EQ(Call("getfeeinfo", "[0]").write(), "{\"txcount\":0,\"txbytes\":0,\"ttlfee\":\"0.00\",\"feeperkb\":"
                                                 "\"0.00\",\"rec_highpriorityfee_perkb\":\"0.00001\"}");
    // Starting one block back takes in block 4 with its two spends; the empty block 5 adds none.
    EXPECT_EQ(Call("getfeeinfo", "[1]")["txcount"].get_int(), 2);

    // A spent transaction that cannot be found.
    AppendBlock({MakeSpend(uint256(424242), 0)});
    // A fee needs the values of the spent outputs, so each previous transaction has to be looked
    // up. This one refers to a transaction that no block contains.
    UniValue reply = Call("getfeeinfo", "[0]");
    EXPECT_EQ(ErrorCode(reply), RPCERR_DATABASE);
    EXPECT_EQ(ErrorMessage(reply), "failed to read tx from disk");

    // Three appended blocks put the tip at height 6, so 7 would start at 6 - 7 = -1, and -1 would
    // start above the tip. The extreme values test the arithmetic: 6 - (-2147483648) = 2147483654
    // does not fit in a 32-bit int, and has to be refused like the others.
    for (const char* pszBlocks : {"[-1]", "[7]", "[100]", "[-2147483648]", "[2147483647]"}) {
        reply = Call("getfeeinfo", pszBlocks);
        EXPECT_EQ(ErrorCode(reply), RPCERR_INVALID_PARAMETER) << pszBlocks;
        EXPECT_EQ(ErrorMessage(reply), "invalid start height");
    }
}

// Every failure for bad parameters is a JSON-RPC error object: the help text
// for a wrong count (its first line the usage), the JSON library's message for
// a wrong type, and the command's own errors.
TEST_F(RPCBlockchainTest, BadParametersGiveErrors)
{
    LOCK(cs_main);
    const std::string strTip = Quoted(chain->vEntries[3]->GetBlockHash());
    const struct {
        const char* pszMethod;
        std::string strParams;
        int nCode;
        // An empty prefix matches any message, so those rows check the code alone and do not
        // depend on the JSON library's wording. Usage prefixes end in a newline, which fixes the
        // whole first line of the help. Note that "abc" is refused as a txid although its digits
        // are hex, and that the two estimate commands report a wrong type with RPCERR_TYPE instead
        // of RPCERR_MISC.
        std::string strMessagePrefix;
    } cases[] = {
        {"getblockcount", "[1]", RPCERR_MISC, "getblockcount\n"},
        {"getbestblockhash", "[1]", RPCERR_MISC, "getbestblockhash\n"},
        {"getdifficulty", "[1]", RPCERR_MISC, "getdifficulty\n"},
        {"getblockhash", "[]", RPCERR_MISC, "getblockhash index\n"},
        {"getblockhash", "[1, 2]", RPCERR_MISC, "getblockhash index\n"},
        {"getblockhash", "[\"1\"]", RPCERR_MISC, ""},
        {"getblockhash", "[1.5]", RPCERR_MISC, ""},
        {"getblockhash", "[99999999999]", RPCERR_MISC, ""},
        {"getblock", "[]", RPCERR_MISC, "getblock \"hash\" ( verbose )\n"},
        {"getblock", "[" + strTip + ", true, 1]", RPCERR_MISC, "getblock \"hash\" ( verbose )\n"},
        {"getblock", "[5]", RPCERR_MISC, ""},
        {"getblock", "[" + strTip + ", \"yes\"]", RPCERR_MISC, ""},
        {"getblockheader", "[]", RPCERR_MISC, "getblockheader \"hash\" ( verbose )\n"},
        {"getblockheader", "[null]", RPCERR_MISC, ""},
        {"getchaintips", "[1]", RPCERR_MISC, "getchaintips\n"},
        {"getblockchaininfo", "[1]", RPCERR_MISC, "getblockchaininfo\n"},
        {"getmempoolinfo", "[1]", RPCERR_MISC, "getmempoolinfo\n"},
        {"getrawmempool", "[true, 1]", RPCERR_MISC, "getrawmempool ( verbose )\n"},
        {"getrawmempool", "[1]", RPCERR_MISC, ""},
        {"gettxout", "[" + strTip + "]", RPCERR_MISC, "gettxout \"txid\" n ( includemempool )\n"},
        {"gettxout", "[" + strTip + ", \"0\"]", RPCERR_MISC, ""},
        {"gettxout", "[" + strTip + ", 0, 1]", RPCERR_MISC, ""},
        {"gettxout", "[1, 0]", RPCERR_MISC, ""},
        {"getfeeinfo", "[]", RPCERR_MISC, "getfeeinfo blocks\n"},
        {"getfeeinfo", "[\"5\"]", RPCERR_MISC, ""},
        {"getnetworkhashps", "[1, 2, 3]", RPCERR_MISC, "getnetworkhashps ( blocks height )\n"},
        {"getnetworkhashps", "[\"a\"]", RPCERR_MISC, ""},
        {"getgenerate", "[1]", RPCERR_MISC, "getgenerate\n"},
        {"prioritisetransaction", "[" + strTip + ", 0]", RPCERR_MISC,
         "prioritisetransaction <txid> <priority delta> <fee delta>\n"},
        {"prioritisetransaction", "[\"xyz\", 0, 0]", RPCERR_MISC,
         "txid must be hexadecimal string (not 'xyz')"},
        {"prioritisetransaction", "[\"abc\", 0, 0]", RPCERR_MISC, "txid must be hexadecimal string (not 'abc')"},
        {"prioritisetransaction", "[" + strTip + ", \"x\", 0]", RPCERR_MISC, ""},
        {"prioritisetransaction", "[" + strTip + ", 0, 1.5]", RPCERR_MISC, ""},
        {"estimatefee", "[]", RPCERR_MISC, "estimatefee nblocks\n"},
        {"estimatefee", "[\"6\"]", RPCERR_TYPE, "Expected type number, got string"},
        {"estimatepriority", "[6, 1]", RPCERR_MISC, "estimatepriority nblocks\n"},
        {"estimatepriority", "[true]", RPCERR_TYPE, "Expected type number, got bool"},
    };
    for (const auto& c : cases) {
        const UniValue reply = Call(c.pszMethod, c.strParams);
        EXPECT_EQ(ErrorCode(reply), c.nCode) << c.pszMethod << " " << c.strParams << " -> " << reply.write();
        // Taking the substring from 0 is valid for a message of any length; one shorter than the
        // prefix simply compares unequal.
        EXPECT_EQ(ErrorMessage(reply).substr(0, c.strMessagePrefix.size()), c.strMessagePrefix)
            << c.pszMethod << " " << c.strParams;
    }
}

namespace {

// A regression-test chain of five generated blocks on the node's own start-up.
class RPCChainRepairTest : public ::testing::Test
{
protected:
    TestChainNode node;
    std::vector<uint256> vHashes; // by height

    void SetUp() override
    {
        node.Start();
        node.Extend(5);
        // Taken after the node has built its blocks, just for reading the active chain, and
        // released when SetUp() returns, so tests start without it.
        LOCK(cs_main);
        // Both ends are included: six hashes, with the genesis block at index 0, so an index is
        // the same as a height.
        for (int h = 0; h <= 5; h++)
            vHashes.push_back(chainActive[h]->GetBlockHash());
    }

    // Returns the reply as text. Success is "null", and an unexpected error shows up in full in
    // the failed comparison.
    static std::string Call1(const std::string& strMethod, const uint256& hash)
    {
        return Call(strMethod, "[" + Quoted(hash) + "]").write();
    }
};

} // namespace

TEST_F(RPCChainRepairTest, InvalidateAndReconsider)
{
    EXPECT_EQ(Call1("invalidateblock", vHashes[5]), "null");
    EXPECT_EQ(node.Tip()->GetBlockHash(), vHashes[4]);
    {
        // The scope releases the lock before reconsiderblock is called.
        LOCK(cs_main);
        const UniValue tips = Call("getchaintips");
        ASSERT_EQ(tips.size(), 2u);
        // Block 5 stays in the index and is still listed first by height, one block off the active
        // chain that now ends at block 4.
        EXPECT_EQ(tips[0]["hash"].get_str(), vHashes[5].GetHex());
        EXPECT_EQ(tips[0]["status"].get_str(), "invalid");
        EXPECT_EQ(tips[0]["branchlen"].get_int(), 1);
        EXPECT_EQ(tips[1]["status"].get_str(), "active");
    }
    EXPECT_EQ(Call1("reconsiderblock", vHashes[5]), "null");
    EXPECT_EQ(node.Tip()->GetBlockHash(), vHashes[5]);

    // Deep in the chain: everything above goes, and comes back.
    EXPECT_EQ(Call1("invalidateblock", vHashes[2]), "null");
    EXPECT_EQ(node.Height(), 1);
    // Block 3 failed because its ancestor, block 2, was invalidated. Naming block 3 is still
    // enough to return to height 5, so the marks are cleared on its ancestors and descendants as
    // well.
    EXPECT_EQ(Call1("reconsiderblock", vHashes[3]), "null");
    EXPECT_EQ(node.Height(), 5);
    // Reconsidering a block that carries no mark succeeds and changes nothing.
    EXPECT_EQ(Call1("reconsiderblock", vHashes[4]), "null");
    EXPECT_EQ(node.Tip()->GetBlockHash(), vHashes[5]);

    for (const char* pszMethod : {"invalidateblock", "reconsiderblock"}) {
        for (const std::string& strArg : {Quoted(uint256(3)), std::string("\"no hex\"")}) {
            const UniValue reply = Call(pszMethod, "[" + strArg + "]");
            EXPECT_EQ(ErrorCode(reply), RPCERR_INVALID_ADDRESS_OR_KEY) << pszMethod << strArg;
            EXPECT_EQ(ErrorMessage(reply), "Block not found");
        }
    }
    // The failed lookups released cs_main.
    std::thread other([] { LOCK(cs_main); });
    // The lock is tried from another thread because this one could not show whether it still holds
    // it. Had a command kept cs_main, the join would wait forever.
    other.join();
}

// Block 5's stored body damaged, so that it cannot be disconnected: neither
// invalidating it nor reconsidering a fork with more work can do its work,
// each answers error -20 with the reason, block 5 stays the tip unmarked and
// the fork stays invalid, so the chain grows on block 5.
TEST_F(RPCChainRepairTest, TipThatCannotBeDisconnectedGivesErrors)
{
    // A fork of two blocks on block 4, tried and invalidated while block 5
    // was still sound.
    const CBlock blockFork1 = node.CreateBlock(node.Lookup(vHashes[4]), {}, node.Tip()->nTime + 1);
    ASSERT_TRUE(node.Process(blockFork1));
    // The first fork block only equals block 5 in height. This second one brings the fork to
    // height 6, and with more work it becomes the active chain.
    const CBlock blockFork2 = node.CreateBlock(node.Lookup(blockFork1.GetHash()));
    ASSERT_TRUE(node.Process(blockFork2));
    ASSERT_EQ(node.Tip()->GetBlockHash(), blockFork2.GetHash());
    // Invalidating the first fork block takes the second with it, and block 5 is connected again.
    // That needs its stored body, which is why the damage is done afterwards.
    EXPECT_EQ(Call1("invalidateblock", blockFork1.GetHash()), "null");
    ASSERT_EQ(node.Tip()->GetBlockHash(), vHashes[5]);

    TestChainNode::DamageStoredBody(node.Tip());
    const std::string strReason = "Failed to disconnect block " + vHashes[5].GetHex();
    const UniValue invalidated = Call("invalidateblock", "[" + Quoted(vHashes[5]) + "]");
    EXPECT_EQ(ErrorCode(invalidated), RPCERR_DATABASE);
    EXPECT_EQ(ErrorMessage(invalidated), strReason);
    EXPECT_EQ(node.Tip()->GetBlockHash(), vHashes[5]);
    EXPECT_TRUE(node.Tip()->IsValid());

    // Clearing block 5's marks has nothing to move; reconsidering the fork
    // needs block 5 off the chain.
    EXPECT_EQ(Call1("reconsiderblock", vHashes[5]), "null");
    EXPECT_EQ(node.Tip()->GetBlockHash(), vHashes[5]);
    const UniValue reconsidered = Call("reconsiderblock", "[" + Quoted(blockFork1.GetHash()) + "]");
    EXPECT_EQ(ErrorCode(reconsidered), RPCERR_DATABASE);
    EXPECT_EQ(ErrorMessage(reconsidered), strReason);
    EXPECT_EQ(node.Tip()->GetBlockHash(), vHashes[5]);
    // The fork was connected before, so its validity level is above the one asked for here. A
    // false answer therefore comes from the failure mark, which is still in place after the failed
    // attempt.
    EXPECT_FALSE(node.Lookup(blockFork1.GetHash())->IsValid(BLOCK_VALID_LINKED));
    // The new block is built on block 5 even though the invalid fork already reaches height 6.
    EXPECT_EQ(node.Extend(1).hashPrevBlock, vHashes[5]);
}

TEST_F(RPCChainRepairTest, VerifyChainAndOutputSet)
{
    LOCK(cs_main);
    // Unusual values, such as 9 in first place or -1 in second, are accepted and still answered
    // with true. Three parameters are one too many and give the help text as an error.
    for (const char* pszParams : {"[]", "[4, 0]", "[9, 3]", "[0, 0]", "[3, -1]"})
        EXPECT_EQ(Call("verifychain", pszParams).write(), "true") << pszParams;
    EXPECT_EQ(ErrorCode(Call("verifychain", "[1, 2, 3]")), RPCERR_MISC);

    const UniValue stats = Call("gettxoutsetinfo");
    EXPECT_EQ(Keys(stats), "height bestblock transactions txouts bytes_serialized hash_serialized total_amount");
    CCoinsStatistics expected;
    // Reads the same statistics directly from the coins database, after the command has run, to
    // have figures to compare with. The "bytes_serialized" field is checked by name alone.
    ASSERT_TRUE(node.pcoinsdb->GetStats(expected));
    EXPECT_EQ(stats["height"].get_int(), 5);
    EXPECT_EQ(stats["bestblock"].get_str(), vHashes[5].GetHex());
    EXPECT_EQ(stats["transactions"].get_int64(), static_cast<int64_t>(expected.nTransactions));
    EXPECT_EQ(stats["txouts"].get_int64(), static_cast<int64_t>(expected.nTxOuts));
    EXPECT_EQ(stats["hash_serialized"].get_str(), expected.hashSerialized.GetHex());
    EXPECT_EQ(stats["total_amount"].write(), AmountToJSON(expected.nTotalAmount).write());
    // Each of the five generated blocks leaves at least its coinbase in the set. The bound makes
    // sure that the comparisons above were not between two empty results.
    EXPECT_GE(expected.nTransactions, 5u);
}
