// Tests of the compressed output form: amount packing and the special and
// plain script forms, including damaged stored bytes.
#include "consensus/compressor.h"

#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

namespace {

// A point on the curve whose Y is odd.
const char* const pszOddKey = "04dad187ef46fdc1987a95479f4fc80515849166576d37adfce51c70b1f20e4ab56e6515ad6d375fb9de239fd"
                              "fa29f6eefef2250ecaf6e286ddeac4c891826311d";

std::string StoredHex(const CScript& script)
{
    CDataStream ss(SERTYPE_DISK, 3000000);
    CScript copy = script;
    ss << CScriptCompressor(copy);
    EXPECT_EQ(ss.size(), CScriptCompressor(copy).GetSerializeSize(SERTYPE_DISK, 3000000));
    return BytesToHex(ss.begin(), ss.end());
}

CScript ReadStored(const std::string& hex)
{
    CDataStream ss(HexToBytes(hex), SERTYPE_DISK, 3000000);
    CScript script;
    CScriptCompressor compr(script);
    ss >> compr;
    EXPECT_TRUE(ss.empty());
    return script;
}

} // namespace

TEST(CompressorTest, PackAmount)
{
    const std::pair<uint64_t, uint64_t> cases[] = {
        {0, 0},           {1, 1},           {9, 81},          {10, 2},
        {100000000, 9},   {150000000, 138}, {123456789, 1111111101}, {1234567890, 1111111102},
        {5000000000000ULL, 50000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PackAmount(c.first), c.second) << c.first;
        EXPECT_EQ(UnpackAmount(c.second), c.first) << c.second;
    }
    for (uint64_t n = 0; n < 100000; n++)
        ASSERT_EQ(UnpackAmount(PackAmount(n)), n);
    // Up to the largest money supply, in whole coins and in base units.
    for (uint64_t n = 1; n <= 60000000000000000ULL; n = n * 7 + 3) {
        ASSERT_EQ(UnpackAmount(PackAmount(n)), n);
        if (n <= 600000000) ASSERT_EQ(UnpackAmount(PackAmount(n * 100000000)), n * 100000000);
    }
}

TEST(CompressorTest, SpecialScripts)
{
    const std::vector<unsigned char> hash20(20, 0xab);
    const CScript p2kh = CScript() << OP_DUP << OP_HASH160 << hash20 << OP_EQUALVERIFY << OP_CHECKSIG;
    EXPECT_EQ(StoredHex(p2kh), "00" + BytesToHex(hash20));
    EXPECT_EQ(ReadStored(StoredHex(p2kh)), p2kh);

    const CScript p2sh = CScript() << OP_HASH160 << hash20 << OP_EQUAL;
    EXPECT_EQ(StoredHex(p2sh), "01" + BytesToHex(hash20));
    EXPECT_EQ(ReadStored(StoredHex(p2sh)), p2sh);

    std::vector<unsigned char> compressed(33, 0x5a);
    compressed[0] = 0x03;
    const CScript p2pkCompressed = CScript() << compressed << OP_CHECKSIG;
    EXPECT_EQ(StoredHex(p2pkCompressed), BytesToHex(compressed));
    EXPECT_EQ(ReadStored(StoredHex(p2pkCompressed)), p2pkCompressed);

    // Uncompressed: X and the parity of Y; rebuilt from the curve.
    const std::vector<unsigned char> key = HexToBytes(pszOddKey);
    const CScript p2pk = CScript() << key << OP_CHECKSIG;
    EXPECT_EQ(StoredHex(p2pk), "05" + BytesToHex(key.begin() + 1, key.begin() + 33));
    EXPECT_EQ(ReadStored(StoredHex(p2pk)), p2pk);
}

TEST(CompressorTest, PlainScripts)
{
    // Off the curve: kept whole behind VarLenInt(67 + 6).
    std::vector<unsigned char> offCurve = HexToBytes(pszOddKey);
    offCurve[40] ^= 1;
    const CScript p2pkOff = CScript() << offCurve << OP_CHECKSIG;
    EXPECT_EQ(StoredHex(p2pkOff), "49" + BytesToHex(p2pkOff));
    EXPECT_EQ(ReadStored(StoredHex(p2pkOff)), p2pkOff);

    // One byte too long for pay-to-key-hash.
    CScript lookalike = CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(20, 1) << OP_EQUALVERIFY
                                  << OP_CHECKSIG;
    lookalike.push_back(OP_NOP);
    EXPECT_EQ(StoredHex(lookalike), "20" + BytesToHex(lookalike));
    EXPECT_EQ(ReadStored(StoredHex(lookalike)), lookalike);

    EXPECT_EQ(StoredHex(CScript()), "06");
    EXPECT_TRUE(ReadStored("06").empty());

    // A long script needs a two-byte VarLenInt: 200 + 6 = 206 is 80 4e.
    CScript big;
    big.insert(big.end(), 200, OP_NOP);
    EXPECT_EQ(StoredHex(big).substr(0, 4), "804e");
    EXPECT_EQ(ReadStored(StoredHex(big)), big);
}

TEST(CompressorTest, DamagedStoredScripts)
{
    // X not on the curve: the script stays empty.
    EXPECT_TRUE(ReadStored("04" + std::string(64, '0')).empty());
    EXPECT_TRUE(ReadStored("05" + std::string(64, 'f')).empty());

    const std::string cases[] = {
        "00" + std::string(38, '1'), // payload cut short
        "0a0102",                    // plain script cut short
        "8fffffff7f",                // a length near 2^32 with no data
        "ffffffffff7f",              // a length past 32 bits
    };
    for (const std::string& hex : cases) {
        CDataStream ss(HexToBytes(hex), SERTYPE_DISK, 3000000);
        CScript script;
        CScriptCompressor compr(script);
        EXPECT_THROW(ss >> compr, std::ios_base::failure) << hex;
    }
}

TEST(CompressorTest, CompressedOutputRoundTrip)
{
    const CTxOut txout(150000000, CScript() << OP_HASH160 << std::vector<unsigned char>(20, 7) << OP_EQUAL);
    CDataStream ss(SERTYPE_DISK, 3000000);
    ss << CCompressedOutput(txout);
    // VarLenInt(138) = 80 0a, then the script-hash form.
    EXPECT_EQ(BytesToHex(ss.begin(), ss.begin() + 3), "800a01");
    EXPECT_EQ(ss.size(), CCompressedOutput(txout).GetSerializeSize(SERTYPE_DISK, 3000000));
    CTxOut read;
    CCompressedOutput compr(read);
    ss >> compr;
    EXPECT_EQ(read, txout);

    // A packed amount whose unpacking overflows is damage: refused, since the
    // value read would be written back as another amount.
    const std::string cases[] = {"aeaeaeaeac00", "80fefefefefefefefe7f"};
    for (const std::string& hex : cases) {
        CDataStream damaged(HexToBytes(hex + "06"), SERTYPE_DISK, 3000000);
        EXPECT_THROW(damaged >> compr, std::ios_base::failure) << hex;
    }
}
