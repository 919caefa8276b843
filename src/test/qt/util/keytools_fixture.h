// The wallet model fixture for the key tools' tests: beside the test key
// (compressed) the wallet holds an uncompressed key, and a wallet model
// stands over the wallet.
#ifndef KLQ_TEST_QT_UTIL_KEYTOOLS_FIXTURE_H
#define KLQ_TEST_QT_UTIL_KEYTOOLS_FIXTURE_H

#include "qt/walletmodel.h"
#include "test/qt/util/walletmodel_fixture.h"

#include <memory>

class KeyToolsFixture : public WalletModelFixture
{
public:
    KeyToolsFixture()
    {
        {
            LOCK(wallet->cs_wallet);
            wallet->CCryptoKeyStore::AddKeyWithPubKey(uncompressed, uncompressed.GetPubKey());
        }
        model = std::make_unique<WalletModel>(wallet.get(), nullptr);
    }
    // The model goes before the wallet under it.
    ~KeyToolsFixture() { model.reset(); }

    const CKey uncompressed = FixedKey(9, false);
    std::unique_ptr<WalletModel> model;
};

#endif // KLQ_TEST_QT_UTIL_KEYTOOLS_FIXTURE_H
