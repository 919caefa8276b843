// The spork store: the last spork message received for each spork number,
// kept in the LevelDB database "sporks" across restarts.
#ifndef KLQ_CHAIN_SPORKDB_H
#define KLQ_CHAIN_SPORKDB_H

#include "chain/leveldbwrapper.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>

class CSporkPacket;

// One record per spork number: the number as a little-endian int32 is the
// key, the message in its network form the value.
class CSporkStore : public CLevelDBHandle
{
public:
    // Opens the store at SporkStorePath().
    CSporkStore(size_t nCacheSize, bool fMemory = false, bool fWipe = false);

    // Replaces the number's record (no sync); a LevelDB failure throws.
    bool WriteSpork(int32_t nSporkID, const CSporkPacket& spork);
    // False for a missing or unparsable record; another LevelDB failure
    // is logged and thrown.
    bool ReadSpork(int32_t nSporkID, CSporkPacket& spork) const;
    // Whether a record is stored under the number, parsable or not.
    bool SporkExists(int32_t nSporkID) const;
};

// "sporks" in the network's data directory.
boost::filesystem::path SporkStorePath();

// Open while the node runs; null before start-up opens it and after
// shutdown. Start-up and shutdown replace it under cs_main.
extern CSporkStore* pSporkStore;

#endif // KLQ_CHAIN_SPORKDB_H
