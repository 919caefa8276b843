// Fuzz target: hostile "peers.dat" and "banlist.dat" files. The first input
// byte picks the file and whether the rest is the whole file or a body to be
// wrapped in a valid magic and checksum (so the parsers are reached). A read
// may fail, but the address book must come out consistent and usable, and
// whatever reads cleanly must write and read back to the same bytes.
#include "consensus/chainparams.h"
#include "net/addrman.h"
#include "net/net.h"
#include "test/fuzz/fuzz_scratch.h"
#include "util/clientversion.h"
#include "util/hash.h"
#include "util/util.h"

#include <boost/filesystem/operations.hpp>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace fs = boost::filesystem;

namespace {

bool Init()
{
    UseScratchDataDirectory(CBaseChainParams::UNITTEST);
    return true;
}

void WriteFile(const fs::path& path, const std::string& str)
{
    std::ofstream file(path.string(), std::ios::binary | std::ios::trunc);
    file << str;
}

template <typename T>
std::string Serialized(const T& obj)
{
    CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    ss << obj;
    return ss.str();
}

void CheckPeers()
{
    CAddrMan book;
    const bool fRead = CPeerAddressFile().Read(book);
    Require(book.CheckConsistency() == 0);
    if (!fRead) {
        Require(book.size() == 0);
        return;
    }
    // Selection and sampling end on whatever was read.
    book.Select();
    book.GetAddr();
    Require(book.CheckConsistency() == 0);

    const std::string strBody = Serialized(book);
    Require(CPeerAddressFile().Write(book));
    CAddrMan again;
    Require(CPeerAddressFile().Read(again));
    Require(again.CheckConsistency() == 0);
    Require(Serialized(again) == strBody);
}

void CheckBanList()
{
    BanMap banMap;
    if (!CBanListFile().Read(banMap)) return;
    const std::string strBody = Serialized(banMap);
    Require(CBanListFile().Write(banMap));
    BanMap again;
    Require(CBanListFile().Read(again));
    Require(Serialized(again) == strBody);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fInit = Init();
    (void)fInit;
    if (size < 1) return 0;

    const bool fPeers = (data[0] & 1) == 0;
    const bool fWrap = (data[0] & 2) != 0;
    std::string strFile(reinterpret_cast<const char*>(data + 1), size - 1);
    if (fWrap) {
        std::string str(reinterpret_cast<const char*>(Params().MessageStart()), 4);
        str += strFile;
        const uint256 hash = DoubleSha256(str.begin(), str.end());
        strFile = str + std::string(reinterpret_cast<const char*>(hash.begin()), hash.size());
    }
    WriteFile(GetDataDirectory() / (fPeers ? "peers.dat" : "banlist.dat"), strFile);
    if (fPeers)
        CheckPeers();
    else
        CheckBanList();
    return 0;
}
