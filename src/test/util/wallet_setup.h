// Fixture for tests of a file-backed wallet on the regression-test network:
// the wallet file created in the in-memory or the on-disk database
// environment, the debug log read back, the derivation clock stopped (so
// every encryption uses the floor of 25000 rounds), the wallet under test,
// and a helper that counts a file's records of one kind.
#ifndef KLQ_TEST_UTIL_WALLET_SETUP_H
#define KLQ_TEST_UTIL_WALLET_SETUP_H

#include "consensus/chainparams.h"
#include "test/util/walletdb_setup.h"
#include "util/logging.h"
#include "util/util.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

static const std::string WALLET_FILE = "wallet.dat";

class WalletFileTest : public ::testing::TestWithParam<WalletDbKind>
{
protected:
    WalletDbEnvironment environment{GetParam()};

    void SetUp() override
    {
        // Addresses and the money range need the network's parameters.
        SelectNetwork(CBaseChainParams::REGTEST);
        fLogTimestamps = false;
        WriteDebugLog("\n");
        nLogStart = environment.dataDir.ReadDebugLog().size();
        CWalletDB(WALLET_FILE, "cr+");
        pfnSavedClock = pfnDeriveClockMilliseconds;
        pfnDeriveClockMilliseconds = [] { return int64_t(0); };
    }
    void TearDown() override
    {
        wallet.reset();
        pfnDeriveClockMilliseconds = pfnSavedClock;
    }

    // What was logged since the test started (or since the last Mark).
    std::string Logged() const { return environment.dataDir.ReadDebugLog().substr(nLogStart); }
    void Mark() { nLogStart = environment.dataDir.ReadDebugLog().size(); }

    // The wallet under test, on WALLET_FILE unless a test says otherwise;
    // gone before the environment closes.
    std::unique_ptr<CWallet> wallet;

private:
    size_t nLogStart = 0;
    int64_t (*pfnSavedClock)() = nullptr;
};

// How many records of the type a file holds.
inline size_t CountRecords(const std::string& strFile, const std::string& strType)
{
    const std::string strPrefix = HexString(strType);
    size_t n = 0;
    for (const auto& entry : ReadRawRecords(strFile))
        n += entry.first.compare(0, strPrefix.size(), strPrefix) == 0;
    return n;
}

inline CPubKey NewKey(CWallet& wallet)
{
    LOCK(wallet.cs_wallet);
    return wallet.GenerateNewKey();
}

#endif // KLQ_TEST_UTIL_WALLET_SETUP_H
