// Fuzz target: the reader of "budget.dat". The first byte picks whether the
// rest is the whole file or a payload put into a valid frame (so that the
// payload decoder is reached past the checksum). Nothing may crash; the
// result is one of the seven; a frame that fails leaves the store as it was,
// a payload that fails empties it, and a store that was read is written and
// read back to the same bytes.
#include "consensus/chainparams.h"
#include "masternode/masternode-budget.h"
#include "test/fuzz/fuzz_cachefile.h"
#include "test/fuzz/fuzz_scratch.h"
#include "util/hash.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes StoreBytes(const CBudgetManager& manager)
{
    CDataStream ss(CACHE_FILE_SER_TYPE, CACHE_FILE_SER_VERSION);
    ss << manager;
    return Bytes(ss.begin(), ss.end());
}

bool Init()
{
    UseScratchDataDirectory(CBaseChainParams::REGTEST);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fInit = Init();
    (void)fInit;
    if (size == 0) return 0;
    Bytes vchFile(data + 1, data + size);
    if (data[0] & 1) vchFile = FramedCacheFile("MasternodeBudget", vchFile);

    CBudgetCacheFile file;
    {
        std::ofstream out(file.pathCacheFile.string(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(vchFile.data()), vchFile.size());
    }
    CBudgetManager manager;
    {
        LOCK(manager.cs);
        manager.mapOrphanProposalVotes[uint256(1)] = CBudgetVote();
    }
    const Bytes vchBefore = StoreBytes(manager);
    const CacheReadResult nResult = file.Read(manager, true);
    Require(nResult >= ReadOk && nResult <= ReadBadPayload);
    Require(nResult != ReadFileMissing);
    if (nResult == ReadBadPayload) Require(StoreBytes(manager) == StoreBytes(CBudgetManager()));
    if (nResult != ReadOk && nResult != ReadBadPayload) Require(StoreBytes(manager) == vchBefore);
    if (nResult == ReadOk) {
        const Bytes vchRead = StoreBytes(manager);
        Require(file.Write(manager));
        CBudgetManager again;
        Require(file.Read(again, true) == ReadOk);
        Require(StoreBytes(again) == vchRead);
    }
    return 0;
}
