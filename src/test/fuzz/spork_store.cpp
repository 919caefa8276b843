// Fuzz target: arbitrary bytes as a stored spork record, read back through
// CSporkStore::ReadSpork. Nothing may crash; the record is always present,
// and a record that reads must begin with the packet's own stored form.
#include "chain/sporkdb.h"
#include "consensus/chainparams.h"
#include "consensus/sporkvalues.h"
#include "test/fuzz/fuzz_scratch.h"
#include "util/streams.h"
#include "util/util.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

CSporkStore* Init()
{
    UseScratchDataDirectory(CBaseChainParams::REGTEST);
    return new CSporkStore(0, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CSporkStore* pstore = Init();
    CLevelDBWriteBatch batch;
    batch.Write(int32_t(SPORK_2_VELORTX), RawBytes(data, size));
    pstore->WriteBatch(batch);
    Require(pstore->SporkExists(SPORK_2_VELORTX));
    CSporkPacket spork;
    if (pstore->ReadSpork(SPORK_2_VELORTX, spork)) {
        CDataStream ss(LEVELDB_SER_TYPE, LEVELDB_SER_VERSION);
        ss << spork;
        Require(ss.size() <= size);
        Require(std::equal(ss.begin(), ss.end(), reinterpret_cast<const char*>(data)));
    }
    return 0;
}
