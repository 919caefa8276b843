// Finalized budgets and their votes: hashes, validation, the status text,
// the check of a block's budget payment, the automatic comparison with this
// node's own budget and the local masternode's vote.
#include "masternode/budgetobjects.h"

#include "chain/main.h"
#include "masternode/activemasternode.h"
#include "consensus/chainparams.h"
#include "masternode/masternode-budget.h"
#include "masternode/masternodeman.h"
#include "masternode/signer.h"
#include "script/key.h"
#include "script/pubkey.h"
#include "net/net.h"
#include "net/protocol.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/adjustedtime.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/util.h"

#include <cstdlib>
#include <limits>

//
// CFinalizedBudgetVote
//

CFinalizedBudgetVote::CFinalizedBudgetVote(const CTxIn& vinIn, const uint256& hashBudgetIn)
    : vin(vinIn), hashBudget(hashBudgetIn), nTime(GetNetworkAdjustedTime())
{
}

uint256 CFinalizedBudgetVote::GetHash() const
{
    CHashingWriter ss(SERTYPE_HASH, BUDGET_HASH_SER_VERSION);
    ss << vin << hashBudget << nTime;
    return ss.GetHash();
}

std::string CFinalizedBudgetVote::GetSignedText() const
{
    return vin.prevout.ToCompactString() + hashBudget.ToString() + std::to_string(nTime);
}

bool CFinalizedBudgetVote::Sign(const CKey& key, const CPubKey& pubKey)
{
    const std::string strMessage = GetSignedText();
    std::string strError;
    if (!masternodeSigner.SignMessage(strMessage, strError, vchSignature, key)) {
        LogForCategory("masternode", "CFinalizedBudgetVote::Sign - Error upon calling SignMessage");
        return false;
    }
    if (!masternodeSigner.VerifyMessage(pubKey, vchSignature, strMessage, strError)) {
        LogForCategory("masternode", "CFinalizedBudgetVote::Sign - Error upon calling VerifyMessage");
        return false;
    }
    return true;
}

bool CFinalizedBudgetVote::SignatureValid(bool fSignatureCheck) const
{
    const std::string strMessage = GetSignedText();
    CPubKey pubKeyMasternode;
    if (!GetMasternodeVoterKey(vin, pubKeyMasternode)) {
        LogForCategory("masternode", "CFinalizedBudgetVote::SignatureValid() - Unknown Masternode %s\n", strMessage);
        return false;
    }
    if (!fSignatureCheck) return true;
    std::string strError;
    if (!masternodeSigner.VerifyMessage(pubKeyMasternode, vchSignature, strMessage, strError)) {
        LogForCategory("masternode", "CFinalizedBudgetVote::SignatureValid() - Verify message failed %s %s\n",
                       strMessage, strError);
        return false;
    }
    return true;
}

void CFinalizedBudgetVote::Relay() const
{
    RelayMasternodeItem(CInv(INV_MN_BUDGET_FINALIZED_VOTE, GetHash()));
}

//
// CFinalizedBudget
//

CFinalizedBudget::CFinalizedBudget(const CFinalizedBudget& other)
    : strName(other.strName), nBlockStart(other.nBlockStart), vecBudgetPayments(other.vecBudgetPayments),
      mapVoterVotes(other.mapVoterVotes), hashFeeTx(other.hashFeeTx), nTime(other.nTime)
{
}

CFinalizedBudget& CFinalizedBudget::operator=(const CFinalizedBudget& other)
{
    if (this == &other) return *this;
    fAutoCheckDone = false;
    fValid = true;
    strName = other.strName;
    nBlockStart = other.nBlockStart;
    vecBudgetPayments = other.vecBudgetPayments;
    mapVoterVotes = other.mapVoterVotes;
    hashFeeTx = other.hashFeeTx;
    nTime = other.nTime;
    return *this;
}

uint256 CFinalizedBudget::GetHash() const
{
    CHashingWriter ss(SERTYPE_HASH, BUDGET_HASH_SER_VERSION);
    ss << strName << nBlockStart << vecBudgetPayments;
    return ss.GetHash();
}

CAmount CFinalizedBudget::GetTotalPayout() const
{
    // The amounts come from peers: summed without overflow and held at the
    // bounds, so a comparison with a limit gives what the true sum gives.
    __int128 nTotal = 0;
    for (const CBudgetPayoutLine& line : vecBudgetPayments)
        nTotal += line.nAmount;
    if (nTotal > std::numeric_limits<CAmount>::max()) return std::numeric_limits<CAmount>::max();
    if (nTotal < std::numeric_limits<CAmount>::min()) return std::numeric_limits<CAmount>::min();
    return static_cast<CAmount>(nTotal);
}

bool CFinalizedBudget::IsValid(std::string& strError, bool fCheckCollateral)
{
    AssertLockHeld(cs_main);
    const std::string strPrefix = "Budget " + strName;
    const int64_t nLines = static_cast<int64_t>(vecBudgetPayments.size());
    if (nBlockStart % GetBudgetCycleLength() != 0) {
        strError = "Invalid BlockStart";
        return false;
    }
    if (nLines - 1 > 100) {
        strError = "Invalid BlockEnd";
        return false;
    }
    if (nLines > static_cast<int64_t>(BUDGET_MAX_PAYOUT_LINES)) {
        strError = "Invalid budget payments count (too many)";
        return false;
    }
    if (strName.empty()) {
        strError = "Invalid Budget Name";
        return false;
    }
    if (nBlockStart == 0) {
        strError = strPrefix + " Invalid BlockStart == 0";
        return false;
    }
    if (hashFeeTx == uint256()) {
        strError = strPrefix + " Invalid FeeTx == 0";
        return false;
    }
    // Each line on its own as well as the sum: lines of +X and -Y would
    // otherwise pass with X beyond the limit.
    const CAmount nLimit = CBudgetManager::GetCycleBudgetLimit(nBlockStart);
    for (size_t i = 0; i < vecBudgetPayments.size(); i++) {
        const CAmount nAmount = vecBudgetPayments[i].nAmount;
        if (nAmount <= 0 || nAmount > nLimit) {
            strError = FormatString("%s Invalid Payout (line %u: %lld out of range)", strPrefix,
                                    static_cast<unsigned int>(i), static_cast<long long>(nAmount));
            return false;
        }
    }
    if (GetTotalPayout() > nLimit) {
        strError = strPrefix + " Invalid Payout (more than max)";
        return false;
    }
    if (fCheckCollateral) {
        std::string strError2;
        int nConf = 0;
        if (!CBudgetProposalBroadcast::IsBudgetCollateralValid(hashFeeTx, GetHash(), strError2, nTime, nConf)) {
            strError = strPrefix + " Invalid Collateral : " + strError2;
            return false;
        }
    }
    return true;
}

std::vector<CBudgetPayoutLine> CFinalizedBudget::CopyLines() const
{
    LOCK(cs);
    return vecBudgetPayments;
}

std::string CFinalizedBudget::GetStatus() const
{
    // The lines are copied first: the manager's lock comes before this one.
    const std::vector<CBudgetPayoutLine> vLines = CopyLines();
    std::string strUnknown;
    std::string strMismatch;
    LOCK(budgetManager.cs);
    for (const CBudgetPayoutLine& line : vLines) {
        const std::string strHash = line.hashProposal.ToString();
        const CBudgetProposal* pproposal = budgetManager.FindProposal(line.hashProposal);
        if (pproposal == nullptr) {
            strUnknown += strUnknown.empty() ? "Unknown proposal hash! Check this proposal before voting" + strHash
                                             : "," + strHash;
        } else if (pproposal->payee != line.payee || pproposal->nAmount != line.nAmount) {
            strMismatch += strMismatch.empty() ? "Budget payee/nAmount doesn't match our proposal! " + strHash
                                               : "," + strHash;
        }
    }
    if (strUnknown.empty() && strMismatch.empty()) return "OK";
    return strUnknown + strMismatch;
}

std::string CFinalizedBudget::GetProposals() const
{
    const std::vector<CBudgetPayoutLine> vLines = CopyLines();
    std::string strProposals;
    LOCK(budgetManager.cs);
    for (const CBudgetPayoutLine& line : vLines) {
        const CBudgetProposal* pproposal = budgetManager.FindProposal(line.hashProposal);
        const std::string strItem = pproposal != nullptr ? pproposal->strName : line.hashProposal.ToString();
        strProposals += strProposals.empty() ? strItem : "," + strItem;
    }
    return strProposals;
}

bool CFinalizedBudget::GetPayoutLineAtHeight(int nHeight, CBudgetPayoutLine& line) const
{
    LOCK(cs);
    const int64_t i = static_cast<int64_t>(nHeight) - nBlockStart;
    if (i < 0 || i >= static_cast<int64_t>(vecBudgetPayments.size())) return false;
    line = vecBudgetPayments[i];
    return true;
}

bool CFinalizedBudget::GetPayeeAndAmountAtHeight(int nHeight, CScript& payee, CAmount& nAmount) const
{
    CBudgetPayoutLine line;
    if (!GetPayoutLineAtHeight(nHeight, line)) return false;
    payee = line.payee;
    nAmount = line.nAmount;
    return true;
}

bool CFinalizedBudget::IsTransactionValid(const CTransaction& txNew, int nBlockHeight) const
{
    const int64_t i = static_cast<int64_t>(nBlockHeight) - nBlockStart;
    if (i < 0) {
        LogForCategory("masternode", "CFinalizedBudget::IsTransactionValid - Invalid block - height: %d start: %d\n",
                       nBlockHeight, nBlockStart);
        return false;
    }
    if (i >= static_cast<int64_t>(vecBudgetPayments.size())) {
        LogForCategory("masternode",
                       "CFinalizedBudget::IsTransactionValid - Invalid block - current budget payment: %d of %d\n",
                       i + 1, vecBudgetPayments.size());
        return false;
    }
    const CBudgetPayoutLine& line = vecBudgetPayments[i];
    bool fFound = false;
    for (const CTxOut& txout : txNew.vout) {
        if (txout.scriptPubKey == line.payee && txout.nValue == line.nAmount) {
            fFound = true;
            LogForCategory("masternode",
                           "CFinalizedBudget::IsTransactionValid - Found valid Budget Payment of %d for %d\n",
                           line.nAmount, static_cast<int32_t>(line.hashProposal.GetLow64()));
        }
    }
    if (!fFound) {
        CTxDestination dest;
        DestinationFromScript(line.payee, dest);
        LogForCategory("masternode", "CFinalizedBudget::IsTransactionValid - Missing required payment - %s: %d c: %d\n",
                       CGorvaneAddress(dest).ToString(), line.nAmount, i);
    }
    return fFound;
}

bool CFinalizedBudget::AddOrUpdateVote(const CFinalizedBudgetVote& vote, std::string& strError)
{
    LOCK(cs);
    return StoreVote(mapVoterVotes, vote, strError, "CFinalizedBudget");
}

void CFinalizedBudget::RevalidateVotes(bool fSignatureCheck)
{
    for (auto& entry : mapVoterVotes)
        entry.second.fValid = entry.second.SignatureValid(fSignatureCheck);
}

// Whether the masternode this node runs is started with a collateral input.
static bool LocalMasternodeCanVote()
{
    LOCK(activeMasternode.cs);
    return activeMasternode.status == LOCAL_MN_STARTED && !activeMasternode.vin.prevout.IsNull();
}

// Logs the three lines that describe one payment of a comparison.
static void LogPayment(size_t i, const uint256& hash, const CScript& payee, CAmount nAmount)
{
    LogForCategory("masternode", "CFinalizedBudget::AutoCheck - nProp %d %s\n", i, hash.ToString());
    LogForCategory("masternode", "CFinalizedBudget::AutoCheck - Payee %d %s\n", i, payee.ToString());
    LogForCategory("masternode", "CFinalizedBudget::AutoCheck - nAmount %d %lli\n", i, nAmount);
}

void CFinalizedBudget::AutoCheck()
{
    AssertLockHeld(cs_main);
    AssertLockHeld(budgetManager.cs);
    LOCK(cs);
    if (chainActive.Tip() == nullptr) return;
    LogForCategory("masternode", "CFinalizedBudget::AutoCheck - %lli - %d\n", chainActive.Height(), fAutoCheckDone);
    if (!fRunMasternode || fAutoCheckDone) return;
    if (Params().NetworkID() == CBaseChainParams::MAIN && (std::rand() & 3) != 0) {
        LogForCategory("masternode", "CFinalizedBudget::AutoCheck - waiting\n");
        return;
    }
    // Until the local masternode runs with its collateral there is no vote to
    // cast: the check is left for a later block.
    if (strBudgetMode == "auto" && !LocalMasternodeCanVote()) {
        LogForCategory("masternode", "CFinalizedBudget::AutoCheck - local masternode not started, waiting\n");
        return;
    }
    fAutoCheckDone = true;
    if (strBudgetMode != "auto") return;

    const std::vector<CBudgetProposal*> vBudgetProposals = budgetManager.GetBudget();
    for (size_t i = 0; i < vecBudgetPayments.size(); i++)
        LogPayment(i, vecBudgetPayments[i].hashProposal, vecBudgetPayments[i].payee, vecBudgetPayments[i].nAmount);
    if (vBudgetProposals.empty()) {
        LogForCategory("masternode", "CFinalizedBudget::AutoCheck - Can't get Budget, aborting\n");
        return;
    }
    for (size_t i = 0; i < vBudgetProposals.size(); i++)
        LogPayment(i, vBudgetProposals[i]->GetHash(), vBudgetProposals[i]->payee, vBudgetProposals[i]->nAmount);
    if (vBudgetProposals.size() != vecBudgetPayments.size()) {
        LogForCategory("masternode",
                       "CFinalizedBudget::AutoCheck - Budget length doesn't match. vBudgetProposals.size()=%ld != "
                       "vecBudgetPayments.size()=%ld\n",
                       vBudgetProposals.size(), vecBudgetPayments.size());
        return;
    }
    for (size_t i = 0; i < vecBudgetPayments.size(); i++) {
        const CBudgetPayoutLine& line = vecBudgetPayments[i];
        const CBudgetProposal& proposal = *vBudgetProposals[i];
        if (line.hashProposal != proposal.GetHash()) {
            LogForCategory("masternode", "CFinalizedBudget::AutoCheck - item #%d doesn't match %s %s\n", i,
                           line.hashProposal.ToString(), proposal.GetHash().ToString());
            return;
        }
        if (line.payee.ToString() != proposal.payee.ToString()) {
            LogForCategory("masternode", "CFinalizedBudget::AutoCheck - item #%d payee doesn't match %s %s\n", i,
                           line.payee.ToString(), proposal.payee.ToString());
            return;
        }
        if (line.nAmount != proposal.nAmount) {
            LogForCategory("masternode", "CFinalizedBudget::AutoCheck - item #%d payee doesn't match %lli %lli\n", i,
                           line.nAmount, proposal.nAmount);
            return;
        }
    }
    LogForCategory("masternode", "CFinalizedBudget::AutoCheck - Finalized Budget Matches! Submitting Vote.\n");
    SubmitVote();
}

void CFinalizedBudget::SubmitVote()
{
    CKey keyMasternode;
    CPubKey pubKeyMasternode;
    std::string strError;
    if (!activeMasternode.DecodeMasternodeKey(keyMasternode, pubKeyMasternode, strError)) {
        LogForCategory("masternode", "CFinalizedBudget::SubmitVote - Error upon calling SetKey\n");
        return;
    }
    CFinalizedBudgetVote vote(GetLocalMasternodeVin(), GetHash());
    if (!vote.Sign(keyMasternode, pubKeyMasternode)) {
        LogForCategory("masternode", "CFinalizedBudget::SubmitVote - Failure to sign.");
        return;
    }
    if (!budgetManager.UpdateFinalizedBudget(vote, nullptr, strError)) {
        LogForCategory("masternode", "CFinalizedBudget::SubmitVote : Error submitting vote - %s\n", strError);
        return;
    }
    LogForCategory("masternode", "CFinalizedBudget::SubmitVote  - new finalized budget vote - %s\n",
                   vote.GetHash().ToString());
    {
        LOCK(budgetManager.cs);
        budgetManager.mapSeenFinalBudgetVotes.emplace(vote.GetHash(), vote);
    }
    vote.Relay();
}

//
// CFinalizedBudgetBroadcast
//

CFinalizedBudgetBroadcast::CFinalizedBudgetBroadcast(const CFinalizedBudget& other) : CFinalizedBudget(other)
{
    nTime = 0;
}

CFinalizedBudgetBroadcast::CFinalizedBudgetBroadcast(const std::string& strNameIn, int nBlockStartIn,
                                                     const std::vector<CBudgetPayoutLine>& vecBudgetPaymentsIn,
                                                     const uint256& hashFeeTxIn)
{
    strName = strNameIn;
    nBlockStart = nBlockStartIn;
    vecBudgetPayments = vecBudgetPaymentsIn;
    hashFeeTx = hashFeeTxIn;
}

void CFinalizedBudgetBroadcast::Relay() const
{
    RelayMasternodeItem(CInv(INV_MN_BUDGET_FINALIZED, GetHash()));
}
