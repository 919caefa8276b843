// The message signing and verifying dialog: the sign tab signs a text with
// the key of one of the wallet's addresses and shows the compact recoverable
// signature in base64; the verify tab checks such a signature against an
// address and a text, without a wallet. Both hash the text exactly as the
// node's signmessage and verifymessage commands do, so signatures made in
// either place verify in the other.
#ifndef KLQ_QT_SIGNVERIFYMESSAGEDIALOG_H
#define KLQ_QT_SIGNVERIFYMESSAGEDIALOG_H

#include <QDialog>
#include <QString>

class CKeyID;
class QLabel;
class QValidatedLineEdit;
class WalletModel;

namespace Ui
{
class SignVerifyMessageDialog;
}

class SignVerifyMessageDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SignVerifyMessageDialog(QWidget* parent = nullptr);
    ~SignVerifyMessageDialog() override;

    // Not owned; null until set. Signing needs it, verifying does not.
    void setModel(WalletModel* model);
    // Make the tab current; show the dialog when fShow is set.
    void selectSignTab(bool fShow);
    void selectVerifyTab(bool fShow);
    void setSignAddress(const QString& address);
    void setVerifyAddress(const QString& address);

protected:
    // A press or focus in one of the fields clears the current tab's
    // status; in the signature output it also selects the whole signature.
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void on_addressBookButton_SM_clicked();
    void on_pasteButton_SM_clicked();
    void on_signMessageButton_SM_clicked();
    void on_copySignatureButton_SM_clicked();
    void on_clearButton_SM_clicked();
    void on_addressBookButton_VM_clicked();
    void on_verifyMessageButton_VM_clicked();
    void on_clearButton_VM_clicked();

private:
    Ui::SignVerifyMessageDialog* ui;
    WalletModel* model = nullptr;

    // The key id of the address in edit; otherwise false with the tab's
    // status set, and the edit marked when its address is valid but no key's.
    bool readKeyAddress(QValidatedLineEdit* edit, QLabel* status, CKeyID& keyID);
};

#endif // KLQ_QT_SIGNVERIFYMESSAGEDIALOG_H
