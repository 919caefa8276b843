// The wallet model that knows nothing yet: see walletmodel.h.
#include "qt/walletmodel.h"

WalletModel::WalletModel(CWallet* walletIn, OptionsModel* optionsModelIn, QObject* parent)
    : QObject(parent), wallet(walletIn), optionsModel(optionsModelIn)
{
}

WalletModel::~WalletModel() = default;
