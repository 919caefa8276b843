// BIP32 extended keys against the published derivation vectors: every
// private and public key of each chain, derived from the seed, in its
// base58 form under the main network's extended-key prefixes, and back.
#include "script/base58.h"
#include "script/key.h"

#include "consensus/chainparams.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>
#include <univalue.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

UniValue LoadVectors()
{
    // A file that cannot be opened gives an empty text, which does not parse, so it ends in the
    // same exception as broken JSON.
    std::ifstream file(std::string(KLQ_TEST_DATA_DIR) + "/bip32_vectors.json");
    std::stringstream ss;
    ss << file.rdbuf();
    UniValue v;
    if (!v.read(ss.str()))
        throw std::runtime_error("bip32_vectors.json does not parse");
    return v;
}

// The main network's extended-key prefixes are the ones the vectors use.
const Bytes& Prefix(CChainParams::Base58Type type)
{
    // The network is named here and not taken from the current selection, so these tests do not
    // depend on what ran before them.
    return Params(CBaseChainParams::MAIN).Base58Prefix(type);
}

template <typename ExtKey> std::string ExtKeyText(const ExtKey& key, CChainParams::Base58Type type)
{
    // Encode writes the key without its version prefix, and the prefix is added from type. Nothing
    // ties type to ExtKey, so the caller must pass the pair that belongs together.
    unsigned char code[BIP32_EXTKEY_SIZE];
    key.Encode(code);
    CBase58Payload payload;
    payload.SetPrefixAndPayload(Prefix(type), code, sizeof(code));
    return payload.ToString();
}

template <typename ExtKey> ExtKey ExtKeyFromText(const std::string& str, CChainParams::Base58Type type)
{
    Bytes vch;
    EXPECT_TRUE(DecodeBase58WithChecksum(str, vch));
    EXPECT_EQ(vch.size(), 4 + BIP32_EXTKEY_SIZE);
    EXPECT_EQ(Bytes(vch.begin(), vch.begin() + 4), Prefix(type));
    ExtKey key;
    // Parse starts behind the four prefix bytes and returns nothing; bad contents show only in the
    // key it leaves.
    key.Parse(vch.data() + 4);
    return key;
}

// The child numbers of a path such as "m/0H/1".
std::vector<unsigned int> ParsePath(const std::string& strPath)
{
    std::vector<unsigned int> vPath;
    std::stringstream ss(strPath);
    std::string strStep;
    std::getline(ss, strStep, '/');
    EXPECT_EQ(strStep, "m");
    while (std::getline(ss, strStep, '/')) {
        const bool fHardened = strStep.back() == 'H';
        if (fHardened)
            strStep.pop_back();
        // A trailing H sets the top bit of the child number: "m/0H/1" gives 2147483648 and 1,
        // while "m" alone gives an empty list, which means the master key.
        vPath.push_back(static_cast<unsigned int>(std::stoul(strStep)) | (fHardened ? BIP32_HARDENED_KEY_LIMIT : 0));
    }
    return vPath;
}

} // namespace

TEST(Bip32Test, PublishedVectors)
{
    // This has to be a copy: a reference would point into the temporary that LoadVectors returned
    // and dangle after this line.
    const UniValue vectors = LoadVectors()["vectors"];
    // Without a minimum, an empty list would skip the loop and pass.
    ASSERT_GE(vectors.size(), 2u);
    for (size_t v = 0; v < vectors.size(); v++) {
        const Bytes seed = HexToBytes(vectors[v]["seed"].get_str());
        CExtKey master;
        master.SetFromSeed(seed.data(), static_cast<unsigned int>(seed.size()));
        ASSERT_TRUE(master.key.IsValid());
        const UniValue& chains = vectors[v]["chains"];
        for (size_t c = 0; c < chains.size(); c++) {
            const std::string strPath = chains[c]["path"].get_str();
            // Each path is derived again from the master, with the private and the public key
            // moving down side by side.
            CExtKey key = master;
            CExtPubKey pubkey = master.GetExtPubKey();
            for (unsigned int nChild : ParsePath(strPath)) {
                CExtKey child;
                ASSERT_TRUE(key.Derive(child, nChild)) << strPath;
                CExtPubKey childPub = child.GetExtPubKey();
                // A hardened child needs the private key of its parent, so there is no public
                // derivation to compare.
                if (!(nChild & BIP32_HARDENED_KEY_LIMIT)) {
                    // Public derivation reaches the same public child.
                    CExtPubKey derivedPub;
                    ASSERT_TRUE(pubkey.Derive(derivedPub, nChild)) << strPath;
                    EXPECT_EQ(derivedPub, childPub) << strPath;
                }
                key = child;
                // Taking the public key from the private child lets the check resume after a
                // hardened step: in "m/0H/1" step 0H is skipped, and step 1 starts from the public
                // key of 0H.
                pubkey = childPub;
            }
            const std::string strPrv = chains[c]["ext_prv"].get_str();
            const std::string strPub = chains[c]["ext_pub"].get_str();
            EXPECT_EQ(ExtKeyText(key, CChainParams::EXT_SECRET_KEY), strPrv) << strPath;
            EXPECT_EQ(ExtKeyText(pubkey, CChainParams::EXT_PUBLIC_KEY), strPub) << strPath;
            EXPECT_EQ(ExtKeyFromText<CExtKey>(strPrv, CChainParams::EXT_SECRET_KEY), key) << strPath;
            EXPECT_EQ(ExtKeyFromText<CExtPubKey>(strPub, CChainParams::EXT_PUBLIC_KEY), pubkey) << strPath;
        }
    }
}

TEST(Bip32Test, EncodingEdges)
{
    CExtKey key;
    const unsigned char seed[16] = {1, 2, 3};
    key.SetFromSeed(seed, sizeof(seed));
    unsigned char code[BIP32_EXTKEY_SIZE];
    key.Encode(code);
    // The encoding holds the depth at byte 0, the parent fingerprint at 1 to 4, the child number
    // at 5 to 8, the chain code at 9 to 40, then a zero byte and the secret at 42 to 73.
    EXPECT_EQ(code[41], 0x00);
    EXPECT_EQ(code[0], 0);

    // A secret of n parses into an invalid key; byte 41 is not examined.
    const Bytes order = HexToBytes("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    std::copy(order.begin(), order.end(), code + 42);
    code[41] = 0x55;
    CExtKey parsed;
    parsed.Parse(code);
    EXPECT_FALSE(parsed.key.IsValid());

    // A public encoding needs header 02 or 03 at byte 41.
    CExtPubKey pub = key.GetExtPubKey();
    pub.Encode(code);
    // 04 announces an uncompressed point of 65 bytes, but only 33 bytes are available here.
    code[41] = 0x04;
    CExtPubKey parsedPub;
    parsedPub.Parse(code);
    EXPECT_FALSE(parsedPub.pubkey.IsValid());

    // The depth wraps at 8 bits.
    key.nTreeDepth = 255;
    CExtKey child;
    ASSERT_TRUE(key.Derive(child, 7));
    // 255 + 1 = 256 is stored as 0, so a depth of 0 does not prove that a key is a master key.
    EXPECT_EQ(child.nTreeDepth, 0);
    EXPECT_EQ(child.nChild, 7u);
}
