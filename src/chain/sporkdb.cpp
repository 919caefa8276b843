// The spork store's records.
#include "chain/sporkdb.h"

#include "consensus/sporkvalues.h"
#include "util/logging.h"
#include "util/util.h"

CSporkStore* pSporkStore = nullptr;

boost::filesystem::path SporkStorePath()
{
    return GetDataDirectory(true) / "sporks";
}

CSporkStore::CSporkStore(size_t nCacheSize, bool fMemory, bool fWipe)
    : CLevelDBHandle(SporkStorePath(), nCacheSize, fMemory, fWipe)
{
}

bool CSporkStore::WriteSpork(int32_t nSporkID, const CSporkPacket& spork)
{
    // Logged before the write, so a failing write still leaves the line.
    LogFormatted("Wrote spork %s to database\n", SporkNameFromId(nSporkID));
    return Write(nSporkID, spork);
}

bool CSporkStore::ReadSpork(int32_t nSporkID, CSporkPacket& spork) const
{
    return Read(nSporkID, spork);
}

bool CSporkStore::SporkExists(int32_t nSporkID) const
{
    return Exists(nSporkID);
}
