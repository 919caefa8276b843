// The receive page's tests: a regression-test wallet with its wallet model
// and the history of requests that the wallet model owns, a settings model,
// and a reopening of the wallet from its file as a restart does.
#ifndef KLQ_TEST_QT_UTIL_RECEIVE_FIXTURE_H
#define KLQ_TEST_QT_UTIL_RECEIVE_FIXTURE_H

#include "qt/optionsmodel.h"
#include "qt/recentrequeststablemodel.h"
#include "qt/walletmodel.h"
#include "test/qt/util/wallet_fixture.h"

#include <memory>
#include <stdexcept>
#include <string>

class ReceiveFixture
{
public:
    ReceiveFixture() : options(std::make_unique<OptionsModel>()) { OpenModels(); }
    ~ReceiveFixture() { walletModel.reset(); }
    ReceiveFixture(const ReceiveFixture&) = delete;
    ReceiveFixture& operator=(const ReceiveFixture&) = delete;

    // The models go, the wallet is read again from its file, new models come.
    void Reopen()
    {
        walletModel.reset();
        requests = nullptr;
        wallet.wallet.reset();
        wallet.wallet = std::make_unique<CWallet>("wallet.dat");
        bool fFirstRun = false;
        if (wallet.wallet->LoadWallet(fFirstRun) != WALLET_LOAD_OK) throw std::runtime_error("wallet reload failed");
        OpenModels();
    }

    // A stored request as the wallet keeps it, put in behind the models.
    void StoreRaw(const std::string& address, int64_t id, const std::string& value)
    {
        LOCK(wallet.wallet->cs_wallet);
        if (!wallet.wallet->StoreDestinationData(CGorvaneAddress(address).Get(), "rr" + std::to_string(id), value))
            throw std::runtime_error("destination data not stored");
    }
    bool HasRecord(const std::string& address, int64_t id) const
    {
        std::string value;
        LOCK(wallet.wallet->cs_wallet);
        return wallet.wallet->GetDestData(CGorvaneAddress(address).Get(), "rr" + std::to_string(id), &value);
    }

    RegtestWalletFixture wallet{10};
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> walletModel;
    // Owned by the wallet model, as its child.
    RecentRequestsTableModel* requests = nullptr;

private:
    void OpenModels()
    {
        walletModel = std::make_unique<WalletModel>(wallet.wallet.get(), options.get());
        requests = walletModel->recentRequestsModel();
    }
};

#endif // KLQ_TEST_QT_UTIL_RECEIVE_FIXTURE_H
