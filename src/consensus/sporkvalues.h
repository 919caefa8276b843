// Spork numbers, names and built-in defaults, the latest accepted message of
// each spork, and the two reads the rest of the node uses.
#ifndef KLQ_CONSENSUS_SPORKVALUES_H
#define KLQ_CONSENSUS_SPORKVALUES_H

#include "util/serialize.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

static const int SPORK_2_VELORTX = 10001;
static const int SPORK_3_VELORTX_BLOCK_FILTERING = 10002;
static const int SPORK_5_MAX_VALUE = 10004;
static const int SPORK_7_MASTERNODE_SCANNING = 10006;
static const int SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT = 10007;
static const int SPORK_9_MASTERNODE_BUDGET_ENFORCEMENT = 10008;
static const int SPORK_10_MASTERNODE_PAY_UPDATED_NODES = 10009;
static const int SPORK_11_RESET_BUDGET = 10010;
static const int SPORK_12_RECONSIDER_BLOCKS = 10011;
static const int SPORK_13_ENABLE_SUPERBLOCKS = 10012;
static const int SPORK_14_NEW_PROTOCOL_ENFORCEMENT = 10013;
static const int SPORK_15_NEW_PROTOCOL_ENFORCEMENT_2 = 10014;
static const int SPORK_16_MN_WINNER_MINIMUM_AGE = 10015;

// The lowest and highest spork numbers.
static const int SPORK_START = SPORK_2_VELORTX;
static const int SPORK_END = SPORK_16_MN_WINNER_MINIMUM_AGE;

// One signed spork message; its network and stored form is the number, the
// value, the signing time and the signature.
class CSporkPacket
{
public:
    std::vector<unsigned char> vchSignature;
    int32_t nSporkID = 0;
    int64_t nValue = 0;
    int64_t nTimeSigned = 0;

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(nSporkID);
        READWRITE(nValue);
        READWRITE(nTimeSigned);
        READWRITE(vchSignature);
    }

    // The inventory name: the eleven-stage hash of the number, four zero
    // bytes, the value and the time, all little-endian; not the signature.
    uint256 GetHash() const;
    // The signed text: number, value and time in decimal, run together.
    std::string GetSignedText() const;
};

// Guards mapActiveSporks and, in the spork manager, the received messages
// and the signing key. A leaf: nothing else is locked while it is held.
extern CLockableSection cs_sporks;

// Spork number to the message last accepted for it; entries are never
// removed.
extern std::map<int, CSporkPacket> mapActiveSporks;

// The accepted value, else the built-in default; -1 (and a log line) for a
// number outside the table.
int64_t ReadSporkValue(int nSporkID);

// The spork's value, a time, lies strictly before now.
bool IsSporkOn(int nSporkID);

// The number of the exactly matching name, else -1.
int SporkIdFromName(const std::string& strName);
// The name of the number, else "Unknown".
std::string SporkNameFromId(int nSporkID);

#endif // KLQ_CONSENSUS_SPORKVALUES_H
