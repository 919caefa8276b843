// The payment server without saved items: see paymentserver.h.
#include "qt/paymentserver.h"

PaymentServer::PaymentServer(QObject* parent, bool startLocalServer) : QObject(parent)
{
    Q_UNUSED(startLocalServer);
}

PaymentServer::~PaymentServer() = default;

void PaymentServer::ipcParseCommandLine(int argc, char* argv[])
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
}

bool PaymentServer::ipcSendCommandLine()
{
    return false;
}

void PaymentServer::LoadRootCAs(X509_STORE* store)
{
    Q_UNUSED(store);
}

void PaymentServer::setOptionsModel(OptionsModel* optionsModelIn)
{
    optionsModel = optionsModelIn;
}

void PaymentServer::uiReady() {}

void PaymentServer::handleURIOrFile(const QString& s)
{
    Q_UNUSED(s);
}

void PaymentServer::fetchPaymentACK(CWallet* wallet, const SendCoinsRecipient& recipient, QByteArray transaction)
{
    Q_UNUSED(wallet);
    Q_UNUSED(recipient);
    Q_UNUSED(transaction);
}
