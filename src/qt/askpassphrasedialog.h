// AskPassphraseDialog: the modal dialog that takes the wallet's passphrases
// to encrypt it, unlock it (fully or for staking only), change the
// passphrase or ask for decryption, calls the wallet model and reports the
// outcome in a message box. The passphrases leave the edits only as
// SecureString, and the edits are overwritten and emptied whenever the
// dialog closes.
#ifndef KLQ_QT_ASKPASSPHRASEDIALOG_H
#define KLQ_QT_ASKPASSPHRASEDIALOG_H

#include <QDialog>

class WalletModel;

namespace Ui
{
class AskPassphraseDialog;
}

class AskPassphraseDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode {
        Encrypt = 0,                 // ask the new passphrase twice
        UnlockWithStakingOption = 1, // ask the passphrase, offer "For staking only"
        Unlock = 2,                  // ask the passphrase
        ChangePassphrase = 3,        // ask the old one and the new one twice
        Decrypt = 4,                 // ask the passphrase
    };

    // The longest passphrase an edit takes, in characters.
    static const int PassphraseMaxLength = 1024;

    AskPassphraseDialog(Mode mode, QWidget* parent, WalletModel* model);
    ~AskPassphraseDialog() override;

    bool event(QEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

public Q_SLOTS:
    void accept() override;
    // Every way of closing (OK, Cancel, Escape, the window's close button)
    // ends here: the edits are wiped before the dialog goes.
    void done(int result) override;

private Q_SLOTS:
    void textChanged();

private:
    Ui::AskPassphraseDialog* ui;
    Mode mode;
    WalletModel* model;
    bool fCapsLock;

    void setCapsLock(bool on);
    // Why the wallet refused the passphrase: a wrong one, or a wallet whose
    // master key is missing, which refuses every passphrase.
    QString passphraseRefusedText() const;
    // Overwrites each edit's text with spaces, then empties it.
    void wipeEdits();
};

#endif // KLQ_QT_ASKPASSPHRASEDIALOG_H
