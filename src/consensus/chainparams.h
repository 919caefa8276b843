// Chain parameters of the four networks (main, test, regression test, unit
// test): consensus constants, genesis block, checkpoint table, magic bytes,
// ports, seeds, base58 prefixes, alert and spork keys and behaviour flags.
#ifndef KLQ_CHAINPARAMS_H
#define KLQ_CHAINPARAMS_H

#include "consensus/amount.h"
#include "consensus/block.h"
#include "util/chainparamsbase.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A DNS seed: the peer layer resolves host and credits the addresses to name.
struct CDnsSeed {
    std::string name, host;
    CDnsSeed(const std::string& strName, const std::string& strHost) : name(strName), host(strHost) {}
};

// One built-in fixed seed: an IPv6 address (IPv4 in the mapped form) and port.
struct SeedSpec {
    uint8_t addr[16];
    uint16_t port;
};

// Stake constants shared by every network, since every later stake modifier
// and checksum depends on them: the modifier of the entry after the genesis
// entry, and the stake-modifier checksum the genesis entry must have (that
// of the main, regression-test and unit-test genesis blocks).
static const uint64_t FIRST_BLOCK_STAKE_MODIFIER = 0x2a6f3c81d94e7b05ULL;
static const uint32_t GENESIS_STAKE_MODIFIER_CHECKSUM = 0x0e00670b;

typedef std::map<int, uint256> MapCheckpoints;

// A network's checkpoints and the chain statistics at the last of them.
struct CCheckpointTable {
    const MapCheckpoints* checkpoints;
    int64_t lastCheckpointTime;
    int64_t transactionsAtLastCheckpoint;
    double transactionsPerDay;
};

class CChainParams
{
public:
    enum Base58Type {
        PUBKEY_ADDRESS,
        SCRIPT_ADDRESS,
        SECRET_KEY,
        EXT_PUBLIC_KEY,
        EXT_SECRET_KEY,
        EXT_COIN_TYPE,

        MAX_BASE58_TYPES
    };

    virtual const CCheckpointTable& Checkpoints() const = 0;

    const uint256& HashGenesisBlock() const { return hashGenesisBlock; }
    const unsigned char* MessageStart() const { return pchMessageStart; }
    const std::vector<unsigned char>& AlertKey() const { return vAlertPubKey; }
    // The P2P port. The configured value may exceed 16 bits; a port is its
    // low 16 bits, so every node of a network agrees on it.
    uint16_t GetDefaultPort() const { return static_cast<uint16_t>(nDefaultPort); }
    uint16_t DefaultPort() const { return GetDefaultPort(); }
    const uint256& ProofOfWorkLimit() const { return bnProofOfWorkLimit; }
    int MaxReorgDepth() const { return nMaxReorgDepth; }
    int BlockVersionEnforceCount() const { return nBlockVersionEnforceCount; }
    int BlockVersionRejectCount() const { return nBlockVersionRejectCount; }
    int BlockVersionWindow() const { return nBlockVersionWindow; }
    int64_t TargetSpacing() const { return nTargetSpacing; }
    int LastProofOfWorkHeight() const { return nLastProofOfWorkHeight; }
    int MasternodeCountDrift() const { return nMasternodeCountDrift; }
    int CoinbaseMaturity() const { return nCoinbaseMaturity; }
    int StakeModifierUpdateHeight() const { return nStakeModifierUpdateHeight; }
    CAmount MaxMoneyOut() const { return nMaxMoneyOut; }
    int DefaultMinerThreads() const { return nDefaultMinerThreads; }
    const std::vector<CDnsSeed>& DNSSeeds() const { return vSeeds; }
    const std::vector<unsigned char>& Base58Prefix(Base58Type type) const { return base58Prefixes[type]; }
    CBaseChainParams::Network NetworkID() const { return networkID; }
    const std::string& NetworkIDString() const { return strNetworkID; }
    const CBlock& GenesisBlock() const { return genesis; }
    const std::vector<SeedSpec>& FixedSeeds() const { return vFixedSeeds; }
    bool MiningRequiresPeers() const { return fMiningRequiresPeers; }
    bool AllowMinDifficultyBlocks() const { return fAllowMinDifficultyBlocks; }
    bool DefaultConsistencyChecks() const { return fDefaultConsistencyChecks; }
    bool RequireStandard() const { return fRequireStandard; }
    bool MineBlocksOnDemand() const { return fMineBlocksOnDemand; }
    bool SkipProofOfWorkCheck() const { return fSkipProofOfWorkCheck; }
    bool ReportsTestnetField() const { return fReportsTestnetField; }
    bool HeadersFirstSync() const { return fHeadersFirstSync; }
    const std::string& SporkKey() const { return strSporkKey; }
    const std::string& MixingPoolDummyAddress() const { return strMixingPoolDummyAddress; }
    int64_t MasternodePaymentsStart() const { return nMasternodePaymentsStart; }
    int64_t BudgetFeeConfirmations() const { return nBudgetFeeConfirmations; }

protected:
    CChainParams() {}
    // Held only by the static network objects; never deleted through this type.
    ~CChainParams() = default;

    uint256 hashGenesisBlock;
    unsigned char pchMessageStart[4];
    std::vector<unsigned char> vAlertPubKey;
    // May exceed 16 bits; see GetDefaultPort.
    int nDefaultPort;
    uint256 bnProofOfWorkLimit;
    int nMaxReorgDepth;
    // Kept for the unit-test setter; no rule reads it.
    int nIntervalParameter;
    int nBlockVersionEnforceCount;
    int nBlockVersionRejectCount;
    int nBlockVersionWindow;
    int64_t nTargetSpacing;
    int nLastProofOfWorkHeight;
    int nMasternodeCountDrift;
    int nCoinbaseMaturity;
    int nStakeModifierUpdateHeight;
    CAmount nMaxMoneyOut;
    int nDefaultMinerThreads;
    std::vector<CDnsSeed> vSeeds;
    std::vector<unsigned char> base58Prefixes[MAX_BASE58_TYPES];
    CBaseChainParams::Network networkID;
    std::string strNetworkID;
    CBlock genesis;
    std::vector<SeedSpec> vFixedSeeds;
    bool fMiningRequiresPeers;
    bool fAllowMinDifficultyBlocks;
    bool fDefaultConsistencyChecks;
    bool fRequireStandard;
    bool fMineBlocksOnDemand;
    bool fSkipProofOfWorkCheck;
    bool fReportsTestnetField;
    bool fHeadersFirstSync;
    std::string strSporkKey;
    std::string strMixingPoolDummyAddress;
    int64_t nMasternodePaymentsStart;
    int64_t nBudgetFeeConfirmations;
};

// The values test code may change on the unit-test network.
class CModifiableParams
{
public:
    virtual void SetIntervalParameter(int anIntervalParameter) = 0;
    virtual void SetBlockVersionEnforceCount(int anBlockVersionEnforceCount) = 0;
    virtual void SetBlockVersionRejectCount(int anBlockVersionRejectCount) = 0;
    virtual void SetBlockVersionWindow(int anBlockVersionWindow) = 0;
    virtual void SetDefaultConsistencyChecks(bool aDefaultConsistencyChecks) = 0;
    virtual void SetAllowMinDifficultyBlocks(bool aAllowMinDifficultyBlocks) = 0;
    virtual void SetSkipProofOfWorkCheck(bool aSkipProofOfWorkCheck) = 0;

protected:
    ~CModifiableParams() = default;
};

// The genesis block shared by all networks, with the given header values.
CBlock CreateGenesisBlock(uint32_t nTime, uint32_t nNonce, uint32_t nBits);

// The selected network's parameters; aborts when none is selected.
const CChainParams& Params();

// The parameters of any network, selected or not; other values abort.
CChainParams& Params(CBaseChainParams::Network network);

// The unit-test parameters; aborts unless the unit-test network is selected.
CModifiableParams* ModifiableParams();

// Selects the base and chain parameters of a network.
void SelectNetwork(CBaseChainParams::Network network);

// Selects the network asked for by "-regtest" and "-testnet"; false (and
// nothing selected) when both are given.
bool SelectNetworkFromArgs();

#endif // KLQ_CHAINPARAMS_H
