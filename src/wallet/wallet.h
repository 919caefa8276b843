// The wallet object: the key store of the user's keys and scripts, the
// transactions that concern them with their metadata, the address book, the
// settings for staking, MultiSend and combining, the file version, and a
// listener of the validation events; with the small records it keeps (pool
// entries, legacy keys, address-book entries, wallet transactions) and the
// wallet-wide settings start-up reads from the options.
#ifndef KLQ_WALLET_WALLET_H
#define KLQ_WALLET_WALLET_H

#include "chain/validationinterface.h"
#include "chain/walletinterface.h"
#include "consensus/amount.h"
#include "consensus/transaction.h"
#include "script/base58.h"
#include "script/keystore.h"
#include "script/pubkey.h"
#include "script/standard.h"
#include "util/allocators.h"
#include "util/serialize.h"
#include "util/sync.h"
#include "util/uiinterface.h"
#include "util/uint256.h"
#include "wallet/crypter.h"
#include "wallet/ismine.h"
#include "wallet/walletdb.h"

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBlock;
class CBlockIndex;
struct CBlockLocator;
class CTxMemPool;
class CWallet;

// Keys of a new key pool when "-keypool" is not given.
static const int64_t DEFAULT_KEYPOOL_SIZE = 1000;
// The largest key pool a refill is asked for (each key is a record of the
// file and an entry in memory).
static const int64_t MAX_KEYPOOL_SIZE = 1000000;

// The millisecond clock of the derivation timing; tests stop it.
extern int64_t (*pfnDeriveClockMilliseconds)();

// Rounds of the passphrase derivation that take about 100 ms here, from a
// trial of nStartRounds and a second run; at least 25000, also when a run
// measures 0 ms.
unsigned int MeasureDeriveIterations(const SecureString& strPassphrase, const CMasterKey& kMasterKey,
                                     unsigned int nStartRounds);

// Wallet file versions: the values of nWalletVersion and nWalletMaxVersion.
enum WalletFeature {
    WALLET_FEATURE_BASE = 10500,
    WALLET_FEATURE_CRYPT = 40000,
    WALLET_FEATURE_COMPRESSED_PUBKEY = 60000,
    WALLET_FEATURE_LATEST = 61000,
};

// One entry of the key pool: when it was made and its public key.
class CKeyPool
{
public:
    int64_t nTime;
    CPubKey vchPubKey;

    CKeyPool();
    explicit CKeyPool(const CPubKey& vchPubKeyIn);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        int32_t nVersion = nSerVersion;
        if (!(nSerType & SERTYPE_HASH)) READWRITE(nVersion);
        READWRITE(nTime);
        READWRITE(vchPubKey);
    }
};

// Which key each pool entry that has a record (available or reserved)
// names, looked up both ways: a transaction or an address-book entry that
// names a pool key finds its entry here.
class CPoolKeyIndex
{
public:
    void Set(int64_t nIndex, const CKeyID& keyid);
    void Erase(int64_t nIndex);
    void Clear();
    // The entry that names the key, or -1.
    int64_t Find(const CKeyID& keyid) const;

private:
    std::map<int64_t, CKeyID> mapKeys;
    std::map<CKeyID, int64_t> mapIndexes;
};

// The legacy private-key record ("wkey"): read, never written.
class CWalletKeyRecord
{
public:
    CPrivKey vchPrivKey;
    int64_t nTimeCreated;
    int64_t nTimeExpires;
    std::string strComment;

    explicit CWalletKeyRecord(int64_t nExpires = 0);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        int32_t nVersion = nSerVersion;
        if (!(nSerType & SERTYPE_HASH)) READWRITE(nVersion);
        READWRITE(vchPrivKey);
        READWRITE(nTimeCreated);
        READWRITE(nTimeExpires);
        READWRITE(BoundedString(strComment, MAX_ACCOUNTING_STRING));
    }
};

// An address-book entry: label (also the account name), purpose and named
// text values.
class CAddressBookData
{
public:
    std::string name;
    std::string purpose = "unknown";
    std::map<std::string, std::string> destdata;
};

// A transaction with the link to the block that holds it.
class CChainLinkedTx : public CTransaction
{
public:
    uint256 hashBlock;
    std::vector<uint256> vMerkleBranch;
    int32_t nIndex;
    // Memory only: the branch was once found to lead to the block's root.
    mutable bool fMerkleVerified;

    CChainLinkedTx() { InitLink(); }
    explicit CChainLinkedTx(const CTransaction& txIn) : CTransaction(txIn) { InitLink(); }

    void InitLink()
    {
        hashBlock = uint256();
        vMerkleBranch.clear();
        nIndex = -1;
        fMerkleVerified = false;
    }

    template <typename Stream>
    void Serialize(Stream& s, int nSerType, int nSerVersion) const
    {
        CTransaction::Serialize(s, nSerType, nSerVersion);
        ::Serialize(s, hashBlock, nSerType, nSerVersion);
        ::Serialize(s, vMerkleBranch, nSerType, nSerVersion);
        ::Serialize(s, nIndex, nSerType, nSerVersion);
    }
    template <typename Stream>
    void Unserialize(Stream& s, int nSerType, int nSerVersion)
    {
        CTransaction::Unserialize(s, nSerType, nSerVersion);
        ::Unserialize(s, hashBlock, nSerType, nSerVersion);
        ::Unserialize(s, vMerkleBranch, nSerType, nSerVersion);
        ::Unserialize(s, nIndex, nSerType, nSerVersion);
        fMerkleVerified = false;
    }
    uint64_t GetSerializeSize(int nSerType, int nSerVersion) const
    {
        return ::GetSerializeSize(*this, nSerType, nSerVersion);
    }

    // The link to the chain; the caller holds cs_main.
    // Links the transaction to block (which need not be in the active chain)
    // and returns its depth there; 0 when the block does not hold it.
    int SetMerkleBranch(const CBlock& block);
    // Depth in the active chain, 0 when in no block of it; pindexRet is the
    // block when the depth is above 0.
    int ComputeDepth(const CBlockIndex*& pindexRet) const;
    // ComputeDepth, -1 when in no block and not in the pool, plus the
    // instant-lock depth while a lock with six votes covers a shallow one.
    int GetConfirmationDepth(const CBlockIndex*& pindexRet, bool fEnableIX = true) const;
    int GetConfirmationDepth(bool fEnableIX = true) const
    {
        const CBlockIndex* pindexRet;
        return GetConfirmationDepth(pindexRet, fEnableIX);
    }
    // The instant lock's votes; -2 under a fork warning, -3 with the spork
    // off, -1 without a lock.
    int GetLockVoteCount() const;
    bool IsLockTimedOut() const;
    // Blocks until a coinbase or coinstake may be spent; 0 for the others.
    int GetBlocksUntilMature() const;
    // Offers the transaction to the node's pool; cs_main and the pool's lock held.
    bool AcceptToMemoryPool(bool fLimitFree = true, bool fRejectInsaneFee = true, bool ignoreFees = false);
};

// One entry of a transaction's sent or received list.
struct CTxOutputEntry {
    CTxDestination destination;
    CAmount amount;
    int vout;
};

// A transaction that concerns the wallet, with the wallet's metadata and
// nine cached amounts. Stored as the "tx" record: the from-account, the
// order position and the smart time travel in the value map under the
// reserved keys "fromaccount", "n" and "timesmart".
class CWalletTx : public CChainLinkedTx
{
public:
    const CWallet* pwallet;
    std::map<std::string, std::string> mapValue;
    std::vector<std::pair<std::string, std::string>> vOrderForm;
    uint32_t fTimeReceivedIsTxTime;
    uint32_t nTimeReceived;
    uint32_t nTimeSmart;
    bool fFromMe;
    std::string strFromAccount;
    int64_t nOrderPos;

    // Filled by the amount readers on first use, cleared by MarkDirty.
    mutable bool fDebitCached;
    mutable bool fCreditCached;
    mutable bool fImmatureCreditCached;
    mutable bool fAvailableCreditCached;
    mutable bool fWatchDebitCached;
    mutable bool fWatchCreditCached;
    mutable bool fImmatureWatchCreditCached;
    mutable bool fAvailableWatchCreditCached;
    mutable bool fChangeCached;
    mutable CAmount nDebitCached;
    mutable CAmount nCreditCached;
    mutable CAmount nImmatureCreditCached;
    mutable CAmount nAvailableCreditCached;
    mutable CAmount nWatchDebitCached;
    mutable CAmount nWatchCreditCached;
    mutable CAmount nImmatureWatchCreditCached;
    mutable CAmount nAvailableWatchCreditCached;
    mutable CAmount nChangeCached;

    CWalletTx() { InitWallet(nullptr); }
    CWalletTx(const CWallet* pwalletIn, const CTransaction& txIn) : CChainLinkedTx(txIn) { InitWallet(pwalletIn); }

    void InitWallet(const CWallet* pwalletIn);

    template <typename Stream>
    void Serialize(Stream& s, int nSerType, int nSerVersion) const
    {
        CWalletTx& self = const_cast<CWalletTx&>(*this);
        self.mapValue["fromaccount"] = strFromAccount;
        WriteOrderPos(nOrderPos, self.mapValue);
        if (nTimeSmart != 0) self.mapValue["timesmart"] = std::to_string(nTimeSmart);

        CChainLinkedTx::Serialize(s, nSerType, nSerVersion);
        const std::vector<CChainLinkedTx> vtxPrev;
        ::Serialize(s, vtxPrev, nSerType, nSerVersion);
        ::Serialize(s, mapValue, nSerType, nSerVersion);
        ::Serialize(s, vOrderForm, nSerType, nSerVersion);
        ::Serialize(s, fTimeReceivedIsTxTime, nSerType, nSerVersion);
        ::Serialize(s, nTimeReceived, nSerType, nSerVersion);
        ::Serialize(s, fFromMe, nSerType, nSerVersion);
        const bool fSpent = false;
        ::Serialize(s, fSpent, nSerType, nSerVersion);

        self.EraseReservedValues();
    }

    template <typename Stream>
    void Unserialize(Stream& s, int nSerType, int nSerVersion)
    {
        InitWallet(nullptr);
        CChainLinkedTx::Unserialize(s, nSerType, nSerVersion);
        std::vector<CChainLinkedTx> vtxPrev;
        ::Unserialize(s, vtxPrev, nSerType, nSerVersion);
        ::Unserialize(s, mapValue, nSerType, nSerVersion);
        ::Unserialize(s, vOrderForm, nSerType, nSerVersion);
        ::Unserialize(s, fTimeReceivedIsTxTime, nSerType, nSerVersion);
        ::Unserialize(s, nTimeReceived, nSerType, nSerVersion);
        ::Unserialize(s, fFromMe, nSerType, nSerVersion);
        bool fSpent;
        ::Unserialize(s, fSpent, nSerType, nSerVersion);
        ReadReservedValues();
    }

    uint64_t GetSerializeSize(int nSerType, int nSerVersion) const
    {
        return ::GetSerializeSize(*this, nSerType, nSerVersion);
    }

    void BindWallet(const CWallet* pwalletIn);
    void MarkDirty();

    // nTimeSmart when set, else nTimeReceived.
    int64_t GetEffectiveTime() const;
    int64_t GetStoredTime() const { return GetEffectiveTime(); }

    // Writes this record as the "tx" record of its id in pwallet's file.
    bool WriteToDisk();

    // Whether the node's pool holds the transaction; takes the pool's lock.
    bool InMempool() const;

    // Amounts, cached until MarkDirty; cs_wallet held (and cs_main for the
    // credits that depend on maturity or spends). A value out of the money
    // range throws std::runtime_error.
    CAmount GetDebit(const IsMineFilter& filter) const;
    CAmount GetCredit(const IsMineFilter& filter) const;
    CAmount GetImmatureCredit() const;
    CAmount GetAvailableCredit() const;
    CAmount GetImmatureWatchOnlyCredit() const;
    CAmount GetAvailableWatchOnlyCredit() const;
    CAmount GetChange() const;
    bool IsFromMe(const IsMineFilter& filter) const { return GetDebit(filter) > 0; }

    // Whether its outputs may be spent: confirmed, or an unconfirmed one the
    // wallet made from its own confirmed coins. cs_main held.
    bool IsTrusted() const;
    // How often peers asked for it (or its block); -1 when not tracked.
    int GetRequestCount() const;
    // The outputs as sent (change skipped) and received entries.
    void GetAmounts(std::list<CTxOutputEntry>& listReceived, std::list<CTxOutputEntry>& listSent, CAmount& nFee,
                    std::string& strSentAccount, const IsMineFilter& filter) const;
    void SplitAmountsByAccount(const std::string& strAccount, CAmount& nReceived, CAmount& nSent, CAmount& nFee,
                               const IsMineFilter& filter) const;
    // The other wallet transactions spending one of its inputs.
    std::set<uint256> FindConflicts() const;
    // Sends an unconfirmed transaction to the peers ("tx") or as an instant
    // lock request ("ix"). cs_main held.
    void Relay(const std::string& strCommand = "tx");

private:
    void ReadReservedValues();
    void EraseReservedValues();
};

class CCoinControl;

// The coin filter of listing and creation: the lister tells only the
// collateral outputs (exactly 50,000 coins) from the others; "not
// collateral" only picks a failure text of creation.
enum AvailableCoinsType {
    COINS_ANY = 1,
    COINS_NOT_COLLATERAL = 3,
    COINS_COLLATERAL_ONLY = 5,
    COINS_STAKABLE = 6,
};

// One spendable-output candidate: its wallet transaction (owned by
// mapWallet), the output's index, the depth when listed (without the
// instant-lock credit) and whether the wallet can sign for it.
class COutput
{
public:
    const CWalletTx* pWalletTx;
    int nOutputIndex;
    int nDepth;
    bool fSpendable;

    COutput(const CWalletTx* pWalletTxIn, int nOutputIndexIn, int nDepthIn, bool fSpendableIn)
        : pWalletTx(pWalletTxIn), nOutputIndex(nOutputIndexIn), nDepth(nDepthIn), fSpendable(fSpendableIn)
    {
    }

    std::string ToString() const;
};

// A chosen coin (its transaction and output index) and a selection of them.
typedef std::pair<const CWalletTx*, unsigned int> CSelectedCoin;
typedef std::set<CSelectedCoin> CoinSet;

// The subset of the values (largest first, nTotalLower in all) whose sum is
// the smallest that reaches nTargetValue, in up to 1000 randomised rounds:
// vfBest flags its members, nBest is its sum. The generator is the shared
// fast one, reseeded; the seeded form takes and returns its two words.
void SearchBestSubset(const std::vector<std::pair<CAmount, CSelectedCoin>>& vValue, CAmount nTotalLower,
                      CAmount nTargetValue, std::vector<char>& vfBest, CAmount& nBest);
void SearchBestSubsetSeeded(const std::vector<std::pair<CAmount, CSelectedCoin>>& vValue, CAmount nTotalLower,
                            CAmount nTargetValue, std::vector<char>& vfBest, CAmount& nBest, uint32_t& nZ,
                            uint32_t& nW);

// Largest serialized coinstake before signing; CreateCoinStake refuses one
// of this size or more.
static const unsigned int MAX_COINSTAKE_SIZE = 150000;
bool IsCoinstakeWithinSizeLimit(const CMutableTransaction& txNew);

class CWallet : public CCryptoKeyStore, public CValidationInterface, public CWalletInterface
{
public:
    // Set only while an encryption runs its database transaction; owned.
    CWalletDB* pwalletdbEncryption;
    int nWalletVersion;
    // The highest version the wallet may be raised to; memory only.
    int nWalletMaxVersion;
    int64_t nNextResendTime;
    int64_t nLastResendTime;
    // The wallet transactions spending each outpoint.
    typedef std::multimap<COutPoint, uint256> TxSpends;
    TxSpends mapOutpointSpends;

    // Guards every member; taken after cs_main.
    mutable CLockableSection cs_wallet;

    bool fUseWalletFile;
    // The last unlock was for mixing and staking only.
    bool fUnlockAnonymizeOnly;
    std::string strWalletFileName;
    // Keys that the file's records name but that no key record holds, as
    // found by the last load (a salvaged file that lost key records).
    std::set<CKeyID> setKeysUnreadable;
    // The last load found encrypted keys but no master key (the file lost
    // its master key's record): no passphrase can open them. Read without
    // cs_wallet, by the GUI thread too.
    std::atomic<bool> fMasterKeyMissing{false};
    std::set<int64_t> setKeyPool;
    // The key of every pool entry that is available or reserved.
    CPoolKeyIndex poolKeys;
    // The reserved indexes: no new key takes one while it is held. The ones
    // a transaction or the address book used meanwhile leave the pool when
    // their holder gives them back.
    std::set<int64_t> setKeyPoolReserved;
    std::set<int64_t> setKeyPoolReservedUsed;
    std::map<CKeyID, CKeyMetadata> mapKeyMetadata;
    std::map<unsigned int, CMasterKey> mapMasterKeys;
    unsigned int nMaxMasterKeyId;

    // Staking: seconds ahead the kernel search tries; least seconds between
    // two attempts at one height (0 counts as 1); the coinstake split size
    // in whole coins; the age after which the stakable set is rebuilt.
    unsigned int nStakeHashDrift;
    unsigned int nStakeHashInterval;
    uint64_t nStakeSplitThreshold;
    int nStakeSetRefreshSeconds;

    // MultiSend: (address, percent) entries, which rewards it applies to,
    // whether the GUI has a sent notice pending, the height of the last run,
    // and the addresses it skips. The pending notice is set by the MultiSend
    // run and taken by the GUI thread, which never waits for cs_wallet.
    std::vector<std::pair<std::string, int>> vMultiSendEntries;
    bool fMultiSendOnStake;
    bool fMultiSendOnMasternodeReward;
    std::atomic<bool> fMultiSendNotifyPending;
    int nMultiSendLastHeight;
    std::vector<std::string> vMultiSendDisabledAddresses;

    // Combining outputs worth at most nAutoCombineThreshold whole coins.
    bool fAutoCombineEnabled;
    int64_t nAutoCombineThreshold;

    std::map<uint256, CWalletTx> mapWallet;
    int64_t nNextOrderPos;
    // How often peers asked for a hash the wallet tracks: its committed
    // transactions and the blocks this node produced.
    std::map<uint256, int> mapRequestCounts;
    std::map<CTxDestination, CAddressBookData> mapAddressBook;
    CPubKey vchDefaultPubKey;
    // Outputs coin selection must not spend; memory only.
    std::set<COutPoint> setLockedOutpoints;
    // Creation time of the oldest key: 0 unknown, 1 when a watch-only or
    // multisignature script was added.
    int64_t nFirstKeyTime;

    boost::signals2::signal<void(CWallet* wallet, const CTxDestination& address, const std::string& label,
                                 bool isMine, const std::string& purpose, ChangeType status)>
        AddressBookChanged;
    boost::signals2::signal<void(CWallet* wallet, const uint256& hashTx, ChangeType status)> TransactionChanged;
    boost::signals2::signal<void(const std::string& title, int nProgress)> WalletProgress;
    boost::signals2::signal<void(bool fHaveWatchOnly)> WatchOnlyChanged;
    boost::signals2::signal<void(bool fHaveMultiSig)> MultiSigChanged;

    // A wallet in memory only, or one backed by the named file in the data
    // directory.
    CWallet();
    explicit CWallet(const std::string& strWalletFileIn);
    virtual ~CWallet();
    CWallet(const CWallet&) = delete;
    CWallet& operator=(const CWallet&) = delete;

    void SetNull();

    // Raises the version to nVersion (to the latest one when explicit and
    // nVersion is above the maximum) and stores it above 40000 as
    // "minversion", through pwalletdbIn or a handle of its own.
    bool SetMinVersion(enum WalletFeature nVersion, CWalletDB* pwalletdbIn = nullptr, bool fExplicit = false);
    // Refuses a maximum below the version in force.
    bool SetMaxVersion(int nVersion);
    int GetVersion();
    bool CanSupportFeature(enum WalletFeature wf) const { return nWalletMaxVersion >= wf; }

    // Hands out the next order position and stores the one after it.
    // cs_wallet held.
    int64_t NextOrderPosition(CWalletDB* pwalletdb = nullptr);
    // False, keeping the old key, when the record cannot be written.
    bool SetDefaultKey(const CPubKey& vchPubKey);
    // Clears the cached amounts of every transaction.
    void MarkDirty();

    // Stores the locator as the "bestblock" record.
    void OnBestChain(const CBlockLocator& locator) override;

    // What the layers below ask of the wallet (chain/walletinterface.h).
    CLockableSection& WalletLock() const override { return cs_wallet; }
    const CKeyStore& KeyStore() const override { return *this; }
    bool IsLocked() const override { return CCryptoKeyStore::IsLocked(); }
    // Error -13 while locked or unlocked for staking only; the passphrase
    // note of help texts while encrypted (wallet/rpcwallet.cpp).
    void RequireUnlocked() const override;
    std::string PassphraseHelpText() const override;
    unsigned int StakeHashInterval() const override { return nStakeHashInterval; }
    void ReservePoolKey(int64_t& nIndex, CPubKey& pubkey) override;
    void BlockSubmitted(const uint256& hashBlock) override;
    void OnNewBlock() override;
    int WalletVersion() override { return GetVersion(); }
    int64_t OldestPoolKeyTime() override { return GetOldestPoolKeyTime(); }
    unsigned int KeyPoolSize() const override;
    bool IsWalletEncrypted() const override { return IsEncrypted(); }
    int64_t UnlockedUntil() const override;
    int DestinationOwnership(const CTxDestination& dest) const override;
    bool GetDestinationLabel(const CTxDestination& dest, std::string& strLabel) const override;

    // Transaction tracking. AddToWallet takes cs_wallet except when loading
    // (the loader holds it); AddToWalletIfMine expects cs_main and cs_wallet.
    bool AddToWallet(const CWalletTx& wtxIn, bool fFromLoadWallet = false);
    bool AddToWalletIfMine(const CTransaction& tx, const CBlock* pblock, bool fUpdate);
    void OnTransaction(const CTransaction& tx, const CBlock* pblock) override;
    bool OnTransactionUpdated(const uint256& hashTx) override;
    void OnInventory(const uint256& hash) override;
    void CountLockVote(const uint256& txid) override { OnInventory(txid); }
    bool NoteCompletedLock(const uint256& txid) override { return OnTransactionUpdated(txid); }
    // Relays the wallet's unconfirmed transactions again now and then; does
    // nothing while another thread holds cs_main.
    void ResendWalletTransactions() override;
    // Offers every wallet transaction in neither the chain nor the pool to
    // the pool again.
    void ReacceptWalletTransactions();
    // Scans the active chain from pindexStart for the wallet's transactions;
    // the number added or updated, or -1 when a block could not be read (the
    // scan stops there).
    int RescanChain(const CBlockIndex* pindexStart, bool fUpdate = false);
    void AddToSpends(const uint256& wtxid);
    void AddToSpends(const COutPoint& outpoint, const uint256& wtxid);
    // Spent by a wallet transaction in the chain or the pool. cs_main and
    // cs_wallet held.
    bool IsSpent(const uint256& hash, unsigned int n) const;
    // Every spender of an outpoint that txid's inputs share with another.
    std::set<uint256> FindConflictingSpends(const uint256& txid) const;
    const CWalletTx* GetWalletTx(const uint256& hash) const;
    // Transactions and the account's accounting entries by order position.
    typedef std::pair<CWalletTx*, CAccountingEntry*> TxPair;
    typedef std::multimap<int64_t, TxPair> TxItems;
    TxItems ListOrderedItems(std::list<CAccountingEntry>& acentries, const std::string& strAccount = "");
    void EraseFromWallet(const uint256& hash);
    WalletLoadStatus EraseAllTransactions(std::vector<CWalletTx>& vWtx);
    // Gives each erased transaction that a rescan brought back its metadata
    // (value map, order form, times, origin, account, order position) and
    // stores it.
    void RestoreZappedMetadata(const std::vector<CWalletTx>& vWtxOld);
    WalletLoadStatus LoadWallet(bool& fFirstRunRet);

    // Whole-transaction amounts; cs_wallet held.
    CAmount GetDebit(const CTransaction& tx, const IsMineFilter& filter) const;
    CAmount GetCredit(const CTransaction& tx, const IsMineFilter& filter) const;
    CAmount GetChange(const CTransaction& tx) const;

    // Balances; each takes cs_main, then cs_wallet.
    CAmount GetBalance() const override;
    CAmount GetUnconfirmedBalance() const;
    CAmount GetImmatureBalance() const;
    CAmount GetWatchOnlyBalance() const;
    CAmount GetUnconfirmedWatchOnlyBalance() const;
    CAmount GetImmatureWatchOnlyBalance() const;
    std::set<CTxDestination> ListAccountAddresses(const std::string& strAccount) const;
    std::map<CTxDestination, CAmount> SumBalancesByAddress() const;
    // Destinations linked by being spent together or receiving change.
    // cs_wallet held.
    std::set<std::set<CTxDestination>> GroupAddressesByOwnership() const;
    int CountUnspentOutputsOfValue(CAmount nAmount) const;

    // What of a transaction is the wallet's. The input and debit forms look
    // the spent output up in mapWallet (0 when it is not there).
    IsMineType IsMine(const CTxOut& txout) const;
    IsMineType IsMine(const CTxIn& txin) const;
    CAmount GetDebit(const CTxIn& txin, const IsMineFilter& filter) const;
    // Throws when the value is outside the money range.
    CAmount GetCredit(const CTxOut& txout, const IsMineFilter& filter) const;
    // The wallet's output to an address without an address-book entry, or
    // to no single address.
    bool IsChange(const CTxOut& txout) const;

    // The address book. The two book operations fire AddressBookChanged
    // after the map changed and say false for a wallet without a file; the
    // destination-data operations expect cs_wallet held.
    bool SetAddressBook(const CTxDestination& address, const std::string& strName, const std::string& strPurpose);
    bool RemoveAddressBookEntry(const CTxDestination& address);
    bool StoreDestinationData(const CTxDestination& dest, const std::string& key, const std::string& value);
    bool EraseDestinationData(const CTxDestination& dest, const std::string& key);
    bool LoadDestData(const CTxDestination& dest, const std::string& key, const std::string& value);
    bool GetDestData(const CTxDestination& dest, const std::string& key, std::string* value) const;

    // Passphrase operations. Encryption leaves the wallet locked with one
    // master key, a fresh key pool and a rewritten file. An unlock of an
    // unlocked wallet checks the passphrase when it changes the kind of
    // unlock (staking only or full). A passphrase change leaves the lock
    // state as it was, or the wallet locked on failure.
    bool EncryptWallet(const SecureString& strWalletPassphrase);
    bool Unlock(const SecureString& strWalletPassphrase, bool fAnonymizeOnly = false);
    bool ChangeWalletPassphrase(const SecureString& strOldWalletPassphrase,
                                const SecureString& strNewWalletPassphrase);

    // A new key with its creation time, stored; throws when it cannot be.
    // cs_wallet held.
    CPubKey GenerateNewKey();
    // The key-store overrides: each change goes to the file too, when the
    // wallet has one; a failed write is a false result after the change.
    bool AddKeyWithPubKey(const CKey& key, const CPubKey& pubkey) override;
    bool AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret) override;
    bool AddCScript(const CScript& redeemScript) override;
    bool AddWatchOnly(const CScript& dest) override;
    bool RemoveWatchOnly(const CScript& dest) override;
    bool AddMultiSig(const CScript& dest) override;
    bool RemoveMultiSig(const CScript& dest) override;

    // The loader's hooks: into memory only, without signals.
    bool LoadKey(const CKey& key, const CPubKey& pubkey);
    bool LoadCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret);
    bool LoadKeyMetadata(const CPubKey& pubkey, const CKeyMetadata& meta);
    // A script over the size limit is skipped with a warning, not refused.
    bool LoadCScript(const CScript& redeemScript);
    bool LoadWatchOnly(const CScript& dest);
    bool LoadMultiSig(const CScript& dest);

    // The key pool: "-keypool" keys made ahead of use, numbered from 1 and
    // above every index a reservation holds. NewKeyPool replaces the
    // available entries ("-keypool" of them) and says false when a record
    // could not be stored; TopUpKeyPool fills up to one more than the size.
    // Both refuse a locked wallet.
    bool NewKeyPool();
    bool TopUpKeyPool(unsigned int nSize = 0);
    // The same for the refill command, in batches that each hold cs_wallet
    // for about a quarter of a second, with a pause between them in which
    // everyone waiting for the lock gets it (other calls, blocks, the
    // shutdown). Called without cs_main or cs_wallet held. A shutdown
    // request or a lock of the wallet ends it early, with false; the keys
    // added so far stay in the pool.
    bool RefillKeyPool(unsigned int nSize);
    // The lowest available index (-1 when the pool is empty) and its entry;
    // tops the pool up first unless locked. An entry that cannot be read,
    // names a key the wallet does not hold or one the address book names
    // leaves the pool and the next is taken; throws when a key the call
    // wrote itself cannot be read back (the index then is -1). Virtual for
    // the block producer's tests, as are the two below.
    virtual void ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPool& keypool);
    void ReturnPoolKey(int64_t nIndex) override;
    // Keeps a reserved key for good: its record goes.
    void RemovePoolKey(int64_t nIndex) override;
    // A pool key that a wallet transaction pays or the address book names
    // is used: it leaves the pool, and its record goes (a reserved one when
    // its holder gives it back). cs_wallet held.
    void MarkPoolKeyUsed(const CKeyID& keyid);
    void MarkPoolKeysPaidBy(const CTransaction& tx);
    // The same for every transaction and address-book entry, after a load.
    void MarkUsedPoolKeys();
    // A pool key for good, or a new one when the pool is empty and the
    // wallet unlocked.
    bool TakeKeyFromPool(CPubKey& result);
    int64_t GetOldestPoolKeyTime();
    // The ids of the available pool keys; takes cs_main and cs_wallet.
    void GetAllReserveKeys(std::set<CKeyID>& setAddress) const;
    // Every key's creation time: its metadata, else two hours before the
    // first confirmed block that pays it, at most the block 144 below the
    // tip. cs_main and cs_wallet held.
    void GetKeyCreationTimes(std::map<CKeyID, int64_t>& mapKeyBirth) const;

    // Gives every spender of one outpoint the metadata of the one with the
    // lowest order position. cs_wallet held.
    void ShareSpenderMetadata(std::pair<TxSpends::iterator, TxSpends::iterator> range);

protected:
    // Stores one "mkey" record; tests make it fail.
    virtual bool WriteMasterKeyRecord(CWalletDB& walletdb, unsigned int nID, const CMasterKey& kMasterKey);

private:
    // Takes a transaction that AddToWallet could not store back out of
    // memory. cs_wallet held.
    void ForgetUnstoredTx(const uint256& hash);

    // Closes the encryption's handle, aborting its transaction first when
    // asked.
    void EndEncryptionTransaction(bool fAbort);

    // The handle of a key-pool fill while it runs: its new keys' records go
    // through it rather than through a handle per key, whose every close
    // would checkpoint the environment. Under cs_wallet.
    CWalletDB* pwalletdbKeyBatch = nullptr;
    // The handle for one key record: the encryption's, the fill's, or none
    // (the caller opens one).
    CWalletDB* KeyRecordHandle() const;
    friend class CKeyBatchScope;

    // One run of the pool fill: keys are added while the pool holds fewer
    // than nTarget + 1, until nUntilMilliseconds when that is not 0. The
    // progress shown is the share of the keys the fill needed (from the
    // pool's size at its start to the target) that it has added; it is
    // carried from one batch of a fill to the next. cs_wallet held.
    enum class PoolFill { FULL, MORE, STOPPED };
    struct PoolFillProgress {
        bool fStarted = false;
        uint64_t nNeeded = 0;
        uint64_t nAdded = 0;
        int nLastPercent = -1; // the whole percent shown last
    };
    PoolFill AddPoolKeys(unsigned int nTarget, int64_t nUntilMilliseconds, PoolFillProgress& progress);
    // The index after every available and every reserved one. cs_wallet
    // held.
    int64_t NextPoolIndex() const;
    // Takes an available or reserved entry out of the pool for good and
    // erases its record when asked. cs_wallet held.
    void DropPoolEntry(int64_t nIndex, bool fEraseRecord);

public:

    // Spendable outputs, in transaction-id and output-index order: final,
    // trusted when fOnlyConfirmed, mature, unspent, owned (watch-only ones
    // left out), unlocked (locked collateral stays under
    // COINS_COLLATERAL_ONLY), of positive value unless fIncludeZeroValue, at
    // depth 6 or more when fUseIX, and within the coin control's choice.
    // Takes cs_main, then cs_wallet; the entries point into mapWallet.
    void ListSpendableOutputs(std::vector<COutput>& vCoins, bool fOnlyConfirmed = true,
                              const CCoinControl* coinControl = nullptr, bool fIncludeZeroValue = false,
                              AvailableCoinsType nCoinType = COINS_ANY, bool fUseIX = false) const;
    // The same grouped by the address of each output's single destination;
    // outputs above nMaxValue left out when it is above 0.
    std::map<CGorvaneAddress, std::vector<COutput>> ListSpendableOutputsByAddress(bool fOnlyConfirmed,
                                                                                  CAmount nMaxValue) const;
    // Coins for nTargetValue: every spendable candidate the coin control
    // selected, else the first success of the confirmation rules (1, 6),
    // (1, 1) and, with bSpendZeroConfChange, (0, 1). cs_main and cs_wallet
    // held.
    bool SelectCoins(CAmount nTargetValue, CoinSet& setCoinsRet, CAmount& nValueRet,
                     const CCoinControl* coinControl = nullptr, AvailableCoinsType nCoinType = COINS_ANY,
                     bool fUseIX = false) const;
    // One confirmation rule: nConfMine for the wallet's own transactions,
    // nConfTheirs for the others. An exact coin, else all small coins when
    // they add up to the target, else the better of the smallest larger coin
    // and the best subset of the small ones.
    bool SelectCoinsMinConf(CAmount nTargetValue, int nConfMine, int nConfTheirs, std::vector<COutput> vCoins,
                            CoinSet& setCoinsRet, CAmount& nValueRet) const;

    // Outputs the lister leaves out; memory only. cs_wallet held.
    void LockCoin(const COutPoint& output);
    void UnlockCoin(const COutPoint& output);
    void UnlockAllCoins();
    bool IsLockedCoin(const uint256& hash, unsigned int n) const;
    void ListLockedCoins(std::vector<COutPoint>& vOutpts) const;

    // The input spending out, with its key; false while blocks are imported
    // or reindexed, and for an output not paying a key the wallet holds.
    bool GetVinAndKeysFromOutput(COutput out, CTxIn& txinRet, CPubKey& pubKeyRet, CKey& keyRet);
    // The same for a 50,000-coin collateral output: the first one, or the
    // one of the given transaction id and output index.
    bool GetMasternodeVinAndKeys(CTxIn& txinRet, CPubKey& pubKeyRet, CKey& keyRet, const std::string& strTxHash = "",
                                 const std::string& strOutputIndex = "");
    // Values of the wallet outputs the inputs spend. cs_wallet held.
    bool ConvertList(std::vector<CTxIn> vCoins, std::vector<CAmount>& vecAmounts);
    CAmount GetTotalValue(std::vector<CTxIn> vCoins);

    // Builds and signs a transaction paying the recipients from the
    // wallet's coins with a fee that meets the policy; change goes to the
    // coin control's destination or to a key reserved through reservekey,
    // which is released when there is no change. False with the translated
    // reason in strFailReason. Takes cs_main, then cs_wallet.
    bool CreateTransaction(const std::vector<std::pair<CScript, CAmount>>& vecSend, CWalletTx& wtxNew,
                           CReserveKey& reservekey, CAmount& nFeeRet, std::string& strFailReason,
                           const CCoinControl* coinControl = nullptr, AvailableCoinsType nCoinType = COINS_ANY,
                           bool fUseIX = false, CAmount nFeePay = 0);
    bool CreateTransaction(const CScript& scriptPubKey, CAmount nValue, CWalletTx& wtxNew, CReserveKey& reservekey,
                           CAmount& nFeeRet, std::string& strFailReason, const CCoinControl* coinControl = nullptr,
                           AvailableCoinsType nCoinType = COINS_ANY, bool fUseIX = false, CAmount nFeePay = 0);
    // Stores a created transaction, keeps the change key, and relays it as
    // "tx" or as an instant-lock request "ix" once the pool accepted it.
    // False when the record could not be stored (nothing is relayed then) or
    // the pool refused it (it stays in the wallet).
    bool CommitTransaction(CWalletTx& wtxNew, CReserveKey& reservekey, const std::string& strCommand = "tx");
    // The budget collateral: 50 coins burnt in an output carrying hash.
    bool GetBudgetSystemCollateralTX(CWalletTx& tx, const uint256& hash, bool fUseIX);
    bool GetBudgetSystemCollateralTX(CTransaction& tx, const uint256& hash, bool fUseIX);

    // Staking. A coin old enough to stake while the balance exceeds the
    // reserve.
    bool MintableCoins() override;
    // The outputs old and deep enough to stake, up to nTargetAmount in all.
    bool CollectStakeCandidates(std::set<COutPoint>& setCoins, CAmount nTargetAmount) const;
    // Searches the candidates for a kernel meeting nBits and builds the
    // signed coinstake paying its key the stake and the block reward; the
    // block's time in nTxNewTime. Called by the stake minter only.
    bool CreateCoinStake(const CKeyStore& keystore, unsigned int nBits, int64_t nSearchInterval,
                         CMutableTransaction& txNew, unsigned int& nTxNewTime) override;
    // Its steps after the cache and the clock: the kernel search over the
    // cached candidates on the current tip and the signed coinstake, whose
    // stake may be at most nStakable.
    bool CreateCoinStakeFromCandidates(const CKeyStore& keystore, unsigned int nBits, CMutableTransaction& txNew,
                                       unsigned int& nTxNewTime, CAmount nStakable);
    // The stake candidates as outpoints, looked up at use so that an entry
    // whose transaction left the wallet is never touched, and when they were
    // collected (0: collect at the next attempt). Stake minter only.
    std::set<COutPoint> setStakeCandidates;
    int64_t nStakeCandidatesTime = 0;

    // The passes after each new block (walletautosend.cpp); each takes
    // cs_main, then cs_wallet. MultiSend forwards the configured shares of a
    // reward at exactly 101 confirmations, once per transaction; false when
    // it did nothing (sync, lock, height, no recipients) or stopped on a
    // failure. AutoCombineDust merges each address's outputs worth at most
    // nAutoCombineThreshold coins into one output to that address.
    bool MultiSend();
    void AutoCombineDust();
    BudgetFeeResult PayBudgetFee(const uint256& hashObject, const std::string& strCommand,
                                 uint256& txidOut) override;
};

// Routes the key records written while it lives (a pool fill, an import)
// through one handle instead of a handle per key, whose every close would
// checkpoint the environment. An outer batch keeps its handle. cs_wallet held.
class CKeyBatchScope
{
public:
    CKeyBatchScope(CWallet& walletIn, CWalletDB& walletdb) : wallet(walletIn)
    {
        if (!wallet.pwalletdbKeyBatch) wallet.pwalletdbKeyBatch = pOwned = &walletdb;
    }
    ~CKeyBatchScope()
    {
        if (pOwned) wallet.pwalletdbKeyBatch = nullptr;
    }
    CKeyBatchScope(const CKeyBatchScope&) = delete;
    CKeyBatchScope& operator=(const CKeyBatchScope&) = delete;

private:
    CWallet& wallet;
    CWalletDB* pOwned = nullptr;
};

// Whether start-up loads a wallet at all: not yet, it runs as
// "-disablewallet".
static const bool fWalletSupported = false;

// The loaded wallet; null while the wallet is disabled or not loaded.
extern CWallet* pwalletMain;

// Wallet-wide settings, set by start-up from the options (payTxFee is in
// chain/main.h). The send page's fee section changes the atomic ones while
// the wallet creates transactions on other threads.
extern CFeeRate walletMinTxFee;
extern CAmount maxTxFee;
extern std::atomic<int> nTxConfirmTarget;
extern bool bSpendZeroConfChange;
extern std::atomic<bool> fPayAtLeastCustomFee;
extern std::atomic<bool> fSendFreeTransactions;
extern bool fDisableSystemNotifications;

// The fee for a transaction of nTxBytes: the user's rate (at least its fee
// for 1000 bytes), else the pool's estimate for nConfirmTarget blocks, else
// the wallet minimum; never below the relay minimum nor above maxTxFee.
CAmount ComputeMinimumFee(unsigned int nTxBytes, unsigned int nConfirmTarget, const CTxMemPool& pool);

#endif // KLQ_WALLET_WALLET_H
