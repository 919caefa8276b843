// BIP38 decoding of arbitrary text under an arbitrary passphrase: no crash,
// and a text that decrypts yields a valid secret; for the plain kind, the
// secret encrypted again for its own address gives the same record bytes.
#include "wallet/bip38.h"

#include "consensus/chainparams.h"
#include "script/base58.h"
#include "script/key.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fSelected = (SelectNetwork(CBaseChainParams::MAIN), true);
    (void)fSelected;
    // The first byte is the passphrase's length; the rest is the text.
    const size_t nPass = size ? std::min<size_t>(data[0], size - 1) : 0;
    const SecureString strPass(reinterpret_cast<const char*>(data) + (size ? 1 : 0), nPass);
    const std::string strText(reinterpret_cast<const char*>(data) + (size ? 1 : 0) + nPass,
                              size - (size ? 1 : 0) - nPass);

    CKeyingMaterial vchSecret;
    bool fCompressed = false;
    if (!Bip38Decrypt(strPass, strText, vchSecret, fCompressed))
        return 0;
    if (vchSecret.size() != 32 || !CKey::IsValidSecret(vchSecret.data()))
        std::abort();

    std::vector<unsigned char> vchRecord;
    if (!DecodeBase58(strText, vchRecord) || vchRecord.size() != 43)
        std::abort();
    if (vchRecord[1] != 0x42)
        return 0;
    CKey key;
    key.Set(vchSecret.begin(), vchSecret.end(), fCompressed);
    const std::string strAddress = CGorvaneAddress(key.GetPubKey().GetID()).ToString();
    std::vector<unsigned char> vchAgain;
    if (!DecodeBase58(Bip38Encrypt(strAddress, strPass, vchSecret, fCompressed), vchAgain) || vchAgain.size() != 43 ||
        std::memcmp(vchAgain.data() + 3, vchRecord.data() + 3, 36) != 0)
        std::abort();
    return 0;
}
