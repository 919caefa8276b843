#include "qt/masternodelist.h"

#include <QLabel>
#include <QVBoxLayout>

MasternodeList::MasternodeList(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(tr("Masternodes"));
    QVBoxLayout* layout = new QVBoxLayout(this);
    QLabel* label = new QLabel(tr("The masternode list is not available in this version."), this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
}

void MasternodeList::setClientModel(ClientModel* clientModelIn) { clientModel = clientModelIn; }

void MasternodeList::setWalletModel(WalletModel* walletModelIn) { walletModel = walletModelIn; }
