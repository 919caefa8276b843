// The masternode list as start-up and shutdown see it: "masternode.conf",
// the list cache "mncache.dat" and the payment-vote cache "mnpayments.dat".
// This build keeps no masternodes: the configuration has no entries, and the
// caches are neither read nor rewritten, so files of a fuller build stay as
// they are.
#ifndef KLQ_MASTERNODEMAN_H
#define KLQ_MASTERNODEMAN_H

#include <string>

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

CacheReadResult ReadMasternodeCache();
CacheReadResult ReadPaymentVoteCache();
void SaveMasternodeCache();
void SavePaymentVoteCache();

#endif // KLQ_MASTERNODEMAN_H
