// Tests of the in-memory key store: keys, public keys, redeem scripts with
// their size limit, and the watch-only and multisig sets.
#include "script/keystore.h"

#include "test/util/datadir_setup.h"

#include <gtest/gtest.h>

namespace {

CKey NewKey(bool fCompressed = true)
{
    CKey key;
    key.GenerateNew(fCompressed);
    return key;
}

// A store that counts the keys it is given, to show that AddKey goes
// through the virtual operation.
class CCountingKeyStore : public CBasicKeyStore
{
public:
    int nAdded = 0;
    bool AddKeyWithPubKey(const CKey& key, const CPubKey& pubkey) override
    {
        nAdded++;
        return CBasicKeyStore::AddKeyWithPubKey(key, pubkey);
    }
};

// A script of n copies of one opcode.
CScript Repeated(size_t n, opcodetype opcode)
{
    const std::vector<unsigned char> vch(n, static_cast<unsigned char>(opcode));
    return CScript(vch.data(), vch.data() + vch.size());
}

} // namespace

TEST(KeyStoreTest, Keys)
{
    CCountingKeyStore store;
    const CKey key1 = NewKey(), key2 = NewKey(false);
    const CKeyID id1 = key1.GetPubKey().GetID(), id2 = key2.GetPubKey().GetID();

    EXPECT_TRUE(store.AddKey(key1));
    EXPECT_TRUE(store.AddKey(key1));
    EXPECT_EQ(store.nAdded, 2);
    std::set<CKeyID> ids{CKeyID(uint160(7))};
    store.GetKeyIDs(ids);
    EXPECT_EQ(ids, std::set<CKeyID>{id1});
    CPubKey pubkey;
    ASSERT_TRUE(store.GetPubKey(id1, pubkey));
    EXPECT_EQ(pubkey, key1.GetPubKey());

    // Filed under the id of the public key given, not the key's own; the
    // public key is the stored key's own, also once asked before.
    EXPECT_TRUE(store.AddKeyWithPubKey(key2, key1.GetPubKey()));
    EXPECT_FALSE(store.HaveKey(id2));
    CKey got;
    ASSERT_TRUE(store.GetKey(id1, got));
    EXPECT_EQ(got, key2);
    ASSERT_TRUE(store.GetPubKey(id1, pubkey));
    EXPECT_EQ(pubkey, key2.GetPubKey());

    ASSERT_TRUE(store.AddKey(key2));
    ASSERT_TRUE(store.GetKey(id2, got));
    EXPECT_EQ(got, key2);
    ASSERT_TRUE(store.GetPubKey(id2, pubkey));
    EXPECT_EQ(pubkey, key2.GetPubKey());

    // Unknown ids leave the out arguments as they were.
    const CKeyID unknown = NewKey().GetPubKey().GetID();
    EXPECT_FALSE(store.HaveKey(unknown));
    EXPECT_FALSE(store.GetKey(unknown, got));
    EXPECT_EQ(got, key2);
    EXPECT_FALSE(store.GetPubKey(unknown, pubkey));
    EXPECT_EQ(pubkey, key2.GetPubKey());
}

TEST(KeyStoreTest, RedeemScriptLimit)
{
    TestDataDirectory dataDir;
    CBasicKeyStore store;
    const CScript script520 = Repeated(520, OP_NOP), script521 = Repeated(521, OP_NOP);
    ASSERT_TRUE(store.AddCScript(script520));
    EXPECT_TRUE(store.HasScript(CScriptID(script520)));
    CScript got;
    ASSERT_TRUE(store.GetScript(CScriptID(script520), got));
    EXPECT_EQ(got, script520);

    EXPECT_FALSE(store.AddCScript(script521));
    EXPECT_FALSE(store.HasScript(CScriptID(script521)));
    EXPECT_FALSE(store.GetScript(CScriptID(script521), got));
    EXPECT_EQ(got, script520);
    EXPECT_NE(
        dataDir.ReadDebugLog().find("ERROR: CBasicKeyStore::AddCScript() : redeemScripts > 520 bytes are invalid\n"),
        std::string::npos);
}

TEST(KeyStoreTest, WatchOnlyAndMultisigSets)
{
    CBasicKeyStore store;
    const CScript a = Repeated(3, OP_1), b = Repeated(4, OP_2);
    EXPECT_FALSE(store.HasAnyWatchOnly());
    EXPECT_TRUE(store.RemoveWatchOnly(a));
    EXPECT_TRUE(store.AddWatchOnly(a));
    EXPECT_TRUE(store.AddWatchOnly(a));
    EXPECT_TRUE(store.IsWatchOnly(a));
    EXPECT_FALSE(store.IsWatchOnly(b));
    EXPECT_TRUE(store.HasAnyWatchOnly());
    EXPECT_TRUE(store.RemoveWatchOnly(a));
    EXPECT_FALSE(store.HasAnyWatchOnly());

    EXPECT_FALSE(store.HasAnyMultiSig());
    EXPECT_TRUE(store.AddMultiSig(b));
    EXPECT_TRUE(store.IsMultiSig(b));
    EXPECT_FALSE(store.IsMultiSig(a));
    EXPECT_TRUE(store.RemoveMultiSig(a));
    EXPECT_TRUE(store.HasAnyMultiSig());
    EXPECT_TRUE(store.RemoveMultiSig(b));
    EXPECT_FALSE(store.HasAnyMultiSig());
}
