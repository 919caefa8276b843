// The send page. This version cannot send: it keeps its models, takes no
// address and accepts no payment request.
#ifndef KLQ_QT_SENDCOINSDIALOG_H
#define KLQ_QT_SENDCOINSDIALOG_H

#include <QDialog>
#include <QString>

class ClientModel;
class SendCoinsRecipient;
class WalletModel;

class SendCoinsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SendCoinsDialog(QWidget* parent = nullptr);

    void setClientModel(ClientModel* clientModel);
    void setModel(WalletModel* model);
    // Takes no address here.
    void prefillAddress(const QString& address);
    // False: no payment request can be paid here.
    bool acceptPaymentRequest(const SendCoinsRecipient& recipient);

Q_SIGNALS:
    void message(const QString& title, const QString& message, unsigned int style);

private:
    ClientModel* clientModel = nullptr;
    WalletModel* model = nullptr;
};

#endif // KLQ_QT_SENDCOINSDIALOG_H
