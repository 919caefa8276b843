// Fuzz target: the reader of "mncache.dat". The first byte picks whether the
// rest is the whole file or a payload put into a valid frame (so that the
// payload decoder is reached past the checksum), and whether the read is a
// dry run. Nothing may crash; the result is one of the seven; a frame that
// fails leaves the target as it was, a payload that fails empties it, and a
// list that was read is written and read back to the same bytes.
#include "chain/main.h"
#include "consensus/chainparams.h"
#include "masternode/masternodeman.h"
#include "masternode/signer.h"
#include "test/fuzz/fuzz_cachefile.h"
#include "test/fuzz/fuzz_scratch.h"
#include "test/util/pool_setup.h"
#include "util/hash.h"
#include "util/utiltime.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Setup {
    std::unique_ptr<TestPoolChain> chain;
    Setup()
    {
        UseScratchDataDirectory(CBaseChainParams::REGTEST);
        chain = std::make_unique<TestPoolChain>(20);
        Require(masternodeSigner.SetCollateralAddress(Params().MixingPoolDummyAddress()));
        SetMockedTime(chainActive.Tip()->nTime + 60);
    }
};

Bytes ManagerBytes(const CMasternodeMan& man)
{
    CDataStream ss(CACHE_FILE_SER_TYPE, CACHE_FILE_SER_VERSION);
    ss << man;
    return Bytes(ss.begin(), ss.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Setup setup;
    if (size == 0) return 0;
    const uint8_t nFlags = data[0];
    Bytes vchFile(data + 1, data + size);
    if (nFlags & 1) vchFile = FramedCacheFile("MasternodeCache", vchFile);
    const bool fDryRun = (nFlags & 2) != 0;

    CMasternodeCacheFile file;
    {
        std::ofstream out(file.pathCacheFile.string(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(vchFile.data()), vchFile.size());
    }
    CMasternodeMan man;
    {
        LOCK(man.cs);
        man.mapOwnListRequests[CNetAddr("1.2.3.4")] = 1;
    }
    const Bytes vchBefore = ManagerBytes(man);
    const CacheReadResult nResult = file.Read(man, fDryRun);
    Require(nResult >= ReadOk && nResult <= ReadBadPayload);
    Require(nResult != ReadFileMissing);
    if (nResult == ReadBadPayload) Require(man.size() == 0 && man.mapOwnListRequests.empty());
    if (nResult != ReadOk && nResult != ReadBadPayload) Require(ManagerBytes(man) == vchBefore);
    if (nResult == ReadOk) {
        const Bytes vchRead = ManagerBytes(man);
        Require(file.Write(man));
        CMasternodeMan again;
        Require(file.Read(again, true) == ReadOk);
        Require(ManagerBytes(again) == vchRead);
    }
    return 0;
}
