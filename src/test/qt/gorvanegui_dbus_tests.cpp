// The main window: titles, menus and tool bar with and without a wallet,
// the page shortcuts and the masternode page, drops, status tips under the
// progress display, the status-bar icons and progress, the encryption
// states, the progress dialog, message boxes and notifications, the node's
// message boxes from another thread, restart and shutdown requests, MultiSend
// notices marked from another thread; and that no slot waits for a node lock
// that another thread holds. Runs on a private session bus, where a stand-in
// notification service records the notices.
#include "qt/gorvanegui.h"

#include "chain/main.h"
#include "consensus/chainparams.h"
#include "masternode/masternode-sync.h"
#include "net/net.h"
#include "qt/clientmodel.h"
#include "qt/gorvaneunits.h"
#include "qt/klqcoin.h"
#include "qt/networkappearance.h"
#include "qt/optionsmodel.h"
#include "qt/sendcoinsrecipient.h"
#include "qt/gorvaneunits.h"
#include "test/qt/util/contrast.h"
#include "test/qt/util/mnemonics.h"
#include "qt/trafficgraphwidget.h"
#include "test/qt/util/node_fixtures.h"
#include "test/qt/util/wallet_fixture.h"
#include "test/util/datadir_setup.h"
#include "util/shutdown.h"
#include "util/uiinterface.h"
#include "util/util.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace
{
// A slot that waited for a lock held elsewhere would take the holder's ten
// seconds; one that only tries returns well within half of them.
const qint64 SLOT_LIMIT_MS = LockHeldElsewhere::HalfTheHoldMs();

QStringList MenuEntries(const QMenu* menu)
{
    QStringList entries;
    for (const QAction* action : menu->actions())
        entries << (action->isSeparator() ? QString("---") : action->text());
    return entries;
}

QMenu* MenuNamed(QMainWindow& window, const QString& title)
{
    for (QAction* action : window.menuBar()->actions())
        if (action->text() == title) return action->menu();
    return nullptr;
}

QAction* ActionNamed(QObject& window, const QString& text)
{
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text) return action;
    return nullptr;
}

QString CheckedPage(QObject& window)
{
    for (const char* page : {"&Overview", "&Send", "&Receive", "&Transactions", "&Masternodes"}) {
        const QAction* action = ActionNamed(window, page);
        if (action && action->isChecked()) return page;
    }
    return QString();
}

QImage Icon16(const QString& resource) { return QIcon(resource).pixmap(16, 16).toImage(); }
QImage Icon16Of(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

// What a message box showed before the test answered it.
struct SeenBox {
    bool fSeen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
};

QList<QMessageBox*> VisibleMessageBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        QMessageBox* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible()) boxes << box;
    }
    return boxes;
}

QMessageBox* VisibleMessageBox()
{
    const QList<QMessageBox*> boxes = VisibleMessageBoxes();
    return boxes.isEmpty() ? nullptr : boxes.first();
}

// The texts of the visible message boxes, sorted.
QStringList VisibleBoxTexts()
{
    QStringList texts;
    for (const QMessageBox* box : VisibleMessageBoxes())
        texts << box->text();
    texts.sort();
    return texts;
}

// Raises a node message in a thread of its own, as the node's threads do;
// fAnswer holds the raiser's answer once fReturned is set. A raiser still
// waiting when the object goes (a test that failed early) is let go by
// closing the boxes.
struct NodeMessageRaiser {
    std::atomic<bool> fReturned{false};
    bool fAnswer = false;
    std::thread thread;
    NodeMessageRaiser(const QString& message, unsigned int style)
        : thread([this, message, style] {
              fAnswer = uiSignals.ShowMessageBox(message.toStdString(), "", style);
              fReturned = true;
          })
    {
    }
    ~NodeMessageRaiser()
    {
        QElapsedTimer waited;
        waited.start();
        // From a timer: a box may run its loop inside the processing below.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (waited.elapsed() < 2000) return;
            if (QMessageBox* box = VisibleMessageBox()) box->done(0);
        });
        closer.start(10);
        while (!fReturned && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        thread.join();
    }
};

// Answers the next message box with the button, from a timer, since the box
// runs its own loop; records what it showed and, once the box has been open
// for holdMs, what the probe said. Stops with the object.
class BoxAnswerer
{
public:
    BoxAnswerer(QMessageBox::StandardButton answer, int holdMs = 0, std::function<bool()> probe = {})
    {
        QObject::connect(&timer, &QTimer::timeout, [this, answer, holdMs, probe] {
            QMessageBox* box = VisibleMessageBox();
            if (!box) return;
            if (!seen.fSeen) {
                seen.fSeen = true;
                seen.title = box->windowTitle();
                seen.text = box->text();
                seen.icon = box->icon();
                for (QAbstractButton* button : box->buttons())
                    seen.buttons << box->standardButton(button);
                open.start();
            }
            if (open.elapsed() < holdMs) return;
            if (probe) fProbe = probe();
            timer.stop();
            QAbstractButton* button = box->button(answer);
            if (button) button->click(); else box->reject();
        });
        timer.start(10);
    }

    SeenBox seen;
    bool fProbe = false;

private:
    QTimer timer;
    QElapsedTimer open;
};
// The desktop notification service: records the summary and body of each
// notice.
class NoticeRecorder : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList notices;

public Q_SLOTS:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap&, int)
    {
        notices << summary + ": " + body;
        return notices.size();
    }
};
} // namespace

class GorvaneGUITests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDataDirectory> dataDir;
    std::unique_ptr<NetworkAppearance> appearance;
    NoticeRecorder recorder;

    std::unique_ptr<GorvaneGUI> MakeWindow(bool fWallet = true, bool fMasternodes = false)
    {
        if (!fWallet) mapOptions["-disablewallet"] = "1";
        QSettings().setValue("fShowMasternodesTab", fMasternodes);
        return std::unique_ptr<GorvaneGUI>(new GorvaneGUI(appearance.get()));
    }

    // Shows the window and waits until it has the focus, as shortcuts need.
    static void ShowActive(GorvaneGUI& window)
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

private Q_SLOTS:
    void initTestCase()
    {
        InitResourceBundles();
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("gorvanegui");
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerObject("/org/freedesktop/Notifications", &recorder, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.freedesktop.Notifications"));
    }

    void init()
    {
        dataDir.reset(new TestDataDirectory());
        SelectNetwork(CBaseChainParams::REGTEST);
        appearance = NetworkAppearance::instantiate("regtest");
        QSettings().clear();
        fShutdownRequested = false;
        masternodeSync.RequestedMasternodeAssets = 0;
        recorder.notices.clear();
    }

    void cleanup()
    {
        fShutdownRequested = false;
        QSettings().clear();
        appearance.reset();
        dataDir.reset();
    }

    void titlesAndMenus_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<bool>("fWallet");
        QTest::addColumn<QString>("userTitle");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("menus");
        QTest::addColumn<QStringList>("file");
        QTest::addColumn<QStringList>("settings");

        const QStringList walletMenus{"&File", "&Settings", "&Tools", "&Help"};
        const QStringList walletFile{"Open &URI...", "&Backup Wallet...", "Si&gn message...", "&Verify message...",
                                     "---", "&Sending addresses...", "&Receiving addresses...", "---",
                                     "&Multisignature creation...", "Multisignature s&pending...",
                                     "Multisignature s&igning...", "---", "E&xit"};
        const QStringList walletSettings{"&Encrypt Wallet...", "&Change Passphrase...", "&Unlock Wallet...",
                                         "&Lock Wallet", "BIP38 &tool", "&MultiSend", "---", "&Options..."};
        const QString suffix = NetworkAppearance::instantiate("regtest")->titleSuffix();
        QVERIFY(!suffix.isEmpty());

        QTest::newRow("main, wallet") << "main" << true << "" << "KLQ Coin - Wallet " << walletMenus << walletFile
                                      << walletSettings;
        QTest::newRow("regtest, wallet, title")
            << "regtest" << true << "Cold" << "KLQ Coin - Wallet - Cold " + suffix << walletMenus << walletFile
            << walletSettings;
        QTest::newRow("regtest, no wallet, title")
            << "regtest" << false << "Cold" << "KLQ Coin - Node - Cold " + suffix
            << QStringList{"&File", "&Settings", "&Help"} << QStringList{"E&xit"} << QStringList{"&Options..."};
    }

    void titlesAndMenus()
    {
        QFETCH(QString, network);
        QFETCH(bool, fWallet);
        QFETCH(QString, userTitle);
        QFETCH(QString, title);
        QFETCH(QStringList, menus);
        QFETCH(QStringList, file);
        QFETCH(QStringList, settings);

        appearance = NetworkAppearance::instantiate(network);
        if (!userTitle.isEmpty()) mapOptions["-windowtitle"] = userTitle.toStdString();
        std::unique_ptr<GorvaneGUI> window = MakeWindow(fWallet);

        QCOMPARE(window->windowTitle(), title);
        QStringList menuTitles;
        for (const QAction* action : window->menuBar()->actions())
            menuTitles << action->text();
        QCOMPARE(menuTitles, menus);
        QCOMPARE(MenuEntries(MenuNamed(*window, "&File")), file);
        QCOMPARE(MenuEntries(MenuNamed(*window, "&Settings")), settings);
        QCOMPARE(MenuEntries(MenuNamed(*window, "&Help")),
                 (QStringList{"&Command-line options", "---", "&About KLQCOIN", "About &Qt"}));

        // The page tool bar, the unit control and the lock icon come with the
        // wallet only; without it the wallet actions never come on.
        QCOMPARE(window->findChild<QToolBar*>("Main-Toolbar") != nullptr, fWallet);
        QCOMPARE(!window->findChild<QPushButton*>("labelEncryptionIcon")->isHidden(), fWallet);
        QCOMPARE(window->registerWallet(GorvaneGUI::DEFAULT_WALLET, nullptr), false);
        QCOMPARE(ActionNamed(*window, "&Send")->isEnabled(), fWallet);
        QVERIFY(!window->handlePaymentRequest(SendCoinsRecipient()));
        QVERIFY(window->isHidden());
    }

    // Neither the menu bar nor any menu of the window, the tray's included,
    // offers one letter twice.
    void menuMnemonicsAreUnique()
    {
        OptionsModel options;
        ClientModel model(&options);
        std::unique_ptr<GorvaneGUI> window = MakeWindow(true, true);
        window->attachClientModel(&model);
        QStringList clashes = mnemonics::ActionClashes(window->menuBar(), "menu bar");
        for (const QAction* title : window->menuBar()->actions())
            clashes << mnemonics::ActionClashes(title->menu(), title->text());
        const QSystemTrayIcon* tray = window->findChild<QSystemTrayIcon*>();
        QVERIFY(tray && tray->contextMenu());
        clashes << mnemonics::ActionClashes(tray->contextMenu(), "tray");
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join("; ")));
        window->attachClientModel(nullptr);
    }

    void pageShortcuts_data()
    {
        QTest::addColumn<bool>("fMasternodes");
        QTest::newRow("masternodes tab") << true;
        QTest::newRow("no masternodes tab") << false;
    }

    void pageShortcuts()
    {
        QFETCH(bool, fMasternodes);
        std::unique_ptr<GorvaneGUI> window = MakeWindow(true, fMasternodes);
        QCOMPARE(ActionNamed(*window, "&Masternodes") != nullptr, fMasternodes);
        QCOMPARE(window->findChild<QToolBar*>("Main-Toolbar")->actions().size(), fMasternodes ? 5 : 4);
        // Registering a wallet enables the page actions (the frame adds no
        // view in this version).
        window->registerWallet(GorvaneGUI::DEFAULT_WALLET, nullptr);
        ShowActive(*window);
        QCOMPARE(CheckedPage(*window), QString("&Overview"));

        const struct {
            Qt::Key key;
            QString page;
        } steps[] = {
            {Qt::Key_2, "&Send"},
            {Qt::Key_3, "&Receive"},
            {Qt::Key_4, "&Transactions"},
            {Qt::Key_1, "&Overview"},
            {Qt::Key_5, "&Overview"},
            {Qt::Key_6, fMasternodes ? "&Masternodes" : "&Overview"},
            {Qt::Key_3, "&Receive"},
        };
        for (const auto& step : steps) {
            QTest::keyClick(window.get(), step.key, Qt::AltModifier);
            QCOMPARE(CheckedPage(*window), step.page);
        }

        // The masternode page follows the setting at the time of the call.
        QSettings().setValue("fShowMasternodesTab", false);
        window->gotoMasternodePage();
        QCOMPARE(CheckedPage(*window), QString("&Receive"));
    }

    // Only the checked page's tab looks checked: after a click on the
    // masternodes tab the pointer still rests on it when Alt+2 selects the
    // send page, and the tab under the pointer must not look like the send
    // page's.
    void onlyTheCheckedTabLooksChecked()
    {
        std::unique_ptr<GorvaneGUI> window = MakeWindow(true, true);
        window->registerWallet(GorvaneGUI::DEFAULT_WALLET, nullptr);
        ShowActive(*window);
        QToolBar* toolbar = window->findChild<QToolBar*>("Main-Toolbar");
        QWidget* masternodes = toolbar->widgetForAction(ActionNamed(*window, "&Masternodes"));
        QWidget* send = toolbar->widgetForAction(ActionNamed(*window, "&Send"));
        QWidget* receive = toolbar->widgetForAction(ActionNamed(*window, "&Receive"));
        // A tab's look: a strip of its left edge, before its icon.
        const auto look = [](QWidget* tab) { return tab->grab(QRect(0, 0, 6, tab->height())).toImage(); };
        QTest::mouseMove(masternodes);
        QTest::mouseClick(masternodes, Qt::LeftButton);
        QCOMPARE(CheckedPage(*window), QString("&Masternodes"));
        QVERIFY(masternodes->underMouse());
        QTest::keyClick(window.get(), Qt::Key_2, Qt::AltModifier);
        QCOMPARE(CheckedPage(*window), QString("&Send"));
        QVERIFY(masternodes->underMouse());
        QVERIFY(look(masternodes) != look(send));
        QTest::mouseMove(window->statusBar());
        QCOMPARE(look(masternodes), look(receive));
    }

    void dropsEmitOneUriEach()
    {
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        QSignalSpy spy(window.get(), &GorvaneGUI::receivedURI);

        QMimeData text;
        text.setText("klqcoin:notAUrlList");
        QDragEnterEvent refused(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData urls;
        urls.setUrls({QUrl::fromLocalFile("/tmp/first.klqcoinpaymentrequest"),
                      QUrl("klqcoin:DsEcond?amount=1")});
        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);

        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QString("file:///tmp/first.klqcoinpaymentrequest"));
        QCOMPARE(spy.at(1).at(0).toString(), QString("klqcoin:DsEcond?amount=1"));
    }

    void statusTipsHeldBackUnderProgress()
    {
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        QStatusTipEvent first("Quit application");
        QApplication::sendEvent(window.get(), &first);
        QCOMPARE(window->statusBar()->currentMessage(), QString());

        GorvaneGUI::BlockStatus synced;
        synced.fBlockchainSynced = synced.fMasternodesSynced = true;
        window->showBlockStatus(10, synced);
        QVERIFY(!window->findChild<QProgressBar*>("progressBar")->isVisible());
        QStatusTipEvent second("Show peers info");
        QApplication::sendEvent(window.get(), &second);
        QCOMPARE(window->statusBar()->currentMessage(), QString("Show peers info"));
    }

    // A page's tab shows the dark icon while it is the checked one, and the
    // white one otherwise.
    void checkedPageTabShowsTheDarkIcon()
    {
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        QAction* overview = nullptr;
        for (QAction* action : window->findChildren<QAction*>())
            if (action->text() == "&Overview") overview = action;
        QVERIFY(overview);
        const QImage on = overview->icon().pixmap(32, 32, QIcon::Normal, QIcon::On).toImage();
        const QImage off = overview->icon().pixmap(32, 32, QIcon::Normal, QIcon::Off).toImage();
        const auto hasDarkPixel = [](const QImage& image) {
            for (int y = 0; y < image.height(); y++)
                for (int x = 0; x < image.width(); x++) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.alpha() > 128 && c.lightness() < 96) return true;
                }
            return false;
        };
        QVERIFY(hasDarkPixel(on));
        QVERIFY(!hasDarkPixel(off));
    }

    // Every entry of the wallet's menus that has an icon of its own shows
    // it on the white menu and on the highlight, and every entry of "&File"
    // has one; the style's own icons are left as the style draws them.
    void menuIconsShowOnTheMenu()
    {
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        QStyle* style = QApplication::style();
        const QImage standard[] = {Icon16Of(style->standardIcon(QStyle::SP_FileIcon)),
                                   Icon16Of(style->standardIcon(QStyle::SP_MessageBoxInformation))};
        int nChecked = 0;
        for (const char* pszMenu : {"&File", "&Settings", "&Tools"}) {
            for (QAction* action : MenuNamed(*window, pszMenu)->actions()) {
                if (action->isSeparator()) continue;
                const QString name = QString(pszMenu) + " " + action->text();
                if (QString(pszMenu) == "&File") QVERIFY2(!action->icon().isNull(), qPrintable(name));
                if (action->icon().isNull() || std::count(std::begin(standard), std::end(standard), Icon16Of(action->icon())))
                    continue;
                QVERIFY2(ShowsOn(action->icon(), QIcon::Normal, Qt::white), qPrintable(name));
                QVERIFY2(ShowsOn(action->icon(), QIcon::Active, QColor("#e6c9c9")), qPrintable(name));
                ++nChecked;
            }
        }
        QVERIFY(nChecked >= 15);
    }

    void connectionIcons_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("icon");
        QTest::newRow("0") << 0 << ":/icons/connect_0";
        QTest::newRow("3") << 3 << ":/icons/connect_1";
        QTest::newRow("4") << 4 << ":/icons/connect_2";
        QTest::newRow("9") << 9 << ":/icons/connect_3";
        QTest::newRow("10") << 10 << ":/icons/connect_4";
    }

    void connectionIcons()
    {
        QFETCH(int, count);
        QFETCH(QString, icon);
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        QPushButton* button = window->findChild<QPushButton*>("labelConnectionsIcon");
        // Start from a different icon, so that a missed update shows.
        window->setNumConnections(count == 0 ? 10 : 0);
        window->setNumConnections(count);
        QCOMPARE(button->icon().pixmap(16, 16).toImage(), Icon16(icon));
        QCOMPARE(button->toolTip(), QString("%1 active connection(s) to KLQCOIN network").arg(count));
    }

    void timeBehindAndProgress_data()
    {
        QTest::addColumn<qint64>("secs");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("behind");
        QTest::addColumn<int>("value");
        QTest::newRow("47 hours") << qint64(172799) << 0.5 << "47 hour(s)" << 500000000;
        QTest::newRow("2 days") << qint64(172800) << 0.0 << "2 day(s)" << 0;
        QTest::newRow("2 weeks") << qint64(1209600) << 1.0 << "2 week(s)" << 1000000000;
        QTest::newRow("1 year") << qint64(31556952) << 0.0000000004 << "1 year(s) and 0 week(s)" << 0;
        QTest::newRow("3 years 5 weeks") << qint64(3 * 31556952 + 5 * 604800 + 1) << 0.0000000006
                                         << "3 year(s) and 5 week(s)" << 1;
    }

    void timeBehindAndProgress()
    {
        QFETCH(qint64, secs);
        QFETCH(double, progress);
        QFETCH(QString, behind);
        QFETCH(int, value);
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        QProgressBar* bar = window->findChild<QProgressBar*>("progressBar");
        QLabel* label = window->findChild<QLabel*>("progressBarLabel");

        GorvaneGUI::BlockStatus status;
        status.blockSource = SourceNetwork;
        status.nSecsBehind = secs;
        status.verificationProgress = progress;
        window->showBlockStatus(1234, status);

        QCOMPARE(GorvaneGUI::timeBehindText(secs), behind);
        QCOMPARE(bar->format(), QString("%1 behind. Scanning block 1234").arg(behind));
        QCOMPARE(bar->maximum(), 1000000000);
        QCOMPARE(bar->value(), value);
        QVERIFY(!bar->isHidden());
        QCOMPARE(label->text(), QString("Synchronizing with network..."));
        QVERIFY(bar->toolTip().startsWith("<nobr>Catching up...<br>Processed 1234 blocks of transaction history."));
        QVERIFY(bar->toolTip().contains(QString("Last received block was generated %1 ago.").arg(behind)));
    }

    // The masternode data's share: a bar of 8, two steps per stage; values
    // outside it leave the bar as it was.
    void masternodeSyncProgress_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("value");
        QTest::newRow("stage 1, attempt 0") << 1 << 0 << 1;
        QTest::newRow("stage 2, attempt 1") << 2 << 1 << 4;
        QTest::newRow("stage 4, attempt 5") << 4 << 5 << 8;
        QTest::newRow("failed, kept") << 998 << 0 << 3;
        QTest::newRow("stage 0, kept") << 0 << 0 << 3;
    }

    void masternodeSyncProgress()
    {
        QFETCH(int, stage);
        QFETCH(int, attempt);
        QFETCH(int, value);
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        QProgressBar* bar = window->findChild<QProgressBar*>("progressBar");

        GorvaneGUI::BlockStatus status;
        status.fBlockchainSynced = true;
        status.nSyncStage = 2;
        status.nSyncAttempt = 0;
        window->showBlockStatus(5, status); // 3 of 8
        status.nSyncStage = stage;
        status.nSyncAttempt = attempt;
        status.strSyncStageText = "Synchronizing budgets...";
        window->showBlockStatus(5, status);

        QCOMPARE(bar->maximum(), 8);
        QCOMPARE(bar->value(), value);
        QCOMPARE(bar->format(), QString("Synchronizing additional data: %p%"));
        QCOMPARE(window->findChild<QLabel*>("progressBarLabel")->text(), QString("Synchronizing budgets..."));
        QCOMPARE(bar->toolTip(), QString("<nobr>Synchronizing budgets...<br>Up to date.<br>Processed 5 blocks of "
                                         "transaction history.</nobr>"));
    }

    void encryptionStates_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fIcon");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("fEncryptChecked");
        QTest::addColumn<bool>("fEncryptEnabled");
        QTest::addColumn<bool>("fChangeEnabled");
        QTest::addColumn<bool>("fUnlockVisible");
        QTest::addColumn<bool>("fLockVisible");
        const QString locked = "Wallet is <b>encrypted</b> and currently <b>locked</b>";
        const QString unlocked = "Wallet is <b>encrypted</b> and currently <b>unlocked</b>";
        // Each row starts from the locked state.
        QTest::newRow("0 unencrypted") << 0 << false << locked << false << true << false << false << false;
        QTest::newRow("1 locked") << 1 << true << locked << true << false << true << true << false;
        QTest::newRow("2 unlocked") << 2 << true << unlocked << true << false << true << false << true;
        QTest::newRow("3 staking only") << 3 << true << unlocked + " for anonimization and staking only" << true
                                        << false << true << true << true;
        QTest::newRow("7 ignored") << 7 << true << locked << true << false << true << true << false;
    }

    void encryptionStates()
    {
        QFETCH(int, status);
        QFETCH(bool, fIcon);
        QFETCH(QString, tip);
        QFETCH(bool, fEncryptChecked);
        QFETCH(bool, fEncryptEnabled);
        QFETCH(bool, fChangeEnabled);
        QFETCH(bool, fUnlockVisible);
        QFETCH(bool, fLockVisible);
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        window->registerWallet(GorvaneGUI::DEFAULT_WALLET, nullptr);
        window->setEncryptionStatus(1);
        window->setEncryptionStatus(status);

        QPushButton* icon = window->findChild<QPushButton*>("labelEncryptionIcon");
        QCOMPARE(!icon->isHidden(), fIcon);
        QCOMPARE(icon->toolTip(), tip);
        QAction* encrypt = ActionNamed(*window, "&Encrypt Wallet...");
        QCOMPARE(encrypt->isChecked(), fEncryptChecked);
        QCOMPARE(encrypt->isEnabled(), fEncryptEnabled);
        QCOMPARE(ActionNamed(*window, "&Change Passphrase...")->isEnabled(), fChangeEnabled);
        QCOMPARE(ActionNamed(*window, "&Unlock Wallet...")->isVisible(), fUnlockVisible);
        QCOMPARE(ActionNamed(*window, "&Lock Wallet")->isVisible(), fLockVisible);
    }

    void progressDialog()
    {
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        auto dialogs = [] {
            int n = 0;
            for (QWidget* widget : QApplication::topLevelWidgets())
                n += qobject_cast<QProgressDialog*>(widget) != nullptr;
            return n;
        };

        window->showProgress("Rescanning...", 70);
        QCOMPARE(dialogs(), 0);
        window->showProgress("Rescanning...", 0);
        QProgressDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(widget)) dialog = qobject_cast<QProgressDialog*>(widget);
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->labelText(), QString("Rescanning..."));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QCOMPARE(dialog->value(), 0);
        window->showProgress("Rescanning...", 40);
        QCOMPARE(dialog->value(), 40);
        QPointer<QProgressDialog> guard(dialog);
        window->showProgress("Rescanning...", 100);
        QVERIFY(!dialog->isVisible());
        QTRY_VERIFY(guard.isNull());
        window->showProgress("Rescanning...", 70);
        QCOMPARE(dialogs(), 0);
    }

    // Modal styles run a box and report whether the answer was OK; the
    // others become desktop notifications and leave the answer alone.
    void messageCaptions_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<uint>("style");
        QTest::addColumn<QMessageBox::StandardButton>("press");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<bool>("fAnswer");
        const uint WARNING = CUIInterface::MB_WARNING, ERROR = CUIInterface::MB_ERROR;
        const uint MODAL = CUIInterface::MB_MODAL, ABORT = CUIInterface::MB_BTN_ABORT;
        QTest::newRow("error") << "" << ERROR << QMessageBox::Ok << "KLQCOIN - Error" << int(QMessageBox::Critical)
                               << 1 << true;
        QTest::newRow("warning") << "" << WARNING << QMessageBox::Ok << "KLQCOIN - Warning"
                                 << int(QMessageBox::Warning) << 1 << true;
        QTest::newRow("titled, abort") << "Repair" << (WARNING | ABORT) << QMessageBox::Abort << "KLQCOIN - Repair"
                                       << int(QMessageBox::Warning) << 2 << false;
        QTest::newRow("no buttons, no kind") << "" << MODAL << QMessageBox::Ok << "KLQCOIN"
                                             << int(QMessageBox::Information) << 1 << true;
        QTest::newRow("closed") << "" << ERROR << QMessageBox::NoButton << "KLQCOIN - Error"
                                << int(QMessageBox::Critical) << 1 << false;
        // Notices: no box; the answer stays as it was (true).
        QTest::newRow("notice, titled") << "Alert" << uint(CUIInterface::MB_INFORMATION) << QMessageBox::Ok
                                        << "KLQCOIN - Alert" << 0 << 0 << true;
        QTest::newRow("notice, information") << "" << uint(CUIInterface::MB_INFORMATION) << QMessageBox::Ok
                                             << "KLQCOIN - Information" << 0 << 0 << true;
        QTest::newRow("notice, no kind") << "" << uint(CUIInterface::MB_ICON_ERROR) << QMessageBox::Ok << "KLQCOIN"
                                         << 0 << 0 << true;
    }

    void messageCaptions()
    {
        QFETCH(QString, title);
        QFETCH(uint, style);
        QFETCH(QMessageBox::StandardButton, press);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(bool, fAnswer);
        const bool fModal = style & CUIInterface::MB_MODAL;
        std::unique_ptr<GorvaneGUI> window = MakeWindow();

        BoxAnswerer answerer(press);
        const SeenBox& seen = answerer.seen;
        bool fRet = !fAnswer;
        if (!fModal) fRet = true;
        window->message(title, "The text", style, &fRet);
        QCOMPARE(fRet, fAnswer);
        QCOMPARE(seen.fSeen, fModal);
        if (!fModal) {
            QTRY_COMPARE(recorder.notices, QStringList{caption + ": The text"});
            return;
        }
        QCOMPARE(seen.title, caption);
        QCOMPARE(seen.text, QString("The text"));
        QCOMPARE(int(seen.icon), icon);
        QCOMPARE(seen.buttons.size(), buttons);
        QTest::qWait(50);
        QCOMPARE(recorder.notices, QStringList());
    }

    // The notice of an incoming transaction shows the row's label as the
    // characters it is, whatever markup it holds.
    void incomingTransactionNotice()
    {
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        window->incomingTransaction("2024-01-02 03:04", GorvaneUnits::KLQ, COIN, "Received with", "<b>shop</b> & co");
        QTRY_COMPARE(recorder.notices.size(), 1);
        const QString amount = GorvaneUnits::formatAmountWithUnit(GorvaneUnits::KLQ, COIN, true, GorvaneUnits::SeparatorsIfLong);
        QCOMPARE(recorder.notices[0], "KLQCOIN - Incoming transaction: Date: 2024-01-02 03:04\nAmount: " + amount +
                                          "\nType: Received with\nAddress: &lt;b&gt;shop&lt;/b&gt; &amp; co\n");
    }

    // A modal node message raised in another thread holds that thread until
    // the user answers; a notice returns false at once and is shown later.
    void nodeMessageFromWorker_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("press");
        QTest::addColumn<bool>("fAnswer");
        QTest::newRow("ok") << QMessageBox::Ok << true;
        QTest::newRow("abort") << QMessageBox::Abort << false;
    }

    void nodeMessageFromWorker()
    {
        QFETCH(QMessageBox::StandardButton, press);
        QFETCH(bool, fAnswer);
        std::unique_ptr<GorvaneGUI> window = MakeWindow();

        std::atomic<bool> fReturned{false};
        bool fResult = !fAnswer;
        std::thread worker([&] {
            // The secure bit never reaches the window; the box shows as ever.
            fResult = uiSignals.ShowMessageBox("Repair the wallet?", "Wallet",
                                               CUIInterface::MB_WARNING | CUIInterface::MB_BTN_ABORT |
                                                   CUIInterface::MB_SECURE);
            fReturned = true;
        });
        // The box runs its loop inside this wait; the worker must still be
        // waiting after the box has been open for a while.
        BoxAnswerer answerer(press, 300, [&] { return !fReturned; });
        const SeenBox& seen = answerer.seen;
        QTRY_VERIFY(fReturned);
        worker.join();
        QVERIFY(answerer.fProbe);
        QCOMPARE(fResult, fAnswer);
        QCOMPARE(seen.title, QString("KLQCOIN - Wallet"));
        QCOMPARE(seen.text, QString("Repair the wallet?"));
        QCOMPARE(seen.buttons.size(), 2);

        bool fNotice = true;
        std::thread notice([&] { fNotice = uiSignals.ShowMessageBox("Peer banned", "Notice", CUIInterface::MB_ICON_ERROR); });
        notice.join();
        QVERIFY(!fNotice);
        QCOMPARE(recorder.notices, QStringList());
        QTRY_COMPARE(recorder.notices, QStringList{"KLQCOIN - Notice: Peer banned"});
    }

    // A fatal error's box is not waited for: its raiser may hold cs_main,
    // which the GUI thread may be waiting for, as while it builds the
    // models. The box shows once the GUI thread runs again, outlives the
    // window's hiding and the event loop's end, and the end of the program
    // waits until the user has closed it.
    void fatalMessageNotWaitedFor()
    {
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        std::atomic<bool> fReturned{false};
        std::thread worker([&] {
            uiSignals.ShowMessageBox("A fatal internal error", "", CUIInterface::MB_ERROR | CUIInterface::MB_NOWAIT);
            fReturned = true;
        });
        // The GUI thread runs no events meanwhile, as one blocked on a lock.
        QElapsedTimer waited;
        waited.start();
        while (!fReturned && waited.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool fReturnedAlone = fReturned;
        if (!fReturnedAlone) {
            // A raiser left waiting: let it go before failing.
            BoxAnswerer answerer(QMessageBox::Ok);
            QTRY_VERIFY(fReturned);
        }
        worker.join();
        QVERIFY(fReturnedAlone);

        window->show();
        QTRY_VERIFY(VisibleMessageBox() != nullptr);
        QMessageBox* box = VisibleMessageBox();
        QCOMPARE(box->windowTitle(), QString("KLQCOIN - Error"));
        QCOMPARE(box->text(), QString("A fatal internal error"));
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        QVERIFY(box->parentWidget() == nullptr);
        window->hide();
        QTest::qWait(50);
        QVERIFY(VisibleMessageBox() == box);

        // One raised as the shutdown ends, never run by a loop, is shown at
        // the end too; the end waits for both to be closed.
        std::thread late([] { uiSignals.ShowMessageBox("Disk space is low!", "", CUIInterface::MB_ERROR | CUIInterface::MB_NOWAIT); });
        late.join();
        QStringList closed;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            QMessageBox* open = VisibleMessageBox();
            if (!open) return;
            closed << open->text();
            open->button(QMessageBox::Ok)->click();
        });
        closer.start(200);
        window->waitForDetachedMessages();
        closer.stop();
        closed.sort();
        QCOMPARE(closed, (QStringList{"A fatal internal error", "Disk space is low!"}));
        QVERIFY(VisibleMessageBox() == nullptr);
        // Nothing of it went to the notifications.
        QCOMPARE(recorder.notices, QStringList());
    }

    // One error raises one box at a time: the same error raised again,
    // fatal or waited for, from any thread, shows no second box while the
    // first is up, and closing that box answers every raiser. Another text
    // has a box of its own, and the same text has one again once the first
    // is closed.
    void oneErrorOneBox()
    {
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        const unsigned int fatal = CUIInterface::MB_ERROR | CUIInterface::MB_NOWAIT;
        const QString lowDisk = "Error: Disk space is low!";
        const QString internal = "Error: A fatal internal error occured, see debug.log for details";
        {
            NodeMessageRaiser first(lowDisk, fatal);
            NodeMessageRaiser second(lowDisk, fatal);
            NodeMessageRaiser other(internal, fatal);
        }
        QTRY_COMPARE(VisibleBoxTexts(), (QStringList{internal, lowDisk}));

        // Two threads that wait for their answer while the fatal error's
        // box is up. Their calls run loops of their own in the GUI thread
        // until the box closes, so the box is closed from a timer, once
        // both have had the time to show a box of their own; a call that
        // comes later still has a box to itself, closed in turn.
        NodeMessageRaiser waiting(lowDisk, CUIInterface::MB_ERROR);
        NodeMessageRaiser alsoWaiting(lowDisk, CUIInterface::MB_ERROR);
        int nMostLowDiskBoxes = 0;
        bool fClosed = false;
        bool fBothWaited = false;
        QElapsedTimer since;
        since.start();
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            QMessageBox* box = nullptr;
            int nLowDiskBoxes = 0;
            for (QMessageBox* open : VisibleMessageBoxes())
                if (open->text() == lowDisk) box = open, nLowDiskBoxes++;
            nMostLowDiskBoxes = std::max(nMostLowDiskBoxes, nLowDiskBoxes);
            if (since.elapsed() < 300 || !box) return;
            if (!fClosed) fBothWaited = !waiting.fReturned && !alsoWaiting.fReturned;
            fClosed = true;
            box->button(QMessageBox::Ok)->click();
        });
        closer.start(10);
        QTRY_VERIFY(waiting.fReturned && alsoWaiting.fReturned);
        closer.stop();
        QCOMPARE(nMostLowDiskBoxes, 1);
        QVERIFY(fBothWaited);
        QVERIFY(waiting.fAnswer && alsoWaiting.fAnswer);
        QTRY_COMPARE(VisibleBoxTexts(), QStringList{internal});

        {
            NodeMessageRaiser again(lowDisk, fatal);
        }
        QTRY_COMPARE(VisibleBoxTexts(), (QStringList{internal, lowDisk}));
        QStringList closed;
        QTimer user;
        connect(&user, &QTimer::timeout, [&] {
            if (QMessageBox* open = VisibleMessageBox()) {
                closed << open->text();
                open->button(QMessageBox::Ok)->click();
            }
        });
        user.start(100);
        window->waitForDetachedMessages();
        closed.sort();
        QCOMPARE(closed, (QStringList{internal, lowDisk}));
    }

    // A program told to end closes its boxes: a thread that waits for an
    // answer gets "no", a fatal error's box goes, and no further box shows,
    // so the wait for the last boxes ends at once.
    void closedMessagesLetEveryoneGo()
    {
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        {
            NodeMessageRaiser fatal("Error: Disk space is low!", CUIInterface::MB_ERROR | CUIInterface::MB_NOWAIT);
        }
        QTRY_COMPARE(VisibleMessageBoxes().size(), 1);
        QPointer<QMessageBox> fatalBox = VisibleMessageBox();
        // The question runs its box's loop in the GUI thread: closed from a
        // timer.
        NodeMessageRaiser question("Do you want to rebuild the block database now?",
                                   CUIInterface::MB_ERROR | CUIInterface::MB_BTN_ABORT);
        int nBoxesBeforeClose = 0;
        QElapsedTimer sinceClose;
        bool fLeftUp = false;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (!sinceClose.isValid()) {
                nBoxesBeforeClose = VisibleMessageBoxes().size();
                if (nBoxesBeforeClose < 2) return;
                sinceClose.start();
                window->closeMessages();
            } else if (sinceClose.elapsed() > 1000 && VisibleMessageBox()) {
                // Left up: closed here, so that the test goes on to fail.
                fLeftUp = true;
                VisibleMessageBox()->done(0);
            }
        });
        closer.start(10);
        QTRY_VERIFY(question.fReturned);
        QTRY_VERIFY(fatalBox.isNull() || !fatalBox->isVisible());
        closer.stop();
        QCOMPARE(nBoxesBeforeClose, 2);
        QVERIFY(!fLeftUp);
        QVERIFY(!question.fAnswer);
        QTRY_VERIFY(fatalBox.isNull());
        QCOMPARE(VisibleMessageBoxes().size(), 0);

        NodeMessageRaiser late("Error: Disk space is low!", CUIInterface::MB_ERROR);
        QTRY_VERIFY(late.fReturned);
        QVERIFY(!late.fAnswer);
        {
            NodeMessageRaiser lateFatal("A fatal internal error", CUIInterface::MB_ERROR | CUIInterface::MB_NOWAIT);
        }
        QElapsedTimer waited;
        waited.start();
        window->waitForDetachedMessages();
        QVERIFY(waited.elapsed() < 1000);
        QCOMPARE(VisibleMessageBoxes().size(), 0);
    }

    // Once the node is stopping a question is answered no at once, without a
    // box that the shutdown's loop would keep waiting; an error still shows.
    void questionOnceStoppingIsAnsweredNo()
    {
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        RequestShutdown();
        // A box that comes is counted and closed from a timer (it runs its
        // own loop).
        int nBoxes = 0;
        QTimer counter;
        connect(&counter, &QTimer::timeout, [&] {
            if (QMessageBox* box = VisibleMessageBox()) {
                nBoxes++;
                box->done(0);
            }
        });
        counter.start(5);
        {
            NodeMessageRaiser question("Do you want to rebuild the block database now?",
                                       CUIInterface::MB_ERROR | CUIInterface::MB_BTN_ABORT);
            QTRY_VERIFY_WITH_TIMEOUT(question.fReturned, 1500);
            QVERIFY(!question.fAnswer);
        }
        counter.stop();
        QCOMPARE(nBoxes, 0);
        {
            BoxAnswerer answerer(QMessageBox::Ok);
            NodeMessageRaiser error("Error: Disk space is low!", CUIInterface::MB_ERROR);
            QTRY_VERIFY(error.fReturned);
            QVERIFY(answerer.seen.fSeen);
            QCOMPARE(answerer.seen.text, QString("Error: Disk space is low!"));
            QVERIFY(error.fAnswer);
        }
        ClearShutdownRequest();
    }

    // A node message raised after the window is gone reaches nothing.
    void nodeMessageAfterWindowGoes()
    {
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        window.reset();
        bool fCalled = false;
        boost::signals2::scoped_connection fallback =
            uiSignals.ShowMessageBox.connect([&](const std::string&, const std::string&, unsigned int) {
                fCalled = true;
                return false;
            });
        std::thread worker([] { uiSignals.ShowMessageBox("text", "caption", CUIInterface::MB_ERROR); });
        worker.join();
        QVERIFY(fCalled);
        QVERIFY(VisibleMessageBox() == nullptr);
    }

    // The node may hold cs_main or cs_vNodes for long, or while it waits for
    // the user's answer to one of its messages: the window's slots only try
    // those locks and show what they read last.
    void slotsDoNotWaitForNodeLocks()
    {
        OptionsModel options;
        ClientModel model(&options);
        std::unique_ptr<GorvaneGUI> window = MakeWindow();

        LockHeldElsewhere holdMain(cs_main);
        LockHeldElsewhere holdNodes(cs_vNodes);
        QElapsedTimer elapsed;
        elapsed.start();
        window->attachClientModel(&model);
        window->setNumBlocks(7);
        window->setNumConnections(3);
        window->setStakingStatus();
        QVERIFY2(elapsed.elapsed() < SLOT_LIMIT_MS, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(window->findChild<QLabel*>("progressBarLabel")->text(), QString("No block source available..."));
        window->attachClientModel(nullptr);
    }

    // The MultiSend run marks its sent notice in its own thread, under the
    // wallet's lock; the window takes the mark without that lock, in one
    // step with clearing it, so that a mark made while a notice is being
    // shown goes with the next notice instead of being lost.
    void multiSendNoticesAreNotLost()
    {
        RegtestWalletFixture f(1);
        pwalletMain = f.wallet.get();
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        const int nMarks = 50;
        std::atomic<int> nMarked{0};
        std::atomic<bool> fStop{false};
        std::thread multiSend([&] {
            while (nMarked < nMarks && !fStop) {
                {
                    LOCK(f.wallet->cs_wallet);
                    if (!f.wallet->fMultiSendNotifyPending) {
                        f.wallet->fMultiSendNotifyPending = true;
                        nMarked++;
                    }
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        QElapsedTimer timer;
        timer.start();
        int nNotices = 0;
        while ((nMarked < nMarks || f.wallet->fMultiSendNotifyPending) && timer.elapsed() < 20000) {
            window->incomingTransaction("date", GorvaneUnits::KLQ, -COIN, "Sent to", "address");
            nNotices++;
        }
        fStop = true;
        multiSend.join();
        pwalletMain = nullptr;
        QCOMPARE(int(nMarked), nMarks);
        const auto sentMultiSend = [&] {
            return recorder.notices.filter(QRegularExpression("^KLQCOIN - Sent MultiSend transaction: ")).size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(recorder.notices.size(), nNotices, 20000);
        QCOMPARE(sentMultiSend(), nMarks);
    }

    void restartAndShutdownRequests()
    {
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        QSignalSpy restarts(window.get(), &GorvaneGUI::requestedRestart);
        window->handleRestart({"-regtest", "-rescan"});
        QCOMPARE(restarts.count(), 1);
        QCOMPARE(restarts.at(0).at(0).toStringList(), (QStringList{"-regtest", "-rescan"}));

        // Without a request the event loop runs on until the guard ends it.
        for (const bool fRequested : {false, true}) {
            fShutdownRequested = fRequested;
            QTimer::singleShot(0, window.get(), &GorvaneGUI::detectShutdown);
            QTimer::singleShot(500, [] { QCoreApplication::exit(2); });
            QCOMPARE(QApplication::exec(), fRequested ? 0 : 2);
            QTest::qWait(600); // let the guard of the quitted run pass
        }

        window->handleRestart({"-regtest"});
        QCOMPARE(restarts.count(), 1);
    }

    // Before a client model the tray click changes nothing; afterwards it
    // brings a hidden window up; without a model again the show/hide action
    // is off and the tray menu empty.
    void trayAndClientModel()
    {
        OptionsModel options;
        ClientModel model(&options);
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        window->trayIconActivated(QSystemTrayIcon::Trigger);
        QVERIFY(window->isHidden());

        window->attachClientModel(&model);
        QList<QMenu*> menus = window->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        QMenu* trayMenu = nullptr;
        for (QMenu* menu : menus)
            if (!menu->actions().isEmpty() && menu->actions().first()->text() == "S&how / Hide") trayMenu = menu;
        QVERIFY(trayMenu);
        QCOMPARE(trayMenu->actions().last()->text(), QString("E&xit"));
        window->trayIconActivated(QSystemTrayIcon::DoubleClick);
        QVERIFY(window->isHidden());
        window->trayIconActivated(QSystemTrayIcon::Trigger);
        QVERIFY(!window->isHidden());

        window->attachClientModel(nullptr);
        QVERIFY(!ActionNamed(*window, "S&how / Hide")->isEnabled());
        QVERIFY(trayMenu->actions().isEmpty());
    }

    // At shutdown the model is detached and then deleted while the window
    // stays: the tools window's traffic graph, which samples the model on a
    // timer, lets go of it too (a sample of the deleted model is a read of
    // freed memory, which the address sanitizer reports).
    void detachedModelIsNoLongerSampled()
    {
        OptionsModel options;
        auto model = std::make_unique<ClientModel>(&options);
        std::unique_ptr<GorvaneGUI> window = MakeWindow();
        TrafficGraphWidget* graph = window->findChild<TrafficGraphWidget*>();
        QVERIFY(graph);
        window->attachClientModel(model.get());
        QVERIFY(graph->isSampling());
        window->attachClientModel(nullptr);
        QVERIFY(!graph->isSampling());
        model.reset();
        graph->updateRates();
    }
};

QTEST_MAIN(GorvaneGUITests)
#include <gorvanegui_dbus_tests.moc>
