// Tests of input signing: the unlocking scripts of each output kind,
// partial multisignature inputs, bare and behind a script hash, and the
// merging of partial scripts.
#include "script/sign.h"

#include "script/keystore.h"
#include "test/util/datadir_setup.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

CKey NewKey(bool fCompressed = true)
{
    CKey key;
    key.GenerateNew(fCompressed);
    return key;
}

Bytes KeyBytes(const CKey& key)
{
    const CPubKey pubkey = key.GetPubKey();
    return Bytes(pubkey.begin(), pubkey.end());
}

// The pushed items of a push-only script.
std::vector<Bytes> Items(const CScript& script)
{
    std::vector<Bytes> items;
    CScript::const_iterator pc = script.begin();
    opcodetype opcode;
    Bytes vch;
    while (script.ReadOp(pc, opcode, vch)) {
        EXPECT_LE(opcode, OP_PUSHDATA4);
        items.push_back(vch);
    }
    EXPECT_EQ(pc, script.end());
    return items;
}

// A transaction funding scriptPubKey and one spending its output 0.
struct CSpend
{
    CTransaction txFrom;
    CMutableTransaction txTo;

    explicit CSpend(const CScript& scriptPubKey)
    {
        CMutableTransaction from;
        from.vin.resize(1);
        from.vout.resize(1);
        from.vout[0].nValue = 1000;
        from.vout[0].scriptPubKey = scriptPubKey;
        txFrom = CTransaction(from);
        txTo.vin.resize(1);
        txTo.vin[0].prevout = COutPoint(txFrom.GetHash(), 0);
        txTo.vout.resize(1);
        txTo.vout[0].nValue = 900;
    }

    const CScript& ScriptPubKey() const { return txFrom.vout[0].scriptPubKey; }

    bool Verifies(const CScript& scriptSig) const
    {
        return VerifyScript(scriptSig, ScriptPubKey(), STANDARD_SCRIPT_FLAGS,
                            MutableTransactionSignatureChecker(&txTo, 0));
    }
};

class SignTest : public ::testing::Test
{
protected:
    TestDataDirectory dataDir;
    size_t nLogStart = dataDir.ReadDebugLog().size();
    std::string Logged() const { return dataDir.ReadDebugLog().substr(nLogStart); }
};

} // namespace

TEST_F(SignTest, KeyOutputs)
{
    for (bool fCompressed : {true, false}) {
        const CKey key = NewKey(fCompressed);
        CBasicKeyStore store;
        store.AddKey(key);

        // Pay to key hash: a signature item and the public key.
        CSpend p2pkh(ScriptForDestination(key.GetPubKey().GetID()));
        ASSERT_TRUE(SignSignature(store, p2pkh.txFrom, p2pkh.txTo, 0));
        std::vector<Bytes> items = Items(p2pkh.txTo.vin[0].scriptSig);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_LE(items[0].size(), 73u);
        EXPECT_EQ(items[0].back(), HASHTYPE_ALL);
        EXPECT_EQ(items[1], KeyBytes(key));
        // The very signature of the key class over the input's hash.
        Bytes vchSig;
        ASSERT_TRUE(key.Sign(ComputeSigHash(p2pkh.ScriptPubKey(), CTransaction(p2pkh.txTo), 0, HASHTYPE_ALL), vchSig));
        vchSig.push_back(HASHTYPE_ALL);
        EXPECT_EQ(items[0], vchSig);

        // Pay to key: the signature item alone.
        CScript p2pkScript;
        p2pkScript << KeyBytes(key) << OP_CHECKSIG;
        CSpend p2pk(p2pkScript);
        ASSERT_TRUE(SignSignature(store, p2pk.txFrom, p2pk.txTo, 0, HASHTYPE_SINGLE | HASHTYPE_ANYONECANPAY));
        items = Items(p2pk.txTo.vin[0].scriptSig);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].back(), HASHTYPE_SINGLE | HASHTYPE_ANYONECANPAY);
    }

    // A store without the key signs nothing and says why.
    CBasicKeyStore empty;
    CSpend missing(ScriptForDestination(NewKey().GetPubKey().GetID()));
    EXPECT_FALSE(SignSignature(empty, missing.txFrom, missing.txTo, 0));
    EXPECT_TRUE(missing.txTo.vin[0].scriptSig.empty());
    EXPECT_NE(Logged().find("*** solver failed to sign \n"), std::string::npos);
}

TEST_F(SignTest, UnsignableOutputs)
{
    CBasicKeyStore store;
    store.AddKey(NewKey());
    CScript nulldata;
    nulldata << OP_RETURN << Bytes{1, 2, 3};
    CSpend spend(nulldata);
    EXPECT_FALSE(SignSignature(store, spend.txFrom, spend.txTo, 0));
    EXPECT_NE(Logged().find("*** null data \n"), std::string::npos);

    CScript nonstandard;
    nonstandard << OP_NOP;
    CSpend spend2(nonstandard);
    EXPECT_FALSE(SignSignature(store, spend2.txFrom, spend2.txTo, 0));
    EXPECT_NE(Logged().find("*** solver solver failed \n"), std::string::npos);
}

TEST_F(SignTest, PartialMultisigAndCombining)
{
    const CKey key1 = NewKey(), key2 = NewKey(false), key3 = NewKey();
    const CScript multisig = BuildMultisigScript(2, {key1.GetPubKey(), key2.GetPubKey(), key3.GetPubKey()});
    CSpend spend(multisig);

    // Only the second key: OP_0 and one signature, not yet complete.
    CBasicKeyStore store2;
    store2.AddKey(key2);
    EXPECT_FALSE(SignSignature(store2, spend.txFrom, spend.txTo, 0));
    const CScript partial2 = spend.txTo.vin[0].scriptSig;
    std::vector<Bytes> items = Items(partial2);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0].empty());
    const Bytes sig2 = items[1];

    CBasicKeyStore store3;
    store3.AddKey(key3);
    CMutableTransaction txTo3 = spend.txTo;
    EXPECT_FALSE(SignSignature(store3, spend.txFrom, txTo3, 0));
    const CScript partial3 = txTo3.vin[0].scriptSig;
    const Bytes sig3 = Items(partial3)[1];

    // Merged in key order whichever script comes first.
    const CTransaction tx(spend.txTo);
    for (const auto& pair : {std::make_pair(partial2, partial3), std::make_pair(partial3, partial2)}) {
        const CScript combined = CombineSignatures(spend.ScriptPubKey(), tx, 0, pair.first, pair.second);
        EXPECT_EQ(Items(combined), (std::vector<Bytes>{Bytes(), sig2, sig3}));
        EXPECT_TRUE(spend.Verifies(combined));
    }

    // The same signature on both sides counts once; the gap is OP_0.
    const CScript same = CombineSignatures(spend.ScriptPubKey(), tx, 0, partial2, partial2);
    EXPECT_EQ(same, CScript() << OP_0 << sig2 << OP_0);
    EXPECT_FALSE(spend.Verifies(same));

    // A signature that fits no key is dropped.
    Bytes forged = sig2;
    forged[10] ^= 1;
    const CScript junk = CScript() << OP_0 << forged;
    EXPECT_EQ(CombineSignatures(spend.ScriptPubKey(), tx, 0, junk, partial3), CScript() << OP_0 << sig3 << OP_0);

    // A store with two keys completes the input at once.
    CBasicKeyStore store13;
    store13.AddKey(key1);
    store13.AddKey(key3);
    CMutableTransaction txTo13 = spend.txTo;
    EXPECT_TRUE(SignSignature(store13, spend.txFrom, txTo13, 0));
    EXPECT_EQ(Items(txTo13.vin[0].scriptSig).size(), 3u);
}

TEST_F(SignTest, ScriptHashMultisig)
{
    const CKey key1 = NewKey(), key2 = NewKey(), key3 = NewKey();
    const CScript redeem = BuildMultisigScript(2, {key1.GetPubKey(), key2.GetPubKey(), key3.GetPubKey()});
    const Bytes vchRedeem(redeem.begin(), redeem.end());
    CSpend spend(ScriptForDestination(CScriptID(redeem)));

    // Without the redeem script nothing is produced.
    CBasicKeyStore noScript;
    noScript.AddKey(key1);
    EXPECT_FALSE(SignSignature(noScript, spend.txFrom, spend.txTo, 0));
    EXPECT_TRUE(spend.txTo.vin[0].scriptSig.empty());

    // With the script but no key: OP_0 and the redeem script.
    CBasicKeyStore scriptOnly;
    scriptOnly.AddCScript(redeem);
    EXPECT_FALSE(SignSignature(scriptOnly, spend.txFrom, spend.txTo, 0));
    EXPECT_EQ(Items(spend.txTo.vin[0].scriptSig), (std::vector<Bytes>{Bytes(), vchRedeem}));

    CBasicKeyStore store1, store3;
    store1.AddCScript(redeem);
    store1.AddKey(key1);
    store3.AddCScript(redeem);
    store3.AddKey(key3);
    CMutableTransaction tx1 = spend.txTo, tx3 = spend.txTo;
    EXPECT_FALSE(SignSignature(store1, spend.txFrom, tx1, 0));
    EXPECT_FALSE(SignSignature(store3, spend.txFrom, tx3, 0));
    const std::vector<Bytes> items1 = Items(tx1.vin[0].scriptSig), items3 = Items(tx3.vin[0].scriptSig);
    ASSERT_EQ(items1.size(), 3u);
    EXPECT_EQ(items1.back(), vchRedeem);

    const CTransaction tx(spend.txTo);
    const CScript combined = CombineSignatures(spend.ScriptPubKey(), tx, 0, tx1.vin[0].scriptSig, tx3.vin[0].scriptSig);
    EXPECT_EQ(Items(combined), (std::vector<Bytes>{Bytes(), items1[1], items3[1], vchRedeem}));
    EXPECT_TRUE(spend.Verifies(combined));

    // An empty side yields the other unchanged.
    EXPECT_EQ(CombineSignatures(spend.ScriptPubKey(), tx, 0, CScript(), tx1.vin[0].scriptSig), tx1.vin[0].scriptSig);
    EXPECT_EQ(CombineSignatures(spend.ScriptPubKey(), tx, 0, tx3.vin[0].scriptSig, CScript()), tx3.vin[0].scriptSig);
}

TEST_F(SignTest, CombiningOtherKinds)
{
    const CKey key = NewKey();
    CScript p2pkScript;
    p2pkScript << KeyBytes(key) << OP_CHECKSIG;
    CSpend spend(p2pkScript);
    CBasicKeyStore store;
    store.AddKey(key);
    ASSERT_TRUE(SignSignature(store, spend.txFrom, spend.txTo, 0));
    const CScript signedSig = spend.txTo.vin[0].scriptSig;
    const CTransaction tx(spend.txTo);

    // Key outputs take the first script unless it is empty or starts empty.
    EXPECT_EQ(CombineSignatures(p2pkScript, tx, 0, CScript(), signedSig), signedSig);
    EXPECT_EQ(CombineSignatures(p2pkScript, tx, 0, CScript() << OP_0, signedSig), signedSig);
    const CScript other = CScript() << Bytes{1, 2, 3};
    EXPECT_EQ(CombineSignatures(p2pkScript, tx, 0, other, signedSig), other);

    // Unsolved outputs take the script that leaves more items.
    CScript nonstandard;
    nonstandard << OP_NOP;
    const CScript two = CScript() << Bytes{1} << Bytes{2};
    EXPECT_EQ(CombineSignatures(nonstandard, tx, 0, other, two), two);
    EXPECT_EQ(CombineSignatures(nonstandard, tx, 0, two, other), two);

    // A key listed twice shares one signature at both positions.
    const CScript twice = BuildMultisigScript(2, {key.GetPubKey(), key.GetPubKey()});
    CSpend spendTwice(twice);
    ASSERT_TRUE(SignSignature(store, spendTwice.txFrom, spendTwice.txTo, 0));
    const Bytes sig = Items(spendTwice.txTo.vin[0].scriptSig)[1];
    const CTransaction txTwice(spendTwice.txTo);
    const CScript combined = CombineSignatures(twice, txTwice, 0, CScript() << OP_0 << sig, CScript());
    EXPECT_EQ(combined, CScript() << OP_0 << sig << sig);
    EXPECT_TRUE(spendTwice.Verifies(combined));
}
