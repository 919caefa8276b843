// Bad blocks on a mined regression-test chain, as a table of the reject
// reason, score and corruption flag each one earns on the path it takes:
// new-block processing, the template check, header acceptance or the
// contextual header check. Also the difficulty tolerance of the
// proof-of-work phase and the safe acceptance of headers.
#include "chain/blockaccept.h"
#include "chain/blockcheck.h"
#include "chain/connectblock.h"
#include "chain/inputcheck.h"
#include "chain/main.h"
#include "chain/masternodeinterface.h"
#include "chain/validationinterface.h"
#include "script/script_error.h"
#include "script/sign.h"
#include "test/util/chain_setup.h"
#include "util/adjustedtime.h"

#include <boost/signals2/connection.hpp>
#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

enum class CheckPath { PROCESS, TEMPLATE, HEADER, CONTEXT };

struct BadBlockCase {
    const char* name;
    CheckPath path;
    std::function<CBlock()> make;
    const char* reason; // "" for a block that must pass
    int nScore;
    bool fCorrupt;
};

// The masternode layer once its data is synchronised and no budget is
// known: a block may mint no more than its value.
class CSynchronisedWithoutBudget : public CMasternodeInterface
{
public:
    bool IsBlockValueValid(const CBlock&, CAmount nExpectedValue, CAmount nMinted) override
    {
        return nMinted <= nExpectedValue;
    }
    bool IsSynced() override { return true; }
};

class BlockCheckTest : public ::testing::Test
{
protected:
    TestChainNode node;
    std::vector<TestCoin> vCoins;

    void SetUp() override
    {
        node.Start();
        vCoins = node.FundCoins(8);
    }

    // Rebuilds the merkle root and the proof of work after a change.
    static CBlock Remine(CBlock block)
    {
        block.hashMerkleRoot = block.ComputeMerkleTree();
        TestChainNode::Mine(block);
        return block;
    }

    // A proof-of-stake block on the tip: the coinbase left empty, the stake
    // of vCoins[7] paid back with nClaim more, then vtx. Its header needs no
    // proof of work.
    CBlock ProofOfStakeBlock(const std::vector<CTransaction>& vtx = {}, CAmount nClaim = 0)
    {
        const CBlockIndex* pprev = node.Tip();
        CBlock block;
        block.hashPrevBlock = pprev->GetBlockHash();
        block.nTime = pprev->nTime + TestChainNode::nBlockSpacing;
        {
            LOCK(cs_main);
            block.nBits = GetNextTargetBits(pprev, &block);
        }
        CMutableTransaction coinbase;
        coinbase.vin.resize(1);
        coinbase.vin[0].scriptSig = CScript() << static_cast<int64_t>(pprev->nHeight + 1) << OP_0;
        coinbase.vout.resize(1);
        coinbase.vout[0].SetEmpty();
        CMutableTransaction coinstake;
        coinstake.vin.emplace_back(vCoins[7].outpoint);
        coinstake.vout.resize(2);
        coinstake.vout[0].SetEmpty();
        coinstake.vout[1] = CTxOut(vCoins[7].txout.nValue + nClaim, node.scriptPayee);
        EXPECT_TRUE(SignSignature(node.keystore, vCoins[7].txout.scriptPubKey, coinstake, 0));
        block.vtx = {CTransaction(coinbase), CTransaction(coinstake)};
        block.vtx.insert(block.vtx.end(), vtx.begin(), vtx.end());
        block.hashMerkleRoot = block.ComputeMerkleTree();
        return block;
    }

    // A spend of coin that leaves nFee to the block.
    CTransaction SpendLeaving(const TestCoin& coin, CAmount nFee) const
    {
        CMutableTransaction mtx(node.Spend(coin));
        mtx.vout[0].nValue -= nFee;
        EXPECT_TRUE(SignSignature(node.keystore, coin.txout.scriptPubKey, mtx, 0));
        return CTransaction(mtx);
    }

    void Run(const std::vector<BadBlockCase>& cases)
    {
        for (const BadBlockCase& c : cases) {
            SCOPED_TRACE(c.name);
            const CBlock block = c.make();
            const CBlockIndex* pindexTipBefore = node.Tip();
            CValidationState state;
            bool fResult = false;
            switch (c.path) {
            case CheckPath::PROCESS:
                fResult = node.Process(block, &state);
                break;
            case CheckPath::TEMPLATE: {
                LOCK(cs_main);
                fResult = TestBlockValidity(state, block, chainActive.Tip(), true, true);
                break;
            }
            case CheckPath::HEADER: {
                LOCK(cs_main);
                const CBlockIndex* pindexBestHeader = pindexMostWorkHeader;
                fResult = AcceptBlockHeader(block, state, nullptr);
                if (!fResult) {
                    EXPECT_EQ(mapBlockIndex.count(block.GetHash()), 0u) << "a refused header stays out";
                    EXPECT_EQ(pindexMostWorkHeader, pindexBestHeader);
                }
                break;
            }
            case CheckPath::CONTEXT: {
                // The only regression-test checkpoint is at height 0 (and
                // matches no block): a predecessor at height -1 places the
                // header there.
                CBlockIndex indexBefore;
                indexBefore.nHeight = -1;
                LOCK(cs_main);
                fResult = ContextualCheckBlockHeader(block, state, &indexBefore);
                break;
            }
            }
            int nScore = -1;
            if (c.reason[0] == '\0') {
                EXPECT_TRUE(fResult);
                EXPECT_TRUE(state.IsValid());
                continue;
            }
            EXPECT_FALSE(fResult);
            ASSERT_TRUE(state.IsInvalidWithScore(nScore));
            EXPECT_EQ(state.GetRejectReason(), c.reason);
            EXPECT_EQ(nScore, c.nScore);
            EXPECT_EQ(state.IsCorruptionPossible(), c.fCorrupt);
            EXPECT_EQ(node.Tip(), pindexTipBefore);
        }
    }
};

TEST_F(BlockCheckTest, RejectReasonsOfBadBlocks)
{
    const auto fresh = [this]() { return node.CreateBlock(node.Tip()); };
    const auto badNonce = [fresh]() {
        CBlock block = fresh();
        do {
            block.nNonce++;
        } while (CheckProofOfWork(block.GetHash(), block.nBits));
        return block;
    };

    Run({
        {"hash above the target, as a header", CheckPath::HEADER, badNonce, "high-hash", 50, false},
        {"hash above the target, as a block", CheckPath::PROCESS, badNonce, "bad-header", 150, true},
        {"bits far from the rule", CheckPath::HEADER,
         [&]() {
             CBlock block = fresh();
             block.nBits = 0x1f7fffff;
             return Remine(block);
         },
         "bad-diffbits", 100, false},
        {"merkle root of other transactions", CheckPath::PROCESS,
         [&]() {
             CBlock block = fresh();
             block.hashMerkleRoot = uint256(1);
             TestChainNode::Mine(block);
             return block;
         },
         "bad-txnmrklroot", 100, true},
        {"last transaction repeated", CheckPath::PROCESS,
         [&]() {
             CBlock block = node.CreateBlock(node.Tip(), {node.Spend(vCoins[0]), node.Spend(vCoins[1])});
             block.vtx.push_back(block.vtx.back());
             return Remine(block);
         },
         "bad-txns-duplicate", 100, true},
        {"last pair repeated above the leaf level", CheckPath::PROCESS,
         [&]() {
             // t0..t5 then t4, t5: the second level ends in two equal
             // entries, and the root is that of t0..t5.
             std::vector<CTransaction> vtx;
             for (int i = 0; i < 5; i++)
                 vtx.push_back(node.Spend(vCoins[i]));
             CBlock block = node.CreateBlock(node.Tip(), vtx);
             const uint256 hashShorter = block.hashMerkleRoot;
             block.vtx.push_back(block.vtx[4]);
             block.vtx.push_back(block.vtx[5]);
             EXPECT_EQ(block.ComputeMerkleTree(), hashShorter);
             return Remine(block);
         },
         "bad-txns-duplicate", 100, true},
        {"two hours and a second ahead", CheckPath::PROCESS,
         [&]() { return node.CreateBlock(node.Tip(), {}, static_cast<uint32_t>(GetNetworkAdjustedTime() + 7201)); },
         "time-too-new", 0, false},
        {"at the median time past", CheckPath::PROCESS,
         [&]() {
             return node.CreateBlock(node.Tip(), {}, static_cast<uint32_t>(node.Tip()->GetMedianTimePast()));
         },
         "time-too-old", 0, false},
        {"first transaction not a coinbase", CheckPath::PROCESS,
         [&]() {
             CBlock block = fresh();
             block.vtx[0] = node.Spend(vCoins[2]);
             return Remine(block);
         },
         "bad-cb-missing", 100, false},
        {"no transactions", CheckPath::PROCESS,
         [&]() {
             CBlock block = fresh();
             block.vtx.clear();
             return Remine(block);
         },
         "bad-blk-length", 100, false},
        {"40,020 signature operations", CheckPath::PROCESS,
         [&]() {
             CBlock block = fresh();
             CMutableTransaction coinbase(block.vtx[0]);
             coinbase.vout[0].scriptPubKey = CScript();
             for (int i = 0; i < 2001; i++)
                 coinbase.vout[0].scriptPubKey << OP_CHECKMULTISIG;
             block.vtx[0] = CTransaction(coinbase);
             return Remine(block);
         },
         "bad-blk-sigops", 100, true},
        {"unknown parent", CheckPath::PROCESS,
         [&]() {
             CBlock block = fresh();
             block.hashPrevBlock = uint256(77);
             TestChainNode::Mine(block);
             return block;
         },
         "bad-prevblk", 0, false},
        {"spends an output that does not exist", CheckPath::TEMPLATE,
         [&]() {
             TestCoin missing = vCoins[3];
             missing.outpoint.n = 99;
             return node.CreateBlock(node.Tip(), {node.Spend(missing)});
         },
         "bad-txns-inputs-missingorspent", 100, false},
        {"proof of stake before the last proof-of-work height", CheckPath::TEMPLATE,
         [&]() { return ProofOfStakeBlock(); }, "PoS-early", 100, false},
        {"header at a checkpoint it does not match", CheckPath::CONTEXT, fresh, "checkpoint mismatch", 100, false},
        {"two hours ahead is still in time", CheckPath::TEMPLATE,
         [&]() { return node.CreateBlock(node.Tip(), {}, static_cast<uint32_t>(GetNetworkAdjustedTime() + 7200)); },
         "", 0, false},
    });

    // Heights 100 to 143 of each budget cycle may not mint more than the
    // reward while the masternode data is unsynchronised.
    node.Extend(120 - node.Height());
    Run({
        {"coinbase pays one unit too much", CheckPath::TEMPLATE,
         [&]() { return node.CreateBlock(node.Tip(), {}, 0, 1); }, "bad-cb-amount", 100, false},
        {"coinbase pays the reward", CheckPath::TEMPLATE, [&]() { return node.CreateBlock(node.Tip()); }, "", 0,
         false},
    });

    node.Extend(Params().LastProofOfWorkHeight() - node.Height());
    Run({
        {"proof of work after the last proof-of-work height", CheckPath::TEMPLATE,
         [&]() {
             CBlock block = fresh();
             block.nBits = Params().ProofOfWorkLimit().GetCompact();
             return Remine(block);
         },
         "PoW-ended", 100, false},
    });

    // Fees go to a proof-of-work block's coinbase only: a stake that claims
    // them mints more than the reward. Synchronised masternode data without
    // a budget makes the value check apply at this height of the budget
    // cycle.
    const CAmount nReward = GetBlockReward(node.Height());
    const CAmount nFee = COIN / 10;
    CSynchronisedWithoutBudget synchronised;
    RegisterMasternodeInterface(&synchronised);
    Run({
        {"stake claiming the reward", CheckPath::TEMPLATE,
         [&]() { return ProofOfStakeBlock({SpendLeaving(vCoins[6], nFee)}, nReward); }, "", 0, false},
        {"stake claiming the reward and the fees", CheckPath::TEMPLATE,
         [&]() { return ProofOfStakeBlock({SpendLeaving(vCoins[6], nFee)}, nReward + nFee); }, "bad-cb-amount", 100,
         false},
    });
    RegisterMasternodeInterface(nullptr);
}

// The first failure a block reports, with the connecting thread alone and
// with script-check workers. Twenty spends reach the queue in groups, so bad
// signatures sit in the first group, in the last (short) group and beside a
// missing input. Alone, the thread reports the first bad script with its
// error; with workers a bad script shows only in the job's result, judged
// after every other check of the block, so a later missing input is the
// reason then.
TEST_F(BlockCheckTest, FirstFailureWithAndWithoutScriptThreads)
{
    const CTransaction txSplit = node.Spend(vCoins[5], 20);
    node.Extend(1, {txSplit});
    const std::vector<TestCoin> vMany = TestChainNode::CoinsOf(txSplit);
    CBasicKeyStore keystoreOther;
    const CKey keyOther = FixedKey(9);
    keystoreOther.AddKey(keyOther);
    const CScript scriptOther = PayToKeyHashScript(keyOther.GetPubKey());

    enum class Fault { WRONG_KEY, TAMPERED, MISSING };
    const auto block = [&](const std::map<int, Fault>& faults) {
        std::vector<CTransaction> vtx;
        for (int i = 0; i < static_cast<int>(vMany.size()); i++) {
            TestCoin coin = vMany[i];
            const auto it = faults.find(i);
            if (it != faults.end() && it->second == Fault::MISSING) coin.outpoint.n = 99;
            CMutableTransaction mtx(node.Spend(coin));
            if (it != faults.end() && it->second == Fault::WRONG_KEY)
                EXPECT_TRUE(SignSignature(keystoreOther, scriptOther, mtx, 0));
            if (it != faults.end() && it->second == Fault::TAMPERED) mtx.vout[0].nValue -= 1;
            vtx.push_back(CTransaction(mtx));
        }
        return node.CreateBlock(node.Tip(), vtx);
    };
    const auto scriptFailure = [](ScriptError error) {
        return std::string("mandatory-script-verify-flag-failed (") + ScriptErrorText(error) + ")";
    };
    const std::string strMissing = "bad-txns-inputs-missingorspent";

    const struct {
        const char* name;
        std::map<int, Fault> faults;
        bool fValid;
        std::string strAlone, strWorkers;
    } cases[] = {
        {"twenty good spends", {}, true, "", ""},
        {"wrong key in the first group", {{2, Fault::WRONG_KEY}}, false, scriptFailure(SE_EQUALVERIFY), ""},
        {"tampered last spend, in the short group", {{19, Fault::TAMPERED}}, false, scriptFailure(SE_EVAL_FALSE),
         ""},
        {"wrong key, then a tampered spend", {{3, Fault::WRONG_KEY}, {12, Fault::TAMPERED}}, false,
         scriptFailure(SE_EQUALVERIFY), ""},
        {"tampered spend, then a wrong key", {{3, Fault::TAMPERED}, {12, Fault::WRONG_KEY}}, false,
         scriptFailure(SE_EVAL_FALSE), ""},
        {"bad script, then a missing input", {{2, Fault::WRONG_KEY}, {15, Fault::MISSING}}, false,
         scriptFailure(SE_EQUALVERIFY), strMissing},
        {"missing input, then a bad script", {{4, Fault::MISSING}, {15, Fault::TAMPERED}}, false, strMissing,
         strMissing},
    };
    for (const bool fWorkers : {false, true}) {
        boost::thread_group workers;
        nScriptCheckThreadCount = fWorkers ? 4 : 0;
        for (int i = 1; i < nScriptCheckThreadCount; i++)
            workers.create_thread(ScriptCheckWorker);
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (fWorkers ? ", with workers" : ", alone"));
            const CBlock blockCase = block(c.faults);
            CValidationState state;
            LOCK(cs_main);
            EXPECT_EQ(TestBlockValidity(state, blockCase, chainActive.Tip(), true, true), c.fValid);
            if (c.fValid) {
                EXPECT_TRUE(state.IsValid());
                continue;
            }
            int nScore = -1;
            EXPECT_TRUE(state.IsInvalidWithScore(nScore));
            EXPECT_EQ(nScore, 100);
            EXPECT_EQ(state.GetRejectReason(), fWorkers ? c.strWorkers : c.strAlone);
            EXPECT_FALSE(state.IsCorruptionPossible());
        }
        if (fWorkers) {
            // Connected for real: the bad block is refused, the good one
            // becomes the tip.
            const CBlock blockBad = block({{19, Fault::TAMPERED}});
            const CBlock blockGood = block({});
            const CBlockIndex* pindexBefore = node.Tip();
            node.Process(blockBad);
            EXPECT_EQ(node.Tip(), pindexBefore);
            EXPECT_TRUE(node.Process(blockGood));
            EXPECT_EQ(node.Tip()->GetBlockHash(), blockGood.GetHash());
        }
        workers.interrupt_all();
        workers.join_all();
        nScriptCheckThreadCount = 0;
        EXPECT_TRUE(scriptCheckQueue.IsIdle());
    }
}

TEST_F(BlockCheckTest, ProofOfWorkPhaseToleratesHalfTheBlocksDifficulty)
{
    LOCK(cs_main);
    const CBlockIndex* pindexPrev = chainActive.Tip();
    CBlockHeader header;
    header.nTime = pindexPrev->nTime + 130;
    uint256 bnRequired;
    bnRequired.SetCompact(GetNextTargetBits(pindexPrev, &header));
    // Difficulty is inversely proportional to the target.
    const struct {
        uint32_t nNum, nDen;
        bool fPass;
    } cases[] = {{1, 1, true}, {5, 7, true}, {10, 21, false}, {5, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "difficulty x" << c.nDen << "/" << c.nNum);
        uint256 bnTarget = bnRequired;
        bnTarget /= uint256(c.nDen);
        bnTarget *= c.nNum;
        header.nBits = bnTarget.GetCompact();
        EXPECT_EQ(CheckBlockBits(header, false, pindexPrev), c.fPass);
        // A stake must match exactly.
        EXPECT_EQ(CheckBlockBits(header, true, pindexPrev), c.nNum == c.nDen);
    }
}

} // namespace
