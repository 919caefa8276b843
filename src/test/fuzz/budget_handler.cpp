// Fuzz target: "mnvs", "mprop", "mvote", "fbs" and "fbvote" from one peer to
// the budget manager of a node in memory, on a chain of coins with one
// listed masternode. The first byte picks the command, lite mode, whether
// the sync has finished, whether a leading vote is first made to come from
// the listed masternode and signed with its key, and whether a leading
// proposal or finalized budget first gets a fee transaction with enough
// confirmations (or one only). Nothing may crash; every seen item sits under
// its own hash, every seen vote is signed by a listed masternode, stored
// names and URLs keep their limits, a waiting object is held once, and in
// lite mode nothing is taken up.
#include "chain/chainload.h"
#include "chain/main.h"
#include "consensus/chainparams.h"
#include "masternode/masternode-budget.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternodeman.h"
#include "masternode/signer.h"
#include "net/net.h"
#include "net/netprocessing.h"
#include "test/fuzz/fuzz_peer.h"
#include "test/fuzz/fuzz_scratch.h"
#include "test/util/pool_setup.h"
#include "test/util/script_keys.h"
#include "util/streams.h"
#include "util/utiltime.h"

#include <cstdint>
#include <ios>
#include <memory>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Setup {
    std::unique_ptr<TestPoolChain> chain;
    CKey keyCollateral, keyMasternode;
    CTxIn vin;
    int64_t nNow = 0;

    Setup()
    {
        UseScratchDataDirectory(CBaseChainParams::REGTEST);
        keyCollateral = FixedKey(1, true, 0x31);
        keyMasternode = FixedKey(1, true, 0x32);
        NewChain();
        ConnectPeerEventHandlers(GetPeerEventSignals());
    }

    // A fresh chain of 40 blocks with the masternode's collateral, the
    // masternode listed, the clock a minute past the tip.
    void NewChain()
    {
        chain.reset();
        ClearBlockIndex();
        chain = std::make_unique<TestPoolChain>(40);
        fTransactionIndex = false;
        Require(masternodeSigner.SetCollateralAddress(Params().MixingPoolDummyAddress()));
        vin = CTxIn(COutPoint(chain->AddCoins(MASTERNODE_COLLATERAL, 10, 1, PayToKeyHashScript(keyCollateral.GetPubKey())), 0));
        nNow = chainActive.Tip()->nTime + 60;
        SetMockedTime(nNow);
        masternodeManager.Clear();
        CMasternode mn;
        mn.vin = vin;
        mn.pubKeyCollateralAddress = keyCollateral.GetPubKey();
        mn.pubKeyMasternode = keyMasternode.GetPubKey();
        mn.protocolVersion = NODE_PROTOCOL_VERSION;
        LOCK(masternodeManager.cs);
        masternodeManager.vMasternodeEntries.push_back(mn);
    }

    // A fee for hash in a block nConf deep.
    uint256 PayFee(const uint256& hash, int nConf)
    {
        CMutableTransaction mtx;
        mtx.vin.emplace_back(COutPoint(TestPoolChain::Tag(1), 0));
        mtx.vout.emplace_back(BUDGET_FEE_AMOUNT, CScript() << OP_RETURN << std::vector<unsigned char>(hash.begin(), hash.end()));
        mtx.vout.emplace_back(COIN, chain->scriptKey);
        const CTransaction tx(mtx);
        chain->StoreBlockAt(chainActive.Height() - nConf + 1, {tx});
        return tx.GetHash();
    }
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

template <typename Vote>
void SignVote(Vote& vote)
{
    Setup& setup = TheSetup();
    vote.vin = setup.vin;
    vote.nTime = setup.nNow - static_cast<int64_t>(static_cast<uint64_t>(vote.nTime) % 8000);
    std::string strError;
    Require(masternodeSigner.SignMessage(vote.GetSignedText(), strError, vote.vchSignature, setup.keyMasternode));
}

template <typename Map>
void RequireKeyedByHash(const Map& map)
{
    for (const auto& item : map)
        Require(item.first == item.second.GetHash());
}

template <typename Map>
void RequireSignedVotes(const Map& map)
{
    for (const auto& item : map)
        Require(item.second.SignatureValid(true));
}

template <typename Broadcast>
void RequireHeldOnce(const std::vector<Broadcast>& vEntries)
{
    std::set<uint256> setHashes;
    for (const Broadcast& entry : vEntries)
        Require(setHashes.insert(entry.GetHash()).second);
}

void CheckManager()
{
    LOCK(budgetManager.cs);
    RequireKeyedByHash(budgetManager.mapSeenProposals);
    RequireKeyedByHash(budgetManager.mapSeenProposalVotes);
    RequireKeyedByHash(budgetManager.mapSeenFinalBudgets);
    RequireKeyedByHash(budgetManager.mapSeenFinalBudgetVotes);
    RequireKeyedByHash(budgetManager.mapProposals);
    RequireKeyedByHash(budgetManager.mapFinalizedBudgets);
    RequireSignedVotes(budgetManager.mapSeenProposalVotes);
    RequireSignedVotes(budgetManager.mapSeenFinalBudgetVotes);
    for (const auto& item : budgetManager.mapProposals)
        Require(item.second.strName.size() <= BUDGET_NAME_MAX_LENGTH &&
                item.second.strUrl.size() <= BUDGET_URL_MAX_LENGTH);
    RequireHeldOnce(vecImmatureBudgetProposals);
    RequireHeldOnce(vecImmatureFinalizedBudgets);
}

bool ManagerIsEmpty()
{
    LOCK(budgetManager.cs);
    return budgetManager.mapSeenProposals.empty() && budgetManager.mapSeenProposalVotes.empty() &&
           budgetManager.mapSeenFinalBudgets.empty() && budgetManager.mapSeenFinalBudgetVotes.empty() &&
           budgetManager.mapProposals.empty() && budgetManager.mapFinalizedBudgets.empty() &&
           vecImmatureBudgetProposals.empty() && vecImmatureFinalizedBudgets.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup& setup = TheSetup();
    if (size == 0) return 0;
    static const char* const pszCommands[] = {"mnvs", "mprop", "mvote", "fbs", "fbvote"};
    const uint8_t nFlags = data[0];
    const std::string strCommand = pszCommands[(nFlags & 7) % 5];
    Bytes vchPayload(data + 1, data + size);

    budgetManager.Clear();
    {
        LOCK(budgetManager.cs);
        vecImmatureBudgetProposals.clear();
        vecImmatureFinalizedBudgets.clear();
        askedForSourceProposalOrBudget.clear();
    }
    const bool fPaid = (nFlags & 0x40) != 0;
    if (fPaid) setup.NewChain();
    const int nConf = (nFlags & 0x80) ? 3 : 1;
    if (nFlags & 0x20) {
        if (strCommand == "mvote") vchPayload = ChangeLeading<CBudgetVote>(vchPayload, SignVote<CBudgetVote>);
        if (strCommand == "fbvote")
            vchPayload = ChangeLeading<CFinalizedBudgetVote>(vchPayload, SignVote<CFinalizedBudgetVote>);
    }
    if (fPaid && strCommand == "mprop")
        vchPayload = ChangeLeading<CBudgetProposalBroadcast>(
            vchPayload, [&](CBudgetProposalBroadcast& p) { p.hashFeeTx = setup.PayFee(p.GetHash(), nConf); });
    if (fPaid && strCommand == "fbs")
        vchPayload = ChangeLeading<CFinalizedBudgetBroadcast>(
            vchPayload, [&](CFinalizedBudgetBroadcast& b) { b.hashFeeTx = setup.PayFee(b.GetHash(), nConf); });

    masternodeSync.Reset();
    masternodeSync.RequestedMasternodeAssets = (nFlags & 0x10) ? SYNC_STAGE_FINISHED : SYNC_STAGE_LIST;
    fLiteMode = (nFlags & 8) != 0;

    const CFuzzPeer peer;
    CNode* pnode = peer.pnode;
    // The message twice, so that repeats are reached.
    for (int i = 0; i < 2; i++) {
        CDataStream ss(vchPayload, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        try {
            budgetManager.ProcessMessage(pnode, strCommand, ss);
        } catch (const std::ios_base::failure&) {
        }
        CheckManager();
    }
    if (fLiteMode) Require(ManagerIsEmpty());

    fLiteMode = false;
    return 0;
}
