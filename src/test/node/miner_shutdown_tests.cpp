// Tests that the node's shutdown stops the proof-of-work miner threads before
// it deletes the wallet they mine for.
#include "node/init.h"

#include "chain/miner.h"
#include "test/util/chainstate_setup.h"
#include "util/shutdown.h"
#include "util/utiltime.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class MinerShutdownTest : public ChainStateTest
{
protected:
    ~MinerShutdownTest() override
    {
        StartMiningThreads(false, nullptr, 0);
        fShutdownPrepared = false;
        fShutdownRequested = false;
    }

    size_t Count(const std::string& strText) const
    {
        const std::string strLog = dataDir.ReadDebugLog();
        size_t n = 0;
        for (size_t pos = strLog.find(strText); pos != std::string::npos; pos = strLog.find(strText, pos + 1))
            n++;
        return n;
    }
};

} // namespace

TEST_F(MinerShutdownTest, MinersEndBeforeTheWalletIsDeleted)
{
    // Each thread holds a reserve key of the wallet until it ends, and
    // returns it to the wallet as it does.
    pwalletMain = new CWallet("wallet.dat");
    StartMiningThreads(true, pwalletMain, 2);
    for (int i = 0; i < 3000 && Count("KLQcoinMiner started\n") < 2; i++)
        SleepMilliseconds(10);
    ASSERT_EQ(Count("KLQcoinMiner started\n"), 2u);

    Shutdown();
    EXPECT_EQ(pwalletMain, nullptr);
    EXPECT_EQ(Count("ThreadGorvaneMiner exiting\n"), 2u);
    EXPECT_FALSE(fGenerateBlocks.load());
}
