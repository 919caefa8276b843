// Base58 decoding of arbitrary text: no crash, and whatever decodes encodes
// back to the same digits (the encoding is canonical once the surrounding
// white space is dropped); likewise for the checksum form, payloads and
// secret texts.
#include "script/base58.h"

#include "consensus/chainparams.h"
#include "test/fuzz/fuzz_scratch.h"
#include "util/utilstrencodings.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fSelected = (SelectNetwork(CBaseChainParams::MAIN), true);
    (void)fSelected;
    const std::string str(reinterpret_cast<const char*>(data), size);
    std::vector<unsigned char> vch;
    if (DecodeBase58(str, vch) && EncodeBase58(vch) != Trimmed(str))
        std::abort();
    if (DecodeBase58WithChecksum(str, vch) && EncodeBase58WithChecksum(vch) != Trimmed(str))
        std::abort();
    // The C-string forms stop at the first NUL.
    std::vector<unsigned char> vchC;
    if (DecodeBase58(str.c_str(), vchC) && EncodeBase58(vchC) != Trimmed(std::string(str.c_str())))
        std::abort();

    CBase58Payload payload;
    if (payload.SetString(str) && payload.ToString() != Trimmed(str))
        std::abort();
    CGorvaneSecret secret;
    if (secret.SetString(str)) {
        if (!secret.IsValid())
            std::abort();
        const CKey key = secret.GetKey();
        if (key.IsValid() && std::string(CGorvaneSecret(key).ToString().c_str()) != Trimmed(str))
            std::abort();
    }
    return 0;
}
