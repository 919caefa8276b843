// Tests of the payment server against the test merchant (a Python process
// serving requests over HTTP and HTTPS with its own CA): TLS trust and the
// box about TLS errors beside other fetches, signed and unsigned requests,
// the refusals, the size limit on replies, a server's error shown as text,
// fetches abandoned at the time or size limit and the connection of one
// that timed out, and the Payment posted after a send with its refund
// address and acknowledgement.
#include "qt/gorvaneunits.h"
#include "qt/optionsmodel.h"
#include "qt/paymentserver.h"
#include "qt/transactiondesc.h"
#include "qt/transactionrecord.h"
#include "test/qt/util/payment_fixture.h"
#include "test/qt/util/wallet_fixture.h"

#include "util/uiinterface.h"
#include "util/util.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest/QtTest>

#include <memory>

namespace {
const qint64 COIN_ = 100000000;
const int NET_TIMEOUT_MS = 15000;

QString Hex(const CScript& script)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(script.data()), static_cast<int>(script.size())).toHex());
}

QJsonArray Outputs(const QList<QPair<CScript, qint64>>& outputs)
{
    QJsonArray array;
    for (const auto& out : outputs)
        array.append(QJsonObject{{"script", Hex(out.first)}, {"amount", out.second}});
    return array;
}

// The test merchant as a child process, driven by one JSON line per command.
class Merchant
{
public:
    bool start(const QString& workdir)
    {
        process.setProgram("python3");
        process.setArguments({QStringLiteral(KLQ_SOURCE_DIR "/test/functional/test_framework/merchant.py"), "--dir", workdir});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted(10000)) return false;
        const QJsonObject hello = readLine();
        caFile = hello.value("ca_file").toString();
        return !caFile.isEmpty();
    }
    ~Merchant()
    {
        if (process.state() == QProcess::NotRunning) return;
        process.closeWriteChannel();
        if (!process.waitForFinished(10000)) process.kill();
    }
    QJsonObject call(const QJsonObject& command)
    {
        process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
        return readLine();
    }
    // The fetch URI of a new request; options as merchant.py's add_request.
    QString addRequest(const QString& name, const QJsonArray& outputs, QJsonObject options = {})
    {
        options["op"] = "add_request";
        options["name"] = name;
        options["outputs"] = outputs;
        const QJsonObject reply = call(options);
        if (reply.contains("error")) qWarning() << "merchant:" << reply.value("error").toString();
        return reply.value("uri").toString();
    }
    QJsonArray payments() { return call(QJsonObject{{"op", "payments"}}).value("payments").toArray(); }
    // See merchant.py's set_https_silent and silent_connections.
    void setHttpsSilent(bool fSilent) { call(QJsonObject{{"op", "set_https_silent"}, {"silent", fSilent}}); }
    QPair<int, int> silentConnections()
    {
        const QJsonObject reply = call(QJsonObject{{"op", "silent_connections"}});
        return {reply.value("taken").toInt(-1), reply.value("ended").toInt(-1)};
    }

    QString caFile;

private:
    QJsonObject readLine()
    {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(30000)) return QJsonObject();
        }
        return QJsonDocument::fromJson(process.readLine()).object();
    }
    QProcess process;
};
} // namespace

class PaymentServerBip70Tests : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    Merchant merchant;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<PaymentServer> server;
    std::unique_ptr<ServerCatch> caught;
    CScript payTo = KeyHashScript(0x51);
    QString payToAddress;

    // Fetches the URI as the window would hand it over; waits for a
    // recipient or a message.
    bool Fetch(const QString& uri) { return FetchBy(*server, *caught, uri); }
    static bool FetchBy(PaymentServer& by, ServerCatch& seen, const QString& uri)
    {
        seen.recipients.clear();
        seen.messages.clear();
        by.handleURIOrFile(uri);
        (void)QTest::qWaitFor([&seen] { return !seen.recipients.isEmpty() || !seen.messages.isEmpty(); }, NET_TIMEOUT_MS);
        // A TLS failure is told twice: the errors, then the failed exchange.
        QTest::qWait(50);
        return !seen.recipients.isEmpty() || !seen.messages.isEmpty();
    }
    void LoadMerchantRoot()
    {
        mapOptions["-rootcertificates"] = merchant.caFile.toStdString();
        PaymentServer::LoadRootCAs();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QSslSocket::supportsSsl());
        QVERIFY(dir.isValid());
        QVERIFY2(merchant.start(dir.path()), "the test merchant did not start");
        SelectNetwork(CBaseChainParams::REGTEST);
        payToAddress = AddressOn(CBaseChainParams::REGTEST, 0x51);
        options = std::make_unique<OptionsModel>();
        server = std::make_unique<PaymentServer>(nullptr, true);
        server->setOptionsModel(options.get());
        caught = std::make_unique<ServerCatch>(*server);
        server->uiReady();
    }
    void cleanupTestCase()
    {
        caught.reset();
        server.reset();
    }

    // Before the test CA is trusted, HTTPS to the merchant fails on its
    // certificate and nothing reaches the send page. (A server of its own:
    // the network manager keeps its connections, with the roots they were
    // made with.) The box about the TLS errors opens once the network has
    // been told how to go on, so that a fetch from the HTTP server made
    // while the box is open is answered while it is open, and each fetch
    // ends with its own cause.
    void untrustedCertificateFails()
    {
        mapOptions["-rootcertificates"] = "";
        PaymentServer::LoadRootCAs();
        PaymentServer untrusting(nullptr, false);
        untrusting.setOptionsModel(options.get());
        ServerCatch untrustingCatch(untrusting);
        untrusting.uiReady();
        const QString besideUri = merchant.addRequest("beside-tls-box", Outputs({{payTo, COIN_}}), {{"https", false}});
        // As the main window shows the errors: a modal box, closed here once
        // the other fetch is answered (or after 10 s).
        bool fAnsweredWhileOpen = false;
        connect(&untrusting, &PaymentServer::message, &untrusting, [&](const QString& title, const QString& text, unsigned int) {
            if (title != "Network request error") return;
            QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
            QElapsedTimer open;
            open.start();
            QTimer poll;
            connect(&poll, &QTimer::timeout, &box, [&] {
                fAnsweredWhileOpen = !untrustingCatch.recipients.isEmpty();
                if (fAnsweredWhileOpen || open.hasExpired(10000)) box.accept();
            });
            poll.start(20);
            untrusting.handleURIOrFile(besideUri);
            box.exec();
        });
        untrusting.handleURIOrFile(merchant.addRequest("untrusted", Outputs({{payTo, COIN_}}), {{"signed", true}}));
        QTRY_VERIFY_WITH_TIMEOUT(untrustingCatch.messages.size() >= 2 && !untrustingCatch.recipients.isEmpty(),
                                 NET_TIMEOUT_MS);
        QVERIFY(fAnsweredWhileOpen);
        QCOMPARE(untrustingCatch.recipients.size(), 1);
        QCOMPARE(untrustingCatch.recipients[0].address, payToAddress);
        QCOMPARE(untrustingCatch.messages.size(), 2);
        QCOMPARE(untrustingCatch.messages[0].title, QString("Network request error"));
        QCOMPARE(untrustingCatch.messages[0].style, unsigned(CUIInterface::MB_ERROR));
        QVERIFY(!untrustingCatch.messages[0].text.isEmpty());
        QCOMPARE(untrustingCatch.messages[1].title, QString("Payment request error"));
        QVERIFY2(untrustingCatch.messages[1].shown.startsWith("Error communicating with https://127.0.0.1:"),
                 qPrintable(untrustingCatch.texts()));
        QVERIFY2(!untrustingCatch.texts().contains("no answer"), qPrintable(untrustingCatch.texts()));
    }

    // An HTTPS server that takes the connection and never answers: the
    // fetch ends at the time limit, and its connection is closed, so that
    // the next fetch from that server opens its own and gets the answer.
    // (A server of its own, with no connection to the merchant yet.)
    void timedOutConnectionIsNotReused()
    {
        LoadMerchantRoot();
        PaymentServer fetching(nullptr, false);
        fetching.setOptionsModel(options.get());
        ServerCatch fetchingCatch(fetching);
        fetching.uiReady();
        const QString uri = merchant.addRequest("after-silence", Outputs({{payTo, COIN_}}), {{"signed", true}});

        merchant.setHttpsSilent(true);
        fetching.setNetRequestTimeout(500);
        const bool fSilentEnded = FetchBy(fetching, fetchingCatch, uri);
        merchant.setHttpsSilent(false);
        QVERIFY(fSilentEnded);
        QVERIFY(fetchingCatch.recipients.isEmpty());
        QCOMPARE(fetchingCatch.messages.size(), 1);
        QVERIFY2(fetchingCatch.messages[0].shown.endsWith(": no answer within 0.5 seconds"), qPrintable(fetchingCatch.texts()));
        QCOMPARE(merchant.silentConnections().first, 1);
        QTRY_COMPARE_WITH_TIMEOUT(merchant.silentConnections().second, 1, NET_TIMEOUT_MS);

        fetching.setNetRequestTimeout(5000);
        QVERIFY(FetchBy(fetching, fetchingCatch, uri));
        QVERIFY2(fetchingCatch.messages.isEmpty(), qPrintable(fetchingCatch.texts()));
        QCOMPARE(fetchingCatch.recipients.size(), 1);
        QCOMPARE(fetchingCatch.recipients[0].merchant, QString("Test Merchant"));
    }

    void signedAndUnsignedRequests()
    {
        LoadMerchantRoot();
        QVERIFY(PaymentServer::certificateStore());

        QVERIFY(Fetch(merchant.addRequest("signed", Outputs({{payTo, COIN_}, {payTo, 2 * COIN_}}),
                                          {{"signed", true}, {"memo", "Order <42>"}})));
        QVERIFY2(caught->messages.isEmpty(), qPrintable(caught->texts()));
        QCOMPARE(caught->recipients.size(), 1);
        SendCoinsRecipient r = caught->recipients[0];
        QCOMPARE(r.merchant, QString("Test Merchant"));
        QCOMPARE(r.address, payToAddress + "<br />" + payToAddress);
        QCOMPARE(r.amount, 3 * COIN_);
        QCOMPARE(r.message, QString("Order&nbsp;&lt;42&gt;"));
        QCOMPARE(r.paymentRequest.pkiTypeText(), QString("x509+sha256"));

        // A custom script is fine in a verified request; only its amount shows.
        QVERIFY(Fetch(merchant.addRequest("signed-custom", Outputs({{CScript() << OP_1, COIN_}}), {{"signed", true}})));
        QVERIFY2(caught->messages.isEmpty(), qPrintable(caught->texts()));
        QCOMPARE(caught->recipients[0].merchant, QString("Test Merchant"));
        QCOMPARE(caught->recipients[0].address, QString());
        QCOMPARE(caught->recipients[0].amount, COIN_);

        QVERIFY(Fetch(merchant.addRequest("unsigned", Outputs({{payTo, COIN_}}), {{"https", false}})));
        QVERIFY2(caught->messages.isEmpty(), qPrintable(caught->texts()));
        r = caught->recipients[0];
        QVERIFY(r.merchant.isEmpty());
        QCOMPARE(r.address, payToAddress);
        QCOMPARE(r.amount, COIN_);
    }

    void refusedRequests_data()
    {
        QTest::addColumn<QJsonArray>("outputs");
        QTest::addColumn<QJsonObject>("options");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QJsonArray one = Outputs({{payTo, COIN_}});
        QTest::newRow("expired") << one << QJsonObject{{"signed", true}, {"expires", qint64(GetTime() - 60)}}
                                 << "Payment request rejected" << "Payment request has expired.";
        QTest::newRow("wrong network") << one << QJsonObject{{"network", "main"}} << "Payment request rejected"
                                       << "Payment request network doesn't match client network.";
        QTest::newRow("no network is main") << one << QJsonObject{{"network", QJsonValue()}} << "Payment request rejected"
                                            << "Payment request network doesn't match client network.";
        QTest::newRow("custom script unverified")
            << Outputs({{CScript() << OP_1, COIN_}}) << QJsonObject{} << "Payment request rejected"
            << "Unverified payment requests to custom payment scripts are unsupported.";
        QTest::newRow("zero amount") << Outputs({{payTo, 0}}) << QJsonObject{{"signed", true}} << "Payment request error"
                                     << "Requested payment amount of %1 is too small (considered dust).";
        QTest::newRow("dust amount") << Outputs({{payTo, COIN_}, {payTo, 1000}}) << QJsonObject{} << "Payment request error"
                                     << "Requested payment amount of %2 is too small (considered dust).";
        QTest::newRow("not a request") << one << QJsonObject{{"raw", "0a0b0c"}} << "Payment request error"
                                       << "Payment request cannot be parsed!";
    }
    void refusedRequests()
    {
        QFETCH(QJsonArray, outputs);
        QFETCH(QJsonObject, options);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // %1 and %2: the refused amounts 0 and 1000 in the display unit.
        text.replace("%1", GorvaneUnits::formatAmountWithUnit(this->options->displayUnit(), 0))
            .replace("%2", GorvaneUnits::formatAmountWithUnit(this->options->displayUnit(), 1000));
        LoadMerchantRoot();
        const QString name = QString("refused-%1").arg(QTest::currentDataTag()).replace(' ', '-');
        QVERIFY(Fetch(merchant.addRequest(name, outputs, options)));
        QVERIFY(caught->recipients.isEmpty());
        QCOMPARE(caught->messages.size(), 1);
        QCOMPARE(caught->messages[0].title, title);
        QCOMPARE(caught->messages[0].text, text);
        QCOMPARE(caught->messages[0].style, unsigned(CUIInterface::MB_ERROR));
    }

    // A reply is cut off as soon as it passes 50,000 bytes, even when it
    // would parse.
    void replySizeLimit()
    {
        LoadMerchantRoot();
        const QJsonArray one = Outputs({{payTo, COIN_}});
        QVERIFY(Fetch(merchant.addRequest("at-limit", one, {{"https", false}, {"pad_to", 50000}})));
        QVERIFY2(caught->messages.isEmpty(), qPrintable(caught->texts()));
        QCOMPARE(caught->recipients.size(), 1);

        const QString uri = merchant.addRequest("over-limit", one, {{"https", false}, {"pad_to", 50001}});
        QVERIFY(Fetch(uri));
        QVERIFY(caught->recipients.isEmpty());
        QCOMPARE(caught->messages.size(), 1);
        QCOMPARE(caught->messages[0].title, QString("Payment request DoS protection"));
        QVERIFY2(caught->messages[0].shown.endsWith("/request/over-limit is too large (50001 bytes, allowed 50000 bytes)."),
                 qPrintable(caught->messages[0].shown));

        // A server that announces a huge reply and stalls is cut off at the
        // limit, not waited for.
        QVERIFY(Fetch(merchant.addRequest("stalling", one, {{"https", false}, {"stall_after", 60000}})));
        QCOMPARE(caught->messages.size(), 1);
        QCOMPARE(caught->messages[0].title, QString("Payment request DoS protection"));
    }

    // After the user's send the Payment goes to the merchant with a refund
    // address, reused for the same merchant, and the memo is shown.
    // A server's reason phrase is outside text: the error shows it as the
    // characters it is.
    void errorReasonShownAsText()
    {
        QTcpServer http;
        QVERIFY(http.listen(QHostAddress::LocalHost));
        connect(&http, &QTcpServer::newConnection, &http, [&http] {
            QTcpSocket* socket = http.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (socket->property("answered").toBool()) return;
                socket->setProperty("answered", true);
                socket->write("HTTP/1.1 503 <b>Closed</b> & gone\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        });
        const QString url = QString("http://127.0.0.1:%1/request/x").arg(http.serverPort());
        QVERIFY(Fetch("klqcoin:?r=" + QString::fromLatin1(QUrl::toPercentEncoding(url))));
        QCOMPARE(caught->messages.size(), 1);
        QCOMPARE(caught->messages[0].title, QString("Payment request error"));
        QVERIFY2(caught->messages[0].shown.startsWith("Error communicating with " + url + ": "),
                 qPrintable(caught->messages[0].shown));
        QVERIFY2(caught->messages[0].shown.endsWith("<b>Closed</b> & gone"), qPrintable(caught->messages[0].shown));
    }

    void paymentAndAcknowledgement()
    {
        LoadMerchantRoot();
        RegtestWalletFixture wallet(10);
        QVERIFY(Fetch(merchant.addRequest("pay", Outputs({{payTo, COIN_}}),
                                          {{"signed", true}, {"merchant_data", "cafe"}, {"ack_memo", "<b>Thank you</b>"}})));
        QCOMPARE(caught->recipients.size(), 1);
        const SendCoinsRecipient recipient = caught->recipients[0];
        QVERIFY(merchant.payments().isEmpty());

        caught->messages.clear();
        server->fetchPaymentACK(wallet.wallet.get(), recipient, QByteArray("transaction bytes"));
        QTRY_COMPARE_WITH_TIMEOUT(caught->messages.size(), 1, NET_TIMEOUT_MS);
        QCOMPARE(caught->messages[0].title, QString("Payment acknowledged"));
        QCOMPARE(caught->messages[0].text, QString("<qt>&lt;b&gt;Thank&nbsp;you&lt;/b&gt;</qt>"));
        QCOMPARE(caught->messages[0].style, unsigned(CUIInterface::MB_ICON_INFORMATION | CUIInterface::MB_MODAL));

        const QJsonArray payments = merchant.payments();
        QCOMPARE(payments.size(), 1);
        const QJsonObject payment = payments[0].toObject();
        QCOMPARE(payment.value("content_type").toString(), QString("application/klqcoin-payment"));
        QCOMPARE(payment.value("accept").toString(), QString("application/klqcoin-paymentack"));
        QCOMPARE(payment.value("merchant_data").toString(), QString("cafe"));
        QCOMPARE(payment.value("transactions").toArray(), QJsonArray{QString(QByteArray("transaction bytes").toHex())});
        const QJsonArray refunds = payment.value("refund_to").toArray();
        QCOMPARE(refunds.size(), 1);
        QVERIFY(refunds[0].toObject().value("amount").isNull());

        const std::set<CTxDestination> labelled = wallet.wallet->ListAccountAddresses("Refund from Test Merchant");
        QCOMPARE(labelled.size(), size_t(1));
        QCOMPARE(refunds[0].toObject().value("script").toString(), Hex(ScriptForDestination(*labelled.begin())));
        QCOMPARE(QString::fromStdString(wallet.wallet->mapAddressBook.at(*labelled.begin()).purpose), QString("refund"));

        // The second payment to that merchant reuses the address.
        caught->messages.clear();
        server->fetchPaymentACK(wallet.wallet.get(), recipient, QByteArray("second"));
        QTRY_COMPARE_WITH_TIMEOUT(caught->messages.size(), 1, NET_TIMEOUT_MS);
        QCOMPARE(merchant.payments().size(), 2);
        QCOMPARE(merchant.payments()[1].toObject().value("refund_to").toArray()[0].toObject().value("script").toString(),
                 Hex(ScriptForDestination(*labelled.begin())));

        // The transaction details name the verified merchant of the request
        // stored with the transaction.
        std::string stored;
        QVERIFY(recipient.paymentRequest.serialize(&stored));
        CWalletTx withRequest(wallet.Add(wallet.Receive(payTo, COIN_), 5));
        withRequest.vOrderForm.emplace_back("PaymentRequest", stored);
        TxHistoryRecord rec(withRequest.GetHash(), 0);
        QVERIFY(TransactionDesc::buildHtml(wallet.wallet.get(), withRequest, &rec, GorvaneUnits::KLQ).contains("Test&nbsp;Merchant"));

        // A recipient without a payment URL posts nothing.
        server->fetchPaymentACK(wallet.wallet.get(), SendCoinsRecipient(payToAddress, "", COIN_, ""), QByteArray("x"));
        QTest::qWait(200);
        QCOMPARE(merchant.payments().size(), 2);
    }

    void oversizeAcknowledgement()
    {
        LoadMerchantRoot();
        RegtestWalletFixture wallet(10);
        QVERIFY(Fetch(merchant.addRequest("big-ack", Outputs({{payTo, COIN_}}), {{"https", false}, {"ack_pad_to", 50001}})));
        QCOMPARE(caught->recipients.size(), 1);
        caught->messages.clear();
        server->fetchPaymentACK(wallet.wallet.get(), caught->recipients[0], QByteArray("tx"));
        QTRY_COMPARE_WITH_TIMEOUT(caught->messages.size(), 1, NET_TIMEOUT_MS);
        QCOMPARE(caught->messages[0].title, QString("Payment request DoS protection"));
    }
    // A fetch the server abandons, at the time limit on a server that takes
    // the connection and never answers, or at the size limit on one that
    // announces a huge reply and stalls: nothing reaches the send page, and
    // the connection ends with the fetch, while the error's box is still
    // open, not when the user closes it.
    void abandonedFetchEndsAtOnce_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("no answer") << QByteArray() << "Payment request error"
                                   << "Error communicating with %1: no answer within 0.5 seconds";
        QTest::newRow("too large, then stalls")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n") + QByteArray(60000, '\0')
            << "Payment request DoS protection" << "Payment request %1 is too large (";
    }
    void abandonedFetchEndsAtOnce()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QTcpServer merchantServer;
        QVERIFY(merchantServer.listen(QHostAddress::LocalHost));
        QPointer<QTcpSocket> accepted;
        bool fClosed = false;
        connect(&merchantServer, &QTcpServer::newConnection, &merchantServer, [&] {
            accepted = merchantServer.nextPendingConnection();
            connect(accepted, &QTcpSocket::disconnected, &merchantServer, [&fClosed] { fClosed = true; });
            connect(accepted, &QTcpSocket::readyRead, accepted, [&] {
                accepted->readAll();
                if (!reply.isEmpty()) accepted->write(reply);
                reply.clear();
            });
        });
        // As the main window shows the error: a modal box, closed here once
        // the server has seen the connection end (or after 5 s).
        bool fClosedWhileOpen = false;
        const QMetaObject::Connection box = connect(server.get(), &PaymentServer::message, server.get(),
            [&](const QString& boxTitle, const QString& boxText, unsigned int) {
                QMessageBox messageBox(QMessageBox::Critical, boxTitle, boxText, QMessageBox::Ok);
                QElapsedTimer open;
                open.start();
                QTimer poll;
                connect(&poll, &QTimer::timeout, &messageBox, [&] {
                    fClosedWhileOpen = fClosed;
                    if (fClosed || open.hasExpired(5000)) messageBox.accept();
                });
                poll.start(20);
                messageBox.exec();
            });
        const QString url = QString("http://127.0.0.1:%1/request/abandoned").arg(merchantServer.serverPort());
        server->setNetRequestTimeout(500);
        QVERIFY(Fetch("klqcoin:?r=" + QString::fromLatin1(QUrl::toPercentEncoding(url))));
        server->setNetRequestTimeout(PaymentServer::NET_REQUEST_TIMEOUT_MS);
        disconnect(box);
        QVERIFY(accepted);
        QVERIFY(fClosedWhileOpen);
        QVERIFY(caught->recipients.isEmpty());
        QCOMPARE(caught->messages.size(), 1);
        QCOMPARE(caught->messages[0].title, title);
        QVERIFY2(caught->messages[0].shown.startsWith(text.arg(url)), qPrintable(caught->messages[0].shown));
        QCOMPARE(caught->messages[0].style, unsigned(CUIInterface::MB_ERROR));
    }
};

QTEST_MAIN(PaymentServerBip70Tests)
#include <paymentserver_bip70_tests.moc>
