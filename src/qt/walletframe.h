// The frame of the main window that holds one view per loaded wallet in a
// stack, under a page that says no wallet has been loaded, and forwards the
// window's page and wallet actions to its views.
#ifndef KLQ_QT_WALLETFRAME_H
#define KLQ_QT_WALLETFRAME_H

#include <QFrame>
#include <QMap>
#include <QString>

class ClientModel;
class GorvaneGUI;
class SendCoinsRecipient;
class WalletModel;
class WalletView;

QT_BEGIN_NAMESPACE
class QStackedWidget;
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
    // taken. The new view does not become current: selectWallet does that.
    bool addView(const QString& name, WalletModel* walletModel);
    // False when no view has that name.
    bool selectWallet(const QString& name);
    // Takes the view out of the stack without deleting it; false when no view
    // has that name.
    bool removeWallet(const QString& name);
    void removeAllViews();
    // The stack's current page when it is a wallet view, else none.
    WalletView* currentView() const;

    // False without a current view.
    bool handlePaymentRequest(const SendCoinsRecipient& recipient);

    void setOutOfSync(bool fOutOfSync);

public Q_SLOTS:
    void gotoOverviewPage();
    void gotoHistoryPage();
    void gotoMasternodePage();
    void gotoReceiveCoinsPage();
    void gotoSendCoinsPage(QString addr = QString());
    void gotoBlockExplorerPage();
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
    QStackedWidget* viewStack;
    GorvaneGUI* mainWindow;
    ClientModel* clientModel = nullptr;
    QMap<QString, WalletView*> viewsByName;
    bool outOfSync = false;
};

#endif // KLQ_QT_WALLETFRAME_H
