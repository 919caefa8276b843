// Tests of the input checks (availability, maturity, ranges, fees and the
// policy-or-consensus split of script failures), deferred script checks on
// the queue, and the coins update with its undo data.
#include "chain/inputcheck.h"

#include "chain/main.h"
#include "consensus/chainparams.h"
#include "consensus/coins.h"
#include "consensus/validationstate.h"
#include "test/util/chainstate_setup.h"
#include "test/util/coins_memory_view.h"
#include "test/util/script_keys.h"

#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>

#include <memory>

namespace {

// An arbitrary transaction id: no transaction hashes to it, because Fund writes coin records
// straight into the view under any id it is given.
const uint256 HASH_FUNDING(0xf00d);

// Gives each test a coins view of its own. A test first calls SetBestHeight and Fund to set up the
// chain height and the coins, then builds transactions with Spend and passes them to Check. Input
// checks measure coin depth at the height after the view's best block, so a best height of 108
// means spending at 109.
class InputCheckTest : public ChainStateTest
{
protected:
    CKey key = FixedKey(1);
    // Members are initialised in declaration order: this script needs key, and view needs base, so
    // key and base must stay above their users.
    CScript scriptFunding = PayToKeyHashScript(key.GetPubKey());
    CCoinsViewMemory base;
    CCoinsViewCache view{&base};

    // The view is current at a block of height nHeight.
    void SetBestHeight(int nHeight)
    {
        // Each height gets its own made-up hash, for example 0xb06c for 108. The index entry has
        // to exist under the same hash that the view names, since the height is found through the
        // index.
        const uint256 hash(0xb000 + nHeight);
        InsertBlockIndex(hash)->nHeight = nHeight;
        view.SetBestBlockHash(hash);
    }

    // Funding coins of nOutputs outputs of nValue each, paying to key.
    void Fund(const uint256& txid, int nHeight, CAmount nValue = 10 * COIN, bool fCoinBase = false,
              bool fCoinStake = false, int nOutputs = 1)
    {
        CCoinsModifier coins = view.ModifyCoins(txid);
        coins->fFromCoinBase = fCoinBase;
        coins->fFromCoinStake = fCoinStake;
        coins->nHeight = nHeight;
        coins->nVersion = 1;
        coins->vout.assign(nOutputs, CTxOut(nValue, scriptFunding));
    }

    // Spends the given outpoints to one output of nValueOut, signed by
    // signer with the hash type given.
    CTransaction Spend(const std::vector<COutPoint>& vPrevout, CAmount nValueOut, const CKey* pSigner = nullptr,
                       int nHashType = HASHTYPE_ALL)
    {
        CMutableTransaction mtx;
        for (const COutPoint& prevout : vPrevout)
            mtx.vin.emplace_back(prevout.hash, prevout.n);
        // The output is added before the signing loop because HASHTYPE_ALL commits to the outputs;
        // changing one afterwards would spoil the signatures.
        mtx.vout.emplace_back(nValueOut, CScript() << OP_1);
        const CKey& signer = pSigner ? *pSigner : key;
        for (unsigned int i = 0; i < mtx.vin.size(); i++) {
            // The script signed for stays scriptFunding even with a foreign signer. Such a spend
            // therefore carries a public key whose hash does not match, and fails at the key
            // comparison, before its signature is looked at. Input scripts filled in by earlier
            // rounds do no harm, as the signature hash blanks the scripts of the other inputs.
            const std::vector<unsigned char> vchSig = SignInput(signer, scriptFunding, CTransaction(mtx), i, nHashType);
            mtx.vin[i].scriptSig = CScript() << vchSig << PubKeyBytes(signer.GetPubKey());
        }
        return CTransaction(mtx);
    }

    // What one call to CheckInputs left behind, in a form that a table row can spell out.
    struct Outcome {
        bool fResult;
        int nScore; // -1 when the state is not invalid
        unsigned char nCode;
        std::string strReason;
    };
    // Passes no job list, so scripts are verified inside the call and a script failure shows in
    // the result and the state. The deferred form is tested in DeferredChecksRunOnTheQueue.
    Outcome Check(const CTransaction& tx, unsigned int flags = STANDARD_SCRIPT_FLAGS, bool fScripts = true)
    {
        CValidationState state;
        Outcome o;
        o.fResult = CheckInputs(tx, state, view, fScripts, flags, false);
        // Set beforehand so that -1 survives when the state is not invalid. This tells a pass
        // apart from a failure with score 0, such as a missing input.
        o.nScore = -1;
        state.IsInvalidWithScore(o.nScore);
        o.nCode = state.GetRejectCode();
        o.strReason = state.GetRejectReason();
        return o;
    }
};

// The signature with a needless zero byte in front of R: valid for a lax
// reader, but not strict DER.
std::vector<unsigned char> WithPaddedR(const std::vector<unsigned char>& vchSig)
{
    // The input reads 0x30, total length, 0x02, length of R, R and the rest. One more byte in R
    // raises both lengths by one: a 32-byte R goes from 0x20 to 0x21 and a total of 0x44 to 0x45.
    // From index 4 on, R, S and the hash type byte are copied unchanged.
    std::vector<unsigned char> vchPadded{0x30, static_cast<unsigned char>(vchSig[1] + 1), 0x02,
                                         static_cast<unsigned char>(vchSig[3] + 1), 0x00};
    vchPadded.insert(vchPadded.end(), vchSig.begin() + 4, vchSig.end());
    return vchPadded;
}

} // namespace

TEST_F(InputCheckTest, OutcomesTable)
{
    // Spends are judged at height 109: the coinbase from 100 has depth 9 and is one block short,
    // while the coinstake from 99 has depth 10 and just passes.
    SetBestHeight(108);
    Fund(HASH_FUNDING, 50);
    Fund(uint256(0xc0), 100, 10 * COIN, true);       // coinbase at 100
    Fund(uint256(0xc5), 99, 10 * COIN, false, true); // coinstake at 99
    // This single coin breaks the range by itself. The two coins of the next record are each
    // exactly at the maximum, so there only their sum is out of range.
    Fund(uint256(0xbad), 50, Params().MaxMoneyOut() + 1);
    Fund(uint256(0xb1), 50, Params().MaxMoneyOut(), false, false, 2);
    const CKey otherKey = FixedKey(2);

    CTransaction padded;
    {
        CMutableTransaction mtx(Spend({COutPoint(HASH_FUNDING, 0)}, 9 * COIN));
        // Signing again over a transaction that already has its input script gives a valid
        // signature, since that script is not part of what is signed. Only the encoding is then
        // altered, so a failure can come from nothing but the strict DER rule.
        const std::vector<unsigned char> vchSig = SignInput(key, scriptFunding, CTransaction(mtx), 0, HASHTYPE_ALL);
        mtx.vin[0].scriptSig = CScript() << WithPaddedR(vchSig) << PubKeyBytes(key.GetPubKey());
        padded = CTransaction(mtx);
    }

    struct Case {
        const char* pszName;
        CTransaction tx;
        Outcome expected;
    };
    // The order matters: the log test below picks row 8 (value in below out) and the test without
    // script checks picks row 9 (wrong key) by index. Insert new rows at the end or adjust both.
    const Case cases[] = {
        {"valid", Spend({COutPoint(HASH_FUNDING, 0)}, 9 * COIN), {true, -1, 0, ""}},
        {"all in fees", Spend({COutPoint(HASH_FUNDING, 0)}, 0), {true, -1, 0, ""}},
        {"missing input", Spend({COutPoint(uint256(0x404), 0)}, COIN), {false, 0, 0, ""}},
        {"spent index", Spend({COutPoint(HASH_FUNDING, 1)}, COIN), {false, 0, 0, ""}},
        {"coinbase depth 9", Spend({COutPoint(uint256(0xc0), 0)}, COIN),
         {false, 0, REJECT_INVALID, "bad-txns-premature-spend-of-coinbase"}},
        {"coinstake depth 10", Spend({COutPoint(uint256(0xc5), 0)}, COIN), {true, -1, 0, ""}},
        {"input above maximum", Spend({COutPoint(uint256(0xbad), 0)}, COIN),
         {false, 100, REJECT_INVALID, "bad-txns-inputvalues-outofrange"}},
        {"input sum above maximum", Spend({COutPoint(uint256(0xb1), 0), COutPoint(uint256(0xb1), 1)}, COIN),
         {false, 100, REJECT_INVALID, "bad-txns-inputvalues-outofrange"}},
        {"value in below out", Spend({COutPoint(HASH_FUNDING, 0)}, 10 * COIN + 1),
         {false, 100, REJECT_INVALID, "bad-txns-in-belowout"}},
        {"wrong key", Spend({COutPoint(HASH_FUNDING, 0)}, COIN, &otherKey),
         {false, 100, REJECT_INVALID, std::string("mandatory-script-verify-flag-failed (") +
                                          ScriptErrorText(SE_EQUALVERIFY) + ")"}},
        {"padded signature", padded,
         {false, 0, REJECT_NONSTANDARD,
          std::string("non-mandatory-script-verify-flag (") + ScriptErrorText(SE_SIG_DER) + ")"}},
        {"undefined hash type", Spend({COutPoint(HASH_FUNDING, 0)}, COIN, nullptr, 0x05),
         {false, 0, REJECT_NONSTANDARD,
          std::string("non-mandatory-script-verify-flag (") + ScriptErrorText(SE_SIG_HASH_TYPE) + ")"}},
    };
    // Several rows spend the same funding output. That works because CheckInputs only reads the
    // view and leaves spending to UpdateCoins.
    for (const Case& c : cases) {
        const Outcome o = Check(c.tx);
        EXPECT_EQ(o.fResult, c.expected.fResult) << c.pszName;
        EXPECT_EQ(o.nScore, c.expected.nScore) << c.pszName;
        EXPECT_EQ(o.nCode, c.expected.nCode) << c.pszName;
        EXPECT_EQ(o.strReason, c.expected.strReason) << c.pszName;
    }
    // The depth is 109 - 100 = 9. In the next line the amounts differ by a single base unit, 10 *
    // COIN against 10 * COIN + 1.
    EXPECT_TRUE(LogHas("ERROR: CheckInputs() : tried to spend coinbase at depth 9, coinstake=0\n"));
    EXPECT_TRUE(LogHas("ERROR: CheckInputs() : " + cases[8].tx.GetHash().ToString() +
                       " value in (10.00) < value out (10.00000001)\n"));
    EXPECT_TRUE(LogHas("inputs unavailable\n"));
    EXPECT_TRUE(LogHas("ERROR: CScriptCheck(): " + padded.GetHash().ToString() + ":0 VerifySignature failed: "));

    // Under the mandatory flags alone the policy failures pass.
    EXPECT_TRUE(Check(padded, MANDATORY_SCRIPT_FLAGS).fResult);
    // Without script checks a wrong key is not noticed.
    EXPECT_TRUE(Check(cases[9].tx, STANDARD_SCRIPT_FLAGS, false).fResult);
}

// Both kinds of coin are held to the same limit from the same height, so one step of the best
// block must flip both results.
TEST_F(InputCheckTest, MaturityOfCoinbaseAndCoinstake)
{
    Fund(uint256(0xc0), 100, 10 * COIN, true);
    Fund(uint256(0xc5), 100, 10 * COIN, false, true);
    const CTransaction spendCoinbase = Spend({COutPoint(uint256(0xc0), 0)}, COIN);
    const CTransaction spendCoinstake = Spend({COutPoint(uint256(0xc5), 0)}, COIN);
    SetBestHeight(108);
    // Depth is 109 - 100 = 9. A coinstake gets the same reject reason as a coinbase; only the
    // coinstake=1 in the log line tells them apart.
    EXPECT_EQ(Check(spendCoinbase).strReason, "bad-txns-premature-spend-of-coinbase");
    EXPECT_EQ(Check(spendCoinstake).strReason, "bad-txns-premature-spend-of-coinbase");
    EXPECT_TRUE(LogHas("tried to spend coinbase at depth 9, coinstake=1\n"));
    // Now the spending height is 110 and the depth 10, the first that is accepted. The same signed
    // transactions are used again, as nothing in them depends on the height.
    SetBestHeight(109);
    EXPECT_TRUE(Check(spendCoinbase).fResult);
    EXPECT_TRUE(Check(spendCoinstake).fResult);
}

// The input is worth 10 coins and the output 15. An ordinary transaction would be refused with
// bad-txns-in-belowout, as in the table above.
TEST_F(InputCheckTest, CoinstakeMayCreateValue)
{
    SetBestHeight(200);
    Fund(HASH_FUNDING, 50);
    CMutableTransaction mtx;
    mtx.vin.emplace_back(HASH_FUNDING, 0);
    mtx.vout.resize(2);
    // The empty first output is what marks a coinstake. It has to be in place before signing, like
    // the 15-coin output after it.
    mtx.vout[0].SetEmpty();
    mtx.vout[1] = CTxOut(15 * COIN, scriptFunding);
    mtx.vin[0].scriptSig = CScript() << SignInput(key, scriptFunding, CTransaction(mtx), 0, HASHTYPE_ALL)
                                     << PubKeyBytes(key.GetPubKey());
    const CTransaction coinstake(mtx);
    ASSERT_TRUE(coinstake.IsCoinStake());
    EXPECT_TRUE(Check(coinstake).fResult);
    // A coinbase passes without looking at anything.
    CMutableTransaction coinbase;
    // A default input has a null outpoint, which makes this a coinbase. No coin was funded for it,
    // so a lookup of its input would fail.
    coinbase.vin.resize(1);
    coinbase.vout.emplace_back(1000 * COIN, CScript());
    EXPECT_TRUE(Check(CTransaction(coinbase)).fResult);
}

// Each of the 40 transactions has three inputs and so gives three jobs. Transaction 33 is signed
// with the wrong key: without it 117 jobs pass, with it 120 jobs run and the round fails.
TEST_F(InputCheckTest, DeferredChecksRunOnTheQueue)
{
    SetBestHeight(200);
    const CKey otherKey = FixedKey(2);
    std::vector<CTransaction> vtx;
    for (int i = 0; i < 40; i++) {
        Fund(uint256(0x1000 + i), 50, 10 * COIN, false, false, 3);
        vtx.push_back(Spend({COutPoint(uint256(0x1000 + i), 0), COutPoint(uint256(0x1000 + i), 1),
                             COutPoint(uint256(0x1000 + i), 2)},
                            COIN, i == 33 ? &otherKey : nullptr));
    }

    boost::thread_group workers;
    for (int i = 0; i < 3; i++)
        workers.create_thread(ScriptCheckWorker);
    for (bool fWithBad : {false, true}) {
        // One control covers one round and goes out of scope before the next begins, so the
        // failing round starts on a queue that has finished the passing one.
        CCheckQueueControl<CScriptCheck> control(&scriptCheckQueue);
        for (size_t i = 0; i < vtx.size(); i++) {
            if (i == 33 && !fWithBad) continue;
            std::vector<CScriptCheck> vChecks;
            CValidationState state;
            // A bad signature shows only in the job's result.
            EXPECT_TRUE(CheckInputs(vtx[i], state, view, true, MANDATORY_SCRIPT_FLAGS, false, &vChecks));
            // Fatal assertions are avoided while the workers run: one would return from the test
            // at once and skip the interrupt and join below.
            EXPECT_EQ(vChecks.size(), 3u);
            EXPECT_TRUE(state.IsValid());
            control.Add(vChecks);
        }
        EXPECT_EQ(control.Wait(), !fWithBad);
    }
    // The threads are interrupted before the join, which otherwise would wait for workers that are
    // still waiting for jobs.
    workers.interrupt_all();
    workers.join_all();
    EXPECT_TRUE(scriptCheckQueue.IsIdle());

    std::vector<CScriptCheck> vChecks;
    CValidationState state;
    // Runs a job of the bad transaction by hand. Its error stays SE_UNKNOWN until the job is
    // called, which shows that CheckInputs only prepared it.
    CheckInputs(vtx[33], state, view, true, MANDATORY_SCRIPT_FLAGS, false, &vChecks);
    EXPECT_EQ(vChecks[0].GetScriptError(), SE_UNKNOWN);
    EXPECT_FALSE(vChecks[0]());
    EXPECT_EQ(vChecks[0].GetScriptError(), SE_EQUALVERIFY);
}

// The transaction is left unsigned, because UpdateCoins applies the spend without verifying
// scripts; that is the work of CheckInputs.
TEST_F(InputCheckTest, UpdateCoinsRecordsUndo)
{
    SetBestHeight(200);
    Fund(uint256(0xa), 50, 10 * COIN, true, false, 2); // coinbase with two outputs
    CMutableTransaction mtx;
    mtx.nVersion = 1;
    // Output 1 is spent before output 0, so the record survives the first spend and is emptied by
    // the second. The undo entries follow this input order.
    mtx.vin.emplace_back(uint256(0xa), 1);
    mtx.vin.emplace_back(uint256(0xa), 0);
    mtx.vout.emplace_back(3 * COIN, CScript() << OP_1);
    mtx.vout.emplace_back(0, CScript() << OP_RETURN << std::vector<unsigned char>{1, 2});
    const CTransaction tx(mtx);

    CValidationState state;
    CTxUndo txundo;
    UpdateCoins(tx, state, view, txundo, 201);
    ASSERT_EQ(txundo.vprevout.size(), 2u);
    // The first spend leaves output 0; the second empties the record and
    // carries its metadata.
    EXPECT_EQ(txundo.vprevout[0].txout.nValue, 10 * COIN);
    // Height 0 means that no metadata was stored, since the record still exists after this spend.
    // The entry that empties the record has to hold height, version and coinbase flag, or undoing
    // the spend could not rebuild it.
    EXPECT_EQ(txundo.vprevout[0].nHeight, 0u);
    EXPECT_EQ(txundo.vprevout[1].nHeight, 50u);
    EXPECT_TRUE(txundo.vprevout[1].fCoinBase);
    EXPECT_EQ(txundo.vprevout[1].nVersion, 1);
    EXPECT_FALSE(view.HasCoins(uint256(0xa)));

    const CCoins* created = view.PeekCoins(tx.GetHash());
    ASSERT_NE(created, nullptr);
    // This is the height passed to UpdateCoins, for the block being connected, and not the view's
    // best height of 200.
    EXPECT_EQ(created->nHeight, 201);
    EXPECT_FALSE(created->fFromCoinBase);
    EXPECT_EQ(created->vout.size(), 1u); // the OP_RETURN output is gone

    // A coinbase spends nothing and records nothing.
    CMutableTransaction coinbase;
    coinbase.vin.resize(1);
    coinbase.vin[0].scriptSig = CScript() << 201 << OP_0;
    coinbase.vout.emplace_back(COIN, CScript() << OP_1);
    CTxUndo coinbaseUndo;
    // The undo data stays empty although there is one input, yet the new output still gets a
    // record, flagged as coinbase so that the maturity rule can apply to it.
    UpdateCoins(CTransaction(coinbase), state, view, coinbaseUndo, 201);
    EXPECT_TRUE(coinbaseUndo.vprevout.empty());
    EXPECT_TRUE(view.PeekCoins(CTransaction(coinbase).GetHash())->fFromCoinBase);
}
