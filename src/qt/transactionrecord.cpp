// The split of wallet transactions into history rows and their status.
#include "qt/transactionrecord.h"

#include "chain/main.h"
#include "chain/txcheck.h"
#include "masternode/instantx.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/adjustedtime.h"
#include "wallet/ismine.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>

// The counter is guarded by cs_instantx, held here only for the read. refreshStatus and
// statusNeedsRefresh call this with cs_main already held, so cs_instantx comes after cs_main in
// the lock order.
int CompletedWalletLockCount()
{
    LOCK(cs_instantx);
    return nCompletedTxLocks;
}

bool TxHistoryRecord::isVisible(const CWalletTx& wtx)
{
    // ComputeDepth needs somewhere to put the block it finds; that result is ignored here. A
    // coinbase at depth 0 or below is hidden, so apply() takes its rows out when a CT_UPDATED
    // arrives with that visibility.
    if (!wtx.IsCoinBase()) return true;
    const CBlockIndex* pindex;
    return wtx.ComputeDepth(pindex) > 0;
}

namespace
{
bool IsWatchOnly(IsMineType mine) { return (mine & MINE_WATCH_ONLY) != 0; }

// The rows of a coinstake: its own stake reward, a masternode reward paid to
// one of its later outputs, or an empty row when nothing is the wallet's.
QList<TxHistoryRecord> DecomposeCoinStake(const CWallet& wallet, const CWalletTx& wtx, TxHistoryRecord rec,
                                          CAmount nNet)
{
    QList<TxHistoryRecord> parts;
    CTxDestination dest;
    // Output 0 of a coinstake is an empty marker, so output 1 is the first that pays anyone. When
    // its script yields no destination the list stays empty and the transaction gets no row.
    if (!DestinationFromScript(wtx.vout[1].scriptPubKey, dest)) return parts;
    if (IsMine(wallet, dest) != MINE_NONE) {
        rec.kind = TxHistoryRecord::KindMinted;
        rec.address = CGorvaneAddress(dest).ToString();
        // The staked coins come back in the same transaction, so the reward is the net change: 100
        // staked and 102 returned give a credit of 2. The masternode branch takes the value of its
        // one output instead.
        rec.credit = nNet;
        rec.involvesWatchOnly = IsWatchOnly(wallet.IsMine(wtx.vout[1]));
    } else {
        // The last owned output wins.
        for (unsigned int i = 1; i < wtx.vout.size(); i++) {
            CTxDestination out;
            if (!DestinationFromScript(wtx.vout[i].scriptPubKey, out) || IsMine(wallet, out) == MINE_NONE)
                continue;
            rec.kind = TxHistoryRecord::KindMasternodeReward;
            rec.address = CGorvaneAddress(out).ToString();
            rec.credit = wtx.vout[i].nValue;
            rec.involvesWatchOnly = IsWatchOnly(wallet.IsMine(wtx.vout[i]));
        }
    }
    // With no owned output the row goes out as it came in: KindOther, no address and zero amounts.
    parts.append(rec);
    return parts;
}

std::string NoteOf(const std::map<std::string, std::string>& mapValue, const char* pszKey)
{
    const auto it = mapValue.find(pszKey);
    return it == mapValue.end() ? std::string() : it->second;
}
} // namespace

QList<TxHistoryRecord> TxHistoryRecord::decompose(const CWallet* wallet, const CWalletTx& wtx)
{
    QList<TxHistoryRecord> parts;
    const int64_t nTime = wtx.GetStoredTime();
    const CAmount nCredit = wtx.GetCredit(MINE_ALL);
    const CAmount nDebit = wtx.vin.empty() ? 0 : wtx.GetDebit(MINE_ALL);
    const CAmount nNet = nCredit - nDebit;
    const uint256 hash = wtx.GetHash();
    const std::map<std::string, std::string> mapValue = wtx.mapValue;

    // Coinstakes must leave before the nNet test: with a positive net they would enter the branch
    // below, which would list the returned stake as money received.
    if (wtx.IsCoinStake()) return DecomposeCoinStake(*wallet, wtx, TxHistoryRecord(hash, nTime), nNet);

    if (nNet > 0 || wtx.IsCoinBase()) {
        for (const CTxOut& txout : wtx.vout) {
            const IsMineType mine = wallet->IsMine(txout);
            if (mine == MINE_NONE) continue;
            TxHistoryRecord sub(hash, nTime);
            // Counts the rows made so far, not the position in vout: if output 2 is the first
            // owned one, its row gets index 0. The number ends the sort key and so orders rows of
            // one transaction.
            sub.outputIndex = parts.size();
            sub.credit = txout.nValue;
            sub.involvesWatchOnly = IsWatchOnly(mine);
            CTxDestination dest;
            if (DestinationFromScript(txout.scriptPubKey, dest) && IsMine(*wallet, dest) != MINE_NONE) {
                sub.kind = KindReceivedWithAddress;
                sub.address = CGorvaneAddress(dest).ToString();
            } else {
                sub.kind = KindReceivedFromOther;
                sub.address = NoteOf(mapValue, "from");
            }
            // Replaces the kind chosen above but keeps the address, so a mined row still tells
            // where the reward went.
            if (wtx.IsCoinBase()) sub.kind = KindMined;
            parts.append(sub);
        }
        return parts;
    }

    bool fInvolvesWatchOnly = false;
    // Becomes the lowest ownership value among the inputs, so one foreign input pulls it down to
    // MINE_NONE, which the tests below rely on being 0. nAllToMe does the same for the outputs.
    int nAllFromMe = MINE_SPENDABLE;
    for (const CTxIn& txin : wtx.vin) {
        const IsMineType mine = wallet->IsMine(txin);
        fInvolvesWatchOnly |= IsWatchOnly(mine);
        nAllFromMe = std::min<int>(nAllFromMe, mine);
    }
    int nAllToMe = MINE_SPENDABLE;
    for (const CTxOut& txout : wtx.vout) {
        const IsMineType mine = wallet->IsMine(txout);
        fInvolvesWatchOnly |= IsWatchOnly(mine);
        nAllToMe = std::min<int>(nAllToMe, mine);
    }

    if (nAllFromMe && nAllToMe) {
        const CAmount nChange = wtx.GetChange();
        TxHistoryRecord sub(hash, nTime);
        sub.kind = KindSentToSelf;
        // Change is taken out of both sides, so the net stays nNet, which is minus the fee. With a
        // debit of 10, a credit of 9.9 and change of 4, the row has debit -6 and credit 5.9, net
        // -0.1.
        sub.debit = nChange - nDebit;
        sub.credit = nCredit - nChange;
        sub.involvesWatchOnly = fInvolvesWatchOnly;
        parts.append(sub);
    } else if (nAllFromMe) {
        // With a debit of 10, payments of 3 and 2 and change of 4.9, the fee is 0.1 and the rows
        // show -3.1 and -2. Their sum, -5.1, equals the wallet's net change.
        CAmount nFee = nDebit - wtx.GetValueOut();
        for (const CTxOut& txout : wtx.vout) {
            if (wallet->IsMine(txout) != MINE_NONE) continue; // change
            TxHistoryRecord sub(hash, nTime);
            sub.outputIndex = parts.size();
            sub.involvesWatchOnly = fInvolvesWatchOnly;
            CTxDestination dest;
            if (DestinationFromScript(txout.scriptPubKey, dest)) {
                sub.kind = KindSentToAddress;
                sub.address = CGorvaneAddress(dest).ToString();
            } else {
                sub.kind = KindSentToOther;
                sub.address = NoteOf(mapValue, "to");
            }
            CAmount nValue = txout.nValue;
            // The first payment carries the whole fee.
            if (nFee > 0) {
                nValue += nFee;
                nFee = 0;
            }
            sub.debit = -nValue;
            parts.append(sub);
        }
    } else {
        TxHistoryRecord sub(hash, nTime);
        // With foreign inputs the net cannot be assigned to single payments, so one KindOther row
        // carries it. nNet is zero or negative here, which fits the sign rule of debit.
        sub.debit = nNet;
        sub.involvesWatchOnly = fInvolvesWatchOnly;
        parts.append(sub);
    }
    return parts;
}

void TxHistoryRecord::refreshStatus(const CWalletTx& wtx)
{
    // A transaction without a known block gets the largest height, so its key sorts after those of
    // all mined ones.
    int nHeight = INT_MAX;
    const auto mi = mapBlockIndex.find(wtx.hashBlock);
    if (mi != mapBlockIndex.end() && mi->second != nullptr) nHeight = mi->second->nHeight;

    char szKey[64];
    // Zero padding makes the text order match the numeric order. A coinbase at height 210000
    // received at 1700000000 gives "0000210000-1-1700000000-000".
    snprintf(szKey, sizeof(szKey), "%010d-%01d-%010u-%03d", nHeight, wtx.IsCoinBase() ? 1 : 0, wtx.nTimeReceived,
             outputIndex);
    status.sortKey = szKey;
    status.countsForBalance = wtx.IsTrusted() && wtx.GetBlocksUntilMature() <= 0;
    status.depth = wtx.GetConfirmationDepth(true);
    status.chainHeight = chainActive.Height();
    status.lockCount = CompletedWalletLockCount();

    // Finality is judged for the next block. With the tip at 100 and a lock height of 105, openFor
    // is 5. openFor and maturesIn are not cleared under other statuses, so read each only with the
    // status it belongs to.
    if (!IsTxFinal(wtx, chainActive.Height() + 1, 0)) {
        if (wtx.nLockTime < lockTimeThreshold) {
            status.status = TxHistoryStatus::StatusOpenUntilBlock;
            status.openFor = int64_t(wtx.nLockTime) - chainActive.Height();
        } else {
            status.status = TxHistoryStatus::StatusOpenUntilDate;
            status.openFor = wtx.nLockTime;
        }
        return;
    }

    const bool fOffline =
        GetNetworkAdjustedTime() - int64_t(wtx.nTimeReceived) > offlineSeconds && wtx.GetRequestCount() == 0;
    if (kind == KindMined || kind == KindMinted || kind == KindMasternodeReward) {
        const int nUntilMature = wtx.GetBlocksUntilMature();
        const CBlockIndex* pindex;
        // Maturity is tested before the chain position, and maturesIn is set only for a reward
        // that is in the active chain and still waiting.
        if (nUntilMature <= 0) {
            status.status = TxHistoryStatus::StatusConfirmed;
        } else if (wtx.ComputeDepth(pindex) <= 0) {
            status.status = TxHistoryStatus::StatusNotAccepted;
        } else {
            status.maturesIn = nUntilMature;
            status.status = fOffline ? TxHistoryStatus::StatusNotReceivedByPeers : TxHistoryStatus::StatusImmature;
        }
        return;
    }

    if (status.depth < 0)
        status.status = TxHistoryStatus::StatusConflicted;
    else if (fOffline)
        status.status = TxHistoryStatus::StatusOffline;
    else if (status.depth == 0)
        status.status = TxHistoryStatus::StatusUnconfirmed;
    else if (status.depth < recommendedConfirmations)
        status.status = TxHistoryStatus::StatusConfirming;
    else
        status.status = TxHistoryStatus::StatusConfirmed;
}

bool TxHistoryRecord::statusNeedsRefresh() const
{
    // Compares for difference, not growth, so a chain that became shorter also triggers a refresh.
    return status.chainHeight != chainActive.Height() || status.lockCount != CompletedWalletLockCount();
}

QString TxHistoryRecord::txIdText() const
{
    return QString::fromStdString(hash.ToString());
}
