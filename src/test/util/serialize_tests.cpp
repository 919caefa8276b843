// Tests of the serialization rules: compact sizes, variable-length integers,
// containers, field wrappers, the one-routine field list and size counting.
#include "util/serialize.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"

#include "test/util/stream_failure.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Pins the byte formats by writing values to an in-memory stream, comparing the bytes as hex text
// and, in many cases, reading them back from the same stream. Malformed input goes the other way:
// hex text becomes a stream, and the failure text of the read is checked. Reading consumes bytes,
// so hex and size checks come before the read. CRecord does the same for a type whose single
// routine serves writing, reading and size counting.
std::string Hex(const CDataStream& ss)
{
    return BytesToHex(ss.begin(), ss.end());
}

CDataStream FromHex(const std::string& str)
{
    return CDataStream(HexToBytes(str), SERTYPE_NETWORK, 70950);
}


// A record that lists its fields once; the hash form leaves out nTime and
// a reader recomputes a derived field.
struct CRecord {
    int32_t nVersion = 1;
    uint32_t nTime = 0;
    std::string strName;
    std::vector<unsigned char> vchData;
    uint64_t nHeight = 0;
    bool fRead = false;

    ADD_SERIALIZE_METHODS

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        // The order of these lines is the byte layout, so moving one changes the format for writer
        // and reader alike.
        READWRITE(nVersion);
        if (!(nSerType & SERTYPE_HASH)) READWRITE(nTime);
        READWRITE(BoundedString(strName, 8));
        READWRITE(vchData);
        READWRITE(VARINT(nHeight));
        if (ser_action.ForRead()) fRead = true;
    }
};

} // namespace

TEST(SerializeTest, CompactSizeEncodings)
{
    // The values sit on both sides of each change of form: 252 is the last single byte, 253 needs
    // the fd marker and two bytes, 0x10000 the fe marker and four, 0x100000000 the ff marker and
    // eight.
    const struct {
        uint64_t n;
        const char* szHex;
    } cases[] = {
        {0, "00"},
        {252, "fc"},
        {253, "fdfd00"},
        {0xFFFF, "fdffff"},
        {0x10000, "fe00000100"},
        {0xFFFFFFFFu, "feffffffff"},
        {0x100000000ULL, "ff0000000001000000"},
    };
    for (const auto& c : cases) {
        CDataStream ss(SERTYPE_NETWORK, 70950);
        WriteCompactSize(ss, c.n);
        EXPECT_EQ(Hex(ss), c.szHex) << c.n;
        EXPECT_EQ(GetSizeOfCompactSize(c.n), ss.size()) << c.n;
        CSerializedSizeCounter counter(SERTYPE_NETWORK, 70950);
        WriteCompactSize(counter, c.n);
        EXPECT_EQ(counter.size(), ss.size());
        // The reader refuses lengths above MAX_SIZE, so the last two cases check only the writer
        // and the size functions.
        if (c.n <= MAX_SIZE) {
            EXPECT_EQ(ReadCompactSize(ss), c.n);
            EXPECT_TRUE(ss.empty());
        }
    }
}

TEST(SerializeTest, CompactSizeReadErrors)
{
    // Little-endian 0x02000000 is exactly MAX_SIZE, so the limit itself is accepted; fe01000002 in
    // the table below is one more and fails.
    CDataStream ssMax = FromHex("fe00000002");
    EXPECT_EQ(ReadCompactSize(ssMax), MAX_SIZE);
    // The first three use a wider form than the value needs: fdfc00 holds 252, which fits one
    // byte. Then come lengths over the limit, and last, input that ends too soon.
    const struct {
        const char* szHex;
        const char* szError;
    } cases[] = {
        {"fdfc00", "non-canonical ReadCompactSize()"},
        {"feffff0000", "non-canonical ReadCompactSize()"},
        {"ffffffffff00000000", "non-canonical ReadCompactSize()"},
        {"fe01000002", "ReadCompactSize() : size too large"},
        {"ff0000000001000000", "ReadCompactSize() : size too large"},
        {"ffffffffffffffffff", "ReadCompactSize() : size too large"},
        {"fd01", "CDataStream::read() : end of data"},
        {"", "CDataStream::read() : end of data"},
    };
    for (const auto& c : cases) {
        CDataStream ss = FromHex(c.szHex);
        const std::string strError = StreamFailureText([&] { ReadCompactSize(ss); });
        // Only the prefix is compared, because what() may carry more text after the message. If
        // nothing is thrown, the text is empty and the check fails.
        EXPECT_TRUE(StartsWith(strError, c.szError)) << c.szHex << ": " << strError;
    }
    // The peer-message loop matches these words inside the text.
    CDataStream ss = FromHex("ff0000000001000000");
    EXPECT_NE(StreamFailureText([&] { ReadCompactSize(ss); }).find("size too large"), std::string::npos);
}

TEST(SerializeTest, VarIntegerEncodings)
{
    // Seven bits per byte, highest group first, with the top bit set on all but the last byte.
    // Each continuing byte also adds one, so no value has two encodings: ff7f reads as (127 + 1) *
    // 128 + 127 = 16511, and 808000 as ((0 + 1) * 128 + 0 + 1) * 128 = 16512.
    const struct {
        uint64_t n;
        const char* szHex;
    } cases[] = {
        {0, "00"},
        {127, "7f"},
        {128, "8000"},
        {255, "807f"},
        {16511, "ff7f"},
        {16512, "808000"},
        {0xFFFFFFFFFFFFFFFFULL, "80fefefefefefefefe7f"},
    };
    for (const auto& c : cases) {
        CDataStream ss(SERTYPE_DISK, 3000000);
        WriteVarInteger(ss, c.n);
        EXPECT_EQ(Hex(ss), c.szHex) << c.n;
        EXPECT_EQ(GetSizeOfVarInteger(c.n), ss.size()) << c.n;
        EXPECT_EQ(ReadVarInteger(ss), c.n);
        EXPECT_TRUE(ss.empty());
    }
    // A signed field round-trips, negatives included, through VARINT().
    for (const int32_t n : {0, 1, 300, -1, INT32_MIN, INT32_MAX}) {
        CDataStream ss(SERTYPE_DISK, 3000000);
        ss << VARINT(n);
        // Starts at a value missing from the list, so a read that stored nothing would be caught.
        int32_t nBack = 12345;
        ss >> VARINT(nBack);
        EXPECT_EQ(nBack, n);
    }
    // More groups than the type holds is corrupt data, not a wrapped value.
    CDataStream ssLong = FromHex("80808080808080808080808000");
    EXPECT_TRUE(StartsWith(StreamFailureText([&] { ReadVarInteger(ssLong); }), "ReadVarInteger() : size too large"));
    // Decodes to 4,565,516,415, above the uint32_t maximum of 4,294,967,295.
    CDataStream ss32 = FromHex("8fffffff7f");
    EXPECT_TRUE(StartsWith(StreamFailureText([&] { ReadVarInteger<CDataStream, uint32_t>(ss32); }),
                           "ReadVarInteger() : size too large"));
    CDataStream ssShort = FromHex("80");
    EXPECT_TRUE(StartsWith(StreamFailureText([&] { ReadVarInteger(ssShort); }), "CDataStream::read() : end of data"));
}

TEST(SerializeTest, BasicValuesAreLittleEndian)
{
    CDataStream ss(SERTYPE_NETWORK, 70950);
    ss << int8_t{-1} << uint16_t{0x0102} << int32_t{-2} << uint64_t{0x0102030405060708ULL} << true << false;
    ss << 1.0f << 1.0;
    // The adjacent literals join into one string, split here by field. 1.0f has the bit pattern
    // 3f800000 and so appears as 0000803f.
    EXPECT_EQ(Hex(ss), "ff" "0201" "feffffff" "0807060504030201" "01" "00" "0000803f" "000000000000f03f");
    int8_t a;
    uint16_t b;
    int32_t c;
    uint64_t d;
    bool e, f;
    float g;
    double h;
    ss >> a >> b >> c >> d >> e >> f >> g >> h;
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 0x0102);
    EXPECT_EQ(c, -2);
    EXPECT_EQ(d, 0x0102030405060708ULL);
    EXPECT_TRUE(e);
    EXPECT_FALSE(f);
    EXPECT_EQ(g, 1.0f);
    EXPECT_EQ(h, 1.0);
    EXPECT_TRUE(ss.empty());

    // Any non-zero byte reads as true.
    CDataStream ssBool = FromHex("02");
    bool fBool = false;
    ssBool >> fBool;
    EXPECT_TRUE(fBool);
}

TEST(SerializeTest, StringsVectorsAndSizes)
{
    std::vector<unsigned char> vch;
    EXPECT_EQ(GetSerializeSize(vch, SERTYPE_NETWORK, 70950), 1u);
    vch.resize(253, 0xAB);
    EXPECT_EQ(GetSerializeSize(vch, SERTYPE_NETWORK, 70950), 256u);

    CDataStream ss(SERTYPE_NETWORK, 70950);
    const std::vector<uint32_t> v32 = {1, 0x01020304};
    const std::vector<std::string> vstr = {"ab", ""};
    ss << std::string("abc") << v32 << vstr;
    EXPECT_EQ(Hex(ss), "03616263" "02" "01000000" "04030201" "02" "026162" "00");
    EXPECT_EQ(GetSerializeSize(vstr, SERTYPE_NETWORK, 70950), 5u);
    std::string str = "old";
    // The targets start with other contents to show that reading replaces them instead of
    // appending.
    std::vector<uint32_t> v32Back = {9, 9, 9};
    std::vector<std::string> vstrBack = {"x"};
    ss >> str >> v32Back >> vstrBack;
    EXPECT_EQ(str, "abc");
    EXPECT_EQ(v32Back, v32);
    EXPECT_EQ(vstrBack, vstr);

    // Fixed-size byte arrays carry no length.
    unsigned char magic[4] = {0xde, 0xad, 0xbe, 0xef};
    CDataStream ssMagic(SERTYPE_NETWORK, 70950);
    ssMagic << magic << RawBytes("xy", 2);
    EXPECT_EQ(Hex(ssMagic), "deadbeef7879");
}

TEST(SerializeTest, ForgedCountsAllocateInBoundedSteps)
{
    // 33,554,432 bytes announced, 10 present.
    CDataStream ss = FromHex("fe00000002" "00112233445566778899");
    std::vector<unsigned char> vch;
    // The announced count equals MAX_SIZE, so it passes the length limit and only the missing data
    // stops the read. The capacity check shows that memory was not reserved for the whole count up
    // front.
    EXPECT_TRUE(StartsWith(StreamFailureText([&] { ss >> vch; }), "CDataStream::read() : end of data"));
    EXPECT_LE(vch.capacity(), MAX_VECTOR_ALLOCATE);

    CDataStream ssStrings = FromHex("fe00000002" "0161");
    std::vector<std::string> vstr;
    EXPECT_TRUE(StartsWith(StreamFailureText([&] { ssStrings >> vstr; }), "CDataStream::read() : end of data"));
    EXPECT_LE(vstr.capacity() * sizeof(std::string), MAX_VECTOR_ALLOCATE);
    // The element decoded before the failure stays in the vector, so a caller that catches the
    // failure holds partial contents.
    EXPECT_EQ(vstr.at(0), "a");

    CDataStream ssU64 = FromHex("fe00000002" "0100000000000000");
    std::vector<uint64_t> v64;
    EXPECT_TRUE(StartsWith(StreamFailureText([&] { ssU64 >> v64; }), "CDataStream::read() : end of data"));
    EXPECT_LE(v64.capacity() * sizeof(uint64_t), MAX_VECTOR_ALLOCATE);
}

TEST(SerializeTest, MapsAndSets)
{
    std::map<std::string, int32_t> m = {{"b", 2}, {"a", 1}};
    CDataStream ss(SERTYPE_DISK, 3000000);
    ss << m;
    EXPECT_EQ(Hex(ss), "02" "0161" "01000000" "0162" "02000000");
    std::map<std::string, int32_t> mBack = {{"z", 9}};
    ss >> mBack;
    EXPECT_EQ(mBack, m);

    // A repeated key keeps its first value.
    CDataStream ssDup = FromHex("03" "0161" "01000000" "0161" "07000000" "0162" "02000000");
    // The count of 3 includes the repeated entry: three are read, but the map ends with two.
    ssDup >> mBack;
    EXPECT_EQ(mBack, m);

    const std::set<uint16_t> set = {5, 1, 300};
    CDataStream ssSet(SERTYPE_DISK, 3000000);
    ssSet << set;
    EXPECT_EQ(Hex(ssSet), "03" "0100" "0500" "2c01");
    std::set<uint16_t> setBack;
    ssSet >> setBack;
    EXPECT_EQ(setBack, set);

    const std::pair<uint8_t, std::string> p(7, "q");
    EXPECT_EQ(GetSerializeSize(p, SERTYPE_DISK, 3000000), 3u);
}

TEST(SerializeTest, FieldListServesWriteReadAndSize)
{
    CRecord rec;
    rec.nVersion = 2;
    rec.nTime = 0x11223344;
    rec.strName = "name";
    rec.vchData = {0xaa, 0xbb};
    rec.nHeight = 300;

    CDataStream ss(SERTYPE_DISK, 3000000);
    ss << rec;
    // The final 812c is VARINT(300): 300 & 0x7f is 0x2c, and (300 >> 7) - 1 = 1 with the top bit
    // set gives 0x81.
    EXPECT_EQ(Hex(ss), "02000000" "44332211" "046e616d65" "02aabb" "812c");
    EXPECT_EQ(rec.GetSerializeSize(SERTYPE_DISK, 3000000), ss.size());
    EXPECT_EQ(GetSerializeSize(rec, SERTYPE_DISK, 3000000), ss.size());
    // Only the 4-byte nTime drops out: 18 bytes become 14.
    EXPECT_EQ(rec.GetSerializeSize(SERTYPE_HASH, 0), ss.size() - 4);

    CRecord back;
    ss >> back;
    EXPECT_TRUE(back.fRead);
    EXPECT_EQ(back.nVersion, 2);
    EXPECT_EQ(back.nTime, 0x11223344u);
    EXPECT_EQ(back.strName, "name");
    EXPECT_EQ(back.vchData, rec.vchData);
    EXPECT_EQ(back.nHeight, 300u);

    // A vector of records uses the same routine per element.
    std::vector<CRecord> vrec(3, rec);
    // One count byte plus 3 * 18 bytes, 55 in all. Measuring back instead of rec is fine, since
    // they differ only in fRead, which is not serialized.
    EXPECT_EQ(GetSerializeSize(vrec, SERTYPE_DISK, 3000000), 1 + 3 * back.GetSerializeSize(SERTYPE_DISK, 3000000));

    // The bounded field rejects a longer announced length.
    CDataStream ssLong(SERTYPE_DISK, 3000000);
    // Written field by field in the order of SerializationOp, so that the read gets as far as the
    // name, whose length of 9 exceeds the limit of 8.
    ssLong << int32_t{1} << uint32_t{0} << std::string("123456789") << std::vector<unsigned char>() << VARINT(0);
    EXPECT_TRUE(StartsWith(StreamFailureText([&] { ssLong >> back; }), "String length limit exceeded"));
}
