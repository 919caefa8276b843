/*
 * Turns a wallet key into BIP 38 text on one tab, and such text back into a key on the other, with
 * an optional import into the wallet. Encrypting checks the passphrase and address, unlocks the
 * wallet, fetches the key and shows the encrypted text. Decrypting stores its result in
 * decryptedKey, which is the state that links it to a later import: the import takes the key from
 * there, not from the hex on screen. The import then adds the key and rescans from the genesis
 * block. Both run in the GUI thread, so a busy cursor is shown meanwhile.
 */
#include "qt/bip38tooldialog.h"

#include "chain/main.h"
#include "qt/addressbookpage.h"
#include "qt/addresstablemodel.h"
#include "qt/guiutil.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "script/pubkey.h"
#include "util/allocators.h"
#include "wallet/bip38.h"
#include "wallet/wallet.h"

#include <ui_bip38tooldialog.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QEvent>
#include <QLineEdit>

#include <openssl/crypto.h>

#include <string>

const QString passphraseSymbolChars = QStringLiteral("\"@!#$%&'()*+,-./:;<=>?`{|}~^_[]\\");
// Built from passphraseSymbolChars, so it has to stay below it: globals in one source file are
// initialised in the order they are defined.
const QString passphraseAllowedChars =
    QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") + passphraseSymbolChars;

// Stops at the first refused character: "ab c" returns false with the space in offending. On
// success offending is left untouched.
bool isValidPassphrase(const QString& passphrase, QChar& offending)
{
    for (const QChar c : passphrase) {
        if (!passphraseAllowedChars.contains(c, Qt::CaseSensitive)) {
            offending = c;
            return false;
        }
    }
    return true;
}

namespace
{
void ShowStatus(QLabel* label, bool fOk, const QString& text)
{
    label->setStyleSheet(fOk ? "QLabel { color: green; }" : "QLabel { color: red; }");
    label->setText(text);
}

// Overwrites and empties an edit; setText also drops its undo history,
// which holds what was typed.
void WipeEdit(QLineEdit* edit)
{
    edit->setText(QString(edit->text().size(), QChar(' ')));
    edit->clear();
}

// The edit's text as UTF-8 in locked memory; the edit is wiped, and so is
// the one plain copy on the way.
SecureString TakeSecret(QLineEdit* edit)
{
    QByteArray utf8 = edit->text().toUtf8();
    SecureString secret(utf8.constData(), static_cast<size_t>(utf8.size()));
    // OPENSSL_cleanse rather than memset, since a compiler may drop a plain write to a buffer that
    // is about to be destroyed. It has to follow the copy into secret.
    if (!utf8.isEmpty()) OPENSSL_cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
    WipeEdit(edit);
    return secret;
}

// The secret as lower-case hex, written straight into the text the field
// shows, so that no other copy of it is left in freed memory.
QString SecretHex(const CKeyingMaterial& vchSecret)
{
    static const char digits[] = "0123456789abcdef";
    // Left uninitialised because the loop writes each position: 32 bytes give 64 characters. A
    // byte 0xA7 at index 1 puts 'a' at position 2 and '7' at position 3.
    QString hex(static_cast<int>(vchSecret.size() * 2), Qt::Uninitialized);
    for (size_t i = 0; i < vchSecret.size(); ++i) {
        hex[static_cast<int>(2 * i)] = QLatin1Char(digits[vchSecret[i] >> 4]);
        hex[static_cast<int>(2 * i + 1)] = QLatin1Char(digits[vchSecret[i] & 15]);
    }
    return hex;
}

// The busy cursor for work that holds the GUI thread.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack. A copy would restore once more than was set and take
    // away a cursor set by someone else.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
} // namespace

Bip38ToolDialog::Bip38ToolDialog(QWidget* parent) : QDialog(parent), ui(new Ui::Bip38ToolDialog)
{
    // setupUi also connects the slots by name: on_clearButton_ENC_clicked belongs to the widget
    // clearButton_ENC. Renaming either one alone silently breaks the button.
    ui->setupUi(this);
    setStyleSheet(GUIUtil::readStyleSheet());
    // A closed tool takes its fields with it.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->decryptedKeyOut_DEC->setPlaceholderText(tr("Click \"Decrypt Key\" to compute key"));

    GUIUtil::prepareAddressEdit(ui->addressIn_ENC, this);

    ui->addressIn_ENC->installEventFilter(this);
    ui->passphraseIn_ENC->installEventFilter(this);
    ui->encryptedKeyOut_ENC->installEventFilter(this);
    ui->encryptedKeyIn_DEC->installEventFilter(this);
    ui->passphraseIn_DEC->installEventFilter(this);
    ui->decryptedKeyOut_DEC->installEventFilter(this);
}

Bip38ToolDialog::~Bip38ToolDialog()
{
    // Must come before ui is deleted, as the edits are reached through it.
    wipeSecrets();
    delete ui;
}

void Bip38ToolDialog::wipeDecryptedKey()
{
    // A default CKey is invalid, which makes the import refuse until the next successful
    // decryption.
    decryptedKey = CKey();
    WipeEdit(ui->decryptedKeyOut_DEC);
}

void Bip38ToolDialog::wipeSecrets()
{
    wipeDecryptedKey();
    WipeEdit(ui->passphraseIn_ENC);
    WipeEdit(ui->passphraseIn_DEC);
}

void Bip38ToolDialog::done(int result)
{
    // Wiped first, because closing through the base class leads to the dialog's deletion.
    wipeSecrets();
    QDialog::done(result);
}

void Bip38ToolDialog::closeEvent(QCloseEvent* event)
{
    // For a visible dialog the base class goes on to reject() and so to done(), which wipes again;
    // the second pass finds the fields already empty.
    wipeSecrets();
    QDialog::closeEvent(event);
}

void Bip38ToolDialog::setModel(WalletModel* modelIn) { model = modelIn; }

void Bip38ToolDialog::selectEncryptTab(bool fShow)
{
    // Tab 0 encrypts and tab 1 decrypts; eventFilter relies on the same numbers.
    ui->tabWidget->setCurrentIndex(0);
    if (fShow) show();
}

void Bip38ToolDialog::selectDecryptTab(bool fShow)
{
    ui->tabWidget->setCurrentIndex(1);
    if (fShow) show();
}

void Bip38ToolDialog::setEncryptAddress(const QString& address)
{
    ui->addressIn_ENC->setText(address);
    ui->passphraseIn_ENC->setFocus();
}

void Bip38ToolDialog::setDecryptKey(const QString& key)
{
    ui->encryptedKeyIn_DEC->setText(key);
    ui->passphraseIn_DEC->setFocus();
}

void Bip38ToolDialog::on_addressBookButton_ENC_clicked()
{
    if (!model || !model->addressTableModel()) return;
    AddressBookPage dlg(AddressBookPage::Select, AddressBookPage::ReceivingTab, this);
    dlg.setModel(model->addressTableModel());
    if (dlg.exec()) setEncryptAddress(dlg.returnValue());
}

void Bip38ToolDialog::on_pasteButton_ENC_clicked() { setEncryptAddress(QApplication::clipboard()->text()); }

void Bip38ToolDialog::on_encryptKeyButton_ENC_clicked()
{
    if (!model) return;

    QChar offending;
    if (!isValidPassphrase(ui->passphraseIn_ENC->text(), offending)) {
        WipeEdit(ui->passphraseIn_ENC);
        // A character that prints as nothing is named instead.
        QString strOffending(offending);
        // For example, a zero width space is reported as U+200B, while a printable letter such as
        // é appears as itself.
        if (offending == QChar(' '))
            strOffending = tr("space");
        else if (!offending.isPrint())
            strOffending = QString("U+%1").arg(offending.unicode(), 4, 16, QChar('0')).toUpper();
        ShowStatus(ui->statusLabel_ENC, false,
                   tr("The entered passphrase is invalid. ") + strOffending + tr(" is not valid") + QString(" ") +
                       tr("Allowed: 0-9,a-z,A-Z,") + passphraseSymbolChars);
        return;
    }
    // The edit is emptied here, so any refusal further down means typing the passphrase again.
    const SecureString passphrase = TakeSecret(ui->passphraseIn_ENC);

    const CGorvaneAddress addr(ui->addressIn_ENC->text().toStdString());
    if (!addr.IsValid()) {
        ShowStatus(ui->statusLabel_ENC, false,
                   tr("The entered address is invalid.") + QString(" ") + tr("Please check the address and try again."));
        return;
    }
    CKeyID keyID;
    if (!addr.GetKeyID(keyID)) {
        ui->addressIn_ENC->setValid(false);
        ShowStatus(ui->statusLabel_ENC, false,
                   tr("The entered address does not refer to a key.") + QString(" ") +
                       tr("Please check the address and try again."));
        return;
    }

    // A named local lives until the method returns, past the GetKey call; a temporary would end on
    // this line.
    const WalletUnlockScope unlock(model->acquireUnlock(true));
    if (!unlock.isValid()) {
        ShowStatus(ui->statusLabel_ENC, false, tr("Wallet unlock was cancelled."));
        return;
    }

    CKey key;
    if (!model->getWallet()->GetKey(keyID, key)) {
        ShowStatus(ui->statusLabel_ENC, false, tr("Private key for the entered address is not available."));
        return;
    }

    // scrypt holds the GUI thread for a while.
    const BusyCursor busy;
    const CKeyingMaterial vchSecret(key.begin(), key.end());
    // BIP 38 salts the encryption with a hash of the address, so the address has to be the one
    // that belongs to this key in this compression form.
    ui->encryptedKeyOut_ENC->setText(
        QString::fromStdString(Bip38Encrypt(addr.ToString(), passphrase, vchSecret, key.IsCompressed())));
}

void Bip38ToolDialog::on_copyKeyButton_ENC_clicked() { GUIUtil::copyToClipboard(ui->encryptedKeyOut_ENC->text()); }

void Bip38ToolDialog::on_clearButton_ENC_clicked()
{
    ui->addressIn_ENC->clear();
    WipeEdit(ui->passphraseIn_ENC);
    ui->encryptedKeyOut_ENC->clear();
    ui->statusLabel_ENC->clear();
    ui->addressIn_ENC->setFocus();
}

void Bip38ToolDialog::on_decryptKeyButton_DEC_clicked()
{
    // Unlike on the encrypt tab, the characters are not checked against the allowed set, so a text
    // protected elsewhere with other characters can still be tried.
    const SecureString passphrase = TakeSecret(ui->passphraseIn_DEC);
    const std::string strKey = ui->encryptedKeyIn_DEC->text().toStdString();

    CKeyingMaterial vchSecret;
    bool fCompressed = false;
    bool fDecrypted;
    {
        const BusyCursor busy;
        // A secret of any length but 32 bytes counts as a failure. Failing here leaves the key and
        // address of an earlier decryption in place.
        fDecrypted = Bip38Decrypt(passphrase, strKey, vchSecret, fCompressed) && vchSecret.size() == 32;
    }
    if (!fDecrypted) {
        ShowStatus(ui->statusLabel_DEC, false,
                   tr("Failed to decrypt.") + QString(" ") + tr("Please check the key and passphrase and try again."));
        return;
    }

    // The compression flag matters: the same 32 bytes give a different public key encoding, and so
    // a different address, with and without it.
    decryptedKey.Set(vchSecret.begin(), vchSecret.end(), fCompressed);
    if (!decryptedKey.IsValid()) {
        // Bytes out of the curve's range make no key; nothing earlier stays.
        wipeDecryptedKey();
        ui->addressOut_DEC->clear();
        ShowStatus(ui->statusLabel_DEC, false, tr("The decrypted key is not a valid private key."));
        return;
    }
    const CGorvaneAddress address(decryptedKey.GetPubKey().GetID());
    ui->decryptedKeyOut_DEC->setText(SecretHex(vchSecret));
    ui->addressOut_DEC->setText(QString::fromStdString(address.ToString()));
}

void Bip38ToolDialog::on_importAddressButton_DEC_clicked()
{
    if (!model) return;

    const WalletUnlockScope unlock(model->acquireUnlock(true));
    if (!unlock.isValid()) {
        ShowStatus(ui->statusLabel_DEC, false, tr("Wallet unlock was cancelled."));
        return;
    }

    const CGorvaneAddress address(ui->addressOut_DEC->text().toStdString());
    // The key held must be the one whose address is shown. IsValid comes before GetPubKey, which
    // needs a valid key; after Clear the address may still be shown, but the check fails here.
    const bool fValid = address.IsValid() && decryptedKey.IsValid() &&
                        CGorvaneAddress(decryptedKey.GetPubKey().GetID()).ToString() == address.ToString();
    if (!fValid) {
        ShowStatus(ui->statusLabel_DEC, false, tr("Data Not Valid.") + QString(" ") + tr("Please try again."));
        return;
    }

    ShowStatus(ui->statusLabel_DEC, false, tr("Please wait while key is imported"));
    // The work below blocks the event loop, so without an immediate repaint the message would not
    // appear until it was over.
    ui->statusLabel_DEC->repaint();
    const BusyCursor busy;

    // The key is used once: whatever the outcome, it is gone afterwards.
    const CKey key = decryptedKey;
    wipeDecryptedKey();
    const CPubKey pubkey = key.GetPubKey();
    const CKeyID keyID = pubkey.GetID();
    CWallet* wallet = model->getWallet();

    wallet->MarkDirty();
    // Checked before the address book is touched, so an address the wallet already has keeps its
    // label.
    if (wallet->HaveKey(keyID)) {
        ShowStatus(ui->statusLabel_DEC, false, tr("Key Already Held By Wallet"));
        return;
    }
    wallet->SetAddressBook(keyID, "", "receive");
    {
        // The map is accessed directly, not through a wallet method, so the lock is taken here.
        // The index operator creates the entry for a new key.
        LOCK(wallet->cs_wallet);
        // 1, not 0: the wallet reads 0 as no creation time at all.
        wallet->mapKeyMetadata[keyID].nCreateTime = 1;
    }
    if (!wallet->AddKeyWithPubKey(key, pubkey)) {
        ShowStatus(ui->statusLabel_DEC, false, tr("Error Adding Key To Wallet"));
        return;
    }
    {
        LOCK(wallet->cs_wallet);
        // The key's age is unknown, so the wallet's first key time is put before that of any
        // block.
        wallet->nFirstKeyTime = 1;
    }
    const CBlockIndex* pindexStart;
    {
        LOCK(cs_main);
        pindexStart = chainActive.Genesis();
    }
    // Only a negative result is a failure, and the key stays in the wallet even then.
    if (wallet->RescanChain(pindexStart, true) < 0) {
        ShowStatus(ui->statusLabel_DEC, false,
                   tr("The key was added, but the rescan stopped at a block that cannot be read."));
        return;
    }
    ShowStatus(ui->statusLabel_DEC, true, tr("Successfully Added Private Key To Wallet"));
}

void Bip38ToolDialog::on_clearButton_DEC_clicked()
{
    ui->encryptedKeyIn_DEC->clear();
    wipeDecryptedKey();
    WipeEdit(ui->passphraseIn_DEC);
    ui->statusLabel_DEC->clear();
    ui->encryptedKeyIn_DEC->setFocus();
}

bool Bip38ToolDialog::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
        if (ui->tabWidget->currentIndex() == 0) {
            ui->statusLabel_ENC->clear();
            // Returning true keeps the event from the edit, whose own handling of the click would
            // replace the full selection with a cursor position.
            if (object == ui->encryptedKeyOut_ENC) {
                ui->encryptedKeyOut_ENC->selectAll();
                return true;
            }
        } else if (ui->tabWidget->currentIndex() == 1) {
            ui->statusLabel_DEC->clear();
        }
    }
    return QDialog::eventFilter(object, event);
}
