// Wallet database fixtures: the process-wide environment opened in memory or
// in a temporary data directory, closed and reset when the fixture ends, and
// helpers that read a database file's raw records.
#ifndef KLQ_TEST_UTIL_WALLETDB_SETUP_H
#define KLQ_TEST_UTIL_WALLETDB_SETUP_H

#include "test/util/datadir_setup.h"
#include "util/clientversion.h"
#include "util/utilstrencodings.h"
#include "wallet/db.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

// Closes walletDbEnv (whatever is still attached) and forgets its files.
inline void ResetWalletDbEnv()
{
    walletDbEnv.Flush(true);
    walletDbEnv.EnvShutdown();
    walletDbEnv.mapFileUseCount.clear();
    walletDbEnv.mapOpenDb.clear();
}

// Which environment a test runs on.
enum class WalletDbKind { MOCK, DISK };

inline std::string WalletDbKindName(const ::testing::TestParamInfo<WalletDbKind>& info)
{
    return info.param == WalletDbKind::MOCK ? "Mock" : "Disk";
}

// A data directory, and walletDbEnv open in memory or on it.
class WalletDbEnvironment
{
public:
    explicit WalletDbEnvironment(WalletDbKind kind)
    {
        ResetWalletDbEnv();
        if (kind == WalletDbKind::MOCK)
            walletDbEnv.MakeMock();
        else
            walletDbEnv.Open(GetDataDirectory(true));
    }
    ~WalletDbEnvironment() { ResetWalletDbEnv(); }
    WalletDbEnvironment(const WalletDbEnvironment&) = delete;
    WalletDbEnvironment& operator=(const WalletDbEnvironment&) = delete;

    TestDataDirectory dataDir;
};

// Every record of an attached file as hex key -> hex value, read through a
// fresh read-only handle.
inline std::map<std::string, std::string> ReadRawRecords(const std::string& strFile)
{
    std::map<std::string, std::string> mapRecords;
    CDB db(strFile, "r");
    Dbc* pcursor = db.OpenCursor();
    if (pcursor == nullptr) return mapRecords;
    CDBCursorScope scope(pcursor);
    while (true) {
        CDataStream ssKey(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        CDataStream ssValue(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        if (db.ReadCursorRecord(pcursor, ssKey, ssValue) != 0) break;
        mapRecords[BytesToHex(ssKey.begin(), ssKey.end())] = BytesToHex(ssValue.begin(), ssValue.end());
    }
    return mapRecords;
}

// The hex of a string serialized with its compact-size length.
inline std::string HexString(const std::string& str)
{
    CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    ss << str;
    return BytesToHex(ss.begin(), ss.end());
}

#endif // KLQ_TEST_UTIL_WALLETDB_SETUP_H
