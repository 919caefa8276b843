// Payment votes, their per-height tallies, the payee and block-value rules,
// the payment outputs of new blocks, the vote messages and the vote cache.
#include "masternode/masternode-payments.h"

#include "chain/blockreward.h"
#include "chain/main.h"
#include "chain/masternodeinterface.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "consensus/sporkvalues.h"
#include "masternode/activemasternode.h"
#include "masternode/masternode-budget.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternode.h"
#include "masternode/masternodeman.h"
#include "masternode/signer.h"
#include "net/activeprotocol.h"
#include "net/net.h"
#include "net/peersync.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/streams.h"
#include "util/strformat.h"
#include "util/util.h"
#include "util/utilmoneystr.h"
#include "util/utiltime.h"

#include <algorithm>

CLockableSection cs_mapMasternodePayeeVotes;
CLockableSection cs_mapMasternodeBlocks;
CLockableSection cs_vecPayments;

CMasternodePayments masternodePayments;

namespace {

std::string AddressText(const CScript& script)
{
    CTxDestination dest;
    DestinationFromScript(script, dest);
    CGorvaneAddress address;
    address.Set(dest);
    return address.ToString();
}

CScript CollateralPayee(const CMasternode& mn)
{
    return ScriptForDestination(mn.pubKeyCollateralAddress.GetID());
}

// 1.25 times n, truncated as the vote window and the caps count it.
int FiveQuarters(int n)
{
    return static_cast<int>(n * 1.25);
}

// The tip height without waiting for cs_main; false when busy or no tip.
bool TryTipHeight(int& nHeight)
{
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain || chainActive.Tip() == nullptr) return false;
    nHeight = chainActive.Tip()->nHeight;
    return true;
}

} // namespace

//
// Votes.
//

uint256 CMasternodePaymentWinner::GetHash() const
{
    CHashingWriter ss(SERTYPE_HASH, NODE_PROTOCOL_VERSION);
    ss << payee;
    ss << nHeight;
    ss << vinVoter.prevout;
    return ss.GetHash();
}

std::string CMasternodePaymentWinner::GetSignedText() const
{
    return vinVoter.prevout.ToCompactString() + std::to_string(nHeight) + payee.ToString();
}

bool CMasternodePaymentWinner::Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode)
{
    std::string strError;
    const std::string strMessage = GetSignedText();
    if (!masternodeSigner.SignMessage(strMessage, strError, vchSig, keyMasternode) ||
        !masternodeSigner.VerifyMessage(pubKeyMasternode, vchSig, strMessage, strError)) {
        LogForCategory("masternode", "CMasternodePing::Sign() - Error: %s\n", strError);
        return false;
    }
    return true;
}

bool CMasternodePaymentWinner::SignatureValid() const
{
    CPubKey pubKeyMasternode;
    {
        LOCK(masternodeManager.cs);
        const CMasternode* pmn = masternodeManager.Find(vinVoter);
        if (pmn == nullptr) return false;
        pubKeyMasternode = pmn->pubKeyMasternode;
    }
    std::string strError;
    if (!masternodeSigner.VerifyMessage(pubKeyMasternode, vchSig, GetSignedText(), strError))
        return ReportError("CMasternodePaymentWinner::SignatureValid() - Got bad Masternode address signature %s\n",
                           vinVoter.prevout.hash.ToString());
    return true;
}

bool CMasternodePaymentWinner::IsValid(CNode* pfrom, std::string& strError) const
{
    int nProtocol = 0;
    {
        LOCK(masternodeManager.cs);
        const CMasternode* pmn = masternodeManager.Find(vinVoter);
        if (pmn != nullptr) nProtocol = pmn->protocolVersion;
        else strError = FormatString("Unknown Masternode %s", vinVoter.prevout.hash.ToString());
    }
    if (nProtocol == 0) {
        LogForCategory("masternode", "CMasternodePaymentWinner::IsValid - %s\n", strError);
        masternodeManager.AskForMN(pfrom, vinVoter);
        return false;
    }
    if (nProtocol < GetActiveProtocolVersion()) {
        strError = FormatString("Masternode protocol too old %d - req %d", nProtocol, GetActiveProtocolVersion());
        LogForCategory("masternode", "CMasternodePaymentWinner::IsValid - %s\n", strError);
        return false;
    }
    const int nRank = masternodeManager.RankOf(vinVoter, nHeight - 100, GetActiveProtocolVersion(), true);
    if (nRank >= 1 && nRank <= PAYMENT_VOTERS_TOTAL) return true;
    if (nRank > PAYMENT_VOTERS_TOTAL * 2) {
        strError = FormatString("Masternode not in the top %d (%d)", PAYMENT_VOTERS_TOTAL * 2, nRank);
        LogForCategory("masternode", "CMasternodePaymentWinner::IsValid - %s\n", strError);
    }
    return false;
}

void CMasternodePaymentWinner::Relay() const
{
    RelayMasternodeItem(CInv(INV_MN_WINNER, GetHash()));
}

//
// Tallies.
//

void CBlockPayeeVotes::AddPayee(const CScript& payee, int nIncrement)
{
    LOCK(cs_vecPayments);
    for (CPayeeTally& tally : vecPayments) {
        if (tally.scriptPubKey == payee) {
            tally.nVotes += nIncrement;
            return;
        }
    }
    vecPayments.emplace_back(payee, nIncrement);
}

bool CBlockPayeeVotes::GetPayee(CScript& payee) const
{
    LOCK(cs_vecPayments);
    int nBest = -1;
    for (const CPayeeTally& tally : vecPayments) {
        if (tally.nVotes > nBest) {
            payee = tally.scriptPubKey;
            nBest = tally.nVotes;
        }
    }
    return nBest > -1;
}

bool CBlockPayeeVotes::IsTransactionValid(const CTransaction& tx) const
{
    LOCK(cs_vecPayments);
    const CAmount nRequired = GetMasternodeReward(nHeight, GetBlockReward(nHeight));

    int nMaxSignatures = 0;
    for (const CPayeeTally& tally : vecPayments)
        if (tally.nVotes >= PAYMENT_VOTES_REQUIRED) nMaxSignatures = std::max(nMaxSignatures, tally.nVotes);
    // Without a binding payee every transaction passes.
    if (nMaxSignatures < PAYMENT_VOTES_REQUIRED) return true;

    std::string strPossible;
    for (const CPayeeTally& tally : vecPayments) {
        bool fFound = false;
        for (const CTxOut& out : tx.vout) {
            if (out.scriptPubKey != tally.scriptPubKey) continue;
            if (out.nValue >= nRequired)
                fFound = true;
            else
                LogForCategory("masternode", "Masternode payment is out of drift range. Paid=%s Min=%s\n",
                               FormatAmountText(out.nValue), FormatAmountText(nRequired));
        }
        if (tally.nVotes < PAYMENT_VOTES_REQUIRED) continue;
        if (fFound) return true;
        if (!strPossible.empty()) strPossible += ",";
        strPossible += AddressText(tally.scriptPubKey);
    }
    LogForCategory("masternode", "CMasternodePayments::IsTransactionValid - Missing required payment of %s to %s\n",
                   FormatAmountText(nRequired), strPossible);
    return false;
}

std::string CBlockPayeeVotes::GetRequiredPaymentsString() const
{
    LOCK(cs_vecPayments);
    if (vecPayments.empty()) return "Unknown";
    std::string strRet;
    for (const CPayeeTally& tally : vecPayments) {
        if (!strRet.empty()) strRet += ", ";
        strRet += AddressText(tally.scriptPubKey) + ":" + std::to_string(tally.nVotes);
    }
    return strRet;
}

//
// The store.
//

void CMasternodePayments::Clear()
{
    // The votes' lock before the blocks' lock, as everywhere else.
    LOCK2(cs_mapMasternodePayeeVotes, cs_mapMasternodeBlocks);
    mapMasternodeBlocks.clear();
    mapMasternodePayeeVotes.clear();
}

std::string CMasternodePayments::ToString() const
{
    LOCK2(cs_mapMasternodePayeeVotes, cs_mapMasternodeBlocks);
    return FormatString("Votes: %d, Blocks: %d", mapMasternodePayeeVotes.size(), mapMasternodeBlocks.size());
}

int CMasternodePayments::GetMinMasternodeProtocol() const
{
    return IsSporkOn(SPORK_10_MASTERNODE_PAY_UPDATED_NODES) ? GetActiveProtocolVersion() : 70949;
}

bool CMasternodePayments::GetVotedPayee(int nHeight, CScript& payee) const
{
    LOCK(cs_mapMasternodeBlocks);
    const auto it = mapMasternodeBlocks.find(nHeight);
    return it != mapMasternodeBlocks.end() && it->second.GetPayee(payee);
}

bool CMasternodePayments::IsScheduled(const CMasternode& mn, int nNotBlockHeight) const
{
    return ScheduledPayees(nNotBlockHeight).count(CollateralPayee(mn)) > 0;
}

std::set<CScript> CMasternodePayments::ScheduledPayees(int nNotBlockHeight) const
{
    std::set<CScript> setPayees;
    LOCK(cs_mapMasternodeBlocks);
    int nTip = 0;
    if (!TryTipHeight(nTip)) return setPayees;
    for (int h = nTip; h <= nTip + 8; h++) {
        if (h == nNotBlockHeight) continue;
        CScript payee;
        if (GetVotedPayee(h, payee)) setPayees.insert(payee);
    }
    return setPayees;
}

namespace {

// Hands f (script, block time) every tally of 2 or more votes of the payee
// lists of the blocks from the tip down, newest first, until f returns true
// or nMaxDepth blocks were looked at.
template <typename F>
void ForEachRecentPayment(const std::map<int, CBlockPayeeVotes>& mapBlocks, int nMaxDepth, F f)
{
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return;
    LOCK(cs_mapMasternodeBlocks);
    int n = 0;
    for (const CBlockIndex* pindex = chainActive.Tip(); pindex != nullptr; n++, pindex = pindex->pprev) {
        if (pindex->nHeight <= 0 || n >= nMaxDepth) return;
        const auto it = mapBlocks.find(pindex->nHeight);
        if (it == mapBlocks.end()) continue;
        LOCK(cs_vecPayments);
        for (const CPayeeTally& tally : it->second.vecPayments)
            if (tally.nVotes >= 2 && f(tally.scriptPubKey, static_cast<int64_t>(pindex->nTime))) return;
    }
}

} // namespace

int64_t CMasternodePayments::LastPaymentTime(const CScript& payee, int nMaxDepth) const
{
    int64_t nTime = 0;
    ForEachRecentPayment(mapMasternodeBlocks, nMaxDepth, [&](const CScript& script, int64_t nBlockTime) {
        if (script != payee) return false;
        nTime = nBlockTime;
        return true;
    });
    return nTime;
}

std::map<CScript, int64_t> CMasternodePayments::RecentPaymentTimes(int nMaxDepth) const
{
    std::map<CScript, int64_t> mapTimes;
    ForEachRecentPayment(mapMasternodeBlocks, nMaxDepth, [&](const CScript& script, int64_t nBlockTime) {
        mapTimes.emplace(script, nBlockTime);
        return false;
    });
    return mapTimes;
}

bool CMasternodePayments::AddWinningMasternode(const CMasternodePaymentWinner& winner)
{
    uint256 blockHash;
    if (!GetBlockHash(blockHash, winner.nHeight - 100)) return false;

    LOCK2(cs_mapMasternodePayeeVotes, cs_mapMasternodeBlocks);
    const uint256 hash = winner.GetHash();
    if (mapMasternodePayeeVotes.count(hash)) return false;
    mapMasternodePayeeVotes[hash] = winner;
    auto it = mapMasternodeBlocks.find(winner.nHeight);
    if (it == mapMasternodeBlocks.end()) it = mapMasternodeBlocks.emplace(winner.nHeight, CBlockPayeeVotes(winner.nHeight)).first;
    it->second.AddPayee(winner.payee, 1);
    return true;
}

bool CMasternodePayments::TryRecordVote(const COutPoint& outVoter, int nHeight)
{
    LOCK(cs_mapMasternodePayeeVotes);
    const uint256 key = uint256(outVoter.hash + uint256(outVoter.n));
    const auto it = mapVoterLastHeight.find(key);
    if (it != mapVoterLastHeight.end() && it->second == nHeight) return false;
    mapVoterLastHeight[key] = nHeight;
    return true;
}

bool CMasternodePayments::IsTransactionValid(const CTransaction& tx, int nHeight) const
{
    LOCK(cs_mapMasternodeBlocks);
    const auto it = mapMasternodeBlocks.find(nHeight);
    return it == mapMasternodeBlocks.end() || it->second.IsTransactionValid(tx);
}

std::string CMasternodePayments::GetRequiredPaymentsString(int nHeight) const
{
    LOCK(cs_mapMasternodeBlocks);
    const auto it = mapMasternodeBlocks.find(nHeight);
    return it == mapMasternodeBlocks.end() ? "Unknown" : it->second.GetRequiredPaymentsString();
}

void CMasternodePayments::FillBlockPayee(CMutableTransaction& txNew, CAmount, bool fProofOfStake) const
{
    const CBlockIndex* pindexTip = chainActive.Tip();
    if (pindexTip == nullptr) return;
    const int nHeight = pindexTip->nHeight + 1;

    CScript payee;
    if (!GetVotedPayee(nHeight, payee)) {
        LOCK(masternodeManager.cs);
        const CMasternode* pmn = masternodeManager.GetTopScoringMasternode(1, 0, 0);
        if (pmn == nullptr) {
            LogForCategory("masternode", "CreateNewBlock: Failed to detect masternode to pay\n");
            return;
        }
        payee = CollateralPayee(*pmn);
    }

    // The block may mint the reward of its parent's height, while the share
    // its payee check asks for is that of its own height.
    const CAmount blockValue = GetBlockReward(pindexTip->nHeight);
    const CAmount masternodePayment = GetMasternodeReward(nHeight, GetBlockReward(nHeight));
    if (fProofOfStake) {
        const size_t i = txNew.vout.size();
        txNew.vout.resize(i + 1);
        txNew.vout[i].scriptPubKey = payee;
        txNew.vout[i].nValue = masternodePayment;
        if (i > 0) txNew.vout[i - 1].nValue -= masternodePayment;
    } else {
        txNew.vout.resize(2);
        txNew.vout[1].scriptPubKey = payee;
        txNew.vout[1].nValue = masternodePayment;
        txNew.vout[0].nValue = blockValue - masternodePayment;
    }
    LogForCategory("masternode", "Masternode payment of %s to %s\n", FormatAmountText(masternodePayment),
                   AddressText(payee));
}

bool CMasternodePayments::HaveSeenItem(int nInvType, const uint256& hash) const
{
    if (nInvType != INV_MN_WINNER) return false;
    LOCK(cs_mapMasternodePayeeVotes);
    return mapMasternodePayeeVotes.count(hash) > 0;
}

bool CMasternodePayments::WriteSeenItem(int nInvType, const uint256& hash, CDataStream& ss) const
{
    if (nInvType != INV_MN_WINNER) return false;
    LOCK(cs_mapMasternodePayeeVotes);
    const auto it = mapMasternodePayeeVotes.find(hash);
    if (it == mapMasternodePayeeVotes.end()) return false;
    ss << it->second;
    return true;
}

//
// Messages and the local vote.
//

void CMasternodePayments::ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv)
{
    if (strCommand != "mnget" && strCommand != "mnw") return;
    if (!masternodeSync.IsBlockchainSynced() || fLiteMode) return;

    if (strCommand == "mnget") {
        int32_t nCountNeeded = 0;
        vRecv >> nCountNeeded;
        if (Params().NetworkID() == CBaseChainParams::MAIN) {
            const auto& vTags = pfrom->vAnsweredRequests;
            if (std::find(vTags.begin(), vTags.end(), "mnget") != vTags.end()) {
                LogForCategory("masternode", "mnget - peer already asked me for the list\n");
                Misbehaving(pfrom->id, 20);
                return;
            }
        }
        pfrom->HasAnsweredRequest("mnget");
        Sync(pfrom, nCountNeeded);
        LogForCategory("mnpayments", "mnget - Sent Masternode winners to peer %i\n", pfrom->id);
        return;
    }

    CMasternodePaymentWinner winner;
    vRecv >> winner;
    if (pfrom->nVersion < GetActiveProtocolVersion()) return;
    int nTip = 0;
    if (!TryTipHeight(nTip)) return;

    const uint256 hash = winner.GetHash();
    if (HaveSeenItem(INV_MN_WINNER, hash)) {
        LogForCategory("mnpayments", "mnw - Already seen - %s bestHeight %d\n", hash.ToString(), nTip);
        masternodeSync.NotePaymentVote(hash);
        return;
    }
    const int nFirstBlock = static_cast<int>(nTip - masternodeManager.CountActive() * 1.25);
    if (winner.nHeight < nFirstBlock || winner.nHeight > nTip + 20) {
        LogForCategory("mnpayments", "mnw - winner out of range - FirstBlock %d Height %d bestHeight %d\n",
                       nFirstBlock, winner.nHeight, nTip);
        return;
    }
    std::string strError;
    if (!winner.IsValid(pfrom, strError)) return;
    if (!winner.SignatureValid()) {
        if (masternodeSync.IsSynced()) Misbehaving(pfrom->id, 20);
        masternodeManager.AskForMN(pfrom, winner.vinVoter);
        return;
    }
    // Recorded only once the signature holds, so a forgery cannot block the
    // voter's genuine vote for the height.
    if (!TryRecordVote(winner.vinVoter.prevout, winner.nHeight)) return;
    if (AddWinningMasternode(winner)) {
        winner.Relay();
        masternodeSync.NotePaymentVote(hash);
    }
}

// Steps 2-5 of the local vote: false when this masternode does not vote for
// the height. cs_main held, so that every chain lookup of the choice answers.
bool CMasternodePayments::ChooseLocalVote(const CTxIn& vinLocal, int nBlockHeight,
                                          CMasternodePaymentWinner& winner) const
{
    AssertLockHeld(cs_main);
    const int nRank = masternodeManager.RankOf(vinLocal, nBlockHeight - 100, GetActiveProtocolVersion(), true);
    if (nRank == -1) {
        LogForCategory("mnpayments", "CMasternodePayments::ProcessBlock - Unknown Masternode\n");
        return false;
    }
    if (nRank > PAYMENT_VOTERS_TOTAL) {
        LogForCategory("mnpayments", "CMasternodePayments::ProcessBlock - Masternode not in the top %d (%d)\n",
                       PAYMENT_VOTERS_TOTAL, nRank);
        return false;
    }
    if (nBlockHeight <= nLastVotedHeight) return false;

    // A budget payment block gets a vote for height 0 with no payee, which
    // peers drop as out of range.
    if (!budgetManager.IsBudgetPaymentBlock(nBlockHeight)) {
        LogForCategory("masternode", "CMasternodePayments::ProcessBlock() Start nHeight %d - vin %s. \n", nBlockHeight,
                       vinLocal.prevout.hash.ToString());
        int nCount = 0;
        CScript payee;
        bool fFound = false;
        {
            LOCK(masternodeManager.cs);
            const CMasternode* pmn = masternodeManager.SelectNextPayee(nBlockHeight, true, nCount);
            if (pmn != nullptr) {
                payee = CollateralPayee(*pmn);
                fFound = true;
            }
        }
        if (fFound) {
            LogForCategory("masternode", "CMasternodePayments::ProcessBlock() Found by FindOldestNotInVec \n");
            winner.nHeight = nBlockHeight;
            winner.payee = payee;
            LogForCategory("masternode", "CMasternodePayments::ProcessBlock() Winner payee %s nHeight %d. \n",
                           AddressText(payee), winner.nHeight);
        } else {
            LogForCategory("masternode", "CMasternodePayments::ProcessBlock() Failed to find masternode to pay\n");
        }
    }
    return true;
}

bool CMasternodePayments::ProcessBlock(int nBlockHeight)
{
    if (!fRunMasternode) return false;
    CTxIn vinLocal;
    {
        LOCK(activeMasternode.cs);
        vinLocal = activeMasternode.vin;
    }
    // The rank, the payee and the block hash that the store tests rest on
    // the chain: cs_main is waited for here, where no masternode or payment
    // lock is held yet, so that a busy chain cannot change or drop the vote
    // (the lookups under those locks only try it).
    CMasternodePaymentWinner newWinner(vinLocal);
    {
        LOCK(cs_main);
        if (!ChooseLocalVote(vinLocal, nBlockHeight, newWinner)) return false;

        CKey keyMasternode;
        CPubKey pubKeyMasternode;
        std::string strError;
        if (!activeMasternode.DecodeMasternodeKey(keyMasternode, pubKeyMasternode, strError)) {
            LogForCategory("masternode", "CMasternodePayments::ProcessBlock() - Error upon calling SetKey: %s\n",
                           strError);
            return false;
        }
        LogForCategory("masternode", "CMasternodePayments::ProcessBlock() - Signing Winner\n");
        if (!newWinner.Sign(keyMasternode, pubKeyMasternode)) return false;
        LogForCategory("masternode", "CMasternodePayments::ProcessBlock() - AddWinningMasternode\n");
        if (!AddWinningMasternode(newWinner)) return false;
        // Under the lock it was read with, so that no other thread votes for
        // the height again.
        nLastVotedHeight = nBlockHeight;
    }
    newWinner.Relay();
    return true;
}

void CMasternodePayments::Sync(CNode* pnode, int nCountNeeded)
{
    // Counted before the store's lock: the manager's lock is taken before it
    // nowhere, and after it by the payee choice.
    const int nCap = FiveQuarters(masternodeManager.CountActive());
    int nInvCount = 0;
    {
        LOCK(cs_mapMasternodePayeeVotes);
        int nTip = 0;
        if (!TryTipHeight(nTip)) return;
        // A negative count wants nothing below the tip.
        nCountNeeded = std::min(nCountNeeded, nCap);
        for (const auto& item : mapMasternodePayeeVotes) {
            const int h = item.second.nHeight;
            if (static_cast<int64_t>(h) < static_cast<int64_t>(nTip) - nCountNeeded || h > nTip + 20) continue;
            pnode->QueueInventory(CInv(INV_MN_WINNER, item.first));
            nInvCount++;
        }
    }
    pnode->QueueMessage("ssc", int32_t(SYNC_ITEM_WINNERS), int32_t(nInvCount));
}

void CMasternodePayments::CleanPaymentList()
{
    const int nListSize = masternodeManager.size();
    std::vector<uint256> vForget;
    {
        LOCK2(cs_mapMasternodePayeeVotes, cs_mapMasternodeBlocks);
        int nTip = 0;
        if (!TryTipHeight(nTip)) return;
        const int nLimit = std::max(FiveQuarters(nListSize), 1000);
        for (auto it = mapMasternodePayeeVotes.begin(); it != mapMasternodePayeeVotes.end();) {
            const CMasternodePaymentWinner& winner = it->second;
            // In 64 bits: a height read from a damaged file may be any int.
            if (static_cast<int64_t>(nTip) - winner.nHeight <= nLimit) {
                ++it;
                continue;
            }
            LogForCategory("mnpayments", "CMasternodePayments::CleanPaymentList - Removing old Masternode payment - block %d\n",
                           winner.nHeight);
            vForget.push_back(it->first);
            mapMasternodeBlocks.erase(winner.nHeight);
            it = mapMasternodePayeeVotes.erase(it);
        }
    }
    LOCK(masternodeSync.cs_sync);
    for (const uint256& hash : vForget) masternodeSync.mapSyncSeenPaymentVotes.erase(hash);
}

//
// Choices between the masternode and the budget payment.
//

void FillBlockPayee(CMutableTransaction& txNew, CAmount nFees, bool fProofOfStake)
{
    const CBlockIndex* pindexTip = chainActive.Tip();
    if (pindexTip == nullptr) return;
    if (IsSporkOn(SPORK_13_ENABLE_SUPERBLOCKS) && budgetManager.IsBudgetPaymentBlock(pindexTip->nHeight + 1))
        budgetManager.FillBlockPayee(txNew, nFees, fProofOfStake);
    else
        masternodePayments.FillBlockPayee(txNew, nFees, fProofOfStake);
}

std::string GetRequiredPaymentsString(int nBlockHeight)
{
    if (IsSporkOn(SPORK_13_ENABLE_SUPERBLOCKS) && budgetManager.IsBudgetPaymentBlock(nBlockHeight))
        return budgetManager.GetRequiredPaymentsString(nBlockHeight);
    return masternodePayments.GetRequiredPaymentsString(nBlockHeight);
}

bool IsBlockValueValid(const CBlock& block, CAmount nExpectedValue, CAmount nMinted)
{
    const int nHeight = BlockValueHeight(block);
    if (nHeight < 0) return true;
    if (!masternodeSync.IsSynced()) return IsBlockValueValidUnsynced(nHeight, nExpectedValue, nMinted);
    if (IsSporkOn(SPORK_13_ENABLE_SUPERBLOCKS) && budgetManager.IsBudgetPaymentBlock(nHeight)) return true;
    return nMinted <= nExpectedValue;
}

bool IsBlockPayeeValid(const CBlock& block, int nHeight)
{
    if (!masternodeSync.IsSynced()) {
        LogForCategory("mnpayments", "Client not synced, skipping block payee checks\n");
        return true;
    }
    const bool fStake = nHeight > Params().LastProofOfWorkHeight();
    // A block past proof of work without its coinstake pays nobody.
    if (block.vtx.size() < (fStake ? 2u : 1u)) return false;
    const CTransaction& txNew = block.vtx[fStake ? 1 : 0];

    // A superblock pays its finalized budget instead of a masternode.
    if (IsSporkOn(SPORK_13_ENABLE_SUPERBLOCKS) && budgetManager.IsBudgetPaymentBlock(nHeight)) {
        if (budgetManager.IsTransactionValid(txNew, nHeight)) return true;
        LogForCategory("masternode", "Invalid budget payment detected %s\n", txNew.ToString());
        if (IsSporkOn(SPORK_9_MASTERNODE_BUDGET_ENFORCEMENT)) return false;
        LogForCategory("masternode", "Budget enforcement is disabled, accepting block\n");
        return true;
    }

    if (masternodePayments.IsTransactionValid(txNew, nHeight)) return true;
    LogForCategory("masternode", "Invalid mn payment detected %s\n", txNew.ToString());
    if (IsSporkOn(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT)) return false;
    LogForCategory("masternode", "Masternode payment enforcement is disabled, accepting block\n");
    return true;
}

//
// "mnpayments.dat".
//

CPaymentVoteCacheFile::CPaymentVoteCacheFile()
    : pathCacheFile(GetDataDirectory(true) / "mnpayments.dat"), strMagicMessage("MasternodePayments")
{
}

bool CPaymentVoteCacheFile::Write(const CMasternodePayments& objToSave)
{
    const int64_t nStart = GetTimeMilliseconds();
    if (!WriteCacheFile(pathCacheFile, strMagicMessage, [&](CDataStream& ss) { ss << objToSave; })) return false;
    LogForCategory("masternode", "Written info to mnpayments.dat  %dms\n", GetTimeMilliseconds() - nStart);
    return true;
}

CacheReadResult CPaymentVoteCacheFile::Read(CMasternodePayments& objToLoad, bool fDryRun)
{
    const int64_t nStart = GetTimeMilliseconds();
    const CacheReadResult nResult = ReadCacheFile(
        pathCacheFile, strMagicMessage, "%s : Invalid masternode payement cache magic message",
        [&](CDataStream& ss) {
            // The maps are emptied first, so a second copy of a key keeps the first.
            objToLoad.Clear();
            ss >> objToLoad;
        },
        [&]() { objToLoad.Clear(); });
    if (nResult != ReadOk) return nResult;

    LogForCategory("masternode", "Loaded info from mnpayments.dat  %dms\n", GetTimeMilliseconds() - nStart);
    LogForCategory("masternode", "  %s\n", objToLoad.ToString());
    if (!fDryRun) {
        LogForCategory("masternode", "Masternode payments manager - cleaning....\n");
        objToLoad.CleanPaymentList();
        LogForCategory("masternode", "Masternode payments manager - result:\n");
        LogForCategory("masternode", "  %s\n", objToLoad.ToString());
    }
    return ReadOk;
}

CacheReadResult ReadPaymentVoteCache()
{
    CPaymentVoteCacheFile file;
    const CacheReadResult nResult = file.Read(masternodePayments);
    LogCacheReadResult(nResult, "mnpayments.dat", "Missing masternode payment cache - mnpayments.dat");
    return nResult;
}

void SavePaymentVoteCache()
{
    const int64_t nStart = GetTimeMilliseconds();
    CPaymentVoteCacheFile file;
    CMasternodePayments paymentsCheck;
    LogForCategory("masternode", "Verifying mnpayments.dat format...\n");
    const CacheReadResult nResult = file.Read(paymentsCheck, true);
    LogCacheReadResult(nResult, "mnpayments.dat", "Missing budgets file - mnpayments.dat", "masternode");
    if (!CacheFileMayBeRewritten(nResult)) return;
    LogForCategory("masternode", "Writting info to mnpayments.dat...\n");
    file.Write(masternodePayments);
    LogForCategory("masternode", "Budget dump finished  %dms\n", GetTimeMilliseconds() - nStart);
}
