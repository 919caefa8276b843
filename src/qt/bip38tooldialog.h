// The BIP 38 tool: the encrypt tab shows the passphrase-protected text of
// the key of one of the wallet's addresses; the decrypt tab turns such a
// text back into the key, shows it with its address and can import it into
// the wallet. The decrypted key belongs to one dialog only: it lives in
// locked memory and is wiped after an import, on Clear and when the dialog
// closes, and the dialog deletes itself when it closes. Passphrase edits are
// overwritten and emptied once read.
#ifndef KLQ_QT_BIP38TOOLDIALOG_H
#define KLQ_QT_BIP38TOOLDIALOG_H

#include "script/key.h"

#include <QDialog>
#include <QString>

class WalletModel;

namespace Ui
{
class Bip38ToolDialog;
}

// The 32 punctuation characters allowed in a passphrase, in the order the
// refusal message names them.
extern const QString passphraseSymbolChars;
// Digits, letters and the symbols: the printable ASCII characters 0x21-0x7E.
extern const QString passphraseAllowedChars;

// True when every character of the passphrase is allowed; otherwise false
// with the first one that is not in offending. An empty passphrase passes.
bool isValidPassphrase(const QString& passphrase, QChar& offending);

class Bip38ToolDialog : public QDialog
{
    Q_OBJECT

public:
    explicit Bip38ToolDialog(QWidget* parent = nullptr);
    ~Bip38ToolDialog() override;

    // Not owned; null until set. Decrypting needs no model.
    void setModel(WalletModel* model);
    // Make the tab current; show the dialog when fShow is set.
    void selectEncryptTab(bool fShow);
    void selectDecryptTab(bool fShow);
    void setEncryptAddress(const QString& address);
    void setDecryptKey(const QString& key);

public Q_SLOTS:
    // Wipes the key and the secret fields, however the dialog ends.
    void done(int result) override;

protected:
    // A press or focus in one of the fields clears the current tab's
    // status; in the encrypted-key output it also selects the whole text.
    bool eventFilter(QObject* object, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    void on_addressBookButton_ENC_clicked();
    void on_pasteButton_ENC_clicked();
    void on_encryptKeyButton_ENC_clicked();
    void on_copyKeyButton_ENC_clicked();
    void on_clearButton_ENC_clicked();
    void on_decryptKeyButton_DEC_clicked();
    void on_importAddressButton_DEC_clicked();
    void on_clearButton_DEC_clicked();

private:
    Ui::Bip38ToolDialog* ui;
    WalletModel* model = nullptr;
    // The key of the last successful decryption in this dialog; invalid
    // when there is none or it was wiped.
    CKey decryptedKey;

    // Forgets the decrypted key and empties the decrypted-key field.
    void wipeDecryptedKey();
    void wipeSecrets();
};

#endif // KLQ_QT_BIP38TOOLDIALOG_H
