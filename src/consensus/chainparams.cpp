// The four networks' chain parameters, built once on first use, and the
// selected network.
#include "consensus/chainparams.h"

#include "util/check.h"
#include "util/random.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <atomic>
#include <cstring>

namespace {

// The genesis coinbase: its text and the key its single output pays.
const char* const pszGenesisText = "KLQ 2019-01-17: one chain of stake, masternodes, budgets";
const char* const pszGenesisOutputKey =
    "049c38d9a5b9731d2f58e8301a7517525cce8a15d2f87c58bc573a255e6a024a276b71d1afc66ff4bebb7b62d921478cd8f371b0b95cd1d55"
    "087d7dbf243be1ef0";

const char* const pszMainAlertKey =
    "041ce0a42585284285231655850bff954763794257b8991f80b0fe3efe6ec600b148f6844d169b2291e9755adeac9005deb7163e32cbe05"
    "77e5ba46d0c18b6e25c";
const char* const pszMainSporkKey =
    "04416aec7e10ebe719b08fd2e83a635e996ef35adddf410f1682b172ffd26806cf720d128f414442d1d980787e4a55d268cd1c5df5eb3b0"
    "8616ce4b7cb497179d4";
const char* const pszTestAlertKey =
    "04dad187ef46fdc1987a95479f4fc80515849166576d37adfce51c70b1f20e4ab56e6515ad6d375fb9de239fdfa29f6eefef2250ecaf6e2"
    "86ddeac4c891826311d";
const char* const pszTestSporkKey =
    "04f794630489649ba40e065c46811dc0a239f76e3f82c48cba38faeb5306758053441afaa703acb10cf8c034cb4163c172781e671411d9d"
    "881acc47c6c0cb9acea";
// The regression-test network's own pairs, so that tests can sign sporks
// and alerts; their private keys exist only in the test data.
const char* const pszRegTestAlertKey =
    "045d85c6b78d2b5806acf2d8852a0846276ff838a88b743ab74c7ac512c14ce34b73b5af745a0ca0eb54b9e5297ea08f0f81cd8afd91dd9"
    "405424f1d2277b0be98";
const char* const pszRegTestSporkKey =
    "042f33d84b2814be1d28fe3272a4168cc8acf1de065e5b489e284971b37c82d2cbb99f043c1ee9ba3076b5581aa7952051b0dbc8632defb"
    "c7725b381470e068daa";

// Genesis headers. The nonces are the first that meet each target with the
// coinbase above (contrib/genesis/find_genesis_nonce.cpp finds them); the
// main constructor checks the hash and merkle root they give.
const uint32_t nMainGenesisTime = 1547731501;
const uint32_t nMainGenesisNonce = 793718;
const uint32_t nMainGenesisBits = 0x1e0ffff0;
const char* const pszMainGenesisHash = "000009e6d46ff312d104c034b1b5bcf902ef30524dcd75443895248b21bef0a3";
const char* const pszMainGenesisMerkleRoot = "8bc454e5dc619df9aa826efbe994e577f98e29976e95eace87e11f9b7664b332";

const uint32_t nTestGenesisTime = 1516926684;
const uint32_t nTestGenesisNonce = 573206;
const uint32_t nRegTestGenesisBits = 0x207fffff;
const uint32_t nRegTestGenesisNonce = 2;

// The proof-of-work limit of every network: 2^255 - 1.
uint256 ProofOfWorkLimitAllNetworks() { return ~uint256() >> 1; }

// Kept empty: no public seed hosts or fixed peers are run for these networks.
const SeedSpec* const pnSeedMain = nullptr;
const unsigned int nSeedMainCount = 0;

// Only the genesis block: later entries can name only blocks the main chain
// already has.
const MapCheckpoints& MainCheckpointMap()
{
    static const MapCheckpoints map = {
        {0, uint256(pszMainGenesisHash)},
    };
    return map;
}

// The test networks' only entry, 1, matches no block.
const MapCheckpoints& TestCheckpointMap()
{
    static const MapCheckpoints map = {{0, uint256(1)}};
    return map;
}

const MapCheckpoints& RegTestCheckpointMap()
{
    static const MapCheckpoints map = {{0, uint256(1)}};
    return map;
}

const CCheckpointTable& MainCheckpointTable()
{
    static const CCheckpointTable data = {&MainCheckpointMap(), 1547731501, 0, 2000.0};
    return data;
}

const CCheckpointTable& TestCheckpointTable()
{
    static const CCheckpointTable data = {&TestCheckpointMap(), 1740710, 0, 250.0};
    return data;
}

const CCheckpointTable& RegTestCheckpointTable()
{
    static const CCheckpointTable data = {&RegTestCheckpointMap(), 1454124731, 0, 100.0};
    return data;
}

class CMainParams : public CChainParams
{
public:
    CMainParams()
    {
        networkID = CBaseChainParams::MAIN;
        strNetworkID = "main";
        pchMessageStart[0] = 0xae;
        pchMessageStart[1] = 0xd5;
        pchMessageStart[2] = 0xe2;
        pchMessageStart[3] = 0x1e;
        vAlertPubKey = HexToBytes(pszMainAlertKey);
        nDefaultPort = 62311;
        bnProofOfWorkLimit = ProofOfWorkLimitAllNetworks();
        nMaxReorgDepth = 100;
        nIntervalParameter = 1050000;
        nBlockVersionEnforceCount = 750;
        nBlockVersionRejectCount = 950;
        nBlockVersionWindow = 1000;
        nTargetSpacing = 60;
        nLastProofOfWorkHeight = 500;
        nMasternodeCountDrift = 20;
        nCoinbaseMaturity = 10;
        nStakeModifierUpdateHeight = 1;
        nMaxMoneyOut = 600000000 * COIN;
        nDefaultMinerThreads = 0;

        genesis = CreateGenesisBlock(nMainGenesisTime, nMainGenesisNonce, nMainGenesisBits);
        hashGenesisBlock = genesis.GetHash();
        KLQ_CHECK(hashGenesisBlock == uint256(pszMainGenesisHash));
        KLQ_CHECK(genesis.hashMerkleRoot == uint256(pszMainGenesisMerkleRoot));

        base58Prefixes[PUBKEY_ADDRESS] = {53};
        base58Prefixes[SCRIPT_ADDRESS] = {112};
        base58Prefixes[SECRET_KEY] = {44};
        base58Prefixes[EXT_PUBLIC_KEY] = {0x04, 0x88, 0xb2, 0x1e};
        base58Prefixes[EXT_SECRET_KEY] = {0x04, 0x88, 0xad, 0xe4};
        base58Prefixes[EXT_COIN_TYPE] = {0x80, 0x00, 0x00, 0xde}; // hardened coin type 222

        vFixedSeeds.assign(pnSeedMain, pnSeedMain + nSeedMainCount);

        fMiningRequiresPeers = true;
        fAllowMinDifficultyBlocks = false;
        fDefaultConsistencyChecks = false;
        fRequireStandard = true;
        fMineBlocksOnDemand = false;
        fSkipProofOfWorkCheck = false;
        fReportsTestnetField = false;
        fHeadersFirstSync = false;

        strSporkKey = pszMainSporkKey;
        strMixingPoolDummyAddress = "NQTjhMZavGVNrYqeq7Y1ciXJnSMBF1Y9SX";
        nMasternodePaymentsStart = static_cast<uint32_t>(genesis.nTime + 86400u);
        nBudgetFeeConfirmations = 6;
    }

    const CCheckpointTable& Checkpoints() const override { return MainCheckpointTable(); }
};

class CTestNetParams : public CMainParams
{
public:
    CTestNetParams()
    {
        networkID = CBaseChainParams::TESTNET;
        strNetworkID = "test";
        pchMessageStart[0] = 0x4a;
        pchMessageStart[1] = 0x2d;
        pchMessageStart[2] = 0x32;
        pchMessageStart[3] = 0xbc;
        vAlertPubKey = HexToBytes(pszTestAlertKey);
        nDefaultPort = 162311;
        nMaxReorgDepth = 100;
        nIntervalParameter = 1050000;
        nBlockVersionEnforceCount = 51;
        nBlockVersionRejectCount = 75;
        nBlockVersionWindow = 100;
        nTargetSpacing = 120;
        nLastProofOfWorkHeight = 200;
        nMasternodeCountDrift = 4;
        nCoinbaseMaturity = 15;
        nStakeModifierUpdateHeight = 1;
        nMaxMoneyOut = 21000000 * COIN;
        nDefaultMinerThreads = 0;

        genesis.nTime = nTestGenesisTime;
        genesis.nNonce = nTestGenesisNonce;
        hashGenesisBlock = genesis.GetHash();

        vFixedSeeds.clear();
        vSeeds.clear();

        base58Prefixes[PUBKEY_ADDRESS] = {98};
        base58Prefixes[SCRIPT_ADDRESS] = {12};
        base58Prefixes[SECRET_KEY] = {108};
        base58Prefixes[EXT_PUBLIC_KEY] = {0x04, 0x35, 0x87, 0xcf};
        base58Prefixes[EXT_SECRET_KEY] = {0x04, 0x35, 0x83, 0x94};
        base58Prefixes[EXT_COIN_TYPE] = {0x80, 0x00, 0x00, 0x01}; // hardened coin type 1

        vFixedSeeds.clear();

        fMiningRequiresPeers = true;
        fAllowMinDifficultyBlocks = false;
        fDefaultConsistencyChecks = false;
        fRequireStandard = false;
        fMineBlocksOnDemand = false;
        fSkipProofOfWorkCheck = false;
        fReportsTestnetField = true;
        fHeadersFirstSync = false;

        strSporkKey = pszTestSporkKey;
        strMixingPoolDummyAddress = "gWft1EyYsPLof47YvzXMSMmi78wd8JTQSH";
        nBudgetFeeConfirmations = 3;
        nMasternodePaymentsStart = static_cast<uint32_t>(genesis.nTime + 86400u);
    }

    const CCheckpointTable& Checkpoints() const override { return TestCheckpointTable(); }
};

class CRegTestParams : public CTestNetParams
{
public:
    CRegTestParams()
    {
        networkID = CBaseChainParams::REGTEST;
        strNetworkID = "regtest";
        pchMessageStart[0] = 0x20;
        pchMessageStart[1] = 0xee;
        pchMessageStart[2] = 0x32;
        pchMessageStart[3] = 0xbc;
        nIntervalParameter = 150;
        nBlockVersionEnforceCount = 750;
        nBlockVersionRejectCount = 950;
        nBlockVersionWindow = 1000;
        nDefaultMinerThreads = 1;
        nTargetSpacing = 120;
        bnProofOfWorkLimit = ProofOfWorkLimitAllNetworks();

        genesis.nTime = nTestGenesisTime;
        genesis.nBits = nRegTestGenesisBits;
        genesis.nNonce = nRegTestGenesisNonce;
        hashGenesisBlock = genesis.GetHash();

        nDefaultPort = 262311;
        vAlertPubKey = HexToBytes(pszRegTestAlertKey);
        strSporkKey = pszRegTestSporkKey;
        vFixedSeeds.clear();
        vSeeds.clear();

        fMiningRequiresPeers = false;
        fAllowMinDifficultyBlocks = true;
        fDefaultConsistencyChecks = true;
        fRequireStandard = false;
        fMineBlocksOnDemand = true;
        fSkipProofOfWorkCheck = false;
        fReportsTestnetField = false;
        fHeadersFirstSync = false;
    }

    const CCheckpointTable& Checkpoints() const override { return RegTestCheckpointTable(); }
};

// The main network's rules with a few values that test code may change.
class CUnitTestParams : public CMainParams, public CModifiableParams
{
public:
    CUnitTestParams()
    {
        networkID = CBaseChainParams::UNITTEST;
        strNetworkID = "unittest";
        nDefaultPort = 51478;
        vFixedSeeds.clear();
        vSeeds.clear();

        fMiningRequiresPeers = false;
        fAllowMinDifficultyBlocks = false;
        fDefaultConsistencyChecks = true;
        fMineBlocksOnDemand = true;
    }

    const CCheckpointTable& Checkpoints() const override { return MainCheckpointTable(); }

    void SetIntervalParameter(int anIntervalParameter) override { nIntervalParameter = anIntervalParameter; }
    void SetBlockVersionEnforceCount(int anBlockVersionEnforceCount) override
    {
        nBlockVersionEnforceCount = anBlockVersionEnforceCount;
    }
    void SetBlockVersionRejectCount(int anBlockVersionRejectCount) override
    {
        nBlockVersionRejectCount = anBlockVersionRejectCount;
    }
    void SetBlockVersionWindow(int anBlockVersionWindow) override { nBlockVersionWindow = anBlockVersionWindow; }
    void SetDefaultConsistencyChecks(bool aDefaultConsistencyChecks) override
    {
        fDefaultConsistencyChecks = aDefaultConsistencyChecks;
    }
    void SetAllowMinDifficultyBlocks(bool aAllowMinDifficultyBlocks) override
    {
        fAllowMinDifficultyBlocks = aAllowMinDifficultyBlocks;
    }
    void SetSkipProofOfWorkCheck(bool aSkipProofOfWorkCheck) override { fSkipProofOfWorkCheck = aSkipProofOfWorkCheck; }
};

// Built on first use, so that static initialisers elsewhere may read them.
CMainParams& MainParams()
{
    static CMainParams params;
    return params;
}
CTestNetParams& TestNetParams()
{
    static CTestNetParams params;
    return params;
}
CRegTestParams& RegTestParams()
{
    static CRegTestParams params;
    return params;
}
CUnitTestParams& UnitTestParams()
{
    static CUnitTestParams params;
    return params;
}

// Set on the main thread before other threads start; read-only afterwards.
std::atomic<CChainParams*> pCurrentParams{nullptr};

} // namespace

CBlock CreateGenesisBlock(uint32_t nTime, uint32_t nNonce, uint32_t nBits)
{
    const std::string strText(pszGenesisText);
    CMutableTransaction txNew;
    txNew.vin.resize(1);
    txNew.vout.resize(1);
    txNew.vin[0].scriptSig = CScript() << 486604799 << CScriptNum(4)
                                       << std::vector<unsigned char>(strText.begin(), strText.end());
    txNew.vout[0].nValue = 0;
    txNew.vout[0].scriptPubKey = CScript() << HexToBytes(pszGenesisOutputKey) << OP_CHECKSIG;

    CBlock genesis;
    genesis.vtx.push_back(CTransaction(txNew));
    genesis.hashPrevBlock = uint256();
    genesis.hashMerkleRoot = genesis.ComputeMerkleTree();
    genesis.nVersion = 1;
    genesis.nTime = nTime;
    genesis.nBits = nBits;
    genesis.nNonce = nNonce;
    return genesis;
}

const CChainParams& Params()
{
    const CChainParams* p = pCurrentParams.load();
    if (!p) KLQ_CHECK_FAIL("pCurrentParams");
    return *p;
}

CChainParams& Params(CBaseChainParams::Network network)
{
    switch (network) {
    case CBaseChainParams::MAIN:
        return MainParams();
    case CBaseChainParams::TESTNET:
        return TestNetParams();
    case CBaseChainParams::REGTEST:
        return RegTestParams();
    case CBaseChainParams::UNITTEST:
        return UnitTestParams();
    default:
        KLQ_CHECK_FAIL("Unimplemented network");
    }
}

CModifiableParams* ModifiableParams()
{
    CChainParams* p = pCurrentParams.load();
    if (!p) KLQ_CHECK_FAIL("pCurrentParams");
    if (p != &UnitTestParams()) KLQ_CHECK_FAIL("pCurrentParams == &unitTestParams");
    return &UnitTestParams();
}

void SelectNetwork(CBaseChainParams::Network network)
{
    SelectBaseParams(network);
    pCurrentParams = &Params(network);
}

bool SelectNetworkFromArgs()
{
    const CBaseChainParams::Network network = GetNetworkFromArgs();
    if (network == CBaseChainParams::NETWORK_COUNT) return false;
    SelectNetwork(network);
    return true;
}
