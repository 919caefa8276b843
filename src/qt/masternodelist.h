// The masternode page. This version lists no masternodes: it only keeps
// its models.
#ifndef KLQ_QT_MASTERNODELIST_H
#define KLQ_QT_MASTERNODELIST_H

#include <QWidget>
#include <QString>

class ClientModel;
class WalletModel;

class MasternodeList : public QWidget
{
    Q_OBJECT

public:
    explicit MasternodeList(QWidget* parent = nullptr);

    void setClientModel(ClientModel* clientModel);
    void setWalletModel(WalletModel* walletModel);

private:
    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
};

#endif // KLQ_QT_MASTERNODELIST_H
