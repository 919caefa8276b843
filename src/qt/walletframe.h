// The frame of the main window that holds one view per loaded wallet. This
// version has no views to make: it says that no wallet has been loaded and
// answers every request as a frame without views does.
#ifndef KLQ_QT_WALLETFRAME_H
#define KLQ_QT_WALLETFRAME_H

#include <QFrame>
#include <QString>

class ClientModel;
class GorvaneGUI;
class SendCoinsRecipient;
class WalletModel;

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

class WalletFrame : public QFrame
{
    Q_OBJECT

public:
    // The window is kept to wire each new view's signals to it.
    explicit WalletFrame(GorvaneGUI* gui);
    ~WalletFrame() override;

    void setClientModel(ClientModel* clientModel);

    // False when there is no client model yet, no model or the name is
    // taken, and here also whenever no view can be made.
    bool addView(const QString& name, WalletModel* walletModel);
    // False when no view has that name.
    bool selectWallet(const QString& name);
    void removeAllViews();

    // False without a current view.
    bool handlePaymentRequest(const SendCoinsRecipient& recipient);

    void setOutOfSync(bool fOutOfSync);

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

    void encryptWallet(bool status);
    void backupWallet();
    void changePassphrase();
    void unlockWallet();
    void lockWallet();
    void toggleLockWallet();

    void usedSendingAddresses();
    void usedReceivingAddresses();

private:
    GorvaneGUI* gui;
    ClientModel* clientModel = nullptr;
    QLabel* noWallet;
};

#endif // KLQ_QT_WALLETFRAME_H
