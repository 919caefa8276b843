// The wallet frame and view on a regression-test wallet: the empty page until
// a wallet is selected, the pages with and without the masternode page, one
// announcement per insertion of history rows and none while the chain
// catches up or held-back notifications are replayed, a new transaction
// while a node thread holds cs_main (the GUI thread keeps running), the
// progress dialog, and the wallet backup, whose copy holds the keys and must
// be readable by the owner only.
#include "qt/walletframe.h"
#include "qt/walletview.h"

#include "chain/main.h"
#include "qt/addressbookpage.h"
#include "qt/askpassphrasedialog.h"
#include "qt/bip38tooldialog.h"
#include "qt/clientmodel.h"
#include "qt/gorvanegui.h"
#include "qt/klqcoin.h"
#include "qt/networkappearance.h"
#include "qt/optionsmodel.h"
#include "qt/transactiontablemodel.h"
#include "qt/transactionview.h"
#include "qt/walletmodel.h"
#include "test/qt/util/modal_answer.h"
#include "test/qt/util/wallet_fixture.h"
#include "test/qt/util/walletmodel_fixture.h"
#include "test/util/walletdb_setup.h"
#include "util/uiinterface.h"
#include "util/util.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QWindow>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using F = RegtestWalletFixture;

QList<QProgressDialog*> ProgressDialogs()
{
    QList<QProgressDialog*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (QProgressDialog* dialog = qobject_cast<QProgressDialog*>(widget)) dialogs.append(dialog);
    return dialogs;
}

unsigned int Mode(const QString& path)
{
    struct stat st;
    if (stat(path.toLocal8Bit().constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}
} // namespace

class WalletViewTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<F> f;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<ClientModel> clientModel;
    std::unique_ptr<NetworkAppearance> appearance;

private Q_SLOTS:
    void initTestCase()
    {
        InitResourceBundles();
        qRegisterMetaType<CAmount>("CAmount");
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("walletview");
    }
    void init()
    {
        f = std::make_unique<F>();
        appearance = NetworkAppearance::instantiate("regtest");
        QSettings().clear();
        options = std::make_unique<OptionsModel>();
        QSettings().setValue("fShowMasternodesTab", false);
        clientModel = std::make_unique<ClientModel>(options.get());
        fImportingBlocks = false;
        // The explorer page warns in a modal box on its first show without it.
        mapOptions["-txindex"] = "1";
    }
    void cleanup()
    {
        fImportingBlocks = false;
        clientModel.reset();
        options.reset();
        appearance.reset();
        f.reset();
        QSettings().clear();
    }

    void emptyPageUntilSelected()
    {
        WalletModel model(f->wallet.get(), options.get());
        GorvaneGUI window(appearance.get());
        WalletFrame frame(&window);
        QStackedWidget* stack = frame.findChild<QStackedWidget*>();
        QVERIFY(stack);
        QLabel* empty = qobject_cast<QLabel*>(stack->currentWidget());
        QVERIFY(empty);
        QCOMPARE(empty->text(), QString("No wallet has been loaded."));

        // No view without a client model or a wallet model, nor twice a name.
        QVERIFY(!frame.addView("~Default", &model));
        frame.setClientModel(clientModel.get());
        QVERIFY(!frame.addView("~Default", nullptr));
        QVERIFY(frame.addView("~Default", &model));
        WalletView* view = frame.findChild<WalletView*>();
        QVERIFY(view);
        QVERIFY(!frame.addView("~Default", &model));
        QCOMPARE(frame.findChildren<WalletView*>().size(), 1);

        // Added, but the empty page stays until the wallet is selected; the
        // current-view actions do nothing meanwhile.
        QCOMPARE(stack->currentWidget(), empty);
        QVERIFY(!frame.currentView());
        QVERIFY(!frame.handlePaymentRequest(SendCoinsRecipient()));
        frame.gotoBip38Tool();
        QVERIFY(view->findChildren<Bip38ToolDialog*>().isEmpty());
        QSignalSpy status(view, &WalletView::encryptionStatusChanged);
        QVERIFY(!frame.selectWallet("other"));
        QVERIFY(frame.selectWallet("~Default"));
        QCOMPARE(frame.currentView(), view);
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.at(0).at(0).toInt(), static_cast<int>(Unencrypted));

        QVERIFY(!frame.removeWallet("other"));
        QPointer<WalletView> guard(view);
        frame.removeAllViews();
        QCOMPARE(stack->currentWidget(), empty);
        QVERIFY(!frame.selectWallet("~Default"));
        QVERIFY(!guard.isNull()); // taken out, not deleted
    }

    // The main window with a wallet and all its pages fits a 1366 by 768
    // screen, menu, tool bar and status bar included.
    void mainWindowFitsALaptopScreen()
    {
        WalletModel model(f->wallet.get(), options.get());
        GorvaneGUI window(appearance.get());
        window.attachClientModel(clientModel.get());
        QVERIFY(window.registerWallet("~Default", &model));
        QVERIFY(window.selectWallet("~Default"));
        const QSize minimum = window.minimumSizeHint();
        QVERIFY2(minimum.width() <= 1366 && minimum.height() <= 700,
                 qPrintable(QString("%1 x %2").arg(minimum.width()).arg(minimum.height())));
        window.dropAllWallets();
        window.attachClientModel(nullptr);
    }

    void pagesWithAndWithoutMasternodes()
    {
        WalletModel model(f->wallet.get(), options.get());
        for (const bool fMasternodes : {false, true}) {
            QSettings().setValue("fShowMasternodesTab", fMasternodes);
            WalletView view(nullptr);
            view.setClientModel(clientModel.get());
            view.setWalletModel(&model);
            QCOMPARE(view.count(), fMasternodes ? 6 : 5);
            view.gotoHistoryPage();
            QCOMPARE(view.currentIndex(), 1);
            view.gotoMasternodePage();
            QCOMPARE(view.currentIndex(), fMasternodes ? 5 : 1);
            view.gotoReceiveCoinsPage();
            QCOMPARE(view.currentIndex(), 2);
            view.gotoSendCoinsPage();
            QCOMPARE(view.currentIndex(), 3);
            view.gotoBlockExplorerPage();
            QCOMPARE(view.currentIndex(), 4);
            view.gotoOverviewPage();
            QCOMPARE(view.currentIndex(), 0);
        }
    }

    void historyPageAndAddressBooks()
    {
        WalletModel model(f->wallet.get(), options.get());
        WalletView view(nullptr);
        view.setClientModel(clientModel.get());
        view.setWalletModel(&model);
        TransactionView* history = view.widget(1)->findChild<TransactionView*>();
        QVERIFY(history);
        Q_EMIT history->trxAmount("1.00 KLQ");
        QCOMPARE(view.findChild<QLabel*>("transactionSum")->text(), QString("1.00 KLQ"));

        for (const bool fSending : {true, false}) {
            fSending ? view.usedSendingAddresses() : view.usedReceivingAddresses();
            QList<AddressBookPage*> pages = view.findChildren<AddressBookPage*>();
            QCOMPARE(pages.size(), 1);
            QPointer<AddressBookPage> page(pages.at(0));
            QVERIFY(page->isVisible());
            page->close();
            QTRY_VERIFY(page.isNull());
        }
    }

    // Each request opens a new BIP 38 tool; every way out of one (Escape,
    // close, the window's close button) empties and deletes it, so the next
    // one shows nothing of it.
    void bip38ToolGoesOnEveryWayOut()
    {
        WalletModel model(f->wallet.get(), options.get());
        WalletView view(nullptr);
        view.setClientModel(clientModel.get());
        view.setWalletModel(&model);
        const std::vector<std::pair<const char*, std::function<void(Bip38ToolDialog*)>>> waysOut = {
            {"Escape", [](Bip38ToolDialog* d) { QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape); }},
            {"close", [](Bip38ToolDialog* d) { d->close(); }},
            {"close button", [](Bip38ToolDialog* d) { QVERIFY(d->windowHandle() && d->windowHandle()->close()); }},
        };
        for (const auto& way : waysOut) {
            view.gotoBip38Tool();
            QList<Bip38ToolDialog*> tools = view.findChildren<Bip38ToolDialog*>();
            QVERIFY2(tools.size() == 1, way.first);
            QPointer<Bip38ToolDialog> tool(tools.at(0));
            QVERIFY2(QTest::qWaitForWindowExposed(tool.data()), way.first);
            QVERIFY2(tool->findChild<QLineEdit*>("addressIn_ENC")->text().isEmpty(), way.first);
            tool->setEncryptAddress("left behind");
            QLineEdit* passphrase = tool->findChild<QLineEdit*>("passphraseIn_ENC");
            passphrase->setText("typed");
            tool->activateWindow();
            QVERIFY2(QTest::qWaitForWindowActive(tool.data()), way.first);
            way.second(tool.data());
            if (tool) QVERIFY2(passphrase->text().isEmpty(), way.first);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY2(tool.isNull(), way.first);
        }
    }

    void lockActionsOnAStakingOnlyWallet()
    {
        f.reset();
        WalletModelFixture fixture;
        fixture.Encrypt();
        QVERIFY(fixture.Unlock(true));
        WalletModel model(fixture.wallet.get(), options.get());
        QCOMPARE(model.encryptionState(), UnlockedForStakingOnly);
        WalletView view(nullptr);
        view.setWalletModel(&model);

        // Toggling does nothing for a wallet unlocked for staking only.
        {
            const ModalAnswer<AskPassphraseDialog> ask([](AskPassphraseDialog* dialog) { dialog->reject(); });
            view.toggleLockWallet();
            QTest::qWait(300);
            QVERIFY(!ask.answered());
            QCOMPARE(model.encryptionState(), UnlockedForStakingOnly);
        }

        // Unlocking asks, with the staking-only box shown and ticked.
        bool fTicked = false;
        const ModalAnswer<AskPassphraseDialog> ask([&](AskPassphraseDialog* dialog) {
            QCheckBox* box = dialog->findChild<QCheckBox*>("stakingCheckBox");
            fTicked = box && box->isVisible() && box->isChecked();
            dialog->reject();
        });
        view.unlockWallet();
        QVERIFY(ask.answered());
        QVERIFY(fTicked);
    }

    void oneAnnouncementPerInsertion()
    {
        WalletModel model(f->wallet.get(), options.get());
        TransactionTableModel* txModel = model.transactionTableModel();
        QVERIFY(txModel);
        WalletView view(nullptr);
        view.setClientModel(clientModel.get());
        view.setWalletModel(&model);
        QSignalSpy announced(&view, &WalletView::incomingTransaction);
        QSignalSpy inserted(txModel, &QAbstractItemModel::rowsInserted);

        // While the chain catches up: rows, but no announcement.
        fImportingBlocks = true;
        QVERIFY(clientModel->isInitialBlockDownload());
        f->Add(f->Receive(f->NewScript(), COIN), F::IN_POOL, F::NOW, true);
        QTRY_COMPARE(inserted.size(), 1);
        QCOMPARE(announced.size(), 0);

        // Caught up: three rows of one transaction make one announcement, of
        // the first inserted row.
        fImportingBlocks = false;
        {
            LOCK(cs_main);
            pindexMostWorkHeader = chainActive.Tip();
            SetMockedTime(static_cast<int64_t>(chainActive.Tip()->nTime) + 60);
        }
        QVERIFY(!clientModel->isInitialBlockDownload());
        f->Add(f->Receive({{f->NewScript(), 3 * COIN}, {f->NewScript(), 4 * COIN}, {f->NewScript(), 5 * COIN}}),
               F::IN_POOL, F::NOW, true);
        QTRY_COMPARE(inserted.size(), 2);
        QCOMPARE(inserted.at(1).at(2).toInt() - inserted.at(1).at(1).toInt(), 2);
        QCOMPARE(announced.size(), 1);
        const int start = inserted.at(1).at(1).toInt();
        const QList<QVariant> args = announced.at(0);
        QCOMPARE(args.at(0).toString(), txModel->index(start, TransactionTableModel::DateColumn).data().toString());
        QCOMPARE(args.at(1).toInt(), options->displayUnit());
        QCOMPARE(args.at(2).value<CAmount>(),
                 static_cast<CAmount>(
                     txModel->index(start, TransactionTableModel::AmountColumn).data(Qt::EditRole).toLongLong()));
        QVERIFY(args.at(2).value<CAmount>() >= 3 * COIN);
        QCOMPARE(args.at(3).toString(), txModel->index(start, TransactionTableModel::TypeColumn).data().toString());
        QCOMPARE(args.at(4).toString(), txModel->index(start, TransactionTableModel::AddressColumn).data().toString());

        // Held-back notifications being replayed: no announcement.
        QVERIFY(QMetaObject::invokeMethod(txModel, "setProcessingQueuedTransactions", Q_ARG(bool, true)));
        f->Add(f->Receive(f->NewScript(), 6 * COIN), F::IN_POOL, F::NOW, true);
        QTRY_COMPARE(inserted.size(), 3);
        QCOMPARE(announced.size(), 1);
        QVERIFY(QMetaObject::invokeMethod(txModel, "setProcessingQueuedTransactions", Q_ARG(bool, false)));
        pindexMostWorkHeader = nullptr;
    }

    // A node thread holds cs_main, as a block connect does, and a new wallet
    // transaction arrives meanwhile: the GUI thread goes on running what is
    // posted to it while the lock is held, both right after the
    // transaction's notification and at the end of a hold long enough for
    // the history's retries and the models' polls to try the lock. A GUI
    // thread that waited for the lock at any point would still be waiting
    // then, and would run neither until the node thread gave up on it. The
    // row, with its announcement, comes once the lock is released.
    void newTransactionWhileTheChainLockIsHeld()
    {
        WalletModel model(f->wallet.get(), options.get());
        TransactionTableModel* txModel = model.transactionTableModel();
        WalletView view(nullptr);
        view.setClientModel(clientModel.get());
        view.setWalletModel(&model);
        {
            LOCK(cs_main);
            pindexMostWorkHeader = chainActive.Tip();
            SetMockedTime(static_cast<int64_t>(chainActive.Tip()->nTime) + 60);
        }
        QVERIFY(!clientModel->isInitialBlockDownload());
        QSignalSpy announced(&view, &WalletView::incomingTransaction);

        QEventLoop loop;
        std::atomic<bool> fReleased{false};
        bool fInsertedAfterRelease = false;
        connect(txModel, &QAbstractItemModel::rowsInserted, &loop, [&] {
            fInsertedAfterRelease = fReleased;
            loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);

        // Whether the GUI thread runs a call posted to it now before the
        // node thread gives up waiting. Posted calls run in the order posted.
        const auto guiThreadRuns = [&loop] {
            const auto ran = std::make_shared<QSemaphore>();
            QMetaObject::invokeMethod(&loop, [ran] { ran->release(); }, Qt::QueuedConnection);
            return ran->tryAcquire(1, 30000);
        };
        const CTransaction tx = f->Receive(f->NewScript(), 8 * COIN);
        bool fRanAfterNotification = false, fRanAtTheEnd = false;
        std::thread node([&] {
            LOCK(cs_main);
            f->Add(tx, F::IN_POOL, F::NOW, true);
            fRanAfterNotification = guiThreadRuns();
            if (fRanAfterNotification) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2000));
                fRanAtTheEnd = guiThreadRuns();
            }
            fReleased = true;
        });
        loop.exec();
        node.join();
        pindexMostWorkHeader = nullptr;

        QVERIFY(fRanAfterNotification);
        QVERIFY(fRanAtTheEnd);
        QVERIFY(fInsertedAfterRelease);
        QCOMPARE(txModel->rowCount(), 1);
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.at(0).at(2).value<CAmount>(), CAmount(8 * COIN));
    }

    void progressDialog()
    {
        WalletView view(nullptr);
        view.showProgress("Rescanning...", 50);
        QVERIFY(ProgressDialogs().isEmpty());

        view.showProgress("Rescanning...", 0);
        QCOMPARE(ProgressDialogs().size(), 1);
        QProgressDialog* dialog = ProgressDialogs().at(0);
        QCOMPARE(dialog->labelText(), QString("Rescanning..."));
        QCOMPARE(dialog->value(), 0);
        QCOMPARE(dialog->maximum(), 100);
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        QTRY_VERIFY(dialog->isVisible()); // shown from the event loop
        view.showProgress("Rescanning...", 50);
        QCOMPARE(dialog->value(), 50);
        QPointer<QProgressDialog> guard(dialog);
        view.showProgress("Rescanning...", 100);
        QTRY_VERIFY(guard.isNull());
        QVERIFY(ProgressDialogs().isEmpty());
    }

    void backupIsOwnerOnly()
    {
        // The copy needs the wallet's file on disk.
        f.reset();
        WalletDbEnvironment environment(WalletDbKind::DISK);
        { CWalletDB create("wallet.dat", "cr+"); }
        CWallet wallet("wallet.dat");
        WalletModel model(&wallet, options.get());
        WalletView view(nullptr);
        view.setWalletModel(&model);
        QSignalSpy messages(&view, &WalletView::message);

        {
            const ModalAnswer<QFileDialog> cancel([](QFileDialog* dialog) { dialog->reject(); });
            view.backupWallet();
            QVERIFY(cancel.answered());
            QCOMPARE(messages.size(), 0);
        }

        // The copy is owner-only whatever the umask, even of a wallet file
        // that others may read (a plain copy would keep that mode).
        const std::string walletFile = (GetDataDirectory(true) / "wallet.dat").string();
        QVERIFY(chmod(walletFile.c_str(), 0644) == 0);
        const QString path = QString::fromStdString((environment.dataDir.Root() / "backup.dat").string());
        const mode_t oldMask = umask(0);
        {
            const ModalAnswer<QFileDialog> save = AnswerSaveDialog(path);
            view.backupWallet();
            umask(oldMask);
            QVERIFY(save.answered());
        }
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), QString("Backup Successful"));
        QCOMPARE(messages.at(0).at(1).toString(), QString("The wallet data was successfully saved to %1.").arg(path));
        QCOMPARE(messages.at(0).at(2).toUInt(), static_cast<unsigned int>(CUIInterface::MB_INFORMATION));
        QCOMPARE(Mode(path), 0600u);
        QVERIFY(QFileInfo(path).size() > 0);
    }
};

QTEST_MAIN(WalletViewTests)
#include <walletview_tests.moc>
