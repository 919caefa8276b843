// The utility and node-information commands called through the dispatcher:
// addresses, multisig scripts, signed messages and the mock clock.
#include "chain/kernel.h"
#include "chain/main.h"
#include "chain/miner.h"
#include "consensus/chainparams.h"
#include "net/netbase.h"
#include "script/base58.h"
#include "script/key.h"
#include "script/standard.h"
#include "test/util/chainstate_setup.h"
#include "test/util/rpc_call.h"
#include "test/util/script_keys.h"
#include "test/util/test_wallet.h"
#include "util/hash.h"
#include "util/serialize.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the RPC commands with JSON parameter text and compares whole replies, error codes with
// their messages, and usage texts. Parameters are assembled as strings from fixed keys, so the
// expected addresses, scripts and signatures can be rebuilt locally and compared exactly. The
// commands read process-wide state such as the selected network, the mocked clock, the active
// chain, the loaded wallet and the staking variables. A test that changes such state has to put it
// back, partly through the fixture's tear-down and partly in its own body, or later tests would
// see it.
std::string PubKeyHex(const CKey& key)
{
    return BytesToHex(PubKeyBytes(key.GetPubKey()));
}

// A JSON array of the public keys of n fixed keys.
std::string KeyArray(int n, bool fCompressed = true)
{
    // Key seeds run from 1 to n, so KeyArray(3) holds the keys of FixedKey(1), FixedKey(2) and
    // FixedKey(3) in that order, and a test can rebuild the same script from them.
    std::string str = "[";
    for (int i = 0; i < n; i++)
        str += (i ? "," : "") + Quoted(PubKeyHex(FixedKey(static_cast<unsigned char>(i + 1), fCompressed)));
    return str + "]";
}

// Undoes the two global settings that several tests change, the clock and the network, so that no
// test has to restore them on every exit path.
class RPCMiscTest : public ChainStateTest
{
protected:
    void SetUp() override { ClearProxies(); }
    void TearDown() override
    {
        // Zero returns GetTime() to the real clock.
        SetMockedTime(0);
        SelectNetwork(CBaseChainParams::UNITTEST);
    }

    // The message hash that signed messages commit to.
    static uint256 MessageHash(const std::string& strMessage)
    {
        // Magic first, then message: the command must hash the same sequence, or no signature made
        // here would verify.
        CHashingWriter ss(SERTYPE_HASH, 0);
        ss << strMessageSigningMagic << strMessage;
        return ss.GetHash();
    }

    // Makes the base64 text that verifymessage expects. A compact signature lets the public key be
    // recovered from signature and hash, which is why the command needs only an address and no
    // key.
    static std::string SignMessage(const CKey& key, const std::string& strMessage)
    {
        std::vector<unsigned char> vchSig;
        EXPECT_TRUE(key.SignCompact(MessageHash(strMessage), vchSig));
        return Base64Encode(vchSig.data(), vchSig.size());
    }
};

} // namespace

TEST_F(RPCMiscTest, ValidateAddress)
{
    const CKey key = FixedKey(1);
    const std::string strAddress = CGorvaneAddress(key.GetPubKey().GetID()).ToString();
    // Comparing the written JSON fixes the field order too, and shows that no further fields
    // appear when no wallet is loaded.
    EXPECT_EQ(CallRPC("validateaddress", "[" + Quoted(strAddress) + "]").write(),
              "{\"isvalid\":true,\"address\":\"" + strAddress + "\",\"ismine\":false}");

    const std::string strScript = CGorvaneAddress(CScriptID(CScript() << OP_1)).ToString();
    EXPECT_EQ(CallRPC("validateaddress", "[" + Quoted(strScript) + "]").write(),
              "{\"isvalid\":true,\"address\":\"" + strScript + "\",\"ismine\":false}");

    // The same key on the test network is not an address of this one.
    SelectNetwork(CBaseChainParams::TESTNET);
    // The address text takes its prefix from the network selected at this moment. The unit test
    // network must be selected again before the calls below, since they judge addresses by the
    // current selection.
    const std::string strMainAddress = CGorvaneAddress(key.GetPubKey().GetID()).ToString();
    SelectNetwork(CBaseChainParams::UNITTEST);
    // If both networks gave the same text, the loop below would expect a valid address to be
    // refused, so the test stops here instead.
    ASSERT_NE(strMainAddress, strAddress);
    for (const std::string& strBad : {strMainAddress, std::string("xyz"), std::string("")})
        EXPECT_EQ(CallRPC("validateaddress", "[" + Quoted(strBad) + "]").write(), "{\"isvalid\":false}") << strBad;

    EXPECT_RPC_ERROR("validateaddress", "[5]", -1, "JSON value is not a string as expected");
    EXPECT_EQ(RPCUsageOf("validateaddress", "[]"), "validateaddress \"KLQaddress\"");
}

TEST_F(RPCMiscTest, CreateMultisig)
{
    const UniValue result = CallRPC("createmultisig", "[2," + KeyArray(3) + "]");
    EXPECT_EQ(result.getKeys(), (std::vector<std::string>{"address", "redeemScript"}));
    // The keys are listed in the order they were passed. The script depends on that order, and so
    // does the address, which is a hash of the script.
    const CScript expected = BuildMultisigScript(2, {FixedKey(1).GetPubKey(), FixedKey(2).GetPubKey(),
                                                     FixedKey(3).GetPubKey()});
    EXPECT_EQ(find_value(result, "redeemScript").get_str(), BytesToHex(expected.begin(), expected.end()));
    EXPECT_EQ(find_value(result, "address").get_str(), CGorvaneAddress(CScriptID(expected)).ToString());

    // Fifteen compressed keys make 513 bytes, seven uncompressed 465.
    for (const std::string& strKeys : {KeyArray(15), KeyArray(7, false)}) {
        const UniValue big = CallRPC("createmultisig", "[1," + strKeys + "]");
        // Hex takes two characters per byte, so the 520-byte limit is 1040 characters here.
        EXPECT_LE(find_value(big, "redeemScript").get_str().size(), 2u * 520);
    }
    // A compressed key takes 34 bytes with its push byte, and the two counts and the opcode take
    // 3: 15 * 34 + 3 = 513.
    EXPECT_EQ(find_value(CallRPC("createmultisig", "[1," + KeyArray(15) + "]"), "redeemScript").get_str().size(),
              2u * 513);
}

TEST_F(RPCMiscTest, CreateMultisigErrors)
{
    const std::string strAddress = CGorvaneAddress(FixedKey(1).GetPubKey().GetID()).ToString();
    // Length and prefix are those of a proper compressed key, so only the check against the curve
    // can refuse it.
    std::vector<unsigned char> vchOffCurve(33, 0x00);
    vchOffCurve[0] = 0x02;
    vchOffCurve[32] = 0x07; // x = 7 has no point on the curve
    const std::string strOffCurve = BytesToHex(vchOffCurve);
    // Dropping one hex digit leaves 65, an odd count that is not whole bytes.
    const std::string strOdd = PubKeyHex(FixedKey(1)).substr(1);
    // Dropping the prefix byte leaves 64 digits: good hex, but 32 bytes, which is no public key
    // length.
    const std::string strShort = PubKeyHex(FixedKey(1)).substr(2);

    struct Case {
        std::string strParams;
        std::string strMessage;
    };
    // The cases pass the limits one after another. Seventeen keys fail on their number, while
    // sixteen pass that check and fail on size: 16 * 34 + 3 = 547. Eight uncompressed keys at 66
    // bytes each give 8 * 66 + 3 = 531. An address counts as an invalid key here because no wallet
    // is loaded to look it up.
    const Case cases[] = {
        {"[0," + KeyArray(2) + "]", "a multisignature address must require at least one key to redeem"},
        {"[-1," + KeyArray(2) + "]", "a multisignature address must require at least one key to redeem"},
        {"[3," + KeyArray(2) + "]", "not enough keys supplied (got 2 keys, but need at least 3 to redeem)"},
        {"[1," + KeyArray(17) + "]", "Number of addresses involved in the multisignature address creation > 16\n"
                                     "Reduce the number"},
        {"[1," + KeyArray(16) + "]", "redeemScript exceeds size limit: 547 > 520"},
        {"[1," + KeyArray(8, false) + "]", "redeemScript exceeds size limit: 531 > 520"},
        {"[1,[" + Quoted(strOdd) + "]]", " Invalid public key: " + strOdd},
        {"[1,[" + Quoted(strShort) + "]]", " Invalid public key: " + strShort},
        {"[1,[" + Quoted(strOffCurve) + "]]", " Invalid public key: " + strOffCurve},
        {"[1,[" + Quoted(strAddress) + "]]", " Invalid public key: " + strAddress},
        {"[1,[\"\"]]", " Invalid public key: "},
        {"[1,[7]]", "JSON value is not a string as expected"},
        {"[\"2\"," + KeyArray(2) + "]", "JSON value is not an integer as expected"},
        {"[1,\"" + PubKeyHex(FixedKey(1)) + "\"]", "JSON value is not an array as expected"},
    };
    for (const Case& c : cases)
        EXPECT_RPC_ERROR("createmultisig", c.strParams, -1, c.strMessage);
    EXPECT_EQ(RPCUsageOf("createmultisig", "[1]"), "createmultisig nrequired [\"key\",...]");
}

TEST_F(RPCMiscTest, CreateMultisigWithWalletAddresses)
{
    CTestWallet wallet;
    wallet.AddKey(FixedKey(1));
    const CScript redeem = BuildMultisigScript(1, {FixedKey(1).GetPubKey()});
    // The wallet knows this script, so the refusal of its address below is about the kind of
    // address, not about a missing entry.
    wallet.AddCScript(redeem);
    const std::string strMine = CGorvaneAddress(FixedKey(1).GetPubKey().GetID()).ToString();
    const std::string strUnknown = CGorvaneAddress(FixedKey(2).GetPubKey().GetID()).ToString();
    const std::string strScript = CGorvaneAddress(CScriptID(redeem)).ToString();

    // Declared after the wallet, so it is destroyed first and the wallet outlives its time as the
    // loaded one.
    CLoadedWalletScope loaded(wallet);
    // An address and a raw key may be mixed: the wallet supplies the full key for the address, and
    // the script equals the one built from keys 1 and 3.
    const UniValue result =
        CallRPC("createmultisig", "[2,[" + Quoted(strMine) + "," + Quoted(PubKeyHex(FixedKey(3))) + "]]");
    const CScript expected = BuildMultisigScript(2, {FixedKey(1).GetPubKey(), FixedKey(3).GetPubKey()});
    EXPECT_EQ(find_value(result, "redeemScript").get_str(), BytesToHex(expected.begin(), expected.end()));
    EXPECT_RPC_ERROR("createmultisig", "[1,[" + Quoted(strUnknown) + "]]", -1,
                     "no full public key for address " + strUnknown);
    EXPECT_RPC_ERROR("createmultisig", "[1,[" + Quoted(strScript) + "]]", -1, strScript + " does not refer to a key");
}

TEST_F(RPCMiscTest, StakingStatusAsksTheWallet)
{
    // Has to run before the wallet is loaded, as the command is disabled only without one.
    EXPECT_RPC_ERROR("getstakingstatus", "[]", -32601, "Method not found (disabled)");
    CTestWallet wallet;
    CLoadedWalletScope loaded(wallet);
    nReserveBalance = 5 * COIN;
    // Balance equal to the reserve still counts as enough; 4 against 5 further down does not.
    wallet.nBalance = 5 * COIN;
    const UniValue ready = CallRPC("getstakingstatus");
    wallet.fLocked = true;
    wallet.fMintable = false;
    wallet.nBalance = 4 * COIN;
    const UniValue blocked = CallRPC("getstakingstatus");
    // Both replies are already stored, so the global reserve is reset before the checks start.
    nReserveBalance = 0;

    EXPECT_EQ(ready.getKeys(), (std::vector<std::string>{"validtime", "haveconnections", "walletunlocked",
                                                          "mintablecoins", "enoughcoins", "mnsync",
                                                          "staking status"}));
    EXPECT_TRUE(find_value(ready, "walletunlocked").get_bool());
    EXPECT_TRUE(find_value(ready, "mintablecoins").get_bool());
    EXPECT_TRUE(find_value(ready, "enoughcoins").get_bool());
    EXPECT_FALSE(find_value(ready, "haveconnections").get_bool());
    // The overall flag stays false although all three wallet conditions hold, since there are no
    // connections.
    EXPECT_FALSE(find_value(ready, "staking status").get_bool());
    EXPECT_FALSE(find_value(blocked, "walletunlocked").get_bool());
    EXPECT_FALSE(find_value(blocked, "mintablecoins").get_bool());
    EXPECT_FALSE(find_value(blocked, "enoughcoins").get_bool());
    EXPECT_EQ(RPCUsageOf("getstakingstatus", "[1]"), "getstakingstatus");
}

TEST_F(RPCMiscTest, VerifyMessage)
{
    const CKey key = FixedKey(1), uncompressed = FixedKey(2, false);
    const std::string strAddress = CGorvaneAddress(key.GetPubKey().GetID()).ToString();
    const std::string strSig = SignMessage(key, "hello");
    // Only for calls that answer true or false; inputs that raise an error are checked with
    // EXPECT_RPC_ERROR below.
    auto verify = [&](const std::string& strAddr, const std::string& strSignature, const std::string& strMessage) {
        return CallRPC("verifymessage", "[" + Quoted(strAddr) + "," + Quoted(strSignature) + "," +
                                            Quoted(strMessage) + "]")
            .get_bool();
    };

    EXPECT_TRUE(verify(strAddress, strSig, "hello"));
    EXPECT_FALSE(verify(strAddress, strSig, "hellp"));
    // An empty signature is still valid base64, so the answer is false and not the malformed
    // encoding error that "abc!" gets.
    EXPECT_FALSE(verify(strAddress, "", "hello"));
    EXPECT_FALSE(verify(strAddress, SignMessage(FixedKey(3), "hello"), "hello"));
    const std::string strUncompressed = CGorvaneAddress(uncompressed.GetPubKey().GetID()).ToString();
    // The compact signature also records whether the key is compressed. Without that, the
    // recovered key would hash to a different address.
    EXPECT_TRUE(verify(strUncompressed, SignMessage(uncompressed, "hello"), "hello"));

    const std::string strScript = CGorvaneAddress(CScriptID(CScript() << OP_1)).ToString();
    EXPECT_RPC_ERROR("verifymessage", "[" + Quoted(strScript) + "," + Quoted(strSig) + ",\"hello\"]", -3,
                     "Address does not refer to key");
    EXPECT_RPC_ERROR("verifymessage", "[\"nonsense\"," + Quoted(strSig) + ",\"hello\"]", -3, "Invalid address");
    EXPECT_RPC_ERROR("verifymessage", "[" + Quoted(strAddress) + ",\"abc!\",\"hello\"]", -5,
                     "Malformed base64 encoding");
    EXPECT_RPC_ERROR("verifymessage", "[" + Quoted(strAddress) + ",1,\"hello\"]", -1,
                     "JSON value is not a string as expected");
    EXPECT_EQ(RPCUsageOf("verifymessage", "[1,2]"), "verifymessage \"KLQaddress\" \"signature\" \"message\"");
}

TEST_F(RPCMiscTest, SetMockTime)
{
    EXPECT_TRUE(CallRPC("setmocktime", "[1234567890]").isNull());
    EXPECT_EQ(GetTime(), 1234567890);
    CallRPC("setmocktime", "[0]");
    // The bound lies above the mocked 1234567890 and below the real time, so it tells the two
    // clocks apart.
    EXPECT_GT(GetTime(), 1500000000);
    EXPECT_RPC_ERROR("setmocktime", "[\"1\"]", -3, "Expected type number, got string");
    EXPECT_EQ(RPCUsageOf("setmocktime", "[]"), "setmocktime timestamp");

    SelectNetwork(CBaseChainParams::MAIN);
    // The network is checked before the parameter type: the same kind of string gave -3 above and
    // gives the network error here.
    EXPECT_RPC_ERROR("setmocktime", "[\"soon\"]", -1, "setmocktime for regression testing (-regtest mode) only");
    EXPECT_RPC_ERROR("setmocktime", "[5]", -1, "setmocktime for regression testing (-regtest mode) only");
    // The refused value 5 must not have reached the clock.
    EXPECT_GT(GetTime(), 1500000000);
}

TEST_F(RPCMiscTest, GetInfoWithoutWallet)
{
    const UniValue info = CallRPC("getinfo");
    EXPECT_EQ(info.getKeys(),
              (std::vector<std::string>{"version", "protocolversion", "blocks", "timeoffset", "connections", "proxy",
                                        "difficulty", "testnet", "moneysupply", "paytxfee", "relayfee",
                                        "staking status", "errors"}));
    EXPECT_EQ(find_value(info, "version").get_int(), 3000000);
    EXPECT_EQ(find_value(info, "protocolversion").get_int(), 70950);
    // With no tip in the chain the height is -1, not 0.
    EXPECT_EQ(find_value(info, "blocks").get_int(), -1);
    EXPECT_EQ(find_value(info, "connections").get_int(), 0);
    EXPECT_EQ(find_value(info, "proxy").get_str(), "");
    EXPECT_FALSE(find_value(info, "testnet").get_bool());
    // Amounts are compared as written text, which also checks that all eight decimals are kept.
    EXPECT_EQ(find_value(info, "moneysupply").write(), "0.00000000");
    EXPECT_EQ(find_value(info, "relayfee").write(), "0.00010000");
    EXPECT_EQ(find_value(info, "staking status").get_str(), "Staking Not Active");
    EXPECT_EQ(RPCUsageOf("getinfo", "[1]"), "getinfo");

    SelectNetwork(CBaseChainParams::TESTNET);
    EXPECT_TRUE(find_value(CallRPC("getinfo"), "testnet").get_bool());
}

TEST_F(RPCMiscTest, StakingStatusFollowsTheMinterSearch)
{
    // Two linked entries at heights 0 and 1 serve as the chain, with the money supply read from
    // the tip.
    CBlockIndex entries[2];
    entries[1].pprev = &entries[0];
    entries[1].nHeight = 1;
    entries[1].nSupplyTotal = 12 * COIN;
    chainActive.SetTip(&entries[1]);
    auto status = [] { return find_value(CallRPC("getinfo"), "staking status").get_str(); };

    EXPECT_EQ(find_value(CallRPC("getinfo"), "moneysupply").write(), "12.00000000");
    {
        LOCK(cs_main);
        // Key 0 is the height below the tip. Such an entry counts as staking only together with a
        // nonzero search interval, as the two checks that follow show.
        mapStakeSearchTimes[0] = 1;
    }
    nLastStakeSearchInterval = 0;
    EXPECT_EQ(status(), "Staking Not Active");
    nLastStakeSearchInterval = 30;
    EXPECT_EQ(status(), "Staking Active");
    {
        LOCK(cs_main);
        mapStakeSearchTimes.clear();
        // Key 1 is the tip's own height, and this entry is enough even with the interval at 0.
        mapStakeSearchTimes[1] = 1;
    }
    nLastStakeSearchInterval = 0;
    EXPECT_EQ(status(), "Staking Active");
    {
        LOCK(cs_main);
        // The map is global, so the entry would otherwise carry over into later tests.
        mapStakeSearchTimes.clear();
    }
    // The entries live on this function's stack; the chain must let go of them before they
    // disappear.
    chainActive.SetTip(nullptr);
}
