// Budget proposals and proposal votes: hashes, validation, the fee check,
// the vote rules, signing and checking; and what the budget objects ask of
// the masternode list.
#include "masternode/budgetobjects.h"

#include "chain/main.h"
#include "chain/txaccept.h"
#include "consensus/chainparams.h"
#include "masternode/activemasternode.h"
#include "masternode/masternode-budget.h"
#include "masternode/masternodeman.h"
#include "net/activeprotocol.h"
#include "masternode/signer.h"
#include "script/key.h"
#include "script/pubkey.h"
#include "net/net.h"
#include "net/protocol.h"
#include "util/adjustedtime.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/utiltime.h"

#include <algorithm>

// Decides whether a proposal and the votes on it are acceptable, from their fields, the fee
// transaction and the masternode list. IsBudgetCollateralValid looks in the fee transaction for an
// output carrying the proposal's hash, counts confirmations and hands back the block's time as
// nTime, on which IsEstablished rests. A vote finds its voter's key through GetMasternodeVoterKey,
// is tested by SignatureValid and enters the vote map through StoreVote, which both vote types
// share. RevalidateVotes sets the flags that decide which votes count, and IsValid turns a
// proposal down when the no votes lead by too much. IsValid and the fee check need cs_main held.
int64_t GetBudgetEstablishmentAge()
{
    return Params().NetworkID() == CBaseChainParams::MAIN ? 86400 : 300;
}

// The key is copied out while the list's lock is held, because the pointer from Find refers to an
// entry that may change or go once the lock is released.
bool GetMasternodeVoterKey(const CTxIn& vin, CPubKey& pubKeyOut)
{
    LOCK(masternodeManager.cs);
    const CMasternode* pmn = masternodeManager.Find(vin);
    if (pmn == nullptr) return false;
    pubKeyOut = pmn->pubKeyMasternode;
    return true;
}

bool GetMasternodeVinByKey(const CPubKey& pubKeyMasternode, CTxIn& vinOut)
{
    LOCK(masternodeManager.cs);
    const CMasternode* pmn = masternodeManager.Find(pubKeyMasternode);
    if (pmn == nullptr) return false;
    vinOut = pmn->vin;
    return true;
}

int CountEnabledMasternodes()
{
    return masternodeManager.CountActive(GetActiveProtocolVersion());
}

CTxIn GetLocalMasternodeVin()
{
    LOCK(activeMasternode.cs);
    return activeMasternode.vin;
}

template <typename Vote>
bool StoreVote(std::map<uint256, Vote>& mapVotes, const Vote& vote, std::string& strError, const char* pszOwner)
{
    const uint256 hashKey = vote.vin.prevout.GetHash();
    const std::string strHash = vote.GetHash().ToString();
    const char* pszAction = "New vote inserted:";
    const auto it = mapVotes.find(hashKey);
    if (it != mapVotes.end()) {
        // An equal time passes this test and is refused by the next one, as 0 < 3600. With a
        // stored vote at 10000, one at 13599 is too soon and one at 13600 replaces it.
        if (it->second.nTime > vote.nTime) {
            strError = FormatString("new vote older than existing vote - %s\n", strHash);
            LogForCategory("mnbudget", "%s::AddOrUpdateVote - %s\n", pszOwner, strError);
            return false;
        }
        if (vote.nTime - it->second.nTime < BUDGET_VOTE_INTERVAL) {
            strError = FormatString("time between votes is too soon - %s - %lli sec < %lli sec\n", strHash,
                                    vote.nTime - it->second.nTime, BUDGET_VOTE_INTERVAL);
            LogForCategory("mnbudget", "%s::AddOrUpdateVote - %s\n", pszOwner, strError);
            return false;
        }
        pszAction = "Existing vote updated:";
    }
    if (vote.nTime > GetTime() + BUDGET_VOTE_INTERVAL) {
        strError = FormatString("new vote is too far ahead of current time - %s - nTime %lli - Max Time %lli\n",
                                strHash, vote.nTime, GetTime() + BUDGET_VOTE_INTERVAL);
        LogForCategory("mnbudget", "%s::AddOrUpdateVote - %s\n", pszOwner, strError);
        return false;
    }
    // The vote is replaced as a whole, flags included, so fSyncSent is that of the new vote. A
    // replacement not yet marked is therefore announced by the next partial sync, even if the old
    // vote had been sent.
    mapVotes[hashKey] = vote;
    LogForCategory("mnbudget", "%s::AddOrUpdateVote - %s %s\n", pszOwner, pszAction, strHash);
    return true;
}

// The header just declares StoreVote, so other source files link against these two instantiations.
// Another vote type would need its own line here.
template bool StoreVote(std::map<uint256, CBudgetVote>&, const CBudgetVote&, std::string&, const char*);
template bool StoreVote(std::map<uint256, CFinalizedBudgetVote>&, const CFinalizedBudgetVote&, std::string&,
                        const char*);

//
// CBudgetVote
//

CBudgetVote::CBudgetVote(const CTxIn& vinIn, const uint256& hashProposalIn, int nVoteValueIn)
    : vin(vinIn), hashProposal(hashProposalIn), nVoteValue(nVoteValueIn), nTime(GetNetworkAdjustedTime())
{
}

// Seen maps and inventory entries know the vote by this hash. A change to the order or type of the
// fields, or to the version, would give the same vote a different identity.
uint256 CBudgetVote::GetHash() const
{
    CHashingWriter ss(SERTYPE_HASH, BUDGET_HASH_SER_VERSION);
    ss << vin << hashProposal << nVoteValue << nTime;
    return ss.GetHash();
}

// Signer and checker must build this text character for character alike. Value and time are
// written in decimal without a separator: a yes vote at 1700000000 ends in "11700000000".
std::string CBudgetVote::GetSignedText() const
{
    return vin.prevout.ToCompactString() + hashProposal.ToString() + std::to_string(nVoteValue) +
           std::to_string(nTime);
}

// The fresh signature is checked against pubKey at once, so a key that does not belong to it shows
// up here and not at the peers. vchSignature may be filled even on false, so go by the result.
bool CBudgetVote::Sign(const CKey& key, const CPubKey& pubKey)
{
    const std::string strMessage = GetSignedText();
    std::string strError;
    if (!masternodeSigner.SignMessage(strMessage, strError, vchSignature, key)) {
        LogForCategory("masternode", "CBudgetVote::Sign - Error upon calling SignMessage");
        return false;
    }
    if (!masternodeSigner.VerifyMessage(pubKey, vchSignature, strMessage, strError)) {
        LogForCategory("masternode", "CBudgetVote::Sign - Error upon calling VerifyMessage");
        return false;
    }
    return true;
}

bool CBudgetVote::SignatureValid(bool fSignatureCheck) const
{
    const std::string strMessage = GetSignedText();
    CPubKey pubKeyMasternode;
    if (!GetMasternodeVoterKey(vin, pubKeyMasternode)) {
        LogForCategory("masternode", "CBudgetVote::SignatureValid() - Unknown Masternode - %s\n",
                       vin.prevout.hash.ToString());
        return false;
    }
    if (!fSignatureCheck) return true;
    std::string strError;
    if (!masternodeSigner.VerifyMessage(pubKeyMasternode, vchSignature, strMessage, strError)) {
        LogForCategory("masternode", "CBudgetVote::SignatureValid() - Verify message failed\n");
        return false;
    }
    return true;
}

void CBudgetVote::Relay() const
{
    RelayMasternodeItem(CInv(INV_MN_BUDGET_VOTE, GetHash()));
}

//
// CBudgetProposal
//

CBudgetProposal::CBudgetProposal(const std::string& strNameIn, const std::string& strUrlIn, int nBlockStartIn,
                                 int nBlockEndIn, const CScript& payeeIn, CAmount nAmountIn,
                                 const uint256& hashFeeTxIn)
    : strName(strNameIn), strUrl(strUrlIn), nBlockStart(nBlockStartIn), nBlockEnd(nBlockEndIn), nAmount(nAmountIn),
      payee(payeeIn), hashFeeTx(hashFeeTxIn)
{
}

// nAllotted and fValid start from their defaults, and the copy gets a lock of its own. A new
// member has to be added here and in operator=, or copies lose it.
CBudgetProposal::CBudgetProposal(const CBudgetProposal& other)
    : strName(other.strName), strUrl(other.strUrl), nBlockStart(other.nBlockStart), nBlockEnd(other.nBlockEnd),
      nAmount(other.nAmount), payee(other.payee), nTime(other.nTime), hashFeeTx(other.hashFeeTx),
      mapVoterVotes(other.mapVoterVotes)
{
}

CBudgetProposal& CBudgetProposal::operator=(const CBudgetProposal& other)
{
    if (this == &other) return *this;
    nAllotted = 0;
    fValid = true;
    strName = other.strName;
    strUrl = other.strUrl;
    nBlockStart = other.nBlockStart;
    nBlockEnd = other.nBlockEnd;
    nAmount = other.nAmount;
    payee = other.payee;
    nTime = other.nTime;
    hashFeeTx = other.hashFeeTx;
    mapVoterVotes = other.mapVoterVotes;
    return *this;
}

// The fee transaction must contain this hash, so hashFeeTx cannot be part of it: neither could be
// made first. nTime is left out as well, since it changes once the fee's block is known, and votes
// must not alter the identity.
uint256 CBudgetProposal::GetHash() const
{
    CHashingWriter ss(SERTYPE_HASH, BUDGET_HASH_SER_VERSION);
    ss << strName << strUrl << nBlockStart << nBlockEnd << nAmount << payee;
    return ss.GetHash();
}

bool CBudgetProposal::IsValid(std::string& strError, bool fCheckCollateral)
{
    AssertLockHeld(cs_main);
    const std::string strPrefix = "Proposal " + strName;
    // The division rounds down: with 25 enabled masternodes the limit is 2, so a lead of 2 no
    // votes is tolerated and 3 removes the proposal. Below 10 masternodes the limit is 0 and a
    // lead of one is enough.
    if (CountNoVotes() - CountYesVotes() > CountEnabledMasternodes() / 10) {
        strError = strPrefix + ": Active removal";
        return false;
    }
    if (nBlockStart < 0) {
        strError = "Invalid Proposal";
        return false;
    }
    if (nBlockEnd < nBlockStart) {
        strError = strPrefix + ": Invalid nBlockEnd (end before start)";
        return false;
    }
    if (nAmount < BUDGET_PROPOSAL_MIN_AMOUNT) {
        strError = strPrefix + ": Invalid nAmount";
        return false;
    }
    if (payee.empty()) {
        strError = strPrefix + ": Invalid Payment Address";
        return false;
    }
    if (fCheckCollateral) {
        int nConf = 0;
        // Passing the member nTime lets the check update it to the time of the fee's block. The
        // detailed reason in strError is then replaced by the short text; the log keeps it where
        // the check wrote one.
        if (!CBudgetProposalBroadcast::IsBudgetCollateralValid(hashFeeTx, GetHash(), strError, nTime, nConf)) {
            strError = strPrefix + ": Invalid collateral";
            return false;
        }
    }
    if (payee.IsScriptHashOutput()) {
        strError = strPrefix + ": Multisig is not currently supported.";
        return false;
    }
    if (nAmount > CBudgetManager::GetCycleBudgetLimit(nBlockStart)) {
        strError = strPrefix + ": Payment more than max";
        return false;
    }
    // The last payment's cycle, in 64 bits so that no count overflows.
    const int64_t nEnd = nBlockStart + static_cast<int64_t>(GetBudgetCycleLength()) * GetPaymentCount();
    const int nTipHeight = chainActive.Height();
    if (nEnd < nTipHeight) {
        strError = strPrefix + ": Invalid nBlockEnd (" + std::to_string(nEnd) + ") < current height (" +
                   std::to_string(nTipHeight) + ")";
        return false;
    }
    return true;
}

// The comparison is strict: on the main network a fee block exactly 86400 s old is not enough, one
// of 86401 s is.
bool CBudgetProposal::IsEstablished() const
{
    return nTime < GetTime() - GetBudgetEstablishmentAge();
}

bool CBudgetProposal::AddOrUpdateVote(const CBudgetVote& vote, std::string& strError)
{
    LOCK(cs);
    return StoreVote(mapVoterVotes, vote, strError, "CBudgetProposal");
}

// Votes are flagged and not erased, so a vote whose masternode returns to the list counts again
// after the next run.
void CBudgetProposal::RevalidateVotes(bool fSignatureCheck)
{
    for (auto& entry : mapVoterVotes)
        entry.second.fValid = entry.second.SignatureValid(fSignatureCheck);
}

int CBudgetProposal::CountValidVotes(int nVoteValue) const
{
    return static_cast<int>(std::count_if(mapVoterVotes.begin(), mapVoterVotes.end(), [&](const auto& entry) {
        return entry.second.fValid && entry.second.nVoteValue == nVoteValue;
    }));
}

double CBudgetProposal::GetYesRatio() const
{
    int nYes = 0;
    int nNo = 0;
    for (const auto& entry : mapVoterVotes) {
        if (entry.second.nVoteValue == VOTE_YES) nYes++;
        if (entry.second.nVoteValue == VOTE_NO) nNo++;
    }
    // Abstentions do not enter the ratio: 3 yes, 1 no and 5 abstentions give 0.75. Without a yes
    // or no vote the result is 0.0, which avoids dividing by zero.
    return nYes + nNo == 0 ? 0.0 : static_cast<double>(nYes) / (nYes + nNo);
}

// Cycle arithmetic runs in 64 bits: start and end come from peers and files.
int CBudgetProposal::GetStartCycleHeight() const
{
    return static_cast<int>(nBlockStart - static_cast<int64_t>(nBlockStart) % GetBudgetCycleLength());
}

int CBudgetProposal::GetCurrentCycleHeight() const
{
    if (chainActive.Tip() == nullptr) return -1;
    const int nHeight = chainActive.Height();
    if (nHeight >= nBlockEnd) return -1;
    return nHeight - nHeight % GetBudgetCycleLength();
}

int CBudgetProposal::GetPaymentCount() const
{
    // Counted from the start of the cycle, not from nBlockStart. With a cycle of 100, a start of
    // 250 and an end of 503, the count is (503 - 200) / 100 = 3.
    return static_cast<int>((static_cast<int64_t>(nBlockEnd) - GetStartCycleHeight()) / GetBudgetCycleLength());
}

int CBudgetProposal::GetPaymentsLeft() const
{
    // With a cycle of 100, start 250 and end 503, a tip at 320 gives (503 - 300) / 100 - 1 = 1. At
    // a tip of 50, before the start, the formula gives 4, and the minimum holds it to the 3
    // payments there are.
    const int64_t nLeft = (static_cast<int64_t>(nBlockEnd) - GetCurrentCycleHeight()) / GetBudgetCycleLength() - 1;
    return static_cast<int>(std::min<int64_t>(GetPaymentCount(), nLeft));
}

//
// CBudgetProposalBroadcast
//

CBudgetProposalBroadcast::CBudgetProposalBroadcast(const std::string& strNameIn, const std::string& strUrlIn,
                                                   int nPaymentCount, const CScript& payeeIn, CAmount nAmountIn,
                                                   int nBlockStartIn, const uint256& hashFeeTxIn)
{
    strName = strNameIn;
    strUrl = strUrlIn;
    nBlockStart = nBlockStartIn;
    // Computed in 64 bits; an end beyond the 32-bit range stops at its top.
    const int64_t nCycle = GetBudgetCycleLength();
    // The extra block per payment puts the end past the last cycle boundary. With a cycle of 100,
    // a start of 250 and 3 payments, the end is 200 + 101 * 3 = 503, from which GetPaymentCount
    // gets 3 back. This holds while the count is below the cycle length.
    const int64_t nEnd = (nBlockStartIn - nBlockStartIn % nCycle) + (nCycle + 1) * nPaymentCount;
    nBlockEnd = static_cast<int32_t>(
        std::clamp<int64_t>(nEnd, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    payee = payeeIn;
    nAmount = nAmountIn;
    hashFeeTx = hashFeeTxIn;
}

void CBudgetProposalBroadcast::Relay() const
{
    RelayMasternodeItem(CInv(INV_MN_BUDGET_PROPOSAL, GetHash()));
}

static bool CollateralFailure(std::string& strError, const std::string& strText)
{
    strError = strText;
    LogForCategory("masternode", "CBudgetProposalBroadcast::IsBudgetCollateralValid - %s\n", strError);
    return false;
}

// nConf is written once the outputs have passed, and nTime when the block is in the active chain.
// On an earlier failure both keep the caller's values, so callers start nConf at 0.
bool CBudgetProposalBroadcast::IsBudgetCollateralValid(const uint256& nTxCollateralHash, const uint256& nExpectedHash,
                                                       std::string& strError, int64_t& nTime, int& nConf)
{
    AssertLockHeld(cs_main);
    CTransaction txCollateral;
    uint256 nBlockHash;
    if (!GetTransaction(nTxCollateralHash, txCollateral, nBlockHash, true))
        return CollateralFailure(strError, "Can't find collateral tx " + nTxCollateralHash.ToString());
    if (txCollateral.vout.empty() || txCollateral.nLockTime != 0) return false;

    CScript scriptExpected;
    scriptExpected << OP_RETURN << std::vector<unsigned char>(nExpectedHash.begin(), nExpectedHash.end());
    bool fFound = false;
    for (const CTxOut& txout : txCollateral.vout) {
        const CScript& script = txout.scriptPubKey;
        // One output of another kind spoils the whole transaction, even when the fee output is
        // present. That is why the loop runs on after a match. The test for an empty script must
        // precede script[0].
        if (!script.IsPubKeyHashOutput() && !(!script.empty() && script[0] == OP_RETURN))
            return CollateralFailure(strError, "Invalid Script " + txCollateral.ToString());
        // Script and amount must meet in a single output: two matching outputs of 25 coins each do
        // not add up to the fee of 50.
        if (script == scriptExpected && txout.nValue >= BUDGET_FEE_AMOUNT) fFound = true;
    }
    if (!fFound)
        return CollateralFailure(strError, FormatString("Couldn't find opReturn %s in %s", nExpectedHash.ToString(),
                                                        txCollateral.ToString()));

    int nConfirmations = GetVelorTXConfirmations(nTxCollateralHash);
    if (nBlockHash != uint256()) {
        const auto it = mapBlockIndex.find(nBlockHash);
        const CBlockIndex* pindex = it == mapBlockIndex.end() ? nullptr : it->second;
        // A block outside the active chain adds no confirmations and leaves nTime alone. For one
        // inside it the fee's own block counts as the first: with the tip at 1000 and the block at
        // 991, 1000 + 1 - 991 = 10 are added.
        if (pindex != nullptr && pindex->nHeight >= 0 && chainActive[pindex->nHeight] == pindex) {
            nConfirmations += chainActive.Height() + 1 - pindex->nHeight;
            nTime = pindex->nTime;
        }
    }
    // Set before the threshold test, so that AcceptBroadcast can tell a fee that is merely too
    // young from one that is wrong.
    nConf = nConfirmations;
    const int64_t nRequired = Params().BudgetFeeConfirmations();
    if (nConfirmations < nRequired) {
        strError = FormatString("Collateral requires at least %d confirmations - %d confirmations", nRequired,
                                nConfirmations);
        LogForCategory("masternode", "CBudgetProposalBroadcast::IsBudgetCollateralValid - %s - %d confirmations\n",
                       strError, nConfirmations);
        return false;
    }
    return true;
}
