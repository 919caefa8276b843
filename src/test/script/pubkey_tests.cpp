// Tests of public keys: lengths and serialization, the signature encodings
// that verify, high-s signatures, recovery including scalars outside the
// library's range, tweaks, decompression and curve membership.
#include "script/pubkey.h"

#include "script/eccontext.h"
#include "script/key.h"
#include "util/hash.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>
#include <secp256k1.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

const std::string strOrder = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";

uint256 HashOf(const std::string& str)
{
    return DoubleSha256(str.begin(), str.end());
}

// a - b for 32-byte big-endian numbers with a >= b.
Bytes Sub32(const Bytes& a, const Bytes& b)
{
    Bytes out(32);
    int borrow = 0;
    for (int i = 31; i >= 0; i--) {
        int v = a[i] - b[i] - borrow;
        borrow = v < 0;
        out[i] = static_cast<unsigned char>(v + (borrow ? 256 : 0));
    }
    return out;
}

// a + small for a 32-byte big-endian number (no overflow expected).
Bytes Add32(Bytes a, unsigned int n)
{
    for (int i = 31; i >= 0 && n; i--) {
        n += a[i];
        a[i] = static_cast<unsigned char>(n);
        n >>= 8;
    }
    return a;
}

Bytes Pad32(const Bytes& v)
{
    Bytes out(32, 0);
    std::copy(v.end() - std::min<size_t>(v.size(), 32), v.end(), out.end() - std::min<size_t>(v.size(), 32));
    return out;
}

Bytes Minimal(Bytes v)
{
    while (!v.empty() && v[0] == 0)
        v.erase(v.begin());
    return v;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes DerInteger(const Bytes& value)
{
    Bytes content = Minimal(value);
    if (content.empty() || (content[0] & 0x80))
        content.insert(content.begin(), 0);
    return Cat({{0x02, static_cast<unsigned char>(content.size())}, content});
}

Bytes DerSequence(const Bytes& content)
{
    return Cat({{0x30, static_cast<unsigned char>(content.size())}, content});
}

struct SignedHash
{
    CKey key;
    CPubKey pubkey;
    uint256 hash;
    Bytes r, s; // 32 bytes each
};

// A signature whose r has its top bit set, so strict DER pads it.
SignedHash SignWithHighR()
{
    SignedHash sh;
    sh.key.GenerateNew(true);
    sh.pubkey = sh.key.GetPubKey();
    for (int i = 0;; i++) {
        sh.hash = HashOf("lax " + std::to_string(i));
        Bytes sig;
        EXPECT_TRUE(sh.key.Sign(sh.hash, sig));
        unsigned char r[32], s[32];
        EXPECT_TRUE(ParseLaxDerSignature(sig.data(), sig.size(), r, s));
        if (r[0] & 0x80) {
            sh.r.assign(r, r + 32);
            sh.s.assign(s, s + 32);
            EXPECT_EQ(DerSequence(Cat({DerInteger(sh.r), DerInteger(sh.s)})), sig);
            return sh;
        }
    }
}

// The recovered key of a compact signature given as r, s and recovery id.
bool Recover(const uint256& hash, const Bytes& r, const Bytes& s, int nRecId, CPubKey& out)
{
    const Bytes sig = Cat({{static_cast<unsigned char>(27 + nRecId + 4)}, r, s});
    return out.RecoverFromCompactSig(hash, sig);
}

} // namespace

TEST(PubKeyTest, LengthFollowsTheHeaderByte)
{
    struct Case
    {
        unsigned char chHeader;
        size_t nLen;
        bool fValid;
    };
    const Case cases[] = {
        {0x02, 33, true},  {0x03, 33, true},  {0x04, 65, true},  {0x06, 65, true}, {0x07, 65, true},
        {0x02, 65, false}, {0x04, 33, false}, {0x05, 33, false}, {0x00, 1, false}, {0xFF, 65, false},
    };
    for (const Case& c : cases) {
        Bytes vch(c.nLen, 0x11);
        vch[0] = c.chHeader;
        const CPubKey pubkey(vch);
        EXPECT_EQ(pubkey.IsValid(), c.fValid) << int(c.chHeader) << " " << c.nLen;
        EXPECT_EQ(pubkey.size(), c.fValid ? c.nLen : 0u);
    }
    EXPECT_FALSE(CPubKey().IsValid());
    EXPECT_FALSE(CPubKey(Bytes()).IsValid());
    // The id of an invalid key is the Hash160 of no bytes.
    const Bytes vchEmpty;
    EXPECT_EQ(CPubKey().GetID(), CKeyID(Hash160(vchEmpty.begin(), vchEmpty.end())));
}

TEST(PubKeyTest, SerializedForm)
{
    CKey key;
    key.GenerateNew(true);
    const CPubKey pubkey = key.GetPubKey();
    CDataStream ss(SERTYPE_NETWORK, 70950);
    ss << pubkey;
    ASSERT_EQ(ss.size(), 34u);
    EXPECT_EQ(static_cast<unsigned char>(ss[0]), 33);
    CPubKey read;
    ss >> read;
    EXPECT_EQ(read, pubkey);

    // A length above 65 is skipped whole and leaves the key invalid.
    CDataStream ssLong(SERTYPE_NETWORK, 70950);
    ssLong << std::vector<unsigned char>(66, 0x02);
    ssLong << static_cast<unsigned char>(0xAB);
    CPubKey fromLong = pubkey;
    ssLong >> fromLong;
    EXPECT_FALSE(fromLong.IsValid());
    unsigned char chNext = 0;
    ssLong >> chNext;
    EXPECT_EQ(chNext, 0xAB);

    // A length that disagrees with the header byte, or no bytes at all,
    // leaves the key invalid rather than mixing in earlier bytes.
    for (const Bytes& vch : {Bytes(33, 0x04), Bytes(65, 0x02), Bytes()}) {
        CDataStream ssBad(SERTYPE_NETWORK, 70950);
        ssBad << vch;
        CPubKey bad = pubkey;
        ssBad >> bad;
        EXPECT_FALSE(bad.IsValid()) << vch.size();
        EXPECT_TRUE(ssBad.empty());
    }
}

TEST(PubKeyTest, DecompressAndCurveMembership)
{
    CKey key;
    key.GenerateNew(true);
    CPubKey pubkey = key.GetPubKey();
    const CPubKey compressed = pubkey;
    ASSERT_TRUE(pubkey.Decompress());
    EXPECT_EQ(pubkey.size(), 65u);
    EXPECT_EQ(pubkey[0], 0x04);
    EXPECT_TRUE(std::equal(compressed.begin() + 1, compressed.end(), pubkey.begin() + 1));
    CKey uncompressedKey;
    uncompressedKey.SetSecret(key.begin(), false);
    EXPECT_EQ(pubkey, uncompressedKey.GetPubKey());
    EXPECT_TRUE(pubkey.IsValidOnCurve());

    // x = 0 has no point on the curve.
    Bytes vchNoPoint(33, 0);
    vchNoPoint[0] = 0x02;
    CPubKey noPoint(vchNoPoint);
    ASSERT_TRUE(noPoint.IsValid());
    EXPECT_FALSE(noPoint.IsValidOnCurve());
    EXPECT_FALSE(noPoint.Decompress());
    EXPECT_FALSE(noPoint.Verify(HashOf("x"), Bytes{0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01}));
    EXPECT_FALSE(CPubKey().Decompress());

    // A hybrid key is on the curve only with the parity its header names.
    Bytes vchHybrid(pubkey.begin(), pubkey.end());
    vchHybrid[0] = 0x06 | (vchHybrid[64] & 1);
    EXPECT_TRUE(CPubKey(vchHybrid).IsValidOnCurve());
    vchHybrid[0] ^= 1;
    EXPECT_FALSE(CPubKey(vchHybrid).IsValidOnCurve());
}

TEST(PubKeyTest, SignatureEncodingsThatVerify)
{
    const SignedHash sh = SignWithHighR();
    const Bytes rStrict = DerInteger(sh.r);        // 02 21 00 r
    const Bytes rBare = Cat({{0x02, 0x20}, sh.r}); // negative without the pad
    const Bytes rPadded = Cat({{0x02, 0x22, 0x00, 0x00}, sh.r});
    const Bytes sStrict = DerInteger(sh.s);
    const Bytes sLongLen = Cat({{0x02, 0x81}, Bytes(sStrict.begin() + 1, sStrict.end())});
    const Bytes content = Cat({rStrict, sStrict});
    const unsigned char nLen = static_cast<unsigned char>(content.size());
    const Bytes strict = DerSequence(content);

    struct Case
    {
        const char* pszName;
        Bytes sig;
        bool fVerifies;
    };
    const Case cases[] = {
        {"strict", strict, true},
        {"long-form length", Cat({{0x30, 0x81, nLen}, content}), true},
        {"length with a zero byte", Cat({{0x30, 0x82, 0x00, nLen}, content}), true},
        {"four length bytes", Cat({{0x30, 0x84, 0x00, 0x00, 0x00, nLen}, content}), true},
        {"padded integer", DerSequence(Cat({rPadded, sStrict})), true},
        {"long-form integer length", DerSequence(Cat({rStrict, sLongLen})), true},
        {"bytes after the sequence", Cat({strict, {0x01, 0x02, 0x03}}), true},
        {"indefinite length", Cat({{0x30, 0x80}, content, {0x00, 0x00}}), true},
        {"indefinite length without its end", Cat({{0x30, 0x80}, content}), false},
        {"negative r", DerSequence(Cat({rBare, sStrict})), false},
        {"byte left in the sequence", DerSequence(Cat({content, {0x00}})), false},
        {"set instead of sequence", Cat({{0x31, nLen}, content}), false},
        {"bit string instead of integer",
         DerSequence(Cat({Cat({{0x03}, Bytes(rStrict.begin() + 1, rStrict.end())}), sStrict})), false},
        {"integer of indefinite length",
         DerSequence(Cat({{0x02, 0x80}, Bytes(rStrict.begin() + 2, rStrict.end()), sStrict})), false},
        {"truncated", Bytes(strict.begin(), strict.end() - 1), false},
        {"sequence beyond the input", Cat({{0x30, static_cast<unsigned char>(nLen + 1)}, content}), false},
        {"nine length bytes", Cat({{0x30, 0x89, 0x01, 0, 0, 0, 0, 0, 0, 0, nLen}, content}), false},
        {"r above 2^256", DerSequence(Cat({Cat({{0x02, 0x21, 0x01}, sh.r}), sStrict})), false},
        {"empty", Bytes(), false},
        {"sequence only", Bytes{0x30, 0x00}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sh.pubkey.Verify(sh.hash, c.sig), c.fVerifies) << c.pszName;
        unsigned char r[32], s[32];
        if (ParseLaxDerSignature(c.sig.data(), c.sig.size(), r, s)) {
            EXPECT_EQ(Bytes(r, r + 32), sh.r) << c.pszName;
            EXPECT_EQ(Bytes(s, s + 32), sh.s) << c.pszName;
        }
    }

    // The high form of s verifies like the low one; r or s of n does not.
    const Bytes order = HexToBytes(strOrder);
    const Bytes sHigh = Sub32(order, sh.s);
    EXPECT_TRUE(sh.pubkey.Verify(sh.hash, DerSequence(Cat({rStrict, DerInteger(sHigh)}))));
    EXPECT_FALSE(sh.pubkey.Verify(sh.hash, DerSequence(Cat({rStrict, DerInteger(order)}))));
    EXPECT_FALSE(sh.pubkey.Verify(sh.hash, DerSequence(Cat({DerInteger(Bytes{0}), sStrict}))));
}

// Verification reuses the points of compressed keys parsed before. Forms of
// one key that differ in a single byte (the parity, the last byte of x) share
// most bytes and so meet in one slot of the reuse table; the longer forms
// (uncompressed, hybrid with either parity, another y) are parsed each time.
// Each form is verified twice in a row (a parse, then a reuse when the parse
// succeeded) right after its neighbours, three rounds over, and keeps its own
// result; a cached key still refuses a signature of another key or of
// another hash.
TEST(PubKeyTest, ReusedParsesKeepEachFormsResult)
{
    CKey key, otherKey;
    key.GenerateNew(true);
    otherKey.GenerateNew(true);
    const uint256 hash = HashOf("reused");
    Bytes vchSig, vchOtherSig;
    ASSERT_TRUE(key.Sign(hash, vchSig));
    ASSERT_TRUE(otherKey.Sign(hash, vchOtherSig));
    const CPubKey pubkeyCompressed = key.GetPubKey();
    CPubKey full = pubkeyCompressed;
    ASSERT_TRUE(full.Decompress());
    const Bytes compressed(pubkeyCompressed.begin(), pubkeyCompressed.end());
    const Bytes uncompressed(full.begin(), full.end());

    Bytes otherParity = compressed; // the negated point: parses, does not verify
    otherParity[0] ^= 1;
    Bytes otherX = compressed;
    otherX[32] ^= 1;
    Bytes hybrid = uncompressed;
    hybrid[0] = 0x06 | (hybrid[64] & 1);
    Bytes hybridWrongParity = hybrid;
    hybridWrongParity[0] ^= 1;
    Bytes otherY = uncompressed; // off the curve
    otherY[64] ^= 1;

    const struct {
        const char* name;
        Bytes vch;
        bool fVerifies;
    } forms[] = {
        {"compressed", compressed, true},   {"other parity", otherParity, false},
        {"other x", otherX, false},         {"uncompressed", uncompressed, true},
        {"hybrid", hybrid, true},           {"other y", otherY, false},
        {"hybrid, wrong parity", hybridWrongParity, false},
    };
    for (int nRound = 0; nRound < 3; nRound++) {
        for (const auto& form : forms) {
            SCOPED_TRACE(::testing::Message() << form.name << ", round " << nRound);
            const CPubKey pubkey(form.vch);
            EXPECT_EQ(pubkey.Verify(hash, vchSig), form.fVerifies);
            EXPECT_EQ(pubkey.Verify(hash, vchSig), form.fVerifies);
            EXPECT_FALSE(pubkey.Verify(hash, vchOtherSig));
            EXPECT_FALSE(pubkey.Verify(HashOf("other"), vchSig));
        }
    }
}

TEST(PubKeyTest, RecoveryWithScalarsOutsideTheOrder)
{
    CKey key;
    key.GenerateNew(true);
    const uint256 hash = HashOf("wide scalars");
    Bytes sig;
    ASSERT_TRUE(key.SignCompact(hash, sig));
    const int nRecId = (sig[0] - 27) & 3;
    const Bytes r(sig.begin() + 1, sig.begin() + 33);
    const Bytes order = HexToBytes(strOrder);

    // s of n + t recovers like s of t.
    CPubKey viaLibrary, viaWide;
    const Bytes t = Pad32(Bytes{0x05});
    ASSERT_TRUE(Recover(hash, r, t, nRecId, viaLibrary));
    ASSERT_TRUE(Recover(hash, r, Add32(order, 5), nRecId, viaWide));
    EXPECT_EQ(viaLibrary, viaWide);

    // r of n + t (below p) names the point with x = n + t, which the library
    // reaches as r = t with recovery id 2 or 3.
    unsigned int nOffset = 1;
    Bytes rWide;
    for (;; nOffset++) {
        rWide = Add32(order, nOffset);
        CECKey point;
        const Bytes vchPoint = Cat({{0x02}, rWide});
        if (point.ParsePubKey(vchPoint.data(), vchPoint.size()))
            break;
    }
    const Bytes sAny = Pad32(Bytes{0x01, 0x23});
    CPubKey fromWideR;
    ASSERT_TRUE(Recover(hash, rWide, sAny, 0, fromWideR));
    CECKey ecLibrary;
    const Bytes rs = Cat({Pad32(Bytes{static_cast<unsigned char>(nOffset)}), sAny});
    ASSERT_TRUE(ecLibrary.RecoverFromCompact(hash, rs.data(), 2));
    EXPECT_EQ(fromWideR, ecLibrary.GetPubKey(true));
    // With recovery id 2, x = r + n would pass p.
    CPubKey tooWide;
    EXPECT_FALSE(Recover(hash, rWide, sAny, 2, tooWide));

    // s = 0 gives -e/r.G, which equals 2.Q(s = 1) - Q(s = 2) by linearity.
    CPubKey q0, q1, q2;
    ASSERT_TRUE(Recover(hash, r, Pad32(Bytes{0}), nRecId, q0));
    ASSERT_TRUE(Recover(hash, r, Pad32(Bytes{1}), nRecId, q1));
    ASSERT_TRUE(Recover(hash, r, Pad32(Bytes{2}), nRecId, q2));
    const secp256k1_context* ctx = GetSecp256k1Context();
    secp256k1_pubkey p1, p2, sum;
    ASSERT_EQ(secp256k1_ec_pubkey_parse(ctx, &p1, q1.begin(), q1.size()), 1);
    ASSERT_EQ(secp256k1_ec_pubkey_parse(ctx, &p2, q2.begin(), q2.size()), 1);
    ASSERT_EQ(secp256k1_ec_pubkey_negate(ctx, &p2), 1);
    const secp256k1_pubkey* terms[3] = {&p1, &p1, &p2};
    ASSERT_EQ(secp256k1_ec_pubkey_combine(ctx, &sum, terms, 3), 1);
    unsigned char vchSum[33];
    size_t nLen = sizeof(vchSum);
    secp256k1_ec_pubkey_serialize(ctx, vchSum, &nLen, &sum, SECP256K1_EC_COMPRESSED);
    EXPECT_EQ(Bytes(q0.begin(), q0.end()), Bytes(vchSum, vchSum + nLen));

    // r = 0 (or n) has no inverse.
    CPubKey none;
    EXPECT_FALSE(Recover(hash, Pad32(Bytes{0}), t, 0, none));
    EXPECT_FALSE(Recover(hash, order, t, 0, none));
}

TEST(PubKeyTest, TweakAddition)
{
    CKey key;
    key.GenerateNew(true);
    const CPubKey pubkey = key.GetPubKey();
    const secp256k1_context* ctx = GetSecp256k1Context();

    Bytes tweak = HexToBytes("1111111111111111111111111111111111111111111111111111111111111111");
    unsigned char vchSum[32];
    std::copy(key.begin(), key.end(), vchSum);
    ASSERT_EQ(secp256k1_ec_seckey_tweak_add(ctx, vchSum, tweak.data()), 1);
    CKey sumKey;
    sumKey.SetSecret(vchSum, true);

    CECKey ec;
    ASSERT_TRUE(ec.ParsePubKey(pubkey.begin(), pubkey.size()));
    ASSERT_TRUE(ec.AddTweakToPubKey(tweak.data()));
    EXPECT_EQ(ec.GetPubKey(true), sumKey.GetPubKey());

    CECKey unchanged;
    ASSERT_TRUE(unchanged.ParsePubKey(pubkey.begin(), pubkey.size()));
    EXPECT_TRUE(unchanged.AddTweakToPubKey(Bytes(32, 0).data()));
    EXPECT_EQ(unchanged.GetPubKey(true), pubkey);
    EXPECT_FALSE(unchanged.AddTweakToPubKey(HexToBytes(strOrder).data()));

    // The negated secret as tweak sums to the point at infinity.
    CECKey infinity;
    ASSERT_TRUE(infinity.ParsePubKey(pubkey.begin(), pubkey.size()));
    const Bytes negated = Sub32(HexToBytes(strOrder), Bytes(key.begin(), key.end()));
    EXPECT_FALSE(infinity.AddTweakToPubKey(negated.data()));
}
