// The masternode configuration, caches and messages of a build without
// masternodes.
#include "masternode/masternodeman.h"

#include "util/util.h"

#include <boost/filesystem/operations.hpp>

CMasternodeConfFile masternodeConfFile;
CMasternodeMan masternodeManager;

void CMasternodeMan::ProcessMessage(CNode*, const std::string&, CDataStream&) {}

bool CMasternodeMan::HaveSeenItem(int, const uint256&) const
{
    return false;
}

bool CMasternodeMan::WriteSeenItem(int, const uint256&, CDataStream&) const
{
    return false;
}

bool CMasternodeConfFile::Read(std::string& strError)
{
    strError.clear();
    return true;
}

static CacheReadResult CacheFileState(const char* pszName)
{
    return boost::filesystem::exists(GetDataDirectory(true) / pszName) ? CACHE_READ_OK : CACHE_FILE_MISSING;
}

CacheReadResult ReadMasternodeCache()
{
    return CacheFileState("mncache.dat");
}

CacheReadResult ReadPaymentVoteCache()
{
    return CacheFileState("mnpayments.dat");
}

void SaveMasternodeCache() {}

void SavePaymentVoteCache() {}
