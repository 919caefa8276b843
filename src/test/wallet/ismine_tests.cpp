// Tests of the ownership test over key stores: each standard script kind with
// its keys held or not, the watch-only and multisignature sets before the
// keys, malformed keys, empty and null-data scripts, a locked store.
#include "wallet/ismine.h"

#include "script/keystore.h"
#include "script/standard.h"
#include "test/util/script_keys.h"
#include "wallet/crypter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The key bytes are pushed as given, with no check of length or header, so a malformed key can be
// put in an output as easily as a valid one.
CScript PayToPubKey(const std::vector<unsigned char>& vchPubKey)
{
    return CScript() << vchPubKey << OP_CHECKSIG;
}

CScript NullData()
{
    return CScript() << OP_RETURN << std::vector<unsigned char>{1, 2, 3};
}

// The false gives k3 an uncompressed public key. The three keys together cover both encodings, and
// the multisignature script below mixes them.
const CKey k1 = FixedKey(1), k2 = FixedKey(2), k3 = FixedKey(3, false);

// Two signatures are required out of three keys, in the order k1, k2, k3. The table uses the
// result both as a bare output and as the redeem script behind p2sh.
CScript Multisig2of3()
{
    return BuildMultisigScript(2, {k1.GetPubKey(), k2.GetPubKey(), k3.GetPubKey()});
}

} // namespace

TEST(IsMineTest, Table)
{
    const CScript p2pkh = PayToKeyHashScript(k1.GetPubKey());
    const CScript multisig = Multisig2of3();
    const CScript p2sh = PayToScriptHashScript(multisig);
    std::vector<unsigned char> vchMalformed = PubKeyBytes(k1.GetPubKey());
    vchMalformed[0] = 0x04; // 33 bytes behind a 65-byte header.

    // fill prepares an empty store, then the script is classified against it. The fillers capture
    // the scripts above by reference, which holds because they run before this test returns.
    struct Case {
        const char* name;
        CScript script;
        std::function<void(CBasicKeyStore&)> fill;
        IsMineType expected;
    };
    // The returned filler captures the vector by value because it outlives the parameter v; a
    // reference would dangle once keys() has returned.
    auto keys = [](std::vector<CKey> v) {
        return [v](CBasicKeyStore& s) {
            for (const CKey& k : v)
                s.AddKey(k);
        };
    };
    auto none = [](CBasicKeyStore&) {};
    // The rows pin down precedence as well as script kinds. A watched script beats a listed one,
    // and both beat held keys. For 2-of-3, two held keys give MINE_NONE, although two signatures
    // would satisfy the script: all three must be held. For P2SH the redeem script must be stored
    // too, and a listing of that inner script is enough without keys.
    const Case cases[] = {
        {"P2PK compressed, held", PayToPubKey(PubKeyBytes(k1.GetPubKey())), keys({k1}), MINE_SPENDABLE},
        {"P2PK uncompressed, held", PayToPubKey(PubKeyBytes(k3.GetPubKey())), keys({k3}), MINE_SPENDABLE},
        {"P2PK, not held", PayToPubKey(PubKeyBytes(k1.GetPubKey())), keys({k2}), MINE_NONE},
        {"P2PK malformed key", PayToPubKey(vchMalformed), keys({k1}), MINE_NONE},
        {"P2PK malformed key, watched", PayToPubKey(vchMalformed),
         [&](CBasicKeyStore& s) { s.AddWatchOnly(PayToPubKey(vchMalformed)); }, MINE_WATCH_ONLY},
        {"P2PKH held", p2pkh, keys({k1}), MINE_SPENDABLE},
        {"P2PKH not held", p2pkh, keys({k2, k3}), MINE_NONE},
        {"P2PKH held and watched", p2pkh,
         [&](CBasicKeyStore& s) { s.AddKey(k1); s.AddWatchOnly(p2pkh); }, MINE_WATCH_ONLY},
        {"P2PKH held and listed multisig", p2pkh,
         [&](CBasicKeyStore& s) { s.AddKey(k1); s.AddMultiSig(p2pkh); }, MINE_MULTISIG},
        {"watched before listed", p2pkh,
         [&](CBasicKeyStore& s) { s.AddWatchOnly(p2pkh); s.AddMultiSig(p2pkh); }, MINE_WATCH_ONLY},
        {"P2SH 2-of-3, all keys", p2sh,
         [&](CBasicKeyStore& s) { keys({k1, k2, k3})(s); s.AddCScript(multisig); }, MINE_SPENDABLE},
        {"P2SH 2-of-3, two keys", p2sh,
         [&](CBasicKeyStore& s) { keys({k1, k2})(s); s.AddCScript(multisig); }, MINE_NONE},
        {"P2SH 2-of-3, two keys, outer watched", p2sh,
         [&](CBasicKeyStore& s) { keys({k1, k2})(s); s.AddCScript(multisig); s.AddWatchOnly(p2sh); },
         MINE_WATCH_ONLY},
        {"P2SH 2-of-3, two keys, outer listed", p2sh,
         [&](CBasicKeyStore& s) { keys({k1, k2})(s); s.AddCScript(multisig); s.AddMultiSig(p2sh); },
         MINE_MULTISIG},
        {"P2SH, redeem script listed", p2sh,
         [&](CBasicKeyStore& s) { s.AddCScript(multisig); s.AddMultiSig(multisig); }, MINE_MULTISIG},
        {"P2SH, redeem script not stored", p2sh, keys({k1, k2, k3}), MINE_NONE},
        {"P2SH, not stored, outer watched", p2sh, [&](CBasicKeyStore& s) { s.AddWatchOnly(p2sh); },
         MINE_WATCH_ONLY},
        {"bare 2-of-3, all keys", multisig, keys({k1, k2, k3}), MINE_SPENDABLE},
        {"bare 2-of-3, two keys", multisig, keys({k1, k3}), MINE_NONE},
        {"empty script", CScript(), keys({k1}), MINE_NONE},
        {"empty script, watched", CScript(), [](CBasicKeyStore& s) { s.AddWatchOnly(CScript()); },
         MINE_WATCH_ONLY},
        {"null data", NullData(), keys({k1}), MINE_NONE},
        {"null data, listed", NullData(), [](CBasicKeyStore& s) { s.AddMultiSig(NullData()); }, MINE_MULTISIG},
        {"non-standard", CScript() << OP_1 << OP_ADD, none, MINE_NONE},
    };
    // Each case gets a new store, so keys or scripts added for one row cannot change the answer of
    // the next.
    for (const Case& c : cases) {
        CBasicKeyStore store;
        c.fill(store);
        EXPECT_EQ(IsMine(store, c.script), c.expected) << c.name;
    }
}

TEST(IsMineTest, DestinationsAndCounts)
{
    CBasicKeyStore store;
    store.AddKey(k1);
    store.AddKey(k3);
    EXPECT_EQ(IsMine(store, CTxDestination(k1.GetPubKey().GetID())), MINE_SPENDABLE);
    EXPECT_EQ(IsMine(store, CTxDestination(k2.GetPubKey().GetID())), MINE_NONE);
    EXPECT_EQ(IsMine(store, CTxDestination(CNoDestination())), MINE_NONE);
    // Watching the empty script turns the answer for CNoDestination from MINE_NONE into
    // MINE_WATCH_ONLY: a destination without an address is judged as the empty script.
    store.AddWatchOnly(CScript());
    EXPECT_EQ(IsMine(store, CTxDestination(CNoDestination())), MINE_WATCH_ONLY);

    // The last entry has a compressed-key header but just two bytes. With k1 and k3 held, k2
    // absent and the malformed key skipped, the count is 2.
    const std::vector<std::vector<unsigned char>> vKeys{PubKeyBytes(k1.GetPubKey()), PubKeyBytes(k2.GetPubKey()),
                                                        PubKeyBytes(k3.GetPubKey()), {0x02, 0x01}};
    EXPECT_EQ(CountKeysHeld(vKeys, store), 2u);
}

TEST(IsMineTest, LockedStoreStillOwns)
{
    // The using-declaration gives the test public access to EncryptAllKeys, so the store can be
    // encrypted without a wallet around it.
    class CEncrypting : public CCryptoKeyStore
    {
    public:
        using CCryptoKeyStore::EncryptAllKeys;
    } locked;
    // The key goes in before encryption, so it is converted by EncryptAllKeys along with the
    // store, which is locked afterwards.
    locked.AddKey(k1);
    ASSERT_TRUE(locked.EncryptAllKeys(CKeyingMaterial(32, 3)));
    ASSERT_TRUE(locked.IsLocked());
    // Ownership needs no private key: the locked store still knows which public keys it holds, so
    // k1 stays spendable and k2 stays foreign.
    EXPECT_EQ(IsMine(locked, PayToKeyHashScript(k1.GetPubKey())), MINE_SPENDABLE);
    EXPECT_EQ(IsMine(locked, PayToKeyHashScript(k2.GetPubKey())), MINE_NONE);
}
