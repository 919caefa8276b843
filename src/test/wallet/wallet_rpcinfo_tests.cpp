// The node-information and address commands with a wallet loaded: the
// wallet members of "getinfo" and what "validateaddress" says of the
// wallet's keys, watched scripts and redeem scripts.
#include "script/base58.h"
#include "script/standard.h"
#include "test/util/chainstate_setup.h"
#include "test/util/rpc_call.h"
#include "test/util/script_keys.h"
#include "test/util/test_wallet.h"
#include "test/util/walletdb_setup.h"
#include "util/utilstrencodings.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds wallets with known keys, hands them to CLoadedWalletScope and compares the answers of the
// RPC calls with expectations written out in full. The address test derives its expected JSON text
// from the same keys and script it puts into the wallet. The information test runs one set of
// checks on a plain wallet and on an encrypted, locked one, each with its own file in a mock
// database environment.
std::string PubKeyHex(const CKey& key)
{
    return BytesToHex(PubKeyBytes(key.GetPubKey()));
}

class RPCWalletInfoTest : public ChainStateTest
{
};

} // namespace

TEST_F(RPCWalletInfoTest, ValidateAddressDescribesWhatTheWalletOwns)
{
    CWallet wallet;
    // The false argument gives the second key an uncompressed public key, which its case expects
    // back as "iscompressed" false.
    const CKey key = FixedKey(1), keyUncompressed = FixedKey(2, false), keyWatched = FixedKey(3);
    const CScript redeem =
        BuildMultisigScript(2, {FixedKey(4).GetPubKey(), FixedKey(5).GetPubKey(), FixedKey(6).GetPubKey()});
    {
        LOCK(wallet.cs_wallet);
        // All three multisig keys go in with the redeem script, the setup behind "ismine" true for
        // the script address. Keys 3 and 7 are left out on purpose.
        for (const CKey& k : {key, keyUncompressed, FixedKey(4), FixedKey(5), FixedKey(6)}) wallet.AddKey(k);
        // Only the script of key 3 is added, so its case expects "iswatchonly" true and no
        // "pubkey" member.
        wallet.AddWatchOnly(PayToKeyHashScript(keyWatched.GetPubKey()));
        wallet.AddCScript(redeem);
        // Only key 1 gets an address book entry, so "account" appears in its expected text and not
        // in that of the uncompressed key.
        wallet.mapAddressBook[key.GetPubKey().GetID()].name = "label";
    }
    auto address = [](const CTxDestination& dest) { return CGorvaneAddress(dest).ToString(); };
    const std::string strKey = address(key.GetPubKey().GetID());
    const std::string strScript = address(CScriptID(redeem));
    struct Case {
        std::string strAddress;
        std::string strExpected;
    };
    // Results are compared as whole JSON texts, so the order of the members counts as well as
    // their values. The last case uses key 7, which the wallet has never seen: its answer ends
    // after "ismine" false.
    const Case cases[] = {
        {strKey, "{\"isvalid\":true,\"address\":\"" + strKey + "\",\"ismine\":true,\"iswatchonly\":false,"
                 "\"isscript\":false,\"pubkey\":\"" + PubKeyHex(key) + "\",\"iscompressed\":true,\"account\":\"label\"}"},
        {address(keyUncompressed.GetPubKey().GetID()),
         "{\"isvalid\":true,\"address\":\"" + address(keyUncompressed.GetPubKey().GetID()) +
             "\",\"ismine\":true,\"iswatchonly\":false,\"isscript\":false,\"pubkey\":\"" + PubKeyHex(keyUncompressed) +
             "\",\"iscompressed\":false}"},
        {address(keyWatched.GetPubKey().GetID()), "{\"isvalid\":true,\"address\":\"" +
                                                      address(keyWatched.GetPubKey().GetID()) +
                                                      "\",\"ismine\":false,\"iswatchonly\":true,\"isscript\":false}"},
        {strScript, "{\"isvalid\":true,\"address\":\"" + strScript +
                        "\",\"ismine\":true,\"iswatchonly\":false,\"isscript\":true,\"script\":\"multisig\",\"hex\":\"" +
                        BytesToHex(redeem.begin(), redeem.end()) + "\",\"addresses\":[\"" +
                        address(FixedKey(4).GetPubKey().GetID()) + "\",\"" + address(FixedKey(5).GetPubKey().GetID()) +
                        "\",\"" + address(FixedKey(6).GetPubKey().GetID()) + "\"],\"sigsrequired\":2}"},
        {address(FixedKey(7).GetPubKey().GetID()),
         "{\"isvalid\":true,\"address\":\"" + address(FixedKey(7).GetPubKey().GetID()) + "\",\"ismine\":false}"},
    };
    CLoadedWalletScope loaded(wallet);
    for (const Case& c : cases)
        EXPECT_EQ(CallRPC("validateaddress", "[" + Quoted(c.strAddress) + "]").write(), c.strExpected);
}

TEST_F(RPCWalletInfoTest, GetInfoWithWallet)
{
    // The database environment is global, so it is reset before the mock is made and again at the
    // end.
    ResetWalletDbEnv();
    walletDbEnv.MakeMock();
    mapOptions["-keypool"] = "5";
    // getKeys() is compared with this list as a vector, so a member that moves fails the test just
    // like a missing one.
    const std::vector<std::string> vKeys = {"version",     "protocolversion", "walletversion", "balance",
                                            "blocks",      "timeoffset",      "connections",   "proxy",
                                            "difficulty",  "testnet",         "moneysupply",   "keypoololdest",
                                            "keypoolsize", "paytxfee",        "relayfee",      "staking status",
                                            "errors"};
    for (const bool fEncrypted : {false, true}) {
        const std::string strFile = fEncrypted ? "encrypted.dat" : "wallet.dat";
        { CWalletDB create(strFile, "cr+"); }
        CWallet wallet(strFile);
        // Encrypted before it has any key, and locked.
        if (fEncrypted) {
            LOCK(wallet.cs_wallet);
            // The 48 bytes are filler for the encrypted secret; nothing here unlocks the wallet,
            // so they are never decrypted.
            ASSERT_TRUE(wallet.LoadCryptedKey(FixedKey(1).GetPubKey(), std::vector<unsigned char>(48, 1)));
        }
        CLoadedWalletScope loaded(wallet);
        // This first call shows the error message if the command fails; code 0 means it succeeded,
        // and the second call fetches the result.
        const RPCErrorResult err = RPCErrorOf("getinfo", "[]");
        ASSERT_EQ(err.nCode, 0) << err.strMessage;
        const UniValue info = CallRPC("getinfo");
        std::vector<std::string> vExpected = vKeys;
        // Index 13 lies just after "keypoolsize" (index 12), so "unlocked_until" is expected
        // between it and "paytxfee".
        if (fEncrypted) vExpected.insert(vExpected.begin() + 13, "unlocked_until");
        EXPECT_EQ(info.getKeys(), vExpected);
        EXPECT_EQ(find_value(info, "walletversion").get_int(), 10500);
        EXPECT_EQ(find_value(info, "balance").write(), "0.00000000");
        // A locked wallet cannot fill its pool.
        EXPECT_EQ(find_value(info, "keypoolsize").get_int(), fEncrypted ? 0 : 6);
        if (fEncrypted) {
            EXPECT_EQ(find_value(info, "unlocked_until").get_int(), 0);
        }
    }
    // mapOptions is shared by the whole program, so the option must not stay behind for later
    // tests.
    mapOptions.erase("-keypool");
    ResetWalletDbEnv();
}
