// Tests of the text forms: the script language and its compact writer, hex
// and hash values, and transactions and blocks given as hex, including
// damaged and oversized input.
#include "consensus/core_io.h"

#include "consensus/block.h"
#include "consensus/chainparams.h"
#include "consensus/transaction.h"
#include "script/base58.h"
#include "script/key.h"
#include "script/script.h"
#include "script/standard.h"
#include "test/util/block_fixtures.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>
#include <univalue.h>

namespace {

std::string ScriptHex(const std::string& text) { return BytesToHex(ParseScriptText(text)); }

// Gives the network form, so a signature, when there is one, comes at the end; the cuts made in
// the block test count on that.
std::string BlockHex(const CBlock& block)
{
    CDataStream ss(SERTYPE_NETWORK, 70950);
    ss << block;
    return BytesToHex(ss.begin(), ss.end());
}

} // namespace

TEST(CoreIoTest, ParseScriptText)
{
    // Numbers from -1 to 16 become single opcodes; others are pushed as little-endian bytes with a
    // sign bit: 1000 is 02 e803 and -2 is 01 82. A number too large for 64 bits is clamped to the
    // maximum. Hex after 0x is copied raw with no push prefix, while quoted text is pushed with
    // its length.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {" \t\n  ", ""},
        {"1 2 ADD", "515293"},
        {"1 2 OP_ADD", "515293"},
        {"-1", "4f"},
        {"-2", "0182"},
        {"0", "00"},
        {"-", "00"},
        {"-0", "00"},
        {"16", "60"},
        {"17", "0111"},
        {"1000", "02e803"},
        {"99999999999999999999", "08ffffffffffffff7f"},
        {"0x00", "00"},
        {"0x76a9", "76a9"},
        {"'abc'", "03616263"},
        {"''", "00"},
        {"NOP10 RESERVED OP_RESERVED", "b95050"},
        {"DUP  HASH160\t0x14 0x0102030405060708090a0b0c0d0e0f1011121314\nEQUALVERIFY CHECKSIG",
         "76a9140102030405060708090a0b0c0d0e0f101112131488ac"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptHex(c.first), c.second) << c.first;

    // Names are case-sensitive and small numbers have no OP_ spelling. Blanks split words even
    // inside quotes, so 'a b' falls into two broken ones, and a carriage return is no separator.
    const std::string errors[] = {"add", "OP_1", "0x", "0x123", "0X00", "0xzz", "'a b'", "'", "1 BOGUS", "2\r",
                                  "OP_INVALIDOPCODE", "PUSHDATA1"};
    for (const std::string& text : errors) {
        try {
            ParseScriptText(text);
            // ADD_FAILURE records the miss and lets the loop go on to the remaining texts, where
            // FAIL would leave the test.
            ADD_FAILURE() << "parsed " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "script parse error") << text;
        }
    }
}

TEST(CoreIoTest, FormatScriptText)
{
    // A push is written as two hex words, its prefix and its data: 03010203 becomes 0x03 0x010203.
    // A push whose data is cut short, as in 0201, stays one raw word, and opcodes such as b0, 50
    // and ba appear as hex instead of names.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"4c", "0x4c"},
        {"b0b1", "0xb0 0xb1"},
        {"4f0060", "-1 0 16"},
        {"03010203", "0x03 0x010203"},
        {"4c00", "0x4c00"},
        {"50", "0x50"},
        {"ba", "0xba"},
        {"0201", "0x0201"},
        {"76a9140102030405060708090a0b0c0d0e0f101112131488ac",
         "DUP HASH160 0x14 0x0102030405060708090a0b0c0d0e0f1011121314 EQUALVERIFY CHECKSIG"},
    };
    for (const auto& c : cases) {
        const std::vector<unsigned char> bytes = HexToBytes(c.first);
        // Building from a byte range keeps the bytes as they are; streaming the vector with <<
        // would wrap them in a push.
        EXPECT_EQ(FormatScriptText(CScript(bytes.data(), bytes.data() + bytes.size())), c.second) << c.first;
    }

    CScript big;
    big << std::vector<unsigned char>(300, 0xaa);
    // 300 bytes need the two-byte length form: 4d, then 300 = 012c hex in little-endian order, 2c
    // 01.
    EXPECT_EQ(FormatScriptText(big).substr(0, 9), "0x4d2c01 ");

    // The text reads back as the same script.
    const CScript samples[] = {
        big,
        CScript() << OP_1 << OP_16 << OP_MINUS1 << OP_0 << OP_CHECKMULTISIG << OP_NOP10,
        CScript() << std::vector<unsigned char>(20, 0x33) << OP_EQUAL,
    };
    // The round trip works because the parser copies hex words raw, so a prefix word and a data
    // word join up into the original push again.
    for (const CScript& script : samples)
        EXPECT_EQ(ParseScriptText(FormatScriptText(script)), script);
}

TEST(CoreIoTest, HashAndHexValues)
{
    const std::string hex64 = "00000000000000000000000000000000000000000000000000000000000000ff";
    EXPECT_EQ(ParseHashString(hex64, "txid"), uint256(0xff));
    // A short string is read as a number with its last digits lowest, not as leading bytes.
    // ParseHexValue below keeps the bytes in written order instead.
    EXPECT_EQ(ParseHashString("0102", "txid"), uint256(0x0102));
    EXPECT_EQ(ParseHashValue(UniValue(hex64), "txid"), uint256(0xff));
    EXPECT_EQ(ParseHexValue(UniValue("00ff"), "data"), std::vector<unsigned char>({0x00, 0xff}));

    const struct {
        std::string text;
    } bad[] = {{"0"}, {"0x" + hex64}, {""}, {"zz"}};
    for (const auto& b : bad) {
        try {
            ParseHashString(b.text, "blockhash");
            ADD_FAILURE() << b.text;
        } catch (const std::runtime_error& e) {
            // The message must carry both the caller's field name and the rejected text, since
            // that is how a user finds the wrong argument.
            EXPECT_EQ(std::string(e.what()), "blockhash must be hexadecimal string (not '" + b.text + "')");
        }
    }
    try {
        // A value that is not a string is handled as empty text, so the message shows '' and not
        // the number.
        ParseHexValue(UniValue(5), "data");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "data must be hexadecimal string (not '')");
    }
    EXPECT_THROW(ParseHashValue(UniValue(UniValue::VOBJ), "x"), std::runtime_error);
}

TEST(CoreIoTest, TransactionHexRoundTrip)
{
    const CTransaction tx = MakeSpend(uint256(42), 3, 2);
    const std::string hex = EncodeTransactionHex(tx);
    EXPECT_EQ(hex.size(), 2 * tx.GetSerializeSize(SERTYPE_NETWORK, 70950));

    CTransaction read;
    ASSERT_TRUE(DecodeTransactionHex(read, hex));
    EXPECT_EQ(read.GetHash(), tx.GetHash());
    ASSERT_TRUE(DecodeTransactionHex(read, hex + "00")); // trailing bytes are ignored
    EXPECT_EQ(read.GetHash(), tx.GetHash());

    // A compact size starting with fe is followed by four little-endian bytes, so feffffff01
    // claims 33554431 inputs; substr(10) skips the original version and one-byte count. In the
    // last case 72 zeros fill the 32-byte hash and 4-byte index, then fdffff announces 65535
    // script bytes that don't follow.
    const std::string bad[] = {
        "",
        hex.substr(0, hex.size() - 2),            // truncated
        hex + "0",                                // odd length
        "zz" + hex.substr(2),                     // not hex
        "01000000" "fe00000002",                  // input count past the limit
        "01000000" "feffffff01" + hex.substr(10), // huge input count, little data
        "01000000" "01" + std::string(72, '0') + "fdffff", // script length, no script
    };
    for (const std::string& h : bad) {
        // A new object per case keeps one failed decode from influencing the next.
        CTransaction t;
        EXPECT_FALSE(DecodeTransactionHex(t, h)) << h.substr(0, 40);
    }
}

TEST(CoreIoTest, BlockHex)
{
    const CBlock pow = MakeBlock(2);
    CBlock read;
    ASSERT_TRUE(DecodeBlockHex(read, BlockHex(pow)));
    EXPECT_EQ(read.GetHash(), pow.GetHash());
    ASSERT_EQ(read.vtx.size(), 3u);
    EXPECT_EQ(read.vtx[2].GetHash(), pow.vtx[2].GetHash());
    EXPECT_TRUE(read.vchBlockSig.empty());

    CBlock pos = MakeBlock(0);
    pos.vtx.push_back(MakeCoinstake(uint256(1), 0, CScript() << OP_1));
    pos.vchBlockSig = std::vector<unsigned char>(70, 0x30);
    const std::string hex = BlockHex(pos);
    ASSERT_TRUE(DecodeBlockHex(read, hex));
    EXPECT_EQ(read.vchBlockSig, pos.vchBlockSig);
    // 142 digits are 71 bytes: the 70 signature bytes and their one-byte length.
    EXPECT_FALSE(DecodeBlockHex(read, hex.substr(0, hex.size() - 142))); // cut before the signature
    EXPECT_FALSE(DecodeBlockHex(read, hex.substr(0, 158)));              // header only, less a byte
    // 160 digits are the whole 80-byte header. The count fe00002000 then claims 2097152
    // transactions, and decoding has to fail when the data runs out.
    EXPECT_FALSE(DecodeBlockHex(read, hex.substr(0, 160) + "fe00002000")); // 2M transactions, no data
    EXPECT_FALSE(DecodeBlockHex(read, "xyz"));
}

namespace {

// A null block hash, the default, leaves the blockhash key out; the key lists in the tests below
// depend on that.
UniValue TxJson(const CTransaction& tx, const uint256& hashBlock = uint256())
{
    UniValue entry(UniValue::VOBJ);
    TransactionToJson(tx, hashBlock, entry);
    return entry;
}

} // namespace

TEST(CoreIoTest, ScriptPubKeyToJson)
{
    // Address prefixes come from the globally selected network, so it must be set before any
    // address is formed.
    SelectNetwork(CBaseChainParams::MAIN);
    std::vector<CPubKey> keys;
    for (int i = 0; i < 3; i++) {
        CKey key;
        // The middle key is uncompressed and the others compressed, so the multisig script mixes
        // both lengths. The keys are random, so expected addresses are computed from them and not
        // written out.
        key.GenerateNew(i != 1);
        keys.push_back(key.GetPubKey());
    }
    UniValue multisig(UniValue::VOBJ);
    ScriptPubKeyToJson(BuildMultisigScript(2, keys), multisig, true);
    EXPECT_EQ(multisig["reqSigs"].get_int(), 2);
    EXPECT_EQ(multisig["type"].get_str(), "multisig");
    ASSERT_EQ(multisig["addresses"].size(), 3u);
    EXPECT_EQ(multisig["addresses"][1].get_str(), CGorvaneAddress(CTxDestination(keys[1].GetID())).ToString());
    // The order of the keys is part of the expected form, not just their presence.
    EXPECT_EQ(multisig.getKeys(), std::vector<std::string>({"asm", "hex", "reqSigs", "type", "addresses"}));

    UniValue data(UniValue::VOBJ);
    const CScript nulldata = CScript() << OP_RETURN << std::vector<unsigned char>(4, 0xee);
    ScriptPubKeyToJson(nulldata, data, false);
    // With the last argument false there is no hex key, and a data output has neither addresses
    // nor a signature count.
    EXPECT_EQ(data.getKeys(), std::vector<std::string>({"asm", "type"}));
    EXPECT_EQ(data["type"].get_str(), "nulldata");
    EXPECT_EQ(data["asm"].get_str(), nulldata.ToString());

    UniValue p2kh(UniValue::VOBJ);
    ScriptPubKeyToJson(ScriptForDestination(keys[0].GetID()), p2kh, true);
    EXPECT_EQ(p2kh["type"].get_str(), "pubkeyhash");
    EXPECT_EQ(p2kh["addresses"][0].get_str().substr(0, 1), "N"); // main prefix 53
    EXPECT_EQ(p2kh["hex"].get_str(), BytesToHex(ScriptForDestination(keys[0].GetID())));
}

TEST(CoreIoTest, TransactionToJson)
{
    SelectNetwork(CBaseChainParams::MAIN);
    CMutableTransaction mtx;
    // The extremes test signedness: the version must stay -1, while lock time and output index
    // must come out as 4294967295 and not as -1.
    mtx.nVersion = -1;
    mtx.nLockTime = 4294967295u;
    // The index is the one a coinbase input carries, but the hash is not null, so the input must
    // still be written with txid and vout.
    mtx.vin.emplace_back(uint256(9), 4294967295u, CScript() << OP_1, 0);
    const CAmount values[] = {100000000, 50000000, 1234567890, 0};
    for (CAmount v : values)
        mtx.vout.emplace_back(v, CScript() << OP_1);
    const CTransaction tx(mtx);

    const UniValue entry = TxJson(tx);
    EXPECT_EQ(entry.getKeys(), std::vector<std::string>({"txid", "version", "locktime", "vin", "vout", "hex"}));
    EXPECT_EQ(entry["txid"].get_str(), tx.GetHash().GetHex());
    EXPECT_EQ(entry["version"].get_int(), -1);
    EXPECT_EQ(entry["locktime"].get_int64(), 4294967295LL);
    const UniValue& in = entry["vin"][0];
    EXPECT_EQ(in.getKeys(), std::vector<std::string>({"txid", "vout", "scriptSig", "sequence"}));
    EXPECT_EQ(in["vout"].get_int64(), 4294967295LL);
    EXPECT_EQ(in["sequence"].get_int64(), 0);
    EXPECT_EQ(in["scriptSig"]["hex"].get_str(), "51");

    // Amounts are written as their decimal text.
    const std::string json = entry.write();
    // The closing comma pins the end of the number. Amounts keep at least two decimals and drop
    // further trailing zeros: 1234567890 base units are 12.3456789.
    EXPECT_NE(json.find("\"value\":1.00,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"value\":0.50,"), std::string::npos);
    EXPECT_NE(json.find("\"value\":12.3456789,"), std::string::npos);
    EXPECT_NE(json.find("\"value\":0.00,"), std::string::npos);
    EXPECT_EQ(entry["vout"][2]["n"].get_int(), 2);

    // The hex decodes back to the same transaction.
    CTransaction read;
    ASSERT_TRUE(DecodeTransactionHex(read, entry["hex"].get_str()));
    EXPECT_EQ(read.GetHash(), tx.GetHash());
    // Equal text shows that the hex field loses nothing the JSON reports.
    EXPECT_EQ(TxJson(read).write(), json);

    const UniValue inBlock = TxJson(tx, uint256(5));
    EXPECT_EQ(inBlock["blockhash"].get_str(), uint256(5).GetHex());

    const UniValue coinbase = TxJson(MakeCoinbase(3));
    // A coinbase has no earlier output to name, so txid, vout and scriptSig give way to a single
    // coinbase key.
    EXPECT_EQ(coinbase["vin"][0].getKeys(), std::vector<std::string>({"coinbase", "sequence"}));
    EXPECT_EQ(coinbase["vin"][0]["sequence"].get_int64(), 4294967295LL);
}

TEST(CoreIoTest, BlockTransactionsRoundTripThroughTextForms)
{
    SelectNetwork(CBaseChainParams::REGTEST);
    // Params() refers to the network selected last, so the genesis block has to be fetched after
    // SelectNetwork.
    const CBlock& genesis = Params().GenesisBlock();
    CBlock read;
    ASSERT_TRUE(DecodeBlockHex(read, BlockHex(genesis)));
    EXPECT_EQ(read.GetHash(), Params().HashGenesisBlock());
    for (const CTransaction& tx : read.vtx) {
        const UniValue entry = TxJson(tx, read.GetHash());
        CTransaction again;
        // Goes block to JSON to transaction, so the hash compared next has passed through two
        // separate hex encodings.
        ASSERT_TRUE(DecodeTransactionHex(again, entry["hex"].get_str()));
        EXPECT_EQ(again.GetHash(), tx.GetHash());
        EXPECT_EQ(entry["vout"][0]["scriptPubKey"]["type"].get_str(), "pubkey");
        for (const CTxOut& txout : tx.vout)
            EXPECT_EQ(ParseScriptText(FormatScriptText(txout.scriptPubKey)), txout.scriptPubKey);
    }
}
