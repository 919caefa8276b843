// Tests of base58 text, the checksum form, prefixed payloads and private-key
// texts.
#include "script/base58.h"

#include "consensus/chainparams.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes Text(const std::string& str)
{
    return Bytes(str.begin(), str.end());
}

} // namespace

TEST(Base58Test, EncodeAndDecode)
{
    // Each leading zero byte becomes one "1"; the rest is a number in base 58, where "1" is digit
    // 0 and "2" is digit 1. So 0x39 (57) is the last digit "z", and 0x3A (58) is 1 * 58 + 0,
    // written "21".
    const std::pair<Bytes, std::string> cases[] = {
        {Bytes(), ""},
        {Bytes{0x00}, "1"},
        {Bytes{0x00, 0x00, 0x01}, "112"},
        {Bytes{0x39}, "z"},
        {Bytes{0x3A}, "21"},
        {HexToBytes("0000287fb4cd"), "11233QC4"},
        {Text("Hello World!"), "2NEpo7TZRRrLZSi2U"},
        {Text("The quick brown fox jumps over the lazy dog."),
         "USm3fpXnKG5EUBx2ndxBDMPVciP5hGey2Jh4NDv6gmeo1LkMeiKrLJUUBk6Z"},
        {Bytes(32, 0xFF), "JEKNVnkbo3jma5nREBBJCDoXFVeKkD56V3xKrvRmWxFG"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeBase58(c.first), c.second);
        // The stale byte shows that a successful decode replaces the output, also when the result
        // is empty.
        Bytes decoded{0x99};
        ASSERT_TRUE(DecodeBase58(c.second, decoded)) << c.second;
        EXPECT_EQ(decoded, c.first) << c.second;
    }
}

TEST(Base58Test, WhiteSpaceAndInvalidCharacters)
{
    Bytes vch;
    EXPECT_TRUE(DecodeBase58(" 112 ", vch));
    EXPECT_EQ(vch, (Bytes{0x00, 0x00, 0x01}));
    // "2g" is 1 * 58 + 39 = 97, the letter a. Blanks are skipped at both ends only; "2 g" below is
    // refused.
    EXPECT_TRUE(DecodeBase58("\t\n 2g\r\v\f", vch));
    EXPECT_EQ(vch, Text("a"));
    EXPECT_TRUE(DecodeBase58("  ", vch));
    EXPECT_TRUE(vch.empty());

    for (const char* psz : {"11 2", "0", "l", "I", "O", "2g!", "2 g", "\xff"}) {
        // A refused text must leave the output as it was, unlike the checksum form, which empties
        // it. "\xff" is negative where char is signed, so a lookup by character needs an unsigned
        // index.
        Bytes kept{0x42};
        EXPECT_FALSE(DecodeBase58(psz, kept)) << psz;
        EXPECT_EQ(kept, Bytes{0x42}) << psz;
    }
    // A text object never decodes up to an embedded NUL only.
    EXPECT_FALSE(DecodeBase58(std::string("112\0"
                                          "2",
                                          5),
                              vch));
    // As a C string the same literal ends at the NUL, and only "112" is seen.
    EXPECT_TRUE(DecodeBase58("112\0"
                             "2",
                             vch));

    // Leading "1"s are zero bytes at linear cost; the digits after them are
    // bounded.
    const std::string strOnes(100000, '1');
    // 100000 zero bytes and the byte 0x01 from the "2" make 100001.
    ASSERT_TRUE(DecodeBase58(strOnes + "2", vch));
    EXPECT_EQ(vch.size(), 100001u);
    // "z" is not a leading "1", so all 5000 characters count towards the bound and one more is
    // refused.
    EXPECT_TRUE(DecodeBase58(std::string(5000, 'z'), vch));
    EXPECT_FALSE(DecodeBase58(std::string(5001, 'z'), vch));

    // The hex form has no separate failure flag: an empty result stands for a text that does not
    // decode, here because of the capital O.
    EXPECT_EQ(DecodeBase58ToHex("112"), "000001");
    EXPECT_EQ(DecodeBase58ToHex("11O"), "");
}

TEST(Base58Test, Checksum)
{
    const Bytes data = Text("checksum payload");
    const std::string str = EncodeBase58WithChecksum(data);
    Bytes decoded;
    ASSERT_TRUE(DecodeBase58WithChecksum(str, decoded));
    EXPECT_EQ(decoded, data);

    // Changing any one character breaks the checksum.
    for (size_t i = 0; i < str.size(); i++) {
        std::string changed = str;
        // The replacement always differs from the old character and is itself in the alphabet, so
        // the failure comes from the checksum and not from the character check. The payload is
        // fixed, so a chance match of the four checksum bytes cannot come and go between runs.
        changed[i] = changed[i] == '2' ? '3' : '2';
        Bytes out{0x01};
        EXPECT_FALSE(DecodeBase58WithChecksum(changed, out)) << i;
        EXPECT_TRUE(out.empty());
    }
    // Fewer than four bytes cannot hold a checksum.
    EXPECT_FALSE(DecodeBase58WithChecksum(EncodeBase58(Bytes{1, 2, 3}), decoded));
    EXPECT_TRUE(decoded.empty());
    // This one fails earlier, at the base58 step.
    EXPECT_FALSE(DecodeBase58WithChecksum("0", decoded));
    // The checksum of nothing decodes to nothing.
    ASSERT_TRUE(DecodeBase58WithChecksum(EncodeBase58WithChecksum(Bytes()), decoded));
    EXPECT_TRUE(decoded.empty());
}

TEST(Base58Test, PayloadOrderAndParsing)
{
    CBase58Payload a, b, c;
    const unsigned char data[2] = {0x10, 0x20};
    a.SetPrefixAndPayload(Bytes{0x01}, data, 2);
    // Here the third argument is an end pointer, not a length: the payload of b is the single byte
    // 0x10, while a holds both bytes.
    b.SetPrefixAndPayload(Bytes{0x01, 0x00}, data, data + 1);
    c.SetPrefixAndPayload(Bytes{0x01}, data, 1);
    // A shorter prefix that starts the longer one sorts first; then payloads.
    EXPECT_LT(a.CompareTo(b), 0);
    // Equal prefixes leave the decision to the payloads, and 10 sorts before 10 20.
    EXPECT_LT(c, a);
    EXPECT_GT(b, c);
    EXPECT_EQ(a, a);
    EXPECT_NE(a, c);

    CBase58Payload parsed;
    ASSERT_TRUE(parsed.SetString(b.ToString()));
    // One prefix byte by default: the split moves, the text stays.
    EXPECT_NE(parsed, b);
    // b is prefix 01 00 and payload 10. Parsed with one prefix byte it becomes 01 and 00 10: the
    // same bytes in a row and so the same text, but a different object. Only a caller who knows
    // the prefix length gets b back.
    EXPECT_EQ(parsed.ToString(), b.ToString());
    ASSERT_TRUE(parsed.SetString(b.ToString().c_str(), 2));
    EXPECT_EQ(parsed, b);
    // A failed parse empties the object; a text shorter than the prefix fails.
    EXPECT_FALSE(parsed.SetString(EncodeBase58WithChecksum(Bytes{0x01}).c_str(), 2));
    EXPECT_EQ(parsed, CBase58Payload());
    // Filled again first, so that the next failure has something to clear.
    ASSERT_TRUE(parsed.SetString(a.ToString()));
    EXPECT_FALSE(parsed.SetString("notbase58"));
    EXPECT_EQ(parsed, CBase58Payload());
}

TEST(Base58Test, SecretKeyTexts)
{
    SelectNetwork(CBaseChainParams::MAIN);
    for (bool fCompressed : {true, false}) {
        CKey key;
        key.GenerateNew(fCompressed);
        const CGorvaneSecret secret(key);
        ASSERT_TRUE(secret.IsValid());
        // CGorvaneSecret::ToString returns a SecureString and hides the base version; the
        // qualified call below reaches the base one, and both must give the same characters.
        const SecureString str = secret.ToString();
        EXPECT_EQ(std::string(str.c_str()), secret.CBase58Payload::ToString());

        CGorvaneSecret parsed;
        ASSERT_TRUE(parsed.SetString(str.c_str()));
        EXPECT_EQ(parsed.GetKey(), key);
        EXPECT_EQ(parsed.GetKey().IsCompressed(), fCompressed);
    }

    CKey key;
    key.GenerateNew(true);
    const std::vector<unsigned char>& vchPrefix = Params().Base58Prefix(CChainParams::SECRET_KEY);
    // Wraps a payload in the right prefix and a valid checksum, so that a refusal below can come
    // only from the payload's length or its last byte.
    auto text = [&](const Bytes& payload) {
        Bytes vch(vchPrefix);
        vch.insert(vch.end(), payload.begin(), payload.end());
        return EncodeBase58WithChecksum(vch);
    };
    // The payload is edited in place, so the checks depend on their order: 32 bytes plus 02, the
    // same with 01 (the mark of a compressed key), a 34th byte, then a cut to 31.
    Bytes payload(key.begin(), key.end());
    CGorvaneSecret secret;
    payload.push_back(0x02);
    EXPECT_FALSE(secret.SetString(text(payload))) << "33 bytes ending in 2";
    payload.back() = 0x01;
    EXPECT_TRUE(secret.SetString(text(payload)));
    payload.push_back(0x01);
    EXPECT_FALSE(secret.SetString(text(payload))) << "34 bytes";
    payload.resize(31);
    EXPECT_FALSE(secret.SetString(text(payload))) << "31 bytes";

    // A secret of zero decodes but gives an invalid key.
    EXPECT_TRUE(secret.SetString(text(Bytes(32, 0))));
    // SetString checks only the form of the text. Whether the secret is in range shows in the key,
    // so callers have to test GetKey().IsValid() as well.
    EXPECT_FALSE(secret.GetKey().IsValid());

    // A text of the test network is not valid while the main one is active.
    std::string strTest;
    SelectNetwork(CBaseChainParams::TESTNET);
    // The prefix is taken from the network active when the object is built, so the switch has to
    // come first.
    strTest = CGorvaneSecret(key).ToString().c_str();
    EXPECT_TRUE(secret.SetString(strTest));
    // The selection outlives the test, so each switch to the test network is undone before the
    // test ends.
    SelectNetwork(CBaseChainParams::MAIN);
    EXPECT_FALSE(secret.SetString(strTest));
}

TEST(Base58Test, Addresses)
{
    SelectNetwork(CBaseChainParams::MAIN);
    CKey key;
    key.GenerateNew(true);
    const CKeyID keyID = key.GetPubKey().GetID();
    const Bytes vchScript(5, OP_NOP);
    const CScriptID scriptID(CScript(vchScript.data(), vchScript.data() + vchScript.size()));

    const CGorvaneAddress keyAddress(keyID);
    ASSERT_TRUE(keyAddress.IsValid());
    EXPECT_EQ(keyAddress.Get(), CTxDestination(keyID));
    CKeyID gotKey;
    ASSERT_TRUE(keyAddress.GetKeyID(gotKey));
    EXPECT_EQ(gotKey, keyID);
    EXPECT_FALSE(keyAddress.IsScriptAddress());
    EXPECT_EQ(CGorvaneAddress(keyAddress.ToString()), keyAddress);

    const CGorvaneAddress scriptAddress(scriptID);
    ASSERT_TRUE(scriptAddress.IsValid());
    EXPECT_EQ(scriptAddress.Get(), CTxDestination(scriptID));
    EXPECT_FALSE(scriptAddress.GetKeyID(gotKey));
    // The refused call must not touch its output: gotKey still holds the value from the key
    // address.
    EXPECT_EQ(gotKey, keyID);
    EXPECT_TRUE(scriptAddress.IsScriptAddress());

    // No destination leaves the address unchanged.
    CGorvaneAddress address = keyAddress;
    EXPECT_FALSE(address.Set(CNoDestination()));
    EXPECT_EQ(address, keyAddress);

    // A payload of another size, or another prefix, is no address.
    const Bytes& vchPrefix = Params().Base58Prefix(CChainParams::PUBKEY_ADDRESS);
    Bytes vch(vchPrefix);
    // The prefix is right and the checksum valid, but 21 bytes follow where a hash has 20, so only
    // the size check can refuse it.
    vch.resize(vch.size() + 21, 0x01);
    const CGorvaneAddress wrongSize(EncodeBase58WithChecksum(vch));
    EXPECT_FALSE(wrongSize.IsValid());
    EXPECT_EQ(wrongSize.Get(), CTxDestination(CNoDestination()));
    EXPECT_FALSE(CGorvaneAddress("not an address").IsValid());

    // Test-network addresses are not valid on the main network.
    EXPECT_FALSE(keyAddress.IsValid(Params(CBaseChainParams::TESTNET)));
    SelectNetwork(CBaseChainParams::TESTNET);
    const std::string strTest = CGorvaneAddress(keyID).ToString();
    EXPECT_TRUE(CGorvaneAddress(strTest).IsValid());
    SelectNetwork(CBaseChainParams::MAIN);
    EXPECT_FALSE(CGorvaneAddress(strTest).IsValid());
    // An address that is not valid on the active network yields no destination, even though its
    // text and checksum are intact.
    EXPECT_EQ(CGorvaneAddress(strTest).Get(), CTxDestination(CNoDestination()));
}
