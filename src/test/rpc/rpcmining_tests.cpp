// The mining and fee-estimate commands run through the command table on a
// fixture chain: the network hash rate, the generation switch,
// prioritisation and the estimator's answers.
#include "rpc/rpchttpserver.h"
#include "rpc/rpcserver.h"

#include "chain/blockfiles.h"
#include "chain/miner.h"
#include "chain/txaccept.h"
#include "chain/txmempool.h"
#include "consensus/core_io.h"
#include "net/net.h"
#include "net/protocol.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcutil.h"
#include "script/sign.h"
#include "test/util/chain_setup.h"
#include "test/util/fixture_chain.h"
#include "test/util/script_keys.h"
#include "test/util/test_wallet.h"
#include "util/shutdown.h"
#include "util/streams.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

UniValue Call(const std::string& strMethod, const std::string& strParams = "[]")
{
    UniValue params;
    EXPECT_TRUE(params.read(strParams)) << strParams;
    return rpcCommandTable.Execute(strMethod, params);
}

// The error object a call throws; null when it succeeds.
UniValue CallError(const std::string& strMethod, const std::string& strParams)
{
    try {
        Call(strMethod, strParams);
    } catch (const UniValue& objError) {
        return objError;
    }
    return NullUniValue;
}

class RPCMiningTest : public FixtureChainTest
{
protected:
    void SetUp() override
    {
        FixtureChainTest::SetUp();
        mempool.ForgetFeeEstimates();
    }
    void TearDown() override
    {
        mempool.ForgetFeeEstimates();
        {
            // The chain's tear-down takes cs_main, which ranks before the
            // pool's lock.
            LOCK(mempool.cs);
            mempool.mapPrioritisation.clear();
        }
        mapOptions.clear();
        FixtureChainTest::TearDown();
    }
};

} // namespace

TEST_F(RPCMiningTest, NetworkHashRate)
{
    LOCK(cs_main);
    const std::vector<CBlockIndex*>& v = chain->vEntries;
    // Blocks are 60 seconds apart; the rate is the work between two entries
    // over the time between them.
    auto Rate = [&](int nFrom, int nTo) {
        return static_cast<int64_t>((v[nTo]->nChainWork - v[nFrom]->nChainWork).ToDouble() / (60.0 * (nTo - nFrom)));
    };
    ASSERT_GT(Rate(0, 3), 0);
    EXPECT_EQ(Call("getnetworkhashps").get_int64(), Rate(0, 3));
    EXPECT_EQ(Call("getnetworkhashps", "[1]").get_int64(), Rate(2, 3));
    EXPECT_EQ(Call("getnetworkhashps", "[-1]").get_int64(), Rate(0, 3));
    EXPECT_EQ(Call("getnetworkhashps", "[2, 2]").get_int64(), Rate(0, 2));
    EXPECT_EQ(Call("getnetworkhashps", "[1, 99]").get_int64(), Rate(2, 3));
    EXPECT_EQ(Call("getnetworkhashps", "[5, 0]").get_int64(), 0);
    EXPECT_EQ(Call("getnetworkhashps", "[0, 1]").get_int64(), Rate(0, 1));

    // Equal times give 0.
    v[2]->nTime = v[3]->nTime;
    EXPECT_EQ(Call("getnetworkhashps", "[1]").get_int64(), 0);
    chainActive.SetTip(v[0]);
    EXPECT_EQ(Call("getnetworkhashps").get_int64(), 0);
}

TEST_F(RPCMiningTest, GenerationSwitchAndPrioritisation)
{
    LOCK(cs_main);
    EXPECT_FALSE(Call("getgenerate").get_bool());
    mapOptions["-gen"] = "1";
    EXPECT_TRUE(Call("getgenerate").get_bool());

    // An id that is not in the pool keeps its deltas, which add up.
    const uint256 txid(77);
    EXPECT_TRUE(Call("prioritisetransaction", "[\"" + txid.GetHex() + "\", 1.5, 10000]").get_bool());
    EXPECT_TRUE(Call("prioritisetransaction", "[\"" + txid.GetHex() + "\", 0.5, -2500]").get_bool());
    double dPriority = 0;
    CAmount nFee = 0;
    mempool.AccumulateDeltas(txid, dPriority, nFee);
    EXPECT_DOUBLE_EQ(dPriority, 2.0);
    EXPECT_EQ(nFee, 7500);

    // Deltas whose sum would leave the money supply (or wrap), or a priority
    // that is no longer finite, are refused and change nothing.
    const std::string strTx = "\"" + uint256(78).GetHex() + "\"";
    const std::string strMax = std::to_string(Params().MaxMoneyOut());
    EXPECT_TRUE(Call("prioritisetransaction", "[" + strTx + ", 0, " + strMax + "]").get_bool());
    for (const std::string& strArgs : {"1e308, 1", "0, 1", "0, 9223372036854775807", "0, -9223372036854775807"}) {
        const UniValue reply = CallError("prioritisetransaction", "[" + strTx + ", " + strArgs + "]");
        EXPECT_EQ(find_value(reply, "code").get_int(), RPCERR_INVALID_PARAMETER) << strArgs;
        EXPECT_EQ(find_value(reply, "message").get_str(), "Priority or fee delta out of range") << strArgs;
    }
    EXPECT_TRUE(Call("prioritisetransaction", "[" + strTx + ", 1e308, 0]").get_bool());
    EXPECT_EQ(find_value(CallError("prioritisetransaction", "[" + strTx + ", 1e308, 0]"), "code").get_int(),
              RPCERR_INVALID_PARAMETER);
    dPriority = 0;
    nFee = 0;
    mempool.AccumulateDeltas(uint256(78), dPriority, nFee);
    EXPECT_DOUBLE_EQ(dPriority, 1e308);
    EXPECT_EQ(nFee, Params().MaxMoneyOut());
}

TEST_F(RPCMiningTest, HashRateReadsZeroOnceTheMeterIsStale)
{
    LOCK(cs_main);
    const int64_t nSavedStart = nHashMeterStart;
    const double dSavedRate = dHashRate;
    dHashRate = 1234.9;
    nHashMeterStart = 0;
    EXPECT_EQ(Call("gethashespersec").get_int64(), 0) << "a meter that never ran";
    nHashMeterStart = GetTimeMilliseconds() - 7000;
    EXPECT_EQ(Call("gethashespersec").get_int64(), 1234);
    EXPECT_EQ(Call("getmininginfo")["hashespersec"].get_int64(), 1234);
    nHashMeterStart = GetTimeMilliseconds() - 9000;
    EXPECT_EQ(Call("gethashespersec").get_int64(), 0) << "a miner that stopped";
    nHashMeterStart = nSavedStart;
    dHashRate = dSavedRate;
}

TEST_F(RPCMiningTest, EstimatesWithoutData)
{
    // A fresh estimator has no data: both answer the number -1.
    for (const char* pszBlocks : {"[0]", "[1]", "[6]", "[-5]"}) {
        EXPECT_EQ(Call("estimatefee", pszBlocks).write(), "-1") << pszBlocks;
        EXPECT_EQ(Call("estimatepriority", pszBlocks).write(), "-1") << pszBlocks;
    }
}

TEST_F(RPCMiningTest, EstimatesFromConfirmedPoolTransactions)
{
    // Twelve fee-paying transactions at one rate, each confirmed one block
    // after it entered, over two blocks (a block gives at most ten samples),
    // and none that went by priority.
    CFeeRate rate;
    for (unsigned int nBlock = 0; nBlock < 2; nBlock++) {
        std::vector<CTransaction> vtx;
        for (int i = 0; i < 6; i++) {
            vtx.push_back(MakeSpend(uint256(1000 + 10 * nBlock + i), 0));
            LOCK(mempool.cs);
            mempool.AddEntry(vtx.back().GetHash(), CTxPoolEntry(vtx.back(), 5000, 1700000000, 0.0, 1000 + nBlock));
        }
        rate = CFeeRate(5000, GetSerializeSize(vtx[0], SERTYPE_NETWORK, NODE_PROTOCOL_VERSION));
        std::list<CTransaction> conflicts;
        mempool.RemoveBlockTxs(vtx, 1001 + nBlock, conflicts);
    }

    UniValue expected = AmountToJSON(rate.GetFeePerK());
    EXPECT_EQ(Call("estimatefee", "[1]").write(), expected.write());
    EXPECT_EQ(Call("estimatefee", "[0]").write(), expected.write());
    EXPECT_EQ(Call("estimatepriority", "[1]").write(), "-1");
}

namespace {

UniValue CallOrError(const std::string& strMethod, const std::string& strParams)
{
    try {
        return Call(strMethod, strParams);
    } catch (const UniValue& error) {
        return error;
    }
}

std::string BlockHex(const CBlock& block)
{
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << block;
    return "\"" + BytesToHex(ss.begin(), ss.end()) + "\"";
}

// A regression-test chain started as the node does, with two blocks.
class RPCBlockProductionTest : public ::testing::Test
{
protected:
    TestChainNode node;

    void SetUp() override
    {
        node.Start();
        node.Extend(2);
    }

    CTransaction MissingCoinSpend() const
    {
        return node.Spend(TestCoin{COutPoint(uint256(5), 0), CTxOut(COIN, node.scriptPayee)});
    }
};

} // namespace

TEST_F(RPCBlockProductionTest, GenerationOnDemandPaysOneWalletKeyAndNeedsAWallet)
{
    for (const char* pszParams : {"[true, 3]", "[false]", "[true, 0]", "[\"not read\"]"}) {
        const UniValue error = CallOrError("setgenerate", pszParams);
        EXPECT_EQ(find_value(error, "code").get_int(), RPCERR_METHOD_NOT_FOUND) << pszParams;
        EXPECT_EQ(find_value(error, "message").get_str(), "Method not found (disabled)");
    }
    EXPECT_EQ(node.Height(), 2);

    CTestWallet wallet;
    CLoadedWalletScope loaded(wallet);
    const CRPCCommandEntry* pcmd = rpcCommandTable.Find("setgenerate");
    ASSERT_NE(pcmd, nullptr);
    EXPECT_FALSE(pcmd->fRequiresWallet) << "the command checks for the wallet itself";
    {
        const UniValue error = CallOrError("setgenerate", "[true, 1]");
        EXPECT_EQ(find_value(error, "code").get_int(), RPCERR_INTERNAL);
        EXPECT_EQ(find_value(error, "message").get_str(), "Wallet keypool empty");
    }
    const CKey key = FixedKey(31);
    wallet.AddPoolKey(key);
    wallet.AddPoolKey(FixedKey(32));
    const UniValue hashes = Call("setgenerate", "[true, 3]");
    ASSERT_EQ(hashes.size(), 3u);
    EXPECT_EQ(node.Height(), 5);
    EXPECT_EQ(node.Tip()->GetBlockHash().GetHex(), hashes[2].get_str());
    const CPubKey pubkey = key.GetPubKey();
    const CScript scriptKey = CScript() << std::vector<unsigned char>(pubkey.begin(), pubkey.end()) << OP_CHECKSIG;
    for (int nHeight = 3; nHeight <= 5; nHeight++) {
        CBlock block;
        LOCK(cs_main);
        ASSERT_TRUE(ReadBlockFromDisk(block, chainActive[nHeight]));
        EXPECT_EQ(block.vtx[0].vout[0].scriptPubKey, scriptKey) << "one key for the whole call";
    }
    {
        // The key that holds the coinbases is never handed out again.
        std::lock_guard<std::mutex> lock(wallet.csRecord);
        EXPECT_EQ(wallet.vRemoved, std::vector<int64_t>{1}) << "the paid key leaves the pool";
        EXPECT_TRUE(wallet.vReturned.empty());
    }

    wallet.AddPoolKey(FixedKey(33));
    EXPECT_EQ(Call("setgenerate", "[true]").size(), 1u);
    EXPECT_EQ(Call("setgenerate", "[true, -1]").size(), 1u);
    EXPECT_EQ(node.Height(), 7);

    // A shutdown request stops generation before a block is searched for;
    // the key no block paid goes back to the pool.
    wallet.AddPoolKey(FixedKey(34));
    RequestShutdown();
    const UniValue stopped = CallOrError("setgenerate", "[true, 2]");
    fShutdownRequested = false;
    EXPECT_EQ(find_value(stopped, "code").get_int(), RPCERR_NOT_CONNECTED);
    EXPECT_EQ(find_value(stopped, "message").get_str(), "Shutting down");
    EXPECT_EQ(node.Height(), 7);
    {
        std::lock_guard<std::mutex> lock(wallet.csRecord);
        EXPECT_EQ(wallet.vRemoved, std::vector<int64_t>({1, 2, 3}));
        EXPECT_EQ(wallet.vReturned, std::vector<int64_t>{4});
    }

    LOCK(cs_main);
    const UniValue info = Call("getmininginfo");
    EXPECT_EQ(info.getKeys(), std::vector<std::string>({"blocks", "currentblocksize", "currentblocktx", "difficulty",
                                                        "errors", "genproclimit", "networkhashps", "pooledtx",
                                                        "testnet", "chain", "generate", "hashespersec"}));
    EXPECT_EQ(info["blocks"].get_int(), 7);
    EXPECT_EQ(info["currentblocktx"].get_int(), 0);
    EXPECT_GT(info["currentblocksize"].get_int(), 0);
    EXPECT_EQ(info["genproclimit"].get_int(), -1);
    EXPECT_EQ(info["chain"].get_str(), "regtest");
    EXPECT_FALSE(info["testnet"].get_bool());
    EXPECT_FALSE(info["generate"].get_bool());
    EXPECT_EQ(info["networkhashps"].write(), Call("getnetworkhashps").write());
}

TEST_F(RPCBlockProductionTest, SubmittedBlockResults)
{
    const CBlock block = node.CreateBlock(node.Tip());
    EXPECT_TRUE(Call("submitblock", "[" + BlockHex(block) + "]").isNull());
    EXPECT_EQ(node.Tip()->GetBlockHash(), block.GetHash());
    EXPECT_EQ(Call("submitblock", "[" + BlockHex(block) + ", {\"workid\": 1}]").get_str(), "duplicate");

    // A block spending a coin that does not exist fails a rule: its reason,
    // and once marked failed, the duplicate answer.
    const CBlock invalid = node.CreateBlock(node.Tip(), {MissingCoinSpend()});
    EXPECT_EQ(Call("submitblock", "[" + BlockHex(invalid) + "]").get_str(), "bad-txns-inputs-missingorspent");
    EXPECT_EQ(node.Tip()->GetBlockHash(), block.GetHash());
    EXPECT_EQ(Call("submitblock", "[" + BlockHex(invalid) + "]").get_str(), "duplicate-invalid");

    // A block four times harder than the rule asks for is refused by the
    // difficulty check, which gives no reason.
    CBlock harder = node.CreateBlock(node.Tip());
    uint256 target;
    target.SetCompact(harder.nBits);
    target >>= 2;
    harder.nBits = target.GetCompact();
    TestChainNode::Mine(harder);
    EXPECT_EQ(Call("submitblock", "[" + BlockHex(harder) + "]").get_str(), "rejected");
    EXPECT_EQ(node.Tip()->GetBlockHash(), block.GetHash());

    // A valid block beside the tip is stored but not connected: no check
    // result arrives for it.
    const CBlock side = node.CreateBlock(node.Tip()->pprev, {}, node.Tip()->nTime + 1);
    EXPECT_EQ(Call("submitblock", "[" + BlockHex(side) + "]").get_str(), "inconclusive");
    EXPECT_EQ(node.Tip()->GetBlockHash(), block.GetHash());

    // A block that needs the tip off the chain when the tip's stored body is
    // damaged: the block is stored, the chain cannot move, an error.
    const CBlock sideNext = node.CreateBlock(node.Lookup(side.GetHash()));
    TestChainNode::DamageStoredBody(node.Tip());
    const UniValue failed = CallOrError("submitblock", "[" + BlockHex(sideNext) + "]");
    EXPECT_EQ(find_value(failed, "code").get_int(), RPCERR_VERIFY);
    EXPECT_EQ(find_value(failed, "message").get_str(), "Failed to disconnect block " + block.GetHash().GetHex());
    EXPECT_EQ(node.Tip()->GetBlockHash(), block.GetHash());

    const UniValue error = CallOrError("submitblock", "[\"0011\"]");
    EXPECT_EQ(find_value(error, "code").get_int(), RPCERR_DESERIALIZATION);
    EXPECT_EQ(find_value(error, "message").get_str(), "Block decode failed");
}

TEST_F(RPCBlockProductionTest, ProposalsAndTemplateRefusals)
{
    LOCK(cs_main);
    auto Propose = [](const CBlock& block) {
        return Call("getblocktemplate", "[{\"mode\": \"proposal\", \"data\": " + BlockHex(block) + "}]");
    };
    const CBlock valid = node.CreateBlock(chainActive.Tip());
    EXPECT_TRUE(Propose(valid).isNull());
    EXPECT_EQ(Propose(node.CreateBlock(chainActive.Tip(), {MissingCoinSpend()})).get_str(),
              "bad-txns-inputs-missingorspent");
    EXPECT_EQ(Propose(node.CreateBlock(chainActive.Tip()->pprev, {}, chainActive.Tip()->nTime + 1)).get_str(),
              "inconclusive-not-best-prevblk");
    CBlock tipBlock;
    ASSERT_TRUE(ReadBlockFromDisk(tipBlock, chainActive.Tip()));
    EXPECT_EQ(Propose(tipBlock).get_str(), "duplicate");
    EXPECT_EQ(node.Height(), 2);

    const struct
    {
        std::string strParams;
        int nCode;
        std::string strMessage;
    } cases[] = {
        {"[]", RPCERR_NOT_CONNECTED, "KLQCOIN is not connected!"},
        {"[{\"mode\": \"template\"}]", RPCERR_NOT_CONNECTED, "KLQCOIN is not connected!"},
        {"[{\"mode\": null}]", RPCERR_NOT_CONNECTED, "KLQCOIN is not connected!"},
        {"[{\"mode\": 1}]", RPCERR_INVALID_PARAMETER, "Invalid mode"},
        {"[{\"mode\": \"work\"}]", RPCERR_INVALID_PARAMETER, "Invalid mode"},
        {"[{\"mode\": \"proposal\", \"data\": 5}]", RPCERR_TYPE, "Missing data String key for proposal"},
        {"[{\"mode\": \"proposal\", \"data\": \"abc\"}]", RPCERR_DESERIALIZATION, "Block decode failed"},
    };
    for (const auto& c : cases) {
        const UniValue error = CallOrError("getblocktemplate", c.strParams);
        EXPECT_EQ(find_value(error, "code").get_int(), c.nCode) << c.strParams;
        EXPECT_EQ(find_value(error, "message").get_str(), c.strMessage) << c.strParams;
    }
}

namespace {

// A spend of every coin given, less nFee, to nOutputs equal outputs of the
// test key, each input signed.
CTransaction SpendAll(const TestChainNode& node, const std::vector<TestCoin>& vCoins, int nOutputs, CAmount nFee)
{
    CMutableTransaction mtx;
    CAmount nTotal = -nFee;
    for (const TestCoin& coin : vCoins) {
        mtx.vin.emplace_back(coin.outpoint);
        nTotal += coin.txout.nValue;
    }
    for (int i = 0; i < nOutputs; i++)
        mtx.vout.emplace_back(nTotal / nOutputs, node.scriptPayee);
    for (size_t i = 0; i < vCoins.size(); i++)
        if (!SignSignature(node.keystore, vCoins[i].txout.scriptPubKey, mtx, static_cast<unsigned int>(i)))
            throw std::runtime_error("signing failed");
    return CTransaction(mtx);
}

void AcceptToPool(const CTransaction& tx)
{
    CValidationState state;
    ASSERT_TRUE(AcceptToMemoryPool(mempool, state, tx, false, nullptr)) << state.GetRejectReason();
}

std::vector<std::string> TemplateTxIds(const UniValue& tmpl)
{
    std::vector<std::string> vIds;
    for (const UniValue& entry : tmpl["transactions"].getValues())
        vIds.push_back(entry["hash"].get_str());
    return vIds;
}

// With a peer and a recent tip, so that templates are handed out.
class RPCTemplateTest : public RPCBlockProductionTest
{
protected:
    void SetUp() override
    {
        RPCBlockProductionTest::SetUp();
        // Block 1's coinbase (the only one that pays) matures.
        node.Extend(15);
        {
            // One peer in the list; it never connects anywhere.
            CNode* pnode = new CNode(INVALID_SOCKET_HANDLE, CAddress(CService("127.0.0.1:1"), NODE_NETWORK), "", true);
            pnode->AddRef();
            LOCK(cs_vNodes);
            vNodes.push_back(pnode);
        }
        // The template cache outlives a test's chain; a clock later than
        // any earlier test's keeps it from being reused.
        static int nRun = 0;
        SetMockedTime(node.Tip()->nTime + 60 + 1000 * ++nRun);
    }
    void TearDown() override
    {
        SetMockedTime(0);
        LOCK(cs_vNodes);
        for (CNode* pnode : vNodes)
            delete pnode;
        vNodes.clear();
    }

    TestCoin FirstCoinbase() const
    {
        LOCK(cs_main);
        CBlock block;
        EXPECT_TRUE(ReadBlockFromDisk(block, chainActive[1]));
        return TestChainNode::CoinsOf(block.vtx[0])[0];
    }
};

} // namespace

TEST_F(RPCTemplateTest, TransactionsDependenciesAndCache)
{
    const CTransaction parent = SpendAll(node, {FirstCoinbase()}, 2, 10000);
    const CTransaction child = SpendAll(node, TestChainNode::CoinsOf(parent), 1, 20000);
    AcceptToPool(parent);
    AcceptToPool(child);

    UniValue tmpl;
    {
        LOCK(cs_main);
        tmpl = Call("getblocktemplate");
    }
    const std::string strTip = node.Tip()->GetBlockHash().GetHex();
    EXPECT_EQ(tmpl["previousblockhash"].get_str(), strTip);
    EXPECT_EQ(tmpl["height"].get_int(), node.Height() + 1);
    EXPECT_EQ(tmpl["longpollid"].get_str(), strTip + std::to_string(mempool.GetUpdateCounter()));
    EXPECT_EQ(tmpl["curtime"].get_int64(), GetTime());
    EXPECT_EQ(tmpl["mintime"].get_int64(), node.Tip()->GetMedianTimePast() + 1);
    EXPECT_EQ(tmpl["payee"].write(), "\"\"");
    EXPECT_EQ(tmpl["payee_amount"].write(), "\"\"");
    ASSERT_EQ(TemplateTxIds(tmpl), std::vector<std::string>({parent.GetHash().GetHex(), child.GetHash().GetHex()}));
    const UniValue& txs = tmpl["transactions"];
    EXPECT_EQ(txs[0]["depends"].write(), "[]");
    // Both outputs of the transaction at position 1.
    EXPECT_EQ(txs[1]["depends"].write(), "[1,1]");
    EXPECT_EQ(txs[0]["fee"].get_int64(), 10000);
    EXPECT_EQ(txs[1]["fee"].get_int64(), 20000);
    EXPECT_EQ(txs[0]["data"].get_str(), EncodeTransactionHex(parent));

    // A pool change within five seconds keeps the template; later it is
    // rebuilt with the new transaction.
    const CTransaction grandchild = SpendAll(node, TestChainNode::CoinsOf(child), 1, 30000);
    AcceptToPool(grandchild);
    SetMockedTime(GetTime() + 5);
    {
        LOCK(cs_main);
        const UniValue same = Call("getblocktemplate");
        EXPECT_EQ(TemplateTxIds(same).size(), 2u);
        EXPECT_EQ(same["longpollid"].get_str(), tmpl["longpollid"].get_str());
        EXPECT_EQ(same["curtime"].get_int64(), tmpl["curtime"].get_int64() + 5);
    }
    SetMockedTime(GetTime() + 1);
    {
        LOCK(cs_main);
        const UniValue rebuilt = Call("getblocktemplate");
        EXPECT_EQ(TemplateTxIds(rebuilt).size(), 3u);
        EXPECT_NE(rebuilt["longpollid"].get_str(), tmpl["longpollid"].get_str());
        EXPECT_EQ(rebuilt["transactions"][2]["depends"].write(), "[2]");
    }

    // A new tip always rebuilds.
    node.Extend(1);
    {
        LOCK(cs_main);
        const UniValue next = Call("getblocktemplate");
        EXPECT_EQ(next["previousblockhash"].get_str(), node.Tip()->GetBlockHash().GetHex());
        EXPECT_EQ(TemplateTxIds(next).size(), 3u);
    }
}

// Runs getblocktemplate with strParams on a thread of its own; the table
// takes cs_main for it, as for a client.
class CTemplatePoller
{
public:
    std::atomic<bool> fDone{false};
    UniValue result;
    std::thread thread;

    explicit CTemplatePoller(const std::string& strParams)
        : thread([this, strParams] {
              result = CallOrError("getblocktemplate", strParams);
              fDone = true;
          })
    {
    }
    ~CTemplatePoller()
    {
        if (thread.joinable())
            thread.join();
    }
};

TEST_F(RPCTemplateTest, LongPoll)
{
    // The long poll waits only while the server runs.
    StartRPCTimerThread();
    std::string strId;
    {
        LOCK(cs_main);
        strId = Call("getblocktemplate")["longpollid"].get_str();
        // An id naming another tip (64 characters, no counter) answers at once.
        EXPECT_EQ(
            Call("getblocktemplate", "[{\"longpollid\": \"" + std::string(64, '0') + "\"}]")["longpollid"].get_str(),
            strId);
        const UniValue error = CallOrError("getblocktemplate", "[{\"longpollid\": \"abc\"}]");
        EXPECT_EQ(find_value(error, "code").get_int(), RPCERR_MISC);
    }

    // The current id, and a number, wait until a block arrives; the chain
    // moves meanwhile, so the waiting call holds no lock.
    for (const std::string& strParams :
         {"[{\"longpollid\": \"" + strId + "\"}]", std::string("[{\"longpollid\": 7}]")}) {
        CTemplatePoller poller(strParams);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(poller.fDone) << strParams;
        node.Extend(1);
        poller.thread.join();
        EXPECT_EQ(poller.result["previousblockhash"].get_str(), node.Tip()->GetBlockHash().GetHex()) << strParams;
    }

    // Stopping the server ends a waiting call with -9.
    CTemplatePoller poller("[{\"longpollid\": 7}]");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(poller.fDone);
    StopRPCThreads();
    poller.thread.join();
    EXPECT_EQ(find_value(poller.result, "code").get_int(), RPCERR_NOT_CONNECTED);
    EXPECT_EQ(find_value(poller.result, "message").get_str(), "Shutting down");
}
