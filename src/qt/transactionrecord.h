// One row of the wallet's transaction history: a wallet transaction split
// into the payments it stands for, with a status that is computed again only
// when the chain height or the number of completed instant locks moved.
#ifndef KLQ_QT_TRANSACTIONRECORD_H
#define KLQ_QT_TRANSACTIONRECORD_H

#include "consensus/amount.h"
#include "util/uint256.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <string>

class CWallet;
class CWalletTx;

// The cached status of a history row.
class TxHistoryStatus
{
public:
    // Stored in filters and compared by number: keep the values.
    enum Status {
        StatusConfirmed = 0,          // 6 confirmations, or a mature reward
        StatusOpenUntilDate = 1,      // not final; the lock time is a date
        StatusOpenUntilBlock = 2,     // not final; the lock time is a height
        StatusOffline = 3,            // older than 120 s and asked for by no peer
        StatusUnconfirmed = 4,        // depth 0
        StatusConfirming = 5,         // 1 to 5 confirmations
        StatusConflicted = 6,         // depth below 0
        StatusImmature = 7,           // reward in the active chain, not mature
        StatusNotReceivedByPeers = 8, // immature reward nobody asked for
        StatusNotAccepted = 9,        // reward whose block left the active chain
    };

    // Trusted by the wallet and mature.
    bool countsForBalance = false;
    // Orders rows by block height, coinbase flag, arrival and position.
    std::string sortKey;
    // For StatusImmature: blocks until the reward matures.
    int maturesIn = 0;
    Status status = StatusOffline;
    // Confirmations with the instant-lock credit.
    int64_t depth = 0;
    // StatusOpenUntilDate: the lock time; StatusOpenUntilBlock: blocks to go.
    int64_t openFor = 0;
    // Chain height and completed-lock count when last computed; -1 (never)
    // makes the first read compute it.
    int chainHeight = -1;
    int lockCount = 0;
};

class TxHistoryRecord
{
public:
    // Stored in filters and compared by number: keep the values.
    enum Kind {
        KindOther = 0,
        KindMined = 1,
        KindMinted = 2,
        KindSentToAddress = 3,
        KindSentToOther = 4,
        KindReceivedWithAddress = 5,
        KindMasternodeReward = 6,
        KindReceivedFromOther = 7,
        KindSentToSelf = 8,
    };

    // A normal transaction with fewer confirmations is still confirming.
    static const int recommendedConfirmations = 6;
    // A transaction older than this that nobody asked for is offline.
    static const int64_t offlineSeconds = 120;
    // Lock times below this are heights, from it on Unix times.
    static const int64_t lockTimeThreshold = 500000000;

    TxHistoryRecord() = default;
    TxHistoryRecord(const uint256& hashIn, int64_t timeIn) : hash(hashIn), time(timeIn) {}

    // Whether the transaction is listed at all: every one but a coinbase
    // outside the active chain.
    static bool isVisible(const CWalletTx& wtx);
    // The rows of one wallet transaction, possibly none. cs_main and then
    // the wallet's lock held. A value outside the money range throws the
    // wallet's std::runtime_error.
    static QList<TxHistoryRecord> decompose(const CWallet* wallet, const CWalletTx& wtx);

    // Recomputes the status from wtx (the transaction of hash). cs_main and
    // the wallet's lock held.
    void refreshStatus(const CWalletTx& wtx);
    // The chain height or the completed-lock count moved since the last
    // refresh. cs_main held.
    bool statusNeedsRefresh() const;

    QString txIdText() const;
    int getOutputIndex() const { return outputIndex; }
    CAmount net() const { return credit + debit; }

    uint256 hash;
    int64_t time = 0;
    Kind kind = KindOther;
    // Base58 address, the "from" or "to" note, or empty.
    std::string address;
    // Taken from the wallet (zero or negative) and given to it.
    CAmount debit = 0;
    CAmount credit = 0;
    // How many rows of the same transaction come before this one.
    int outputIndex = 0;
    TxHistoryStatus status;
    bool involvesWatchOnly = false;
};

// The node's count of completed instant locks of wallet transactions.
int CompletedWalletLockCount();

#endif // KLQ_QT_TRANSACTIONRECORD_H
