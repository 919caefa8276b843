// The peer table: rows in the peer list's order until sorted, stable
// byte-wise and numeric sorts in both orders, finding a peer's row again,
// cells, headers, flags, and escaped peer texts in tool tips.
#include "qt/peertablemodel.h"

#include "consensus/chainparams.h"
#include "qt/clientmodel.h"
#include "qt/optionsmodel.h"
#include "test/qt/util/node_fixtures.h"
#include "test/util/datadir_setup.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Drives the peer table through its public model interface, with peers that each test adds by way
// of TestPeers. init() builds a fresh data directory, options and client model before every test
// or table row, and cleanup() takes them down in reverse. Tests change the peers first and then
// call refresh() or sort(), or let the timer run, before they read rows, because the table is
// rebuilt at those points. Sorting and cell texts are compared as a view would show them, while
// node ids serve to follow a peer as its row moves.
class PeerTableModelTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDataDirectory> dataDir;
    // The client model is given a raw pointer to these options, so they must be built before it
    // and destroyed after it.
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<ClientModel> client;

    // The client model owns the table, so the pointer is fetched anew each time and must not be
    // kept past cleanup().
    PeerTableModel* Table() { return client->peerTableModel(); }

    QStringList Column(int column)
    {
        QStringList cells;
        for (int row = 0; row < Table()->rowCount(); ++row)
            cells << Table()->data(Table()->index(row, column), Qt::DisplayRole).toString();
        return cells;
    }

    QStringList Addresses() { return Column(PeerTableModel::ColumnAddress); }

private Q_SLOTS:
    void initTestCase()
    {
        // A default QSettings finds its store by these two names, so the clear() calls below wipe
        // the tests' own settings and not those of a real installation.
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("peertablemodel");
        // QSignalSpy records the arguments of layoutChanged and can only do so for registered
        // metatypes.
        qRegisterMetaType<QList<QPersistentModelIndex>>();
        qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    }

    void init()
    {
        dataDir.reset(new TestDataDirectory());
        SelectNetwork(CBaseChainParams::REGTEST);
        // Cleared before the options model is built, so that nothing left by an earlier run can
        // reach it.
        QSettings().clear();
        options.reset(new OptionsModel());
        client.reset(new ClientModel(options.get()));
    }

    void cleanup()
    {
        client.reset();
        options.reset();
        QSettings().clear();
        dataDir.reset();
    }

    void emptyTable()
    {
        QCOMPARE(Table()->rowCount(), 0);
        QCOMPARE(Table()->columnCount(), 3);
        // With no peers, even row 0 is out of range: the stats are null, and an unknown node id
        // gives -1.
        QVERIFY(!Table()->statsForRow(0));
        QCOMPARE(Table()->rowForNodeId(0), -1);
        QVERIFY(!Table()->index(0, 0).isValid());
    }

    void sorts_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("expected");
        // Peers in list order: a 9.x and a 10.x address, equal pings that must
        // keep their order, and a peer without a ping.
        QTest::newRow("unsorted") << -1 << 0 << QStringList{"9.0.0.1:1", "10.0.0.1:1", "b:1", "a:1", "Z:1"};
        QTest::newRow("address ascending, byte-wise")
            << int(PeerTableModel::ColumnAddress) << int(Qt::AscendingOrder)
            << QStringList{"10.0.0.1:1", "9.0.0.1:1", "Z:1", "a:1", "b:1"};
        QTest::newRow("address descending")
            << int(PeerTableModel::ColumnAddress) << int(Qt::DescendingOrder)
            << QStringList{"b:1", "a:1", "Z:1", "9.0.0.1:1", "10.0.0.1:1"};
        // The empty version sorts first; the two 2.0 peers and then the two 3.0 peers keep their
        // list order.
        QTest::newRow("version ascending, equal ones in list order")
            << int(PeerTableModel::ColumnVersion) << int(Qt::AscendingOrder)
            << QStringList{"Z:1", "9.0.0.1:1", "b:1", "10.0.0.1:1", "a:1"};
        QTest::newRow("ping ascending, no ping first, ties stable")
            << int(PeerTableModel::ColumnPing) << int(Qt::AscendingOrder)
            << QStringList{"Z:1", "10.0.0.1:1", "b:1", "a:1", "9.0.0.1:1"};
        // Descending is not ascending read backwards: the three peers with ping 20000 stay in list
        // order both ways.
        QTest::newRow("ping descending, no ping last, ties stable")
            << int(PeerTableModel::ColumnPing) << int(Qt::DescendingOrder)
            << QStringList{"9.0.0.1:1", "10.0.0.1:1", "b:1", "a:1", "Z:1"};
        // An unknown column is no error; the table is still rebuilt and signals once.
        QTest::newRow("no such column keeps list order")
            << 7 << int(Qt::AscendingOrder) << QStringList{"9.0.0.1:1", "10.0.0.1:1", "b:1", "a:1", "Z:1"};
    }

    void sorts()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, expected);
        TestPeers peers;
        peers.Add("9.0.0.1:1", "/KLQ:2.0/", 90000);
        peers.Add("10.0.0.1:1", "/KLQ:3.0/", 20000);
        peers.Add("b:1", "/KLQ:2.0/", 20000);
        peers.Add("a:1", "/KLQ:3.0/", 20000);
        peers.Add("Z:1", "", 0);
        QSignalSpy changed(Table(), &QAbstractItemModel::layoutChanged);
        // Column -1 stands for "never sorted", so this row only refreshes.
        if (column == -1) {
            Table()->refresh();
        } else {
            Table()->sort(column, static_cast<Qt::SortOrder>(order));
        }
        QCOMPARE(changed.count(), 1);
        QCOMPARE(Addresses(), expected);
        // The sort stays for later rebuilds.
        Table()->refresh();
        QCOMPARE(Addresses(), expected);
    }

    void rowForNodeIdFollowsRebuilds()
    {
        TestPeers peers;
        CNode* first = peers.Add("b:1");
        CNode* second = peers.Add("a:1");
        // The ids are copied while both nodes exist, so the lookups after Remove() do not touch
        // the removed node.
        const NodeId idFirst = first->id;
        const NodeId idSecond = second->id;
        Table()->refresh();
        QCOMPARE(Table()->rowForNodeId(idFirst), 0);
        QCOMPARE(Table()->rowForNodeId(idSecond), 1);
        QCOMPARE(Table()->statsForRow(1)->stats.nodeid, idSecond);

        // "a:1" sorts before "b:1", so the two peers swap rows.
        Table()->sort(PeerTableModel::ColumnAddress, Qt::AscendingOrder);
        QCOMPARE(Table()->rowForNodeId(idFirst), 1);
        QCOMPARE(Table()->rowForNodeId(idSecond), 0);

        peers.Remove(second);
        Table()->refresh();
        // The removed peer's id is no longer found, the other one moves up from row 1 to row 0,
        // and row 1 is past the end.
        QCOMPARE(Table()->rowForNodeId(idSecond), -1);
        QCOMPARE(Table()->rowForNodeId(idFirst), 0);
        QCOMPARE(Table()->rowCount(), 1);
        QVERIFY(!Table()->statsForRow(1));
    }

    void cellsHeadersAndFlags()
    {
        TestPeers peers;
        peers.Add("10.0.0.1:62311", "<b>bold</b> & co", 12345678);
        peers.Add("10.0.0.2:62311", "", 0);
        Table()->refresh();
        const QModelIndex ping = Table()->index(0, PeerTableModel::ColumnPing);
        // Pings are given in thousandths of a millisecond and cut off, not rounded: 12345678 shows
        // as 12345 ms.
        QCOMPARE(Table()->data(ping, Qt::DisplayRole).toString(), QString("12345 ms"));
        // A ping of 0 means none was measured and shows as N/A.
        QCOMPARE(Table()->data(Table()->index(1, PeerTableModel::ColumnPing)).toString(), QString("N/A"));
        QCOMPARE(Table()->data(ping, Qt::TextAlignmentRole).toInt(), 130);
        QVERIFY(!Table()->data(Table()->index(0, 0), Qt::TextAlignmentRole).isValid());
        // Columns run from 0 to 2, so 3 is one past the end and yields an invalid QVariant.
        QVERIFY(!Table()->data(Table()->index(0, 3), Qt::DisplayRole).isValid());
        QVERIFY(!Table()->data(QModelIndex(), Qt::DisplayRole).isValid());
        // The display text stays raw; escaping is for the tool tip, where Qt would treat text that
        // looks like HTML as rich text.
        QCOMPARE(Table()->data(Table()->index(0, 1)).toString(), QString("<b>bold</b> & co"));

        // A peer's version text is escaped before it can become markup.
        const QString tip = Table()->data(Table()->index(0, 1), Qt::ToolTipRole).toString();
        QVERIFY(!tip.contains("<b>"));
        QVERIFY(tip.contains("&lt;b&gt;bold&lt;/b&gt;"));
        QVERIFY(tip.contains("&amp;"));

        QCOMPARE(Table()->headerData(0, Qt::Horizontal).toString(), QString("Address/Hostname"));
        QCOMPARE(Table()->headerData(1, Qt::Horizontal).toString(), QString("Version"));
        QCOMPARE(Table()->headerData(2, Qt::Horizontal).toString(), QString("Ping Time"));
        QVERIFY(!Table()->headerData(3, Qt::Horizontal).isValid());
        QVERIFY(!Table()->headerData(-1, Qt::Horizontal).isValid());
        QVERIFY(!Table()->headerData(0, Qt::Vertical).isValid());
        QCOMPARE(int(Table()->flags(Table()->index(0, 0))), 33);
        QCOMPARE(int(Table()->flags(QModelIndex())), 0);
    }

    void refreshTimerRebuildsWhileStarted()
    {
        TestPeers peers;
        peers.Add("10.0.0.1:1");
        QSignalSpy changed(Table(), &QAbstractItemModel::layoutChanged);
        Table()->startRefreshTimer();
        // wait() runs the event loop and returns at the first signal, at the latest after 2000 ms.
        // No refresh() is called here, so the row must come from the timer.
        QVERIFY(changed.wait(2000));
        QCOMPARE(Table()->rowCount(), 1);
        Table()->stopRefreshTimer();
        // Cleared after the stop, so that earlier signals are not counted. The pause below must
        // outlast the timer's interval, or a timer still running would go unnoticed.
        changed.clear();
        QTest::qWait(600);
        QCOMPARE(changed.count(), 0);
    }
};

QTEST_MAIN(PeerTableModelTests)
#include <peertablemodel_tests.moc> // generated by moc
