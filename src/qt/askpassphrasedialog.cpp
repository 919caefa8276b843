// AskPassphraseDialog (see askpassphrasedialog.h).
#include "qt/askpassphrasedialog.h"

#include "qt/guiutil.h"
#include "qt/walletmodel.h"
#include "util/allocators.h"

#include <ui_askpassphrasedialog.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <openssl/crypto.h>

namespace
{
// The edit's text as UTF-8 in locked memory. The one plain copy, the UTF-8
// bytes on the way, is wiped before it is freed.
SecureString ReadPassphrase(const QLineEdit* edit)
{
    SecureString passphrase;
    // Taking the room at once spares an ASCII passphrase of the permitted length from
    // reallocation. The edit's limit counts characters and this counts bytes, so other text can
    // still make the string grow.
    passphrase.reserve(AskPassphraseDialog::PassphraseMaxLength);
    QByteArray utf8 = edit->text().toUtf8();
    passphrase.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
    // The array is not shared, so data() gives the very bytes that were read above rather than a
    // detached copy.
    if (!utf8.isEmpty()) OPENSSL_cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
    return passphrase;
}
} // namespace

AskPassphraseDialog::AskPassphraseDialog(Mode modeIn, QWidget* parent, WalletModel* modelIn)
    : QDialog(parent), ui(new Ui::AskPassphraseDialog), mode(modeIn), model(modelIn), fCapsLock(false)
{
    ui->setupUi(this);
    GUIUtil::applyStyleSheet(this);

    // Set on all three edits whatever the mode. The event filter is what lets the dialog watch
    // typed letters for Caps Lock.
    for (QLineEdit* edit : {ui->passEdit1, ui->passEdit2, ui->passEdit3}) {
        edit->setMinimumSize(edit->sizeHint());
        edit->setMaxLength(PassphraseMaxLength);
        edit->installEventFilter(this);
    }

    const QString unlockText = tr("This operation needs your wallet passphrase to unlock the wallet.");
    // The first edit is for the current passphrase, the second and third for the new one and its
    // repetition. Each mode hides those it does not need, and accept and textChanged must agree
    // with this choice.
    switch (mode) {
    case Encrypt:
        ui->warningLabel->setText(tr("Enter the new passphrase to the wallet.<br/>Please use a passphrase of "
                                     "<b>ten or more random characters</b>, or <b>eight or more words</b>."));
        ui->passLabel1->hide();
        ui->passEdit1->hide();
        setWindowTitle(tr("Encrypt wallet"));
        break;
    case UnlockWithStakingOption:
    case Unlock:
        ui->warningLabel->setText(unlockText);
        ui->passLabel2->hide();
        ui->passEdit2->hide();
        ui->passLabel3->hide();
        ui->passEdit3->hide();
        if (mode == UnlockWithStakingOption) ui->stakingCheckBox->show();
        setWindowTitle(tr("Unlock wallet"));
        break;
    case ChangePassphrase:
        ui->warningLabel->setText(tr("Enter the old and new passphrase to the wallet."));
        setWindowTitle(tr("Change passphrase"));
        break;
    case Decrypt:
        ui->warningLabel->setText(tr("This operation needs your wallet passphrase to decrypt the wallet."));
        ui->passLabel2->hide();
        ui->passEdit2->hide();
        ui->passLabel3->hide();
        ui->passEdit3->hide();
        setWindowTitle(tr("Decrypt wallet"));
        break;
    }
    // Hidden outside the staking-option mode, but Unlock passes it on too.
    ui->stakingCheckBox->setChecked(model && model->isStakingOnlyUnlocked());

    // Called once by hand so that OK starts out disabled; the edits are still empty and have sent
    // no signal.
    textChanged();
    for (QLineEdit* edit : {ui->passEdit1, ui->passEdit2, ui->passEdit3})
        connect(edit, &QLineEdit::textChanged, this, &AskPassphraseDialog::textChanged);
}

AskPassphraseDialog::~AskPassphraseDialog()
{
    // Must come before ui is deleted: changing the edits' text runs textChanged, which uses the
    // button box in ui.
    wipeEdits();
    delete ui;
}

// Overwrites each edit with as many spaces as it had characters, then empties it; eight characters
// become eight spaces and then nothing. The signals this sends leave OK disabled.
void AskPassphraseDialog::wipeEdits()
{
    for (QLineEdit* edit : {ui->passEdit1, ui->passEdit2, ui->passEdit3}) {
        // setText also drops the edit's undo history, which holds the typing.
        edit->setText(QString(edit->text().size(), QChar(' ')));
        edit->clear();
    }
}

// Both QDialog::accept and reject end here, so the edits are wiped however the dialog is closed.
// The destructor covers a dialog destroyed without closing.
void AskPassphraseDialog::done(int result)
{
    wipeEdits();
    QDialog::done(result);
}

// Carries out the operation of the current mode. A wrong passphrase or a mismatch returns without
// calling QDialog::accept, which leaves the dialog open with its text for another try.
void AskPassphraseDialog::accept()
{
    if (!model) return;

    // Read before any message box or wipe, so the code below works on these copies and the edits
    // can be cleared early.
    const SecureString oldpass = ReadPassphrase(ui->passEdit1);
    const SecureString newpass1 = ReadPassphrase(ui->passEdit2);
    const SecureString newpass2 = ReadPassphrase(ui->passEdit3);

    switch (mode) {
    case Encrypt: {
        if (newpass1.empty() || newpass2.empty()) return;
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, tr("Confirm wallet encryption"),
            tr("Warning: If you encrypt your wallet and lose your passphrase, you will <b>LOSE ALL OF YOUR KLQ</b>!") +
                "<br><br>" + tr("Are you sure you wish to encrypt your wallet?"),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        // Declining closes the whole dialog, unlike a mismatch below, which keeps it open for
        // correction.
        if (answer != QMessageBox::Yes) {
            reject();
            return;
        }
        if (newpass1 != newpass2) {
            QMessageBox::critical(this, tr("Wallet encryption failed"), tr("The supplied passphrases do not match."));
            return;
        }
        if (model->setEncrypted(true, newpass1)) {
            // Wiped now because the message box blocks until it is dismissed, and the edits would
            // hold the passphrase all that time.
            wipeEdits();
            QMessageBox::warning(
                this, tr("Wallet encrypted"),
                "<qt>" +
                    tr("KLQCOIN will close now to finish the encryption process. Remember that encrypting your "
                       "wallet cannot fully protect your KLQs from being stolen by malware infecting your computer.") +
                    "<br><br><b>" +
                    tr("IMPORTANT: Any previous backups you have made of your wallet file should be replaced with "
                       "the newly generated, encrypted wallet file. For security reasons, previous backups of the "
                       "unencrypted wallet file will become useless as soon as you start using the new, encrypted "
                       "wallet.") +
                    "</b></qt>");
            // This only asks the event loop to end; control comes back and the dialog is still
            // closed below.
            QCoreApplication::quit();
        } else {
            QMessageBox::critical(this, tr("Wallet encryption failed"),
                                  tr("Wallet encryption failed due to an internal error. Your wallet was not "
                                     "encrypted."));
        }
        // Reached after success and failure alike, so an accepted result here means that the
        // attempt was made.
        QDialog::accept();
        return;
    }
    case UnlockWithStakingOption:
    case Unlock:
        // The current passphrase comes from the first edit, the only one visible in these modes;
        // the check box travels along as the staking choice.
        if (!model->setLocked(false, oldpass, ui->stakingCheckBox->isChecked())) {
            QMessageBox::critical(this, tr("Wallet unlock failed"), passphraseRefusedText());
            return;
        }
        QDialog::accept();
        return;
    case ChangePassphrase:
        // The new pair is compared before the wallet is asked for anything, so a typing slip
        // changes nothing there.
        if (newpass1 != newpass2) {
            QMessageBox::critical(this, tr("Wallet encryption failed"), tr("The supplied passphrases do not match."));
            return;
        }
        if (!model->replacePassphrase(oldpass, newpass1)) {
            QMessageBox::critical(this, tr("Wallet encryption failed"), passphraseRefusedText());
            return;
        }
        wipeEdits();
        QMessageBox::information(this, tr("Wallet encrypted"), tr("Wallet passphrase was successfully changed."));
        QDialog::accept();
        return;
    case Decrypt:
        if (!model->setEncrypted(false, oldpass)) {
            QMessageBox::critical(this, tr("Wallet decryption failed"),
                                  tr("The passphrase entered for the wallet decryption was incorrect."));
            return;
        }
        QDialog::accept();
        return;
    }
}

// Picks the explanation after an unlock or a passphrase change has failed. It uses the model
// unchecked, which holds because accept returns early without one.
QString AskPassphraseDialog::passphraseRefusedText() const
{
    if (model->isMasterKeyMissing())
        return tr("The wallet's master key is missing: its keys cannot be decrypted without a backup that holds the "
                  "master key.");
    return tr("The passphrase entered for the wallet decryption was incorrect.");
}

// Enables OK once each edit the mode uses has some text. Only emptiness is tested: two different
// new passphrases still enable it, and accept reports the mismatch.
void AskPassphraseDialog::textChanged()
{
    bool acceptable = false;
    switch (mode) {
    case Encrypt:
        acceptable = !ui->passEdit2->text().isEmpty() && !ui->passEdit3->text().isEmpty();
        break;
    case ChangePassphrase:
        acceptable = !ui->passEdit1->text().isEmpty() && !ui->passEdit2->text().isEmpty() &&
                     !ui->passEdit3->text().isEmpty();
        break;
    case UnlockWithStakingOption:
    case Unlock:
    case Decrypt:
        acceptable = !ui->passEdit1->text().isEmpty();
        break;
    }
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(acceptable);
}

// Stores the assumed Caps Lock state and shows or clears the warning. The state is inferred from
// key presses, and event needs the stored value to toggle it.
void AskPassphraseDialog::setCapsLock(bool on)
{
    fCapsLock = on;
    if (fCapsLock)
        ui->capsLabel->setText(tr("Warning: The Caps Lock key is on!"));
    else
        ui->capsLabel->clear();
}

bool AskPassphraseDialog::event(QEvent* event)
{
    // Key presses that reach the dialog itself, not one of its edits.
    if (event->type() == QEvent::KeyPress) {
        const QKeyEvent* keyEvent = static_cast<QKeyEvent*>(event);
        // The Caps Lock key flips the remembered state, which starts as off; any other key keeps
        // it. A later letter typed in an edit sets the state outright, whatever was remembered.
        setCapsLock(keyEvent->key() == Qt::Key_CapsLock ? !fCapsLock : fCapsLock);
    }
    return QDialog::event(event);
}

bool AskPassphraseDialog::eventFilter(QObject* object, QEvent* event)
{
    // A letter's case against the Shift key tells whether Caps Lock is on.
    if (event->type() == QEvent::KeyPress &&
        (object == ui->passEdit1 || object == ui->passEdit2 || object == ui->passEdit3)) {
        const QKeyEvent* keyEvent = static_cast<QKeyEvent*>(event);
        const QString text = keyEvent->text();
        // Keys that produce no text, such as the arrows, say nothing about Caps Lock and leave the
        // state alone.
        if (!text.isEmpty()) {
            const QChar c = text.at(0);
            const bool fShift = keyEvent->modifiers().testFlag(Qt::ShiftModifier);
            // "a" with Shift or "A" without it means Caps Lock is on; "A" with Shift or "a"
            // without it means off. A digit matches neither branch and changes nothing.
            if ((fShift && c >= 'a' && c <= 'z') || (!fShift && c >= 'A' && c <= 'Z'))
                setCapsLock(true);
            else if (c.isLetter())
                setCapsLock(false);
        }
    }
    // The key is only observed; the base class decides whether it is held back, so typing still
    // reaches the edit.
    return QDialog::eventFilter(object, event);
}
