// The wallet's balances (spendable, unconfirmed, immature and their
// watch-only counterparts), the balance of each destination, an account's
// destinations and the groups of destinations linked by common ownership.
#include "wallet/wallet.h"

#include "chain/main.h"
#include "chain/txcheck.h"

#include <memory>

// Sums one amount over the wallet transactions that pass the test, under
// cs_main and cs_wallet.
template <typename Take, typename Amount>
static CAmount SumOverWallet(const CWallet& wallet, Take take, Amount amount)
{
    LOCK2(cs_main, wallet.cs_wallet);
    CAmount nTotal = 0;
    for (const auto& item : wallet.mapWallet) {
        const CWalletTx& wtx = item.second;
        if (take(wtx)) nTotal += amount(wtx);
    }
    return nTotal;
}

// Not final, or untrusted at depth 0 (in the pool).
static bool IsUnconfirmed(const CWalletTx& wtx)
{
    return !IsTxFinal(wtx) || (!wtx.IsTrusted() && wtx.GetConfirmationDepth() == 0);
}

static bool TakeAll(const CWalletTx&)
{
    return true;
}

CAmount CWallet::GetBalance() const
{
    return SumOverWallet(
        *this, [](const CWalletTx& wtx) { return wtx.IsTrusted(); },
        [](const CWalletTx& wtx) { return wtx.GetAvailableCredit(); });
}

CAmount CWallet::GetWatchOnlyBalance() const
{
    return SumOverWallet(
        *this, [](const CWalletTx& wtx) { return wtx.IsTrusted(); },
        [](const CWalletTx& wtx) { return wtx.GetAvailableWatchOnlyCredit(); });
}

CAmount CWallet::GetUnconfirmedBalance() const
{
    return SumOverWallet(*this, IsUnconfirmed, [](const CWalletTx& wtx) { return wtx.GetAvailableCredit(); });
}

CAmount CWallet::GetUnconfirmedWatchOnlyBalance() const
{
    return SumOverWallet(*this, IsUnconfirmed,
                         [](const CWalletTx& wtx) { return wtx.GetAvailableWatchOnlyCredit(); });
}

CAmount CWallet::GetImmatureBalance() const
{
    return SumOverWallet(*this, TakeAll, [](const CWalletTx& wtx) { return wtx.GetImmatureCredit(); });
}

CAmount CWallet::GetImmatureWatchOnlyBalance() const
{
    return SumOverWallet(*this, TakeAll, [](const CWalletTx& wtx) { return wtx.GetImmatureWatchOnlyCredit(); });
}

std::set<CTxDestination> CWallet::ListAccountAddresses(const std::string& strAccount) const
{
    LOCK(cs_wallet);
    std::set<CTxDestination> result;
    for (const auto& item : mapAddressBook)
        if (item.second.name == strAccount) result.insert(item.first);
    return result;
}

std::map<CTxDestination, CAmount> CWallet::SumBalancesByAddress() const
{
    LOCK2(cs_main, cs_wallet);
    std::map<CTxDestination, CAmount> balances;
    for (const auto& item : mapWallet) {
        const CWalletTx& wtx = item.second;
        if (!IsTxFinal(wtx) || !wtx.IsTrusted()) continue;
        if (wtx.IsCoinBase() && wtx.GetBlocksUntilMature() > 0) continue;
        // The wallet's own transactions count from the pool on, others from
        // their first block.
        const bool fFromMe = !wtx.vin.empty() && wtx.GetDebit(MINE_SPENDABLE) + wtx.GetDebit(MINE_WATCH_ONLY) > 0;
        if (wtx.GetConfirmationDepth() < (fFromMe ? 0 : 1)) continue;
        for (unsigned int i = 0; i < wtx.vout.size(); i++) {
            const CTxOut& txout = wtx.vout[i];
            CTxDestination addr;
            if (IsMine(txout) == MINE_NONE || !DestinationFromScript(txout.scriptPubKey, addr)) continue;
            balances[addr] += IsSpent(wtx.GetHash(), i) ? 0 : txout.nValue;
        }
    }
    return balances;
}

std::set<std::set<CTxDestination>> CWallet::GroupAddressesByOwnership() const
{
    std::set<std::set<CTxDestination>> groupings;
    std::set<CTxDestination> grouping;
    for (const auto& item : mapWallet) {
        const CWalletTx& wtx = item.second;
        if (!wtx.vin.empty()) {
            // Inputs spent together, and the change they paid, share an owner.
            bool fAnyMine = false;
            for (const CTxIn& txin : wtx.vin) {
                CTxDestination address;
                if (IsMine(txin) == MINE_NONE) continue;
                auto itPrev = mapWallet.find(txin.prevout.hash);
                if (itPrev == mapWallet.end() ||
                    !DestinationFromScript(itPrev->second.vout[txin.prevout.n].scriptPubKey, address))
                    continue;
                grouping.insert(address);
                fAnyMine = true;
            }
            if (fAnyMine) {
                for (const CTxOut& txout : wtx.vout) {
                    CTxDestination txoutAddr;
                    if (IsChange(txout) && DestinationFromScript(txout.scriptPubKey, txoutAddr))
                        grouping.insert(txoutAddr);
                }
            }
            if (!grouping.empty()) {
                groupings.insert(grouping);
                grouping.clear();
            }
        }
        for (const CTxOut& txout : wtx.vout) {
            CTxDestination address;
            if (IsMine(txout) != MINE_NONE && DestinationFromScript(txout.scriptPubKey, address))
                groupings.insert(std::set<CTxDestination>{address});
        }
    }

    // Merge groupings that share a destination.
    std::set<std::set<CTxDestination>*> uniqueGroupings;
    std::map<CTxDestination, std::set<CTxDestination>*> setmap;
    std::vector<std::unique_ptr<std::set<CTxDestination>>> owned;
    for (const std::set<CTxDestination>& g : groupings) {
        std::set<std::set<CTxDestination>*> hits;
        for (const CTxDestination& address : g) {
            auto it = setmap.find(address);
            if (it != setmap.end()) hits.insert(it->second);
        }
        owned.push_back(std::make_unique<std::set<CTxDestination>>(g));
        std::set<CTxDestination>* merged = owned.back().get();
        for (std::set<CTxDestination>* hit : hits) {
            merged->insert(hit->begin(), hit->end());
            uniqueGroupings.erase(hit);
        }
        uniqueGroupings.insert(merged);
        for (const CTxDestination& element : *merged) setmap[element] = merged;
    }

    std::set<std::set<CTxDestination>> result;
    for (const std::set<CTxDestination>* g : uniqueGroupings) result.insert(*g);
    return result;
}

int CWallet::CountUnspentOutputsOfValue(CAmount nAmount) const
{
    LOCK(cs_wallet);
    int nCount = 0;
    for (const auto& item : mapWallet) {
        const CWalletTx& wtx = item.second;
        if (!wtx.IsTrusted()) continue;
        for (unsigned int i = 0; i < wtx.vout.size(); i++)
            if (wtx.vout[i].nValue == nAmount && !IsSpent(wtx.GetHash(), i) && IsMine(wtx.vout[i]) == MINE_SPENDABLE)
                nCount++;
    }
    return nCount;
}

unsigned int CWallet::KeyPoolSize() const
{
    LOCK(cs_wallet);
    return static_cast<unsigned int>(setKeyPool.size());
}

static_assert(OWNERSHIP_WATCH_ONLY == MINE_WATCH_ONLY && OWNERSHIP_SPENDABLE == MINE_SPENDABLE,
              "the node's commands read the wallet's ownership bits");

int CWallet::DestinationOwnership(const CTxDestination& dest) const
{
    return ::IsMine(*this, dest);
}

bool CWallet::GetDestinationLabel(const CTxDestination& dest, std::string& strLabel) const
{
    LOCK(cs_wallet);
    auto mi = mapAddressBook.find(dest);
    if (mi == mapAddressBook.end()) return false;
    strLabel = mi->second.name;
    return true;
}
