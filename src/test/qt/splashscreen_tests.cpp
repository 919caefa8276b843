// The splash screen: close requests ask the node to stop and are refused,
// node messages from other threads reach it only through the GUI thread,
// and it lets go of the node's signals when it goes; the shutdown window.
#include "qt/klqcoin.h"
#include "qt/networkappearance.h"
#include "qt/splashscreen.h"

#include "util/shutdown.h"
#include "util/uiinterface.h"
#include "wallet/wallet.h"

#include <QImage>
#include <QLabel>
#include <QtTest>

#include <memory>
#include <thread>

namespace
{
// Callers keep the result in a local declared before the splash, so it is destroyed after the
// splash that was built from it.
std::unique_ptr<NetworkAppearance> appearance(const char* network)
{
    return NetworkAppearance::instantiate(network);
}

// The bottom right corner of the splash, where the network mark goes,
// against the same corner of the plain image.
bool cornerUntouched(SplashScreen& splash, const QPixmap& plain)
{
    // An area of 110 x 25 pixels that leaves 120 - 110 = 10 pixels free on the right and 45 - 25 =
    // 20 below.
    const QRect corner(plain.width() - 120, plain.height() - 45, 110, 25);
    // QImage's comparison also takes the format into account, so both sides are converted to the
    // same one; otherwise equal pixels could compare as different.
    return splash.grab(corner).toImage().convertToFormat(QImage::Format_RGB32) ==
           plain.copy(corner).toImage().convertToFormat(QImage::Format_RGB32);
}
} // namespace

class SplashScreenTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitResourceBundles(); }

    void closeIsRefusedAndAsksForShutdown()
    {
        auto main = appearance("main");
        SplashScreen splash(Qt::WindowFlags(), *main);
        splash.show();
        // The flag is global. Clearing it first makes sure that the request seen below comes from
        // this close, and clearing it again afterwards keeps it from reaching later tests.
        fShutdownRequested = false;
        QVERIFY(!splash.close());
        QVERIFY(splash.isVisible());
        QVERIFY(IsShutdownRequested());
        fShutdownRequested = false;

        // The regular way to take the splash down, in contrast to close; it must also cope with a
        // null window.
        splash.slotFinish(nullptr);
        QVERIFY(!splash.isVisible());
    }

    void looksPerNetwork()
    {
        auto main = appearance("main");
        auto test = appearance("test");
        SplashScreen mainSplash(Qt::WindowFlags(), *main);
        SplashScreen testSplash(Qt::WindowFlags(), *test);
        // The trailing space is part of the expected title: the network's suffix follows it, as
        // "[testnet]" does in the next line.
        QCOMPARE(mainSplash.windowTitle(), QString("KLQCOIN "));
        QCOMPARE(testSplash.windowTitle(), QString("KLQCOIN [testnet]"));
        // The equal size is also what lets cornerUntouched use one rectangle for both the widget
        // and the image.
        QCOMPARE(mainSplash.size(), main->splashImage().size());
        QVERIFY(cornerUntouched(mainSplash, main->splashImage()));
        QVERIFY(!cornerUntouched(testSplash, test->splashImage()));
    }

    void nodeMessagesFromAnotherThread()
    {
        auto main = appearance("main");
        SplashScreen splash(Qt::WindowFlags(), *main);
        CWallet wallet;
        const struct {
            std::function<void()> fire;
            QString shown;
        } cases[] = {
            {[] { uiSignals.InitProgressMessage("Lade Blockindex \xE2\x80\xA6"); }, QString::fromUtf8("Lade Blockindex …")},
            {[] { uiSignals.ReportProgress("Verifying blocks...", 45); }, "Verifying blocks...45%"},
            {[&] {
                 // Has to come first: the splash connects to a wallet's progress signal only on
                 // hearing that the wallet was loaded.
                 uiSignals.WalletLoaded(&wallet);
                 wallet.WalletProgress("Rescanning...", 7);
             },
             "Rescanning...7%"},
        };
        for (const auto& c : cases) {
            // One splash serves all the cases, so from the second case on this is the text the
            // previous one left.
            const QString before = splash.message();
            std::thread node(c.fire);
            // After the join the signal has been fired completely, but this thread has not run its
            // event loop since, so a queued message must still be waiting.
            node.join();
            // Nothing touched the widget from the node's thread.
            QCOMPARE(splash.message(), before);
            // Runs the event loop until the text arrives or the time limit passes; a progress call
            // appends its number and a percent sign, as in 45 giving "45%".
            QTRY_COMPARE(splash.message(), c.shown);
        }
    }

    void letsGoOfNodeSignals()
    {
        auto main = appearance("main");
        CWallet wallet;
        // Counts taken before the splash exists serve as the baseline, so slots connected
        // elsewhere do not disturb the comparison.
        const size_t initSlots = uiSignals.InitProgressMessage.num_slots();
        const size_t progressSlots = uiSignals.ReportProgress.num_slots();
        const size_t loadedSlots = uiSignals.WalletLoaded.num_slots();
        {
            SplashScreen splash(Qt::WindowFlags(), *main);
            uiSignals.WalletLoaded(&wallet);
            QCOMPARE(wallet.WalletProgress.num_slots(), size_t(1));
            // A message still on its way when the splash goes is dropped.
            std::thread([] { uiSignals.InitProgressMessage("late"); }).join();
        }
        // Gives the late message a chance to be delivered. Qt discards events queued for a
        // destroyed object, so nothing may happen here.
        QCoreApplication::processEvents();
        QCOMPARE(uiSignals.InitProgressMessage.num_slots(), initSlots);
        QCOMPARE(uiSignals.ReportProgress.num_slots(), progressSlots);
        QCOMPARE(uiSignals.WalletLoaded.num_slots(), loadedSlots);
        // The wallet outlives the splash, so a slot left behind would be called on a destroyed
        // widget by the emission that follows.
        QCOMPARE(wallet.WalletProgress.num_slots(), size_t(0));
        wallet.WalletProgress("Rescanning...", 50);
        uiSignals.InitProgressMessage("after");
        QCoreApplication::processEvents();
    }

    void shutdownWindow()
    {
        // The cast gives both arguments the same type, which QCOMPARE requires.
        QCOMPARE(ShutdownWindow::presentFor(nullptr), static_cast<ShutdownWindow*>(nullptr));

        QWidget mainWindow;
        mainWindow.setWindowTitle("KLQCOIN - Wallet [regtest]");
        mainWindow.setGeometry(100, 80, 900, 600);
        mainWindow.hide();
        // QPointer turns null once the window is deleted, so the check after close can tell a
        // deleted window from a hidden one.
        QPointer<ShutdownWindow> window = ShutdownWindow::presentFor(&mainWindow);
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), mainWindow.windowTitle());
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        const QPoint centre = window->frameGeometry().center();
        const QPoint mainCentre = mainWindow.mapToGlobal(mainWindow.rect().center());
        // Adds the horizontal and vertical distances: 2 + 2 pixels still pass, 3 + 2 do not. This
        // leaves room for rounding and the window frame.
        QVERIFY2((centre - mainCentre).manhattanLength() <= 4,
                 qPrintable(QString("%1,%2 vs %3,%4").arg(centre.x()).arg(centre.y()).arg(mainCentre.x()).arg(mainCentre.y())));
        const QLabel* label = window->findChild<QLabel*>();
        QVERIFY(label);
        QCOMPARE(label->text(), QString("KLQCOIN is shutting down...<br /><br />Do not shut down the computer until "
                                        "this window disappears."));

        QVERIFY(!window->close());
        QCoreApplication::processEvents();
        QVERIFY(window && window->isVisible());
        // The refused close does not trigger WA_DeleteOnClose, so the test deletes the window
        // itself.
        delete window;
    }
};

QTEST_MAIN(SplashScreenTests)
#include <splashscreen_tests.moc>
