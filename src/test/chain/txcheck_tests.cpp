// Tests of the single-transaction checks: the rule check's reasons and
// scores, lock-time finality, standardness reasons, standard inputs and the
// sig-op counts.
#include "chain/txcheck.h"

#include "chain/main.h"
#include "consensus/chainparams.h"
#include "consensus/coins.h"
#include "consensus/validationstate.h"
#include "script/standard.h"
#include "test/util/chainstate_setup.h"
#include "test/util/coins_memory_view.h"
#include "test/util/index_chain.h"
#include "test/util/script_keys.h"

#include <gtest/gtest.h>

namespace {

const CScript SCRIPT_KEYHASH = PayToKeyHashScript(FixedKey(1).GetPubKey());

// A transaction with a valid shape whose prevouts all differ, so that no duplicate-input refusal
// gets in the way. Either count may be 0 to produce the empty cases.
CMutableTransaction UserTx(int nInputs = 1, int nOutputs = 1)
{
    CMutableTransaction mtx;
    for (int i = 0; i < nInputs; i++)
        mtx.vin.emplace_back(uint256(0x100 + i), 0);
    for (int i = 0; i < nOutputs; i++)
        mtx.vout.emplace_back(COIN, SCRIPT_KEYHASH);
    return mtx;
}

// nSize bytes of OP_1.
CScript RepeatedOp1(size_t nSize)
{
    const std::vector<unsigned char> v(nSize, OP_1);
    // Built from raw bytes, since << would put a push prefix in front. Each OP_1 is a whole push
    // operation of one byte, so the script has exactly nSize bytes and stays push-only.
    return CScript(v.data(), v.data() + v.size());
}

CMutableTransaction CoinbaseTx(size_t nScriptSize)
{
    CMutableTransaction mtx;
    // The single default input has a null prevout, which is what makes this a coinbase.
    mtx.vin.resize(1);
    mtx.vin[0].scriptSig = RepeatedOp1(nScriptSize);
    mtx.vout.emplace_back(COIN, SCRIPT_KEYHASH);
    return mtx;
}

uint64_t Size(const CMutableTransaction& mtx)
{
    return ::GetSerializeSize(CTransaction(mtx), SERTYPE_NETWORK, TX_HASH_SER_VERSION);
}

// A transaction of exactly nSize bytes: inputs with push-only scriptSigs
// of at most 1,403 bytes, the last one sized to the remainder.
CMutableTransaction TxOfSize(uint64_t nSize)
{
    CMutableTransaction mtx = UserTx(0, 1);
    auto AddInput = [&](size_t nPush) {
        // The growing input count gives each input its own prevout.
        mtx.vin.emplace_back(uint256(0x900 + mtx.vin.size()), 0);
        mtx.vin.back().scriptSig = CScript() << std::vector<unsigned char>(nPush, 0x42);
    };
    // An input with a push of n bytes (256 <= n < 65536) takes 46 + n bytes.
    while (Size(mtx) + (46 + 1000) + 400 <= nSize)
        AddInput(1000);
    // The loop stops with between 400 and 1,445 bytes to go, so this push has 354 to 1,399 bytes
    // and stays in the range where the 46 holds. For 99,999 bytes: 44 to start with, 95 inputs of
    // 1,046 make 99,414, and the last push is 539.
    AddInput(static_cast<size_t>(nSize - Size(mtx) - 46));
    EXPECT_EQ(Size(mtx), nSize);
    return mtx;
}

// Adds nothing to ChainStateTest but a suite name. Tests that need a tip set chainActive
// themselves and clear it again.
class TxCheckTest : public ChainStateTest
{
};

} // namespace

TEST_F(TxCheckTest, CheckTransactionReasonsAndScores)
{
    const CAmount nMax = Params().MaxMoneyOut();
    struct Case {
        const char* pszName;
        CMutableTransaction mtx;
        int nScore; // -1: valid
        unsigned char nCode;
        std::string strReason;
    };
    std::vector<Case> cases;
    cases.push_back({"valid", UserTx(2, 2), -1, 0, ""});
    // With both lists empty the reason is the one for inputs, so inputs are checked first.
    cases.push_back({"no inputs or outputs", UserTx(0, 0), 10, REJECT_INVALID, "bad-txns-vin-empty"});
    cases.push_back({"no outputs", UserTx(1, 0), 10, REJECT_INVALID, "bad-txns-vout-empty"});
    {
        CMutableTransaction big = UserTx();
        // The script alone has MAX_TX_SIZE bytes, so the other fields push the whole transaction
        // over the limit.
        big.vin[0].scriptSig = RepeatedOp1(MAX_TX_SIZE);
        cases.push_back({"oversize", big, 100, REJECT_INVALID, "bad-txns-oversize"});
    }
    {
        // One transaction is altered step by step; push_back stores a copy, so later changes don't
        // touch earlier cases.
        CMutableTransaction m = UserTx(1, 2);
        m.vout[1].nValue = -1;
        cases.push_back({"negative", m, 100, REJECT_INVALID, "bad-txns-vout-negative"});
        m.vout[1] = CTxOut(0, CScript());
        // Refused with a score of 100 but with code 0 and no reason. The log line checked at the
        // end of the test is what identifies it.
        cases.push_back({"empty output", m, 100, 0, ""});
        m.vout[1].nValue = nMax + 1;
        m.vout[1].scriptPubKey = SCRIPT_KEYHASH;
        cases.push_back({"too large", m, 100, REJECT_INVALID, "bad-txns-vout-toolarge"});
        // Each amount is within the range by itself; it is the sum, nMax + 1, that is refused.
        // With nMax - 1 in the first output the sum is exactly nMax and passes.
        m.vout[0].nValue = nMax;
        m.vout[1].nValue = 1;
        cases.push_back({"total too large", m, 100, REJECT_INVALID, "bad-txns-txouttotal-toolarge"});
        m.vout[0].nValue = nMax - 1;
        cases.push_back({"total at maximum", m, -1, 0, ""});
    }
    {
        // The empty output that a coinstake starts with.
        CMutableTransaction stake = UserTx(1, 2);
        // The same empty output that is refused in a user transaction is valid here: it comes
        // first and the input has a real prevout.
        stake.vout[0] = CTxOut(0, CScript());
        cases.push_back({"coinstake", stake, -1, 0, ""});
    }
    {
        CMutableTransaction dup = UserTx(3, 1);
        // The third input repeats the first with another between them, so comparing neighbours
        // would not find it.
        dup.vin[2].prevout = dup.vin[0].prevout;
        cases.push_back({"duplicate inputs", dup, 100, REJECT_INVALID, "bad-txns-inputs-duplicate"});
    }
    // The script of a coinbase may have 2 to 150 bytes; the four cases sit on both sides of each
    // end.
    cases.push_back({"coinbase script 1", CoinbaseTx(1), 100, REJECT_INVALID, "bad-cb-length"});
    cases.push_back({"coinbase script 2", CoinbaseTx(2), -1, 0, ""});
    cases.push_back({"coinbase script 150", CoinbaseTx(150), -1, 0, ""});
    cases.push_back({"coinbase script 151", CoinbaseTx(151), 100, REJECT_INVALID, "bad-cb-length"});
    {
        CMutableTransaction m = UserTx(2, 1);
        // A null prevout beside a second input does not make a coinbase, which has a single input,
        // so it is refused as a fault in a user transaction.
        m.vin[1].prevout.SetNull();
        cases.push_back({"null prevout", m, 10, REJECT_INVALID, "bad-txns-prevout-null"});
    }

    for (const Case& c : cases) {
        CValidationState state;
        const bool fResult = CheckTransaction(CTransaction(c.mtx), state);
        // Stays -1 when the state holds no refusal, matching the -1 that marks valid cases in the
        // table.
        int nScore = -1;
        state.IsInvalidWithScore(nScore);
        EXPECT_EQ(fResult, c.nScore < 0) << c.pszName;
        EXPECT_EQ(nScore, c.nScore) << c.pszName;
        EXPECT_EQ(state.GetRejectCode(), c.nCode) << c.pszName;
        EXPECT_EQ(state.GetRejectReason(), c.strReason) << c.pszName;
    }
    EXPECT_TRUE(LogHas("ERROR: CheckTransaction() : coinbase script size=151\n"));
    EXPECT_TRUE(LogHas("ERROR: CheckTransaction(): txout empty for user transaction\n"));
}

TEST_F(TxCheckTest, LockTimeFinality)
{
    struct Case {
        uint32_t nLockTime;
        bool fFinalSequences;
        int nHeight;
        int64_t nTime;
        bool fFinal;
    };
    // Below 500,000,000 a lock time is a height, from there on a time, and it must be strictly
    // less than the block's value. In the sixth row the lock equals the time and is not final,
    // although the height is far larger.
    const Case cases[] = {
        {0, false, 10, 1000, true},
        {499999999, false, 500000000, 1, true},  // a height, below the block's
        {499999999, false, 499999999, 1, false}, // equal is not final
        {499999999, true, 499999999, 1, true},   // unless every sequence is final
        {500000000, false, 1, 500000001, true},  // a time
        {500000000, false, 999999999, 500000000, false},
        {4000000000u, false, 1, 4000000001LL, true}, // compared unsigned, widened
    };
    for (const Case& c : cases) {
        CMutableTransaction mtx = UserTx(2, 1);
        mtx.nLockTime = c.nLockTime;
        for (CTxIn& txin : mtx.vin)
            txin.nSequence = c.fFinalSequences ? 0xFFFFFFFF : 0;
        EXPECT_EQ(IsTxFinal(CTransaction(mtx), c.nHeight, c.nTime), c.fFinal) << c.nLockTime << " " << c.nHeight;
    }

    // The next block: height tip + 1, and the median time of the tip.
    TestIndexChain chain(20, 600000000, 60);
    // The 20 blocks have heights 0 to 19, so the next block is 20: a lock of 19 is final and one
    // of 20 is not. Block times start at 600,000,000, above the height range, so the median can
    // serve as a lock time.
    chainActive.SetTip(chain.Tip());
    const int64_t nMedian = chain.Tip()->GetMedianTimePast();
    CMutableTransaction mtx = UserTx();
    // With a final sequence the input would switch the lock off and each check below would pass.
    mtx.vin[0].nSequence = 0;
    mtx.nLockTime = 19;
    EXPECT_TRUE(IsTxFinalForNextBlock(CTransaction(mtx), LOCKTIME_USE_MEDIAN_TIME));
    mtx.nLockTime = 20;
    EXPECT_FALSE(IsTxFinalForNextBlock(CTransaction(mtx), 0));
    mtx.nLockTime = static_cast<uint32_t>(nMedian - 1);
    // The same strict comparison against the median: one second less is final, the median itself
    // is not.
    EXPECT_TRUE(IsTxFinalForNextBlock(CTransaction(mtx), LOCKTIME_USE_MEDIAN_TIME));
    mtx.nLockTime = static_cast<uint32_t>(nMedian);
    EXPECT_FALSE(IsTxFinalForNextBlock(CTransaction(mtx), LOCKTIME_USE_MEDIAN_TIME));
    // Without the flag (or with negative flags) the network time, long past it.
    EXPECT_TRUE(IsTxFinalForNextBlock(CTransaction(mtx), -1));
    // The index objects belong to the local chain, so the global tip must be cleared before they
    // are destroyed.
    chainActive.SetTip(nullptr);
}

TEST_F(TxCheckTest, StandardnessReasons)
{
    TestIndexChain chain(100);
    chainActive.SetTip(chain.Tip());
    const CScript scriptData = CScript() << OP_RETURN << std::vector<unsigned char>(10, 0x01);
    struct Case {
        const char* pszName;
        CMutableTransaction mtx;
        std::string strReason; // empty: standard
    };
    std::vector<Case> cases;
    cases.push_back({"standard", UserTx(2, 2), ""});
    {
        CMutableTransaction m = UserTx();
        m.nVersion = 2;
        cases.push_back({"version 2", m, "version"});
        m.nVersion = 1;
        m.nLockTime = 100;
        m.vin[0].nSequence = 0;
        // The tip has height 99, so a lock of 100 equals the next block's height and is not yet
        // final, while 99 is.
        cases.push_back({"locked to the next block", m, "non-final"});
        m.nLockTime = 99;
        cases.push_back({"locked to the tip's height", m, ""});
    }
    // The size limit is exclusive: MAX_STANDARD_TX_SIZE itself is already too large.
    cases.push_back({"99999 bytes", TxOfSize(MAX_STANDARD_TX_SIZE - 1), ""});
    cases.push_back({"100000 bytes", TxOfSize(MAX_STANDARD_TX_SIZE), "tx-size"});
    {
        CMutableTransaction m = UserTx();
        m.vin[0].scriptSig = CScript() << std::vector<unsigned char>(1647, 0x01); // 1650 bytes
        cases.push_back({"scriptSig 1650", m, ""});
        // A push of this length needs 3 bytes for opcode and length: 1,647 + 3 = 1,650 is still
        // allowed, 1,648 + 3 = 1,651 is not.
        m.vin[0].scriptSig = CScript() << std::vector<unsigned char>(1648, 0x01);
        cases.push_back({"scriptSig 1651", m, "scriptsig-size"});
        m.vin[0].scriptSig = CScript() << OP_1 << OP_DUP;
        cases.push_back({"not push-only", m, "scriptsig-not-pushonly"});
    }
    {
        CMutableTransaction m = UserTx(1, 2);
        m.vout[1].scriptPubKey = CScript() << OP_1;
        cases.push_back({"nonstandard output", m, "scriptpubkey"});
        m.vout[1] = CTxOut(1, SCRIPT_KEYHASH);
        cases.push_back({"dust", m, "dust"});
        // An amount of 0 is no dust in a data output, whereas 1 base unit to a key hash is. One
        // data output passes; a second one is refused below.
        m.vout[1] = CTxOut(0, scriptData);
        cases.push_back({"one data output", m, ""});
        m.vout.emplace_back(0, scriptData);
        cases.push_back({"two data outputs", m, "multi-op-return"});
    }
    const CScript scriptBare = BuildMultisigScript(1, {FixedKey(1).GetPubKey(), FixedKey(2).GetPubKey()});
    CMutableTransaction bare = UserTx();
    bare.vout[0].scriptPubKey = scriptBare;
    cases.push_back({"bare multisig permitted", bare, ""});

    for (const Case& c : cases) {
        // The preset text shows that the reason is written on a refusal and left alone for a
        // standard transaction.
        std::string strReason = "untouched";
        const bool fStandard = IsStandardTransaction(CTransaction(c.mtx), strReason);
        EXPECT_EQ(fStandard, c.strReason.empty()) << c.pszName;
        EXPECT_EQ(strReason, c.strReason.empty() ? "untouched" : c.strReason) << c.pszName;
    }

    // A global switch, so it has to be set back below. The checks in between are EXPECTs, which
    // don't leave the test on failure, so the reset is always reached.
    fPermitBareMultisig = false;
    std::string strReason;
    EXPECT_FALSE(IsStandardTransaction(CTransaction(bare), strReason));
    EXPECT_EQ(strReason, "bare-multisig");
    fPermitBareMultisig = true;
    chainActive.SetTip(nullptr);
}

TEST_F(TxCheckTest, StandardInputsAndSigOps)
{
    const CKey key = FixedKey(3);
    const valtype vchPubKey = PubKeyBytes(key.GetPubKey());
    const valtype vchSig(71, 0x30); // evaluation alone checks no signature
    // Two redeem scripts that match no template, one at the limit of 15 sig-ops and one just over
    // it.
    CScript redeem15, redeem16;
    for (int i = 0; i < 15; i++)
        redeem15 << OP_CHECKSIG;
    redeem16 = redeem15;
    redeem16 << OP_CHECKSIG;
    const CScript redeemKeyHash = PayToKeyHashScript(key.GetPubKey());
    const CScript redeemMultisig =
        BuildMultisigScript(2, {FixedKey(4).GetPubKey(), FixedKey(5).GetPubKey(), FixedKey(6).GetPubKey()});

    // Declared before the cache that points to it, so it is destroyed after it.
    CCoinsViewMemory base;
    CCoinsViewCache view(&base);
    // Gives txid a single output at index 0, the index that Tx spends. The modifier ends with the
    // call, which finishes the change before the next coin is touched.
    auto Fund = [&](const uint256& txid, const CScript& scriptPubKey) {
        CCoinsModifier coins = view.ModifyCoins(txid);
        coins->vout.assign(1, CTxOut(COIN, scriptPubKey));
    };
    Fund(uint256(1), redeemKeyHash);
    Fund(uint256(2), PayToScriptHashScript(redeem15));
    Fund(uint256(3), PayToScriptHashScript(redeem16));
    Fund(uint256(4), PayToScriptHashScript(redeemKeyHash));
    Fund(uint256(5), PayToScriptHashScript(redeemMultisig));
    Fund(uint256(6), CScript() << OP_1); // no template

    struct In {
        uint256 txid;
        CScript scriptSig;
    };
    auto Tx = [](const std::vector<In>& vIn) {
        CMutableTransaction mtx;
        for (const In& in : vIn) {
            mtx.vin.emplace_back(in.txid, 0);
            mtx.vin.back().scriptSig = in.scriptSig;
        }
        mtx.vout.emplace_back(COIN, SCRIPT_KEYHASH);
        return CTransaction(mtx);
    };
    const In keyHashOk{uint256(1), CScript() << vchSig << vchPubKey};
    // A key-hash spend takes exactly two items, signature and key. The additional OP_0 makes
    // three, and too many is refused just as too few is.
    const In keyHashExtra{uint256(1), CScript() << OP_0 << vchSig << vchPubKey};
    const In nonstandard{uint256(6), CScript() << OP_1};
    // Nothing but the redeem script is pushed. Without a template there is no number of items to
    // compare, so its sig-op count decides.
    const In p2sh15{uint256(2), CScript() << valtype(redeem15.begin(), redeem15.end())};
    const In p2sh16{uint256(3), CScript() << valtype(redeem16.begin(), redeem16.end())};
    // Script hash needs the items of the redeem script plus the script itself: 2 + 1 = 3 for a key
    // hash. The next input leaves out the signature and has 2.
    const In p2shKeyHash{uint256(4), CScript() << vchSig << vchPubKey << valtype(redeemKeyHash.begin(), redeemKeyHash.end())};
    const In p2shKeyHashShort{uint256(4), CScript() << vchPubKey << valtype(redeemKeyHash.begin(), redeemKeyHash.end())};
    // 2-of-3 takes two signatures and the additional item that OP_CHECKMULTISIG removes, here
    // OP_0; with the redeem script that makes 4.
    const In p2shMultisig{uint256(5), CScript() << OP_0 << vchSig << vchSig
                                                << valtype(redeemMultisig.begin(), redeemMultisig.end())};
    // OP_RETURN ends the evaluation with a failure, so there is no stack to count.
    const In notEvaluable{uint256(1), CScript() << OP_RETURN};

    struct Case {
        const char* pszName;
        std::vector<In> vIn;
        bool fStandard;
    };
    const Case cases[] = {
        {"key hash", {keyHashOk}, true},
        {"key hash with an extra push", {keyHashExtra}, false},
        {"output without template", {nonstandard}, false},
        {"scriptSig fails to run", {notEvaluable}, false},
        {"redeem with 15 sig-ops", {p2sh15}, true},
        // The inputs after it are not looked at.
        {"redeem with 15 sig-ops, then nonstandard", {p2sh15, nonstandard}, true},
        {"nonstandard, then redeem with 15 sig-ops", {nonstandard, p2sh15}, false},
        {"redeem with 16 sig-ops", {p2sh16}, false},
        {"key hash behind script hash", {p2shKeyHash}, true},
        {"key hash behind script hash, a push short", {p2shKeyHashShort}, false},
        {"2-of-3 behind script hash", {p2shMultisig}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasStandardInputs(Tx(c.vIn), view), c.fStandard) << c.pszName;

    CMutableTransaction coinbase;
    // A coinbase spends no earlier output, so there is no script to judge and it passes although
    // the view knows nothing of its prevout.
    coinbase.vin.resize(1);
    coinbase.vout.emplace_back(COIN, redeemMultisig);
    EXPECT_TRUE(HasStandardInputs(CTransaction(coinbase), view));

    // Legacy counts: 1 per checksig, 20 per multisig without accurate
    // counting; pay-to-script-hash: the redeem script counted accurately.
    EXPECT_EQ(CountLegacySigOps(CTransaction(coinbase)), 20u);
    // The 1 comes from the transaction's own key-hash output. The script of the coin being spent
    // is not part of the legacy count.
    EXPECT_EQ(CountLegacySigOps(Tx({keyHashOk})), 1u);
    EXPECT_EQ(CountP2SHSigOps(CTransaction(coinbase), view), 0u);
    // The key-hash input adds nothing, as its coin is not a script hash. The multisig counts its 3
    // keys instead of the flat 20, and the last redeem script its 16 checksigs.
    EXPECT_EQ(CountP2SHSigOps(Tx({keyHashOk, p2shMultisig, p2sh16}), view), 3u + 16u);
}
