// Tests of base58 text, the checksum form, prefixed payloads and private-key
// texts.
#include "base58.h"

#include "chainparams.h"
#include "utilstrencodings.h"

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
    EXPECT_TRUE(DecodeBase58("\t\n 2g\r\v\f", vch));
    EXPECT_EQ(vch, Text("a"));
    EXPECT_TRUE(DecodeBase58("  ", vch));
    EXPECT_TRUE(vch.empty());

    for (const char* psz : {"11 2", "0", "l", "I", "O", "2g!", "2 g", "\xff"}) {
        Bytes kept{0x42};
        EXPECT_FALSE(DecodeBase58(psz, kept)) << psz;
        EXPECT_EQ(kept, Bytes{0x42}) << psz;
    }
    // A text object never decodes up to an embedded NUL only.
    EXPECT_FALSE(DecodeBase58(std::string("112\0"
                                          "2",
                                          5),
                              vch));
    EXPECT_TRUE(DecodeBase58("112\0"
                             "2",
                             vch));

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
        changed[i] = changed[i] == '2' ? '3' : '2';
        Bytes out{0x01};
        EXPECT_FALSE(DecodeBase58WithChecksum(changed, out)) << i;
        EXPECT_TRUE(out.empty());
    }
    // Fewer than four bytes cannot hold a checksum.
    EXPECT_FALSE(DecodeBase58WithChecksum(EncodeBase58(Bytes{1, 2, 3}), decoded));
    EXPECT_TRUE(decoded.empty());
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
    b.SetPrefixAndPayload(Bytes{0x01, 0x00}, data, data + 1);
    c.SetPrefixAndPayload(Bytes{0x01}, data, 1);
    // A shorter prefix that starts the longer one sorts first; then payloads.
    EXPECT_LT(a.CompareTo(b), 0);
    EXPECT_LT(c, a);
    EXPECT_GT(b, c);
    EXPECT_EQ(a, a);
    EXPECT_NE(a, c);

    CBase58Payload parsed;
    ASSERT_TRUE(parsed.SetString(b.ToString()));
    // One prefix byte by default: the split moves, the text stays.
    EXPECT_NE(parsed, b);
    EXPECT_EQ(parsed.ToString(), b.ToString());
    ASSERT_TRUE(parsed.SetString(b.ToString().c_str(), 2));
    EXPECT_EQ(parsed, b);
    // A failed parse empties the object; a text shorter than the prefix fails.
    EXPECT_FALSE(parsed.SetString(EncodeBase58WithChecksum(Bytes{0x01}).c_str(), 2));
    EXPECT_EQ(parsed, CBase58Payload());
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
    auto text = [&](const Bytes& payload) {
        Bytes vch(vchPrefix);
        vch.insert(vch.end(), payload.begin(), payload.end());
        return EncodeBase58WithChecksum(vch);
    };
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
    EXPECT_FALSE(secret.GetKey().IsValid());

    // A text of the test network is not valid while the main one is active.
    std::string strTest;
    SelectNetwork(CBaseChainParams::TESTNET);
    strTest = CGorvaneSecret(key).ToString().c_str();
    EXPECT_TRUE(secret.SetString(strTest));
    SelectNetwork(CBaseChainParams::MAIN);
    EXPECT_FALSE(secret.SetString(strTest));
}
