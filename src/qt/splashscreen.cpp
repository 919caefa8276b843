// The splash screen, its node-signal handlers, and the shutdown window.
#include "qt/splashscreen.h"

#include "qt/networkappearance.h"
#include "util/clientversion.h"
#include "util/shutdown.h"
#include "util/uiinterface.h"
#include "wallet/wallet.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <mutex>
#include <string>

// What the node-signal handlers know of their splash. The pointer is only
// copied in the node's threads and only followed in the GUI thread, where it
// reads null once the splash is gone; the mutex guards the binding to the
// loaded wallet, which the node's thread makes and the splash undoes.
struct SplashNodeLink {
    QPointer<SplashScreen> splash;
    std::mutex mutex;
    bool connected = true;
    boost::signals2::connection walletProgress;
};

static const QColor SPLASH_TEXT_COLOR(100, 100, 100);

// The start-up message, handed to the GUI thread.
static void SplashInitMessage(const std::shared_ptr<SplashNodeLink>& link, const std::string& message)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    const QPointer<SplashScreen> splash = link->splash;
    const QString text = QString::fromStdString(message);
    QMetaObject::invokeMethod(
        app,
        [splash, text] {
            if (splash)
                splash->showMessage(text, Qt::AlignBottom | Qt::AlignHCenter, SPLASH_TEXT_COLOR);
        },
        Qt::QueuedConnection);
}

static void SplashShowProgress(const std::shared_ptr<SplashNodeLink>& link, const std::string& title, int nProgress)
{
    SplashInitMessage(link, title + std::to_string(nProgress) + "%");
}

// Rescans and imports of the wallet loaded during start-up show on the
// splash too.
static void SplashWalletLoaded(const std::shared_ptr<SplashNodeLink>& link, CWallet* wallet)
{
    if (!wallet)
        return;
    std::lock_guard<std::mutex> lock(link->mutex);
    if (!link->connected)
        return;
    link->walletProgress.disconnect();
    link->walletProgress = wallet->WalletProgress.connect(
        [link](const std::string& title, int nProgress) { SplashShowProgress(link, title, nProgress); });
}

SplashScreen::SplashScreen(Qt::WindowFlags f, const NetworkAppearance& networkAppearance)
    : QWidget(nullptr, f), curAlignment(0), nodeLink(std::make_shared<SplashNodeLink>())
{
    nodeLink->splash = this;

    // 1. Texts.
    const QString titleText = tr("KLQCOIN");
    const QString versionText = tr("Version %1").arg(QString::fromStdString(GetFullVersionString()));
    const QString years = QString(" %1 ").arg(COPYRIGHT_YEARS);
    const QString copyrightTexts[] = {
        QChar(0xA9) + years + tr("The KLQCOIN developers"),
        QChar(0xA9) + years + tr("The KLQCOIN masternode developers"),
        QChar(0xA9) + years + tr("The KLQCOIN wallet developers"),
        QChar(0xA9) + QString(" 2019 ") + tr("The KLQCOIN community"),
    };
    const QString titleAddText = networkAppearance.titleSuffix();

    // 2. Every font is of the application's default family.
    const QString font = QApplication::font().family();

    // 3. The image, and a smaller set of sizes for a long (translated) title.
    pixmap = networkAppearance.splashImage();
    QPainter pixPaint(&pixmap);
    pixPaint.setPen(SPLASH_TEXT_COLOR);

    pixPaint.setFont(QFont(font, 28));
    float fontFactor = 1.0f;
    int titleSize = 28;
    if (QFontMetrics(pixPaint.font()).horizontalAdvance(titleText) > 160) {
        fontFactor = 0.75f;
        titleSize = 21;
    }

    // 4. The texts, each starting at x = 14.
    const int paddingLeft = 14;
    pixPaint.setFont(QFont(font, titleSize));
    pixPaint.drawText(paddingLeft, 400, titleText);

    pixPaint.setFont(QFont(font, static_cast<int>(15 * fontFactor)));
    pixPaint.drawText(paddingLeft, 417, versionText);

    pixPaint.setFont(QFont(font, static_cast<int>(10 * fontFactor)));
    int y = 432;
    for (const QString& line : copyrightTexts) {
        pixPaint.drawText(paddingLeft, y, line);
        y += 12;
    }

    if (!titleAddText.isEmpty()) {
        QFont boldFont(font, static_cast<int>(10 * fontFactor));
        boldFont.setWeight(QFont::Bold);
        pixPaint.setFont(boldFont);
        const int titleAddTextWidth = QFontMetrics(boldFont).horizontalAdvance(titleAddText);
        pixPaint.drawText(pixmap.width() - titleAddTextWidth - 10, pixmap.height() - 25, titleAddText);
    }
    pixPaint.end();

    // 5. Title.
    setWindowTitle(titleText + " " + titleAddText);

    // 6. Exactly the image's size, in the middle of the default screen.
    const QRect r(QPoint(), pixmap.size());
    setFixedSize(r.size());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - r.center());

    // 7.
    connectNodeSignals();
}

SplashScreen::~SplashScreen()
{
    disconnectNodeSignals();
}

void SplashScreen::slotFinish(QWidget* mainWin)
{
    Q_UNUSED(mainWin);
    hide();
}

void SplashScreen::connectNodeSignals()
{
    const std::shared_ptr<SplashNodeLink> link = nodeLink;
    nodeConnections.push_back(
        uiSignals.InitProgressMessage.connect([link](const std::string& message) { SplashInitMessage(link, message); }));
    nodeConnections.push_back(uiSignals.ReportProgress.connect(
        [link](const std::string& title, int nProgress) { SplashShowProgress(link, title, nProgress); }));
    nodeConnections.push_back(
        uiSignals.WalletLoaded.connect([link](CWallet* wallet) { SplashWalletLoaded(link, wallet); }));
}

void SplashScreen::disconnectNodeSignals()
{
    for (boost::signals2::connection& connection : nodeConnections)
        connection.disconnect();
    nodeConnections.clear();

    // A WalletLoaded handler still running binds nothing once this is done.
    std::lock_guard<std::mutex> lock(nodeLink->mutex);
    nodeLink->connected = false;
    nodeLink->walletProgress.disconnect();
}

void SplashScreen::showMessage(const QString& message, int alignment, const QColor& color)
{
    curMessage = message;
    curAlignment = alignment;
    curColor = color;
    update();
}

void SplashScreen::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap);
    const QRect r = rect().adjusted(5, 5, -5, -5);
    painter.setPen(curColor);
    painter.drawText(r, curAlignment, curMessage);
}

void SplashScreen::closeEvent(QCloseEvent* event)
{
    // The node stops its start-up at its next check; the splash stays until
    // the application finishes with it.
    RequestShutdown();
    event->ignore();
}

ShutdownWindow::ShutdownWindow(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f)
{
    QVBoxLayout* layout = new QVBoxLayout();
    QLabel* label = new QLabel(tr("KLQCOIN is shutting down...") + "<br /><br />" +
                               tr("Do not shut down the computer until this window disappears."));
    label->setTextFormat(Qt::RichText);
    layout->addWidget(label);
    setLayout(layout);
}

ShutdownWindow* ShutdownWindow::presentFor(QWidget* window)
{
    if (!window)
        return nullptr;

    ShutdownWindow* shutdownWindow = new ShutdownWindow();
    shutdownWindow->setAttribute(Qt::WA_DeleteOnClose);
    shutdownWindow->setWindowTitle(window->windowTitle());
    // Its real size, so that the centring below holds before it is shown.
    shutdownWindow->adjustSize();

    const QPoint global = window->mapToGlobal(window->rect().center());
    shutdownWindow->move(global.x() - shutdownWindow->width() / 2, global.y() - shutdownWindow->height() / 2);
    shutdownWindow->show();
    return shutdownWindow;
}

void ShutdownWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
}
