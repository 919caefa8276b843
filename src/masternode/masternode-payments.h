// Masternode payments: the signed payment votes ("mnw"), the store that
// tallies them per height, the payee and block-value rules of block checks,
// the payment added by block assembly and staking, the local masternode's
// vote, vote synchronisation ("mnget") and the vote cache "mnpayments.dat".
#ifndef KLQ_MASTERNODE_PAYMENTS_H
#define KLQ_MASTERNODE_PAYMENTS_H

#include "consensus/amount.h"
#include "consensus/transaction.h"
#include "masternode/cachefile.h"
#include "script/script.h"
#include "util/serialize.h"
#include "util/sync.h"
#include "util/uint256.h"

#include <boost/filesystem/path.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

class CBlock;
class CDataStream;
class CKey;
class CMasternode;
class CNode;
class CPubKey;
struct CMutableTransaction;

// Best rank that may vote for a payee; votes that make a payee binding.
static const int PAYMENT_VOTERS_TOTAL = 10;
static const int PAYMENT_VOTES_REQUIRED = 6;

// The store's three locks, shared by every store object; taken in this order.
extern CLockableSection cs_mapMasternodePayeeVotes;
extern CLockableSection cs_mapMasternodeBlocks;
extern CLockableSection cs_vecPayments;

// Whether the block pays the expected masternode or, at a superblock, the
// budget; passes while the masternode data is not synchronised.
bool IsBlockPayeeValid(const CBlock& block, int nHeight);

// Whether nMinted may exceed nExpectedValue for this block: superblocks and,
// before synchronisation, the first 100 blocks of each budget cycle may.
// The caller holds cs_main.
bool IsBlockValueValid(const CBlock& block, CAmount nExpectedValue, CAmount nMinted);

// One masternode's signed vote for the script the block at nHeight pays.
class CMasternodePaymentWinner
{
public:
    CTxIn vinVoter;
    int nHeight = 0;
    CScript payee;
    std::vector<unsigned char> vchSig;

    CMasternodePaymentWinner() = default;
    explicit CMasternodePaymentWinner(const CTxIn& vinIn) : vinVoter(vinIn) {}

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(vinVoter);
        READWRITE(nHeight);
        READWRITE(payee);
        READWRITE(vchSig);
    }

    // Over the payee, the height and the voter's outpoint only.
    uint256 GetHash() const;
    std::string GetSignedText() const;
    bool Sign(const CKey& keyMasternode, const CPubKey& pubKeyMasternode);
    // Against the listed voter's masternode key; false when it is not listed.
    bool SignatureValid() const;
    // Whether the voter is listed, recent enough and ranked 1 to 10 for the
    // height; asks pfrom for an unknown voter. strError gets the reason of
    // some refusals.
    bool IsValid(CNode* pfrom, std::string& strError) const;
    void Relay() const;
};

// One payee of one height with its votes.
class CPayeeTally
{
public:
    CScript scriptPubKey;
    int nVotes = 0;

    CPayeeTally() = default;
    CPayeeTally(const CScript& script, int nVotesIn) : scriptPubKey(script), nVotes(nVotesIn) {}

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(scriptPubKey);
        READWRITE(nVotes);
    }
};

// The payees voted for one height, in the order of their first vote.
class CBlockPayeeVotes
{
public:
    int nHeight = 0;
    std::vector<CPayeeTally> vecPayments;

    CBlockPayeeVotes() = default;
    explicit CBlockPayeeVotes(int nHeightIn) : nHeight(nHeightIn) {}

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(nHeight);
        READWRITE(vecPayments);
    }

    void AddPayee(const CScript& payee, int nIncrement);
    // The first payee with the most votes; false without any.
    bool GetPayee(CScript& payee) const;
    // Whether tx pays one of the payees with 6 or more votes at least the
    // masternode reward of the height; true when no payee has 6.
    bool IsTransactionValid(const CTransaction& tx) const;
    std::string GetRequiredPaymentsString() const;
};

class CMasternodePayments
{
public:
    std::map<uint256, CMasternodePaymentWinner> mapMasternodePayeeVotes;
    std::map<int, CBlockPayeeVotes> mapMasternodeBlocks;
    // The last height each voter voted for, keyed by outpoint hash + index.
    std::map<uint256, int> mapVoterLastHeight;
    // The last height the local masternode voted for; guarded by cs_main.
    int nLastVotedHeight = 0;

    ADD_SERIALIZE_METHODS;

    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        LOCK2(cs_mapMasternodePayeeVotes, cs_mapMasternodeBlocks);
        READWRITE(mapMasternodePayeeVotes);
        READWRITE(mapMasternodeBlocks);
    }

    void Clear();
    std::string ToString() const;

    // The protocol floor of masternode entries and peers: the active protocol
    // while updated nodes alone are paid (spork 10009), else 70949. Reads no
    // state and takes no lock.
    int GetMinMasternodeProtocol() const;

    bool GetVotedPayee(int nHeight, CScript& payee) const;
    // Whether mn is the voted payee of a height from the tip to tip + 8
    // other than nNotBlockHeight; false while cs_main is busy.
    bool IsScheduled(const CMasternode& mn, int nNotBlockHeight) const;
    // The voted payees of those heights, for a test of many entries; empty
    // while cs_main is busy.
    std::set<CScript> ScheduledPayees(int nNotBlockHeight) const;
    // The time of the newest block at most nMaxDepth blocks down from the
    // tip (the tip counted as 0, height 0 never) whose payee list gives the
    // script 2 or more votes: 0 when there is none or cs_main is busy.
    int64_t LastPaymentTime(const CScript& payee, int nMaxDepth) const;
    // The same for every script of those lists at once.
    std::map<CScript, int64_t> RecentPaymentTimes(int nMaxDepth) const;
    bool AddWinningMasternode(const CMasternodePaymentWinner& winner);
    // Records that the voter voted for nHeight; false when that was its last.
    bool TryRecordVote(const COutPoint& outVoter, int nHeight);

    // The payment transaction pays the binding payee of nHeight; true for a
    // height without votes.
    bool IsTransactionValid(const CTransaction& tx, int nHeight) const;
    std::string GetRequiredPaymentsString(int nHeight) const;
    // The local masternode's vote for the payee of nHeight; true when it was
    // made, stored and relayed.
    bool ProcessBlock(int nHeight);
    // Adds the payment of the payee of the height after the tip to a
    // coinbase (proof of work) or coinstake. The caller holds cs_main.
    void FillBlockPayee(CMutableTransaction& txNew, CAmount nFees, bool fProofOfStake) const;

    // Handles "mnget" and "mnw"; leaves every other command, and the stream,
    // untouched.
    void ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);
    // Announces the votes of the last nCountNeeded heights (capped) to pnode
    // and tells it how many with "ssc".
    void Sync(CNode* pnode, int nCountNeeded);
    // Drops the votes of heights far below the tip.
    void CleanPaymentList();
    // Whether a payment vote (INV_MN_WINNER) with this hash is stored.
    bool HaveSeenItem(int nInvType, const uint256& hash) const;
    // Appends the network form of that vote to ss; false when unknown.
    bool WriteSeenItem(int nInvType, const uint256& hash, CDataStream& ss) const;

private:
    bool ChooseLocalVote(const CTxIn& vinLocal, int nBlockHeight, CMasternodePaymentWinner& winner) const;
};

extern CMasternodePayments masternodePayments;

// Fills the payee of the block after the tip into its coinbase or coinstake:
// the budget's payment at a budget payment block while superblocks are
// enabled, else the masternode's. Nothing without a tip. cs_main held.
void FillBlockPayee(CMutableTransaction& txNew, CAmount nFees, bool fProofOfStake);

// The payees voted for a height as text ("address:votes, ..."), the budget's
// at its payment heights; "Unknown" while no vote is known for the height.
std::string GetRequiredPaymentsString(int nBlockHeight);

// "mnpayments.dat": the store in the shared cache-file frame.
class CPaymentVoteCacheFile
{
public:
    boost::filesystem::path pathCacheFile;
    std::string strMagicMessage;

    CPaymentVoteCacheFile();
    bool Write(const CMasternodePayments& objToSave);
    // A dry run leaves the votes unpruned.
    CacheReadResult Read(CMasternodePayments& objToLoad, bool fDryRun = false);
};

// Start-up: reads the file into masternodePayments, pruned, and logs the
// result. Shutdown: checks the file and rewrites it unless its frame is
// unknown.
CacheReadResult ReadPaymentVoteCache();
void SavePaymentVoteCache();

#endif // KLQ_MASTERNODE_PAYMENTS_H
