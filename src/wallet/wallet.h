// The node's wallet as the RPC dispatcher, start-up, block processing and
// block production see it: the global wallet pointer, the wallet's lock, its
// per-block hooks, the key reservation, the staking calls and the settings
// start-up reads from the options. This build has no wallet: start-up runs
// as "-disablewallet", and a wallet object made here holds no coins and an
// empty key pool.
#ifndef KLQ_WALLET_H
#define KLQ_WALLET_H

#include "consensus/amount.h"
#include "script/keystore.h"
#include "script/pubkey.h"
#include "util/sync.h"
#include "consensus/transaction.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>
#include <string>

// One entry of the key pool: when it was made and its public key.
class CKeyPool
{
public:
    int64_t nTime = 0;
    CPubKey vchPubKey;
};

class CWallet : public CBasicKeyStore
{
public:
    explicit CWallet(const std::string& strWalletFileIn) : strWalletFile(strWalletFileIn) {}
    virtual ~CWallet() {}

    // Taken after cs_main.
    mutable CLockableSection cs_wallet;
    std::string strWalletFile;

    // Least number of seconds between two stake searches on one tip height;
    // 0 counts as 1.
    unsigned int nStakeHashInterval = 22;
    // Hash -> number of peers that asked for it; block production enters
    // each block it submits with 0. Guarded by cs_wallet.
    std::map<uint256, int> mapRequestCounts;

    // The per-block hooks of new-block processing. MultiSend and the
    // combining of small outputs are not built yet: the flags stay off and
    // the hooks have nothing to send or combine.
    bool fMultiSendOnStakes = false;
    bool fMultiSendOnMnRewards = false;
    bool fAutoCombineOn = false;
    void MultiSend() {}
    void AutoCombineDust() {}

    // Encrypted and without its master key in memory. Never encrypted here.
    virtual bool IsLocked() const { return false; }
    // The spendable balance of trusted transactions. No coins here.
    virtual CAmount GetBalance() const { return 0; }
    // Whether a coin is old enough to stake while the balance exceeds the
    // reserve. No coins here.
    virtual bool MintableCoins() { return false; }
    // Searches the stakable coins for a kernel meeting nBits; on true txNew
    // is the complete signed coinstake and nTxNewTime its time. The search
    // interval is passed on but not used. Nothing to stake here.
    virtual bool CreateCoinStake(const CKeyStore& keystore, unsigned int nBits, int64_t nSearchInterval,
                                 CMutableTransaction& txNew, unsigned int& nTxNewTime)
    {
        return false;
    }

    // The key pool: reserving takes the lowest index out of the pool (-1
    // when the pool is empty, as it always is here), returning puts it back,
    // removing keeps it for good.
    virtual void ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPool& keypool)
    {
        nIndex = -1;
        keypool.vchPubKey = CPubKey();
    }
    virtual void ReturnPoolKey(int64_t nIndex) {}
    virtual void RemovePoolKey(int64_t nIndex) {}
};

// One key reserved from a wallet's pool for one use: committed when the use
// happened, otherwise returned to the pool, at the latest when destroyed.
class CReserveKey
{
protected:
    CWallet* pwallet;
    int64_t nIndex;
    CPubKey vchPubKey;

public:
    explicit CReserveKey(CWallet* pwalletIn) : pwallet(pwalletIn), nIndex(-1) {}
    ~CReserveKey() { ReleaseKey(); }

    CReserveKey(const CReserveKey&) = delete;
    CReserveKey& operator=(const CReserveKey&) = delete;

    // The reserved key, reserving one first when none is held; false when
    // the pool gives none.
    bool GetReservedKey(CPubKey& pubkey);
    void CommitKey();
    void ReleaseKey();
};

// Whether this build can load a wallet at all.
static const bool fWalletSupported = false;

// The loaded wallet; null while the wallet is disabled or not loaded.
extern CWallet* pwalletMain;

// Settings from the options: fee rates for created transactions, the
// largest total fee, the confirmation target of fee estimates, and the
// spending and notification switches.
extern CFeeRate minWalletFeeRate;
extern CFeeRate walletPayFeeRate;
extern CAmount maxWalletTxFee;
extern unsigned int nFeeConfirmTarget;
extern bool bSpendZeroConfChange;
extern bool fSendFreeTransactions;
extern bool fNoSystemNotifications;

#endif // KLQ_WALLET_H
