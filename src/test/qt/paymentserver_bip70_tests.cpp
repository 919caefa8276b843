// Tests of the payment server against the test merchant (a Python process
// serving requests over HTTP and HTTPS with its own CA): TLS trust and the
// box about TLS errors beside other fetches, signed and unsigned requests,
// the refusals, the size limit on replies, a server's error shown as text,
// fetches abandoned at the time or size limit, each exchange on a
// connection of its own that closes when the exchange ends (also while the
// box about it is open, and beside a fetch stuck in its TLS handshake), and
// the Payment posted after a send with its refund address and
// acknowledgement.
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

#include <functional>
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

// Shows the messages of a modal style as the main window does, in a box,
// held open here until until() holds (or for 10 s). Counts the boxes, and
// those during which until() came to hold.
class HeldBoxes
{
public:
    HeldBoxes(PaymentServer& server, std::function<bool()> untilIn) : until(std::move(untilIn))
    {
        connection = QObject::connect(&server, &PaymentServer::message, &server,
                                      [this](const QString& title, const QString& text, unsigned int style) {
            if (!(style & CUIInterface::MB_MODAL)) return;
            opened++;
            QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
            QElapsedTimer open;
            open.start();
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &box, [&] {
                const bool fHeld = until();
                if (!fHeld && !open.hasExpired(10000)) return;
                poll.stop();
                if (fHeld) heldUntil++;
                box.accept();
            });
            poll.start(50);
            box.exec();
        });
    }
    ~HeldBoxes() { QObject::disconnect(connection); }
    HeldBoxes(const HeldBoxes&) = delete;
    HeldBoxes& operator=(const HeldBoxes&) = delete;

    int opened = 0;
    int heldUntil = 0;

private:
    std::function<bool()> until;
    QMetaObject::Connection connection;
};

// An HTTP server that answers every request with one reply and keeps the
// connection open (HTTP/1.1 persistent), as long as the client does.
class KeepAliveServer
{
public:
    explicit KeepAliveServer(const QByteArray& replyIn) : reply(replyIn)
    {
        QObject::connect(&listener, &QTcpServer::newConnection, &listener, [this] {
            while (QTcpSocket* socket = listener.nextPendingConnection()) {
                taken++;
                QObject::connect(socket, &QTcpSocket::disconnected, &listener, [this] { closed++; });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
        listener.listen(QHostAddress::LocalHost);
    }
    QString url(const QString& path) const { return QString("http://127.0.0.1:%1%2").arg(listener.serverPort()).arg(path); }

    int taken = 0;
    int closed = 0;

private:
    // Answers once the request's head and body (Content-Length) are in.
    void read(QTcpSocket* socket)
    {
        QByteArray received = socket->property("received").toByteArray() + socket->readAll();
        for (;;) {
            const int nHeadEnd = received.indexOf("\r\n\r\n");
            if (nHeadEnd < 0) break;
            qint64 nBody = 0;
            for (const QByteArray& line : received.left(nHeadEnd).split('\n'))
                if (line.toLower().startsWith("content-length:")) nBody = line.mid(15).trimmed().toLongLong();
            if (received.size() < nHeadEnd + 4 + nBody) break;
            received.remove(0, nHeadEnd + 4 + static_cast<int>(nBody));
            socket->write(reply);
        }
        socket->setProperty("received", received);
    }

    QByteArray reply;
    QTcpServer listener;
};

QByteArray HttpReply(const QByteArray& status, const QByteArray& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}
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
    // certificate and nothing reaches the send page. (A server of its own,
    // whose boxes are shown here.) The box about the TLS errors opens once
    // the network has been told how to go on, so that a fetch from the HTTP
    // server made while the box is open is answered while it is open, and
    // each fetch ends with its own cause.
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
    // fetch ends at the time limit, and its connection is closed while the
    // box about it is still open, so that the next fetch from that server
    // opens its own and gets the answer.
    // (A server of its own, with no connection to the merchant yet.)
    void timedOutConnectionIsNotReused()
    {
        LoadMerchantRoot();
        PaymentServer fetching(nullptr, false);
        fetching.setOptionsModel(options.get());
        ServerCatch fetchingCatch(fetching);
        fetching.uiReady();
        const QString uri = merchant.addRequest("after-silence", Outputs({{payTo, COIN_}}), {{"signed", true}});

        const QPair<int, int> before = merchant.silentConnections();
        merchant.setHttpsSilent(true);
        fetching.setNetRequestTimeout(500);
        bool fSilentEnded = false;
        {
            HeldBoxes boxes(fetching, [&] { return merchant.silentConnections().second > before.second; });
            fSilentEnded = FetchBy(fetching, fetchingCatch, uri);
            QCOMPARE(boxes.opened, 1);
            QCOMPARE(boxes.heldUntil, 1);
        }
        merchant.setHttpsSilent(false);
        QVERIFY(fSilentEnded);
        QVERIFY(fetchingCatch.recipients.isEmpty());
        QCOMPARE(fetchingCatch.messages.size(), 1);
        QVERIFY2(fetchingCatch.messages[0].shown.endsWith(": no answer within 0.5 seconds"), qPrintable(fetchingCatch.texts()));
        QCOMPARE(merchant.silentConnections(), qMakePair(before.first + 1, before.second + 1));

        fetching.setNetRequestTimeout(5000);
        QVERIFY(FetchBy(fetching, fetchingCatch, uri));
        QVERIFY2(fetchingCatch.messages.isEmpty(), qPrintable(fetchingCatch.texts()));
        QCOMPARE(fetchingCatch.recipients.size(), 1);
        QCOMPARE(fetchingCatch.recipients[0].merchant, QString("Test Merchant"));
    }

    // A fetch started while an earlier one to the same HTTPS server is
    // stuck in its TLS handshake (the server took the connection and never
    // answers) is answered on a connection of its own.
    void fetchBesideStuckHandshake()
    {
        LoadMerchantRoot();
        PaymentServer fetching(nullptr, false);
        fetching.setOptionsModel(options.get());
        ServerCatch fetchingCatch(fetching);
        fetching.uiReady();
        const QString stuckUri = merchant.addRequest("stuck", Outputs({{payTo, COIN_}}), {{"signed", true}});
        const QString besideUri = merchant.addRequest("beside-stuck", Outputs({{payTo, 2 * COIN_}}), {{"signed", true}});

        const int nTaken = merchant.silentConnections().first;
        merchant.setHttpsSilent(true);
        // Longer than the test: the stuck fetch goes with its server.
        fetching.setNetRequestTimeout(600000);
        fetching.handleURIOrFile(stuckUri);
        QTRY_COMPARE_WITH_TIMEOUT(merchant.silentConnections().first, nTaken + 1, NET_TIMEOUT_MS);
        merchant.setHttpsSilent(false);

        fetching.setNetRequestTimeout(NET_TIMEOUT_MS);
        fetching.handleURIOrFile(besideUri);
        QTRY_VERIFY_WITH_TIMEOUT(!fetchingCatch.recipients.isEmpty() || !fetchingCatch.messages.isEmpty(), 2 * NET_TIMEOUT_MS);
        QVERIFY2(fetchingCatch.messages.isEmpty(), qPrintable(fetchingCatch.texts()));
        QCOMPARE(fetchingCatch.recipients.size(), 1);
        QCOMPARE(fetchingCatch.recipients[0].amount, 2 * COIN_);
        QCOMPARE(merchant.silentConnections().first, nTaken + 1);
    }

    // An exchange that ends with the server's answer closes its connection,
    // which the server would keep open for more requests, also while the
    // box about the answer is open.
    void answeredExchangeClosesItsConnection_data()
    {
        QTest::addColumn<bool>("payment");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("outcome");
        RequestSpec request;
        request.outputs = {{payTo, static_cast<uint64_t>(COIN_)}};
        payments::PaymentACK ack;
        ack.mutable_payment()->set_merchant_data("order");
        ack.set_memo("Thanks");
        const std::string ackBytes = ack.SerializeAsString();
        QTest::newRow("request") << false << HttpReply("200 OK", SerializedRequest(request))
                                 << "recipient " + AddressOn(CBaseChainParams::REGTEST, 0x51);
        QTest::newRow("server error") << false << HttpReply("503 Busy", QByteArray()) << "Payment request error";
        QTest::newRow("acknowledgement")
            << true << HttpReply("200 OK", QByteArray(ackBytes.data(), static_cast<int>(ackBytes.size()))) << "ack Thanks";
    }
    void answeredExchangeClosesItsConnection()
    {
        QFETCH(bool, payment);
        QFETCH(QByteArray, reply);
        QFETCH(QString, outcome);
        KeepAliveServer http(reply);
        PaymentServer exchanging(nullptr, false);
        exchanging.setOptionsModel(options.get());
        ServerCatch exchangingCatch(exchanging);
        exchanging.uiReady();
        const auto outcomes = [&exchangingCatch] {
            QStringList list;
            for (const SendCoinsRecipient& r : exchangingCatch.recipients)
                list.append("recipient " + r.address);
            for (const ServerCatch::Message& m : exchangingCatch.messages)
                list.append(m.title);
            for (const QString& memo : exchangingCatch.acks)
                list.append("ack " + memo);
            return list.join(" | ");
        };
        HeldBoxes boxes(exchanging, [&http] { return http.closed > 0; });

        std::unique_ptr<RegtestWalletFixture> wallet;
        if (payment) {
            wallet = std::make_unique<RegtestWalletFixture>(10);
            RequestSpec spec;
            spec.outputs = {{payTo, static_cast<uint64_t>(COIN_)}};
            spec.paymentUrl = http.url("/pay").toStdString();
            SendCoinsRecipient recipient;
            recipient.paymentRequest = ParsedRequest(spec);
            exchanging.fetchPaymentACK(wallet->wallet.get(), recipient, QByteArray("transaction bytes"));
        } else {
            exchanging.handleURIOrFile("klqcoin:?r=" + QString::fromLatin1(QUrl::toPercentEncoding(http.url("/request"))));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!outcomes().isEmpty(), NET_TIMEOUT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(http.closed > 0, 10000);
        QCOMPARE(outcomes(), outcome);
        QCOMPARE(http.taken, 1);
        QCOMPARE(boxes.heldUntil, boxes.opened);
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
