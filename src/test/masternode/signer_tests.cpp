// Tests of the masternode message signer: the signed-message hash, signing
// and verifying with compressed and uncompressed keys, refused signatures,
// agreement with "verifymessage" and another implementation, keys from
// their import form, the collateral address and the collateral test.
#include "masternode/signer.h"

#include "chain/main.h"
#include "chain/txmempool.h"
#include "consensus/chainparams.h"
#include "script/base58.h"
#include "test/util/log_capture.h"
#include "test/util/pool_setup.h"
#include "test/util/rpc_call.h"
#include "test/util/script_keys.h"
#include "util/hash.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

class SignerTest : public LogCaptureTest
{
protected:
    // The network is chosen before any test body runs, so that the addresses, the secrets and
    // Params() used in a test all belong to the same one.
    SignerTest() { SelectNetwork(CBaseChainParams::REGTEST); }

    // Signs with the global signer and checks that success leaves the error text empty. The checks
    // are not fatal: after a failure the caller still gets whatever is in vchSig, so a test that
    // indexes into it needs its own size check.
    static Bytes Sign(const std::string& strMessage, const CKey& key)
    {
        Bytes vchSig;
        std::string strError;
        EXPECT_TRUE(masternodeSigner.SignMessage(strMessage, strError, vchSig, key));
        EXPECT_EQ(strError, "");
        return vchSig;
    }
};

} // namespace

TEST_F(SignerTest, MessageHashCoversTheMagicAndTheMessageOnly)
{
    // Built byte by byte: the magic's length 0x18 and text, then the
    // message's compact-size length and bytes.
    const std::string strMagic = "Umbrane Signed Message:\n";
    // Lengths below 253 take a single byte. 300 is 0x012c, so it is written as the marker 0xfd
    // followed by the two bytes 2c 01, low byte first.
    const struct {
        std::string strMessage;
        Bytes vchLength;
    } cases[] = {
        {"", {0x00}},
        {"hello", {0x05}},
        {std::string(300, 'x'), {0xfd, 0x2c, 0x01}},
    };
    for (const auto& c : cases) {
        // 0x18 is 24, the 23 characters up to the colon plus the newline. It is written out by
        // hand, so it has to change together with the magic text.
        Bytes vch{0x18};
        vch.insert(vch.end(), strMagic.begin(), strMagic.end());
        vch.insert(vch.end(), c.vchLength.begin(), c.vchLength.end());
        vch.insert(vch.end(), c.strMessage.begin(), c.strMessage.end());
        EXPECT_EQ(SignedMessageHash(c.strMessage), DoubleSha256(vch)) << c.strMessage.size();
    }
}

TEST_F(SignerTest, SignatureVerifiesAgainstTheSigningFormOfTheKeyOnly)
{
    // One secret with two public key encodings. The point on the curve is the same, but the
    // serialised bytes differ, and so do the key IDs; that is why the mixed pairs below must fail.
    const CKey keyCompressed = FixedKey(1, true);
    const CKey keyUncompressed = FixedKey(1, false);
    // The members are references. The temporary FixedKey(2, true) in the last row stays alive
    // because brace initialisation of the array extends its life to that of cases.
    const struct {
        const CKey& signer;
        const CKey& expected;
        bool fValid;
    } cases[] = {
        {keyCompressed, keyCompressed, true},
        {keyCompressed, keyUncompressed, false},
        {keyUncompressed, keyUncompressed, true},
        {keyUncompressed, keyCompressed, false},
        {keyCompressed, FixedKey(2, true), false},
    };
    for (const std::string strMessage : {"", "masternode ping 1600000000"}) {
        for (const auto& c : cases) {
            const Bytes vchSig = Sign(strMessage, c.signer);
            ASSERT_EQ(vchSig.size(), 65u);
            // The header byte is 27 plus the recovery number 0 to 3, plus 4 for a compressed key.
            // That makes 27 to 30 uncompressed and 31 to 34 compressed.
            EXPECT_EQ(vchSig[0] >= 31, c.signer.IsCompressed());
            std::string strError;
            EXPECT_EQ(masternodeSigner.VerifyMessage(c.expected.GetPubKey(), vchSig, strMessage, strError), c.fValid);
            // A key mismatch is no recovery failure.
            EXPECT_EQ(strError, "");
        }
        // Another text does not verify.
        std::string strError;
        // With a changed text, recovery may still produce a key, but not the signer's. The error
        // text is left unchecked here, since only the refusal matters.
        EXPECT_FALSE(masternodeSigner.VerifyMessage(keyCompressed.GetPubKey(), Sign(strMessage, keyCompressed),
                                                    strMessage + ".", strError));
    }
}

TEST_F(SignerTest, MismatchIsLoggedOnlyWithDebug)
{
    const CKey key = FixedKey(3);
    const CKey other = FixedKey(4);
    const Bytes vchSig = Sign("text", key);
    std::string strError;
    EXPECT_FALSE(masternodeSigner.VerifyMessage(other.GetPubKey(), vchSig, "text", strError));
    // This has to be checked before fDebug is switched on, since the captured log is searched as a
    // whole and the second call adds the very line that must be absent here.
    EXPECT_EQ(Logged().find("keys don't match"), std::string::npos);
    fDebug = true;
    EXPECT_FALSE(masternodeSigner.VerifyMessage(other.GetPubKey(), vchSig, "text", strError));
    // The key ID recovered from the signature is logged first, then the ID of the key the caller
    // expected.
    EXPECT_NE(Logged().find("CMasternodeSigner::VerifyMessage -- keys don't match: " + key.GetPubKey().GetID().ToString() +
                            " " + other.GetPubKey().GetID().ToString() + "\n"),
              std::string::npos);
}

TEST_F(SignerTest, RefusedSignaturesAndKeys)
{
    const CKey key = FixedKey(5);
    const Bytes vchGood = Sign("text", key);
    // Three wrong lengths around the valid 65 bytes: 0, 64 and, once a zero has been appended to
    // the last entry, 66.
    std::vector<Bytes> vBad{{}, Bytes(vchGood.begin(), vchGood.end() - 1), vchGood};
    vBad.back().push_back(0);
    // Headers outside 27..34; eight above the good one would recover the
    // very same key if it were let through.
    for (unsigned char chHeader : {0, 26, 35, vchGood[0] + 8, 255}) {
        // Only the header is altered, so the remaining 64 bytes stay valid. The recovery number
        // and the compression flag sit in the low three bits of header minus 27. A header of 31
        // gives 4 and one of 39 gives 12, which agree in those bits; only a range check tells them
        // apart.
        vBad.push_back(vchGood);
        vBad.back()[0] = chHeader;
    }
    for (const Bytes& vchSig : vBad) {
        std::string strError;
        EXPECT_FALSE(masternodeSigner.VerifyMessage(key.GetPubKey(), vchSig, "text", strError));
        EXPECT_EQ(strError, "Error recovering public key.") << BytesToHex(vchSig);
    }

    // A public key whose header byte is invalid never verifies.
    Bytes vchKey = PubKeyBytes(key.GetPubKey());
    // Public key encodings start with 2 or 3 when compressed and with 4, 6 or 7 when uncompressed,
    // so 5 fits neither. The signature used here is good, which means the refusal comes from the
    // key alone.
    vchKey[0] = 5;
    std::string strError;
    EXPECT_FALSE(masternodeSigner.VerifyMessage(CPubKey(vchKey), vchGood, "text", strError));
    EXPECT_FALSE(masternodeSigner.VerifyMessage(CPubKey(), vchGood, "text", strError));
}

TEST_F(SignerTest, AgreesWithVerifyMessageAndAnotherImplementation)
{
    // Signed here, checked by the RPC command for the key's address.
    for (bool fCompressed : {true, false}) {
        const CKey key = FixedKey(6, fCompressed);
        const Bytes vchSig = Sign("to the command", key);
        // The address is a hash of the serialised public key, so each form of the key has its own
        // address, and the command must recover the form that was used for signing.
        const std::string strAddress = CGorvaneAddress(CTxDestination(key.GetPubKey().GetID())).ToString();
        const std::string strParams = "[" + Quoted(strAddress) + "," + Quoted(Base64Encode(vchSig.data(), vchSig.size())) +
                                      ",\"to the command\"]";
        EXPECT_TRUE(CallRPC("verifymessage", strParams).get_bool()) << fCompressed;
    }

    // Signed by the functional framework's independent code for the secret
    // 5a00..002a, as "signmessage" does, checked here.
    const struct {
        // The flag must match the form used when the signature was made, because the header byte
        // carries it and verification compares the recovered key in that form.
        bool fCompressed;
        const char* pszSignature;
    } cases[] = {
        {true, "IJxB9WQ/Bi7TFzMlfjA2QU1K1j3UsIUiuqYyB/cHNIOHIvE0J/q/cMaXeE1I6VN50kqf8dVvMVrO18vrW4Syxts="},
        {false, "HMuYCWjvA1l2Aa91359g2Y/t7yDIRkg0k5uWiU5CqJTWGqFcu6tSnbB6uyrauDfIB76JmoKrWWvPj0hh5noMfoM="},
    };
    for (const auto& c : cases) {
        const CKey key = FixedKey(0x2a, c.fCompressed);
        const Bytes vchSig = Base64Decode(c.pszSignature);
        std::string strError;
        EXPECT_TRUE(masternodeSigner.VerifyMessage(key.GetPubKey(), vchSig, "signed by another implementation",
                                                   strError));
        // One added character is enough to change the message hash, which shows that the
        // acceptance above really depends on the text.
        EXPECT_FALSE(masternodeSigner.VerifyMessage(key.GetPubKey(), vchSig, "signed by another implementation!",
                                                    strError));
    }
}

TEST_F(SignerTest, KeysFromTheirImportForm)
{
    for (bool fCompressed : {true, false}) {
        const CKey keyIn = FixedKey(7, fCompressed);
        const std::string strSecret = CGorvaneSecret(keyIn).ToString().c_str();
        CKey key;
        CPubKey pubKey;
        // A preset text shows that success does not touch strError, not even to clear it. Callers
        // therefore cannot read an empty string as the sign of success; the return value is what
        // counts.
        std::string strError = "kept";
        EXPECT_TRUE(masternodeSigner.SetKey(strSecret, strError, key, pubKey));
        EXPECT_EQ(strError, "kept");
        EXPECT_TRUE(key == keyIn);
        EXPECT_EQ(pubKey, keyIn.GetPubKey());
        CKey key2;
        CPubKey pubKey2;
        // The same secret goes through the SecureString overload into fresh outputs, so an
        // overload that left them unset would be noticed.
        EXPECT_TRUE(masternodeSigner.SetKey(SecureString(strSecret), strError, key2, pubKey2));
        EXPECT_EQ(pubKey2, pubKey);
        EXPECT_TRUE(masternodeSigner.KeysFromSecret(strSecret, key2, pubKey2));
    }

    // Undecodable texts leave the outputs untouched.
    const CKey keyBefore = FixedKey(8);
    const std::string strGood = CGorvaneSecret(FixedKey(9)).ToString().c_str();
    // A decoder that stops at the NUL would see only the valid secret and accept it. The NUL is
    // added as a one-character std::string because appending it as a C string literal would add
    // nothing.
    const std::string strWithNul = strGood + std::string(1, '\0') + "x";
    for (const std::string& strSecret : {std::string(""), std::string("not a key"), strGood.substr(1), strWithNul}) {
        // The outputs start out holding a valid, different key, so that a partial write or a reset
        // on failure would show in the comparisons below.
        CKey key = keyBefore;
        CPubKey pubKey = keyBefore.GetPubKey();
        std::string strError;
        EXPECT_FALSE(masternodeSigner.SetKey(strSecret, strError, key, pubKey));
        EXPECT_EQ(strError, "Invalid private key.");
        EXPECT_TRUE(key == keyBefore);
        EXPECT_EQ(pubKey, keyBefore.GetPubKey());
        strError.clear();
        // Built from pointer and length so that the bytes after the embedded NUL are kept. The
        // error text was cleared just before, so the message checked next must come from this
        // call.
        EXPECT_FALSE(masternodeSigner.SetKey(SecureString(strSecret.data(), strSecret.size()), strError, key, pubKey));
        EXPECT_EQ(strError, "Invalid private key.");
        EXPECT_FALSE(masternodeSigner.KeysFromSecret(strSecret, key, pubKey));
    }
}

TEST_F(SignerTest, CollateralAddress)
{
    // A local signer is used because SetCollateralAddress changes the object, and the global one
    // is shared with the other tests.
    CMasternodeSigner signer;
    const CKeyID id = FixedKey(10).GetPubKey().GetID();
    EXPECT_TRUE(signer.SetCollateralAddress(CGorvaneAddress(CTxDestination(id)).ToString()));
    EXPECT_EQ(signer.collateralScript, ScriptForDestination(id));
    // A key hash script has 25 bytes: two opcodes, a push byte, the 20-byte hash and two more
    // opcodes. The script hash form below has 23: one opcode, a push byte, the hash and one
    // opcode. The sizes thus tell which kind was built; the key's ID merely serves as 20 bytes for
    // the script hash.
    EXPECT_EQ(signer.collateralScript.size(), 25u);
    EXPECT_TRUE(signer.SetCollateralAddress(CGorvaneAddress(CTxDestination(CScriptID(id))).ToString()));
    EXPECT_EQ(signer.collateralScript.size(), 23u);

    // Not base58 with checksum: refused, logged, script kept.
    EXPECT_FALSE(signer.SetCollateralAddress("not an address"));
    // Still the 23 bytes from the successful call before, so the order of these calls matters.
    EXPECT_EQ(signer.collateralScript.size(), 23u);
    EXPECT_NE(Logged().find("CMasternodeSigner::SetCollateralAddress - Invalid collateral address\n"),
              std::string::npos);

    // Valid base58 with checksum behind another prefix: taken, no script.
    Bytes vch{0x05};
    vch.insert(vch.end(), id.begin(), id.end());
    EXPECT_TRUE(signer.SetCollateralAddress(EncodeBase58WithChecksum(vch)));
    // The earlier script is replaced by an empty one although the call returned true. A true
    // result therefore says that the text decoded, not that there is a script to pay to.
    EXPECT_TRUE(signer.collateralScript.empty());

    EXPECT_TRUE(signer.SetCollateralAddress(Params().MixingPoolDummyAddress()));
    EXPECT_EQ(signer.collateralScript.size(), 25u);
}

TEST_F(SignerTest, InputPaysToKeyLooksForExactlyTheCollateral)
{
    TestPoolChain chain(10);
    const CPubKey pubKey = FixedKey(11).GetPubKey();
    const CScript scriptKey = ScriptForDestination(pubKey.GetID());
    // The first three rows bracket the amount by one unit on each side. The others keep the exact
    // amount but pay through another script, and two of those still involve the same key, so only
    // the plain key hash script counts.
    const struct {
        CAmount nValue;
        CScript script;
        bool fPays;
    } cases[] = {
        {MASTERNODE_COLLATERAL - 1, scriptKey, false},
        {MASTERNODE_COLLATERAL, scriptKey, true},
        {MASTERNODE_COLLATERAL + 1, scriptKey, false},
        {MASTERNODE_COLLATERAL, PayToScriptHashScript(scriptKey), false},
        {MASTERNODE_COLLATERAL, CScript() << PubKeyBytes(pubKey) << OP_CHECKSIG, false},
        {MASTERNODE_COLLATERAL, ScriptForDestination(FixedKey(12).GetPubKey().GetID()), false},
    };
    // Pins the constant itself, as the rows above are relative to it and would pass with any other
    // amount.
    EXPECT_EQ(MASTERNODE_COLLATERAL, 5000000000000);
    uint32_t nLockTime = 1;
    for (const auto& c : cases) {
        // The collateral is the second output; the input names the first.
        CMutableTransaction mtx;
        // The counter makes both the spent outpoint and the lock time unique, so no two pool
        // transactions spend the same output or share a hash.
        mtx.vin.emplace_back(COutPoint(TestPoolChain::Tag(nLockTime), 0));
        // An output to another script comes first, at the index the tested input names. The
        // expected true result for the exact amount therefore shows that all outputs are searched,
        // not just the named one.
        mtx.vout.emplace_back(COIN, chain.scriptKey);
        mtx.vout.emplace_back(c.nValue, c.script);
        mtx.nLockTime = nLockTime++;
        const CTransaction tx(mtx);
        // The transaction goes straight into the pool, where the lookup by hash can find it; none
        // of them is put in a block.
        mempool.AddEntry(tx.GetHash(), CTxPoolEntry(tx, 0, GetTime(), 0.0, 10));
        EXPECT_EQ(masternodeSigner.InputPaysToKey(CTxIn(COutPoint(tx.GetHash(), 0)), pubKey), c.fPays) << c.nValue;
    }
    // A funding transaction that cannot be found.
    EXPECT_FALSE(masternodeSigner.InputPaysToKey(CTxIn(COutPoint(TestPoolChain::Tag(999), 0)), pubKey));
}
