// The payment server's start-up, single-instance hand-over and intake of
// URIs and request files (see paymentserver.h); the payment-request
// exchanges are in paymentserver_bip70.cpp.
#include "qt/paymentserver.h"

#include "qt/guiutil.h"
#include "qt/optionsmodel.h"

#include "consensus/chainparams.h"
#include "script/base58.h"
#include "util/uiinterface.h"
#include "util/util.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QtEndian>

#include <google/protobuf/stubs/common.h>

#include <cstdlib>

#include <sys/un.h>
#include <unistd.h>

namespace {
const QString URI_PREFIX = QStringLiteral("klqcoin:");

// Items saved until the window is ready, in arrival order, with whether the
// user gave them to the window.
struct SavedItem {
    QString item;
    bool fromWindow;
};
QList<SavedItem> savedRequests;

bool HasUriPrefix(const QString& s)
{
    return s.startsWith(URI_PREFIX, Qt::CaseInsensitive);
}

// The network whose parameters accept the address: the selected one first,
// since the regression-test network shares the test network's prefixes.
bool NetworkOfAddress(const std::string& strAddress, CBaseChainParams::Network& network)
{
    const CGorvaneAddress address(strAddress);
    if (address.IsValid(Params())) return false;
    if (address.IsValid(Params(CBaseChainParams::MAIN))) {
        network = CBaseChainParams::MAIN;
        return true;
    }
    if (address.IsValid(Params(CBaseChainParams::TESTNET))) {
        network = CBaseChainParams::TESTNET;
        return true;
    }
    return false;
}

void SwitchNetwork(CBaseChainParams::Network network)
{
    if (Params().NetworkIDString() == Params(network).NetworkIDString()) return;
    SelectNetwork(network);
    // The network's data directory changes with it.
    ClearDataDirectoryCache();
}

// The longest path a local socket can have: sockaddr_un's sun_path less its
// ending nul.
constexpr int SOCKET_PATH_MAX = sizeof(sockaddr_un::sun_path) - 1;

// The path of the socket of a local server name, as Qt makes it: the name
// when it is a path, else the name in Qt's temporary folder.
QString SocketPath(const QString& name)
{
    return QDir::isAbsolutePath(name) ? name : QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + name;
}

bool FitsSocketPath(const QString& name)
{
    return QFile::encodeName(SocketPath(name)).size() <= SOCKET_PATH_MAX;
}

// Whether the socket of the name is another user's: one that this user's
// instance never talks to, in a folder that others may write to.
bool OthersSocket(const QString& name)
{
    const QFileInfo info(SocketPath(name));
    return info.exists() && info.ownerId() != static_cast<uint>(getuid());
}

// Whether a server of this user accepts connections on the local socket name.
bool ServerAnswers(const QString& name)
{
    if (OthersSocket(name)) return false;
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::WriteOnly);
    if (!socket.waitForConnected(1000)) return false;
    socket.disconnectFromServer();
    return true;
}

// The user's runtime directory, when it is a directory of this user.
QString RuntimeDirectory()
{
    const QString dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (dir.isEmpty()) return QString();
    const QFileInfo info(dir);
    if (!info.isDir() || info.ownerId() != static_cast<uint>(getuid())) return QString();
    return info.absoluteFilePath();
}
} // namespace

const char* const PaymentServer::MIME_PAYMENTREQUEST = "application/klqcoin-paymentrequest";
const char* const PaymentServer::MIME_PAYMENT = "application/klqcoin-payment";
const char* const PaymentServer::MIME_PAYMENTACK = "application/klqcoin-paymentack";

QString PaymentServer::LocalServerName()
{
    const QString dataDir = QString::fromStdString(GetDataDirectory(true).string());
    const QString name = QStringLiteral("KLQcoinQt") + QString::number(qHash(dataDir, 0));
    const QString runtimeDir = RuntimeDirectory();
    if (runtimeDir.isEmpty()) return name;
    const QString inRuntimeDir = QDir(runtimeDir).filePath(name);
    // A runtime directory too deep for a socket path leaves the socket to
    // Qt's temporary folder, when it fits there.
    return FitsSocketPath(inRuntimeDir) || !FitsSocketPath(name) ? inRuntimeDir : name;
}

PaymentServer::PaymentServer(QObject* parent, bool startLocalServer) : QObject(parent)
{
    GOOGLE_PROTOBUF_VERIFY_VERSION;
    // The library's global data is freed when the process ends, not with a
    // server: payment requests are still parsed after one is gone (the
    // transaction details, a second server).
    static const bool fShutdownRegistered = [] {
        std::atexit([] { google::protobuf::ShutdownProtobufLibrary(); });
        return true;
    }();
    Q_UNUSED(fShutdownRegistered);

    if (parent) parent->installEventFilter(this);

    const QString name = LocalServerName();
    const QString path = SocketPath(name);
    const bool fFits = FitsSocketPath(name);
    // A socket left behind by an earlier run would block the listen; one
    // that a server still answers on belongs to the instance running on
    // this data directory, which keeps it (this process then stops at the
    // data-directory lock).
    const bool fServerAnswers = fFits && ServerAnswers(name);
    if (fFits && !fServerAnswers && !OthersSocket(name)) QLocalServer::removeServer(name);

    if (startLocalServer) {
        uriServer = new QLocalServer(this);
        // Only this user may hand items over.
        uriServer->setSocketOptions(QLocalServer::UserAccessOption);
        if (fServerAnswers) {
            qWarning().noquote().nospace() << "PaymentServer::PaymentServer : Another instance listens on " << name;
            return;
        }
        // Why nothing listens, for the log and for the user.
        QString reason, shownReason;
        if (!fFits) {
            reason = QStringLiteral("the path is longer than the %1 bytes of a local socket's path").arg(SOCKET_PATH_MAX);
            shownReason = tr("the path is longer than the %1 bytes of a local socket's path").arg(SOCKET_PATH_MAX);
        } else if (!uriServer->listen(name)) {
            reason = shownReason = uriServer->errorString();
        } else {
            connect(uriServer, &QLocalServer::newConnection, this, &PaymentServer::handleURIConnection);
            connect(this, &PaymentServer::receivedPaymentACK, this, &PaymentServer::handlePaymentACK);
            return;
        }
        qWarning().noquote().nospace() << "PaymentServer::PaymentServer : Cannot listen on " << path << ": " << reason;
        QMessageBox::critical(nullptr, tr("Payment request error"),
                              tr("Cannot start klqcoin: click-to-pay handler") + QStringLiteral("\n\n") +
                                  tr("Cannot listen on %1: %2").arg(path, shownReason));
    }
}

PaymentServer::~PaymentServer() = default;

void PaymentServer::ipcParseCommandLine(int argc, char* argv[])
{
    for (int i = 1; i < argc; i++) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1Char('-'))) continue;

        if (HasUriPrefix(arg)) {
            savedRequests.append({arg, false});
            SendCoinsRecipient r;
            CBaseChainParams::Network network;
            if (GUIUtil::parsePaymentUriText(arg, &r) && !r.address.isEmpty() &&
                NetworkOfAddress(r.address.toStdString(), network))
                SwitchNetwork(network);
        } else if (QFile::exists(arg)) {
            savedRequests.append({arg, false});
            PaymentRequestPlus request;
            if (readPaymentRequestFromFile(arg, request)) {
                const std::string& strNetwork = request.paymentDetails().network();
                if (strNetwork == "main")
                    SwitchNetwork(CBaseChainParams::MAIN);
                else if (strNetwork == "test")
                    SwitchNetwork(CBaseChainParams::TESTNET);
            }
        } else {
            qWarning().noquote().nospace() << "PaymentServer::ipcParseCommandLine : Payment request file does not exist: " << arg;
        }
    }
}

bool PaymentServer::ipcSendCommandLine()
{
    if (savedRequests.isEmpty()) return false;

    const QString name = LocalServerName();
    if (OthersSocket(name)) return false;
    for (const SavedItem& saved : savedRequests) {
        QLocalSocket* socket = new QLocalSocket();
        socket->connectToServer(name, QIODevice::WriteOnly);
        if (!socket->waitForConnected(1000)) {
            delete socket;
            return false;
        }

        QByteArray block;
        QDataStream out(&block, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_0);
        out << saved.item;
        socket->write(block);
        socket->flush();
        socket->waitForBytesWritten(1000);
        socket->disconnectFromServer();
        delete socket;
    }
    return true;
}

void PaymentServer::handleURIConnection()
{
    while (QLocalSocket* socket = uriServer->nextPendingConnection()) {
        // A peer that stays silent or sends too little is dropped after the
        // time-out; nothing here waits on it.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readHandOver(socket); });
        QTimer::singleShot(HANDOVER_TIMEOUT_MS, socket, [socket] {
            // A hand-over that was read is done: its socket may outlive the
            // time-out while a modal box about the item is open, since its
            // deletion waits for the box.
            if (socket->property("klqHandled").toBool()) return;
            qWarning().noquote().nospace() << "PaymentServer::handleURIConnection : Hand-over timed out";
            socket->abort();
            socket->deleteLater();
        });
        readHandOver(socket);
    }
}

PaymentServer::HandOverRead PaymentServer::decodeHandOver(const QByteArray& received, QString& item)
{
    // One string as a Qt 4.0 data stream: its byte count, big-endian, then
    // its UTF-16 code units, big-endian. The count is checked before any
    // buffer of that size is made.
    if (received.size() < 4) return HandOverRead::Incomplete;
    const quint32 nBytes = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(received.constData()));
    if (nBytes == 0xFFFFFFFFu) return HandOverRead::Refused; // a null string
    if (nBytes > HANDOVER_MAX_BYTES || nBytes % 2 != 0) {
        qWarning().noquote().nospace() << "PaymentServer::readHandOver : Refused a hand-over of " << nBytes << " bytes";
        return HandOverRead::Refused;
    }
    if (received.size() < 4 + static_cast<qint64>(nBytes)) return HandOverRead::Incomplete;

    item = QString(static_cast<int>(nBytes / 2), Qt::Uninitialized);
    const uchar* p = reinterpret_cast<const uchar*>(received.constData()) + 4;
    for (int i = 0; i < item.size(); i++)
        item[i] = QChar(static_cast<ushort>((p[2 * i] << 8) | p[2 * i + 1]));
    // Anything behind the string is ignored.
    return HandOverRead::Complete;
}

void PaymentServer::readHandOver(QLocalSocket* socket)
{
    if (socket->property("klqHandled").toBool()) return;
    // Never more than one whole string is looked at, however much a peer
    // sends behind it.
    QString item;
    const qint64 nWanted = qMin(socket->bytesAvailable(), 4 + static_cast<qint64>(HANDOVER_MAX_BYTES));
    const HandOverRead read = decodeHandOver(socket->peek(nWanted), item);
    if (read == HandOverRead::Incomplete) return;
    socket->setProperty("klqHandled", true);
    socket->abort();
    socket->deleteLater();
    if (read == HandOverRead::Complete) handleItem(item, Origin::Outside);
}

void PaymentServer::setOptionsModel(OptionsModel* optionsModelIn)
{
    optionsModel = optionsModelIn;
}

void PaymentServer::uiReady()
{
    initNetManager();
    saveUntilReady = false;
    // Items handled here cannot be saved again: saving has ended.
    const QList<SavedItem> items = savedRequests;
    savedRequests.clear();
    for (const SavedItem& saved : items)
        handleItem(saved.item, saved.fromWindow ? Origin::Window : Origin::Outside);
}

void PaymentServer::handleURIOrFile(const QString& s)
{
    handleItem(s, Origin::Window);
}

void PaymentServer::handleItem(const QString& s, Origin origin)
{
    if (saveUntilReady) {
        savedRequests.append({s, origin == Origin::Window});
        return;
    }

    if (HasUriPrefix(s)) {
        const QUrlQuery query(QUrl(s, QUrl::TolerantMode));
        if (query.hasQueryItem(QStringLiteral("r"))) {
            handlePaymentRequestUri(query.queryItemValue(QStringLiteral("r"), QUrl::FullyDecoded), origin);
            return;
        }
        SendCoinsRecipient recipient;
        if (!GUIUtil::parsePaymentUriText(s, &recipient)) {
            Q_EMIT message(tr("URI handling"),
                           tr("URI cannot be parsed! This can be caused by an invalid KLQ address or malformed URI parameters."),
                           CUIInterface::MB_ICON_WARNING);
            return;
        }
        if (CGorvaneAddress(recipient.address.toStdString()).IsValid()) {
            Q_EMIT receivedPaymentRequest(recipient);
        } else {
            // The address is the URI's text: shown as the characters it is.
            Q_EMIT message(tr("URI handling"),
                           Qt::convertFromPlainText(tr("Invalid payment address %1").arg(recipient.address),
                                                    Qt::WhiteSpaceNormal),
                           CUIInterface::MB_ERROR);
        }
        return;
    }

    // A file the user dropped on the window arrives as its file URL.
    QString fileName = s;
    if (origin == Origin::Window) {
        const QUrl url(s, QUrl::StrictMode);
        if (url.isLocalFile()) fileName = url.toLocalFile();
    }
    if (!fileName.isEmpty() && QFile::exists(fileName)) {
        PaymentRequestPlus request;
        SendCoinsRecipient recipient;
        if (!readPaymentRequestFromFile(fileName, request)) {
            Q_EMIT message(tr("Payment request file handling"),
                           tr("Payment request file cannot be read! This can be caused by an invalid payment request file."),
                           CUIInterface::MB_ICON_WARNING);
        } else if (processPaymentRequest(request, recipient)) {
            Q_EMIT receivedPaymentRequest(recipient);
        }
    }
}

void PaymentServer::handlePaymentRequestUri(const QString& value, Origin origin)
{
    const QUrl fetchUrl(QUrl::fromPercentEncoding(value.toUtf8()), QUrl::StrictMode);
    // A link from outside may only reach a merchant's web server; a local
    // file is fetched only when the user chose it in the window.
    const QString scheme = fetchUrl.scheme().toLower();
    bool fAllowed = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (origin == Origin::Window && scheme == QLatin1String("file")) fAllowed = true;
    if (fetchUrl.isValid() && fAllowed) {
        qDebug().noquote().nospace() << "PaymentServer::handleURIOrFile : fetchRequest(" << fetchUrl.toString() << ")";
        fetchRequest(fetchUrl);
        return;
    }
    if (fetchUrl.isValid())
        qWarning().noquote().nospace() << "PaymentServer::handleURIOrFile : Fetch URL scheme not allowed here: " << fetchUrl.toString();
    else
        qWarning().noquote().nospace() << "PaymentServer::handleURIOrFile : Invalid URL: " << fetchUrl.toString();
    Q_EMIT message(tr("URI handling"), tr("Payment request fetch URL is invalid: %1").arg(fetchUrl.toString()),
                   CUIInterface::MB_ICON_WARNING);
}

bool PaymentServer::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        QFileOpenEvent* fileEvent = static_cast<QFileOpenEvent*>(event);
        if (!fileEvent->file().isEmpty())
            handleItem(fileEvent->file(), Origin::Outside);
        else if (!fileEvent->url().isEmpty())
            handleItem(fileEvent->url().toString(), Origin::Outside);
        return true;
    }
    return QObject::eventFilter(object, event);
}

void PaymentServer::initNetManager()
{
    if (!optionsModel) return;
    // Every exchange gets a network manager of its own with this proxy.
    QNetworkProxy proxy;
    if (optionsModel->proxySettings(proxy)) {
        netProxy = proxy;
        qDebug().noquote().nospace() << "PaymentServer::initNetManager : Using SOCKS5 proxy " << proxy.hostName() << ":" << proxy.port();
    } else {
        // Explicitly none, so no proxy of the environment is used either.
        netProxy = QNetworkProxy(QNetworkProxy::NoProxy);
        qDebug().noquote().nospace() << "PaymentServer::initNetManager : No active proxy server found.";
    }
    fNetReady = true;
}
