// Spork identities, built-in defaults and the latest accepted value of each
// spork, with the two reads the rest of the node uses, the update that needs
// the spork key, and the spork messages. Sporks from peers are not taken up
// yet, and no spork store is opened.
#ifndef KLQ_SPORK_H
#define KLQ_SPORK_H

#include "util/sync.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDataStream;
class CNode;
class uint256;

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

// One accepted spork message.
class CSporkPacket
{
public:
    std::vector<unsigned char> vchSignature;
    int32_t nSporkID = 0;
    int64_t nValue = 0;
    int64_t nTimeSigned = 0;
};

// Spork number to the message last accepted for it; entries are never
// removed. Read and written under cs_mapActiveSporks.
extern std::map<int, CSporkPacket> mapActiveSporks;
extern CLockableSection cs_mapActiveSporks;

// The accepted value, else the built-in default; -1 (and a log line) for a
// number outside the table.
int64_t ReadSporkValue(int nSporkID);

// The spork's value, a time, lies strictly before now.
bool IsSporkOn(int nSporkID);

// The spork manager's name lookups; they read none of its state.
class CSporkManager
{
public:
    // The number of the exactly matching name, else -1.
    int SporkIdFromName(const std::string& strName) const;
    // The name of the number, else "Unknown".
    std::string SporkNameFromId(int nSporkID) const;

    // Signs a new value of the spork with the spork key, stores and relays
    // it; false when it cannot be signed. No spork key can be installed
    // yet, so every update fails and nothing changes.
    bool UpdateSpork(int nSporkID, int64_t nValue);

    // Handles "spork" and "getsporks"; leaves every other command, and the
    // stream, untouched.
    void ProcessSpork(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);
};

// Whether a spork message (INV_SPORK) with this hash has been received.
bool HaveSeenSpork(const uint256& hash);
// Appends the network form of that spork message to ss; false when unknown.
bool WriteSeenSpork(const uint256& hash, CDataStream& ss);

// The sporks received from peers, kept across restarts.
class CSporkStore
{
public:
    // Whether a message of the spork is stored.
    bool SporkExists(int nSporkID) const;
};

extern CSporkManager sporkManager;

#endif // KLQ_SPORK_H
