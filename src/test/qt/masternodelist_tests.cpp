// The masternode page over a "masternode.conf" of two usable lines and one
// whose output index is not a number: the rows of masternodes the list does
// not hold, the countdown and the refresh on demand, a refresh that does not
// wait for a busy manager, the refused start of the missing masternodes
// before the list is synced, the result of starting all, and the wallet
// state that the start actions leave behind.
#include "masternode/masternode-sync.h"
#include "masternode/masternodeconfig.h"
#include "masternode/masternodeman.h"
#include "qt/guiutil.h"
#include "qt/masternodelist.h"
#include "qt/walletmodel.h"
#include "test/qt/util/keytools_fixture.h"
#include "test/qt/util/node_fixtures.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest/QtTest>

#include <memory>

namespace
{
const char* const MN_KEY = "masternode-key-text-never-shown";

// Every message box the code under test runs, as "title|text", answered with
// the button (or OK when the box has none such) until the recorder ends.
class BoxRecorder
{
public:
    explicit BoxRecorder(QMessageBox::StandardButton answer) : answer(answer) { Poll(); }
    ~BoxRecorder() { *fStop = true; }
    QStringList boxes;

private:
    void Poll()
    {
        std::shared_ptr<bool> stop = fStop;
        QTimer::singleShot(10, [this, stop] {
            if (*stop) return;
            if (QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (!box->property("seen").toBool()) {
                    box->setProperty("seen", true);
                    boxes << box->windowTitle() + "|" + box->text();
                    QAbstractButton* button = box->button(answer);
                    if (!button) button = box->button(QMessageBox::Ok);
                    if (button) button->click();
                }
            }
            Poll();
        });
    }
    QMessageBox::StandardButton answer;
    std::shared_ptr<bool> fStop = std::make_shared<bool>(false);
};

template <typename T>
T* Get(QWidget& w, const char* name)
{
    T* child = w.findChild<T*>(name);
    if (!child) qFatal("no widget %s", name);
    return child;
}

const QString HASH1 = QString(64, 'a');
const QString HASH2 = QString(64, 'b');
} // namespace

class MasternodeListTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyToolsFixture> fixture;

private Q_SLOTS:
    void initTestCase()
    {
        fixture = std::make_unique<KeyToolsFixture>();
        masternodeManager.Clear();
        masternodeSync.Reset();
        masternodeConfFile.vecEntries.clear();
        masternodeConfFile.Add("mn1", "127.0.0.1:51476", MN_KEY, HASH1.toStdString(), "0");
        masternodeConfFile.Add("bad", "127.0.0.3:51476", MN_KEY, HASH1.toStdString(), "x");
        masternodeConfFile.Add("mn2", "[::1]:51476", MN_KEY, HASH2.toStdString(), "1");
    }
    void cleanupTestCase()
    {
        masternodeConfFile.vecEntries.clear();
        fixture.reset();
    }

    void missingRowsCountdownAndRefresh()
    {
        MasternodeList page;
        page.setWalletModel(fixture->model.get());
        QTableWidget* table = Get<QTableWidget>(page, "tableWidgetMyMasternodes");
        QLabel* seconds = Get<QLabel>(page, "secondsLabel");
        QCOMPARE(table->columnCount(), 7);
        for (int i = 0; i < 6; i++)
            QVERIFY(table->columnWidth(i) >= table->horizontalHeader()->sectionSizeHint(i));
        QVERIFY(!Get<QPushButton>(page, "startButton")->isEnabled());

        page.updateMyNodeList(true);
        QCOMPARE(seconds->text(), QString("0"));
        QCOMPARE(table->rowCount(), 2);
        const QStringList mn1 = {"mn1", "127.0.0.1:51476", "-1", "MISSING", GUIUtil::DHMSTableWidgetItem(0).text(),
                                 "1970-01-01 00:00", ""};
        const QStringList mn2 = {"mn2", "[::1]:51476", "-1", "MISSING", GUIUtil::DHMSTableWidgetItem(0).text(),
                                 "1970-01-01 00:00", ""};
        for (int row = 0; row < 2; row++) {
            QStringList cells;
            for (int col = 0; col < 7; col++)
                cells << table->item(row, col)->text();
            QCOMPARE(cells, cells.first() == "mn1" ? mn1 : mn2);
            QVERIFY(!cells.join(" ").contains(MN_KEY));
        }

        // Within the minute a tick only counts down; a new line shows on the
        // next forced refresh.
        masternodeConfFile.Add("mn3", "127.0.0.2:51476", MN_KEY, HASH2.toStdString(), "2");
        page.updateMyNodeList(false);
        QVERIFY(seconds->text().toInt() >= 58 && seconds->text().toInt() <= 60);
        QCOMPARE(table->rowCount(), 2);
        Get<QPushButton>(page, "UpdateButton")->click();
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(seconds->text(), QString("0"));
        masternodeConfFile.vecEntries.pop_back();
    }

    // A refresh while the network threads hold the manager's lock gives way
    // at once and leaves the minute open, so the next tick tries again.
    void refreshDoesNotWaitForBusyManager()
    {
        MasternodeList page;
        const int64_t nBefore = MasternodeList::nTimeMyListRefreshed = 0;
        QElapsedTimer elapsed;
        {
            LockHeldElsewhere busy(masternodeManager.cs, 5);
            elapsed.start();
            page.updateMyNodeList(true);
            QVERIFY(elapsed.elapsed() < 2000);
        }
        QCOMPARE(MasternodeList::nTimeMyListRefreshed, nBefore);
        QCOMPARE(Get<QTableWidget>(page, "tableWidgetMyMasternodes")->rowCount(), 0);
        page.updateMyNodeList(false);
        QCOMPARE(Get<QTableWidget>(page, "tableWidgetMyMasternodes")->rowCount(), 2);
    }

    void startMissingRefusedBeforeSync()
    {
        MasternodeList page;
        page.setWalletModel(fixture->model.get());
        masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_LIST;
        BoxRecorder recorder(QMessageBox::Cancel);
        Get<QPushButton>(page, "startMissingButton")->click();
        QCOMPARE(recorder.boxes, QStringList{"Command is not available right now|You can't use this command until "
                                             "masternode list is synced"});
    }

    // Both lines fail while the node still synchronises: the counts, then
    // one line per failure; the masternode key shows nowhere.
    void startAllReportsCountsAndFailures()
    {
        MasternodeList page;
        page.setWalletModel(fixture->model.get());
        masternodeSync.Reset();
        BoxRecorder recorder(QMessageBox::Yes);
        Get<QPushButton>(page, "startAllButton")->click();
        const QString error = "Sync in progress. Must wait until sync is complete to start Masternode";
        QCOMPARE(recorder.boxes,
                 QStringList({"Confirm all masternodes start|Are you sure you want to start ALL masternodes?",
                              "|Successfully started 0 masternodes, failed to start 2, total 2\nFailed to start mn1. "
                              "Error: " + error + "\nFailed to start mn2. Error: " + error}));
        QVERIFY(!recorder.boxes.join(" ").contains(MN_KEY));
    }

    // Last: it encrypts the wallet. Start all and start missing end with the
    // wallet as they found it; starting one alias leaves it unlocked.
    void startActionsRestoreWalletState_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("found");
        QTest::addColumn<int>("after");
        QTest::newRow("all, locked") << "startAllButton" << int(Locked) << int(Locked);
        QTest::newRow("all, staking only") << "startAllButton" << int(UnlockedForStakingOnly)
                                           << int(UnlockedForStakingOnly);
        QTest::newRow("all, unlocked") << "startAllButton" << int(Unlocked) << int(Unlocked);
        QTest::newRow("missing, staking only") << "startMissingButton" << int(UnlockedForStakingOnly)
                                               << int(UnlockedForStakingOnly);
        QTest::newRow("one alias, staking only") << "startButton" << int(UnlockedForStakingOnly) << int(Unlocked);
    }
    void startActionsRestoreWalletState()
    {
        QFETCH(QString, button);
        QFETCH(int, found);
        QFETCH(int, after);
        if (!fixture->wallet->IsEncrypted()) fixture->Encrypt();
        fixture->model->setLocked(true);
        if (found != Locked) QVERIFY(fixture->Unlock(found == UnlockedForStakingOnly));
        QCOMPARE(int(fixture->model->encryptionState()), found);

        MasternodeList page;
        page.setWalletModel(fixture->model.get());
        masternodeSync.RequestedMasternodeAssets = SYNC_STAGE_FINISHED;
        page.updateMyNodeList(true);
        Get<QTableWidget>(page, "tableWidgetMyMasternodes")->selectRow(0);
        int nUnlockAsked = 0;
        const QMetaObject::Connection grant = connect(fixture->model.get(), &WalletModel::requireUnlock, this, [&] {
            nUnlockAsked++;
            QVERIFY(fixture->Unlock(false));
        });
        {
            BoxRecorder recorder(QMessageBox::Yes);
            Get<QPushButton>(page, button.toLatin1().constData())->click();
            QCOMPARE(recorder.boxes.size(), 2);
        }
        disconnect(grant);
        QCOMPARE(nUnlockAsked, found == Unlocked ? 0 : 1);
        QCOMPARE(int(fixture->model->encryptionState()), after);
    }
};

QTEST_MAIN(MasternodeListTests)
#include <masternodelist_tests.moc>
