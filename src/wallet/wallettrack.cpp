// How the wallet follows its transactions: inserting and merging records
// with their receive, order and smart times, the validation listener slots,
// the spends index, rescans, re-acceptance into the pool, rebroadcast, the
// ordered item list, and the whole-file load and transaction erasure.
#include "wallet/wallet.h"

#include "chain/blockfiles.h"
#include "chain/main.h"
#include "chain/txmempool.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/checkpoints.h"
#include "masternode/instantx.h"
#include "net/net.h"
#include "net/timedata.h"
#include "util/check.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "wallet/walletdb.h"

#include <algorithm>
#include <stdexcept>

//
// Inserting and merging.
//

// The display time of a new record in block hashBlock: the block's time,
// but not before the latest earlier item (transaction or accounting entry)
// and not after the receive time unless such an item is later, where items
// more than 300 s after the receive time are passed over.
static int64_t ComputeSmartTime(CWallet& wallet, const CWalletTx& wtx, const CBlockIndex& blockIndex)
{
    int64_t nLatestNow = wtx.nTimeReceived;
    int64_t nLatestEntry = 0;
    const int64_t nLatestTolerated = nLatestNow + 300;
    std::list<CAccountingEntry> acentries;
    const CWallet::TxItems txOrdered = wallet.ListOrderedItems(acentries, "");
    for (auto it = txOrdered.rbegin(); it != txOrdered.rend(); ++it) {
        const CWalletTx* const pwtx = it->second.first;
        if (pwtx == &wtx) continue;
        int64_t nItemTime;
        if (pwtx != nullptr)
            nItemTime = pwtx->nTimeSmart != 0 ? pwtx->nTimeSmart : pwtx->nTimeReceived;
        else
            nItemTime = it->second.second->nTime;
        if (nItemTime <= nLatestTolerated) {
            nLatestEntry = nItemTime;
            nLatestNow = std::max(nLatestNow, nItemTime);
            break;
        }
    }
    return std::max(nLatestEntry, std::min(static_cast<int64_t>(blockIndex.nTime), nLatestNow));
}

// Takes from wtxIn what a later sighting can add: its block, its merkle
// data and the from-me flag. True when anything was taken.
static bool MergeWalletTx(CWalletTx& wtx, const CWalletTx& wtxIn)
{
    bool fUpdated = false;
    if (wtxIn.hashBlock != 0 && wtxIn.hashBlock != wtx.hashBlock) {
        wtx.hashBlock = wtxIn.hashBlock;
        fUpdated = true;
    }
    if (wtxIn.nIndex != -1 && (wtxIn.vMerkleBranch != wtx.vMerkleBranch || wtxIn.nIndex != wtx.nIndex)) {
        wtx.vMerkleBranch = wtxIn.vMerkleBranch;
        wtx.nIndex = wtxIn.nIndex;
        // A new branch has not been checked against its block yet.
        wtx.fMerkleVerified = false;
        fUpdated = true;
    }
    if (wtxIn.fFromMe && !wtx.fFromMe) {
        wtx.fFromMe = true;
        fUpdated = true;
    }
    return fUpdated;
}

bool CWallet::AddToWallet(const CWalletTx& wtxIn, bool fFromLoadWallet)
{
    const uint256 hash = wtxIn.GetHash();
    if (fFromLoadWallet) {
        CWalletTx& wtx = mapWallet[hash] = wtxIn;
        wtx.BindWallet(this);
        AddToSpends(hash);
        return true;
    }

    LOCK(cs_wallet);
    auto ret = mapWallet.insert(std::make_pair(hash, wtxIn));
    CWalletTx& wtx = ret.first->second;
    wtx.BindWallet(this);
    const bool fInsertedNew = ret.second;
    bool fUpdated = false;
    if (fInsertedNew) {
        wtx.nTimeReceived = static_cast<uint32_t>(GetNetworkAdjustedTime());
        wtx.nOrderPos = NextOrderPosition();
        wtx.nTimeSmart = wtx.nTimeReceived;
        if (wtxIn.hashBlock != 0) {
            auto mi = mapBlockIndex.find(wtxIn.hashBlock);
            if (mi == mapBlockIndex.end() || mi->second == nullptr)
                LogFormatted("AddToWallet() : found %s in block %s not in index\n", hash.ToString(),
                             wtxIn.hashBlock.ToString());
            else
                wtx.nTimeSmart = static_cast<uint32_t>(ComputeSmartTime(*this, wtx, *mi->second));
        }
        AddToSpends(hash);
    } else {
        fUpdated = MergeWalletTx(wtx, wtxIn);
    }
    // A pool key it pays is used now (a rescan that finds a payment to a
    // key handed out after the wallet's backup).
    MarkPoolKeysPaidBy(wtx);

    LogFormatted("AddToWallet %s  %s%s\n", hash.ToString(), fInsertedNew ? "new" : "", fUpdated ? "update" : "");
    // A record that cannot be stored is not announced: it would be gone
    // after a restart.
    if ((fInsertedNew || fUpdated) && !wtx.WriteToDisk()) return false;

    wtx.MarkDirty();
    TransactionChanged(this, hash, fInsertedNew ? CT_NEW : CT_UPDATED);

    const std::string strCommand = GetOptionString("-walletnotify", "");
    if (!strCommand.empty()) RunCommandDetached(FormatNotifyCommand(strCommand, hash), "AddToWallet");
    return true;
}

// An output the wallet owns in any way, or an input spending one of its
// spendable or watched outputs.
static bool IsRelevantToWallet(const CWallet& wallet, const CTransaction& tx)
{
    for (const CTxOut& txout : tx.vout)
        if (wallet.IsMine(txout) != MINE_NONE) return true;
    return wallet.GetDebit(tx, MINE_ALL) > 0;
}

bool CWallet::AddToWalletIfMine(const CTransaction& tx, const CBlock* pblock, bool fUpdate)
{
    if (mapWallet.count(tx.GetHash())) {
        if (!fUpdate) return false;
    } else if (!IsRelevantToWallet(*this, tx)) {
        return false;
    }
    CWalletTx wtx(this, tx);
    if (pblock != nullptr) wtx.SetMerkleBranch(*pblock);
    return AddToWallet(wtx);
}

//
// The validation listener.
//

void CWallet::OnTransaction(const CTransaction& tx, const CBlock* pblock)
{
    LOCK2(cs_main, cs_wallet);
    // A listener must not break the caller's block or pool update; a wallet
    // whose records cannot be read or written loses only this sighting.
    try {
        if (!AddToWalletIfMine(tx, pblock, true)) return;
    } catch (const std::exception& e) {
        LogFormatted("ERROR: CWallet::OnTransaction: %s: %s\n", tx.GetHash().ToString(), e.what());
        return;
    }
    // The outputs it spends changed their available credit.
    for (const CTxIn& txin : tx.vin) {
        auto it = mapWallet.find(txin.prevout.hash);
        if (it != mapWallet.end()) it->second.MarkDirty();
    }
}

bool CWallet::OnTransactionUpdated(const uint256& hashTx)
{
    LOCK(cs_wallet);
    if (!mapWallet.count(hashTx)) return false;
    TransactionChanged(this, hashTx, CT_UPDATED);
    return true;
}

void CWallet::OnInventory(const uint256& hash)
{
    LOCK(cs_wallet);
    auto mi = mapRequestCounts.find(hash);
    if (mi != mapRequestCounts.end()) mi->second++;
}

void CWallet::ResendWalletTransactions()
{
    // Each relay reads the chain (the transaction's depth), and cs_main comes
    // before cs_wallet. The message handler that asks for the resend never
    // waits for cs_main: when it is busy the resend is left, its timer
    // untouched, to a later pass.
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain) return;
    if (GetTime() < nNextResendTime) return;
    const bool fFirst = nNextResendTime == 0;
    nNextResendTime = GetTime() + static_cast<int64_t>(GetRandomBelow(30 * 60));
    // The first call only arms the timer.
    if (fFirst) return;
    // Once per new tip at most.
    if (nLastResendTime > nTipChangeTime) return;
    nLastResendTime = GetTime();
    LogFormatted("ResendWalletTransactions()\n");

    LOCK(cs_wallet);
    // Oldest first; those received within five minutes of the last tip may
    // still be travelling.
    std::multimap<uint32_t, CWalletTx*> mapSorted;
    const int64_t nTimeLastTip = nTipChangeTime;
    for (auto& item : mapWallet) {
        CWalletTx& wtx = item.second;
        if (nTimeLastTip - static_cast<int64_t>(wtx.nTimeReceived) > 5 * 60)
            mapSorted.insert(std::make_pair(wtx.nTimeReceived, &wtx));
    }
    for (auto& item : mapSorted) item.second->Relay("tx");
}

void CWalletTx::Relay(const std::string& strCommand)
{
    // The depth test reads the block index and the active chain.
    AssertLockHeld(cs_main);
    if (IsCoinBase() || GetConfirmationDepth() != 0) return;
    const uint256 hash = GetHash();
    LogFormatted("Relaying wtx %s\n", hash.ToString());
    if (strCommand == "ix") {
        RequestTransactionLock(*this);
    } else {
        BroadcastTransaction(*this);
    }
}

void CWallet::ReacceptWalletTransactions()
{
    LOCK2(cs_main, cs_wallet);
    for (auto& item : mapWallet) {
        CWalletTx& wtx = item.second;
        if (wtx.GetHash() != item.first) KLQ_CHECK_FAIL("wtx.GetHash() == wtxid");
        if (wtx.IsCoinBase()) continue;
        // Neither in the active chain nor in the pool: offer it again. A
        // refusal is logged and the record stays as it is.
        if (wtx.GetConfirmationDepth() < 0) {
            LOCK(mempool.cs);
            wtx.AcceptToMemoryPool(false, true, false);
        }
    }
}

//
// Rescan.
//

int CWallet::RescanChain(const CBlockIndex* pindexStart, bool fUpdate)
{
    int nAdded = 0;
    int64_t nNow = GetTime();
    const std::string strTitle = TranslateString("Rescanning...");

    LOCK2(cs_main, cs_wallet);
    const CBlockIndex* pindex = pindexStart;
    // No key existed before its creation time; two hours cover clock skew.
    while (pindex != nullptr && nFirstKeyTime != 0 && static_cast<int64_t>(pindex->nTime) < nFirstKeyTime - 7200)
        pindex = chainActive.Next(pindex);

    WalletProgress(strTitle, 0);
    const double dProgressStart = EstimateVerificationProgress(pindex, false);
    const double dProgressTip = EstimateVerificationProgress(chainActive.Tip(), false);
    while (pindex != nullptr) {
        if (pindex->nHeight % 100 == 0 && dProgressTip - dProgressStart > 0.0) {
            const double dDone = (EstimateVerificationProgress(pindex, false) - dProgressStart) /
                                 (dProgressTip - dProgressStart) * 100;
            WalletProgress(strTitle, std::max(1, std::min(99, static_cast<int>(dDone))));
        }
        CBlock block;
        // A block that cannot be read would hide its transactions: the scan
        // stops and says so rather than skipping it.
        if (!ReadBlockFromDisk(block, pindex)) {
            LogFormatted("ERROR: RescanChain: cannot read block %d (%s) from disk; rescan stopped\n", pindex->nHeight,
                         pindex->GetBlockHash().ToString());
            WalletProgress(strTitle, 100);
            return -1;
        }
        for (const CTransaction& tx : block.vtx)
            if (AddToWalletIfMine(tx, &block, fUpdate)) nAdded++;
        pindex = chainActive.Next(pindex);
        if (GetTime() >= nNow + 60 && pindex != nullptr) {
            nNow = GetTime();
            LogFormatted("Still rescanning. At block %d. Progress=%f\n", pindex->nHeight,
                         EstimateVerificationProgress(pindex));
        }
    }
    WalletProgress(strTitle, 100);
    return nAdded;
}

//
// Spends and lookups.
//

void CWallet::AddToSpends(const uint256& wtxid)
{
    auto it = mapWallet.find(wtxid);
    if (it == mapWallet.end()) KLQ_CHECK_FAIL("mapWallet.count(wtxid)");
    const CWalletTx& wtx = it->second;
    if (wtx.IsCoinBase()) return;
    for (const CTxIn& txin : wtx.vin) AddToSpends(txin.prevout, wtxid);
}

void CWallet::AddToSpends(const COutPoint& outpoint, const uint256& wtxid)
{
    mapOutpointSpends.insert(std::make_pair(outpoint, wtxid));
    ShareSpenderMetadata(mapOutpointSpends.equal_range(outpoint));
}

bool CWallet::IsSpent(const uint256& hash, unsigned int n) const
{
    auto range = mapOutpointSpends.equal_range(COutPoint(hash, n));
    for (auto it = range.first; it != range.second; ++it) {
        auto mit = mapWallet.find(it->second);
        // A spender that left both the chain and the pool spends nothing.
        if (mit != mapWallet.end() && mit->second.GetConfirmationDepth() >= 0) return true;
    }
    return false;
}

std::set<uint256> CWalletTx::FindConflicts() const
{
    std::set<uint256> result;
    if (pwallet == nullptr) return result;
    result = pwallet->FindConflictingSpends(GetHash());
    result.erase(GetHash());
    return result;
}

const CWalletTx* CWallet::GetWalletTx(const uint256& hash) const
{
    LOCK(cs_wallet);
    auto it = mapWallet.find(hash);
    return it == mapWallet.end() ? nullptr : &it->second;
}

CWallet::TxItems CWallet::ListOrderedItems(std::list<CAccountingEntry>& acentries, const std::string& strAccount)
{
    TxItems txOrdered;
    for (auto& item : mapWallet) txOrdered.insert(std::make_pair(item.second.nOrderPos, TxPair(&item.second, nullptr)));
    acentries.clear();
    // A wallet without a file has no accounting entries.
    if (fUseWalletFile) {
        CWalletDB walletdb(strWalletFileName);
        walletdb.ListAccountCreditDebit(strAccount, acentries);
    }
    for (CAccountingEntry& entry : acentries) txOrdered.insert(std::make_pair(entry.nOrderPos, TxPair(nullptr, &entry)));
    return txOrdered;
}

void CWallet::EraseFromWallet(const uint256& hash)
{
    if (!fUseWalletFile) return;
    LOCK(cs_wallet);
    if (mapWallet.erase(hash)) CWalletDB(strWalletFileName).EraseTx(hash);
}

//
// Whole-file operations.
//

// Runs a whole-file operation on a handle that creates a missing file. A
// file that cannot be opened counts as corrupt; a file that needs a rewrite
// is rebuilt without its key pool, which a later key request refills.
template <typename Operation>
static WalletLoadStatus RunWalletFileOperation(CWallet& wallet, Operation operation)
{
    WalletLoadStatus nStatus;
    try {
        CWalletDB walletdb(wallet.strWalletFileName, "cr+");
        nStatus = operation(walletdb);
    } catch (const std::runtime_error& e) {
        LogFormatted("%s\n", e.what());
        return WALLET_LOAD_CORRUPT;
    }
    if (nStatus == WALLET_LOAD_NEED_REWRITE && CDB::Rewrite(wallet.strWalletFileName, "\x04pool")) {
        LOCK(wallet.cs_wallet);
        wallet.setKeyPool.clear();
        wallet.poolKeys.Clear();
    }
    return nStatus;
}

WalletLoadStatus CWallet::EraseAllTransactions(std::vector<CWalletTx>& vWtx)
{
    if (!fUseWalletFile) return WALLET_LOAD_OK;
    return RunWalletFileOperation(*this, [&](CWalletDB& walletdb) { return walletdb.EraseAllTransactions(this, vWtx); });
}

void CWallet::RestoreZappedMetadata(const std::vector<CWalletTx>& vWtxOld)
{
    LOCK(cs_wallet);
    for (const CWalletTx& wtxOld : vWtxOld) {
        auto mi = mapWallet.find(wtxOld.GetHash());
        if (mi == mapWallet.end()) continue;
        CWalletTx& wtx = mi->second;
        wtx.mapValue = wtxOld.mapValue;
        wtx.vOrderForm = wtxOld.vOrderForm;
        wtx.nTimeReceived = wtxOld.nTimeReceived;
        wtx.nTimeSmart = wtxOld.nTimeSmart;
        wtx.fFromMe = wtxOld.fFromMe;
        wtx.strFromAccount = wtxOld.strFromAccount;
        wtx.nOrderPos = wtxOld.nOrderPos;
        wtx.WriteToDisk();
    }
}

WalletLoadStatus CWallet::LoadWallet(bool& fFirstRunRet)
{
    if (!fUseWalletFile) return WALLET_LOAD_OK;
    fFirstRunRet = false;
    const WalletLoadStatus nStatus =
        RunWalletFileOperation(*this, [&](CWalletDB& walletdb) { return walletdb.LoadWallet(this); });
    // Pool keys that a loaded transaction pays or the address book names
    // (a restored backup, a salvage) are never handed out.
    if (nStatus == WALLET_LOAD_OK || nStatus == WALLET_LOAD_NONCRITICAL_ERROR) MarkUsedPoolKeys();
    if (nStatus != WALLET_LOAD_OK) return nStatus;
    fFirstRunRet = !vchDefaultPubKey.IsValid();
    uiSignals.WalletLoaded(this);
    return WALLET_LOAD_OK;
}
