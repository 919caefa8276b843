// Tests of the base network parameters and their selection.
#include "util/chainparamsbase.h"

#include "util/util.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Checks the table of per-network RPC ports and data directories, then the choice of a network
// from command-line flags, then the aborts on misuse. The tests share process-wide state: the
// selected network, which each selection replaces, and the parsed option maps. The death tests
// therefore run in child processes, where no earlier selection exists.
TEST(BaseParamsTest, Networks)
{
    struct Case {
        CBaseChainParams::Network network;
        int nRPCPort;
        const char* pszDataDir;
    } cases[] = {{CBaseChainParams::MAIN, 62312, ""},
                 {CBaseChainParams::TESTNET, 162312, "testnet4"},
                 {CBaseChainParams::REGTEST, 162312, "regtest"},
                 {CBaseChainParams::UNITTEST, 62312, "unittest"}};
    for (const Case& c : cases) {
        SelectBaseParams(c.network);
        EXPECT_TRUE(AreBaseParamsSelected());
        EXPECT_EQ(BaseParams().NetworkID(), c.network);
        EXPECT_EQ(BaseParams().RPCPort(), c.nRPCPort);
        EXPECT_EQ(BaseParams().DataDir(), c.pszDataDir);
    }
    // Used as a port, the test value leaves its low 16 bits.
    SelectBaseParams(CBaseChainParams::TESTNET);
    // 162312 - 2 * 65536 = 31240.
    EXPECT_EQ(static_cast<uint16_t>(BaseParams().RPCPort()), 31240);
}

TEST(BaseParamsTest, NetworkFromArgs)
{
    // Asking for both networks yields NETWORK_COUNT, the marker for an invalid choice, while a
    // negated flag counts as not given, so "-regtest -notestnet" is still REGTEST.
    struct Case {
        std::vector<const char*> args;
        CBaseChainParams::Network network;
    } cases[] = {
        {{}, CBaseChainParams::MAIN},
        {{"-testnet"}, CBaseChainParams::TESTNET},
        {{"-regtest=1"}, CBaseChainParams::REGTEST},
        {{"-regtest", "-testnet"}, CBaseChainParams::NETWORK_COUNT},
        {{"-regtest", "-notestnet"}, CBaseChainParams::REGTEST},
        {{"-testnet=0"}, CBaseChainParams::MAIN},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"klqcoin-cli"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Each parse has to drop the previous row's options: a "-testnet" left over from the
        // second row would turn the third into a conflict.
        ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(GetNetworkFromArgs(), c.network) << argv.size();
    }

    // A known selection first, so that the refused one below can be seen to leave it in place.
    SelectBaseParams(CBaseChainParams::MAIN);
    const char* argvBoth[] = {"klqcoin-cli", "-regtest", "-testnet"};
    ParseCommandLine(3, argvBoth);
    EXPECT_FALSE(SelectBaseParamsFromArgs());
    EXPECT_EQ(BaseParams().NetworkID(), CBaseChainParams::MAIN);
    const char* argvTest[] = {"klqcoin-cli", "-testnet"};
    ParseCommandLine(2, argvTest);
    EXPECT_TRUE(SelectBaseParamsFromArgs());
    EXPECT_EQ(BaseParams().NetworkID(), CBaseChainParams::TESTNET);
    // The option maps outlive the test, so "-testnet" would otherwise reach later ones.
    mapOptions.clear();
    mapMultiOptions.clear();
}

// The checks below need a process in which no network was selected yet; the
// thread-safe death-test style runs them in a freshly started copy.
TEST(BaseParamsDeathTest, UnselectedAndInvalid)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit code carries the answer: 0 only if nothing is selected.
    EXPECT_EXIT(std::exit(AreBaseParamsSelected() ? 1 : 0), testing::ExitedWithCode(0), "");
    EXPECT_DEATH(BaseParams(), "pCurrentBaseParams");
    EXPECT_DEATH(SelectBaseParams(CBaseChainParams::NETWORK_COUNT), "Unimplemented network");
    EXPECT_DEATH(SelectBaseParams(static_cast<CBaseChainParams::Network>(-1)), "Unimplemented network");
}
