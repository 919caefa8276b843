// Signing a fixed transaction through the wallet as key store, plain and
// encrypted: every input's unlocking script is the key class's own
// deterministic signature over the input's hash with the public key, and it
// verifies against the finished transaction.
#include "script/interpreter.h"
#include "script/sign.h"
#include "script/standard.h"
#include "test/util/script_keys.h"
#include "wallet/crypter.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A wallet without a file whose keys can be moved under a master key.
class CEncryptableWallet : public CWallet
{
public:
    bool EncryptUnder(const CKeyingMaterial& vMasterKey)
    {
        LOCK(cs_wallet);
        return EncryptAllKeys(vMasterKey) && Lock() && CCryptoKeyStore::Unlock(vMasterKey);
    }
};

// Input i spends output i % 2 of funding transaction i, which pays key
// i % 2 (compressed, then not); the inputs take the hash types in turn.
struct FixedSpend {
    std::vector<CKey> vKeys{FixedKey(7), FixedKey(8, false)};
    std::vector<CTransaction> vFrom;
    CMutableTransaction mtx;
    const std::vector<int> vHashTypes{HASHTYPE_ALL, HASHTYPE_ALL, HASHTYPE_NONE, HASHTYPE_SINGLE,
                                      HASHTYPE_ALL | HASHTYPE_ANYONECANPAY, HASHTYPE_ALL};

    FixedSpend()
    {
        for (unsigned int i = 0; i < vHashTypes.size(); i++) {
            CMutableTransaction from;
            from.vin.emplace_back(uint256(static_cast<uint64_t>(100 + i)), i);
            from.vout.emplace_back(1000 + i, PayToKeyHashScript(vKeys[i % 2].GetPubKey()));
            from.vout.emplace_back(2000 + i, PayToKeyHashScript(vKeys[i % 2].GetPubKey()));
            vFrom.emplace_back(from);
            mtx.vin.emplace_back(vFrom.back().GetHash(), i % 2);
        }
        mtx.vout.emplace_back(5000, PayToKeyHashScript(FixedKey(9).GetPubKey()));
        mtx.vout.emplace_back(6000, PayToKeyHashScript(FixedKey(10).GetPubKey()));
        mtx.nLockTime = 77;
    }

    const CTxOut& Spent(unsigned int i) const { return vFrom[i].vout[mtx.vin[i].prevout.n]; }
    const CKey& KeyOf(unsigned int i) const { return vKeys[i % 2]; }
};

} // namespace

TEST(WalletSignTest, FixedTransactionCarriesTheKeyClassSignatures)
{
    const FixedSpend spend;
    CKeyingMaterial vMasterKey(32, 0x5a);
    for (bool fEncrypted : {false, true}) {
        SCOPED_TRACE(fEncrypted ? "encrypted" : "plain");
        CEncryptableWallet wallet;
        {
            LOCK(wallet.cs_wallet);
            for (const CKey& key : spend.vKeys)
                ASSERT_TRUE(wallet.AddKeyWithPubKey(key, key.GetPubKey()));
        }
        if (fEncrypted) {
            ASSERT_TRUE(wallet.EncryptUnder(vMasterKey));
        }
        ASSERT_EQ(wallet.IsEncrypted(), fEncrypted);

        CMutableTransaction mtx = spend.mtx;
        for (unsigned int i = 0; i < mtx.vin.size(); i++)
            ASSERT_TRUE(SignSignature(wallet, spend.vFrom[i], mtx, i, spend.vHashTypes[i])) << "input " << i;

        const CTransaction tx(mtx);
        for (unsigned int i = 0; i < tx.vin.size(); i++) {
            SCOPED_TRACE("input " + std::to_string(i));
            const CScript& scriptPubKey = spend.Spent(i).scriptPubKey;
            std::vector<unsigned char> vchSig;
            ASSERT_TRUE(spend.KeyOf(i).Sign(ComputeSigHash(scriptPubKey, tx, i, spend.vHashTypes[i]), vchSig));
            vchSig.push_back(static_cast<unsigned char>(spend.vHashTypes[i]));
            const CPubKey pubkey = spend.KeyOf(i).GetPubKey();
            EXPECT_EQ(tx.vin[i].scriptSig,
                      CScript() << vchSig << std::vector<unsigned char>(pubkey.begin(), pubkey.end()));
            EXPECT_TRUE(VerifyScript(tx.vin[i].scriptSig, scriptPubKey, STANDARD_SCRIPT_FLAGS,
                                     TransactionSignatureChecker(&tx, i)));
        }
        // The whole signed transaction as these signatures made it before
        // the signing path was sped up.
        EXPECT_EQ(tx.GetHash().GetHex(), "8c347ef4b99b1ecff9945b576923cf932caf1c18a198e0d9209fad5293fd0f98");
    }
}

// A hash type beyond one byte: the signature commits to the whole number but
// carries its low byte, which its check reads, so the input does not verify
// and signing reports false; the hash reused by the check must not hide it.
TEST(WalletSignTest, HashTypeBeyondItsByteDoesNotVerify)
{
    const FixedSpend spend;
    CEncryptableWallet wallet;
    {
        LOCK(wallet.cs_wallet);
        ASSERT_TRUE(wallet.AddKeyWithPubKey(spend.vKeys[0], spend.vKeys[0].GetPubKey()));
    }
    CMutableTransaction mtx = spend.mtx;
    EXPECT_FALSE(SignSignature(wallet, spend.vFrom[0], mtx, 0, 0x100 | HASHTYPE_ALL));
    EXPECT_FALSE(mtx.vin[0].scriptSig.empty());
    EXPECT_TRUE(SignSignature(wallet, spend.vFrom[0], mtx, 0, HASHTYPE_ALL));
}

// A script-hash output: the check of the redeem script's signature asks for
// the hash over the redeem script, not the one over the output script.
TEST(WalletSignTest, ScriptHashOutputSignsAndVerifies)
{
    const CKey key = FixedKey(7);
    const CScript redeem = PayToKeyHashScript(key.GetPubKey());
    CEncryptableWallet wallet;
    {
        LOCK(wallet.cs_wallet);
        ASSERT_TRUE(wallet.AddKeyWithPubKey(key, key.GetPubKey()));
        ASSERT_TRUE(wallet.AddCScript(redeem));
    }
    CMutableTransaction from;
    from.vin.emplace_back(uint256(static_cast<uint64_t>(5)), 0);
    from.vout.emplace_back(1000, PayToScriptHashScript(redeem));
    const CTransaction txFrom(from);
    CMutableTransaction mtx;
    mtx.vin.emplace_back(txFrom.GetHash(), 0);
    mtx.vout.emplace_back(900, PayToKeyHashScript(FixedKey(9).GetPubKey()));

    ASSERT_TRUE(SignSignature(wallet, txFrom, mtx, 0));
    const CTransaction tx(mtx);
    EXPECT_TRUE(VerifyScript(tx.vin[0].scriptSig, txFrom.vout[0].scriptPubKey, STANDARD_SCRIPT_FLAGS,
                             TransactionSignatureChecker(&tx, 0)));
}
