// The Qt table model of the wallet's transaction history: every history row
// of the wallet in one list sorted by transaction id, six columns with
// texts, icons, colours and tool tips, and the custom roles through which
// the history view, its filter, the overview page and the details read rows.
// Wallet changes arrive in node threads and are posted into the GUI thread;
// during a rescan they are held and replayed when it ends.
#ifndef KLQ_QT_TRANSACTIONTABLEMODEL_H
#define KLQ_QT_TRANSACTIONTABLEMODEL_H

#include "qt/transactionrecord.h"
#include "script/standard.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

#include <boost/signals2/connection.hpp>

#include <memory>

class CWallet;
class OptionsModel;
class QTimer;
class TransactionTablePriv;
class WalletModel;
struct TransactionTableBridge;

class TransactionTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The model the wallet model owns; the display unit comes from its
    // options model. The rows are read from the wallet at once when cs_main
    // and the wallet's lock are free, else (a model reset) once they are:
    // the GUI thread never waits for them.
    TransactionTableModel(CWallet* wallet, WalletModel* parent);
    // The same with the options model given directly (tests, benchmarks).
    TransactionTableModel(CWallet* wallet, OptionsModel* optionsModel, QObject* parent = nullptr);
    ~TransactionTableModel() override;

    enum Column {
        StatusColumn = 0,
        WatchOnlyColumn = 1,
        DateColumn = 2,
        TypeColumn = 3,
        AddressColumn = 4,
        AmountColumn = 5,
    };

    // Other classes use these numbers: keep them.
    enum Role {
        KindRole = Qt::UserRole,
        DateRole,
        WatchOnlyRole,
        WatchOnlyIconRole,
        DetailsHtmlRole,
        AddressRole,
        LabelRole,
        AmountRole,
        TxIdRole,
        TxHashRole,
        ConfirmedRole,
        AmountTextRole,
        StatusRole,
    };

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    bool isProcessingQueuedTransactions() const { return processingQueuedTransactions; }
    CWallet* getWallet() const { return wallet; }
    OptionsModel* getOptionsModel() const { return optionsModel; }

public Q_SLOTS:
    // A change of a transaction, applied in the order the changes arrive.
    // One that needs the wallet while cs_main or its lock is busy (the rows
    // of a new transaction) waits, with all behind it, and is tried again
    // every 250 ms: the GUI thread never waits for those locks here.
    void updateTransaction(const QString& hash, int status, bool showTransaction);
    // The same for a transaction whose visibility its notifier could not
    // check (a coinbase while cs_main was busy): checked here with the
    // wallet.
    void updateTransactionUnchecked(const QString& hash, int status);
    // The chain height or the completed-lock count moved: the status and
    // address columns are read again (and refreshed then).
    void updateConfirmations();
    void updateDisplayUnit();
    void updateAmountColumnTitle();
    void setProcessingQueuedTransactions(bool value) { processingQueuedTransactions = value; }

private Q_SLOTS:
    void retryPendingChanges();

private:
    CWallet* wallet;
    WalletModel* walletModel;
    OptionsModel* optionsModel;
    QStringList columns;
    TransactionTablePriv* priv;
    bool processingQueuedTransactions = false;
    // Runs while the rows or changes wait for the wallet.
    QTimer* retryTimer;

    // The wallet-signal connections and what their callbacks post through.
    std::shared_ptr<TransactionTableBridge> bridge;
    boost::signals2::connection connTransactionChanged;
    boost::signals2::connection connWalletProgress;
    // Per address text: its destination (decoding is costly, the filter
    // asks for every row) and the label as last read, shown while the
    // wallet's lock is busy.
    struct LabelEntry {
        bool fValid = false;
        CTxDestination dest;
        QString label;
    };
    mutable QHash<QString, LabelEntry> labelCache;

    void init();
    // Queues the change (visibility: hidden 0, shown 1, unchecked 2) and
    // starts the retries when it has to wait.
    void queueChange(const QString& hash, int status, int visibility);
    void subscribeToWalletSignals();
    void unsubscribeFromWalletSignals();

    QString labelOf(const QString& address) const;
    QString addressWithLabel(const std::string& address, bool tooltip) const;
    QString kindText(const TxHistoryRecord* rec) const;
    QString addressText(const TxHistoryRecord* rec, bool tooltip) const;
    QVariant addressColour(const TxHistoryRecord* rec) const;
    QString amountText(const TxHistoryRecord* rec, bool showUnconfirmed, int separators) const;
    QString statusText(const TxHistoryRecord* rec) const;
    QVariant statusDecoration(const TxHistoryRecord* rec) const;
    QVariant kindIcon(const TxHistoryRecord* rec) const;
    QVariant watchOnlyIcon(const TxHistoryRecord* rec) const;
    QString toolTipText(const TxHistoryRecord* rec) const;
    QVariant rowColour(const TxHistoryRecord* rec, int column) const;
    int displayUnit() const;

    friend class TransactionTablePriv;
};

#endif // KLQ_QT_TRANSACTIONTABLEMODEL_H
