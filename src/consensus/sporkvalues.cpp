// The spork table and the reads of spork values.
#include "consensus/sporkvalues.h"

#include "crypto/common.h"
#include "util/hashchain11.h"
#include "util/logging.h"
#include "util/utiltime.h"

CLockableSection cs_sporks;
std::map<int, CSporkPacket> mapActiveSporks;

namespace {

struct SporkRow {
    int nId;
    const char* pszName;
    int64_t nDefault;
};

// 978307200 is 2001-01-01, 1424217600 is 2015-02-18 and 4070908800 is
// 2099-01-01 (all 00:00:00 UTC).
const SporkRow SPORK_TABLE[] = {
    {SPORK_2_VELORTX, "SPORK_2_VELORTX", 978307200},
    {SPORK_3_VELORTX_BLOCK_FILTERING, "SPORK_3_VELORTX_BLOCK_FILTERING", 1424217600},
    {SPORK_5_MAX_VALUE, "SPORK_5_MAX_VALUE", 1000},
    {SPORK_7_MASTERNODE_SCANNING, "SPORK_7_MASTERNODE_SCANNING", 978307200},
    {SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, "SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT", 4070908800},
    {SPORK_9_MASTERNODE_BUDGET_ENFORCEMENT, "SPORK_9_MASTERNODE_BUDGET_ENFORCEMENT", 4070908800},
    {SPORK_10_MASTERNODE_PAY_UPDATED_NODES, "SPORK_10_MASTERNODE_PAY_UPDATED_NODES", 4070908800},
    {SPORK_11_RESET_BUDGET, "SPORK_11_RESET_BUDGET", 0},
    {SPORK_12_RECONSIDER_BLOCKS, "SPORK_12_RECONSIDER_BLOCKS", 0},
    {SPORK_13_ENABLE_SUPERBLOCKS, "SPORK_13_ENABLE_SUPERBLOCKS", 4070908800},
    {SPORK_14_NEW_PROTOCOL_ENFORCEMENT, "SPORK_14_NEW_PROTOCOL_ENFORCEMENT", 4070908800},
    {SPORK_15_NEW_PROTOCOL_ENFORCEMENT_2, "SPORK_15_NEW_PROTOCOL_ENFORCEMENT_2", 4070908800},
    {SPORK_16_MN_WINNER_MINIMUM_AGE, "SPORK_16_MN_WINNER_MINIMUM_AGE", 8000},
};

const SporkRow* FindSpork(int nSporkID)
{
    for (const SporkRow& row : SPORK_TABLE)
        if (row.nId == nSporkID) return &row;
    return nullptr;
}

} // namespace

uint256 CSporkPacket::GetHash() const
{
    unsigned char vch[24] = {};
    WriteLE32(vch, static_cast<uint32_t>(nSporkID));
    WriteLE64(vch + 8, static_cast<uint64_t>(nValue));
    WriteLE64(vch + 16, static_cast<uint64_t>(nTimeSigned));
    return HashChain11(vch, vch + sizeof(vch));
}

std::string CSporkPacket::GetSignedText() const
{
    return std::to_string(nSporkID) + std::to_string(nValue) + std::to_string(nTimeSigned);
}

int64_t ReadSporkValue(int nSporkID)
{
    {
        LOCK(cs_sporks);
        auto it = mapActiveSporks.find(nSporkID);
        if (it != mapActiveSporks.end()) return it->second.nValue;
    }
    if (const SporkRow* row = FindSpork(nSporkID)) return row->nDefault;
    LogFormatted("GetSpork::Unknown Spork %d\n", nSporkID);
    return -1;
}

bool IsSporkOn(int nSporkID)
{
    const int64_t nValue = ReadSporkValue(nSporkID);
    if (nValue == -1) return false;
    return nValue < GetTime();
}

int SporkIdFromName(const std::string& strName)
{
    for (const SporkRow& row : SPORK_TABLE)
        if (strName == row.pszName) return row.nId;
    return -1;
}

std::string SporkNameFromId(int nSporkID)
{
    const SporkRow* row = FindSpork(nSporkID);
    return row ? row->pszName : "Unknown";
}
