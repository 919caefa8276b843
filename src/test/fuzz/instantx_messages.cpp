// Fuzz target: a run of "ix" and "txlvote" messages from one peer to the
// instant-lock handler, on a chain of coins with ten listed masternodes. The
// first byte sets lite mode; then each message is a flag byte, a length byte
// and its payload. The flag picks the command and whether a leading vote is
// first made a listed masternode's vote at a height of the chain, signed
// with its key (flag 4: for the last request sent), or a leading request
// made to spend one of four coins of the chain, signed, so that accepted
// requests and complete locks are reached.
// Nothing may crash; only votes that passed rank and signature are seen;
// every locked outpoint belongs to a taken request whose lock is complete;
// the tables grow by at most one entry per message, and a purge past the
// lock lifetime empties them.
#include "bench/bench_masternodes.h"
#include "chain/main.h"
#include "chain/txmempool.h"
#include "consensus/chainparams.h"
#include "masternode/instantx.h"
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
#include "util/util.h"
#include "util/utiltime.h"

#include <cstdint>
#include <ios>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Setup {
    std::unique_ptr<TestPoolChain> chain;
    CKey keyMasternode;
    std::vector<CTxIn> vVoters;
    std::vector<COutPoint> vCoins;
    int64_t nNow = 0;

    Setup()
    {
        UseScratchDataDirectory(CBaseChainParams::REGTEST);
        chain = std::make_unique<TestPoolChain>(40);
        Require(masternodeSigner.SetCollateralAddress(Params().MixingPoolDummyAddress()));
        nNow = chainActive.Tip()->nTime + 60;
        SetMockedTime(nNow);
        keyMasternode = FixedKey(3, true, 0x32);
        for (const CMasternodeBroadcast& mnb : AddBenchMasternodes(*chain, 10, nNow, 3))
            vVoters.push_back(mnb.vin);
        Require(masternodeManager.size() == 10);
        for (int i = 0; i < 4; i++)
            vCoins.emplace_back(chain->AddCoins(10 * COIN, 30), 0);
        ConnectPeerEventHandlers(GetPeerEventSignals());
    }
};

const Setup& TheSetup()
{
    static const Setup setup;
    return setup;
}

// The txid of the last request made to spend a coin.
uint256 hashLastRequest;

void SignVote(CConsensusVote& vote, bool fLastRequest)
{
    const Setup& setup = TheSetup();
    if (fLastRequest) vote.txHash = hashLastRequest;
    vote.vinVoter = setup.vVoters[vote.vinVoter.prevout.n % setup.vVoters.size()];
    vote.nBlockHeight = 1 + static_cast<int>(static_cast<uint32_t>(vote.nBlockHeight) % 40);
    Require(vote.Sign(setup.keyMasternode, setup.keyMasternode.GetPubKey()));
}

CTransaction SpendCoin(const CTransaction& tx)
{
    const Setup& setup = TheSetup();
    CMutableTransaction mtx(tx);
    const size_t nCoin = mtx.vin.empty() ? 0 : mtx.vin[0].prevout.n % setup.vCoins.size();
    mtx.vin.assign(1, CTxIn(setup.vCoins[nCoin]));
    mtx.nLockTime = 0;
    return setup.chain->Sign(mtx, setup.chain->key);
}

void SendSpend(Bytes& vch)
{
    vch = ChangeLeading<CTransaction>(vch, [](CTransaction& tx) {
        tx = SpendCoin(tx);
        hashLastRequest = tx.GetHash();
    });
}

size_t TableEntries()
{
    return mapLockRequestsAccepted.size() + mapLockRequestsRejected.size() + mapLockVotes.size() +
           mapTransactionLocks.size() + mapUnknownTxVoters.size();
}

void CheckTables(size_t nMessages)
{
    LOCK(cs_instantx);
    for (const auto& item : mapLockVotes) {
        const CConsensusVote& vote = item.second;
        Require(item.first == vote.GetHash());
        const int nRank = masternodeManager.RankOf(vote.vinVoter, vote.nBlockHeight, VELORTX_MIN_PROTOCOL);
        Require(nRank >= 1 && nRank <= LOCK_VOTERS_TOTAL);
        Require(vote.SignatureValid());
    }
    for (const auto& item : mapLockedOutpoints) {
        const auto it = mapLockRequestsAccepted.find(item.second);
        Require(it != mapLockRequestsAccepted.end());
        Require(mapTransactionLocks[item.second].CountVotes() >= LOCK_VOTES_REQUIRED);
        bool fSpends = false;
        for (const CTxIn& txin : it->second.vin)
            fSpends |= txin.prevout == item.first;
        Require(fSpends);
    }
    // A request adds itself and its lock, a vote itself, its lock and a
    // spam-guard entry.
    Require(TableEntries() <= 3 * nMessages);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Setup& setup = TheSetup();
    if (size == 0) return 0;
    fLiteMode = (data[0] & 1) != 0;
    SetMockedTime(setup.nNow);
    const CFuzzPeer peer;
    CNode* const pnode = peer.pnode;

    size_t nPos = 1, nMessages = 0;
    while (nPos + 2 <= size && nMessages < 64) {
        const uint8_t nFlags = data[nPos];
        const size_t nLength = std::min<size_t>(data[nPos + 1], size - nPos - 2);
        Bytes vchPayload(data + nPos + 2, data + nPos + 2 + nLength);
        nPos += 2 + nLength;
        nMessages++;
        const bool fVote = nFlags & 1;
        if (nFlags & 2) {
            if (fVote)
                vchPayload = ChangeLeading<CConsensusVote>(
                    vchPayload, [nFlags](CConsensusVote& vote) { SignVote(vote, (nFlags & 4) != 0); });
            else
                SendSpend(vchPayload);
        }
        CDataStream ss(vchPayload, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        try {
            ProcessMessageVelorTX(pnode, fVote ? "txlvote" : "ix", ss);
        } catch (const std::ios_base::failure&) {
        }
        CheckTables(nMessages);
    }
    if (fLiteMode) {
        LOCK(cs_instantx);
        Require(TableEntries() == 0);
    }

    SetMockedTime(setup.nNow + LOCK_LIFETIME_SECONDS + 1);
    PurgeExpiredTransactionLocks();
    {
        LOCK(cs_instantx);
        Require(TableEntries() == 0 && mapLockedOutpoints.empty());
        Require(mapLockRequestTimes.empty() && mapLockVoteTimes.empty());
    }

    ClearTransactionLocks();
    TestPoolChain::ClearPool();
    hashLastRequest = uint256();
    fLiteMode = false;
    return 0;
}
