// Tests of the chain parameters: the four genesis blocks, the per-network
// values and flags, selection from the options, the unit-test setters and
// fixed-seed conversion.
#include "consensus/chainparams.h"

#include "consensus/pow.h"
#include "test/util/datadir_setup.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const CBaseChainParams::Network ALL_NETWORKS[] = {CBaseChainParams::MAIN, CBaseChainParams::TESTNET,
                                                  CBaseChainParams::REGTEST, CBaseChainParams::UNITTEST};

} // namespace

TEST(ChainParamsTest, GenesisBlocksHashAndMeetTheirTargets)
{
    for (CBaseChainParams::Network network : ALL_NETWORKS) {
        SelectNetwork(network);
        const CChainParams& params = Params();
        const CBlock& genesis = params.GenesisBlock();
        EXPECT_EQ(genesis.GetHash(), params.HashGenesisBlock()) << params.NetworkIDString();
        EXPECT_TRUE(CheckProofOfWork(genesis.GetHash(), genesis.nBits)) << params.NetworkIDString();
        EXPECT_EQ(genesis.ComputeMerkleTree(), genesis.hashMerkleRoot);
        EXPECT_EQ(genesis.nVersion, 1);
        EXPECT_TRUE(!genesis.hashPrevBlock);
        ASSERT_EQ(genesis.vtx.size(), 1u);

        // The shared coinbase: height-less pushes of 0x1d00ffff, 4 and a
        // 56-byte text, and one zero output paying a 65-byte key.
        const CTransaction& coinbase = genesis.vtx[0];
        EXPECT_TRUE(coinbase.IsCoinBase());
        const CScript& sig = coinbase.vin[0].scriptSig;
        ASSERT_EQ(sig.size(), 5u + 2u + 57u);
        EXPECT_EQ(std::vector<unsigned char>(sig.begin(), sig.begin() + 7),
                  std::vector<unsigned char>({0x04, 0xff, 0xff, 0x00, 0x1d, 0x01, 0x04}));
        EXPECT_EQ(sig[7], 56);
        ASSERT_EQ(coinbase.vout.size(), 1u);
        EXPECT_EQ(coinbase.vout[0].nValue, 0);
        EXPECT_EQ(coinbase.vout[0].scriptPubKey.size(), 67u);
        EXPECT_EQ(coinbase.vout[0].scriptPubKey[0], 65);
        EXPECT_EQ(coinbase.vout[0].scriptPubKey[66], OP_CHECKSIG);
        EXPECT_EQ(genesis.hashMerkleRoot, coinbase.GetHash());
    }

    const CBlock& main = Params(CBaseChainParams::MAIN).GenesisBlock();
    EXPECT_EQ(main.GetHash(), uint256("000009e6d46ff312d104c034b1b5bcf902ef30524dcd75443895248b21bef0a3"));
    EXPECT_EQ(main.hashMerkleRoot, uint256("8bc454e5dc619df9aa826efbe994e577f98e29976e95eace87e11f9b7664b332"));
    EXPECT_EQ(main.nTime, 1547731501u);
    EXPECT_EQ(main.nBits, 0x1e0ffff0u);
    EXPECT_EQ(Params(CBaseChainParams::UNITTEST).HashGenesisBlock(), main.GetHash());

    const CBlock& test = Params(CBaseChainParams::TESTNET).GenesisBlock();
    const CBlock& regtest = Params(CBaseChainParams::REGTEST).GenesisBlock();
    EXPECT_EQ(test.nTime, 1516926684u);
    EXPECT_EQ(test.nBits, 0x1e0ffff0u);
    EXPECT_EQ(regtest.nTime, 1516926684u);
    EXPECT_EQ(regtest.nBits, 0x207fffffu);
    EXPECT_EQ(test.hashMerkleRoot, main.hashMerkleRoot);
    EXPECT_NE(test.GetHash(), main.GetHash());
    EXPECT_NE(regtest.GetHash(), test.GetHash());
}

TEST(ChainParamsTest, NetworkValues)
{
    const CChainParams& main = Params(CBaseChainParams::MAIN);
    const CChainParams& test = Params(CBaseChainParams::TESTNET);
    const CChainParams& regtest = Params(CBaseChainParams::REGTEST);
    const CChainParams& unittest = Params(CBaseChainParams::UNITTEST);

    const unsigned char magicMain[] = {0xae, 0xd5, 0xe2, 0x1e}, magicTest[] = {0x4a, 0x2d, 0x32, 0xbc},
                        magicReg[] = {0x20, 0xee, 0x32, 0xbc};
    EXPECT_EQ(std::memcmp(main.MessageStart(), magicMain, 4), 0);
    EXPECT_EQ(std::memcmp(test.MessageStart(), magicTest, 4), 0);
    EXPECT_EQ(std::memcmp(regtest.MessageStart(), magicReg, 4), 0);
    EXPECT_EQ(std::memcmp(unittest.MessageStart(), magicMain, 4), 0);

    // Ports above 16 bits are reduced to their low 16 bits.
    EXPECT_EQ(main.GetDefaultPort(), 62311);
    EXPECT_EQ(test.GetDefaultPort(), 162311 & 0xffff);
    EXPECT_EQ(regtest.GetDefaultPort(), 262311 & 0xffff);
    EXPECT_EQ(unittest.GetDefaultPort(), 51478);

    const uint256 limit = ~uint256() >> 1;
    for (const CChainParams* p : {&main, &test, &regtest, &unittest}) {
        EXPECT_EQ(p->ProofOfWorkLimit(), limit);
        EXPECT_EQ(p->MaxReorgDepth(), 100);
        EXPECT_EQ(p->StakeModifierUpdateHeight(), 1);
        EXPECT_FALSE(p->SkipProofOfWorkCheck());
        EXPECT_FALSE(p->HeadersFirstSync());
        EXPECT_EQ(p->AlertKey().size(), 65u);
        EXPECT_EQ(p->SporkKey().size(), 130u);
        EXPECT_EQ(p->MixingPoolDummyAddress().size(), 34u);
        EXPECT_EQ(p->MasternodePaymentsStart(), static_cast<int64_t>(p->GenesisBlock().nTime) + 86400);
    }

    EXPECT_EQ(main.TargetSpacing(), 60);
    EXPECT_EQ(main.LastProofOfWorkHeight(), 500);
    EXPECT_EQ(main.CoinbaseMaturity(), 10);
    EXPECT_EQ(main.MaxMoneyOut(), 600000000 * COIN);
    EXPECT_EQ(main.BlockVersionEnforceCount(), 750);
    EXPECT_EQ(test.BlockVersionEnforceCount(), 51);
    EXPECT_EQ(test.BlockVersionRejectCount(), 75);
    EXPECT_EQ(test.BlockVersionWindow(), 100);
    EXPECT_EQ(regtest.BlockVersionWindow(), 1000);
    EXPECT_EQ(main.MasternodeCountDrift(), 20);
    EXPECT_EQ(test.MasternodeCountDrift(), 4);
    EXPECT_EQ(regtest.DefaultMinerThreads(), 1);
    EXPECT_EQ(main.DefaultMinerThreads(), 0);

    // Regression test keeps the test network's consensus values, with spork
    // and alert keys of its own whose private halves the tests hold.
    EXPECT_EQ(regtest.CoinbaseMaturity(), 15);
    EXPECT_EQ(regtest.LastProofOfWorkHeight(), 200);
    EXPECT_EQ(regtest.TargetSpacing(), 120);
    EXPECT_EQ(regtest.MaxMoneyOut(), 21000000 * COIN);
    EXPECT_NE(regtest.AlertKey(), test.AlertKey());
    EXPECT_NE(regtest.SporkKey(), test.SporkKey());
    EXPECT_NE(regtest.AlertKey(), main.AlertKey());
    EXPECT_NE(regtest.SporkKey(), main.SporkKey());
    EXPECT_NE(test.SporkKey(), main.SporkKey());
    EXPECT_NE(test.AlertKey(), main.AlertKey());
    EXPECT_EQ(regtest.MixingPoolDummyAddress(), test.MixingPoolDummyAddress());
    EXPECT_EQ(regtest.BudgetFeeConfirmations(), 3);
    EXPECT_EQ(main.BudgetFeeConfirmations(), 6);
    EXPECT_EQ(unittest.MaxMoneyOut(), main.MaxMoneyOut());

    for (int t = 0; t < CChainParams::MAX_BASE58_TYPES; t++) {
        const auto type = static_cast<CChainParams::Base58Type>(t);
        EXPECT_EQ(regtest.Base58Prefix(type), test.Base58Prefix(type));
        EXPECT_EQ(unittest.Base58Prefix(type), main.Base58Prefix(type));
    }
    EXPECT_EQ(main.Base58Prefix(CChainParams::PUBKEY_ADDRESS), std::vector<unsigned char>({53}));
    EXPECT_EQ(test.Base58Prefix(CChainParams::SECRET_KEY), std::vector<unsigned char>({108}));
    EXPECT_EQ(main.Base58Prefix(CChainParams::EXT_COIN_TYPE), std::vector<unsigned char>({0x80, 0, 0, 0xde}));
    EXPECT_EQ(test.Base58Prefix(CChainParams::EXT_PUBLIC_KEY), std::vector<unsigned char>({0x04, 0x35, 0x87, 0xcf}));

    const struct {
        const CChainParams* p;
        const char* id;
        bool flags[7];
    } flags[] = {
        {&main, "main", {true, false, false, true, false, false}},
        {&test, "test", {true, false, false, false, false, true}},
        {&regtest, "regtest", {false, true, true, false, true, false}},
        {&unittest, "unittest", {false, false, true, true, true, false}},
    };
    for (const auto& f : flags) {
        EXPECT_EQ(f.p->NetworkIDString(), f.id);
        EXPECT_EQ(f.p->MiningRequiresPeers(), f.flags[0]) << f.id;
        EXPECT_EQ(f.p->AllowMinDifficultyBlocks(), f.flags[1]) << f.id;
        EXPECT_EQ(f.p->DefaultConsistencyChecks(), f.flags[2]) << f.id;
        EXPECT_EQ(f.p->RequireStandard(), f.flags[3]) << f.id;
        EXPECT_EQ(f.p->MineBlocksOnDemand(), f.flags[4]) << f.id;
        EXPECT_EQ(f.p->ReportsTestnetField(), f.flags[5]) << f.id;
        EXPECT_TRUE(f.p->DNSSeeds().empty());
        EXPECT_TRUE(f.p->FixedSeeds().empty());
    }

    // Checkpoint tables.
    EXPECT_EQ(main.Checkpoints().checkpoints->at(0), main.HashGenesisBlock());
    EXPECT_EQ(main.Checkpoints().lastCheckpointTime, main.GenesisBlock().nTime);
    EXPECT_EQ(main.Checkpoints().transactionsAtLastCheckpoint, 0);
    EXPECT_EQ(&unittest.Checkpoints(), &main.Checkpoints());
    EXPECT_EQ(test.Checkpoints().checkpoints->rbegin()->first, 0);
    EXPECT_EQ(test.Checkpoints().checkpoints->at(0), uint256(1));
    EXPECT_EQ(regtest.Checkpoints().transactionsPerDay, 100.0);
}

TEST(ChainParamsTest, SelectionFromOptions)
{
    TestDataDirectory datadir(CBaseChainParams::MAIN);
    const struct {
        std::vector<std::pair<std::string, std::string>> options;
        bool fOk;
        CBaseChainParams::Network network;
    } cases[] = {
        {{}, true, CBaseChainParams::MAIN},
        {{{"-testnet", ""}}, true, CBaseChainParams::TESTNET},
        {{{"-regtest", "1"}}, true, CBaseChainParams::REGTEST},
        {{{"-regtest", "0"}, {"-testnet", "1"}}, true, CBaseChainParams::TESTNET},
        {{{"-regtest", "1"}, {"-testnet", "1"}}, false, CBaseChainParams::UNITTEST},
    };
    for (const auto& c : cases) {
        mapOptions.clear();
        for (const auto& o : c.options)
            mapOptions[o.first] = o.second;
        SelectNetwork(CBaseChainParams::UNITTEST);
        EXPECT_EQ(SelectNetworkFromArgs(), c.fOk);
        EXPECT_EQ(Params().NetworkID(), c.network);
        EXPECT_EQ(BaseParams().NetworkID(), c.network);
    }
    mapOptions.clear();

    SelectNetwork(CBaseChainParams::REGTEST);
    EXPECT_EQ(BaseParams().RPCPort(), 162312);
    EXPECT_EQ(BaseParams().DataDir(), "regtest");
}

TEST(ChainParamsTest, ModifiableParamsChangeOnlyTheUnitTestNetwork)
{
    SelectNetwork(CBaseChainParams::UNITTEST);
    CModifiableParams* mod = ModifiableParams();
    mod->SetDefaultConsistencyChecks(false);
    mod->SetAllowMinDifficultyBlocks(true);
    mod->SetBlockVersionEnforceCount(7);
    mod->SetBlockVersionRejectCount(8);
    mod->SetBlockVersionWindow(9);
    mod->SetIntervalParameter(10);
    EXPECT_FALSE(Params().DefaultConsistencyChecks());
    EXPECT_TRUE(Params().AllowMinDifficultyBlocks());
    EXPECT_EQ(Params().BlockVersionEnforceCount(), 7);
    EXPECT_EQ(Params().BlockVersionRejectCount(), 8);
    EXPECT_EQ(Params().BlockVersionWindow(), 9);
    EXPECT_FALSE(Params(CBaseChainParams::MAIN).AllowMinDifficultyBlocks());
    EXPECT_TRUE(Params(CBaseChainParams::REGTEST).DefaultConsistencyChecks());
    mod->SetDefaultConsistencyChecks(true);
    mod->SetAllowMinDifficultyBlocks(false);
    mod->SetBlockVersionEnforceCount(750);
    mod->SetBlockVersionRejectCount(950);
    mod->SetBlockVersionWindow(1000);
    mod->SetIntervalParameter(1050000);
}

TEST(ChainParamsDeathTest, MisuseAborts)
{
    SelectNetwork(CBaseChainParams::MAIN);
    EXPECT_DEATH(ModifiableParams(), "pCurrentParams == &unitTestParams");
    EXPECT_DEATH(Params(static_cast<CBaseChainParams::Network>(4)), "Unimplemented network");
}
