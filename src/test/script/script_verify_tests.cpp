// Tests of script verification with real keys: the transaction checkers,
// what each hash type commits to, the single-output quirk, hybrid keys, the
// low-S rule, and 2-of-3 multisig behind pay-to-script-hash.
#include "script/interpreter.h"

#include "script/eccontext.h"
#include "test/util/script_asm.h"
#include "test/util/script_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Three inputs and three outputs spending made-up outpoints.
CMutableTransaction Spend()
{
    CMutableTransaction mtx;
    for (unsigned char i = 0; i < 3; ++i) {
        uint256 h;
        *h.begin() = i + 1;
        mtx.vin.emplace_back(h, i, CScript(), 0xffffffff - i);
        mtx.vout.emplace_back((i + 1) * COIN, AssembleScript(std::to_string(i + 1)));
    }
    mtx.nLockTime = 11;
    return mtx;
}

valtype SignInput(const CKey& key, const CScript& scriptCode, const CMutableTransaction& mtx, unsigned int nIn,
                  int nHashType)
{
    const valtype vchSig = SignInput(key, scriptCode, CTransaction(mtx), nIn, nHashType);
    EXPECT_FALSE(vchSig.empty());
    return vchSig;
}

ScriptError Verify(const CScript& scriptSig, const CScript& scriptPubKey, const CMutableTransaction& mtx,
                   unsigned int nIn, unsigned int flags = STANDARD_SCRIPT_FLAGS)
{
    const CTransaction tx(mtx);
    ScriptError err = SE_ERROR_COUNT;
    const bool fOk = VerifyScript(scriptSig, scriptPubKey, flags, TransactionSignatureChecker(&tx, nIn), &err);
    EXPECT_EQ(fOk, err == SE_OK);
    return err;
}

} // namespace

TEST(ScriptVerifyTest, PayToKeyHash)
{
    const CKey key = FixedKey(1);
    const CPubKey pubkey = key.GetPubKey();
    const CScript scriptPubKey = PayToKeyHashScript(pubkey);
    CMutableTransaction mtx = Spend();

    CScript scriptSig;
    scriptSig << SignInput(key, scriptPubKey, mtx, 0, HASHTYPE_ALL) << PubKeyBytes(pubkey);
    EXPECT_EQ(Verify(scriptSig, scriptPubKey, mtx, 0), SE_OK);

    // The mutable-transaction checker sees the same transaction.
    ScriptError err;
    EXPECT_TRUE(VerifyScript(scriptSig, scriptPubKey, STANDARD_SCRIPT_FLAGS,
                             MutableTransactionSignatureChecker(&mtx, 0), &err));

    // Another input, another key or another transaction fails.
    EXPECT_EQ(Verify(scriptSig, scriptPubKey, mtx, 1), SE_EVAL_FALSE);
    CScript wrongKey;
    wrongKey << SignInput(FixedKey(2), scriptPubKey, mtx, 0, HASHTYPE_ALL) << PubKeyBytes(pubkey);
    EXPECT_EQ(Verify(wrongKey, scriptPubKey, mtx, 0), SE_EVAL_FALSE);
    CMutableTransaction changed = mtx;
    changed.nLockTime++;
    EXPECT_EQ(Verify(scriptSig, scriptPubKey, changed, 0), SE_EVAL_FALSE);

    // The signed script code is the output script: signing another fails.
    CScript otherCode;
    otherCode << SignInput(key, AssembleScript("1"), mtx, 0, HASHTYPE_ALL) << PubKeyBytes(pubkey);
    EXPECT_EQ(Verify(otherCode, scriptPubKey, mtx, 0), SE_EVAL_FALSE);

    // An empty signature and a key that does not parse are plain false.
    const CTransaction tx(mtx);
    const TransactionSignatureChecker checker(&tx, 0);
    EXPECT_FALSE(checker.CheckSig(valtype(), PubKeyBytes(pubkey), scriptPubKey));
    EXPECT_FALSE(checker.CheckSig(SignInput(key, scriptPubKey, mtx, 0, 1), valtype(), scriptPubKey));
    valtype badKey = PubKeyBytes(pubkey);
    badKey.push_back(0);
    EXPECT_FALSE(checker.CheckSig(SignInput(key, scriptPubKey, mtx, 0, 1), badKey, scriptPubKey));
    EXPECT_TRUE(checker.CheckSig(SignInput(key, scriptPubKey, mtx, 0, 1), PubKeyBytes(pubkey), scriptPubKey));
}

TEST(ScriptVerifyTest, WhatEachHashTypeCommitsTo)
{
    const CKey key = FixedKey(3);
    const CPubKey pubkey = key.GetPubKey();
    CScript scriptPubKey;
    scriptPubKey << PubKeyBytes(pubkey) << OP_CHECKSIG;
    const unsigned int nIn = 1;

    // Edits of the transaction, each with the hash types it leaves valid.
    const struct
    {
        const char* szEdit;
        std::function<void(CMutableTransaction&)> edit;
        std::vector<int> vValidAfter;
    } edits[] = {
        {"nothing", [](CMutableTransaction&) {}, {0x01, 0x02, 0x03, 0x81, 0x82, 0x83}},
        {"own output", [](CMutableTransaction& m) { m.vout[nIn].nValue++; }, {0x02, 0x82}},
        {"later output", [](CMutableTransaction& m) { m.vout[2].nValue++; }, {0x02, 0x03, 0x82, 0x83}},
        {"earlier output",
         [](CMutableTransaction& m) { m.vout[0].scriptPubKey = CScript(); },
         {0x02, 0x03, 0x82, 0x83}},
        {"extra output", [](CMutableTransaction& m) { m.vout.emplace_back(1, CScript()); }, {0x02, 0x03, 0x82, 0x83}},
        {"other sequence", [](CMutableTransaction& m) { m.vin[0].nSequence = 0; }, {0x02, 0x03, 0x81, 0x82, 0x83}},
        {"other input", [](CMutableTransaction& m) { m.vin[2].prevout.n = 9; }, {0x81, 0x82, 0x83}},
        {"extra input", [](CMutableTransaction& m) { m.vin.emplace_back(uint256(), 5); }, {0x81, 0x82, 0x83}},
        {"other scriptSig",
         [](CMutableTransaction& m) { m.vin[0].scriptSig = AssembleScript("7"); },
         {0x01, 0x02, 0x03, 0x81, 0x82, 0x83}},
        {"own sequence", [](CMutableTransaction& m) { m.vin[nIn].nSequence = 1; }, {}},
        {"own outpoint", [](CMutableTransaction& m) { m.vin[nIn].prevout.n = 7; }, {}},
        {"lock time", [](CMutableTransaction& m) { m.nLockTime = 0; }, {}},
        {"version", [](CMutableTransaction& m) { m.nVersion = 2; }, {}},
    };
    for (int nHashType : {0x01, 0x02, 0x03, 0x81, 0x82, 0x83}) {
        const CMutableTransaction mtx = Spend();
        CScript scriptSig;
        scriptSig << SignInput(key, scriptPubKey, mtx, nIn, nHashType);
        for (const auto& e : edits) {
            CMutableTransaction edited = mtx;
            e.edit(edited);
            const bool fValid = std::count(e.vValidAfter.begin(), e.vValidAfter.end(), nHashType) > 0;
            EXPECT_EQ(Verify(scriptSig, scriptPubKey, edited, nIn), fValid ? SE_OK : SE_EVAL_FALSE)
                << "hash type " << nHashType << ", edit " << e.szEdit;
        }
    }

    // The hash type byte is part of what is signed: relabelling fails.
    CMutableTransaction mtx = Spend();
    valtype vchSig = SignInput(key, scriptPubKey, mtx, nIn, HASHTYPE_ALL);
    vchSig.back() = 0x81;
    CScript relabelled;
    relabelled << vchSig;
    EXPECT_EQ(Verify(relabelled, scriptPubKey, mtx, nIn), SE_EVAL_FALSE);
}

TEST(ScriptVerifyTest, SingleWithoutMatchingOutputSignsOne)
{
    // An input without an output of its index signs the number 1 under
    // HASHTYPE_SINGLE: the signature is valid for any such input anywhere.
    const CKey key = FixedKey(4);
    const CPubKey pubkey = key.GetPubKey();
    CScript scriptPubKey;
    scriptPubKey << PubKeyBytes(pubkey) << OP_CHECKSIG;

    CMutableTransaction mtx = Spend();
    mtx.vout.resize(1);
    CScript scriptSig;
    scriptSig << SignInput(key, scriptPubKey, mtx, 2, HASHTYPE_SINGLE);
    EXPECT_EQ(Verify(scriptSig, scriptPubKey, mtx, 2), SE_OK);
    EXPECT_EQ(Verify(scriptSig, scriptPubKey, mtx, 1), SE_OK);

    CMutableTransaction other;
    other.vin.emplace_back(uint256(7), 0);
    other.vin.emplace_back(uint256(8), 0);
    EXPECT_EQ(Verify(scriptSig, scriptPubKey, other, 1), SE_OK);
    EXPECT_EQ(Verify(scriptSig, scriptPubKey, other, 0), SE_OK);

    // A signature of the number 1 itself is the same signature.
    valtype vchOne;
    ASSERT_TRUE(key.Sign(uint256(1), vchOne));
    vchOne.push_back(HASHTYPE_SINGLE);
    CScript sigOfOne;
    sigOfOne << vchOne;
    EXPECT_EQ(sigOfOne, scriptSig);
}

TEST(ScriptVerifyTest, KeyEncodings)
{
    const CKey key = FixedKey(5, false);
    const CPubKey pubkey = key.GetPubKey();
    ASSERT_EQ(pubkey.size(), 65u);
    CMutableTransaction mtx = Spend();

    // The hybrid form of the same point: 06 or 07 by the parity of y.
    valtype vchHybrid = PubKeyBytes(pubkey);
    vchHybrid[0] = (vchHybrid[64] & 1) ? 0x07 : 0x06;
    for (const valtype& vchKey : {PubKeyBytes(pubkey), vchHybrid}) {
        CScript scriptPubKey;
        scriptPubKey << vchKey << OP_CHECKSIG;
        CScript scriptSig;
        scriptSig << SignInput(key, scriptPubKey, mtx, 0, HASHTYPE_ALL);
        const bool fHybrid = vchKey[0] != 0x04;
        EXPECT_EQ(Verify(scriptSig, scriptPubKey, mtx, 0, SCRIPT_FLAG_P2SH), SE_OK);
        EXPECT_EQ(Verify(scriptSig, scriptPubKey, mtx, 0, STANDARD_SCRIPT_FLAGS), fHybrid ? SE_PUBKEY_TYPE : SE_OK);
    }
}

TEST(ScriptVerifyTest, LowS)
{
    const CKey key = FixedKey(6);
    CScript scriptPubKey;
    scriptPubKey << PubKeyBytes(key.GetPubKey()) << OP_CHECKSIG;
    CMutableTransaction mtx = Spend();
    const valtype vchSig = SignInput(key, scriptPubKey, mtx, 0, HASHTYPE_ALL);
    ASSERT_TRUE(IsStrictDerSignature(vchSig));
    ASSERT_TRUE(HasLowS(vchSig));

    // The same signature with s replaced by n - s, re-encoded in strict DER.
    const size_t lenR = vchSig[3];
    const size_t lenS = vchSig[5 + lenR];
    unsigned char s[32] = {};
    std::copy(vchSig.end() - 1 - std::min<size_t>(lenS, 32), vchSig.end() - 1, s + 32 - std::min<size_t>(lenS, 32));
    unsigned char negS[32];
    int nBorrow = 0;
    for (int i = 31; i >= 0; --i) {
        const int d = vchCurveOrder[i] - s[i] - nBorrow;
        negS[i] = static_cast<unsigned char>(d & 0xff);
        nBorrow = d < 0 ? 1 : 0;
    }
    valtype vchS(negS, negS + 32);
    while (vchS.size() > 1 && vchS[0] == 0 && !(vchS[1] & 0x80))
        vchS.erase(vchS.begin());
    if (vchS[0] & 0x80)
        vchS.insert(vchS.begin(), 0);
    valtype vchHigh(vchSig.begin() + 2, vchSig.begin() + 4 + lenR);
    vchHigh.push_back(0x02);
    vchHigh.push_back(static_cast<unsigned char>(vchS.size()));
    vchHigh.insert(vchHigh.end(), vchS.begin(), vchS.end());
    vchHigh.insert(vchHigh.begin(), static_cast<unsigned char>(vchHigh.size()));
    vchHigh.insert(vchHigh.begin(), 0x30);
    vchHigh.push_back(HASHTYPE_ALL);
    ASSERT_TRUE(IsStrictDerSignature(vchHigh));
    EXPECT_FALSE(HasLowS(vchHigh));

    CScript scriptSig;
    scriptSig << vchHigh;
    EXPECT_EQ(Verify(scriptSig, scriptPubKey, mtx, 0, STANDARD_SCRIPT_FLAGS), SE_OK);
    EXPECT_EQ(Verify(scriptSig, scriptPubKey, mtx, 0, STANDARD_SCRIPT_FLAGS | SCRIPT_FLAG_LOW_S), SE_SIG_HIGH_S);
}

TEST(ScriptVerifyTest, MultisigBehindScriptHash)
{
    const CKey keys[3] = {FixedKey(7), FixedKey(8), FixedKey(9)};
    CScript redeem;
    redeem << OP_2 << PubKeyBytes(keys[0].GetPubKey()) << PubKeyBytes(keys[1].GetPubKey())
           << PubKeyBytes(keys[2].GetPubKey()) << OP_3 << OP_CHECKMULTISIG;
    const CScript scriptPubKey = PayToScriptHashScript(redeem);
    const valtype vchRedeem(redeem.begin(), redeem.end());
    const CMutableTransaction mtx = Spend();

    auto spend = [&](std::vector<int> vSigners, const valtype& vchDummy = valtype()) {
        CScript scriptSig;
        scriptSig << vchDummy;
        for (int i : vSigners)
            scriptSig << SignInput(keys[i], redeem, mtx, 0, HASHTYPE_ALL);
        scriptSig << vchRedeem;
        return scriptSig;
    };
    EXPECT_EQ(Verify(spend({0, 1}), scriptPubKey, mtx, 0), SE_OK);
    EXPECT_EQ(Verify(spend({0, 2}), scriptPubKey, mtx, 0), SE_OK);
    EXPECT_EQ(Verify(spend({1, 2}), scriptPubKey, mtx, 0), SE_OK);
    EXPECT_EQ(Verify(spend({1, 0}), scriptPubKey, mtx, 0), SE_EVAL_FALSE); // out of key order
    EXPECT_EQ(Verify(spend({1, 1}), scriptPubKey, mtx, 0), SE_EVAL_FALSE);
    EXPECT_EQ(Verify(spend({0}), scriptPubKey, mtx, 0), SE_STACK_OPERATION); // the dummy counts as a signature
    EXPECT_EQ(Verify(spend({0, 1}, {0x42}), scriptPubKey, mtx, 0), SE_DUMMY_NOT_ZERO);
    EXPECT_EQ(Verify(spend({0, 1}, {0x42}), scriptPubKey, mtx, 0, MANDATORY_SCRIPT_FLAGS), SE_OK);
    // Without the flag the redeem script is not run at all.
    EXPECT_EQ(Verify(spend({1, 0}), scriptPubKey, mtx, 0, 0), SE_OK);
}
