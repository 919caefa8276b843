// A wallet for tests of block production: a key pool of given keys (whose
// private keys the wallet holds, so it can sign stakes), and a coinstake
// search that a test supplies, with the calls recorded.
#ifndef KLQ_TEST_UTIL_TEST_WALLET_H
#define KLQ_TEST_UTIL_TEST_WALLET_H

#include "chain/walletinterface.h"
#include "consensus/transaction.h"
#include "script/key.h"
#include "script/keystore.h"
#include "util/sync.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

class CTestWallet : public CBasicKeyStore, public CWalletInterface
{
public:
    mutable CLockableSection cs_wallet;
    unsigned int nStakeHashInterval = 22;
    // Under cs_wallet.
    std::map<uint256, int> mapRequestCounts;

    // Answers CreateCoinStake: fills the coinstake and its time, or false.
    std::function<bool(unsigned int nBits, CMutableTransaction& txNew, unsigned int& nTxNewTime)> stakeSearch;

    std::atomic<bool> fLocked{false};
    std::atomic<bool> fMintable{true};
    CAmount nBalance = 1000 * COIN;

    // Under csRecord.
    std::vector<int64_t> vSearchIntervals;
    std::vector<int64_t> vReturned, vRemoved;
    mutable std::mutex csRecord;

    CLockableSection& WalletLock() const override { return cs_wallet; }
    const CKeyStore& KeyStore() const override { return *this; }
    unsigned int StakeHashInterval() const override { return nStakeHashInterval; }
    void RequireUnlocked() const override {}
    std::string PassphraseHelpText() const override { return ""; }
    void BlockSubmitted(const uint256& hashBlock) override
    {
        LOCK(cs_wallet);
        mapRequestCounts[hashBlock] = 0;
    }
    void OnNewBlock() override {}

    // Answers PayBudgetFee; without it the wallet cannot build the fee.
    std::function<BudgetFeeResult(const uint256& hashObject, const std::string& strCommand, uint256& txid)>
        payBudgetFee;
    BudgetFeeResult PayBudgetFee(const uint256& hashObject, const std::string& strCommand, uint256& txid) override
    {
        return payBudgetFee ? payBudgetFee(hashObject, strCommand, txid) : BudgetFeeResult::NOT_CREATED;
    }

    // Puts the key into the pool (and the store) under the next index.
    void AddPoolKey(const CKey& key)
    {
        AddKey(key);
        std::lock_guard<std::mutex> lock(csRecord);
        mapPool[++nLastIndex] = key.GetPubKey();
        setFree.insert(nLastIndex);
    }

    bool IsLocked() const override { return fLocked; }
    CAmount GetBalance() const override { return nBalance; }
    bool MintableCoins() override { return fMintable; }

    bool CreateCoinStake(const CKeyStore& keystore, unsigned int nBits, int64_t nSearchInterval,
                         CMutableTransaction& txNew, unsigned int& nTxNewTime) override
    {
        {
            std::lock_guard<std::mutex> lock(csRecord);
            vSearchIntervals.push_back(nSearchInterval);
        }
        return stakeSearch && stakeSearch(nBits, txNew, nTxNewTime);
    }

    void ReservePoolKey(int64_t& nIndex, CPubKey& pubkey) override
    {
        std::lock_guard<std::mutex> lock(csRecord);
        nIndex = -1;
        pubkey = CPubKey();
        if (setFree.empty()) return;
        nIndex = *setFree.begin();
        setFree.erase(setFree.begin());
        pubkey = mapPool[nIndex];
    }
    void ReturnPoolKey(int64_t nIndex) override
    {
        std::lock_guard<std::mutex> lock(csRecord);
        setFree.insert(nIndex);
        vReturned.push_back(nIndex);
    }
    void RemovePoolKey(int64_t nIndex) override
    {
        std::lock_guard<std::mutex> lock(csRecord);
        vRemoved.push_back(nIndex);
    }

    // What the node's commands show: a plain wallet of version 10500 that
    // spends with its keys and labels nothing.
    int WalletVersion() override { return 10500; }
    int64_t OldestPoolKeyTime() override { return 0; }
    unsigned int KeyPoolSize() const override
    {
        std::lock_guard<std::mutex> lock(csRecord);
        return static_cast<unsigned int>(setFree.size());
    }
    bool IsWalletEncrypted() const override { return false; }
    int DestinationOwnership(const CTxDestination& dest) const override
    {
        const CKeyID* pkeyID = std::get_if<CKeyID>(&dest);
        return pkeyID && HaveKey(*pkeyID) ? OWNERSHIP_SPENDABLE : 0;
    }
    bool GetDestinationLabel(const CTxDestination&, std::string&) const override { return false; }

private:
    std::map<int64_t, CPubKey> mapPool;
    std::set<int64_t> setFree;
    int64_t nLastIndex = 0;
};

// Makes the wallet the loaded one for as long as it exists.
class CLoadedWalletScope
{
public:
    explicit CLoadedWalletScope(CWalletInterface& wallet) { RegisterNodeWallet(&wallet); }
    ~CLoadedWalletScope() { RegisterNodeWallet(nullptr); }
    CLoadedWalletScope(const CLoadedWalletScope&) = delete;
    CLoadedWalletScope& operator=(const CLoadedWalletScope&) = delete;
};

#endif // KLQ_TEST_UTIL_TEST_WALLET_H
