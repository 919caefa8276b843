// Tests of BIP38 keys: the reference vectors (the standard's own, and those
// made for this system's main and test prefixes) both ways, EC-multiplied
// keys built here by the standard's generation steps, round trips and
// malformed texts.
#include "wallet/bip38.h"

#include "consensus/chainparams.h"
#include "crypto/scrypt.h"
#include "crypto/sha256.h"
#include "script/base58.h"
#include "script/eccontext.h"
#include "script/key.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <secp256k1.h>
#include <univalue.h>

#include <fstream>
#include <sstream>

namespace {

// Runs Bip38Encrypt and Bip38Decrypt against vectors from a JSON file, against EC-multiplied
// records built here step by step, and against altered texts. The selected network is state shared
// by all of this: a record carries a hash of the key's address text, and that text depends on the
// network's prefixes. Tests therefore select a network before they use keys, and the fixture goes
// back to MAIN after each one.
struct Vector {
    std::string id;
    SecureString passphrase;
    std::vector<unsigned char> key;
    bool fCompressed;
    std::string address;
    std::string addresshash;
    std::string encrypted;
};

const UniValue& Root()
{
    // Parsed once, on the first call, and kept for the later ones. A file that cannot be opened
    // reads as empty text, which is no JSON value, so it ends in the same exception as a malformed
    // one.
    static const UniValue root = [] {
        std::ifstream f(std::string(KLQ_TEST_DATA_DIR) + "/bip38_vectors.json");
        std::stringstream ss;
        ss << f.rdbuf();
        UniValue v;
        if (!v.read(ss.str()))
            throw std::runtime_error("bip38_vectors.json does not parse");
        return v;
    }();
    return root;
}

// The passphrase as the exact bytes given to scrypt (they hold NULs).
SecureString Passphrase(const UniValue& e)
{
    const std::vector<unsigned char> vch = HexToBytes(e["scrypt_password_hex"].get_str());
    // The length is passed along because a string built from the pointer alone would stop at the
    // first NUL.
    return SecureString(reinterpret_cast<const char*>(vch.data()), vch.size());
}

std::vector<Vector> Vectors(const std::string& section)
{
    std::vector<Vector> out;
    const UniValue& list = Root()[section]["vectors"];
    for (size_t i = 0; i < list.size(); i++) {
        const UniValue& e = list[i];
        // The values are matched to the fields of Vector by position. Address, address hash and
        // encrypted text are all strings, so swapping them would still compile.
        out.push_back({e["id"].get_str(), Passphrase(e), HexToBytes(e["privkey_hex"].get_str()),
                       e["compressed"].get_bool(), e["address"].get_str(), e["addresshash"].get_str(),
                       e["encrypted"].get_str()});
    }
    return out;
}

CKeyingMaterial Secret(const std::vector<unsigned char>& vch)
{
    return CKeyingMaterial(vch.begin(), vch.end());
}

class Bip38Test : public ::testing::Test
{
protected:
    void TearDown() override { SelectNetwork(CBaseChainParams::MAIN); }

    // Encrypts each vector with its own address text and decrypts it on its
    // network.
    static void CheckBothWays(const std::string& section, CBaseChainParams::Network network)
    {
        SelectNetwork(network);
        const std::vector<Vector> vectors = Vectors(section);
        // An empty or renamed section would otherwise let the loop below pass without checking
        // anything.
        ASSERT_EQ(vectors.size(), 6u);
        for (const Vector& v : vectors) {
            CKey key;
            key.Set(v.key.begin(), v.key.end(), v.fCompressed);
            // The vector's address is this network's address of the key.
            EXPECT_EQ(CGorvaneAddress(key.GetPubKey().GetID()).ToString(), v.address) << v.id;
            EXPECT_EQ(Bip38AddressHash(v.address), v.addresshash) << v.id;
            EXPECT_EQ(Bip38Encrypt(v.address, v.passphrase, Secret(v.key), v.fCompressed), v.encrypted) << v.id;

            CKeyingMaterial vchOut;
            // Starts as the opposite of the expected flag, so the comparison below holds only if
            // Bip38Decrypt really wrote it.
            bool fCompressed = !v.fCompressed;
            ASSERT_TRUE(Bip38Decrypt(v.passphrase, v.encrypted, vchOut, fCompressed)) << v.id;
            EXPECT_EQ(vchOut, Secret(v.key)) << v.id;
            EXPECT_EQ(fCompressed, v.fCompressed) << v.id;
        }
    }
};

// AES-256 on one block, written here apart from the code under test.
std::vector<unsigned char> AesEncryptBlock(const unsigned char* key, const std::vector<unsigned char>& in)
{
    std::vector<unsigned char> out(32);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, m = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr);
    // With padding off, one block of 16 bytes in gives one block out and the final call adds
    // nothing.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), 16);
    EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(16);
    return out;
}

std::vector<unsigned char> Sha256d(const std::vector<unsigned char>& in)
{
    std::vector<unsigned char> h(32);
    CSha256Hasher().Write(in.data(), in.size()).Finalize(h.data());
    // Write takes in the first hash before Finalize overwrites it, so one buffer serves both
    // rounds.
    CSha256Hasher().Write(h.data(), 32).Finalize(h.data());
    return h;
}

std::vector<unsigned char> Concat(std::vector<unsigned char> a, const std::vector<unsigned char>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An EC-multiplied key as the standard's owner and generator make one: the
// owner's passfactor and passpoint, then the generator's seedb multiplies the
// passpoint. Returns the text and the key it must decrypt to.
std::string MakeEcMultiplied(const std::string& strPass, const std::vector<unsigned char>& vchOwnerSalt,
                             bool fLotSequence, bool fCompressed, std::vector<unsigned char>& vchKeyOut)
{
    const secp256k1_context* ctx = GetSecp256k1Context();
    // The owner entropy is 8 bytes in both forms: a salt of 8 bytes alone, or a salt of 4 bytes
    // followed by the 4 bytes of lot and sequence.
    std::vector<unsigned char> vchOwnerEntropy = vchOwnerSalt;
    if (fLotSequence)
        vchOwnerEntropy = Concat(vchOwnerSalt, {0x00, 0x0f, 0x40, 0x01}); // lot 3908, sequence 1
    std::vector<unsigned char> vchPassfactor(32);
    // Only the salt goes into this scrypt call, even when there is a lot and sequence; those bytes
    // enter in the hash below.
    ScryptDerive(reinterpret_cast<const unsigned char*>(strPass.data()), strPass.size(), vchOwnerSalt.data(),
                 vchOwnerSalt.size(), vchPassfactor.data(), 16384, 8, 8, 32);
    // With a lot and sequence the scrypt result is only an intermediate value, and the passfactor
    // is the double hash of it and the whole owner entropy. Without them the scrypt result is the
    // passfactor itself.
    if (fLotSequence)
        vchPassfactor = Sha256d(Concat(vchPassfactor, vchOwnerEntropy));

    secp256k1_pubkey passpoint;
    // EXPECT rather than ASSERT, because the fatal macros need a function that returns void.
    EXPECT_TRUE(secp256k1_ec_pubkey_create(ctx, &passpoint, vchPassfactor.data()));
    std::vector<unsigned char> vchPasspoint(33);
    size_t n = 33;
    secp256k1_ec_pubkey_serialize(ctx, vchPasspoint.data(), &n, &passpoint, SECP256K1_EC_COMPRESSED);

    // A fixed seedb, 0xA0 to 0xB7, in place of a random one, so each run builds the same records.
    std::vector<unsigned char> vchSeedB(24);
    for (int i = 0; i < 24; i++)
        vchSeedB[i] = static_cast<unsigned char>(0xA0 + i);
    const std::vector<unsigned char> vchFactorB = Sha256d(vchSeedB);
    secp256k1_pubkey generated = passpoint;
    // Multiplying the point by factorb gives the public key of passfactor times factorb, the
    // secret returned at the end. The address can thus be made before that secret is computed.
    EXPECT_TRUE(secp256k1_ec_pubkey_tweak_mul(ctx, &generated, vchFactorB.data()));
    std::vector<unsigned char> vchGenerated(65);
    // In: the room in the buffer. Out: the bytes written, 33 or 65, to which the buffer is cut
    // before it becomes a public key.
    n = 65;
    secp256k1_ec_pubkey_serialize(ctx, vchGenerated.data(), &n, &generated,
                                  fCompressed ? SECP256K1_EC_COMPRESSED : SECP256K1_EC_UNCOMPRESSED);
    vchGenerated.resize(n);
    const std::string strAddress = CGorvaneAddress(CPubKey(vchGenerated).GetID()).ToString();
    // The hash covers the characters of the address, not the key hash inside it. Its first 4 bytes
    // are both part of the salt below and the value a decrypted key is checked against.
    std::vector<unsigned char> vchAddressHash = Sha256d({strAddress.begin(), strAddress.end()});
    vchAddressHash.resize(4);

    std::vector<unsigned char> vchDerived(64);
    const std::vector<unsigned char> vchSalt = Concat(vchAddressHash, vchOwnerEntropy);
    // The salt is 4 + 8 = 12 bytes. Of the 64 bytes derived, the first 32 are XORed over the two
    // plaintext blocks and the last 32 are the AES key.
    ScryptDerive(vchPasspoint.data(), 33, vchSalt.data(), vchSalt.size(), vchDerived.data(), 1024, 1, 1, 64);
    std::vector<unsigned char> vchBlock(16);
    for (int i = 0; i < 16; i++)
        vchBlock[i] = vchSeedB[i] ^ vchDerived[i];
    const std::vector<unsigned char> vchPart1 = AesEncryptBlock(vchDerived.data() + 32, vchBlock);
    // The second block holds bytes 8 to 15 of the first ciphertext, then seedb bytes 16 to 23. For
    // example, i = 7 takes vchPart1[15] and i = 8 takes vchSeedB[16]. Decryption must therefore
    // open part 2 first to complete part 1.
    for (int i = 0; i < 16; i++)
        vchBlock[i] = (i < 8 ? vchPart1[8 + i] : vchSeedB[8 + i]) ^ vchDerived[16 + i];
    const std::vector<unsigned char> vchPart2 = AesEncryptBlock(vchDerived.data() + 32, vchBlock);

    std::vector<unsigned char> vchRecord{0x01, 0x43,
                                         static_cast<unsigned char>((fCompressed ? 0x20 : 0) | (fLotSequence ? 0x04 : 0))};
    // Only the first half of part 1 is stored, since part 2 contains the other half. The record
    // comes to 3 + 4 + 8 + 8 + 16 = 39 bytes.
    vchRecord = Concat(Concat(Concat(vchRecord, vchAddressHash), vchOwnerEntropy),
                       std::vector<unsigned char>(vchPart1.begin(), vchPart1.begin() + 8));
    vchRecord = Concat(vchRecord, vchPart2);

    // The key that the owner can compute: passfactor times factorb.
    vchKeyOut = vchPassfactor;
    // Multiplies in place modulo the group order, which is why vchKeyOut first receives a copy of
    // the passfactor.
    EXPECT_TRUE(secp256k1_ec_seckey_tweak_mul(ctx, vchKeyOut.data(), vchFactorB.data()));
    return EncodeBase58WithChecksum(vchRecord);
}

// A record of the plain kind with its bytes changed, checksummed again.
std::string Altered(const std::string& strEncrypted, size_t nPos, unsigned char ch)
{
    std::vector<unsigned char> vch;
    EXPECT_TRUE(DecodeBase58WithChecksum(strEncrypted, vch));
    // A position past the end appends the byte instead, which makes the record one byte longer.
    if (nPos < vch.size())
        vch[nPos] = ch;
    else
        vch.push_back(ch);
    return EncodeBase58WithChecksum(vch);
}

} // namespace

TEST_F(Bip38Test, PublishedVectorsEncryptWithTheirAddress)
{
    SelectNetwork(CBaseChainParams::MAIN);
    const std::vector<Vector> vectors = Vectors("published");
    ASSERT_EQ(vectors.size(), 5u);
    for (const Vector& v : vectors) {
        EXPECT_EQ(Bip38AddressHash(v.address), v.addresshash) << v.id;
        // The address goes in as text, so these vectors can use their own addresses whatever
        // prefixes the selected network has.
        const std::string strEncrypted = Bip38Encrypt(v.address, v.passphrase, Secret(v.key), v.fCompressed);
        EXPECT_EQ(strEncrypted, v.encrypted) << v.id;
        std::vector<unsigned char> vchRecord;
        ASSERT_TRUE(DecodeBase58WithChecksum(strEncrypted, vchRecord));
        // Byte 2 follows the two prefix bytes and holds the flags; a compressed key adds 0x20 to
        // 0xC0.
        EXPECT_EQ(vchRecord[2], v.fCompressed ? 0xE0 : 0xC0) << v.id;
    }
}

TEST_F(Bip38Test, MainVectorsBothWays) { CheckBothWays("main", CBaseChainParams::MAIN); }

TEST_F(Bip38Test, TestVectorsBothWays) { CheckBothWays("test", CBaseChainParams::TESTNET); }

TEST_F(Bip38Test, Rejects)
{
    const UniValue& list = Root()["reject"];
    ASSERT_EQ(list.size(), 3u);
    for (size_t i = 0; i < list.size(); i++) {
        const UniValue& e = list[i];
        // Any name other than "main" selects the test network.
        SelectNetwork(e["network"].get_str() == "main" ? CBaseChainParams::MAIN : CBaseChainParams::TESTNET);
        CKeyingMaterial vchOut;
        bool fCompressed;
        EXPECT_FALSE(Bip38Decrypt(Passphrase(e), e["encrypted"].get_str(), vchOut, fCompressed))
            << e["id"].get_str();
    }
}

TEST_F(Bip38Test, RoundTripOfNewKeys)
{
    // The regression-test network shares the test network's prefixes.
    SelectNetwork(CBaseChainParams::REGTEST);
    const Vector v = Vectors("test")[0];
    CKeyingMaterial vchVector;
    bool fVectorCompressed;
    ASSERT_TRUE(Bip38Decrypt(v.passphrase, v.encrypted, vchVector, fVectorCompressed));
    EXPECT_EQ(vchVector, Secret(v.key));

    for (bool fCompressed : {true, false}) {
        CKey key;
        // The key is random, so there is no fixed text to compare with; the test rests on getting
        // the same key and flag back.
        key.GenerateNew(fCompressed);
        const std::string strAddress = CGorvaneAddress(key.GetPubKey().GetID()).ToString();
        const std::string strEncrypted =
            Bip38Encrypt(strAddress, SecureString("pass"), CKeyingMaterial(key.begin(), key.end()), fCompressed);
        CKeyingMaterial vchOut;
        bool fOutCompressed = !fCompressed;
        ASSERT_TRUE(Bip38Decrypt(SecureString("pass"), strEncrypted, vchOut, fOutCompressed));
        EXPECT_EQ(vchOut, CKeyingMaterial(key.begin(), key.end()));
        EXPECT_EQ(fOutCompressed, fCompressed);
        // A key of the wrong size gives no text.
        EXPECT_EQ(Bip38Encrypt(strAddress, SecureString("pass"), CKeyingMaterial(31, 1), fCompressed), "");
    }
}

TEST_F(Bip38Test, EcMultipliedKeysOfThisNetwork)
{
    SelectNetwork(CBaseChainParams::MAIN);
    struct Case {
        const char* name;
        std::vector<unsigned char> ownersalt;
        bool fLotSequence;
        bool fCompressed;
    };
    // The salt length has to go with the flag, 8 bytes without a lot and sequence and 4 with them,
    // or the record would not be 39 bytes long.
    const Case cases[] = {
        {"no lot and sequence, uncompressed", {1, 2, 3, 4, 5, 6, 7, 8}, false, false},
        {"lot and sequence, compressed", {9, 8, 7, 6}, true, true},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> vchKey;
        const std::string strEncrypted = MakeEcMultiplied("MOLON LABE", c.ownersalt, c.fLotSequence, c.fCompressed, vchKey);
        ASSERT_EQ(strEncrypted.substr(0, 2), "6P") << c.name;
        CKeyingMaterial vchOut;
        bool fCompressed = !c.fCompressed;
        ASSERT_TRUE(Bip38Decrypt(SecureString("MOLON LABE"), strEncrypted, vchOut, fCompressed)) << c.name;
        EXPECT_EQ(vchOut, Secret(vchKey)) << c.name;
        EXPECT_EQ(fCompressed, c.fCompressed) << c.name;
        // One letter of the passphrase differs. This comes after the comparisons above because it
        // passes the same output variables again.
        EXPECT_FALSE(Bip38Decrypt(SecureString("MOLON LABF"), strEncrypted, vchOut, fCompressed)) << c.name;
        // On another network the address hash no longer matches.
        SelectNetwork(CBaseChainParams::TESTNET);
        EXPECT_FALSE(Bip38Decrypt(SecureString("MOLON LABE"), strEncrypted, vchOut, fCompressed)) << c.name;
        // The next case builds its address on the selected network, so MAIN must be back before
        // the loop goes on.
        SelectNetwork(CBaseChainParams::MAIN);
    }
}

TEST_F(Bip38Test, MalformedTexts)
{
    SelectNetwork(CBaseChainParams::MAIN);
    const Vector v = Vectors("main")[0];
    std::vector<unsigned char> vchRecord;
    ASSERT_TRUE(DecodeBase58WithChecksum(v.encrypted, vchRecord));
    // Drops the last of the 39 payload bytes; with 4 check bytes the encoded text then holds 42
    // instead of 43.
    std::vector<unsigned char> vch42(vchRecord.begin(), vchRecord.end() - 1);

    // Payload positions run from 0 to 38, so position 39 makes Altered append a byte, while
    // positions 0 and 1 change the prefix.
    const std::string cases[] = {
        "",
        "6PRVWUbkzzsbcVac2qwfssoUJAN1Xhrg6bNk8J7Nzm5H7kxEbn2Nh2ZoG0", // '0' is no base58 digit
        EncodeBase58WithChecksum(vch42),                            // 42 bytes
        Altered(v.encrypted, 39, 0x00),                             // 44 bytes
        Altered(v.encrypted, 0, 0x02),
        Altered(v.encrypted, 1, 0x44),
        Altered(v.encrypted, 1, 0x43), // a plain record read as EC-multiplied
    };
    for (const std::string& str : cases) {
        CKeyingMaterial vchOut;
        bool fCompressed;
        EXPECT_FALSE(Bip38Decrypt(v.passphrase, str, vchOut, fCompressed)) << str;
    }

    // The check bytes are not verified.
    std::vector<unsigned char> vchAll;
    // This decoder leaves the 4 check bytes at the end. Flipping the last byte therefore touches
    // no payload, and EncodeBase58 adds no new checksum that would hide the change.
    ASSERT_TRUE(DecodeBase58(v.encrypted, vchAll));
    vchAll.back() ^= 0xFF;
    CKeyingMaterial vchOut;
    bool fCompressed;
    EXPECT_TRUE(Bip38Decrypt(v.passphrase, EncodeBase58(vchAll), vchOut, fCompressed));
    EXPECT_EQ(vchOut, Secret(v.key));
}
