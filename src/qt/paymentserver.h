// The payment server: hands "klqcoin:" URIs and payment-request files given
// on the command line to a running instance, receives those clicked later and
// fetches payment acknowledgements. This version keeps nothing: it saves no
// URI or file, hands nothing over, loads no certificates and its slots do
// nothing, so every start runs as the only instance.
#ifndef KLQ_QT_PAYMENTSERVER_H
#define KLQ_QT_PAYMENTSERVER_H

#include "qt/sendcoinsrecipient.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class CWallet;
class OptionsModel;

typedef struct x509_store_st X509_STORE;

class PaymentServer : public QObject
{
    Q_OBJECT

public:
    // With startLocalServer the single-instance server would listen on the
    // local socket of the data directory; here nothing listens.
    explicit PaymentServer(QObject* parent, bool startLocalServer = true);
    ~PaymentServer() override;

    // Saves the URIs and payment-request files among the arguments and may
    // switch the network to theirs; here nothing is saved and the network
    // stays as selected.
    static void ipcParseCommandLine(int argc, char* argv[]);
    // True when a running instance took the saved items; with nothing saved
    // always false.
    static bool ipcSendCommandLine();

    // Builds the root certificate store ("-rootcertificates" when store is
    // null); here nothing is loaded.
    static void LoadRootCAs(X509_STORE* store = nullptr);

    void setOptionsModel(OptionsModel* optionsModel);

Q_SIGNALS:
    void receivedPaymentRequest(SendCoinsRecipient recipient);
    void message(const QString& title, const QString& message, unsigned int style);

public Q_SLOTS:
    // The window is ready for the items saved at start.
    void uiReady();
    void handleURIOrFile(const QString& s);
    void fetchPaymentACK(CWallet* wallet, const SendCoinsRecipient& recipient, QByteArray transaction);

private:
    OptionsModel* optionsModel = nullptr;
};

#endif // KLQ_QT_PAYMENTSERVER_H
