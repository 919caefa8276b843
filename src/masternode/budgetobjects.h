// Budget proposals, finalized budgets and the masternode votes on them: their
// members, hashes and serialized forms (messages and "budget.dat" records),
// validation with the fee transaction, the vote rules, signing and checking.
#ifndef KLQ_MASTERNODE_BUDGETOBJECTS_H
#define KLQ_MASTERNODE_BUDGETOBJECTS_H

#include "consensus/amount.h"
#include "consensus/transaction.h"
#include "script/script.h"
#include "util/serialize.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

class CKey;
class CPubKey;

// The smallest payment a proposal may ask for per cycle.
static const CAmount BUDGET_PROPOSAL_MIN_AMOUNT = 10 * COIN;
// What the OP_RETURN output of a fee transaction must be worth at least.
static const CAmount BUDGET_FEE_AMOUNT = 50 * COIN;
// A stored vote is replaced only by one of the same masternode at least this
// much newer, and no vote may lie more than this ahead of the clock.
static const int64_t BUDGET_VOTE_INTERVAL = 3600;
// Limits of what a stream may hold; a longer name or URL fails the read.
static const size_t BUDGET_NAME_MAX_LENGTH = 20;
static const size_t BUDGET_URL_MAX_LENGTH = 64;
static const size_t BUDGET_MAX_PAYOUT_LINES = 100;
// Object hashes are taken with this serialization version (and type hash).
static const int BUDGET_HASH_SER_VERSION = 70950;

enum BudgetVoteValue {
    VOTE_ABSTAIN = 0,
    VOTE_YES = 1,
    VOTE_NO = 2,
};

// The establishment age: 86,400 s on the main network, 300 s elsewhere.
int64_t GetBudgetEstablishmentAge();

// What the budget objects ask of the masternode list: a voter's masternode
// key (false when the collateral is not listed) and the number of enabled
// masternodes of the current protocol.
bool GetMasternodeVoterKey(const CTxIn& vin, CPubKey& pubKeyOut);
// The collateral input of the masternode announcing pubKeyMasternode.
bool GetMasternodeVinByKey(const CPubKey& pubKeyMasternode, CTxIn& vinOut);
int CountEnabledMasternodes();
// The collateral input of the masternode this node runs; null when none.
CTxIn GetLocalMasternodeVin();

// Stores a vote in an object's vote map under its voter's outpoint hash: a
// stored vote is replaced only by one at least BUDGET_VOTE_INTERVAL newer,
// and no vote may lie more than that ahead of the clock. pszOwner prefixes
// the log lines. The caller holds the object's lock.
template <typename Vote>
bool StoreVote(std::map<uint256, Vote>& mapVotes, const Vote& vote, std::string& strError, const char* pszOwner);

// A masternode's vote on a proposal.
class CBudgetVote
{
public:
    // The voter was a known masternode (and its signature held, when tested).
    bool fValid = true;
    // Announced to peers by an incremental synchronisation.
    bool fSyncSent = false;
    CTxIn vin;
    uint256 hashProposal;
    int32_t nVoteValue = VOTE_ABSTAIN;
    int64_t nTime = 0;
    std::vector<unsigned char> vchSignature;

    CBudgetVote() {}
    // Timed now (network-adjusted), unsigned.
    CBudgetVote(const CTxIn& vinIn, const uint256& hashProposalIn, int nVoteValueIn);

    uint256 GetHash() const;
    std::string GetSignedText() const;
    bool Sign(const CKey& key, const CPubKey& pubKey);
    // False for a voter missing from the masternode list; with the flag also
    // for a signature that is not the voter's.
    bool SignatureValid(bool fSignatureCheck) const;
    void Relay() const;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(vin);
        READWRITE(hashProposal);
        READWRITE(nVoteValue);
        READWRITE(nTime);
        READWRITE(vchSignature);
    }
};

// A masternode's vote for a finalized budget.
class CFinalizedBudgetVote
{
public:
    bool fValid = true;
    bool fSyncSent = false;
    CTxIn vin;
    uint256 hashBudget;
    int64_t nTime = 0;
    std::vector<unsigned char> vchSignature;

    CFinalizedBudgetVote() {}
    CFinalizedBudgetVote(const CTxIn& vinIn, const uint256& hashBudgetIn);

    uint256 GetHash() const;
    std::string GetSignedText() const;
    bool Sign(const CKey& key, const CPubKey& pubKey);
    bool SignatureValid(bool fSignatureCheck) const;
    void Relay() const;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(vin);
        READWRITE(hashBudget);
        READWRITE(nTime);
        READWRITE(vchSignature);
    }
};

// A vote map read from a stream keeps only the entries filed under their
// voter's outpoint hash, so no masternode has two votes on one object.
template <typename Vote>
void DropMisfiledVotes(std::map<uint256, Vote>& mapVotes)
{
    for (auto it = mapVotes.begin(); it != mapVotes.end();)
        it = it->first == it->second.vin.prevout.GetHash() ? std::next(it) : mapVotes.erase(it);
}

// A proposal: a fixed payment to one payee in every budget cycle of a range.
class CBudgetProposal
{
public:
    // Guards the vote map; taken after the budget manager's lock.
    mutable CLockableSection cs;
    // What the last budget computation allotted; not serialized or copied.
    CAmount nAllotted = 0;
    // Result of the last revalidation.
    bool fValid = true;
    std::string strName = "unknown";
    std::string strUrl;
    int32_t nBlockStart = 0;
    int32_t nBlockEnd = 0;
    // The payment per cycle.
    CAmount nAmount = 0;
    CScript payee;
    // Time of the block that holds the fee transaction; 0 until known.
    int64_t nTime = 0;
    uint256 hashFeeTx;
    // One vote per masternode, keyed by the hash of its collateral outpoint.
    std::map<uint256, CBudgetVote> mapVoterVotes;

    CBudgetProposal() {}
    CBudgetProposal(const std::string& strNameIn, const std::string& strUrlIn, int nBlockStartIn, int nBlockEndIn,
                    const CScript& payeeIn, CAmount nAmountIn, const uint256& hashFeeTxIn);
    // Copies carry neither the allotment nor the validity flag.
    CBudgetProposal(const CBudgetProposal& other);
    CBudgetProposal& operator=(const CBudgetProposal& other);

    uint256 GetHash() const;
    // The checks in their order; the first failure ends the call with its
    // text. Reads the chain: the caller holds cs_main.
    bool IsValid(std::string& strError, bool fCheckCollateral = true);
    bool IsEstablished() const;
    bool AddOrUpdateVote(const CBudgetVote& vote, std::string& strError);
    void RevalidateVotes(bool fSignatureCheck);

    int CountYesVotes() const { return CountValidVotes(VOTE_YES); }
    int CountNoVotes() const { return CountValidVotes(VOTE_NO); }
    int CountAbstainVotes() const { return CountValidVotes(VOTE_ABSTAIN); }
    // Over every stored vote, valid or not.
    double GetYesRatio() const;

    int GetStartCycleHeight() const;
    // -1 without a tip or once the tip reached the end block (cs_main held).
    int GetCurrentCycleHeight() const;
    int GetPaymentCount() const;
    int GetPaymentsLeft() const;

    int GetBlockStart() const { return nBlockStart; }
    int GetBlockEnd() const { return nBlockEnd; }
    CAmount GetAmount() const { return nAmount; }
    const CScript& GetPayee() const { return payee; }

    // The "budget.dat" record: the broadcast's first seven fields, the time
    // once more (a reader keeps the second), the fee id and the votes.
    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(BoundedString(strName, BUDGET_NAME_MAX_LENGTH));
        READWRITE(BoundedString(strUrl, BUDGET_URL_MAX_LENGTH));
        READWRITE(nTime);
        READWRITE(nBlockStart);
        READWRITE(nBlockEnd);
        READWRITE(nAmount);
        READWRITE(payee);
        READWRITE(nTime);
        READWRITE(hashFeeTx);
        READWRITE(mapVoterVotes);
        if (ser_action.ForRead()) DropMisfiledVotes(mapVoterVotes);
    }

private:
    int CountValidVotes(int nVoteValue) const;
};

// The relayable proposal: the "mprop" payload, without votes.
class CBudgetProposalBroadcast : public CBudgetProposal
{
public:
    CBudgetProposalBroadcast() {}
    explicit CBudgetProposalBroadcast(const CBudgetProposal& proposal) : CBudgetProposal(proposal) {}
    // The end block is the start's cycle plus (L + 1) per payment.
    CBudgetProposalBroadcast(const std::string& strNameIn, const std::string& strUrlIn, int nPaymentCount,
                             const CScript& payeeIn, CAmount nAmountIn, int nBlockStartIn,
                             const uint256& hashFeeTxIn);

    void Relay() const;

    // Whether transaction nTxCollateralHash is a fee for object nExpectedHash
    // with enough confirmations; sets nTime to the time of the block holding
    // it and nConf to its confirmations. Reads the chain: cs_main held.
    static bool IsBudgetCollateralValid(const uint256& nTxCollateralHash, const uint256& nExpectedHash,
                                        std::string& strError, int64_t& nTime, int& nConf);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(BoundedString(strName, BUDGET_NAME_MAX_LENGTH));
        READWRITE(BoundedString(strUrl, BUDGET_URL_MAX_LENGTH));
        READWRITE(nTime);
        READWRITE(nBlockStart);
        READWRITE(nBlockEnd);
        READWRITE(nAmount);
        READWRITE(payee);
        READWRITE(hashFeeTx);
    }
};

// One block's payment of a finalized budget. Serialized as payee, amount,
// proposal hash (not in member order).
class CBudgetPayoutLine
{
public:
    uint256 hashProposal;
    CScript payee;
    CAmount nAmount = 0;

    CBudgetPayoutLine() {}
    CBudgetPayoutLine(const uint256& hashProposalIn, const CScript& payeeIn, CAmount nAmountIn)
        : hashProposal(hashProposalIn), payee(payeeIn), nAmount(nAmountIn)
    {
    }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(payee);
        READWRITE(nAmount);
        READWRITE(hashProposal);
    }
};

// The payout lines of a stream: at most BUDGET_MAX_PAYOUT_LINES are read.
class PayoutLines
{
    std::vector<CBudgetPayoutLine>& vLines;

public:
    explicit PayoutLines(std::vector<CBudgetPayoutLine>& vLinesIn) : vLines(vLinesIn) {}
    explicit PayoutLines(const std::vector<CBudgetPayoutLine>& vLinesIn)
        : vLines(const_cast<std::vector<CBudgetPayoutLine>&>(vLinesIn))
    {
    }

    template <typename Stream>
    void Serialize(Stream& s, int nSerType, int nSerVersion) const
    {
        ::Serialize(s, vLines, nSerType, nSerVersion);
    }
    template <typename Stream>
    void Unserialize(Stream& s, int nSerType, int nSerVersion)
    {
        const uint64_t nCount = ReadCompactSize(s);
        if (nCount > BUDGET_MAX_PAYOUT_LINES) ThrowStreamFailure("Payout line limit exceeded");
        vLines.assign(nCount, CBudgetPayoutLine());
        for (CBudgetPayoutLine& line : vLines)
            ::Unserialize(s, line, nSerType, nSerVersion);
    }
};

// The payments of one budget cycle, line i at height nBlockStart + i.
class CFinalizedBudget
{
public:
    // Guards the vote map and the payout-line lookups; taken after the
    // budget manager's lock.
    mutable CLockableSection cs;
    // AutoCheck has run on this copy.
    bool fAutoCheckDone = false;
    bool fValid = true;
    std::string strName;
    int32_t nBlockStart = 0;
    std::vector<CBudgetPayoutLine> vecBudgetPayments;
    std::map<uint256, CFinalizedBudgetVote> mapVoterVotes;
    uint256 hashFeeTx;
    int64_t nTime = 0;

    CFinalizedBudget() {}
    // Copies start unchecked and valid.
    CFinalizedBudget(const CFinalizedBudget& other);
    CFinalizedBudget& operator=(const CFinalizedBudget& other);

    uint256 GetHash() const;
    // Reads the chain: cs_main held.
    bool IsValid(std::string& strError, bool fCheckCollateral = true);
    // "OK", or the proposals the manager lacks and those that differ.
    std::string GetStatus() const;
    std::string GetProposals() const;
    bool GetPayoutLineAtHeight(int nHeight, CBudgetPayoutLine& line) const;
    bool GetPayeeAndAmountAtHeight(int nHeight, CScript& payee, CAmount& nAmount) const;
    // Whether txNew pays the line of nBlockHeight.
    bool IsTransactionValid(const CTransaction& txNew, int nBlockHeight) const;
    bool AddOrUpdateVote(const CFinalizedBudgetVote& vote, std::string& strError);
    void RevalidateVotes(bool fSignatureCheck);
    // Compares the lines with this node's own budget and votes when they
    // match (a masternode in vote mode "auto"); while the local masternode
    // is not started with its input, nothing is checked and the check stays
    // due. The caller holds cs_main and the manager's lock.
    void AutoCheck();
    void SubmitVote();

    std::string GetName() const { return strName; }
    int GetBlockStart() const { return nBlockStart; }
    // The last height paid; at most the top of the 32-bit range.
    int GetBlockEnd() const
    {
        const int64_t nEnd = static_cast<int64_t>(nBlockStart) + static_cast<int64_t>(vecBudgetPayments.size()) - 1;
        return static_cast<int>(std::min<int64_t>(nEnd, std::numeric_limits<int32_t>::max()));
    }
    const uint256& GetFeeTxHash() const { return hashFeeTx; }
    int GetVoteCount() const { return static_cast<int>(mapVoterVotes.size()); }
    CAmount GetTotalPayout() const;

    // The "budget.dat" record.
    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(BoundedString(strName, BUDGET_NAME_MAX_LENGTH));
        READWRITE(hashFeeTx);
        READWRITE(nTime);
        READWRITE(nBlockStart);
        READWRITE(PayoutLines(vecBudgetPayments));
        READWRITE(fAutoCheckDone);
        READWRITE(mapVoterVotes);
        if (ser_action.ForRead()) DropMisfiledVotes(mapVoterVotes);
    }

private:
    std::vector<CBudgetPayoutLine> CopyLines() const;
};

// The relayable finalized budget: the "fbs" payload.
class CFinalizedBudgetBroadcast : public CFinalizedBudget
{
public:
    CFinalizedBudgetBroadcast() {}
    // Name, start, lines, votes and fee id; the time starts at 0.
    explicit CFinalizedBudgetBroadcast(const CFinalizedBudget& other);
    CFinalizedBudgetBroadcast(const std::string& strNameIn, int nBlockStartIn,
                              const std::vector<CBudgetPayoutLine>& vecBudgetPaymentsIn, const uint256& hashFeeTxIn);

    void Relay() const;

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(BoundedString(strName, BUDGET_NAME_MAX_LENGTH));
        READWRITE(nBlockStart);
        READWRITE(PayoutLines(vecBudgetPayments));
        READWRITE(hashFeeTx);
    }
};

#endif // KLQ_MASTERNODE_BUDGETOBJECTS_H
