// The payment server's payment-request side (see paymentserver.h): fetching
// and checking requests, posting the Payment after a send, showing the
// acknowledgement, and the store of trusted root certificates.
#include "qt/paymentserver.h"

#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"

#include "chain/blockreward.h"
#include "chain/main.h"
#include "consensus/chainparams.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/clientversion.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "wallet/wallet.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringList>
#include <QTextDocument>
#include <QTimer>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <set>
#include <string>

namespace {
struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
// The process-wide root store, freed at exit.
std::unique_ptr<X509_STORE, StoreFree> certStore;
// The roots that HTTPS exchanges trust when "-rootcertificates" names a file;
// otherwise Qt's default (the system's) roots.
QList<QSslCertificate> tlsRoots;
bool fTlsRootsFromFile = false;

// Request-type tags in QNetworkRequest::User.
const QString TAG_PAYMENTREQUEST = QStringLiteral("PaymentRequest");
const QString TAG_PAYMENTACK = QStringLiteral("PaymentACK");

// Reply properties set while the reply is watched.
const char* const PROP_TOO_LARGE = "klqTooLarge";
const char* const PROP_SIZE = "klqSize";
const char* const PROP_DONE = "klqDone";
// The time limit, in ms, that an abandoned exchange passed.
const char* const PROP_TIMED_OUT = "klqTimedOut";

void ReportInvalidCertificate(const QSslCertificate& cert)
{
    qDebug().noquote().nospace() << "ReportInvalidCertificate : Payment server found an invalid certificate: "
             << cert.subjectInfo(QSslCertificate::CommonName).join(", ");
}

bool IsWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
} // namespace

X509_STORE* PaymentServer::certificateStore()
{
    return certStore.get();
}

void PaymentServer::LoadRootCAs(X509_STORE* store)
{
    if (store) {
        certStore.reset(store);
        return;
    }
    certStore.reset(X509_STORE_new());
    tlsRoots.clear();
    fTlsRootsFromFile = false;

    const QString certFile = QString::fromStdString(GetOptionString("-rootcertificates", "-system-"));
    if (certFile.isEmpty()) return;

    QList<QSslCertificate> certList;
    if (certFile == QLatin1String("-system-")) {
        certList = QSslConfiguration::systemCaCertificates();
    } else {
        certList = QSslCertificate::fromPath(certFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        fTlsRootsFromFile = true;
    }

    int nRootCerts = 0;
    const QDateTime currentTime = QDateTime::currentDateTime();
    for (const QSslCertificate& cert : certList) {
        if (currentTime < cert.effectiveDate() || currentTime > cert.expiryDate() || cert.isBlacklisted()) {
            ReportInvalidCertificate(cert);
            continue;
        }
        const QByteArray der = cert.toDer();
        const unsigned char* data = reinterpret_cast<const unsigned char*>(der.constData());
        X509* x509 = d2i_X509(nullptr, &data, der.size());
        if (x509 && X509_STORE_add_cert(certStore.get(), x509)) {
            // The store holds its own reference.
            nRootCerts++;
            if (fTlsRootsFromFile) tlsRoots.append(cert);
        } else {
            ReportInvalidCertificate(cert);
        }
        X509_free(x509);
    }
    qWarning().noquote().nospace() << "PaymentServer::LoadRootCAs : Loaded " << nRootCerts << " root certificates";
}

bool PaymentServer::readPaymentRequestFromFile(const QString& filename, PaymentRequestPlus& request)
{
    QFile f(filename);
    // Only a regular file: a pipe or device could block or never end.
    if (!QFileInfo(filename).isFile() || !f.open(QIODevice::ReadOnly)) {
        qWarning().noquote().nospace() << QString("PaymentServer::%1: Failed to open %2").arg("readPaymentRequestFromFile").arg(filename);
        return false;
    }
    if (f.size() > PAYMENT_REQUEST_MAX_BYTES) {
        qWarning().noquote().nospace() << QString("PaymentServer::%1: Payment request %2 is too large (%3 bytes, allowed %4 bytes).")
                          .arg("readPaymentRequestFromFile")
                          .arg(filename)
                          .arg(f.size())
                          .arg(PAYMENT_REQUEST_MAX_BYTES);
        return false;
    }
    // Read no more than the limit, should the file grow meanwhile.
    const QByteArray data = f.read(PAYMENT_REQUEST_MAX_BYTES + 1);
    if (data.size() > PAYMENT_REQUEST_MAX_BYTES) {
        qWarning().noquote().nospace() << QString("PaymentServer::%1: Payment request %2 is too large.").arg("readPaymentRequestFromFile").arg(filename);
        return false;
    }
    return request.parse(data);
}

bool PaymentServer::processPaymentRequest(const PaymentRequestPlus& request, SendCoinsRecipient& recipientOut)
{
    if (!optionsModel) return false;

    if (!request.isInitialized()) {
        Q_EMIT message(tr("Payment request error"), tr("Payment request is not initialized."), CUIInterface::MB_ERROR);
        return false;
    }
    const payments::PaymentDetails& details = request.paymentDetails();
    if (details.network() != Params().NetworkIDString()) {
        Q_EMIT message(tr("Payment request rejected"), tr("Payment request network doesn't match client network."),
                       CUIInterface::MB_ERROR);
        return false;
    }
    if (details.has_expires() && static_cast<int64_t>(details.expires()) < GetTime()) {
        Q_EMIT message(tr("Payment request rejected"), tr("Payment request has expired."), CUIInterface::MB_ERROR);
        return false;
    }

    // Filled on the side, so that a refusal leaves the caller's recipient.
    SendCoinsRecipient recipient = recipientOut;
    recipient.paymentRequest = request;
    recipient.message = GUIUtil::escapeHtml(details.memo());
    request.getMerchant(certificateStore(), recipient.merchant);
    const bool fVerified = !recipient.merchant.isEmpty();

    QStringList addresses;
    for (const std::pair<CScript, CAmount>& output : request.payToOutputs()) {
        CTxDestination dest;
        if (DestinationFromScript(output.first, dest)) {
            addresses.append(QString::fromStdString(CGorvaneAddress(dest).ToString()));
        } else if (!fVerified) {
            Q_EMIT message(tr("Payment request rejected"),
                           tr("Unverified payment requests to custom payment scripts are unsupported."), CUIInterface::MB_ERROR);
            return false;
        }

        // A negative amount (2^63 or more as sent) is dust too.
        const CTxOut txOut(output.second, output.first);
        if (txOut.IsDust(minRelayFeeRate)) {
            Q_EMIT message(tr("Payment request error"),
                           tr("Requested payment amount of %1 is too small (considered dust).")
                               .arg(GorvaneUnits::formatAmountWithUnit(optionsModel->displayUnit(), output.second, false,
                                                                       GorvaneUnits::SeparatorsIfLong)),
                           CUIInterface::MB_ERROR);
            return false;
        }
        // Both in range before they are added, so the sum cannot wrap.
        if (!AmountInRange(output.second) || !AmountInRange(recipient.amount + output.second)) {
            Q_EMIT message(tr("Payment request rejected"), tr("Payment request amount is out of range."),
                           CUIInterface::MB_ERROR);
            return false;
        }
        recipient.amount += output.second;
    }
    recipient.address = addresses.join(QStringLiteral("<br />"));

    if (fVerified)
        qDebug().noquote().nospace() << "PaymentServer::processPaymentRequest : Secure payment request from " << recipient.merchant;
    else
        qDebug().noquote().nospace() << "PaymentServer::processPaymentRequest : Insecure payment request to " << addresses.join(", ");
    recipientOut = recipient;
    return true;
}

QNetworkReply* PaymentServer::sendNetRequest(QNetworkRequest& request, const QByteArray* postData)
{
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(strClientName));
    // A redirect could lead anywhere, past the scheme check.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (fTlsRootsFromFile) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(tlsRoots);
        request.setSslConfiguration(config);
    }
    // A manager shares its connections among its exchanges and queues an
    // exchange behind one still connecting or in its TLS handshake. One
    // manager per exchange gives each its own connection, which goes with
    // the manager once the exchange is over (see netRequestFinished).
    QNetworkAccessManager* manager = new QNetworkAccessManager(this);
    manager->setProxy(netProxy);
    connect(manager, &QNetworkAccessManager::finished, this, &PaymentServer::netRequestFinished);
    connect(manager, &QNetworkAccessManager::sslErrors, this, &PaymentServer::reportSslErrors);
    QNetworkReply* reply = postData ? manager->post(request, *postData) : manager->get(request);
    guardReplySize(reply);
    // A server that accepts and never answers, or answers ever so slowly,
    // would otherwise keep the exchange open for good.
    const int nLimitMs = netRequestTimeoutMs;
    QTimer* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, nLimitMs] {
        if (reply->isFinished()) return;
        reply->setProperty(PROP_TIMED_OUT, nLimitMs);
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(nLimitMs);
    return reply;
}

void PaymentServer::guardReplySize(QNetworkReply* reply)
{
    // Stops a reply as soon as it passes the limit, instead of buffering
    // whatever the server sends.
    const auto check = [reply](qint64 nSize) {
        if (nSize <= PAYMENT_REQUEST_MAX_BYTES || reply->property(PROP_TOO_LARGE).toBool()) return;
        reply->setProperty(PROP_TOO_LARGE, true);
        reply->setProperty(PROP_SIZE, nSize);
        reply->abort();
    };
    connect(reply, &QNetworkReply::downloadProgress, reply, [check](qint64 nReceived, qint64 nTotal) {
        check(nReceived);
        check(nTotal);
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, check] { check(reply->bytesAvailable()); });
}

void PaymentServer::fetchRequest(const QUrl& url)
{
    if (!fNetReady) return;
    QNetworkRequest netRequest;
    netRequest.setAttribute(QNetworkRequest::User, TAG_PAYMENTREQUEST);
    netRequest.setUrl(url);
    netRequest.setRawHeader("Accept", MIME_PAYMENTREQUEST);
    sendNetRequest(netRequest, nullptr);
}

void PaymentServer::fetchPaymentACK(CWallet* wallet, const SendCoinsRecipient& recipient, QByteArray transaction)
{
    const payments::PaymentDetails& details = recipient.paymentRequest.paymentDetails();
    if (!details.has_payment_url()) return;
    if (!wallet || !fNetReady) return;

    const QUrl url(QString::fromUtf8(details.payment_url().c_str()), QUrl::TolerantMode);
    if (!IsWebScheme(url)) {
        qWarning().noquote().nospace() << "PaymentServer::fetchPaymentACK : Payment URL is not http or https, nothing posted: " << url.toString();
        return;
    }
    QNetworkRequest netRequest;
    netRequest.setAttribute(QNetworkRequest::User, TAG_PAYMENTACK);
    netRequest.setUrl(url);
    netRequest.setHeader(QNetworkRequest::ContentTypeHeader, MIME_PAYMENT);
    netRequest.setRawHeader("Accept", MIME_PAYMENTACK);

    payments::Payment payment;
    payment.set_merchant_data(details.merchant_data());
    payment.add_transactions(transaction.constData(), transaction.size());

    // One refund address per merchant, made the first time and reused.
    const std::string strAccount = QStringLiteral("Refund from %1").arg(recipient.merchant).toStdString();
    const std::set<CTxDestination> refundAddresses = wallet->ListAccountAddresses(strAccount);
    if (!refundAddresses.empty()) {
        const CScript script = ScriptForDestination(*refundAddresses.begin());
        payment.add_refund_to()->set_script(std::string(script.begin(), script.end()));
    } else {
        CPubKey newKey;
        if (wallet->TakeKeyFromPool(newKey)) {
            const CKeyID keyID = newKey.GetID();
            wallet->SetAddressBook(keyID, strAccount, "refund");
            const CScript script = ScriptForDestination(keyID);
            payment.add_refund_to()->set_script(std::string(script.begin(), script.end()));
        } else {
            qWarning().noquote().nospace() << "PaymentServer::fetchPaymentACK : Error getting refund key, refund_to not set";
        }
    }

    std::string serialized;
    if (!payment.SerializeToString(&serialized)) {
        qWarning().noquote().nospace() << "PaymentServer::fetchPaymentACK : Error serializing payment message";
        return;
    }
    const QByteArray body(serialized.data(), static_cast<int>(serialized.size()));
    netRequest.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    sendNetRequest(netRequest, &body);
}

void PaymentServer::netRequestFinished(QNetworkReply* reply)
{
    // An aborted reply can report its end twice.
    if (reply->property(PROP_DONE).toBool()) return;
    reply->setProperty(PROP_DONE, true);

    NetReplyResult result;
    result.url = reply->request().url().toString();
    result.requestType = reply->request().attribute(QNetworkRequest::User).toString();
    result.nSize = reply->property(PROP_TOO_LARGE).toBool() ? reply->property(PROP_SIZE).toLongLong() : reply->bytesAvailable();
    if (result.nSize <= PAYMENT_REQUEST_MAX_BYTES) {
        if (reply->error() != QNetworkReply::NoError) {
            const int nTimedOutMs = reply->property(PROP_TIMED_OUT).toInt();
            result.fFailed = true;
            result.errorText = nTimedOutMs > 0 ? tr("no answer within %1 seconds").arg(nTimedOutMs / 1000.0)
                                               : reply->errorString();
        } else {
            result.body = reply->readAll();
        }
    }

    // This runs inside the signals of the reply and its manager (and inside
    // abort() for a reply abandoned here), so neither can be deleted yet.
    // The posted call runs in whichever event loop is running, a modal
    // box's too (deferred deletion would wait for that box to close): it
    // deletes the manager with the reply, which closes the exchange's
    // connection, and only then reports, since a report may open a box.
    QNetworkAccessManager* manager = reply->manager();
    QMetaObject::invokeMethod(this, [this, manager, result] {
        delete manager;
        reportNetReply(result);
    }, Qt::QueuedConnection);
}

void PaymentServer::reportNetReply(const NetReplyResult& result)
{
    if (result.nSize > PAYMENT_REQUEST_MAX_BYTES) {
        const QString msg = tr("Payment request %1 is too large (%2 bytes, allowed %3 bytes).")
                                .arg(result.url)
                                .arg(result.nSize)
                                .arg(PAYMENT_REQUEST_MAX_BYTES);
        qWarning().noquote().nospace() << "PaymentServer::netRequestFinished:" << msg;
        // The URL, the server's reason phrase and Qt's error text about them
        // are shown as the characters they are, never as markup.
        Q_EMIT message(tr("Payment request DoS protection"), Qt::convertFromPlainText(msg, Qt::WhiteSpaceNormal),
                       CUIInterface::MB_ERROR);
        return;
    }
    if (result.fFailed) {
        const QString msg = tr("Error communicating with %1: %2").arg(result.url, result.errorText);
        qWarning().noquote().nospace() << "PaymentServer::netRequestFinished: " << msg;
        Q_EMIT message(tr("Payment request error"), Qt::convertFromPlainText(msg, Qt::WhiteSpaceNormal),
                       CUIInterface::MB_ERROR);
        return;
    }

    const QByteArray& data = result.body;
    if (result.requestType == TAG_PAYMENTREQUEST) {
        PaymentRequestPlus request;
        SendCoinsRecipient recipient;
        if (!request.parse(data)) {
            qWarning().noquote().nospace() << "PaymentServer::netRequestFinished : Error parsing payment request";
            Q_EMIT message(tr("Payment request error"), tr("Payment request cannot be parsed!"), CUIInterface::MB_ERROR);
        } else if (processPaymentRequest(request, recipient)) {
            Q_EMIT receivedPaymentRequest(recipient);
        }
    } else if (result.requestType == TAG_PAYMENTACK) {
        payments::PaymentACK paymentACK;
        if (!paymentACK.ParseFromArray(data.constData(), data.size())) {
            const QString msg = tr("Bad response from server %1").arg(result.url);
            qWarning().noquote().nospace() << "PaymentServer::netRequestFinished : " << msg;
            Q_EMIT message(tr("Payment request error"), Qt::convertFromPlainText(msg, Qt::WhiteSpaceNormal),
                           CUIInterface::MB_ERROR);
        } else {
            Q_EMIT receivedPaymentACK(GUIUtil::escapeHtml(paymentACK.memo()));
        }
    }
}

void PaymentServer::reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    Q_UNUSED(reply);
    // The errors are not ignored: the exchange fails and is reported again
    // when it finishes.
    QString errString;
    for (const QSslError& err : errors) {
        qWarning().noquote().nospace() << "PaymentServer::reportSslErrors : " << err.errorString();
        errString += err.errorString() + "\n";
    }
    // The manager's network thread, and every exchange on it, waits for
    // this slot to return: the message, whose box stays open until the user
    // closes it, comes after.
    QTimer::singleShot(0, this, [this, errString] {
        Q_EMIT message(tr("Network request error"), errString, CUIInterface::MB_ERROR);
    });
}

void PaymentServer::handlePaymentACK(const QString& paymentACKMsg)
{
    // The memo arrives HTML-escaped; shown as rich text it reads as the
    // merchant wrote it, with any markup of theirs as plain characters.
    Q_EMIT message(tr("Payment acknowledged"), QStringLiteral("<qt>") + paymentACKMsg + QStringLiteral("</qt>"),
                   CUIInterface::MB_ICON_INFORMATION | CUIInterface::MB_MODAL);
}
