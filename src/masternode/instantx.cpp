// The instant-lock votes and locks, the lock tables, the "ix" and "txlvote"
// messages, the local vote, completion and the expiry of the tables.
//
// Safety: outpoints are locked only for a request the pool took (or this
// node originated) whose lock completed with votes that passed rank and
// signature; a vote is seen only once it passed, so a forged copy under the
// same hash cannot shadow the genuine one; every entry expires. Refused
// requests are kept within a count and a size, and one spending unknown
// coins not at all, so a peer's flood grows nothing for long.
#include "masternode/instantx.h"

#include "chain/main.h"
#include "chain/txaccept.h"
#include "chain/txmempool.h"
#include "chain/validationinterface.h"
#include "chain/walletinterface.h"
#include "consensus/sporkvalues.h"
#include "consensus/validationstate.h"
#include "masternode/activemasternode.h"
#include "masternode/budgetobjects.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternodeman.h"
#include "masternode/signer.h"
#include "net/net.h"
#include "net/peersync.h"
#include "net/protocol.h"
#include "script/key.h"
#include "util/logging.h"
#include "util/streams.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <iterator>
#include <limits>

CLockableSection cs_instantx;
std::map<uint256, CTransaction> mapLockRequestsAccepted;
CRejectedLockRequests mapLockRequestsRejected;
std::map<uint256, CConsensusVote> mapLockVotes;
std::map<uint256, CTransactionLock> mapTransactionLocks;
std::map<COutPoint, uint256> mapLockedOutpoints;
std::map<uint256, int64_t> mapUnknownTxVoters;
std::map<uint256, int64_t> mapLockRequestTimes;
std::map<uint256, int64_t> mapLockVoteTimes;
int nCompletedTxLocks = 0;

namespace {

// The spam guard's window for votes on transactions this node does not know.
const int64_t UNKNOWN_VOTE_WINDOW_SECONDS = 600;

CTransactionLock NewLock(const uint256& txid, int nBlockHeight)
{
    CTransactionLock lock;
    lock.nBlockHeight = nBlockHeight;
    lock.txHash = txid;
    lock.nExpiration = static_cast<int>(GetTime() + LOCK_LIFETIME_SECONDS);
    lock.nTimeout = static_cast<int>(GetTime() + LOCK_TIMEOUT_SECONDS);
    return lock;
}

// Records a request in one of the two request tables. cs_instantx held.
void RecordRequest(std::map<uint256, CTransaction>& mapRequests, const CTransaction& tx)
{
    const uint256 txid = tx.GetHash();
    mapRequests[txid] = tx;
    mapLockRequestTimes.emplace(txid, GetTime());
}

// Records a refused request. The requests it pushes out of the bounded table
// go with their times and with their locks while those hold no vote, so
// that a flood of refused requests grows no table. cs_instantx held.
void RecordRejectedRequest(const CTransaction& tx)
{
    for (const uint256& txidDropped : mapLockRequestsRejected.Add(tx)) {
        if (mapLockRequestsAccepted.count(txidDropped)) continue;
        mapLockRequestTimes.erase(txidDropped);
        const auto it = mapTransactionLocks.find(txidDropped);
        if (it != mapTransactionLocks.end() && it->second.vecVotes.empty()) mapTransactionLocks.erase(it);
    }
    const uint256 txid = tx.GetHash();
    if (mapLockRequestsRejected.count(txid)) mapLockRequestTimes.emplace(txid, GetTime());
}

// The lock height of tx: the tip's height less the first input's depth plus
// four, when every input is at least five blocks deep; else 0.
int64_t LockHeightOf(const CTransaction& tx)
{
    const uint256 txid = tx.GetHash();
    LOCK(cs_main);
    if (chainActive.Tip() == nullptr) {
        LogForCategory("velortx", "CreateNewLock - No chain tip, no lock for %s\n", txid.ToString());
        return 0;
    }

    // Walked from the last input, so the first input's age is the last read.
    int64_t nAge = 0;
    for (auto it = tx.vin.rbegin(); it != tx.vin.rend(); ++it) {
        nAge = GetInputConfirmationAge(*it);
        if (nAge < 5) {
            LogForCategory("velortx", "CreateNewLock - Transaction not found / too new: %d / %s\n", nAge,
                           txid.GetHex());
            return 0;
        }
    }
    return chainActive.Height() - nAge + 4;
}

// Moves the lock of txid to nBlockHeight (0: nothing to do), creating the
// lock when there is none and fCreate is set.
void SetLockHeight(const uint256& txid, int64_t nBlockHeight, bool fCreate)
{
    if (nBlockHeight == 0) return;
    LOCK(cs_instantx);
    auto it = mapTransactionLocks.find(txid);
    if (it == mapTransactionLocks.end()) {
        if (!fCreate) return;
        LogFormatted("CreateNewLock - New Transaction Lock %s !\n", txid.GetHex());
        mapTransactionLocks.emplace(txid, NewLock(txid, static_cast<int>(nBlockHeight)));
    } else {
        it->second.nBlockHeight = static_cast<int>(nBlockHeight);
        LogForCategory("velortx", "CreateNewLock - Transaction Lock Exists %s !\n", txid.GetHex());
    }
}

// A rank of the lock protocol: enabled masternodes of its protocol or newer.
int LockRank(const CTxIn& vin, int64_t nBlockHeight)
{
    return masternodeManager.RankOf(vin, nBlockHeight, VELORTX_MIN_PROTOCOL, true);
}

// Value times COIN, saturated at the largest amount.
CAmount CoinsToAmount(int64_t nCoins)
{
    if (nCoins > std::numeric_limits<CAmount>::max() / COIN) return std::numeric_limits<CAmount>::max();
    if (nCoins < std::numeric_limits<CAmount>::min() / COIN) return std::numeric_limits<CAmount>::min();
    return nCoins * COIN;
}

// The steps of a complete lock: its request's inputs are locked to it, and
// the wallet is told. Only a request the pool took or this node sent locks
// inputs: a refused one locks nothing, so no block's validity changes and
// there are no rejected blocks to reconsider. Nothing happens when the
// request conflicts with another complete lock. The lock is announced to the
// validation listeners once, when it first locks its inputs: later votes
// repeat the completion but lock nothing new.
void CompleteLock(const uint256& txid)
{
    // Listeners are called with cs_main held, which comes before cs_instantx.
    LOCK(cs_main);
    CTransaction tx;
    bool fNewlyLocked = false;
    {
        LOCK(cs_instantx);
        const auto it = mapLockRequestsAccepted.find(txid);
        if (it != mapLockRequestsAccepted.end()) tx = it->second;
        if (VelorTX::CheckForConflictingLocks(tx)) return;
        for (const CTxIn& txin : tx.vin)
            if (mapLockedOutpoints.emplace(txin.prevout, txid).second) fNewlyLocked = true;
    }
    CWalletInterface* pwallet = NodeWallet();
    if (pwallet && pwallet->NoteCompletedLock(txid)) {
        LOCK(cs_instantx);
        nCompletedTxLocks++;
    }
    if (fNewlyLocked) NotifyTransactionLockToListeners(tx);
}

bool HasLockableOutputs(const CTransaction& tx)
{
    for (const CTxOut& txout : tx.vout) {
        const CScript& script = txout.scriptPubKey;
        if (script.IsPubKeyHashOutput()) continue;
        if (!script.empty() && script[0] == OP_RETURN) continue;
        LogForCategory("velortx", "ProcessMessageVelorTX::ix - Invalid Script %s\n", tx.ToString());
        return false;
    }
    return true;
}

void ProcessLockRequest(CNode* pfrom, CDataStream& vRecv)
{
    CTransaction tx;
    vRecv >> tx;
    const uint256 txid = tx.GetHash();
    const CInv inv(INV_TX_LOCK_REQUEST, txid);
    pfrom->MarkInventoryKnown(inv);
    {
        LOCK(cs_instantx);
        if (mapLockRequestsAccepted.count(txid) || mapLockRequestsRejected.count(txid)) return;
    }
    if (!IsIXTXValid(tx) || !HasLockableOutputs(tx)) return;

    // Only a request the pool takes gets a lock of its own; a refused one
    // only gives its height to a lock that votes opened before it came.
    const int64_t nBlockHeight = LockHeightOf(tx);
    bool fAccepted = false;
    bool fMissingInputs = false;
    CValidationState state;
    {
        // The pool's reasons for a refusal cost a peer's flood nothing to
        // write: they are kept for "-debug=velortx".
        CHeldBackLog heldBack;
        {
            LOCK(cs_main);
            fAccepted = AcceptToMemoryPool(mempool, state, tx, true, &fMissingInputs, false, false);
        }
        heldBack.Release(fAccepted || state.IsFailed() ? nullptr : "velortx");
    }
    SetLockHeight(txid, nBlockHeight, fAccepted);
    const std::string strPeer = pfrom->addr.ToString();
    if (fAccepted) {
        BroadcastInventory(inv);
        VelorTX::DoConsensusVote(tx, nBlockHeight);
        bool fComplete = false;
        {
            LOCK(cs_instantx);
            RecordRequest(mapLockRequestsAccepted, tx);
            fComplete = HasCompleteLock(txid);
        }
        LogFormatted("ProcessMessageVelorTX::ix - Transaction Lock Request: %s %s : accepted %s\n", strPeer,
                     pfrom->cleanSubVer, txid.ToString());
        // Votes that came first may have completed the lock already.
        if (fComplete) CompleteLock(txid);
        return;
    }

    // A request whose coins are unknown can never be locked: it is not kept.
    // Peers relay only requests their pools took, so one spending unknown
    // coins, or coins a complete lock holds for another transaction, counts
    // against the sender, and so does what counts against the sender of the
    // same transaction as "tx".
    bool fLockedElsewhere = false;
    bool fCompleteLock = false;
    {
        LOCK(cs_instantx);
        uint256 txidOther;
        fLockedElsewhere = FindOtherLockOnInputs(tx, txidOther);
        if (!fMissingInputs) {
            RecordRejectedRequest(tx);
            fCompleteLock = HasCompleteLock(txid) && !VelorTX::CheckForConflictingLocks(tx);
        }
    }
    LogForCategory("velortx", "ProcessMessageVelorTX::ix - Transaction Lock Request: %s %s : rejected %s\n", strPeer,
                   pfrom->cleanSubVer, txid.ToString());
    int nScore = 0;
    state.IsInvalidWithScore(nScore);
    if (fMissingInputs || fLockedElsewhere) nScore += LOCK_REQUEST_MISBEHAVIOUR;
    Misbehaving(pfrom->id, nScore);
    if (fCompleteLock) LogFormatted("ProcessMessageVelorTX::ix - Found Existing Complete IX Lock\n");
}

// Whether a vote on a transaction this node does not know may be relayed:
// a voter whose deadline runs far ahead of the others' is spamming.
bool PassesUnknownVoteGuard(const CConsensusVote& vote)
{
    const int64_t nNow = GetTime();
    LOCK(cs_instantx);
    const uint256& key = vote.vinVoter.prevout.hash;
    auto it = mapUnknownTxVoters.find(key);
    if (it == mapUnknownTxVoters.end()) it = mapUnknownTxVoters.emplace(key, nNow + UNKNOWN_VOTE_WINDOW_SECONDS).first;
    if (it->second > nNow && it->second - AverageUnknownVoterDeadline() > UNKNOWN_VOTE_WINDOW_SECONDS) {
        LogFormatted("ProcessMessageVelorTX::ix - masternode is spamming transaction votes: %s %s\n",
                     vote.vinVoter.ToString(), vote.txHash.ToString());
        return false;
    }
    it->second = nNow + UNKNOWN_VOTE_WINDOW_SECONDS;
    return true;
}

void ProcessLockVote(CNode* pfrom, CDataStream& vRecv)
{
    CConsensusVote vote;
    vRecv >> vote;
    const CInv inv(INV_TX_LOCK_VOTE, vote.GetHash());
    pfrom->MarkInventoryKnown(inv);
    {
        LOCK(cs_instantx);
        if (mapLockVotes.count(inv.hash)) return;
    }
    // Stored as seen there, and only once it passed.
    if (!VelorTX::ProcessConsensusVote(pfrom, vote)) return;

    bool fKnownTx = false;
    {
        LOCK(cs_instantx);
        fKnownTx = mapLockRequestsAccepted.count(vote.txHash) || mapLockRequestsRejected.count(vote.txHash);
    }
    if (fKnownTx || PassesUnknownVoteGuard(vote)) vote.Relay();
}

} // namespace

//
// CRejectedLockRequests, CConsensusVote and CTransactionLock.
//

std::vector<uint256> CRejectedLockRequests::Add(const CTransaction& tx)
{
    std::vector<uint256> vDropped;
    const uint256 txid = tx.GetHash();
    if (mapRequests.count(txid)) return vDropped;
    const size_t nSize = GetSerializeSize(tx, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    if (nSize > MAX_REJECTED_LOCK_REQUEST_BYTES) return vDropped;
    while (!listOrder.empty() &&
           (mapRequests.size() >= MAX_REJECTED_LOCK_REQUESTS || nBytes + nSize > MAX_REJECTED_LOCK_REQUEST_BYTES)) {
        const uint256 txidOldest = listOrder.front();
        erase(txidOldest);
        vDropped.push_back(txidOldest);
    }
    listOrder.push_back(txid);
    mapRequests.emplace(txid, Entry{tx, nSize, std::prev(listOrder.end())});
    nBytes += nSize;
    return vDropped;
}

void CRejectedLockRequests::erase(const uint256& txid)
{
    const auto it = mapRequests.find(txid);
    if (it == mapRequests.end()) return;
    nBytes -= it->second.nSize;
    listOrder.erase(it->second.itOrder);
    mapRequests.erase(it);
}

void CRejectedLockRequests::clear()
{
    mapRequests.clear();
    listOrder.clear();
    nBytes = 0;
}

uint256 CConsensusVote::GetHash() const
{
    return vinVoter.prevout.hash + uint256(vinVoter.prevout.n) + txHash;
}

std::string CConsensusVote::GetSignedText() const
{
    return txHash.ToString() + std::to_string(nBlockHeight);
}

bool CConsensusVote::Sign()
{
    CKey key;
    CPubKey pubKey;
    std::string strError;
    if (!activeMasternode.DecodeMasternodeKey(key, pubKey, strError)) {
        LogFormatted("CConsensusVote::Sign() - ERROR: Invalid masternodeprivkey: '%s'\n", strError);
        return false;
    }
    return Sign(key, pubKey);
}

bool CConsensusVote::Sign(const CKey& key, const CPubKey& pubKey)
{
    const std::string strMessage = GetSignedText();
    std::string strError;
    if (!masternodeSigner.SignMessage(strMessage, strError, vchSig, key)) {
        LogFormatted("CConsensusVote::Sign() - Sign message failed");
        return false;
    }
    if (!masternodeSigner.VerifyMessage(pubKey, vchSig, strMessage, strError)) {
        LogFormatted("CConsensusVote::Sign() - Verify message failed");
        return false;
    }
    return true;
}

bool CConsensusVote::SignatureValid() const
{
    CPubKey pubKeyMasternode;
    {
        LOCK(masternodeManager.cs);
        const CMasternode* pmn = masternodeManager.Find(vinVoter);
        if (pmn == nullptr) {
            LogFormatted("VelorTX::CConsensusVote::SignatureValid() - Unknown Masternode\n");
            return false;
        }
        pubKeyMasternode = pmn->pubKeyMasternode;
    }
    std::string strError;
    if (!masternodeSigner.VerifyMessage(pubKeyMasternode, vchSig, GetSignedText(), strError)) {
        LogFormatted("VelorTX::CConsensusVote::SignatureValid() - Verify message failed\n");
        return false;
    }
    return true;
}

void CConsensusVote::Relay() const
{
    BroadcastInventory(CInv(INV_TX_LOCK_VOTE, GetHash()));
}

int CTransactionLock::CountVotes() const
{
    if (nBlockHeight == 0) return -1;
    int nCount = 0;
    for (const CConsensusVote& vote : vecVotes)
        if (vote.nBlockHeight == nBlockHeight) nCount++;
    return nCount;
}

bool CTransactionLock::SignaturesValid() const
{
    for (const CConsensusVote& vote : vecVotes) {
        const int nRank = LockRank(vote.vinVoter, vote.nBlockHeight);
        if (nRank == -1) {
            LogFormatted("CTransactionLock::SignaturesValid() - Unknown Masternode\n");
            return false;
        }
        if (nRank > LOCK_VOTERS_TOTAL) {
            LogFormatted("CTransactionLock::SignaturesValid() - Masternode not in the top %s\n", LOCK_VOTERS_TOTAL);
            return false;
        }
        if (!vote.SignatureValid()) {
            LogFormatted("CTransactionLock::SignaturesValid() - Signature not valid\n");
            return false;
        }
    }
    return true;
}

//
// The protocol.
//

void ClearTransactionLocks()
{
    LOCK(cs_instantx);
    mapLockRequestsAccepted.clear();
    mapLockRequestsRejected.clear();
    mapLockVotes.clear();
    mapTransactionLocks.clear();
    mapLockedOutpoints.clear();
    mapUnknownTxVoters.clear();
    mapLockRequestTimes.clear();
    mapLockVoteTimes.clear();
    nCompletedTxLocks = 0;
}

void ProcessMessageVelorTX(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv)
{
    if (strCommand != "ix" && strCommand != "txlvote") return;
    if (fLiteMode) return;
    if (!IsSporkOn(SPORK_2_VELORTX)) return;
    if (!masternodeSync.IsBlockchainSynced()) return;
    if (strCommand == "ix")
        ProcessLockRequest(pfrom, vRecv);
    else
        ProcessLockVote(pfrom, vRecv);
}

bool IsIXTXValid(const CTransaction& tx)
{
    if (tx.vout.empty()) return false;
    if (tx.nLockTime != 0) return false;

    // Values come from the peer: a negative one, or a sum that overflows,
    // counts as too high.
    CAmount nValueOut = 0;
    bool fOverflow = false;
    for (const CTxOut& txout : tx.vout)
        fOverflow |= txout.nValue < 0 || __builtin_add_overflow(nValueOut, txout.nValue, &nValueOut);

    CAmount nValueIn = 0;
    bool fMissingInputs = false;
    for (const CTxIn& txin : tx.vin) {
        CTransaction txPrev;
        uint256 hashBlock;
        if (!GetTransaction(txin.prevout.hash, txPrev, hashBlock, true)) {
            fMissingInputs = true;
            continue;
        }
        if (txin.prevout.n >= txPrev.vout.size()) continue;
        const CAmount nValue = txPrev.vout[txin.prevout.n].nValue;
        fOverflow |= nValue < 0 || __builtin_add_overflow(nValueIn, nValue, &nValueIn);
    }

    if (fOverflow || nValueOut > CoinsToAmount(ReadSporkValue(SPORK_5_MAX_VALUE))) {
        LogForCategory("velortx", "IsIXTXValid - Transaction value too high - %s\n", tx.ToString());
        return false;
    }
    if (fMissingInputs) {
        LogForCategory("velortx", "IsIXTXValid - Unknown inputs in IX transaction - %s\n", tx.ToString());
        return true;
    }
    if (static_cast<double>(nValueIn - nValueOut) < LOCK_MIN_FEE) {
        LogForCategory("velortx", "IsIXTXValid - did not include enough fees in transaction %d\n%s\n",
                       nValueOut - nValueIn, tx.ToString());
        return false;
    }
    return true;
}

int64_t CreateNewLock(CTransaction tx)
{
    const int64_t nBlockHeight = LockHeightOf(tx);
    SetLockHeight(tx.GetHash(), nBlockHeight, true);
    return nBlockHeight;
}

bool FindOtherLockOnInputs(const CTransaction& tx, uint256& txidLockOut)
{
    AssertLockHeld(cs_instantx);
    const uint256 txid = tx.GetHash();
    for (const CTxIn& txin : tx.vin) {
        const auto it = mapLockedOutpoints.find(txin.prevout);
        if (it != mapLockedOutpoints.end() && it->second != txid) {
            txidLockOut = it->second;
            return true;
        }
    }
    return false;
}

bool HasCompleteLock(const uint256& txid)
{
    AssertLockHeld(cs_instantx);
    const auto it = mapTransactionLocks.find(txid);
    return it != mapTransactionLocks.end() && it->second.CountVotes() >= LOCK_VOTES_REQUIRED;
}

void RequestTransactionLock(const CTransaction& tx)
{
    {
        LOCK(cs_instantx);
        RecordRequest(mapLockRequestsAccepted, tx);
    }
    CreateNewLock(tx);
    BroadcastTransactionLockRequest(tx, true);
}

void VelorTX::DoConsensusVote(const CTransaction& tx, int64_t nBlockHeight)
{
    if (!fRunMasternode) return;
    const CTxIn vinOwn = GetLocalMasternodeVin();
    const int nRank = LockRank(vinOwn, nBlockHeight);
    if (nRank == -1) {
        LogForCategory("velortx", "VelorTX::DoConsensusVote - Unknown Masternode\n");
        return;
    }
    if (nRank > LOCK_VOTERS_TOTAL) {
        LogForCategory("velortx", "VelorTX::DoConsensusVote - Masternode not in the top %d (%d)\n", LOCK_VOTERS_TOTAL,
                       nRank);
        return;
    }
    LogForCategory("velortx", "VelorTX::DoConsensusVote - In the top %d (%d)\n", LOCK_VOTERS_TOTAL, nRank);

    CConsensusVote vote;
    vote.vinVoter = vinOwn;
    vote.txHash = tx.GetHash();
    vote.nBlockHeight = static_cast<int>(nBlockHeight);
    if (!vote.Sign()) {
        LogFormatted("VelorTX::DoConsensusVote - Failed to sign consensus vote\n");
        return;
    }
    if (!vote.SignatureValid()) {
        LogFormatted("VelorTX::DoConsensusVote - Signature invalid\n");
        return;
    }
    {
        LOCK(cs_instantx);
        const uint256 hash = vote.GetHash();
        mapLockVotes[hash] = vote;
        mapLockVoteTimes[hash] = GetTime();
    }
    vote.Relay();
}

bool VelorTX::ProcessConsensusVote(CNode* pfrom, const CConsensusVote& vote)
{
    const int nRank = LockRank(vote.vinVoter, vote.nBlockHeight);
    {
        LOCK(masternodeManager.cs);
        const CMasternode* pmn = masternodeManager.Find(vote.vinVoter);
        if (pmn)
            LogForCategory("velortx", "VelorTX::ProcessConsensusVote - Masternode ADDR %s %d\n", pmn->addr.ToString(),
                           nRank);
    }
    if (nRank == -1) {
        LogForCategory("velortx", "VelorTX::ProcessConsensusVote - Unknown Masternode\n");
        if (pfrom) masternodeManager.AskForMN(pfrom, vote.vinVoter);
        return false;
    }
    const uint256 hashVote = vote.GetHash();
    if (nRank > LOCK_VOTERS_TOTAL) {
        LogForCategory("velortx", "VelorTX::ProcessConsensusVote - Masternode not in the top %d (%d) - %s\n",
                       LOCK_VOTERS_TOTAL, nRank, hashVote.ToString());
        return false;
    }
    if (!vote.SignatureValid()) {
        LogFormatted("VelorTX::ProcessConsensusVote - Signature invalid\n");
        if (pfrom) masternodeManager.AskForMN(pfrom, vote.vinVoter);
        return false;
    }

    int nVotes = 0;
    {
        LOCK(cs_instantx);
        if (!mapLockVotes.emplace(hashVote, vote).second) return false;
        mapLockVoteTimes[hashVote] = GetTime();
        auto it = mapTransactionLocks.find(vote.txHash);
        if (it == mapTransactionLocks.end()) {
            LogFormatted("VelorTX::ProcessConsensusVote - New Transaction Lock %s !\n", vote.txHash.ToString());
            it = mapTransactionLocks.emplace(vote.txHash, NewLock(vote.txHash, 0)).first;
        } else {
            LogForCategory("velortx", "VelorTX::ProcessConsensusVote - Transaction Lock Exists %s !\n",
                           vote.txHash.ToString());
        }
        it->second.AddVote(vote);
        nVotes = it->second.CountVotes();
    }
    CWalletInterface* pwallet = NodeWallet();
    if (pwallet) pwallet->CountLockVote(vote.txHash);
    LogForCategory("velortx", "VelorTX::ProcessConsensusVote - Transaction Lock Votes %d - %s !\n", nVotes,
                   hashVote.ToString());

    if (nVotes >= LOCK_VOTES_REQUIRED) {
        LogForCategory("velortx", "VelorTX::ProcessConsensusVote - Transaction Lock Is Complete %s !\n",
                       vote.txHash.ToString());
        CompleteLock(vote.txHash);
    }
    return true;
}

bool VelorTX::CheckForConflictingLocks(const CTransaction& tx)
{
    AssertLockHeld(cs_instantx);
    uint256 txidOther;
    if (!FindOtherLockOnInputs(tx, txidOther)) return false;
    const uint256 txid = tx.GetHash();
    LogFormatted("VelorTX::CheckForConflictingLocks - found two complete conflicting locks - removing both. %s %s",
                 txid.ToString(), txidOther.ToString());
    const int nNow = static_cast<int>(GetTime());
    for (const uint256& txidLock : {txid, txidOther}) {
        const auto itLock = mapTransactionLocks.find(txidLock);
        if (itLock != mapTransactionLocks.end()) itLock->second.nExpiration = nNow;
    }
    return true;
}

namespace {

// Forgets an expired lock with its request, the outpoints it holds and its
// votes. cs_instantx held.
void ForgetLock(const CTransactionLock& lock)
{
    const uint256& txid = lock.txHash;
    const auto itRequest = mapLockRequestsAccepted.find(txid);
    if (itRequest != mapLockRequestsAccepted.end()) {
        for (const CTxIn& txin : itRequest->second.vin) {
            const auto it = mapLockedOutpoints.find(txin.prevout);
            if (it != mapLockedOutpoints.end() && it->second == txid) mapLockedOutpoints.erase(it);
        }
        mapLockRequestsAccepted.erase(itRequest);
    }
    mapLockRequestsRejected.erase(txid);
    mapLockRequestTimes.erase(txid);
    for (const CConsensusVote& vote : lock.vecVotes) {
        mapLockVotes.erase(vote.GetHash());
        mapLockVoteTimes.erase(vote.GetHash());
    }
}

// Requests and votes that no lock holds, recorded before nCutoff.
void ForgetOldUnheldEntries(int64_t nCutoff)
{
    for (auto it = mapLockRequestTimes.begin(); it != mapLockRequestTimes.end();) {
        if (it->second >= nCutoff || mapTransactionLocks.count(it->first)) {
            ++it;
            continue;
        }
        mapLockRequestsAccepted.erase(it->first);
        mapLockRequestsRejected.erase(it->first);
        it = mapLockRequestTimes.erase(it);
    }
    for (auto it = mapLockVoteTimes.begin(); it != mapLockVoteTimes.end();) {
        const auto itVote = mapLockVotes.find(it->first);
        if (itVote != mapLockVotes.end() && (it->second >= nCutoff || mapTransactionLocks.count(itVote->second.txHash))) {
            ++it;
            continue;
        }
        if (itVote != mapLockVotes.end()) mapLockVotes.erase(itVote);
        it = mapLockVoteTimes.erase(it);
    }
    // A deadline is set a window past its vote.
    for (auto it = mapUnknownTxVoters.begin(); it != mapUnknownTxVoters.end();) {
        if (it->second - UNKNOWN_VOTE_WINDOW_SECONDS < nCutoff)
            it = mapUnknownTxVoters.erase(it);
        else
            ++it;
    }
}

} // namespace

void PurgeExpiredTransactionLocks()
{
    {
        // Busy block validation postpones the purge to the next turn.
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain || chainActive.Tip() == nullptr) return;
    }
    const int64_t nNow = GetTime();
    LOCK(cs_instantx);
    for (auto it = mapTransactionLocks.begin(); it != mapTransactionLocks.end();) {
        if (nNow <= it->second.nExpiration) {
            ++it;
            continue;
        }
        LogFormatted("Removing old transaction lock %s\n", it->first.ToString());
        ForgetLock(it->second);
        it = mapTransactionLocks.erase(it);
    }
    ForgetOldUnheldEntries(nNow - LOCK_LIFETIME_SECONDS);
}

int64_t AverageUnknownVoterDeadline()
{
    AssertLockHeld(cs_instantx);
    int64_t nSum = 0;
    for (const auto& item : mapUnknownTxVoters)
        nSum += item.second;
    return nSum / static_cast<int64_t>(mapUnknownTxVoters.size());
}

bool HaveSeenLockItem(int nInvType, const uint256& hash)
{
    LOCK(cs_instantx);
    if (nInvType == INV_TX_LOCK_REQUEST) return mapLockRequestsAccepted.count(hash) || mapLockRequestsRejected.count(hash);
    if (nInvType == INV_TX_LOCK_VOTE) return mapLockVotes.count(hash) > 0;
    return false;
}

bool WriteSeenLockItem(int nInvType, const uint256& hash, CDataStream& ss)
{
    LOCK(cs_instantx);
    if (nInvType == INV_TX_LOCK_REQUEST) {
        const auto it = mapLockRequestsAccepted.find(hash);
        if (it == mapLockRequestsAccepted.end()) return false;
        ss << it->second;
        return true;
    }
    if (nInvType == INV_TX_LOCK_VOTE) {
        const auto it = mapLockVotes.find(hash);
        if (it == mapLockVotes.end()) return false;
        ss << it->second;
        return true;
    }
    return false;
}
