// The wallet model shared by the wallet's windows. This version only holds
// the wallet and the settings model it was made for; it reports nothing and
// sends nothing, so coinsSent is never emitted.
#ifndef KLQ_QT_WALLETMODEL_H
#define KLQ_QT_WALLETMODEL_H

#include "qt/sendcoinsrecipient.h"

#include <QByteArray>
#include <QObject>

class CWallet;
class OptionsModel;

// The int of encryptionStatusChanged.
enum WalletCryptState {
    Unencrypted = 0,
    Locked = 1,
    Unlocked = 2,
    UnlockedForStakingOnly = 3,
};

class WalletModel : public QObject
{
    Q_OBJECT

public:
    WalletModel(CWallet* wallet, OptionsModel* optionsModel, QObject* parent = nullptr);
    ~WalletModel() override;

    CWallet* getWallet() const { return wallet; }
    OptionsModel* getOptionsModel() const { return optionsModel; }

Q_SIGNALS:
    // A payment to a payment request was committed.
    void coinsSent(CWallet* wallet, SendCoinsRecipient recipient, QByteArray transaction);

private:
    CWallet* wallet;
    OptionsModel* optionsModel;
};

#endif // KLQ_QT_WALLETMODEL_H
