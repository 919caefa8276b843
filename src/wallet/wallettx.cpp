// A wallet transaction's link to the chain (depth, instant-lock credit,
// maturity), its amounts with their caches, its trust and request count, the
// split of its outputs into sent and received entries, and the minimum fee.
#include "wallet/wallet.h"

#include "chain/blockreward.h"
#include "chain/main.h"
#include "chain/txaccept.h"
#include "chain/txcheck.h"
#include "chain/txmempool.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/chainparams.h"
#include "consensus/validationstate.h"
#include "masternode/instantx.h"
#include "consensus/sporkvalues.h"
#include "util/logging.h"
#include "util/utiltime.h"

#include <algorithm>
#include <stdexcept>

//
// The link to the chain.
//

// The active chain's entry of hashBlock; null when unknown or off the chain.
static const CBlockIndex* ActiveBlockIndex(const uint256& hashBlock)
{
    auto mi = mapBlockIndex.find(hashBlock);
    if (mi == mapBlockIndex.end() || mi->second == nullptr) return nullptr;
    return chainActive.Contains(mi->second) ? mi->second : nullptr;
}

int CChainLinkedTx::SetMerkleBranch(const CBlock& block)
{
    hashBlock = block.GetHash();
    const int nCount = static_cast<int>(block.vtx.size());
    for (nIndex = 0; nIndex < nCount; nIndex++)
        if (block.vtx[nIndex].GetHash() == GetHash()) break;
    if (nIndex == nCount) {
        vMerkleBranch.clear();
        nIndex = -1;
        LogFormatted("ERROR: SetMerkleBranch() : couldn't find tx in block\n");
        return 0;
    }
    vMerkleBranch = block.MerkleBranchFor(nIndex);
    const CBlockIndex* pindex = ActiveBlockIndex(hashBlock);
    if (pindex == nullptr) return 0;
    return chainActive.Height() - pindex->nHeight + 1;
}

int CChainLinkedTx::ComputeDepth(const CBlockIndex*& pindexRet) const
{
    pindexRet = nullptr;
    if (hashBlock == 0 || nIndex == -1) return 0;
    const CBlockIndex* pindex = ActiveBlockIndex(hashBlock);
    if (pindex == nullptr) return 0;
    // Once per record and run: the branch must lead to the block's root.
    if (!fMerkleVerified) {
        if (VerifyMerkleBranch(GetHash(), vMerkleBranch, nIndex) != pindex->hashMerkleRoot) return 0;
        fMerkleVerified = true;
    }
    pindexRet = pindex;
    return chainActive.Height() - pindex->nHeight + 1;
}

int CChainLinkedTx::GetConfirmationDepth(const CBlockIndex*& pindexRet, bool fEnableIX) const
{
    const int nDepth = ComputeDepth(pindexRet);
    if (nDepth == 0 && !mempool.HasTx(GetHash())) return -1;
    // A lock with six votes or more stands for nVelorTXDepth blocks while
    // the chain has not buried the transaction deeper than five.
    if (fEnableIX && nDepth <= 5 && GetLockVoteCount() > 5) return nDepth + nVelorTXDepth;
    return nDepth;
}

int CChainLinkedTx::GetLockVoteCount() const
{
    if (fLargeForkWarning || fLongerInvalidChainWarning) return -2;
    if (!IsSporkOn(SPORK_2_VELORTX)) return -3;
    if (!fEnableVelorTX) return -1;
    LOCK(cs_instantx);
    auto it = mapTransactionLocks.find(GetHash());
    if (it == mapTransactionLocks.end()) return -1;
    return it->second.CountVotes();
}

bool CChainLinkedTx::IsLockTimedOut() const
{
    if (!fEnableVelorTX) return false;
    LOCK(cs_instantx);
    auto it = mapTransactionLocks.find(GetHash());
    if (it == mapTransactionLocks.end()) return false;
    return GetTime() > it->second.nTimeout;
}

int CChainLinkedTx::GetBlocksUntilMature() const
{
    if (!(IsCoinBase() || IsCoinStake())) return 0;
    return std::max(0, (Params().CoinbaseMaturity() + 1) - GetConfirmationDepth());
}

bool CChainLinkedTx::AcceptToMemoryPool(bool fLimitFree, bool fRejectInsaneFee, bool ignoreFees)
{
    CValidationState state;
    const bool fAccepted =
        ::AcceptToMemoryPool(mempool, state, *this, fLimitFree, nullptr, fRejectInsaneFee, ignoreFees);
    if (!fAccepted) LogFormatted("%s : %s\n", "AcceptToMemoryPool", state.GetRejectReason());
    return fAccepted;
}

bool CWalletTx::InMempool() const
{
    return mempool.HasTx(GetHash());
}

//
// Whole-transaction amounts.
//

static void CheckAmount(CAmount nAmount, const char* pszError)
{
    if (!AmountInRange(nAmount)) throw std::runtime_error(pszError);
}

CAmount CWallet::GetDebit(const CTransaction& tx, const IsMineFilter& filter) const
{
    CAmount nDebit = 0;
    for (const CTxIn& txin : tx.vin) {
        nDebit += GetDebit(txin, filter);
        CheckAmount(nDebit, "CWallet::GetDebit() : value out of range");
    }
    return nDebit;
}

CAmount CWallet::GetCredit(const CTransaction& tx, const IsMineFilter& filter) const
{
    CAmount nCredit = 0;
    for (const CTxOut& txout : tx.vout) {
        nCredit += GetCredit(txout, filter);
        CheckAmount(nCredit, "CWallet::GetCredit() : value out of range");
    }
    return nCredit;
}

CAmount CWallet::GetChange(const CTransaction& tx) const
{
    CAmount nChange = 0;
    for (const CTxOut& txout : tx.vout) {
        CheckAmount(txout.nValue, "CWallet::GetChange() : value out of range");
        if (IsChange(txout)) nChange += txout.nValue;
        CheckAmount(nChange, "CWallet::GetChange() : value out of range");
    }
    return nChange;
}

//
// Cached amounts of one record.
//

// The cached value while its flag is set; else computes, stores and flags it.
template <typename Compute>
static CAmount CachedAmount(bool& fCached, CAmount& nCached, Compute compute)
{
    if (!fCached) {
        nCached = compute();
        fCached = true;
    }
    return nCached;
}

CAmount CWalletTx::GetDebit(const IsMineFilter& filter) const
{
    if (vin.empty() || pwallet == nullptr) return 0;
    CAmount nDebit = 0;
    if (filter & MINE_SPENDABLE)
        nDebit += CachedAmount(fDebitCached, nDebitCached,
                               [this] { return pwallet->GetDebit(*this, MINE_SPENDABLE); });
    if (filter & MINE_WATCH_ONLY)
        nDebit += CachedAmount(fWatchDebitCached, nWatchDebitCached,
                               [this] { return pwallet->GetDebit(*this, MINE_WATCH_ONLY); });
    return nDebit;
}

CAmount CWalletTx::GetCredit(const IsMineFilter& filter) const
{
    if (pwallet == nullptr) return 0;
    if (IsCoinBase() && GetBlocksUntilMature() > 0) return 0;
    CAmount nCredit = 0;
    if (filter & MINE_SPENDABLE)
        nCredit += CachedAmount(fCreditCached, nCreditCached,
                                [this] { return pwallet->GetCredit(*this, MINE_SPENDABLE); });
    if (filter & MINE_WATCH_ONLY)
        nCredit += CachedAmount(fWatchCreditCached, nWatchCreditCached,
                                [this] { return pwallet->GetCredit(*this, MINE_WATCH_ONLY); });
    return nCredit;
}

// A coinbase or coinstake in a block of the active chain that may not be
// spent yet. Both count as immature credit and neither as available credit,
// so a reward is in exactly one balance.
static bool IsImmatureReward(const CWalletTx& wtx)
{
    if (!(wtx.IsCoinBase() || wtx.IsCoinStake()) || wtx.GetBlocksUntilMature() <= 0) return false;
    const CBlockIndex* pindex;
    return wtx.ComputeDepth(pindex) > 0;
}

CAmount CWalletTx::GetImmatureCredit() const
{
    if (pwallet == nullptr || !IsImmatureReward(*this)) return 0;
    return CachedAmount(fImmatureCreditCached, nImmatureCreditCached,
                        [this] { return pwallet->GetCredit(*this, MINE_SPENDABLE); });
}

CAmount CWalletTx::GetImmatureWatchOnlyCredit() const
{
    if (pwallet == nullptr || !IsImmatureReward(*this)) return 0;
    return CachedAmount(fImmatureWatchCreditCached, nImmatureWatchCreditCached,
                        [this] { return pwallet->GetCredit(*this, MINE_WATCH_ONLY); });
}

// The outputs of the filter's kind that no wallet transaction in the chain
// or the pool spends.
static CAmount SumUnspentCredit(const CWalletTx& wtx, const IsMineFilter& filter)
{
    CAmount nCredit = 0;
    const uint256& hashTx = wtx.GetHash();
    for (unsigned int i = 0; i < wtx.vout.size(); i++) {
        if (wtx.pwallet->IsSpent(hashTx, i)) continue;
        nCredit += wtx.pwallet->GetCredit(wtx.vout[i], filter);
        CheckAmount(nCredit, "CWalletTx::GetAvailableCredit() : value out of range");
    }
    return nCredit;
}

CAmount CWalletTx::GetAvailableCredit() const
{
    if (pwallet == nullptr) return 0;
    if ((IsCoinBase() || IsCoinStake()) && GetBlocksUntilMature() > 0) return 0;
    return CachedAmount(fAvailableCreditCached, nAvailableCreditCached,
                        [this] { return SumUnspentCredit(*this, MINE_SPENDABLE); });
}

CAmount CWalletTx::GetAvailableWatchOnlyCredit() const
{
    if (pwallet == nullptr) return 0;
    if ((IsCoinBase() || IsCoinStake()) && GetBlocksUntilMature() > 0) return 0;
    return CachedAmount(fAvailableWatchCreditCached, nAvailableWatchCreditCached,
                        [this] { return SumUnspentCredit(*this, MINE_WATCH_ONLY); });
}

CAmount CWalletTx::GetChange() const
{
    if (pwallet == nullptr) return 0;
    return CachedAmount(fChangeCached, nChangeCached, [this] { return pwallet->GetChange(*this); });
}

//
// Trust, requests and the output lists.
//

bool CWalletTx::IsTrusted() const
{
    if (!IsTxFinal(*this)) return false;
    const int nDepth = GetConfirmationDepth();
    if (nDepth >= 1) return true;
    if (nDepth < 0) return false;
    // In the pool only: trusted when the wallet made it from outputs of its
    // own that it can spend.
    if (!bSpendZeroConfChange || !IsFromMe(MINE_ALL)) return false;
    for (const CTxIn& txin : vin) {
        const CWalletTx* parent = pwallet->GetWalletTx(txin.prevout.hash);
        if (parent == nullptr || txin.prevout.n >= parent->vout.size()) return false;
        if (pwallet->IsMine(parent->vout[txin.prevout.n]) != MINE_SPENDABLE) return false;
    }
    return true;
}

int CWalletTx::GetRequestCount() const
{
    if (pwallet == nullptr) return -1;
    LOCK(pwallet->cs_wallet);
    const std::map<uint256, int>& mapCounts = pwallet->mapRequestCounts;
    if (IsCoinBase()) {
        if (hashBlock == 0) return -1;
        auto mi = mapCounts.find(hashBlock);
        return mi == mapCounts.end() ? -1 : mi->second;
    }
    auto mi = mapCounts.find(GetHash());
    if (mi == mapCounts.end()) return -1;
    int nRequests = mi->second;
    // Nobody asked, but it reached a block, so it got out.
    if (nRequests == 0 && hashBlock != 0) {
        auto miBlock = mapCounts.find(hashBlock);
        nRequests = miBlock == mapCounts.end() ? 1 : miBlock->second;
    }
    return nRequests;
}

void CWalletTx::GetAmounts(std::list<CTxOutputEntry>& listReceived, std::list<CTxOutputEntry>& listSent,
                           CAmount& nFee, std::string& strSentAccount, const IsMineFilter& filter) const
{
    nFee = 0;
    listReceived.clear();
    listSent.clear();
    strSentAccount = strFromAccount;

    const CAmount nDebit = GetDebit(filter);
    if (nDebit > 0) nFee = nDebit - GetValueOut();

    for (unsigned int i = 0; i < vout.size(); i++) {
        const CTxOut& txout = vout[i];
        const IsMineType fIsMine = pwallet->IsMine(txout);
        // What the wallet sent lists every output but its change; what it
        // received lists the outputs of the filter's kind.
        if (nDebit > 0) {
            if (pwallet->IsChange(txout)) continue;
        } else if (!(fIsMine & filter)) {
            continue;
        }
        CTxDestination address;
        if (!DestinationFromScript(txout.scriptPubKey, address)) {
            LogFormatted("CWalletTx::GetAmounts: Unknown transaction type found, txid %s\n", GetHash().ToString());
            address = CNoDestination();
        }
        const CTxOutputEntry output = {address, txout.nValue, static_cast<int>(i)};
        if (nDebit > 0) listSent.push_back(output);
        if (fIsMine & filter) listReceived.push_back(output);
    }
}

void CWalletTx::SplitAmountsByAccount(const std::string& strAccount, CAmount& nReceived, CAmount& nSent,
                                      CAmount& nFee, const IsMineFilter& filter) const
{
    nReceived = nSent = nFee = 0;
    CAmount nAllFee;
    std::string strSentAccount;
    std::list<CTxOutputEntry> listReceived;
    std::list<CTxOutputEntry> listSent;
    GetAmounts(listReceived, listSent, nAllFee, strSentAccount, filter);

    if (strAccount == strSentAccount) {
        for (const CTxOutputEntry& s : listSent) nSent += s.amount;
        nFee = nAllFee;
    }
    LOCK(pwallet->cs_wallet);
    for (const CTxOutputEntry& r : listReceived) {
        auto mi = pwallet->mapAddressBook.find(r.destination);
        // Unlabelled destinations belong to the default account.
        if (mi != pwallet->mapAddressBook.end() ? mi->second.name == strAccount : strAccount.empty())
            nReceived += r.amount;
    }
}

std::set<uint256> CWallet::FindConflictingSpends(const uint256& txid) const
{
    std::set<uint256> result;
    auto it = mapWallet.find(txid);
    if (it == mapWallet.end()) return result;
    for (const CTxIn& txin : it->second.vin) {
        if (mapOutpointSpends.count(txin.prevout) <= 1) continue;
        auto range = mapOutpointSpends.equal_range(txin.prevout);
        for (auto sp = range.first; sp != range.second; ++sp) result.insert(sp->second);
    }
    return result;
}

CAmount ComputeMinimumFee(unsigned int nTxBytes, unsigned int nConfirmTarget, const CTxMemPool& pool)
{
    // One reading of the user's rate, which another thread may change.
    const CFeeRate userRate = payTxFee.load();
    CAmount nFeeNeeded = userRate.FeeForSize(nTxBytes);
    // A user rate pays at least its fee for a kilobyte.
    if (fPayAtLeastCustomFee && nFeeNeeded > 0 && nFeeNeeded < userRate.FeeForSize(1000))
        nFeeNeeded = userRate.FeeForSize(1000);
    if (nFeeNeeded == 0) nFeeNeeded = pool.EstimateFee(static_cast<int>(nConfirmTarget)).FeeForSize(nTxBytes);
    if (nFeeNeeded == 0) nFeeNeeded = walletMinTxFee.FeeForSize(nTxBytes);
    const CAmount nRelayMinimum = minRelayFeeRate.FeeForSize(nTxBytes);
    if (nFeeNeeded < nRelayMinimum) nFeeNeeded = nRelayMinimum;
    return std::min(nFeeNeeded, maxTxFee);
}
