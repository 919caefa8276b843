// Fuzz target: hostile bytes as the value of every wallet-file record kind,
// and as a salvage dump. A decoder may fail only with a stream failure; a
// value that decodes writes out a form that decodes to the same form again.
#include "consensus/chain.h"
#include "script/pubkey.h"
#include "util/clientversion.h"
#include "util/streams.h"
#include "wallet/crypter.h"
#include "wallet/db.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <cstdint>
#include <cstdlib>
#include <ios>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

void Require(bool f)
{
    if (!f) std::abort();
}

template <typename T>
CDataStream Encode(const T& obj)
{
    CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    ss << obj;
    return ss;
}

// Decodes a T from the front of ss; when it decodes, its written form must
// decode and write again to the same bytes.
template <typename T>
void Decode(CDataStream& ss)
{
    T obj;
    ss >> obj;
    const CDataStream ssFirst = Encode(obj);
    CDataStream ssCopy = ssFirst;
    T objAgain;
    ssCopy >> objAgain;
    Require(ssCopy.empty());
    const CDataStream ssSecond = Encode(objAgain);
    Require(ssFirst.str() == ssSecond.str());
}

void DecodeValue(uint8_t nKind, CDataStream& ss)
{
    switch (nKind % 15) {
    case 0: Decode<CWalletTx>(ss); break;
    case 1: Decode<CAccountingEntry>(ss); break;
    case 2: Decode<CKeyPool>(ss); break;
    case 3: Decode<CKeyMetadata>(ss); break;
    case 4: Decode<CMasterKey>(ss); break;
    case 5: Decode<CWalletKeyRecord>(ss); break;
    case 6: Decode<CAccount>(ss); break;
    case 7: Decode<CBlockLocator>(ss); break;
    case 8: Decode<CPubKey>(ss); break;
    case 9: Decode<std::pair<CPrivKey, uint256>>(ss); break;
    case 10: Decode<std::pair<std::string, int32_t>>(ss); break;
    case 11: Decode<std::pair<std::pair<bool, bool>, int32_t>>(ss); break;
    case 12: Decode<std::pair<bool, int64_t>>(ss); break;
    case 13: Decode<CChainLinkedTx>(ss); break;
    case 14: {
        std::istringstream strDump(ss.str());
        std::vector<CDBKeyValPair> vPairs;
        ParseSalvageDump(strDump, vPairs);
        Require(vPairs.size() <= ss.size());
        ss.clear();
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    CDataStream ss(reinterpret_cast<const char*>(data) + 1, reinterpret_cast<const char*>(data) + size, SERTYPE_DISK,
                   CLIENT_VERSION_NUMBER);
    try {
        DecodeValue(data[0], ss);
    } catch (const std::ios_base::failure&) {
        // Hostile values are refused as stream failures and nothing else.
    }
    return 0;
}
