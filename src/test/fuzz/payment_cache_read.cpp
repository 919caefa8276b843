// Fuzz target: the reader of "mnpayments.dat". The first byte picks whether
// the rest is the whole file or a payload put into a valid frame (so that the
// payload decoder is reached past the checksum), and whether the read is a
// dry run. Nothing may crash; the result is one of the seven; a frame that
// fails leaves the store as it was, a payload that fails empties it, and a
// store that was read is written and read back to the same bytes.
#include "chain/main.h"
#include "consensus/chainparams.h"
#include "masternode/masternode-payments.h"
#include "test/fuzz/fuzz_cachefile.h"
#include "test/fuzz/fuzz_scratch.h"
#include "test/util/pool_setup.h"
#include "util/utiltime.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Setup {
    std::unique_ptr<TestPoolChain> chain;
    Setup()
    {
        UseScratchDataDirectory(CBaseChainParams::REGTEST);
        // A tip, so that pruning after a real read keeps recent heights.
        chain = std::make_unique<TestPoolChain>(20);
        SetMockedTime(chainActive.Tip()->nTime + 60);
    }
};

Bytes StoreBytes(const CMasternodePayments& payments)
{
    CDataStream ss(CACHE_FILE_SER_TYPE, CACHE_FILE_SER_VERSION);
    ss << payments;
    return Bytes(ss.begin(), ss.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Setup setup;
    if (size == 0) return 0;
    const uint8_t nFlags = data[0];
    Bytes vchFile(data + 1, data + size);
    if (nFlags & 1) vchFile = FramedCacheFile("MasternodePayments", vchFile);
    const bool fDryRun = (nFlags & 2) != 0;

    CPaymentVoteCacheFile file;
    {
        std::ofstream out(file.pathCacheFile.string(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(vchFile.data()), vchFile.size());
    }
    CMasternodePayments payments;
    {
        CMasternodePaymentWinner vote;
        vote.nHeight = 15;
        LOCK2(cs_mapMasternodePayeeVotes, cs_mapMasternodeBlocks);
        payments.mapMasternodePayeeVotes[vote.GetHash()] = vote;
        payments.mapMasternodeBlocks[15] = CBlockPayeeVotes(15);
    }
    const Bytes vchBefore = StoreBytes(payments);
    const CacheReadResult nResult = file.Read(payments, fDryRun);
    Require(nResult >= ReadOk && nResult <= ReadBadPayload);
    Require(nResult != ReadFileMissing);
    if (nResult == ReadBadPayload) Require(StoreBytes(payments) == StoreBytes(CMasternodePayments()));
    if (nResult != ReadOk && nResult != ReadBadPayload) Require(StoreBytes(payments) == vchBefore);
    if (nResult == ReadOk) {
        const Bytes vchRead = StoreBytes(payments);
        Require(file.Write(payments));
        CMasternodePayments again;
        Require(file.Read(again, true) == ReadOk);
        Require(StoreBytes(again) == vchRead);
    }
    return 0;
}
