// Tests of private keys: range checks, deterministic and compact signing,
// the DER private-key records, pinning of secret bytes and the self test.
#include "script/key.h"

#include "script/eccontext.h"
#include "util/hash.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>
#include <secp256k1.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Hex(const std::string& str)
{
    return HexToBytes(str);
}

// The group order n of secp256k1. Secrets and signature elements run from 1 to n - 1.
const std::string strOrder = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
const std::string strOrderMinus1 = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140";
// (n - 1) / 2. For an element s, n - s is just as good mathematically; the half-order rule admits
// the smaller of the two, so this is the last value it accepts.
const std::string strHalfOrder = "7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0";
const std::string strHalfOrderPlus1 = "7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a1";
const std::string strFieldPrime = "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f";
const std::string strGx = "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
const std::string strGy = "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";

uint256 HashOf(const std::string& str)
{
    return DoubleSha256(str.begin(), str.end());
}

CKey KeyFromHex(const std::string& str, bool fCompressed)
{
    const std::vector<unsigned char> vch = Hex(str);
    CKey key;
    key.Set(vch.begin(), vch.end(), fCompressed);
    return key;
}

// r and s of a strict DER signature, as big-endian bytes without padding.
void SplitDer(const std::vector<unsigned char>& sig, std::vector<unsigned char>& r, std::vector<unsigned char>& s)
{
    // The layout is 30, total length, 02, length of r, r, 02, length of s, s. With 32 bytes of r,
    // the length of s is at 37 and s starts at 38. A leading 00 of r or s is copied too. Nothing
    // is bounds-checked, so only signatures known to be well formed may come here.
    const size_t nLenR = sig[3];
    r.assign(sig.begin() + 4, sig.begin() + 4 + nLenR);
    const size_t nLenS = sig[5 + nLenR];
    s.assign(sig.begin() + 6 + nLenR, sig.begin() + 6 + nLenR + nLenS);
}

} // namespace

TEST(KeyTest, RangeChecksOfSecretsAndSignatureElements)
{
    struct Case
    {
        std::string strHex;
        bool fSecret; // only for 32-byte values
        bool fElement;
        // Expected result with the half-order limit switched on; never true where fElement is
        // false.
        bool fHalfElement;
    };
    // The rows sit on both sides of each limit: 0 and 1, (n - 1) / 2 and the value after it, n - 1
    // and n. The 33-byte row starting with 01 exceeds n through its first byte, although its last
    // 32 bytes alone would be the valid value 1.
    const Case cases[] = {
        {std::string(64, '0'), false, false, false},
        {std::string(63, '0') + "1", true, true, true},
        {strHalfOrder, true, true, true},
        {strHalfOrderPlus1, true, true, false},
        {strOrderMinus1, true, true, false},
        {strOrder, false, false, false},
        {std::string(64, 'f'), false, false, false},
        // Extra leading bytes count only when they are not zero.
        {"00" + strHalfOrder, false, true, true},
        {"01" + std::string(62, '0') + "01", false, false, false},
        {"01", false, true, true},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> vch = Hex(c.strHex);
        // CheckSecretKeyRange gets no length and reads 32 bytes, so values of other sizes must not
        // be passed to it.
        if (vch.size() == 32) {
            EXPECT_EQ(CheckSecretKeyRange(vch.data()), c.fSecret) << c.strHex;
        }
        // data() of an empty vector may be null, so the empty value uses the address of an empty
        // literal. With length 0 it counts as zero and is refused.
        const unsigned char* p = vch.empty() ? reinterpret_cast<const unsigned char*>("") : vch.data();
        EXPECT_EQ(CheckSignatureElement(p, vch.size(), false), c.fElement) << c.strHex;
        EXPECT_EQ(CheckSignatureElement(p, vch.size(), true), c.fHalfElement) << c.strHex;
    }
}

TEST(KeyTest, SetSecretRefusesOutOfRangeValues)
{
    CKey key = KeyFromHex(std::string(63, '0') + "7", true);
    ASSERT_TRUE(key.IsValid());
    EXPECT_TRUE(key.IsCompressed());
    // A refused secret only clears the valid flag.
    const std::vector<unsigned char> vchOrder = Hex(strOrder);
    key.SetSecret(vchOrder.data(), false);
    EXPECT_FALSE(key.IsValid());
    EXPECT_EQ(key.size(), 0u);
    // The refused call asked for an uncompressed key, yet the flag is still the old one: the range
    // check comes before any change.
    EXPECT_TRUE(key.IsCompressed());
    EXPECT_FALSE(CKey::IsValidSecret(vchOrder.data()));
}

TEST(KeyTest, PublicKeyOfKnownSecrets)
{
    // 1.G is the generator; (n - 1).G its negation, with the other y parity.
    auto pubHex = [](const std::string& strSecret, bool fCompressed) {
        const CPubKey pubkey = KeyFromHex(strSecret, fCompressed).GetPubKey();
        return BytesToHex(pubkey.begin(), pubkey.end());
    };
    // Uncompressed keys are 04, x and y. Compressed ones are x behind 02 for an even y or 03 for
    // an odd one: Gy ends in b8 and is even, so secret 1 gives 02 and its negation 03.
    EXPECT_EQ(pubHex(std::string(63, '0') + "1", false), "04" + strGx + strGy);
    EXPECT_EQ(pubHex(std::string(63, '0') + "1", true), "02" + strGx);
    EXPECT_EQ(pubHex(strOrderMinus1, true), "03" + strGx);
}

TEST(KeyTest, GeneratedKeysSignAndVerify)
{
    for (bool fCompressed : {true, false}) {
        CKey key;
        key.GenerateNew(fCompressed);
        ASSERT_TRUE(key.IsValid());
        EXPECT_EQ(key.IsCompressed(), fCompressed);
        const CPubKey pubkey = key.GetPubKey();
        EXPECT_EQ(pubkey.size(), fCompressed ? 33u : 65u);
        EXPECT_TRUE(key.VerifyPubKey(pubkey));

        // The other compression is refused before any signing.
        CPubKey other = pubkey;
        // Builds the same point in the other form. A compressed public key can be expanded
        // directly; for the opposite direction the same secret is set again with the compressed
        // flag.
        if (fCompressed) {
            ASSERT_TRUE(other.Decompress());
        } else {
            CKey compressedKey = key;
            compressedKey.SetSecret(key.begin(), true);
            other = compressedKey.GetPubKey();
        }
        EXPECT_FALSE(key.VerifyPubKey(other));

        for (int i = 0; i < 16; i++) {
            const uint256 hash = HashOf("message " + std::to_string(i));
            std::vector<unsigned char> sig1, sig2, sigCounter;
            // Signing is deterministic: the nonce comes from the secret, the hash and the counter.
            // Two plain calls agree, and counter 1 gives a different signature that is equally
            // valid.
            ASSERT_TRUE(key.Sign(hash, sig1));
            ASSERT_TRUE(key.Sign(hash, sig2));
            ASSERT_TRUE(key.Sign(hash, sigCounter, 1));
            EXPECT_EQ(sig1, sig2);
            EXPECT_NE(sig1, sigCounter);
            // Six bytes of framing, at most 33 for r and 32 for a low s make 71, so 72 leaves one
            // byte to spare.
            EXPECT_LE(sig1.size(), 72u);
            std::vector<unsigned char> r, s;
            SplitDer(sig1, r, s);
            EXPECT_TRUE(CheckSignatureElement(s.data(), s.size(), true));
            EXPECT_TRUE(pubkey.Verify(hash, sig1));
            EXPECT_TRUE(pubkey.Verify(hash, sigCounter));
            EXPECT_FALSE(pubkey.Verify(HashOf("other"), sig1));
            // Both compressions of a point verify the same signatures.
            EXPECT_TRUE(other.Verify(hash, sig1));
        }
    }
}

TEST(KeyTest, SignaturesUseTheFirstRfc6979Candidate)
{
    // With counter 0 our nonce is the standard RFC 6979 nonce of the secret
    // and the hash bytes, which the library's own nonce function computes
    // too; equal signatures show the candidate order and the byte order.
    const secp256k1_context* ctx = GetSecp256k1Context();
    // Alternates the compression, which must not matter, since only the secret bytes enter the
    // signature.
    for (int i = 0; i < 8; i++) {
        CKey key;
        key.GenerateNew(i % 2 == 0);
        const uint256 hash = HashOf("rfc6979 " + std::to_string(i));
        std::vector<unsigned char> vchSig;
        ASSERT_TRUE(key.Sign(hash, vchSig));
        secp256k1_ecdsa_signature sig;
        // The library already returns the low s, so the bytes can be compared without normalising
        // them first.
        ASSERT_EQ(secp256k1_ecdsa_sign(ctx, &sig, hash.begin(), key.begin(), secp256k1_nonce_function_rfc6979, nullptr),
                  1);
        unsigned char der[72];
        // Goes in as the size of the buffer and comes back as the number of bytes written.
        size_t nLen = sizeof(der);
        ASSERT_EQ(secp256k1_ecdsa_signature_serialize_der(ctx, der, &nLen, &sig), 1);
        EXPECT_EQ(vchSig, std::vector<unsigned char>(der, der + nLen));
    }
}

TEST(KeyTest, InvalidKeyDoesNotSign)
{
    // A default-constructed key holds no secret and is not valid.
    const CKey key;
    std::vector<unsigned char> vchSig;
    EXPECT_FALSE(key.Sign(HashOf("x"), vchSig));
    EXPECT_FALSE(key.SignCompact(HashOf("x"), vchSig));
}

TEST(KeyTest, CompactSignaturesRecoverTheSigner)
{
    for (bool fCompressed : {true, false}) {
        CKey key;
        key.GenerateNew(fCompressed);
        const CPubKey pubkey = key.GetPubKey();
        // Recovery ids 0 and 1 each turn up for about half of the hashes. With 32 hashes, the
        // chance that id 1 never appears for a random key is about 1 in 2^32.
        bool fSawRecId1 = false;
        for (int i = 0; i < 32; i++) {
            const uint256 hash = HashOf("compact " + std::to_string(i));
            std::vector<unsigned char> sig;
            ASSERT_TRUE(key.SignCompact(hash, sig));
            ASSERT_EQ(sig.size(), 65u);
            // The header is 27 plus the recovery id, plus 4 for a compressed key, giving 27 to 30
            // or 31 to 34.
            EXPECT_GE(sig[0], fCompressed ? 31 : 27);
            EXPECT_LE(sig[0], fCompressed ? 34 : 30);
            CPubKey recovered;
            ASSERT_TRUE(recovered.RecoverFromCompactSig(hash, sig));
            EXPECT_EQ(recovered, pubkey);
            // One byte short: the length has to be exactly 65.
            EXPECT_FALSE(recovered.RecoverFromCompactSig(hash, std::vector<unsigned char>(sig.begin(), sig.end() - 1)));

            // Recovery id 3 is refused.
            std::vector<unsigned char> sig3 = sig;
            // Replaces the id and keeps the compression: for 32, (32 - 27) & 3 is 1, and 32 - 1 +
            // 3 = 34.
            sig3[0] = static_cast<unsigned char>(sig[0] - ((sig[0] - 27) & 3) + 3);
            EXPECT_FALSE(recovered.RecoverFromCompactSig(hash, sig3));

            // Header byte 0 wraps to recovery id 1 of a compressed key.
            if (fCompressed && sig[0] == 32) {
                fSawRecId1 = true;
                std::vector<unsigned char> sig0 = sig;
                // 0 - 27 = -27, whose low three bits are 101: id 1 with the compressed bit set.
                // That matches header 32 (27 + 4 + 1), so the recovered key must be the same.
                sig0[0] = 0;
                CPubKey fromZero;
                ASSERT_TRUE(fromZero.RecoverFromCompactSig(hash, sig0));
                EXPECT_EQ(fromZero, pubkey);
            }
        }
        if (fCompressed) {
            // Makes sure that the header 0 case above was really reached.
            EXPECT_TRUE(fSawRecId1);
        }
    }
}

TEST(KeyTest, PrivateKeyRecordLayout)
{
    const std::string strSecret = "0c286a0e33cc963f0f756b34407511ffb0218e930fb39d63403e69533909a611";
    struct Shape
    {
        bool fCompressed;
        size_t nSize;
        std::string strHeader;
        // Byte offsets into the record; they are doubled below because the comparison works on hex
        // digits.
        size_t nSecret, nParams, nPrime, nGenerator, nOrder, nPubKey;
        std::string strGenerator;
    };
    // The sizes follow from the headers: 3081d3 announces 211 bytes after 3 of its own, 214 in
    // all, and 30820113 announces 275 after 4, which makes 279. The uncompressed record is longer
    // because both its generator and its public key take 65 bytes, not 33.
    const Shape shapes[] = {
        {true, 214, "3081d3020101", 8, 49, 63, 103, 141, 181,
         "0421"
         "02" +
             strGx},
        {false, 279, "30820113020101", 9, 50, 64, 104, 174, 214,
         "0441"
         "04" +
             strGx + strGy},
    };
    for (const Shape& shape : shapes) {
        const CKey key = KeyFromHex(strSecret, shape.fCompressed);
        const CPrivKey der = key.GetPrivKey();
        ASSERT_EQ(der.size(), shape.nSize);
        const std::string strDer = BytesToHex(der.begin(), der.end());
        EXPECT_EQ(strDer.substr(0, shape.strHeader.size()), shape.strHeader);
        EXPECT_EQ(strDer.substr(2 * shape.nSecret, 64), strSecret);
        // These 22 digits are 11 bytes. Three more for the integer's tag, length and leading 00
        // bring the prime to 49 + 11 + 3 = 63 in the compressed record.
        EXPECT_EQ(strDer.substr(2 * shape.nParams, 22), "302c06072a8648ce3d0101");
        EXPECT_EQ(strDer.substr(2 * shape.nPrime, 64), strFieldPrime);
        EXPECT_EQ(strDer.substr(2 * shape.nGenerator, shape.strGenerator.size()), shape.strGenerator);
        EXPECT_EQ(strDer.substr(2 * shape.nOrder, 64), strOrder);
        const CPubKey pubkey = key.GetPubKey();
        // The public key comes last, so the rest of the text must be exactly the key: 214 - 33 =
        // 181 and 279 - 65 = 214.
        EXPECT_EQ(strDer.substr(2 * shape.nPubKey), BytesToHex(pubkey.begin(), pubkey.end()));

        // Both shapes read back to the same secret.
        CKey imported;
        // SetFromPrivKey is told the compression. Load is given the public key instead and checks
        // the record against it.
        ASSERT_TRUE(imported.SetFromPrivKey(der, shape.fCompressed));
        EXPECT_EQ(imported, key);
        CKey loaded;
        EXPECT_TRUE(loaded.Load(der, pubkey));
        EXPECT_EQ(loaded, key);
    }
}

TEST(KeyTest, PrivateKeyImportRules)
{
    CKey key;
    key.GenerateNew(true);
    const CPrivKey der = key.GetPrivKey();

    CKey other;
    other.GenerateNew(true);
    CKey loaded;
    // A record with the wrong public key loads only when the check is skipped.
    EXPECT_FALSE(loaded.Load(der, other.GetPubKey()));
    EXPECT_TRUE(loaded.Load(der, other.GetPubKey(), true));
    EXPECT_EQ(loaded, key);

    // Imports into a fresh key and returns the secret as hex, or "refused". The return value and
    // the valid flag have to agree in both cases.
    auto imports = [](const std::string& strHex) {
        const std::vector<unsigned char> vch = Hex(strHex);
        CKey k;
        const bool fOk = k.SetFromPrivKey(CPrivKey(vch.begin(), vch.end()), true);
        EXPECT_EQ(fOk, k.IsValid()) << strHex;
        return fOk ? BytesToHex(k.begin(), k.end()) : std::string("refused");
    };
    // The last byte differs from the others, so a secret read one byte off would show.
    const std::string strKey = std::string(62, '1') + "22";
    // Minimal records: only the version and the secret are read.
    EXPECT_EQ(imports("3081250201010420" + strKey), strKey);
    // The length may take one byte (81) or two (82). 0x25 is 37: three bytes for the version, two
    // for the tag and length of the secret, and the 32 secret bytes.
    EXPECT_EQ(imports("308200250201010420" + strKey), strKey);
    // A 31-byte secret is left-padded.
    EXPECT_EQ(imports("308124020101041f" + strKey.substr(2)), "00" + strKey.substr(2));
    // Trailing parameters are ignored.
    EXPECT_EQ(imports("3081270201010420" + strKey + "a000"), strKey);
    // After the two truncated inputs, each entry departs from the minimal record in one point, so
    // the refusal can be traced to it. The last one declares only 16 bytes while the secret needs
    // 37: the bytes are present but lie outside the sequence, and that must be enough to refuse
    // them.
    const std::string refused[] = {
        "",
        "30",
        "3025"
        "020101"
        "0420" +
            strKey, // short-form length
        "308300"
        "0025"
        "020101"
        "0420" +
            strKey, // three length bytes
        "3081ff"
        "020101"
        "0420" +
            strKey, // sequence beyond the input
        "308125"
        "020102"
        "0420" +
            strKey, // version 2
        "308125"
        "020101"
        "0520" +
            strKey, // not an octet string
        "308126"
        "020101"
        "0421"
        "00" +
            strKey, // secret longer than 32 bytes
        "318125"
        "020101"
        "0420" +
            strKey, // not a sequence
        "308125"
        "020101"
        "0420" +
            std::string(64, '0'), // zero
        "308125"
        "020101"
        "0420" +
            strOrder, // n
        "308110"
        "020101"
        "0420" +
            strKey, // secret beyond the sequence
    };
    for (const std::string& str : refused)
        EXPECT_EQ(imports(str), "refused") << str;

    // A refused import leaves the key as it was.
    CKey kept = key;
    // The record is well formed and its secret is n, so the import gets as far as the range check
    // before it fails. Even then the old secret must still be there.
    const std::vector<unsigned char> vchBad = Hex("3081250201010420" + strOrder);
    EXPECT_FALSE(kept.SetFromPrivKey(CPrivKey(vchBad.begin(), vchBad.end()), false));
    EXPECT_EQ(kept, key);
}

TEST(KeyTest, SecretBytesStayPinned)
{
    LockedPageManager& manager = LockedPageManager::Get();
    // On the heap, so that the test decides when the key is destroyed.
    CKey* pKey = new CKey();
    const unsigned char* pBytes = pKey->begin();
    // Pins are counted per page, and other secrets may share this one, so the checks below compare
    // with this count and not with a fixed number.
    const int nPins = manager.GetPinCount(pBytes);
    EXPECT_GE(nPins, 1);
    {
        CKey copy(*pKey);
        // A copy has its own bytes, often on another page, and must pin them itself.
        EXPECT_GE(manager.GetPinCount(copy.begin()), 1);
    }
    // Destroying the copy releases only its own pin.
    EXPECT_EQ(manager.GetPinCount(pBytes), nPins);
    delete pKey;
    // The pointer is dangling by now and serves only as an address to look up; it must not be read
    // through. Exactly one pin is gone, so other secrets on the page stay protected.
    EXPECT_EQ(manager.GetPinCount(pBytes), nPins - 1);
}

TEST(KeyTest, SelfTestPasses)
{
    EXPECT_TRUE(CECKey::CurveAvailable());
    EXPECT_TRUE(KeyCryptoSelfTest());
}
