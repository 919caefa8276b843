// The masternode list as start-up, shutdown and the peer messages see it:
// "masternode.conf", the list cache "mncache.dat", the payment-vote cache
// "mnpayments.dat" and the list's messages. This build keeps no masternodes:
// the configuration has no entries, the caches are neither read nor
// rewritten, so files of a fuller build stay as they are, and announcements
// and pings from peers are not taken up.
#ifndef KLQ_MASTERNODEMAN_H
#define KLQ_MASTERNODEMAN_H

#include "util/sync.h"

#include <string>

class CDataStream;
class CNode;
class uint256;

// Results of the cache readers.
enum CacheReadResult {
    CACHE_READ_OK = 0,
    CACHE_FILE_MISSING = 1,
    CACHE_READ_ERROR = 2,
    CACHE_BAD_CHECKSUM = 3,
    CACHE_BAD_MAGIC = 4,
    CACHE_BAD_NETWORK = 5,
    CACHE_BAD_DATA = 6,
};

class CMasternodeConfFile
{
public:
    // True when the file reads; strError names the line that does not.
    bool Read(std::string& strError);
    // Entries with a non-empty alias, minus one (-1 for none).
    int GetCount() const { return -1; }
};

extern CMasternodeConfFile masternodeConfFile;

class CMasternodeMan
{
public:
    // Guards the list and the announcements and pings seen.
    mutable CLockableSection cs;

    // Handles "mnb", "mnp" and "dseg"; leaves every other command, and the
    // stream, untouched.
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);
    // Whether an announcement (INV_MN_ANNOUNCE) or ping (INV_MN_PING) with
    // this hash has been seen.
    bool HaveSeenItem(int nInvType, const uint256& hash) const;
    // Appends the network form of that seen item to ss; false when unknown.
    bool WriteSeenItem(int nInvType, const uint256& hash, CDataStream& ss) const;
};

extern CMasternodeMan masternodeManager;

CacheReadResult ReadMasternodeCache();
CacheReadResult ReadPaymentVoteCache();
void SaveMasternodeCache();
void SavePaymentVoteCache();

#endif // KLQ_MASTERNODEMAN_H
