// Signature parsing and verification on arbitrary bytes: no crash, a
// signature the reader refuses never verifies, and one it reads verifies
// exactly like the strict DER form of its r and s. The first 65 bytes are
// also tried as a compact signature for key recovery.
#include "script/key.h"
#include "script/pubkey.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<unsigned char> DerInteger(const unsigned char v[32])
{
    size_t i = 0;
    while (i < 32 && v[i] == 0)
        i++;
    std::vector<unsigned char> out{0x02, 0};
    if (i == 32 || (v[i] & 0x80))
        out.push_back(0);
    out.insert(out.end(), v + i, v + 32);
    out[1] = static_cast<unsigned char>(out.size() - 2);
    return out;
}

struct CFixture
{
    CPubKey pubkey;
    uint256 hash;
    CFixture()
    {
        unsigned char secret[32] = {};
        secret[31] = 0x2A;
        CKey key;
        key.SetSecret(secret, true);
        pubkey = key.GetPubKey();
        hash.SetHex("6b86b273ff34fce19d6b804eff5a3f5747ada4eaa22f1d49c01e52ddb7875b4b");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const CFixture fixture;
    const std::vector<unsigned char> vchSig(data, data + size);
    unsigned char r[32], s[32];
    const bool fParsed = ParseLaxDerSignature(vchSig.data(), vchSig.size(), r, s);
    const bool fVerified = fixture.pubkey.Verify(fixture.hash, vchSig);
    if (!fParsed && fVerified)
        std::abort();
    if (fParsed) {
        std::vector<unsigned char> strict{0x30, 0};
        for (const auto& part : {DerInteger(r), DerInteger(s)})
            strict.insert(strict.end(), part.begin(), part.end());
        strict[1] = static_cast<unsigned char>(strict.size() - 2);
        unsigned char r2[32], s2[32];
        if (!ParseLaxDerSignature(strict.data(), strict.size(), r2, s2))
            std::abort();
        if (std::memcmp(r, r2, 32) != 0 || std::memcmp(s, s2, 32) != 0)
            std::abort();
        if (fixture.pubkey.Verify(fixture.hash, strict) != fVerified)
            std::abort();
    }
    if (size >= 65) {
        CPubKey recovered;
        if (recovered.RecoverFromCompactSig(fixture.hash, std::vector<unsigned char>(data, data + 65)) &&
            !recovered.IsValid())
            std::abort();
    }
    return 0;
}
