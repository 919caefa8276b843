// The multisignature dialog: the first tab makes an m-of-n address from
// public keys or the wallet's addresses and imports one from another
// owner's redeem text; the second builds an unsigned spend of such an
// address's coins; the third signs it with the wallet's or pasted keys,
// merges the signatures already present and publishes the result.
#ifndef KLQ_QT_MULTISIGDIALOG_H
#define KLQ_QT_MULTISIGDIALOG_H

#include "consensus/amount.h"
#include "consensus/transaction.h"
#include "script/script.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class CCoinsViewCache;
class QHBoxLayout;
class QLayout;
class WalletModel;

namespace Ui
{
class MultisigDialog;
}

class MultisigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MultisigDialog(QWidget* parent = nullptr);
    ~MultisigDialog() override;

    void setModel(WalletModel* model);

    // The fee-rate bound of the signed size: 50 pushes of 9 bytes for each
    // required signature and key, per input.
    static constexpr int PLACEHOLDER_PUSHES_PER_ITEM = 50;
    // The flags every input is verified with.
    static constexpr unsigned int VERIFY_FLAGS = 0xd7;

public Q_SLOTS:
    // 0 create, 1 spend, 2 sign; shows the dialog.
    void showTab(int index);
    // The sum and count of the selected outputs that are still unspent.
    void updateCoinControl(CAmount amount, unsigned int quantity);

private Q_SLOTS:
    void deleteFrame();
    void pasteText();
    void addressBookButtonReceiving();

    void on_addAddressButton_clicked();
    void on_addMultisigButton_clicked();
    void on_importAddressButton_clicked();

    void on_addInputButton_clicked();
    void on_pushButtonCoinControl_clicked();
    void on_addDestinationButton_clicked();
    void on_createButton_clicked();

    void on_addPrivKeyButton_clicked();
    void on_signButton_clicked();
    void commitMultisigTx();

private:
    Ui::MultisigDialog* ui;
    WalletModel* model = nullptr;
    CMutableTransaction workTx;
    bool inputsAreaHidden = true;
    bool keysAreaHidden = true;

    // Every change of the working transaction goes through here, so the
    // commit button never publishes a transaction no sign press approved.
    void replaceWorkTx(const CMutableTransaction& tx);

    bool composeRedeemScript(int m, std::vector<std::string> keys, CScript& redeemOut, std::string& errorOut);
    bool registerMultisigAddress(int m, const std::vector<std::string>& keys);
    // Rescans the chain for the wallet and offers its unconfirmed
    // transactions again, off the GUI thread while the GUI keeps drawing
    // the wallet's progress.
    void rescanAfterImport();

    bool assembleSpend(std::vector<CTxIn> inputs, std::vector<CTxOut> outputs, std::string& feeOut,
                       std::string& errorOut);
    // A cache holding the coins of the transactions the inputs spend, as the
    // chain tip and the memory pool see them.
    static std::unique_ptr<CCoinsViewCache> inputsCoinsView(const std::vector<CTxIn>& inputs);
    void refreshCoinControlLabels();

    bool inputsAllVerify(const CMutableTransaction& tx) const;
    bool signInputs(CMutableTransaction& tx, std::string& errorOut, QLayout* keys);
    QString signingReport(bool complete, const CMutableTransaction& tx);
    void wipeKeyRows();

    // A new frame at the end of a list, with its horizontal layout and,
    // when named, the layout inside that which holds its children.
    QHBoxLayout* newFrame(const char* name, QLayout* list, const char* frameLayoutName, const char* innerLayoutName);
};

#endif // KLQ_QT_MULTISIGDIALOG_H
