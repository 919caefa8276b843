// The client model: what re-announces the block count, the traffic tick,
// alerts, the masternode count text, the getters, the node-signal bridges
// and their disconnection; and the hang detector: every GUI poll, and the
// getters of the chain's state that the window calls, return at once while
// another thread holds their lock.
#include "qt/clientmodel.h"

#include "chain/alert.h"
#include "chain/chaintip.h"
#include "chain/main.h"
#include "consensus/chainparams.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternodeman.h"
#include "qt/optionsmodel.h"
#include "qt/peertablemodel.h"
#include "test/qt/util/node_fixtures.h"
#include "test/util/datadir_setup.h"
#include "util/uiinterface.h"
#include "util/utiltime.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace
{
// A poll that waited for a lock held elsewhere would take the holder's ten
// seconds; one that only tries returns well within half of them.
const qint64 POLL_LIMIT_MS = LockHeldElsewhere::HalfTheHoldMs();

// Puts an entry straight into the manager's list, so a test controls each field the count text
// depends on. With the default protocol the entry counts under its address type; the count test
// passes 1 to get an outdated one.
void AddMasternode(const std::string& strAddr, int nProtocol = NODE_PROTOCOL_VERSION)
{
    CMasternode mn;
    mn.addr = CService(strAddr);
    mn.protocolVersion = nProtocol;
    mn.nLastChecked = GetTime() + 3600; // no state check during the test
    // The list size before the insertion serves as output index, so entries differ in their
    // outpoint: the first gets 0, the second 1, and so on. Clearing the list between tests starts
    // the numbering again.
    mn.vin.prevout.n = static_cast<uint32_t>(masternodeManager.size());
    LOCK(masternodeManager.cs);
    masternodeManager.vMasternodeEntries.push_back(mn);
}

// Puts the global node state that these tests change back to a quiet start. It runs both before
// and after each test, so a test neither inherits flags, masternodes or alerts from an earlier one
// nor leaves its own behind.
void ResetNodeState()
{
    fReindexing = false;
    fImportingBlocks = false;
    masternodeSync.RequestedMasternodeAssets = 0;
    {
        // The inner block releases cs_sync before the masternode list is cleared, so the two locks
        // are not held together here.
        LOCK(masternodeSync.cs_sync);
        masternodeSync.RequestedMasternodeAttempt = 0;
    }
    masternodeManager.Clear();
    // This lock lasts to the end of the function and so covers the clearing of the map below.
    LOCK(cs_mapAlerts);
    mapAlerts.clear();
}
} // namespace

class ClientModelTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDataDirectory> dataDir;
    // Each test hands this model to its ClientModel as a raw pointer, so it must outlive them. The
    // client models live and die inside the test functions, and cleanup() deletes the options only
    // after that.
    std::unique_ptr<OptionsModel> options;

private Q_SLOTS:
    // Runs once, before the first test, and does the setup that needs no repeating.
    void initTestCase()
    {
        // A default-constructed QSettings takes its location from these two names. They give the
        // tests a store of their own, so the clear() calls in init() and cleanup() do not wipe the
        // settings of the real program.
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("clientmodel");
        // QSignalSpy can record a signal's arguments only if their types are known to the
        // meta-type system. These two are the parameters of the layout signals that
        // pollsOnlyTryTheirLocks() spies on.
        qRegisterMetaType<QList<QPersistentModelIndex>>();
        qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    }

    // Runs before each test function and each data row. The order matters: the data directory and
    // the network come first, and the settings are emptied before the options model is built, so
    // that it cannot pick up values stored by an earlier test.
    void init()
    {
        dataDir.reset(new TestDataDirectory());
        SelectNetwork(CBaseChainParams::REGTEST);
        QSettings().clear();
        options.reset(new OptionsModel());
        ResetNodeState();
    }

    // Takes down in reverse order: node state, then the options model, then the settings it may
    // have written, and the data directory last.
    void cleanup()
    {
        ResetNodeState();
        options.reset();
        QSettings().clear();
        dataDir.reset();
    }

    // Each of the five watched values alone re-announces the block count,
    // once; the tick after that is quiet again.
    void anyWatchedValueReannouncesHeight_data()
    {
        // The number selects the case in the switch of the test below, so rows and cases must be
        // kept in step.
        QTest::addColumn<int>("which");
        QTest::newRow("block count") << 0;
        QTest::newRow("reindexing") << 1;
        QTest::newRow("importing") << 2;
        QTest::newRow("masternode sync stage") << 3;
        QTest::newRow("masternode sync attempt") << 4;
    }

    void anyWatchedValueReannouncesHeight()
    {
        QFETCH(int, which);
        TestActiveChain chain;
        chain.ExtendTo(5);
        ClientModel model(options.get());
        // The first tick makes the model remember the present values. The spy is attached only
        // after it, so this first announcement is not counted, and the second tick shows that
        // unchanged values stay silent.
        model.updateTimer();
        QSignalSpy blocks(&model, &ClientModel::numBlocksChanged);
        model.updateTimer();
        QCOMPARE(blocks.count(), 0);

        // Only the first row changes the height. The other four expect the same 5 to be announced
        // again, because the signal also tells the window that the state around the height has
        // changed.
        int nExpected = 5;
        switch (which) {
        case 0:
            chain.ExtendTo(7);
            nExpected = 7;
            break;
        case 1:
            fReindexing = true;
            break;
        case 2:
            fImportingBlocks = true;
            break;
        case 3:
            masternodeSync.RequestedMasternodeAssets = 2;
            break;
        // The braces give the lock a scope that ends with the case, so cs_sync is free again
        // before the tick below reads the attempt.
        case 4: {
            LOCK(masternodeSync.cs_sync);
            masternodeSync.RequestedMasternodeAttempt = 3;
            break;
        }
        }
        model.updateTimer();
        QCOMPARE(blocks.count(), 1);
        QCOMPARE(blocks.at(0).at(0).toInt(), nExpected);
        // The tick above must also have stored the new value. If it had only compared it, this one
        // would announce again and the count would be 2.
        model.updateTimer();
        QCOMPARE(blocks.count(), 1);
    }

    // Unlike the block count, the traffic totals are sent without a comparison: three ticks with
    // nothing changed still give three signals.
    void bytesChangedEveryTick()
    {
        ClientModel model(options.get());
        QSignalSpy bytes(&model, &ClientModel::bytesChanged);
        for (int i = 0; i < 3; ++i)
            model.updateTimer();
        QCOMPARE(bytes.count(), 3);
        // Index 2 is the third and last tick; its first argument is the total received, its second
        // the total sent.
        QCOMPARE(bytes.at(2).at(0).value<quint64>(), quint64(GetBytesReceivedTotal()));
        QCOMPARE(bytes.at(2).at(1).value<quint64>(), quint64(GetBytesSentTotal()));
    }

    void gettersOnEmptyChainAndPeers()
    {
        ClientModel model(options.get());
        // No chain exists yet, so the height is -1 rather than 0, which would mean the genesis
        // block. The date then falls back to the genesis block of the selected network.
        QCOMPARE(model.numBlocks(), -1);
        QCOMPARE(model.lastBlockDate(), QDateTime::fromTime_t(Params().GenesisBlock().nTime));
        QCOMPARE(model.blockSource(), SourceNone);
        QCOMPARE(model.optionsModel(), options.get());
        QVERIFY(model.peerTableModel());

        // The last argument marks a peer as inbound, so the three peers count as 2 in, 1 out and 3
        // in all. Their presence alone turns the block source from none to network.
        TestPeers peers;
        peers.Add("10.0.0.1:1", "", 0, true);
        peers.Add("10.0.0.2:1", "", 0, true);
        peers.Add("10.0.0.3:1", "", 0, false);
        QCOMPARE(model.numConnections(ConnInbound), 2);
        QCOMPARE(model.numConnections(ConnOutbound), 1);
        QCOMPARE(model.numConnections(ConnAll), 3);
        QCOMPARE(model.blockSource(), SourceNetwork);
        // The flags are set one after the other and not taken back, which checks the precedence:
        // importing wins over connected peers, and reindexing wins over importing while both flags
        // are set.
        fImportingBlocks = true;
        QCOMPARE(model.blockSource(), SourceImporting);
        fReindexing = true;
        QCOMPARE(model.blockSource(), SourceReindexing);

        TestActiveChain chain;
        // A block's time is the given base plus its height, so the tip at height 4 has the time
        // 1600000004 that is expected below.
        chain.ExtendTo(4, 1600000000);
        QCOMPARE(model.numBlocks(), 4);
        QCOMPARE(model.lastBlockDate(), QDateTime::fromTime_t(1600000004));
        // The model was built on an empty chain and still answers 4, so the value is not fixed as
        // -1 at construction. Once 4 has been answered it stays, even after the chain has grown to
        // 6.
        QCOMPARE(model.numBlocksAtStartup(), 4);
        chain.ExtendTo(6);
        QCOMPARE(model.numBlocksAtStartup(), 4);
    }

    // The two getters the window calls from notifications only try cs_main:
    // with it held elsewhere they answer at once with the values last read,
    // and read anew once it is free.
    void chainGettersOnlyTryTheLock()
    {
        TestActiveChain chain;
        chain.ExtendTo(4, 1600000000);
        ClientModel model(options.get());
        {
            LOCK(cs_main);
            // With the best header equal to the tip, the chain does not lag behind its headers,
            // which would otherwise count as still downloading.
            pindexMostWorkHeader = chainActive.Tip();
        }
        // The clock stands 60 seconds after the tip's time, so the tip counts as recent. With the
        // real clock a block time of 2020 would look long outdated.
        SetMockedTime(1600000004 + 60);
        // These two calls run with the lock free. Their answers, false and the time of block 4,
        // are the remembered values that must come back while the lock is held.
        QVERIFY(!model.isInitialBlockDownload());
        QCOMPARE(model.lastBlockDate(), QDateTime::fromTime_t(1600000004));

        // Both changes are made before the other thread takes cs_main. They alter both true
        // answers, the date to 1600000006 and the download state to true, so a stale answer can be
        // told from a fresh one.
        chain.ExtendTo(6, 1600000000);
        fImportingBlocks = true;
        {
            // The other thread keeps cs_main until this object goes at the end of the block; the
            // checks after the block therefore run with the lock free.
            LockHeldElsewhere held(cs_main);
            QElapsedTimer timer;
            timer.start();
            // The old answers are the right ones here: still not downloading, and still the time
            // of block 4 although the tip is at 6. Asking for the new ones would mean waiting.
            QVERIFY(!model.isInitialBlockDownload());
            QCOMPARE(model.lastBlockDate(), QDateTime::fromTime_t(1600000004));
            QVERIFY2(timer.elapsed() < POLL_LIMIT_MS, qPrintable(QString::number(timer.elapsed()) + " ms"));
        }
        QVERIFY(model.isInitialBlockDownload());
        QCOMPARE(model.lastBlockDate(), QDateTime::fromTime_t(1600000006));

        {
            LOCK(cs_main);
            // The pointer refers to a block of this test's own chain, so it must not stay set when
            // that chain is destroyed at the end of the function.
            pindexMostWorkHeader = nullptr;
        }
        // The download state and the mocked clock are global. Both are reset here because
        // ResetNodeState() does not touch them, and a later test would otherwise start with them.
        ResetChainTipLatches();
        SetMockedTime(0);
    }

    void masternodeCountText_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<int>("oldProtocol");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QStringList{} << 0 << "Total: 0 (IPv4: 0 / IPv6: 0 / Tor: 0 / Unknown: 0)";
        // Nine current entries and one outdated one make 10. The nine split into 6 IPv4, 2 IPv6
        // and 1 Tor, the last one by its fd87:d87e:eb43 prefix, which marks an onion address
        // written in IPv6 form. The tenth is what the text calls unknown.
        QTest::newRow("mixed")
            << QStringList{"1.2.3.1:62311", "1.2.3.2:62311", "1.2.3.3:62311",       "1.2.3.4:62311",
                           "1.2.3.5:62311", "1.2.3.6:62311", "[2a00:1450::1]:62311", "[2a00:1450::2]:62311",
                           "[fd87:d87e:eb43::1]:62311"}
            << 1 << "Total: 10 (IPv4: 6 / IPv6: 2 / Tor: 1 / Unknown: 1)";
    }

    void masternodeCountText()
    {
        QFETCH(QStringList, addresses);
        QFETCH(int, oldProtocol);
        QFETCH(QString, text);
        for (const QString& addr : addresses)
            AddMasternode(addr.toStdString());
        // The address is a plain IPv4 one, yet the expected IPv4 count stays at 6: the protocol
        // version decides before the address type does.
        for (int i = 0; i < oldProtocol; ++i)
            AddMasternode("1.2.3.9:62311", 1); // counted in the total only
        ClientModel model(options.get());
        QCOMPARE(model.masternodeCountString(), text);

        // The first tick announces the text although the getter was called before; the second
        // finds it unchanged and is silent. One more entry changes the total and so brings the
        // second signal.
        QSignalSpy text1(&model, &ClientModel::strMasternodesChanged);
        model.updateMnTimer();
        model.updateMnTimer();
        QCOMPARE(text1.count(), 1);
        QCOMPARE(text1.at(0).at(0).toString(), text);
        AddMasternode("5.6.7.8:62311");
        model.updateMnTimer();
        QCOMPARE(text1.count(), 2);
    }

    // A message box is due only for a new alert that is found in the map. The status bar is told
    // in each of the four cases, also for an unknown hash. The lists give the signals in the
    // expected order, message first.
    void alerts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("emitted");
        QTest::newRow("new, stored") << int(CT_NEW) << true << QStringList{"message", "alertsChanged"};
        QTest::newRow("new, unknown") << int(CT_NEW) << false << QStringList{"alertsChanged"};
        QTest::newRow("updated") << int(CT_UPDATED) << true << QStringList{"alertsChanged"};
        QTest::newRow("deleted") << int(CT_DELETED) << true << QStringList{"alertsChanged"};
    }

    void alerts()
    {
        QFETCH(int, status);
        QFETCH(bool, stored);
        QFETCH(QStringList, emitted);
        const uint256 hash(std::string("11223344556677889900aabbccddeeff11223344556677889900aabbccddeeff"));
        if (stored) {
            CAlert alert;
            // The expiry lies an hour ahead, so the alert is still in force when the model looks
            // it up.
            alert.nExpiration = GetAdjustedTimeForTest();
            alert.strStatusBar = "Upgrade <b>now</b>";
            LOCK(cs_mapAlerts);
            mapAlerts[hash] = alert;
        }
        ClientModel model(options.get());
        // Both handlers append to this one list. Two separate spies would show how often each
        // signal came, but not which came first.
        QStringList order;
        QString title, text;
        unsigned int style = 0;
        connect(&model, &ClientModel::message, [&](const QString& t, const QString& m, unsigned int s) {
            order << "message";
            title = t;
            text = m;
            style = s;
        });
        // The start value differs from what the getter returns, so the comparison below fails if
        // alertsChanged was not emitted at all.
        QString warnings = "unset";
        connect(&model, &ClientModel::alertsChanged, [&](const QString& w) {
            order << "alertsChanged";
            warnings = w;
        });
        // The hash travels as hexadecimal text and must be parsed back to the same key, or the
        // stored alert would not be found and the first row would lack its message.
        model.updateAlert(QString::fromStdString(hash.GetHex()), status);
        QCOMPARE(order, emitted);
        QCOMPARE(warnings, model.statusBarWarnings());
        if (emitted.contains("message")) {
            QCOMPARE(title, QString("Network Alert"));
            // The model passes the text on with its markup unchanged. Escaping it is left to
            // whoever displays it.
            QCOMPARE(text, QString("Upgrade <b>now</b>"));
            QCOMPARE(style, static_cast<unsigned int>(CUIInterface::MB_ICON_ERROR));
        }
    }

    // The node's signals fire in node threads; the model's signals arrive in
    // the GUI thread.
    void bridgesPostIntoTheGuiThread()
    {
        ClientModel model(options.get());
        QSignalSpy connections(&model, &ClientModel::numConnectionsChanged);
        QSignalSpy progress(&model, &ClientModel::showProgress);
        QSignalSpy alerts(&model, &ClientModel::alertsChanged);
        QThread* guiThread = QThread::currentThread();
        // The handler below has no receiver object, so it runs directly in whichever thread emits
        // the signal. That is why it can detect a wrong thread, and why its counter is atomic.
        std::atomic<int> nWrongThread{0};
        const auto check = [&] {
            if (QThread::currentThread() != guiThread) nWrongThread++;
        };
        connect(&model, &ClientModel::numConnectionsChanged, check);
        connect(&model, &ClientModel::showProgress, check);
        connect(&model, &ClientModel::alertsChanged, check);

        std::thread node([] {
            uiSignals.ConnectionCountChanged(7);
            uiSignals.ReportProgress("Verifying wallet…", 40);
            uiSignals.AlertChanged(uint256(), CT_UPDATED);
        });
        // Joining before any event is processed leaves the three calls waiting in the queue. The
        // spies record directly in the emitting thread, so a count of 0 afterwards proves that
        // nothing was emitted from the node thread.
        node.join();
        QCOMPARE(connections.count(), 0); // queued, not run in the node thread
        // This runs the event loop until the alert has arrived. The alert was fired last and
        // queued calls run in the order they were posted, so the other two signals are in by then
        // and need no waiting of their own.
        QTRY_COMPARE(alerts.count(), 1);
        QCOMPARE(connections.count(), 1);
        QCOMPARE(connections.at(0).at(0).toInt(), 7);
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.at(0).at(0).toString(), QString("Verifying wallet…"));
        QCOMPARE(progress.at(0).at(1).toInt(), 40);
        QCOMPARE(nWrongThread.load(), 0);
    }

    // The model's bridges are disconnected when it goes (others stay), and a
    // node thread that keeps firing while models come and go never reaches
    // a deleted one.
    void bridgesDisconnectBeforeTheModelGoes()
    {
        int nOthers = 0;
        // A foreign listener, which must survive the model. The scoped connection removes it when
        // the test ends, before the counter it refers to goes out of scope.
        boost::signals2::scoped_connection other =
            uiSignals.ConnectionCountChanged.connect([&nOthers](int) { nOthers++; });
        // The numbers are taken with the foreign listener already connected, so the differences
        // below are due to the model alone: one more slot on each signal while it lives, and none
        // after.
        const size_t nConnectionSlots = uiSignals.ConnectionCountChanged.num_slots();
        const size_t nProgressSlots = uiSignals.ReportProgress.num_slots();
        const size_t nAlertSlots = uiSignals.AlertChanged.num_slots();
        {
            ClientModel model(options.get());
            QCOMPARE(uiSignals.ConnectionCountChanged.num_slots(), nConnectionSlots + 1);
            QCOMPARE(uiSignals.ReportProgress.num_slots(), nProgressSlots + 1);
            QCOMPARE(uiSignals.AlertChanged.num_slots(), nAlertSlots + 1);
        }
        QCOMPARE(uiSignals.ConnectionCountChanged.num_slots(), nConnectionSlots);
        QCOMPARE(uiSignals.ReportProgress.num_slots(), nProgressSlots);
        QCOMPARE(uiSignals.AlertChanged.num_slots(), nAlertSlots);
        // Fired with the model gone: the foreign slot still runs, once.
        uiSignals.ConnectionCountChanged(1);
        QCOMPARE(nOthers, 1);

        std::atomic<bool> fStop{false};
        // Fires without pause during the 200 rounds below, so that constructions and deletions
        // fall into the middle of running signals.
        std::thread node([&fStop] {
            while (!fStop) {
                uiSignals.ConnectionCountChanged(3);
                uiSignals.ReportProgress("x", 1);
            }
        });
        int nDelivered = 0;
        for (int i = 0; i < 200; ++i) {
            // The model is created and deleted by hand so that the deletion happens at a chosen
            // point, while calls for it may still be queued.
            auto* model = new ClientModel(options.get());
            connect(model, &ClientModel::numConnectionsChanged, [&nDelivered](int) { nDelivered++; });
            QElapsedTimer spin;
            spin.start();
            // Two milliseconds of event processing per round give queued calls a chance to arrive
            // while the model is alive.
            while (spin.elapsed() < 2)
                QCoreApplication::processEvents();
            delete model;
            // Calls posted for the model just deleted would run now if they were still pending, so
            // a late delivery would show up here.
            QCoreApplication::processEvents();
        }
        fStop = true;
        // The thread must have ended before fStop, which it reads by reference, goes out of scope.
        node.join();
        QCoreApplication::processEvents();
        // Without a single delivery the rounds would have passed without testing anything.
        QVERIFY(nDelivered > 0);
    }

    // The hang detector: another thread holds a lock the poll needs; the
    // poll returns at once and emits nothing. Once the lock is free the same
    // poll announces what changed meanwhile.
    void pollsOnlyTryTheirLocks_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::addColumn<QString>("poll");
        QTest::newRow("cs_main, block tick") << "cs_main" << "updateTimer";
        QTest::newRow("cs_main, masternode tick") << "cs_main" << "updateMnTimer";
        QTest::newRow("masternode list, masternode tick") << "masternodes" << "updateMnTimer";
        QTest::newRow("cs_vNodes, peer table") << "cs_vNodes" << "refresh";
    }

    void pollsOnlyTryTheirLocks()
    {
        QFETCH(QString, lock);
        QFETCH(QString, poll);
        TestPeers peers;
        peers.Add("10.0.0.1:62311");
        ClientModel model(options.get());
        PeerTableModel* table = model.peerTableModel();
        // One round of each poll with the locks free brings the model and the table up to date, so
        // whatever is announced later comes from the changes made below.
        model.updateTimer();
        model.updateMnTimer();
        table->refresh();
        QCOMPARE(table->rowCount(), 1);

        QSignalSpy blocks(&model, &ClientModel::numBlocksChanged);
        QSignalSpy bytes(&model, &ClientModel::bytesChanged);
        QSignalSpy masternodes(&model, &ClientModel::strMasternodesChanged);
        QSignalSpy aboutToChange(table, &QAbstractItemModel::layoutAboutToBeChanged);
        QSignalSpy changed(table, &QAbstractItemModel::layoutChanged);
        // Sums all five signals, so the check under the lock also catches a signal that does not
        // belong to the poll being run.
        const auto emitted = [&] {
            return blocks.count() + bytes.count() + masternodes.count() + aboutToChange.count() + changed.count();
        };
        // Each lambda has a type of its own; wrapping them in std::function gives the conditional
        // operator one common type.
        const std::function<void()> run = poll == "updateTimer"   ? std::function<void()>([&] { model.updateTimer(); })
                                          : poll == "updateMnTimer" ? std::function<void()>([&] { model.updateMnTimer(); })
                                                                    : std::function<void()>([&] { table->refresh(); });

        // Changes the poll would announce.
        fReindexing = true;
        // AddMasternode() takes the list's lock itself, so the changes must come before the other
        // thread holds it, or the test would wait here. All three changes are made in each row,
        // whichever poll runs.
        AddMasternode("1.2.3.4:62311");
        peers.Add("10.0.0.2:62311");

        CLockableSection& cs = lock == "cs_main" ? cs_main : lock == "cs_vNodes" ? cs_vNodes : masternodeManager.cs;
        {
            LockHeldElsewhere held(cs);
            QElapsedTimer timer;
            timer.start();
            run();
            QVERIFY2(timer.elapsed() < POLL_LIMIT_MS, qPrintable(QString::number(timer.elapsed()) + " ms"));
            QCOMPARE(emitted(), 0);
            // Two peers are connected by now, but the table keeps its one old row instead of going
            // empty.
            QCOMPARE(table->rowCount(), 1);
        }
        run();
        QVERIFY(emitted() > 0);
        if (poll == "updateTimer") {
            QCOMPARE(blocks.count(), 1);
            // Exactly one: the refused tick skipped the traffic signal as well, so a tick is
            // either done whole or not at all.
            QCOMPARE(bytes.count(), 1);
        } else if (poll == "updateMnTimer") {
            QCOMPARE(masternodes.count(), 1);
        } else {
            QCOMPARE(changed.count(), 1);
            QCOMPARE(table->rowCount(), 2);
        }
    }

    // With cs_main held elsewhere the peer table still rebuilds from the
    // peer list, without sync statistics, and does not wait.
    void peerTableWithoutMainLock()
    {
        TestPeers peers;
        peers.Add("10.0.0.1:62311");
        ClientModel model(options.get());
        PeerTableModel* table = model.peerTableModel();
        peers.Add("10.0.0.2:62311");
        // Taken after the peers and the model are set up, and held to the end of the function, so
        // the row checks below also run with cs_main taken.
        LockHeldElsewhere held(cs_main);
        QElapsedTimer timer;
        timer.start();
        table->refresh();
        QVERIFY(timer.elapsed() < POLL_LIMIT_MS);
        // Here the second peer does appear, unlike in the cs_vNodes row above: only the peer list
        // is essential for the table, while cs_main merely adds details.
        QCOMPARE(table->rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            // The flag says that the sync part was not read; the zero ban score is its neutral
            // default, not a measured value.
            QVERIFY(!table->statsForRow(row)->fSyncStatsValid);
            QCOMPARE(table->statsForRow(row)->syncStats.nBanScore, 0);
        }
    }

private:
    // Stands outside the slots section, because Qt Test runs private slots without arguments as
    // tests.
    static int64_t GetAdjustedTimeForTest() { return GetTime() + 3600; }
};

// Supplies main() with an application object and runs the slots. The generated file below has to
// be included because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(ClientModelTests)
#include <clientmodel_tests.moc> // generated by moc
