// Fuzz target: the reader of "masternode.conf" over arbitrary file text.
// Nothing may crash; every entry has five words without white space, the
// count is the entries minus one, and a refused file is reported with its
// line number.
#include "masternode/masternodeconfig.h"
#include "test/fuzz/fuzz_scratch.h"
#include "util/util.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

bool IsWord(const std::string& str)
{
    if (str.empty()) return false;
    for (const char c : str)
        if (std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fInit = (UseScratchDataDirectory(CBaseChainParams::REGTEST), true);
    Require(fInit);
    {
        std::ofstream out(GetMasternodeConfigFilePath().string(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), size);
    }
    CMasternodeConfFile conf;
    std::string strError;
    const bool fRead = conf.Read(strError);
    Require(fRead == strError.empty());
    if (!fRead) Require(strError.rfind("Could not parse masternode.conf\nLine: ", 0) == 0);
    for (const CMasternodeConfEntry& entry : conf.vecEntries) {
        Require(IsWord(entry.strAlias) && IsWord(entry.strIp) && IsWord(entry.strPrivKey));
        Require(IsWord(entry.strTxHash) && IsWord(entry.strOutputIndex));
        Require(entry.strAlias[0] != '#');
        int n = 0;
        entry.castOutputIndex(n);
    }
    Require(conf.GetCount() == static_cast<int>(conf.vecEntries.size()) - 1);
    return 0;
}
