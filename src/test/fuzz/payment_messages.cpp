// Fuzz target: "mnw" and "mnget" from one peer to the payment store, with two
// listed masternodes on a 140-block chain. The first byte picks the command,
// whether the leading vote is first made to come from a listed masternode
// (which one, by another bit) for a height near the tip and signed with its
// key (so that accepted votes are reached), lite mode, and whether the
// masternode data counts as synchronised. Nothing may crash; every stored
// vote sits under its own hash, is signed by its listed voter and lies in
// the vote window, a voter has one vote per height, each height's tallies
// add up to its stored votes, nothing is stored in lite mode, and "mnget"
// (with one vote stored first) announces no more votes than are stored.
#include "chain/main.h"
#include "consensus/chainparams.h"
#include "masternode/masternode-payments.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternodeman.h"
#include "masternode/signer.h"
#include "net/net.h"
#include "net/netprocessing.h"
#include "script/standard.h"
#include "test/fuzz/fuzz_peer.h"
#include "test/fuzz/fuzz_scratch.h"
#include "test/util/pool_setup.h"
#include "test/util/script_keys.h"
#include "util/streams.h"
#include "util/utiltime.h"

#include <cstdint>
#include <ios>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

const int CHAIN_HEIGHT = 140;

struct Setup {
    std::unique_ptr<TestPoolChain> chain;
    CKey vKeyMasternode[2];
    CTxIn vVin[2];

    Setup()
    {
        UseScratchDataDirectory(CBaseChainParams::REGTEST);
        chain = std::make_unique<TestPoolChain>(CHAIN_HEIGHT);
        Require(masternodeSigner.SetCollateralAddress(Params().MixingPoolDummyAddress()));
        const int64_t nNow = chainActive.Tip()->nTime + 60;
        SetMockedTime(nNow);
        for (int i = 0; i < 2; i++) {
            const CKey keyCollateral = FixedKey(i + 1, true, 0x31);
            vKeyMasternode[i] = FixedKey(i + 1, true, 0x32);
            vVin[i] = CTxIn(COutPoint(chain->AddCoins(MASTERNODE_COLLATERAL, 10, 1,
                                                      PayToKeyHashScript(keyCollateral.GetPubKey())), 0));
            CMasternode mn;
            mn.vin = vVin[i];
            mn.addr = CService("8.8.8." + std::to_string(i + 1) + ":18444");
            mn.pubKeyCollateralAddress = keyCollateral.GetPubKey();
            mn.pubKeyMasternode = vKeyMasternode[i].GetPubKey();
            mn.protocolVersion = NODE_PROTOCOL_VERSION;
            mn.sigTime = nNow - 100000;
            mn.lastPing.vin = vVin[i];
            mn.lastPing.sigTime = nNow - 600;
            // The collateral's test spend is not what this target is about.
            mn.fSkipCollateralCheck = true;
            Require(masternodeManager.Add(mn));
        }
        ConnectPeerEventHandlers(GetPeerEventSignals());
    }

    // The vote as from listed masternode i for a height from 5 below the tip
    // to 24 above it, signed with its key.
    void SignVote(CMasternodePaymentWinner& vote, int i) const
    {
        vote.vinVoter = vVin[i];
        vote.nHeight = CHAIN_HEIGHT - 5 + static_cast<int>(static_cast<uint32_t>(vote.nHeight) % 30);
        Require(vote.Sign(vKeyMasternode[i], vKeyMasternode[i].GetPubKey()));
    }
};

size_t CheckStore()
{
    // Counted first: the manager's lock comes before the store's.
    const int nFirst = static_cast<int>(CHAIN_HEIGHT - masternodeManager.CountActive() * 1.25);
    LOCK2(cs_mapMasternodePayeeVotes, cs_mapMasternodeBlocks);
    std::set<std::pair<COutPoint, int>> setVoted;
    std::map<int, int> mapVotes;
    for (const auto& item : masternodePayments.mapMasternodePayeeVotes) {
        const CMasternodePaymentWinner& vote = item.second;
        Require(item.first == vote.GetHash());
        Require(vote.SignatureValid());
        Require(vote.nHeight >= nFirst && vote.nHeight <= CHAIN_HEIGHT + 20);
        Require(setVoted.emplace(vote.vinVoter.prevout, vote.nHeight).second);
        mapVotes[vote.nHeight]++;
    }
    std::map<int, int> mapTallied;
    for (const auto& item : masternodePayments.mapMasternodeBlocks) {
        LOCK(cs_vecPayments);
        for (const CPayeeTally& tally : item.second.vecPayments) mapTallied[item.first] += tally.nVotes;
    }
    Require(mapTallied == mapVotes);
    return masternodePayments.mapMasternodePayeeVotes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Setup setup;
    if (size == 0) return 0;
    const uint8_t nFlags = data[0];
    const std::string strCommand = (nFlags & 1) ? "mnget" : "mnw";
    Bytes vchPayload(data + 1, data + size);
    if (strCommand == "mnw" && (nFlags & 2))
        vchPayload = ChangeLeading<CMasternodePaymentWinner>(
            vchPayload, [nFlags](CMasternodePaymentWinner& vote) { setup.SignVote(vote, (nFlags >> 4) & 1); });

    masternodePayments.Clear();
    {
        LOCK(cs_mapMasternodePayeeVotes);
        masternodePayments.mapVoterLastHeight.clear();
    }
    masternodeSync.Reset();
    masternodeSync.RequestedMasternodeAssets = (nFlags & 8) ? SYNC_STAGE_FINISHED : SYNC_STAGE_INITIAL;
    fLiteMode = (nFlags & 4) != 0;
    if (strCommand == "mnget" && !fLiteMode) {
        // One stored vote in the window for "mnget" to announce.
        CMasternodePaymentWinner vote;
        vote.nHeight = 6;
        setup.SignVote(vote, 0);
        Require(masternodePayments.AddWinningMasternode(vote));
    }

    const CFuzzPeer peer;
    CNode* pnode = peer.pnode;
    // The message twice, so that repeats are reached.
    for (int i = 0; i < 2; i++) {
        CDataStream ss(vchPayload, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        {
            LOCK(pnode->cs_inventory);
            pnode->vInventoryToSend.clear();
            pnode->setInventoryKnown.clear();
        }
        try {
            masternodePayments.ProcessMessage(pnode, strCommand, ss);
        } catch (const std::ios_base::failure&) {
        }
        const size_t nStored = CheckStore();
        if (fLiteMode) Require(nStored == 0);
        if (strCommand == "mnget") {
            LOCK(pnode->cs_inventory);
            Require(pnode->vInventoryToSend.size() <= nStored);
        }
    }
    fLiteMode = false;
    return 0;
}
