// The payment server: the one door through which payment targets from
// outside the main window enter the GUI. It takes "klqcoin:" URIs and
// payment-request files from the command line, from a second instance over
// the local socket, from desktop file-open events and from the main window;
// holds them until the window is ready; turns them into recipients for the
// send page; fetches, checks and acknowledges payment requests; and keeps the
// store of trusted root certificates that verifies merchants.
//
// Nothing here ever pays: a URI or request only fills a recipient row, and a
// Payment is posted only after the user sent the coins from the send page.
#ifndef KLQ_QT_PAYMENTSERVER_H
#define KLQ_QT_PAYMENTSERVER_H

#include "qt/paymentrequestplus.h"
#include "qt/sendcoinsrecipient.h"

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>

class CWallet;
class OptionsModel;

class QLocalServer;
class QLocalSocket;
class QNetworkRequest;
class QUrl;

typedef struct x509_store_st X509_STORE;

// The largest request file, fetched request or acknowledgement processed.
static const qint64 PAYMENT_REQUEST_MAX_BYTES = 50000;

class PaymentServer : public QObject
{
    Q_OBJECT

public:
    // Media types of the three messages exchanged with a merchant.
    static const char* const MIME_PAYMENTREQUEST;
    static const char* const MIME_PAYMENT;
    static const char* const MIME_PAYMENTACK;
    // How long a hand-over connection may take to deliver its string.
    static const int HANDOVER_TIMEOUT_MS = 5000;
    // The largest hand-over string accepted, in bytes of UTF-16.
    static const quint32 HANDOVER_MAX_BYTES = 256 * 1024;
    // How long a fetch of a request or a post of a Payment may take in all
    // before it is abandoned as a network error.
    static const int NET_REQUEST_TIMEOUT_MS = 30000;

    // With startLocalServer the server listens on the local socket of the
    // data directory, so that later starts hand their items over; when it
    // cannot, a critical box names the socket's path and why.
    explicit PaymentServer(QObject* parent, bool startLocalServer = true);
    ~PaymentServer() override;

    // Saves the URIs and request files among the arguments (options and
    // missing files are skipped) and selects the network they name, keeping
    // the selected one when a URI's address is valid for it.
    static void ipcParseCommandLine(int argc, char* argv[]);
    // Hands every saved item to a running instance, one connection each,
    // never over a socket of another user; true when all were delivered
    // (false with nothing saved).
    static bool ipcSendCommandLine();
    // The local socket's name: "KLQcoinQt" and the hash of the network's data
    // directory, a full path in the user's runtime directory when there is
    // one and the path fits a local socket's, else the bare name, which Qt
    // places in its temporary folder (server and client both use this).
    static QString LocalServerName();

    // Replaces the root certificate store by store, or (null) builds it from
    // "-rootcertificates": "-system-" for the system's roots, a PEM file, or
    // nothing when empty.
    static void LoadRootCAs(X509_STORE* store = nullptr);
    // The store that verifies merchants; null before LoadRootCAs.
    static X509_STORE* certificateStore();

    // What the bytes a hand-over connection has delivered so far hold: one
    // string as a Qt 4.0 data stream (the form ipcSendCommandLine writes),
    // not all of it yet, or a header that is refused (a null string, an odd
    // byte count or more than HANDOVER_MAX_BYTES). Only Complete sets item.
    enum class HandOverRead { Incomplete, Refused, Complete };
    static HandOverRead decodeHandOver(const QByteArray& received, QString& item);

    // Reads a request file of at most PAYMENT_REQUEST_MAX_BYTES; failures are
    // only logged, the caller reports them.
    static bool readPaymentRequestFromFile(const QString& filename, PaymentRequestPlus& request);

    // Checks a request (network, expiry, scripts, dust, amount range) and on
    // acceptance fills recipient with its outputs, memo and verified
    // merchant. A refusal is reported through message and leaves recipient
    // unchanged.
    bool processPaymentRequest(const PaymentRequestPlus& request, SendCoinsRecipient& recipient);

    void setOptionsModel(OptionsModel* optionsModel);
    // The time limit of the exchanges started from now on (tests shorten it).
    void setNetRequestTimeout(int msecs) { netRequestTimeoutMs = msecs; }

    // Takes desktop file-open events.
    bool eventFilter(QObject* object, QEvent* event) override;

Q_SIGNALS:
    void receivedPaymentRequest(SendCoinsRecipient recipient);
    // The merchant's acknowledgement memo, HTML-escaped.
    void receivedPaymentACK(const QString& paymentACKMsg);
    void message(const QString& title, const QString& message, unsigned int style);

public Q_SLOTS:
    // The window is ready: takes the proxy for the exchanges and handles the
    // items saved so far, in their order.
    void uiReady();
    // A URI or file the user gave the main window (dropped or entered in the
    // open-URI dialog); only these may fetch a request from a local file.
    void handleURIOrFile(const QString& s);
    // After a send: posts the Payment of a recipient that carries a request
    // with a payment URL.
    void fetchPaymentACK(CWallet* wallet, const SendCoinsRecipient& recipient, QByteArray transaction);

private Q_SLOTS:
    void handleURIConnection();
    void netRequestFinished(QNetworkReply* reply);
    void reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void handlePaymentACK(const QString& paymentACKMsg);

private:
    // Where an item came from: only the window's own may name local files
    // as fetch URLs.
    enum class Origin { Outside, Window };

    void handleItem(const QString& s, Origin origin);
    void handlePaymentRequestUri(const QString& s, Origin origin);
    void readHandOver(QLocalSocket* socket);
    // Takes the proxy of the options model for the exchanges to come.
    void initNetManager();
    void fetchRequest(const QUrl& url);
    // Sends a request through a network manager of its own (so over a
    // connection of its own) with the roots, no redirects, the size limit on
    // its reply and the time limit.
    QNetworkReply* sendNetRequest(QNetworkRequest& request, const QByteArray* postData);
    void guardReplySize(QNetworkReply* reply);

    // What an exchange ended with, taken from its reply before the reply,
    // its manager and its connection are gone.
    struct NetReplyResult {
        QString url;
        QString requestType;
        qint64 nSize = 0;
        bool fFailed = false;
        QString errorText;
        QByteArray body;
    };
    void reportNetReply(const NetReplyResult& result);

    bool saveUntilReady = true;
    QLocalServer* uriServer = nullptr;
    // Set by initNetManager: exchanges may start, through proxy.
    bool fNetReady = false;
    QNetworkProxy netProxy;
    OptionsModel* optionsModel = nullptr;
    int netRequestTimeoutMs = NET_REQUEST_TIMEOUT_MS;
};

#endif // KLQ_QT_PAYMENTSERVER_H
