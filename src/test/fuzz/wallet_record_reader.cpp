// Fuzz target: hostile key/value pairs for the wallet loader's record
// decoder, on a wallet without a file. A record may be refused, never crash
// the decoder or leave it half-taken: a refused "tx" is not in the wallet, a
// taken one is bound to it, and a master key id can be taken only once.
//
// Input: one byte picks the record type written in front of the key (or
// none, so the type comes from the input too), two bytes give the length of
// the rest of the key, then the key bytes and the value bytes.
#include "consensus/chainparams.h"
#include "util/clientversion.h"
#include "util/streams.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char* const pszTypes[] = {"name",     "purpose",  "tx",         "acentry",      "watchs",      "multisig",
                                "key",      "wkey",     "mkey",       "ckey",         "keymeta",     "defaultkey",
                                "pool",     "version",  "cscript",    "orderposnext", "stakeSplitThreshold",
                                "multisend", "msettingsv2", "mdisabled", "autocombinesettings", "destdata"};
const size_t nTypes = sizeof(pszTypes) / sizeof(pszTypes[0]);

void Require(bool f)
{
    if (!f) std::abort();
}

bool ReadRecord(CWallet& wallet, CWalletLoadTally& tally, const CDataStream& ssKeyIn, const CDataStream& ssValueIn,
                std::string& strType)
{
    CDataStream ssKey = ssKeyIn;
    CDataStream ssValue = ssValueIn;
    std::string strErr;
    LOCK(wallet.cs_wallet);
    return ReadWalletRecord(&wallet, ssKey, ssValue, tally, strType, strErr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fSelected = (SelectNetwork(CBaseChainParams::REGTEST), true);
    (void)fSelected;
    if (size < 3) return 0;
    const size_t nKeyRest = std::min<size_t>(size - 3, data[1] | (size_t(data[2]) << 8));
    const char* pKey = reinterpret_cast<const char*>(data) + 3;
    CDataStream ssKey(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    if (data[0] < nTypes) ssKey << std::string(pszTypes[data[0]]);
    ssKey.write(pKey, nKeyRest);
    const CDataStream ssValue(pKey + nKeyRest, reinterpret_cast<const char*>(data) + size, SERTYPE_DISK,
                              CLIENT_VERSION_NUMBER);

    CWallet wallet;
    CWalletLoadTally tally;
    std::string strType;
    const bool fTaken = ReadRecord(wallet, tally, ssKey, ssValue, strType);
    if (strType == "tx") {
        CDataStream ss = ssKey;
        std::string strRead;
        uint256 hash;
        try {
            ss >> strRead >> hash;
        } catch (const std::ios_base::failure&) {
            Require(!fTaken);
            return 0;
        }
        LOCK(wallet.cs_wallet);
        auto it = wallet.mapWallet.find(hash);
        Require(fTaken == (it != wallet.mapWallet.end()));
        if (fTaken) Require(it->second.pwallet == &wallet && it->second.GetHash() == hash);
    }
    if (strType == "mkey" && fTaken) {
        std::string strAgain;
        Require(!ReadRecord(wallet, tally, ssKey, ssValue, strAgain));
    }
    return 0;
}
