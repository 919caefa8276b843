#include "qt/signverifymessagedialog.h"

#include "chain/main.h"
#include "qt/addressbookpage.h"
#include "qt/addresstablemodel.h"
#include "qt/guiutil.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "script/key.h"
#include "script/pubkey.h"
#include "util/utilstrencodings.h"
#include "wallet/wallet.h"

#include <ui_signverifymessagedialog.h>

#include <QApplication>
#include <QClipboard>
#include <QEvent>

#include <string>
#include <vector>

namespace
{
void ShowStatus(QLabel* label, bool fOk, const QString& text)
{
    label->setStyleSheet(fOk ? "QLabel { color: green; }" : "QLabel { color: red; }");
    label->setText(text);
}

QString NoBreak(const QString& text) { return QString("<nobr>") + text + QString("</nobr>"); }
} // namespace

SignVerifyMessageDialog::SignVerifyMessageDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::SignVerifyMessageDialog)
{
    ui->setupUi(this);
    setStyleSheet(GUIUtil::readStyleSheet());
    ui->signatureOut_SM->setPlaceholderText(tr("Click \"Sign Message\" to generate signature"));

    GUIUtil::prepareAddressEdit(ui->addressIn_SM, this);
    GUIUtil::prepareAddressEdit(ui->addressIn_VM, this);

    ui->addressIn_SM->installEventFilter(this);
    ui->messageIn_SM->installEventFilter(this);
    ui->signatureOut_SM->installEventFilter(this);
    ui->addressIn_VM->installEventFilter(this);
    ui->messageIn_VM->installEventFilter(this);
    ui->signatureIn_VM->installEventFilter(this);

    ui->signatureOut_SM->setFont(GUIUtil::monospaceFont());
    ui->signatureIn_VM->setFont(GUIUtil::monospaceFont());
}

SignVerifyMessageDialog::~SignVerifyMessageDialog() { delete ui; }

void SignVerifyMessageDialog::setModel(WalletModel* modelIn) { model = modelIn; }

void SignVerifyMessageDialog::selectSignTab(bool fShow)
{
    ui->tabWidget->setCurrentIndex(0);
    if (fShow) show();
}

void SignVerifyMessageDialog::selectVerifyTab(bool fShow)
{
    ui->tabWidget->setCurrentIndex(1);
    if (fShow) show();
}

void SignVerifyMessageDialog::setSignAddress(const QString& address)
{
    ui->addressIn_SM->setText(address);
    ui->messageIn_SM->setFocus();
}

void SignVerifyMessageDialog::setVerifyAddress(const QString& address)
{
    ui->addressIn_VM->setText(address);
    ui->messageIn_VM->setFocus();
}

bool SignVerifyMessageDialog::readKeyAddress(QValidatedLineEdit* edit, QLabel* status, CKeyID& keyID)
{
    const CGorvaneAddress addr(edit->text().toStdString());
    if (!addr.IsValid()) {
        ShowStatus(status, false,
                   tr("The entered address is invalid.") + QString(" ") + tr("Please check the address and try again."));
        return false;
    }
    if (!addr.GetKeyID(keyID)) {
        edit->setValid(false);
        ShowStatus(status, false,
                   tr("The entered address does not refer to a key.") + QString(" ") +
                       tr("Please check the address and try again."));
        return false;
    }
    return true;
}

void SignVerifyMessageDialog::on_addressBookButton_SM_clicked()
{
    if (!model || !model->addressTableModel()) return;
    AddressBookPage dlg(AddressBookPage::Select, AddressBookPage::ReceivingTab, this);
    dlg.setModel(model->addressTableModel());
    if (dlg.exec()) setSignAddress(dlg.returnValue());
}

void SignVerifyMessageDialog::on_pasteButton_SM_clicked() { setSignAddress(QApplication::clipboard()->text()); }

void SignVerifyMessageDialog::on_signMessageButton_SM_clicked()
{
    if (!model) return;

    // No earlier signature stays visible after a failure.
    ui->signatureOut_SM->clear();

    CKeyID keyID;
    if (!readKeyAddress(ui->addressIn_SM, ui->statusLabel_SM, keyID)) return;

    const WalletUnlockScope unlock(model->acquireUnlock(true));
    if (!unlock.isValid()) {
        ShowStatus(ui->statusLabel_SM, false, tr("Wallet unlock was cancelled."));
        return;
    }

    // The key's bytes are pinned while it lives and wiped when it goes.
    CKey key;
    if (!model->getWallet()->GetKey(keyID, key)) {
        ShowStatus(ui->statusLabel_SM, false, tr("Private key for the entered address is not available."));
        return;
    }

    std::vector<unsigned char> vchSig;
    if (!key.SignCompact(SignedMessageHash(ui->messageIn_SM->document()->toPlainText().toStdString()), vchSig)) {
        ShowStatus(ui->statusLabel_SM, false, NoBreak(tr("Message signing failed.")));
        return;
    }

    ShowStatus(ui->statusLabel_SM, true, NoBreak(tr("Message signed.")));
    ui->signatureOut_SM->setText(QString::fromStdString(Base64Encode(vchSig.data(), vchSig.size())));
}

void SignVerifyMessageDialog::on_copySignatureButton_SM_clicked()
{
    GUIUtil::copyToClipboard(ui->signatureOut_SM->text());
}

void SignVerifyMessageDialog::on_clearButton_SM_clicked()
{
    ui->addressIn_SM->clear();
    ui->messageIn_SM->clear();
    ui->signatureOut_SM->clear();
    ui->statusLabel_SM->clear();
    ui->addressIn_SM->setFocus();
}

void SignVerifyMessageDialog::on_addressBookButton_VM_clicked()
{
    if (!model || !model->addressTableModel()) return;
    AddressBookPage dlg(AddressBookPage::Select, AddressBookPage::SendingTab, this);
    dlg.setModel(model->addressTableModel());
    if (dlg.exec()) setVerifyAddress(dlg.returnValue());
}

void SignVerifyMessageDialog::on_verifyMessageButton_VM_clicked()
{
    CKeyID keyID;
    if (!readKeyAddress(ui->addressIn_VM, ui->statusLabel_VM, keyID)) return;
    const CGorvaneAddress addr(ui->addressIn_VM->text().toStdString());

    bool fInvalid = false;
    const std::string strSig = ui->signatureIn_VM->text().toStdString();
    const std::vector<unsigned char> vchSig = Base64Decode(strSig.c_str(), &fInvalid);
    if (fInvalid) {
        ui->signatureIn_VM->setValid(false);
        ShowStatus(ui->statusLabel_VM, false,
                   tr("The signature could not be decoded.") + QString(" ") +
                       tr("Please check the signature and try again."));
        return;
    }

    CPubKey pubkey;
    if (!pubkey.RecoverFromCompactSig(SignedMessageHash(ui->messageIn_VM->document()->toPlainText().toStdString()),
                                      vchSig)) {
        ui->signatureIn_VM->setValid(false);
        ShowStatus(ui->statusLabel_VM, false,
                   tr("The signature did not match the message digest.") + QString(" ") +
                       tr("Please check the signature and try again."));
        return;
    }

    if (CGorvaneAddress(pubkey.GetID()).CompareTo(addr) != 0) {
        ShowStatus(ui->statusLabel_VM, false, NoBreak(tr("Message verification failed.")));
        return;
    }
    ShowStatus(ui->statusLabel_VM, true, NoBreak(tr("Message verified.")));
}

void SignVerifyMessageDialog::on_clearButton_VM_clicked()
{
    ui->addressIn_VM->clear();
    ui->signatureIn_VM->clear();
    ui->messageIn_VM->clear();
    ui->statusLabel_VM->clear();
    ui->addressIn_VM->setFocus();
}

bool SignVerifyMessageDialog::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
        if (ui->tabWidget->currentIndex() == 0) {
            ui->statusLabel_SM->clear();
            if (object == ui->signatureOut_SM) {
                ui->signatureOut_SM->selectAll();
                return true;
            }
        } else if (ui->tabWidget->currentIndex() == 1) {
            ui->statusLabel_VM->clear();
        }
    }
    return QDialog::eventFilter(object, event);
}
