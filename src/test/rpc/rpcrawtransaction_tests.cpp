// The raw-transaction commands called through the dispatcher: fetching,
// decoding, building and signing transactions, with their errors.
#include "chain/main.h"
#include "chain/masternodeinterface.h"
#include "consensus/coins.h"
#include "consensus/core_io.h"
#include "net/net.h"
#include "net/protocol.h"
#include "script/base58.h"
#include "script/interpreter.h"
#include "script/key.h"
#include "script/standard.h"
#include "test/util/fixture_chain.h"
#include "test/util/pool_setup.h"
#include "test/util/rpc_call.h"
#include "test/util/script_keys.h"
#include "test/util/test_wallet.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The address is derived from the hash of the key's public key, so it pays to the output that
// PayToKeyHashScript builds for the same key. Tests use the two as a matching pair.
std::string AddressOf(const CKey& key)
{
    return CGorvaneAddress(key.GetPubKey().GetID()).ToString();
}

std::string SecretOf(const CKey& key)
{
    // The encoder hands back a SecureString, which is copied into an ordinary string because the
    // JSON parameters are put together from std::string pieces.
    const SecureString str = CGorvaneSecret(key).ToString();
    return std::string(str.begin(), str.end());
}

std::string HexOf(const CScript& script)
{
    return BytesToHex(script.begin(), script.end());
}

// A well-formed secret-key text whose 32 bytes exceed the curve order.
std::string OutOfRangeSecret()
{
    // Prefix, length and checksum are all correct, so decoding succeeds and only the range check
    // can refuse the key. Thirty-two bytes of 0xff make 2^256 - 1, which is above the order of
    // secp256k1. The final 0x01 is the usual mark for a compressed public key.
    std::vector<unsigned char> vch = Params().Base58Prefix(CChainParams::SECRET_KEY);
    vch.insert(vch.end(), 32, 0xff);
    vch.push_back(0x01);
    return EncodeBase58WithChecksum(vch);
}

// Uses EXPECT_TRUE because a gtest ASSERT cannot stand in a function that returns a value. After a
// failed decode the caller therefore still gets a transaction and the test goes on, with the
// offending hex in the failure output.
CMutableTransaction DecodeMutable(const std::string& strHex)
{
    CTransaction tx;
    EXPECT_TRUE(DecodeTransactionHex(tx, strHex)) << strHex;
    return CMutableTransaction(tx);
}

// The fixture chain with a coins tip over an empty view, in which tests put
// the coins their transactions spend.
class RawTransactionTest : public FixtureChainTest
{
protected:
    // Declared before tip, which keeps a pointer to it: members are destroyed in reverse order, so
    // the cache goes before the view beneath it.
    CCoinsView viewBase;
    std::unique_ptr<CCoinsViewCache> tip;
    // Serves as the made-up previous txid of the next AddCoins transaction. Raising it on each
    // call gives two calls with the same scripts different ids, so one does not overwrite the
    // other's coins.
    int nNextTag = 1;

    void SetUp() override
    {
        FixtureChainTest::SetUp();
        tip = std::make_unique<CCoinsViewCache>(&viewBase);
        // The global only borrows the cache; the fixture owns it. It is set after the base class's
        // set-up so that the tests' commands look up coins in this cache.
        pcoinsTip = tip.get();
    }
    void TearDown() override
    {
        // The global is cleared before the cache is destroyed, so it never points at freed memory
        // while the base class tears down.
        pcoinsTip = nullptr;
        tip.reset();
        FixtureChainTest::TearDown();
    }

    // A confirmed transaction with one output of one coin per script; its id.
    uint256 AddCoins(const std::vector<CScript>& vScripts)
    {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(uint256(nNextTag++), 0);
        for (const CScript& script : vScripts)
            mtx.vout.emplace_back(COIN, script);
        const CTransaction tx(mtx);
        // The outputs go straight into the coins cache at height 1, with no block and no
        // validation. That is why the made-up input does not matter. Output n of the result
        // belongs to vScripts[n].
        tip->ModifyCoins(tx.GetHash())->FromTx(tx, 1);
        return tx.GetHash();
    }

    // An unsigned spend of the outputs (txid, n) paying 0.5 to each address.
    static std::string CreateSpend(const std::vector<std::pair<uint256, int>>& vInputs,
                                   const std::vector<std::string>& vAddresses)
    {
        // Builds the two JSON arguments as text. Inputs (A,0) and (A,1) with address X give
        // [[{"txid":"A","vout":0},{"txid":"A","vout":1}],{"X":0.5}]. The vout is written without
        // quotes because the command refuses a string there, and the addresses must differ because
        // it refuses a repeated one.
        std::string strIn, strOut;
        for (const auto& in : vInputs)
            strIn += std::string(strIn.empty() ? "" : ",") + "{\"txid\":\"" + in.first.GetHex() +
                     "\",\"vout\":" + std::to_string(in.second) + "}";
        for (const std::string& strAddress : vAddresses)
            strOut += std::string(strOut.empty() ? "" : ",") + Quoted(strAddress) + ":0.5";
        return CallRPC("createrawtransaction", "[[" + strIn + "],{" + strOut + "}]").get_str();
    }

    // strRest is pasted in directly after the quoted hex, so it must be empty or begin with a
    // comma: ",null,[key]" yields [hex,null,[key]]. The positions after the hex are previous
    // outputs, private keys and signature hash type.
    static UniValue Sign(const std::string& strHex, const std::string& strRest = "")
    {
        return CallRPC("signrawtransaction", "[" + Quoted(strHex) + strRest + "]");
    }
};

} // namespace

TEST_F(RawTransactionTest, GetRawTransactionFindsConfirmedTransactions)
{
    // Taken from the last block of the fixture chain, so the confirmation count below has its
    // smallest value for a confirmed transaction.
    const CTransaction& tx = chain->vBlocks[3].vtx[1];
    const std::string strId = Quoted(tx.GetHash().GetHex());

    EXPECT_EQ(CallRPC("getrawtransaction", "[" + strId + "]").get_str(), EncodeTransactionHex(tx));
    EXPECT_EQ(CallRPC("getrawtransaction", "[" + strId + ", 0]").get_str(), EncodeTransactionHex(tx));

    const UniValue verbose = CallRPC("getrawtransaction", "[" + strId + ", 1]");
    // An ASSERT, since the key list is indexed right after it and a plain string result would have
    // no keys.
    ASSERT_TRUE(verbose.isObject());
    // Callers see the fields in the order they were added, so the position of the first two is
    // pinned as well as their values.
    EXPECT_EQ(verbose.getKeys()[0], "hex");
    EXPECT_EQ(verbose.getKeys()[1], "txid");
    EXPECT_EQ(find_value(verbose, "hex").get_str(), EncodeTransactionHex(tx));
    EXPECT_EQ(find_value(verbose, "blockhash").get_str(), chain->vBlocks[3].GetHash().GetHex());
    // The count includes the transaction's own block: for the tip it is 3 - 3 + 1 = 1, and for
    // block 1, used further down with the same chain, 3 - 1 + 1 = 3. The 7 passed there shows that
    // verbose need not be exactly 1.
    EXPECT_EQ(find_value(verbose, "confirmations").get_int(), 1);
    EXPECT_EQ(find_value(verbose, "time").get_int64(), find_value(verbose, "blocktime").get_int64());

    // Two blocks below the tip.
    const std::string strOlder = Quoted(chain->vBlocks[1].vtx[0].GetHash().GetHex());
    EXPECT_EQ(find_value(CallRPC("getrawtransaction", "[" + strOlder + ", 7]"), "confirmations").get_int(), 3);
}

TEST_F(RawTransactionTest, GetRawTransactionErrors)
{
    const std::string strId = Quoted(chain->vBlocks[3].vtx[1].GetHash().GetHex());
    // A well-formed id that nothing matches gives -5, whereas text that is not an id at all is
    // refused earlier with -8.
    EXPECT_RPC_ERROR("getrawtransaction", "[\"" + uint256(99).GetHex() + "\"]", -5,
                     "No information available about transaction");
    EXPECT_RPC_ERROR("getrawtransaction", "[\"xyz\"]", -8, "parameter 1 must be hexadecimal string (not 'xyz')");
    // Verbose is a number here, so a JSON true is a type error and is not read as 1.
    EXPECT_RPC_ERROR("getrawtransaction", "[" + strId + ", true]", -1, "JSON value is not an integer as expected");
    EXPECT_EQ(RPCUsageOf("getrawtransaction", "[]"), "getrawtransaction \"txid\" ( verbose )");
    EXPECT_EQ(RPCUsageOf("getrawtransaction", "[" + strId + ", 1, 2]"), "getrawtransaction \"txid\" ( verbose )");
}

TEST_F(RawTransactionTest, DecodeRawTransaction)
{
    const CTransaction& tx = chain->vBlocks[2].vtx[1];
    const std::string strHex = EncodeTransactionHex(tx);

    UniValue expected(UniValue::VOBJ);
    // The expected object comes from the same conversion with a zero block hash, which stands for
    // a transaction outside any block. Comparing the written text also checks field order and
    // nesting.
    TxAsJSON(tx, uint256(), expected);
    const UniValue decoded = CallRPC("decoderawtransaction", "[" + Quoted(strHex) + "]");
    EXPECT_EQ(decoded.write(), expected.write());
    // find_value returns null for an absent key, so this shows that no block field was added.
    EXPECT_TRUE(find_value(decoded, "blockhash").isNull());

    // One byte too many is refused just like a cut: the whole string has to be used up by a single
    // transaction. The next case keeps 20 hex digits, which are 10 bytes and end inside the
    // inputs.
    EXPECT_RPC_ERROR("decoderawtransaction", "[" + Quoted(strHex + "00") + "]", -22, "TX decode failed");
    EXPECT_RPC_ERROR("decoderawtransaction", "[" + Quoted(strHex.substr(0, 20)) + "]", -22, "TX decode failed");
    EXPECT_RPC_ERROR("decoderawtransaction", "[\"not hex\"]", -22, "TX decode failed");
    // The argument's JSON type is checked before any decoding, hence a different code from the
    // three failures above.
    EXPECT_RPC_ERROR("decoderawtransaction", "[12]", -3, "Expected type string, got number");
    EXPECT_EQ(RPCUsageOf("decoderawtransaction", "[]"), "decoderawtransaction \"hexstring\"");
}

TEST_F(RawTransactionTest, DecodeScript)
{
    // A script of no bytes is accepted. It matches no standard form, so reqSigs and addresses are
    // left out, but a script-hash address can still be computed for it.
    const UniValue empty = CallRPC("decodescript", "[\"\"]");
    EXPECT_EQ(empty.write(), "{\"asm\":\"\",\"type\":\"nonstandard\",\"p2sh\":\"" +
                                 CGorvaneAddress(CScriptID(CScript())).ToString() + "\"}");

    const CKey key = FixedKey(1);
    const CScript p2pkh = PayToKeyHashScript(key.GetPubKey());
    const UniValue decoded = CallRPC("decodescript", "[" + Quoted(HexOf(p2pkh)) + "]");
    // For a recognised script reqSigs and addresses appear, with type between them. The p2sh field
    // is the address of the decoded script used as a redeem script, not another form of the key's
    // own address.
    EXPECT_EQ(decoded.write(), "{\"asm\":\"" + p2pkh.ToString() +
                                   "\",\"reqSigs\":1,\"type\":\"pubkeyhash\",\"addresses\":[\"" + AddressOf(key) +
                                   "\"],\"p2sh\":\"" + CGorvaneAddress(CScriptID(p2pkh)).ToString() + "\"}");

    // Three digits do not make whole bytes, so the text fails the hex check although each
    // character is a hex digit.
    EXPECT_RPC_ERROR("decodescript", "[\"abc\"]", -8, "argument must be hexadecimal string (not 'abc')");
    EXPECT_RPC_ERROR("decodescript", "[null]", -3, "Expected type string, got null");
}

TEST_F(RawTransactionTest, CreateRawTransactionBuildsUnsignedSpends)
{
    // No inputs and no outputs are allowed. The ten bytes are the version 1 in four bytes, low
    // byte first, one zero byte each for the input and output counts, and four zero bytes of lock
    // time.
    EXPECT_EQ(CallRPC("createrawtransaction", "[[],{}]").get_str(), "01000000000000000000");

    const CKey key = FixedKey(1);
    // Only the hash of this script reaches the output; the address made from it makes the command
    // build a script-hash output instead of a key-hash one.
    const CScript redeem = CScript() << OP_1;
    const std::string strScriptAddress = CGorvaneAddress(CScriptID(redeem)).ToString();
    const std::string strHex =
        CallRPC("createrawtransaction", "[[{\"txid\":\"" + uint256(5).GetHex() + "\",\"vout\":3}," +
                                            "{\"txid\":\"" + uint256(6).GetHex() + "\",\"vout\":0}]," + "{" +
                                            Quoted(AddressOf(key)) + ":1.25," + Quoted(strScriptAddress) +
                                            ":0.00000001}]")
            .get_str();

    // Decoding the result lets each field be checked on its own. Inputs keep the order of the
    // array and outputs the order of the addresses in the object.
    const CMutableTransaction mtx = DecodeMutable(strHex);
    EXPECT_EQ(mtx.nVersion, 1);
    EXPECT_EQ(mtx.nLockTime, 0u);
    ASSERT_EQ(mtx.vin.size(), 2u);
    EXPECT_EQ(mtx.vin[0].prevout.hash, uint256(5));
    EXPECT_EQ(mtx.vin[0].prevout.n, 3u);
    EXPECT_EQ(mtx.vin[1].prevout.hash, uint256(6));
    EXPECT_TRUE(mtx.vin[0].scriptSig.empty());
    // The largest 32-bit value, 2^32 - 1, marks an input as final, so the transaction's lock time
    // has no effect.
    EXPECT_EQ(mtx.vin[0].nSequence, 4294967295u);
    ASSERT_EQ(mtx.vout.size(), 2u);
    // Amounts are given in coins and stored in units of 0.00000001: 1.25 becomes 125000000, and
    // the smallest amount, used for the second output, becomes 1 without being rounded away.
    EXPECT_EQ(mtx.vout[0].nValue, 125000000);
    EXPECT_EQ(mtx.vout[0].scriptPubKey, PayToKeyHashScript(key.GetPubKey()));
    EXPECT_EQ(mtx.vout[1].nValue, 1);
    EXPECT_EQ(mtx.vout[1].scriptPubKey, PayToScriptHashScript(redeem));
}

TEST_F(RawTransactionTest, CreateRawTransactionErrors)
{
    const std::string strAddress = Quoted(AddressOf(FixedKey(1)));
    // Holds only the field, without braces, so that each case can put a different vout, or none,
    // after it.
    const std::string strTxid = "\"txid\":\"" + uint256(5).GetHex() + "\"";
    // A vout that is present but not a number is reported as a missing key. A negative one passes
    // that test and fails the sign check, while 4294967296, which is 2^32, already fails the
    // conversion to an integer. Arguments of the wrong outer type give -3; wrong types found by a
    // value conversion inside them give -1.
    const RPCErrorCase cases[] = {
        {"[[{" + strTxid + ",\"vout\":\"1\"}],{}]", -8, "Invalid parameter, missing vout key"},
        {"[[{" + strTxid + "}],{}]", -8, "Invalid parameter, missing vout key"},
        {"[[{" + strTxid + ",\"vout\":-1}],{}]", -8, "Invalid parameter, vout must be positive"},
        {"[[{" + strTxid + ",\"vout\":4294967296}],{}]", -1, "JSON integer out of range"},
        {"[[{\"vout\":0}],{}]", -8, "txid must be hexadecimal string (not '')"},
        {"[[{\"txid\":\"x1\",\"vout\":0}],{}]", -8, "txid must be hexadecimal string (not 'x1')"},
        {"[[\"" + uint256(5).GetHex() + "\"],{}]", -1, "JSON value is not an object as expected"},
        {"[[],{\"nonsense\":1}]", -5, "Invalid KLQ address: nonsense"},
        {"[[],{" + strAddress + ":1," + strAddress + ":2}]", -8,
         "Invalid parameter, duplicated address: " + AddressOf(FixedKey(1))},
        {"[[],{" + strAddress + ":0}]", -3, "Invalid amount"},
        {"[[],{" + strAddress + ":-1}]", -3, "Invalid amount"},
        {"[[],{" + strAddress + ":\"1\"}]", -1, "JSON value is not a number as expected"},
        {"[{},{}]", -3, "Expected type array, got object"},
        {"[[],[]]", -3, "Expected type object, got array"},
    };
    for (const RPCErrorCase& c : cases)
        EXPECT_RPC_ERROR("createrawtransaction", c.strParams, c.nCode, c.strMessage);
    // Both arguments are required, so a call with the inputs alone gets the usage text.
    EXPECT_EQ(RPCUsageOf("createrawtransaction", "[[]]"),
              "createrawtransaction [{\"txid\":\"id\",\"vout\":n},...] {\"address\":amount,...}");
}

TEST_F(RawTransactionTest, SignWithGivenKeysCompletesPayToKeyHash)
{
    const CKey key = FixedKey(1), other = FixedKey(2);
    // Output 0 belongs to key and output 1 to other, so each key can sign exactly one of the two
    // inputs.
    const uint256 txid = AddCoins({PayToKeyHashScript(key.GetPubKey()), PayToKeyHashScript(other.GetPubKey())});
    const std::string strUnsigned = CreateSpend({{txid, 0}, {txid, 1}}, {AddressOf(key)});

    // Only the given keys sign: the second input stays unsigned.
    UniValue result = Sign(strUnsigned, ",null,[" + Quoted(SecretOf(key)) + "]");
    // The result has exactly these two fields in this order, also when signing was incomplete.
    EXPECT_EQ(result.getKeys(), (std::vector<std::string>{"hex", "complete"}));
    EXPECT_FALSE(find_value(result, "complete").get_bool());
    CMutableTransaction mtx = DecodeMutable(find_value(result, "hex").get_str());
    EXPECT_FALSE(mtx.vin[0].scriptSig.empty());
    EXPECT_TRUE(mtx.vin[1].scriptSig.empty());

    // Continues from the first call's hex with the other key alone. The signature on input 0 has
    // to be carried over, since nobody could make it again here. An empty array of previous
    // outputs works like null.
    result = Sign(find_value(result, "hex").get_str(), ",[],[" + Quoted(SecretOf(other)) + "],\"ALL\"");
    EXPECT_TRUE(find_value(result, "complete").get_bool());
    mtx = DecodeMutable(find_value(result, "hex").get_str());
    // Checks each input with the script interpreter instead of relying on the complete flag. The
    // first signature still holds after the second was added because a signature hash leaves out
    // the other inputs' scriptSigs.
    for (unsigned int i = 0; i < 2; i++)
        EXPECT_TRUE(VerifyScript(mtx.vin[i].scriptSig, tip->PeekCoins(txid)->vout[i].scriptPubKey,
                                 STANDARD_SCRIPT_FLAGS, MutableTransactionSignatureChecker(&mtx, i)));
    // Nothing was stored: the coins are still unspent.
    EXPECT_TRUE(tip->PeekCoins(txid)->IsAvailable(0));
}

TEST_F(RawTransactionTest, MultisigSignedInTwoCalls)
{
    const CKey key1 = FixedKey(1), key2 = FixedKey(2);
    // Both keys are required (2 of 2), so neither signing call can finish the input alone.
    const UniValue multisig = CallRPC("createmultisig", "[2,[" + Quoted(BytesToHex(PubKeyBytes(key1.GetPubKey()))) +
                                                            "," + Quoted(BytesToHex(PubKeyBytes(key2.GetPubKey()))) +
                                                            "]]");
    const std::string strRedeem = find_value(multisig, "redeemScript").get_str();
    const std::vector<unsigned char> vchRedeem = HexToBytes(strRedeem);
    // The bytes are taken over as the script itself. Appending them with << would push them as one
    // data item and give another script, and so another hash.
    const CScript redeem(vchRedeem.begin(), vchRedeem.end());
    const CScript p2sh = PayToScriptHashScript(redeem);

    // The funding output is described by the caller, not known to the node.
    const uint256 txid(777);
    const std::string strUnsigned = CreateSpend({{txid, 0}}, {AddressOf(key1)});
    // Passed again to the second call, because the first keeps nothing about the output. The
    // redeem script must come along since the output holds only its hash.
    const std::string strPrev = ",[{\"txid\":\"" + txid.GetHex() + "\",\"vout\":0,\"scriptPubKey\":\"" +
                                HexOf(p2sh) + "\",\"redeemScript\":\"" + strRedeem + "\"}]";

    // The second key signs first on purpose: the final order of the signatures then cannot simply
    // be the order in which they were made.
    const UniValue first = Sign(strUnsigned, strPrev + ",[" + Quoted(SecretOf(key2)) + "]");
    EXPECT_FALSE(find_value(first, "complete").get_bool());
    const UniValue second = Sign(find_value(first, "hex").get_str(), strPrev + ",[" + Quoted(SecretOf(key1)) + "]");
    EXPECT_TRUE(find_value(second, "complete").get_bool());

    // OP_0, the signatures in the order of the keys in the script, the script.
    const CMutableTransaction mtx = DecodeMutable(find_value(second, "hex").get_str());
    EXPECT_TRUE(VerifyScript(mtx.vin[0].scriptSig, p2sh, STANDARD_SCRIPT_FLAGS,
                             MutableTransactionSignatureChecker(&mtx, 0)));
    std::vector<std::vector<unsigned char>> vPushes;
    CScript::const_iterator pc = mtx.vin[0].scriptSig.begin();
    opcodetype op;
    std::vector<unsigned char> vch;
    // ReadOp advances pc and fills vch with the data of each push. OP_0 pushes an empty item,
    // which is the extra element that a multisig check consumes.
    while (mtx.vin[0].scriptSig.ReadOp(pc, op, vch))
        vPushes.push_back(vch);
    // Stops the test before the fixed positions below are used: one empty item, two signatures and
    // the redeem script make 4.
    ASSERT_EQ(vPushes.size(), 4u);
    EXPECT_TRUE(vPushes[0].empty());
    // For a script-hash output the signatures cover the redeem script, not the output's own
    // script, so the hash is computed over redeem.
    const uint256 hash = ComputeSigHash(redeem, CTransaction(mtx), 0, HASHTYPE_ALL);
    // The last byte of each pushed signature is its hash type, which is not part of what the
    // public key verifies, so it is removed first.
    vPushes[1].pop_back();
    vPushes[2].pop_back();
    // key1 comes first in the redeem script and must come first here although it signed last: the
    // multisig check walks keys and signatures in the same direction and fails if the order
    // differs.
    EXPECT_TRUE(key1.GetPubKey().Verify(hash, vPushes[1]));
    EXPECT_TRUE(key2.GetPubKey().Verify(hash, vPushes[2]));
    EXPECT_EQ(vPushes[3], vchRedeem);
}

TEST_F(RawTransactionTest, SignsWithTheWalletUnlessKeysAreGiven)
{
    const CKey key = FixedKey(1), other = FixedKey(2);
    const uint256 txid = AddCoins({PayToKeyHashScript(key.GetPubKey())});
    const std::string strUnsigned = CreateSpend({{txid, 0}}, {AddressOf(key)});
    CTestWallet wallet;
    wallet.AddKey(key);
    {
        // The wallet counts as loaded only inside this block. The same call after the block fails
        // to complete, which shows that the signature came from the wallet and not from the coins.
        CLoadedWalletScope loaded(wallet);
        // Without keys the wallet's store signs; given keys are the only ones used.
        EXPECT_TRUE(find_value(Sign(strUnsigned), "complete").get_bool());
        // The wallet still holds the right key, but a key list replaces it instead of adding to
        // it, so the unrelated key leaves the input unsigned.
        EXPECT_FALSE(
            find_value(Sign(strUnsigned, ",null,[" + Quoted(SecretOf(other)) + "]"), "complete").get_bool());
    }
    EXPECT_FALSE(find_value(Sign(strUnsigned), "complete").get_bool());
}

TEST_F(RawTransactionTest, SignWithoutKeysMergesVariants)
{
    const CKey key1 = FixedKey(1), key2 = FixedKey(2);
    // A bare multisig output carries the whole script, so the node can read it from the coins and
    // the calls need neither a redeem script nor previous outputs.
    const CScript bare = BuildMultisigScript(2, {key1.GetPubKey(), key2.GetPubKey()});
    const uint256 txid = AddCoins({bare});
    const std::string strUnsigned = CreateSpend({{txid, 0}}, {AddressOf(key1)});

    // Both copies start from the same unsigned transaction and differ only in the scriptSig, each
    // with one of the two signatures needed. Merging depends on that, since a signature is valid
    // only for the transaction it was made for.
    const std::string strHex1 = find_value(Sign(strUnsigned, ",null,[" + Quoted(SecretOf(key1)) + "]"), "hex").get_str();
    const std::string strHex2 = find_value(Sign(strUnsigned, ",null,[" + Quoted(SecretOf(key2)) + "]"), "hex").get_str();

    // No wallet and no keys: only what the copies carry is combined.
    EXPECT_FALSE(find_value(Sign(strHex1), "complete").get_bool());
    // The hex parameter may hold several serialized transactions one after another; they are read
    // until the bytes run out and their signatures are combined.
    const UniValue merged = Sign(strHex1 + strHex2);
    EXPECT_TRUE(find_value(merged, "complete").get_bool());
    // Swapping the copies gives the same hex, because signatures are placed by the order of the
    // keys in the script.
    EXPECT_EQ(find_value(Sign(strHex2 + strHex1), "hex").get_str(), find_value(merged, "hex").get_str());

    // A third copy cut short fails the whole call.
    EXPECT_RPC_ERROR("signrawtransaction", "[" + Quoted(strHex1 + strHex2 + strHex1.substr(0, strHex1.size() - 2)) + "]",
                     -22, "TX decode failed");

    // An input whose previous output is unknown stays as the first copy has it.
    CMutableTransaction mtx = DecodeMutable(strHex1);
    mtx.vin.emplace_back(uint256(4242), 0);
    // A recognisable script that signs nothing, so the test can tell whether it was kept. The
    // second copy has no input 1 and can contribute nothing there.
    mtx.vin.back().scriptSig = CScript() << OP_5;
    const UniValue partial = Sign(EncodeTransactionHex(CTransaction(mtx)) + strHex2);
    EXPECT_FALSE(find_value(partial, "complete").get_bool());
    const CMutableTransaction out = DecodeMutable(find_value(partial, "hex").get_str());
    EXPECT_EQ(out.vin[1].scriptSig, CScript() << OP_5);
}

TEST_F(RawTransactionTest, SignSingleLeavesInputsWithoutOutputUnsigned)
{
    const CKey key = FixedKey(1);
    const uint256 txid = AddCoins({PayToKeyHashScript(key.GetPubKey()), PayToKeyHashScript(key.GetPubKey())});
    // Two inputs but only one output: input 0 has an output at its own index and input 1 does not.
    const std::string strUnsigned = CreateSpend({{txid, 0}, {txid, 1}}, {AddressOf(key)});

    // SINGLE binds an input to the output with the same index. With no output 1 there is nothing
    // for input 1 to commit to, so it is left unsigned even though its key is given.
    const UniValue single = Sign(strUnsigned, ",null,[" + Quoted(SecretOf(key)) + "],\"SINGLE\"");
    EXPECT_FALSE(find_value(single, "complete").get_bool());
    const CMutableTransaction mtx = DecodeMutable(find_value(single, "hex").get_str());
    EXPECT_FALSE(mtx.vin[0].scriptSig.empty());
    EXPECT_TRUE(mtx.vin[1].scriptSig.empty());

    // NONE commits to no outputs, so the lack of an output 1 no longer matters and both inputs can
    // be signed.
    const UniValue anyone = Sign(strUnsigned, ",null,[" + Quoted(SecretOf(key)) + "],\"NONE|ANYONECANPAY\"");
    EXPECT_TRUE(find_value(anyone, "complete").get_bool());
    const CMutableTransaction mtxAnyone = DecodeMutable(find_value(anyone, "hex").get_str());
    std::vector<unsigned char> vchSig;
    CScript::const_iterator pc = mtxAnyone.vin[0].scriptSig.begin();
    opcodetype op;
    ASSERT_TRUE(mtxAnyone.vin[0].scriptSig.ReadOp(pc, op, vchSig));
    // The first push of a key-hash scriptSig is the signature, and its last byte records the hash
    // type. Both flags must be there, or a verifier would compute a different hash.
    EXPECT_EQ(vchSig.back(), HASHTYPE_NONE | HASHTYPE_ANYONECANPAY);
}

TEST_F(RawTransactionTest, SignRawTransactionErrors)
{
    const CKey key = FixedKey(1);
    const CScript p2pkh = PayToKeyHashScript(key.GetPubKey());
    const uint256 txid = AddCoins({p2pkh});
    // Already quoted, unlike in the other tests, so the cases can insert it directly as a JSON
    // value.
    const std::string strHex = Quoted(CreateSpend({{txid, 0}}, {AddressOf(key)}));
    const std::string strKeys = ",[" + Quoted(SecretOf(key)) + "]";
    // Makes the second argument with its leading comma: prev(",\"vout\":0") gives
    // ,[{"txid":"...","vout":0}]. strFields must itself start with a comma because it follows the
    // txid.
    auto prev = [&](const std::string& strFields) { return ",[{\"txid\":\"" + txid.GetHex() + "\"" + strFields + "}]"; };
    const std::string strP2SH = HexOf(PayToScriptHashScript(CScript() << OP_1));

    // Script 51 is OP_1, printed as 1 in the mismatch text; it clashes with the stored script of
    // output 0. Output 5 does not exist in the coins, so nothing contradicts the caller's script
    // there and the check for a redeem script is reached. Hash type names are matched exactly:
    // lower case and combined base types are refused.
    const RPCErrorCase cases[] = {
        {"[\"\"]", -8, "argument 1 must be hexadecimal string (not '')"},
        {"[\"abc\"]", -8, "argument 1 must be hexadecimal string (not 'abc')"},
        {"[\"0100\"]", -22, "TX decode failed"},
        {"[" + strHex + ",null,[\"notakey\"]]", -5, "Invalid private key"},
        {"[" + strHex + ",null,[" + Quoted(OutOfRangeSecret()) + "]]", -5, "Private key outside allowed range"},
        {"[" + strHex + ",null,[12]]", -1, "JSON value is not a string as expected"},
        {"[" + strHex + ",[1]]", -22, "expected object with {\"txid'\",\"vout\",\"scriptPubKey\"}"},
        {"[" + strHex + prev(",\"vout\":0") + "]", -3, "Missing scriptPubKey"},
        {"[" + strHex + prev(",\"vout\":\"0\",\"scriptPubKey\":\"51\"") + "]", -3,
         "Expected type number for vout, got string"},
        {"[" + strHex + prev(",\"vout\":-1,\"scriptPubKey\":\"51\"") + "]", -22, "vout must be positive"},
        {"[" + strHex + prev(",\"vout\":2000000000,\"scriptPubKey\":\"51\"") + "]", -22, "vout out of range"},
        {"[" + strHex + prev(",\"vout\":0,\"scriptPubKey\":\"\"") + "]", -8,
         "scriptPubKey must be hexadecimal string (not '')"},
        {"[" + strHex + prev(",\"vout\":0,\"scriptPubKey\":\"51\"") + "]", -22,
         "Previous output scriptPubKey mismatch:\n" + p2pkh.ToString() + "\nvs:\n1"},
        {"[" + strHex + prev(",\"vout\":5,\"scriptPubKey\":\"" + strP2SH + "\"") + strKeys + "]", -3,
         "Missing redeemScript"},
        {"[" + strHex + ",null,null,\"all\"]", -8, "Invalid sighash param"},
        {"[" + strHex + ",null,null,\"ALL|NONE\"]", -8, "Invalid sighash param"},
        {"[" + strHex + ",{}]", -3, "Expected type array, got object"},
        {"[" + strHex + ",null,null,1]", -3, "Expected type string, got number"},
    };
    for (const RPCErrorCase& c : cases)
        EXPECT_RPC_ERROR("signrawtransaction", c.strParams, c.nCode, c.strMessage);

    // Accepted: the chain's own script again, a script-hash output without
    // its redeem script when no keys are given, and null for "ALL".
    EXPECT_NO_THROW(CallRPC("signrawtransaction", "[" + strHex + prev(",\"vout\":0,\"scriptPubKey\":\"" +
                                                                      HexOf(p2pkh) + "\"") + strKeys + "]"));
    // The same output as in the "Missing redeemScript" case, now without keys. The redeem script
    // is demanded only when the caller supplies the keys to sign with.
    EXPECT_NO_THROW(
        CallRPC("signrawtransaction", "[" + strHex + prev(",\"vout\":5,\"scriptPubKey\":\"" + strP2SH + "\"") + "]"));
    EXPECT_TRUE(
        find_value(CallRPC("signrawtransaction", "[" + strHex + ",null" + strKeys + ",null]"), "complete").get_bool());

    const std::string strUsage = "signrawtransaction \"hexstring\" ( "
                                 "[{\"txid\":\"id\",\"vout\":n,\"scriptPubKey\":\"hex\",\"redeemScript\":\"hex\"},...]"
                                 " [\"privatekey1\",...] sighashtype )";
    // No argument and five arguments both give the usage text; four is the most the command takes.
    EXPECT_EQ(RPCUsageOf("signrawtransaction", "[]"), strUsage);
    EXPECT_EQ(RPCUsageOf("signrawtransaction", "[" + strHex + ",null,null,null,null]"), strUsage);
}

namespace {

// A chain of 20 entries with a coins tip over memory and an empty pool, for
// submitting transactions; one peer without a socket collects what the node
// sends.
class SendRawTransactionTest : public ChainStateTest
{
protected:
    TestPoolChain chain{20};
    CNode* pnodePeer = nullptr;

    void SetUp() override
    {
        ClearRelayState();
        // vNodes holds only a plain pointer, so the fixture keeps ownership and deletes the peer
        // itself. With no socket, whatever is sent to it can be counted in its queue.
        pnodePeer = new CNode(INVALID_SOCKET_HANDLE, CAddress(CService("10.0.0.7:62311"), NODE_NETWORK), "", true);
        // Transactions are announced only to peers that want them, so the flag must be set for
        // this peer to take part in relaying.
        pnodePeer->fRelayTxes = true;
        pnodePeer->AddRef();
        LOCK(cs_vNodes);
        vNodes.push_back(pnodePeer);
    }
    void TearDown() override
    {
        {
            // The peer leaves the list under the lock before it is deleted, so nothing walking
            // vNodes can reach a freed node. The inner block releases the lock before the delete.
            LOCK(cs_vNodes);
            vNodes.clear();
        }
        delete pnodePeer;
        ClearRelayState();
    }

    static void ClearRelayState()
    {
        {
            // The cache and its expiry queue are emptied together under one lock, since queue
            // entries refer to cache entries. Both are global and would otherwise carry over from
            // one test to the next.
            LOCK(cs_mapRelay);
            mapRelay.clear();
            vRelayExpiration.clear();
        }
    }

    // Entries are keyed by inventory type and hash, so the txid alone is not enough for the
    // lookup.
    static bool InRelayCache(const uint256& txid)
    {
        LOCK(cs_mapRelay);
        return mapRelay.count(CInv(INV_TX, txid)) != 0;
    }

    // A signed spend of a fresh coin of nValueIn at height 1.
    CTransaction FundedSpend(CAmount nValueIn, CAmount nValueOut)
    {
        // The fee is the difference between the two values: 2 * COIN in and 2 * COIN - 10000 out
        // leave 10000.
        return chain.Spend({COutPoint(chain.AddCoins(nValueIn, 1), 0)}, nValueOut);
    }

    static std::string Send(const CTransaction& tx, const std::string& strRest = "")
    {
        return CallRPC("sendrawtransaction", "[" + Quoted(EncodeTransactionHex(tx)) + strRest + "]").get_str();
    }

    size_t QueuedToPeer() const
    {
        // The queue belongs to the peer's send side and may be read only under its lock.
        LOCK(pnodePeer->cs_vSend);
        return pnodePeer->vSendMsg.size();
    }
};

} // namespace

TEST_F(SendRawTransactionTest, AcceptsRelaysAndRelaysAgain)
{
    const CTransaction tx = FundedSpend(2 * COIN, 2 * COIN - 10000);
    EXPECT_EQ(Send(tx), tx.GetHash().GetHex());
    EXPECT_TRUE(mempool.HasTx(tx.GetHash()));
    EXPECT_TRUE(InRelayCache(tx.GetHash()));

    // Already in the pool: relayed again, not accepted twice.
    ClearRelayState();
    // The cache was emptied just before, so finding the transaction there again can only come from
    // this second call.
    EXPECT_EQ(Send(tx, ",false"), tx.GetHash().GetHex());
    EXPECT_TRUE(InRelayCache(tx.GetHash()));
    EXPECT_EQ(mempool.TxCount(), 1u);
}

TEST_F(SendRawTransactionTest, RefusalsAndTheirErrors)
{
    const CTransaction confirmed = FundedSpend(2 * COIN, COIN);
    // The transaction's own outputs are put into the coins, as if a block at height 5 contained
    // it. The command recognises a confirmed transaction by them.
    chain.tip->ModifyCoins(confirmed.GetHash())->FromTx(confirmed, 5);

    CMutableTransaction duplicate(FundedSpend(2 * COIN, COIN));
    // Repeating the input also spoils the signature, but the duplicate is found first, as the
    // expected message shows.
    duplicate.vin.push_back(duplicate.vin[0]);
    // No coin was ever added under this tag, so the input cannot be found.
    const CTransaction unknown = chain.Spend({COutPoint(TestPoolChain::Tag(4040), 0)}, COIN);
    // Pays 99 coins in fees. The transaction is otherwise valid, which the last call of the test
    // proves by sending the same one with high fees allowed.
    const CTransaction absurd = FundedSpend(100 * COIN, COIN);

    const std::string strHex = Quoted(EncodeTransactionHex(absurd));
    // The codes tell the cases apart: -27 for already confirmed, -26 for a rejection with a
    // reason, -25 for missing inputs or a refusal without one, and -22 for undecodable hex.
    const RPCErrorCase cases[] = {
        {"[" + Quoted(EncodeTransactionHex(confirmed)) + "]", -27, "transaction already in block chain"},
        {"[" + Quoted(EncodeTransactionHex(CTransaction(duplicate))) + "]", -26, "16: bad-txns-inputs-duplicate"},
        {"[" + Quoted(EncodeTransactionHex(unknown)) + "]", -25, "Missing inputs"},
        {"[" + strHex + "]", -25, "Transaction not accepted to the memory pool (see debug.log)"},
        {"[" + Quoted(EncodeTransactionHex(absurd) + "00") + "]", -22, "TX decode failed"},
        {"[\"zz\"]", -22, "TX decode failed"},
        {"[" + strHex + ",\"yes\"]", -3, "Expected type bool, got string"},
        {"[" + strHex + ",false,1]", -1, "JSON value is not a boolean as expected"},
    };
    for (const RPCErrorCase& c : cases)
        EXPECT_RPC_ERROR("sendrawtransaction", c.strParams, c.nCode, c.strMessage);
    // Counted before the final, accepted call, so it covers the whole table of refusals.
    EXPECT_EQ(mempool.TxCount(), 0u);
    EXPECT_EQ(RPCUsageOf("sendrawtransaction", "[" + strHex + ",true,true,true]"),
              "sendrawtransaction \"hexstring\" ( allowhighfees )");

    // Allowed, the absurd fee goes through.
    EXPECT_EQ(Send(absurd, ",true"), absurd.GetHash().GetHex());
}

// The masternode layer as far as "sendrawtransaction" asks it: the lock
// requests it was handed (what a request does: test/masternode/).
class CRecordedLockRequests : public CMasternodeInterface
{
public:
    std::vector<uint256> vTxids;
    void RequestInstantLock(const CTransaction& tx) override { vTxids.push_back(tx.GetHash()); }
};

TEST_F(SendRawTransactionTest, InstantLockRequestOnlyForAcceptedTransactions)
{
    CRecordedLockRequests requests;
    // The registered object is a local of this test, so the pointer is taken back at the end,
    // before the object goes out of scope.
    RegisterMasternodeInterface(&requests);
    const CTransaction refused = chain.Spend({COutPoint(TestPoolChain::Tag(4041), 0)}, COIN);
    // The third argument asks for an instant lock. Because the transaction is refused, neither the
    // peer nor the masternode layer may hear of it.
    EXPECT_RPC_ERROR("sendrawtransaction", "[" + Quoted(EncodeTransactionHex(refused)) + ",false,true]", -25,
                     "Missing inputs");
    EXPECT_EQ(QueuedToPeer(), 0u);
    EXPECT_TRUE(requests.vTxids.empty());

    const CTransaction tx = FundedSpend(2 * COIN, 2 * COIN - 10000);
    EXPECT_EQ(Send(tx, ",false,true"), tx.GetHash().GetHex());
    EXPECT_TRUE(mempool.HasTx(tx.GetHash()));
    // Comparing the whole list shows that exactly one request was made, and for the right
    // transaction.
    EXPECT_EQ(requests.vTxids, std::vector<uint256>{tx.GetHash()});
    RegisterMasternodeInterface(nullptr);
}
