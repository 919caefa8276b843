// The pages of one wallet in a stack: overview, history, receive, send,
// block explorer and, when the settings enable it, the masternode list. The
// view hands its models to the pages, opens the wallet's dialogs, shows the
// wallet's progress and announces each new history row to the main window.
#ifndef KLQ_QT_WALLETVIEW_H
#define KLQ_QT_WALLETVIEW_H

#include "consensus/amount.h"

#include <QModelIndex>
#include <QStackedWidget>
#include <QString>

class BlockExplorer;
class ClientModel;
class GorvaneGUI;
class MasternodeList;
class OverviewPage;
class ReceiveCoinsDialog;
class SendCoinsDialog;
class SendCoinsRecipient;
class TransactionView;
class WalletModel;

QT_BEGIN_NAMESPACE
class QLabel;
class QProgressDialog;
QT_END_NAMESPACE

class WalletView : public QStackedWidget
{
    Q_OBJECT

public:
    explicit WalletView(QWidget* parent);
    // The progress dialog has no parent: an open one goes with the view.
    ~WalletView() override;

    // Wires the view's signals to the window's slots; none leaves them
    // unconnected.
    void setGorvaneGUI(GorvaneGUI* gui);
    void setClientModel(ClientModel* clientModel);
    void setWalletModel(WalletModel* walletModel);

    bool handlePaymentRequest(const SendCoinsRecipient& recipient);
    void showOutOfSyncWarning(bool fShow);

Q_SIGNALS:
    void showNormalIfMinimized();
    void message(const QString& title, const QString& message, unsigned int style);
    void encryptionStatusChanged(int status);
    void incomingTransaction(const QString& date, int unit, const CAmount& amount, const QString& type,
                             const QString& address);

public Q_SLOTS:
    void gotoOverviewPage();
    void gotoHistoryPage();
    void gotoMasternodePage();
    void gotoBlockExplorerPage();
    void gotoReceiveCoinsPage();
    void gotoSendCoinsPage(QString addr = QString());
    void gotoSignMessageTab(QString addr = QString());
    void gotoVerifyMessageTab(QString addr = QString());
    void gotoMultiSendDialog();
    // 0 create, 1 spend, 2 sign.
    void gotoMultisigDialog(int index);
    void gotoBip38Tool();

    // Announces the first of the inserted history rows.
    void processNewTransaction(const QModelIndex& parent, int start, int end);
    void encryptWallet(bool status);
    void backupWallet();
    void changePassphrase();
    void unlockWallet();
    void lockWallet();
    void toggleLockWallet();
    void usedSendingAddresses();
    void usedReceivingAddresses();
    void updateEncryptionStatus();
    // 0 opens the progress dialog, 100 closes it, other values advance it.
    void showProgress(const QString& title, int nProgress);
    void trxAmount(QString amount);

private:
    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;

    OverviewPage* overviewPage;
    QWidget* historyPage;
    ReceiveCoinsDialog* receivePage;
    SendCoinsDialog* sendPage;
    BlockExplorer* explorerPage;
    // Only when the settings enabled the masternode page at construction.
    MasternodeList* masternodePage = nullptr;

    TransactionView* historyView;
    QProgressDialog* progressDialog = nullptr;
    QLabel* selectedSum;

    void buildHistoryPage();
    void runPassphraseDialog(int mode);
};

#endif // KLQ_QT_WALLETVIEW_H
