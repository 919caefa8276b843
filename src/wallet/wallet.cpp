// The wallet object: construction, versions, the order counter, the default
// key and the best-block record; the wallet transaction's fields and stored
// form; the pool key reservation; the wallet-wide settings.
#include "wallet/wallet.h"

#include "chain/main.h"
#include "consensus/chain.h"
#include "util/check.h"
#include "util/logging.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <memory>
#include <stdexcept>

// Sets up wallets and wallet transactions, keeps the small records that must match the file, and
// reacts to new blocks. Both wallet constructors start from SetNull, and the named one then
// attaches its file. Most record writes go through WriteThroughHandle, which uses the caller's
// database handle or opens one for that write. A wallet transaction holds its account, order
// position and smart time in fields while in memory, and in its value map only for storage. The
// version, order counter and transaction map are shared under cs_wallet, which some methods take
// and NextOrderPosition expects held.
CWallet* pwalletMain = nullptr;

CFeeRate walletMinTxFee(10000);
CAmount maxTxFee = 100000000;
std::atomic<int> nTxConfirmTarget{1};
bool bSpendZeroConfChange = true;
std::atomic<bool> fPayAtLeastCustomFee{true};
std::atomic<bool> fSendFreeTransactions{false};
bool fDisableSystemNotifications = false;

CKeyPool::CKeyPool() : nTime(GetTime()) {}

CKeyPool::CKeyPool(const CPubKey& vchPubKeyIn) : nTime(GetTime()), vchPubKey(vchPubKeyIn) {}

// Without an expiry both times are 0; the creation time is taken from the clock only when nExpires
// is not 0.
CWalletKeyRecord::CWalletKeyRecord(int64_t nExpires)
    : nTimeCreated(nExpires ? GetTime() : 0), nTimeExpires(nExpires)
{
}

//
// Wallet transactions.
//

void CWalletTx::InitWallet(const CWallet* pwalletIn)
{
    // Both constructors and Unserialize start here, so a reused object carries nothing over from
    // its former record. Unserialize passes null, so a loaded transaction needs BindWallet before
    // WriteToDisk can succeed.
    pwallet = pwalletIn;
    mapValue.clear();
    vOrderForm.clear();
    fTimeReceivedIsTxTime = 0;
    nTimeReceived = 0;
    nTimeSmart = 0;
    fFromMe = false;
    strFromAccount.clear();
    nOrderPos = -1;
    MarkDirty();
    nDebitCached = nCreditCached = nImmatureCreditCached = nAvailableCreditCached = 0;
    nWatchDebitCached = nWatchCreditCached = nImmatureWatchCreditCached = nAvailableWatchCreditCached = 0;
    nChangeCached = 0;
}

// Runs last in Unserialize, once the value map is filled. The fields must be taken out before the
// erase, which drops the keys they come from; a missing "timesmart" gives 0, meaning not set.
void CWalletTx::ReadReservedValues()
{
    auto it = mapValue.find("fromaccount");
    strFromAccount = it == mapValue.end() ? std::string() : it->second;
    nOrderPos = ReadOrderPos(mapValue);
    it = mapValue.find("timesmart");
    nTimeSmart = it == mapValue.end() ? 0 : static_cast<uint32_t>(ParseInt64Loose(it->second.c_str()));
    EraseReservedValues();
}

// Serialize calls this too, after putting the reserved keys in the map for the write, so that
// between writes mapValue holds only ordinary values.
void CWalletTx::EraseReservedValues()
{
    for (const char* pszKey : {"fromaccount", "version", "spent", "n", "timesmart"})
        mapValue.erase(pszKey);
}

void CWalletTx::BindWallet(const CWallet* pwalletIn)
{
    // The cached amounts depend on which wallet owns the coins, so a new binding invalidates them.
    pwallet = pwalletIn;
    MarkDirty();
}

void CWalletTx::MarkDirty()
{
    // Only the flags are cleared. The amounts keep their old numbers, so a reader must check the
    // flag before using one.
    fDebitCached = fCreditCached = fImmatureCreditCached = fAvailableCreditCached = false;
    fWatchDebitCached = fWatchCreditCached = fImmatureWatchCreditCached = fAvailableWatchCreditCached = false;
    fChangeCached = false;
}

int64_t CWalletTx::GetEffectiveTime() const
{
    return nTimeSmart != 0 ? nTimeSmart : nTimeReceived;
}

bool CWalletTx::WriteToDisk()
{
    if (pwallet == nullptr) return false;
    CWalletDB walletdb(pwallet->strWalletFileName);
    return walletdb.WriteTx(GetHash(), *this);
}

//
// The wallet object.
//

CWallet::CWallet()
{
    SetNull();
}

CWallet::CWallet(const std::string& strWalletFileIn)
{
    // Must come first: SetNull turns fUseWalletFile off and would undo the line that turns it on.
    SetNull();
    strWalletFileName = strWalletFileIn;
    fUseWalletFile = true;
}

CWallet::~CWallet()
{
    if (pwalletdbEncryption != nullptr) {
        pwalletdbEncryption->Close();
        delete pwalletdbEncryption;
        pwalletdbEncryption = nullptr;
    }
}

void CWallet::SetNull()
{
    // Overwrites the pointer without closing or freeing a handle, so this suits a newly
    // constructed wallet only. The transaction, key and address maps are not touched.
    pwalletdbEncryption = nullptr;
    nWalletVersion = WALLET_FEATURE_BASE;
    nWalletMaxVersion = WALLET_FEATURE_BASE;
    nNextResendTime = 0;
    nLastResendTime = 0;
    fUseWalletFile = false;
    fUnlockAnonymizeOnly = false;
    nMaxMasterKeyId = 0;
    nStakeHashDrift = 45;
    nStakeHashInterval = 22;
    nStakeSplitThreshold = 2000;
    nStakeSetRefreshSeconds = 300;
    vMultiSendEntries.clear();
    fMultiSendOnStake = false;
    fMultiSendOnMasternodeReward = false;
    fMultiSendNotifyPending = false;
    nMultiSendLastHeight = 0;
    vMultiSendDisabledAddresses.clear();
    fAutoCombineEnabled = false;
    nAutoCombineThreshold = 0;
    nNextOrderPos = 0;
    vchDefaultPubKey = CPubKey();
    nFirstKeyTime = 0;
}

namespace {

// Runs write on pwalletdb, or on a handle of its own on strFile; a file
// that cannot be opened counts as a failed write.
template <typename Write>
bool WriteThroughHandle(CWalletDB* pwalletdb, const std::string& strFile, Write write)
{
    // Outside the try block: an exception from a write on the caller's handle reaches the caller,
    // who owns that handle and any transaction on it.
    if (pwalletdb != nullptr) return write(*pwalletdb);
    try {
        CWalletDB walletdb(strFile);
        return write(walletdb);
    } catch (const std::runtime_error& e) {
        LogFormatted("%s\n", e.what());
        return false;
    }
}

} // namespace

bool CWallet::SetMinVersion(enum WalletFeature nVersion, CWalletDB* pwalletdbIn, bool fExplicit)
{
    LOCK(cs_wallet);
    // The version never goes down here; a request at or below the current one succeeds without a
    // write.
    if (nWalletVersion >= nVersion) return true;
    // An explicit upgrade past the permitted maximum goes to the latest.
    if (fExplicit && nVersion > nWalletMaxVersion) nVersion = WALLET_FEATURE_LATEST;
    // With a maximum of 40000, an explicit request for 60000 arrives here as 61000, while a
    // request that is not explicit stays 60000.
    nWalletVersion = nVersion;
    // Keeps the maximum at or above the version in force, the same rule SetMaxVersion enforces by
    // refusing.
    if (nVersion > nWalletMaxVersion) nWalletMaxVersion = nVersion;
    // Older clients know nothing of "minversion": versions up to encryption
    // are never stored.
    if (fUseWalletFile && nWalletVersion > WALLET_FEATURE_CRYPT)
        WriteThroughHandle(pwalletdbIn, strWalletFileName,
                           [&](CWalletDB& walletdb) { return walletdb.WriteMinVersion(nWalletVersion); });
    return true;
}

bool CWallet::SetMaxVersion(int nVersion)
{
    LOCK(cs_wallet);
    if (nWalletVersion > nVersion) return false;
    nWalletMaxVersion = nVersion;
    return true;
}

int CWallet::GetVersion()
{
    LOCK(cs_wallet);
    return nWalletVersion;
}

int64_t CWallet::NextOrderPosition(CWalletDB* pwalletdb)
{
    // The counter moves before the write, and the lambda reads it by reference: at 7, the caller
    // gets 7 and the file gets 8.
    const int64_t nRet = nNextOrderPos++;
    WriteThroughHandle(pwalletdb, strWalletFileName,
                       [&](CWalletDB& walletdb) { return walletdb.WriteOrderPosNext(nNextOrderPos); });
    return nRet;
}

bool CWallet::SetDefaultKey(const CPubKey& vchPubKey)
{
    if (fUseWalletFile &&
        !WriteThroughHandle(nullptr, strWalletFileName,
                            [&](CWalletDB& walletdb) { return walletdb.WriteDefaultKey(vchPubKey); }))
        return false;
    // Reached only after the record is stored, or at once for a wallet without a file, so memory
    // does not run ahead of the file.
    vchDefaultPubKey = vchPubKey;
    return true;
}

void CWallet::OnBestChain(const CBlockLocator& locator)
{
    WriteThroughHandle(nullptr, strWalletFileName,
                       [&](CWalletDB& walletdb) { return walletdb.WriteBestBlock(locator); });
}

void CWallet::MarkDirty()
{
    LOCK(cs_wallet);
    for (auto& item : mapWallet)
        item.second.MarkDirty();
}

//
// Pool key reservation.
//

void CWallet::ReservePoolKey(int64_t& nIndex, CPubKey& pubkey)
{
    CKeyPool keypool;
    // The index is what the caller later hands to ReturnPoolKey or RemovePoolKey to end the
    // reservation.
    ReserveKeyFromKeyPool(nIndex, keypool);
    pubkey = keypool.vchPubKey;
}

void CWallet::BlockSubmitted(const uint256& hashBlock)
{
    LOCK(cs_wallet);
    // An entry of 0 starts the tracking, which differs from having no entry; submitting the same
    // hash again restarts its count.
    mapRequestCounts[hashBlock] = 0;
}

void CWallet::OnNewBlock()
{
    // Both passes take cs_main and then cs_wallet, so calling this with only cs_wallet held would
    // reverse the lock order.
    if (fMultiSendOnStake || fMultiSendOnMasternodeReward) MultiSend();
    if (fAutoCombineEnabled) AutoCombineDust();
}
