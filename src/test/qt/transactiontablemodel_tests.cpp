// The history table model (columns, roles, texts, icons and colours; the
// change path with its derived statuses, warnings, insertion point and the
// replay of changes held during a rescan; the unit title; callbacks gone
// with the model; rows skipped on a wallet range error; row reads and
// changes that only try the locks, changes that wait applied in order, and
// a coinbase's visibility decided once cs_main is free) and the filter
// proxy over it.
#include "qt/transactiontablemodel.h"

#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "qt/klqcoin.h"
#include "qt/optionsmodel.h"
#include "qt/transactionfilterproxy.h"
#include "test/qt/util/node_fixtures.h"
#include "test/qt/util/wallet_fixture.h"

#include <QColor>
#include <QElapsedTimer>
#include <QIcon>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

namespace
{
using F = RegtestWalletFixture;
using Model = TransactionTableModel;

// QIcon has no equality operator, so both icons are rendered at 16 by 16 and their pixels
// compared. A cell that holds no icon converts to a null QIcon and fails the check before any
// pixels are read.
bool SameIcon(const QVariant& value, const QString& path)
{
    const QIcon icon = value.value<QIcon>();
    return !icon.isNull() && icon.pixmap(16, 16).toImage() == QIcon(path).pixmap(16, 16).toImage();
}

// A cell without a foreground role converts to an invalid QColor, which equals none of the colour
// constants below, so a missing colour fails a comparison instead of passing as the default text
// colour.
QColor Colour(const Model& model, int row, int column)
{
    return model.data(model.index(row, column), Qt::ForegroundRole).value<QColor>();
}

// Row of the transaction in the model, -1 when it has none.
int RowOf(const QAbstractItemModel& model, const uint256& hash)
{
    // A transaction can have several rows, and the first one is returned. Callers that check cells
    // through this helper therefore use transactions expected to give a single row.
    for (int row = 0; row < model.rowCount(); row++)
        if (model.index(row, 0).data(Model::TxHashRole).toString() == QString::fromStdString(hash.ToString()))
            return row;
    return -1;
}

QString HexOf(const uint256& hash) { return QString::fromStdString(hash.GetHex()); }

// Two-row receives (two owned outputs), sorted by id.
std::vector<CTransaction> SortedTwoRowReceives(F& f, int n)
{
    std::vector<CTransaction> vtx;
    for (int i = 0; i < n; i++)
        vtx.push_back(f.Receive({{f.NewScript(), COIN}, {f.NewScript(), 2 * COIN}}));
    // The ids are not known until the transactions are made, so sorting is what lets a caller pick
    // one that belongs between two others in the model.
    std::sort(vtx.begin(), vtx.end(),
              [](const CTransaction& a, const CTransaction& b) { return a.GetHash() < b.GetHash(); });
    return vtx;
}

// Foregrounds the tests expect: ordinary text, an address without a label, a row not yet counted,
// and a conflicted row or a negative amount.
const QColor TEXT(51, 51, 51), GREY(140, 140, 140), ORANGE(255, 170, 15), RED(255, 0, 0);
} // namespace

// QtTest runs the private slots as tests, with init() before and cleanup() after each, so every
// test starts with its own wallet and options. A slot whose name ends in _data supplies the data
// rows for the test of the same name. Helpers such as NewModel() stay outside the slots section,
// or they would be candidates for tests themselves.
class TransactionTableModelTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<F> f;
    // Declared after the fixture, so it is destroyed first even when cleanup() has not run.
    std::unique_ptr<OptionsModel> options;

    // The model gets plain pointers to the wallet and the options and owns neither. It has to be
    // destroyed before cleanup() resets them, which is why the tests keep it in a local variable.
    std::unique_ptr<Model> NewModel() { return std::make_unique<Model>(f->wallet.get(), options.get()); }

private Q_SLOTS:
    void initTestCase()
    {
        // The icon comparisons load their expected images from resource paths, so the bundles have
        // to be registered before any test runs.
        InitResourceBundles();
        // QSignalSpy can record an argument only when its type is known to the meta-type system.
        // amountTitleFollowsTheUnit spies on headerDataChanged, whose first argument is a
        // Qt::Orientation.
        qRegisterMetaType<Qt::Orientation>();
        // A default-constructed QSettings takes its location from these two names. They must be
        // set before init() clears the settings, so that the clearing hits a store belonging to
        // this test program.
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("transactiontablemodel");
    }
    void init()
    {
        f = std::make_unique<F>();
        // The settings outlive a single test, so they are emptied before OptionsModel is
        // constructed. In the other order the model could pick up a value stored by an earlier
        // test.
        QSettings().clear();
        options = std::make_unique<OptionsModel>();
    }
    void cleanup()
    {
        // Released in the reverse of the order in init(). Tests that loop over cases also call
        // this by hand, and QtTest then calls it once more at the end, which works because each
        // pass recreates both objects.
        options.reset();
        f.reset();
    }

    void columnsAndHeaders()
    {
        auto model = NewModel();
        QCOMPARE(model->columnCount(), 6);
        QCOMPARE(model->rowCount(), 0);
        // The first two columns have no title but must still explain themselves in a tooltip, as
        // the loop checks. The last title depends on the display unit, here unit 0.
        const QStringList titles = {"", "", "Date", "Type", "Address", GorvaneUnits::amountColumnTitle(0)};
        for (int column = 0; column < 6; column++) {
            QCOMPARE(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), titles[column]);
            QVERIFY(!model->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty());
            QCOMPARE(model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
                     int((column == Model::AmountColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        }
        QVERIFY(!model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
        // With no rows, even row 0 is out of range. Out-of-range positions give an invalid index,
        // and data() answers an invalid index with an invalid QVariant.
        QVERIFY(!model->index(0, 0).isValid());
        QVERIFY(!model->index(-1, 0).isValid());
        QVERIFY(!model->data(QModelIndex(), Qt::DisplayRole).isValid());
        model->updateConfirmations(); // nothing to refresh, nothing breaks
        // The numeric values are pinned, starting at 256, which is Qt::UserRole. The thirteen
        // roles read in rolesOfARow exactly fill 256 to 268, so a role added between these two
        // shifts StatusRole and fails here.
        QCOMPARE(Model::KindRole, 256);
        QCOMPARE(Model::StatusRole, 268);
    }

    void rolesOfARow()
    {
        const CScript script = f->NewScript();
        f->SetLabel(script, "Alice");
        // The fixture's chain ends at height 200, so block 195 gives 200 - 195 + 1 = 6
        // confirmations. That is the lowest depth shown as "Confirmed" rather than "Confirming (n
        // of 6 ...)".
        const CWalletTx& wtx = f->Add(f->Receive(script, 150 * COIN), 195, 1500000000);
        auto model = NewModel();
        QCOMPARE(model->rowCount(), 1);
        const QModelIndex idx = model->index(0, Model::AmountColumn);
        const QString address = QString::fromStdString(f->AddressOf(script));
        QCOMPARE(idx.data(Model::KindRole).toInt(), int(TxHistoryRecord::KindReceivedWithAddress));
        QCOMPARE(idx.data(Model::DateRole).toDateTime(), QDateTime::fromTime_t(1500000000));
        QCOMPARE(idx.data(Model::WatchOnlyRole).toBool(), false);
        QVERIFY(!idx.data(Model::WatchOnlyIconRole).isValid());
        QVERIFY(idx.data(Model::DetailsHtmlRole).toString().startsWith("<html>"));
        QCOMPARE(idx.data(Model::AddressRole).toString(), address);
        QCOMPARE(idx.data(Model::LabelRole).toString(), QString("Alice"));
        QCOMPARE(idx.data(Model::AmountRole).toLongLong(), qint64(150 * COIN));
        QCOMPARE(idx.data(Model::TxIdRole).toString(), QString::fromStdString(wtx.GetHash().ToString()));
        QCOMPARE(idx.data(Model::TxHashRole).toString(), QString::fromStdString(wtx.GetHash().ToString()));
        QCOMPARE(idx.data(Model::ConfirmedRole).toBool(), true);
        QCOMPARE(idx.data(Model::AmountTextRole).toString(), QString("150.00000000"));
        QCOMPARE(idx.data(Model::StatusRole).toInt(), int(TxHistoryStatus::StatusConfirmed));

        // The display role gives formatted text, while the edit role gives raw values that sort
        // properly: seconds for the date and the smallest unit for the amount. The filter proxy
        // test sorts by the edit role.
        QCOMPARE(model->index(0, Model::DateColumn).data().toString(), GUIUtil::dateTimeStringFromTime(1500000000));
        QCOMPARE(model->index(0, Model::DateColumn).data(Qt::EditRole).toLongLong(), qint64(1500000000));
        // The status sorts as text, so its numbers are padded with zeros to a fixed width. Here
        // the first field is the block height 195 and the third is the time 1500000000; without
        // padding, height 1000 would sort before 195.
        QCOMPARE(model->index(0, Model::StatusColumn).data(Qt::EditRole).toString(),
                 QString("0000000195-0-1500000000-000"));
        QCOMPARE(model->index(0, Model::AddressColumn).data().toString(), QString("Alice"));
        QCOMPARE(model->index(0, Model::AddressColumn).data(Qt::EditRole).toString(), "Alice (" + address + ")");
        QCOMPARE(model->index(0, Model::AmountColumn).data(Qt::EditRole).toLongLong(), qint64(150 * COIN));
        QCOMPARE(model->index(0, Model::TypeColumn).data(Qt::ToolTipRole).toString(),
                 "Confirmed (6 confirmations)\nReceived with Alice (" + address + ")");
        QCOMPARE(Colour(*model, 0, Model::AddressColumn), TEXT);
    }

    void textsIconsAndColours()
    {
        // An owned script without a label, shared by most of the receives below. Their address
        // cells are therefore grey, unless the colour of the status takes precedence.
        const CScript bare = f->NewScript();
        // A coin deep in the chain for the confirmed send to spend. It also gets a row in the
        // model, but that row is not among the expected ones.
        const COutPoint coin(f->Add(f->Receive(f->NewScript(), 100 * COIN), 10).GetHash(), 0);
        const CScript foreign = F::ForeignScript(1);
        const CScript watched = f->WatchOnlyScript(2);
        // What one transaction's row has to show. Square brackets in the amount mark one that does
        // not count for the balance, and the expected confirmed flag is derived from them. An
        // empty statusIcon means that the status cell holds the plain colour in statusColour
        // instead of an icon.
        struct Row {
            const char* name;
            uint256 hash;
            QString type, address, amount, status, statusIcon;
            QColor statusColour, dateColour, addressColour, amountColour;
            QString kindIcon;
        };
        std::vector<Row> rows;
        // The label comes before the address in parentheses. With an empty label the separating
        // space remains, hence the leading blank.
        const QString bareText = QString(" (") + QString::fromStdString(f->AddressOf(bare)) + ")";

        // Orange covers the date, the address and the amount here, so the state of an unconfirmed
        // row outranks the grey of an address without a label. The conflicted row below does the
        // same in red.
        rows.push_back({"unconfirmed receive", f->Add(f->Receive(bare, 2 * COIN), F::IN_POOL).GetHash(),
                        "Received with", bareText, "[2.00000000]", "Unconfirmed", ":/icons/transaction_0", QColor(),
                        ORANGE, ORANGE, ORANGE, ":/icons/tx_input"});
        // Block 198 under tip 200 gives three confirmations. The amount then loses its brackets
        // and the date its orange, and the grey of the unlabelled address becomes visible.
        rows.push_back({"confirming receive", f->Add(f->Receive(bare, 3 * COIN), 198).GetHash(), "Received with",
                        bareText, "3.00000000", "Confirming (3 of 6 recommended confirmations)",
                        ":/icons/transaction_3", QColor(), TEXT, GREY, TEXT, ":/icons/tx_input"});
        // One to five confirmations are "confirming" and count as confirmed.
        rows.push_back({"receive with one confirmation", f->Add(f->Receive(bare, 3 * COIN + 1), 200).GetHash(),
                        "Received with", bareText, "3.00000001", "Confirming (1 of 6 recommended confirmations)",
                        ":/icons/transaction_1", QColor(), TEXT, GREY, TEXT, ":/icons/tx_input"});
        rows.push_back({"receive with five confirmations", f->Add(f->Receive(bare, 3 * COIN + 5), 196).GetHash(),
                        "Received with", bareText, "3.00000005", "Confirming (5 of 6 recommended confirmations)",
                        ":/icons/transaction_5", QColor(), TEXT, GREY, TEXT, ":/icons/tx_input"});
        // The coin of 100 pays 99 to a foreign script and nothing back, so 1 is the fee. The row
        // shows both together, -100, in red because it is negative.
        rows.push_back({"confirmed send", f->Add(f->Spend({coin}, {{foreign, 99 * COIN}}), 190).GetHash(), "Sent to",
                        QString(" (") + QString::fromStdString(f->AddressOf(foreign)) + ")", "-100.00000000",
                        "Confirmed (11 confirmations)", ":/icons/transaction_confirmed", QColor(), TEXT, GREY, RED,
                        ":/icons/tx_output"});
        rows.push_back({"conflicted receive", f->Add(f->Receive(bare, 4 * COIN), F::NOWHERE).GetHash(),
                        "Received with", bareText, "[4.00000000]", "Conflicted", ":/icons/transaction_conflicted",
                        QColor(), RED, RED, RED, ":/icons/tx_input"});
        const int nMaturity = Params().CoinbaseMaturity();
        // The icon number is an integer division of confirmations by the total wait, scaled to
        // four steps and starting at 1. With a maturity of 5, for instance, three confirmations
        // would give 3 * 4 / 6 + 1 = 3. The brackets stay although the block is in the chain,
        // because the coins cannot be spent yet.
        rows.push_back({"immature coinbase", f->Add(f->Coinbase({{bare, 5 * COIN}}, 1), 198).GetHash(), "Mined",
                        bareText, "[5.00000000]",
                        QString("Immature (3 confirmations, will be available after %1)").arg(nMaturity + 1),
                        QString(":/icons/transaction_%1").arg(3 * 4 / (nMaturity + 1) + 1), QColor(), ORANGE, ORANGE,
                        ORANGE, ":/icons/tx_mined"});
        // The offline state is set up with a receive time 121 seconds before the fixture's present
        // and a request count of zero for both the transaction and its block. Its 51 confirmations
        // do not prevent that status, and the amount still counts as confirmed.
        const CWalletTx& offline = f->Add(f->Receive(bare, 6 * COIN), 150, F::NOW - 121);
        f->SetRequestCount(offline.GetHash(), 0);
        f->SetRequestCount(offline.hashBlock, 0);
        rows.push_back({"offline receive", offline.GetHash(), "Received with", bareText, "6.00000000", "Offline",
                        QString(), QColor(192, 192, 192), TEXT, GREY, TEXT, ":/icons/tx_input"});
        // This coin of 50 is spent to an own script for 49, so the only change in balance is the
        // fee of 1, and there is no address to name.
        const COutPoint coin2(f->Add(f->Receive(f->NewScript(), 50 * COIN), 10).GetHash(), 0);
        rows.push_back({"payment to self", f->Add(f->Spend({coin2}, {{f->NewScript(), 49 * COIN}}), 150).GetHash(),
                        "Payment to yourself", "(n/a)", "-1.00000000", "Confirmed (51 confirmations)",
                        ":/icons/transaction_confirmed", QColor(), TEXT, GREY, RED, ":/icons/tx_inout"});
        // The output script OP_1 has no address, so the row has to take its recipient from the
        // text stored with the transaction. Input and output are both 7, which leaves no fee in
        // the amount.
        const CWalletTx& watchSend =
            f->Add(f->Spend({COutPoint(f->Add(f->Receive(watched, 7 * COIN), 10).GetHash(), 0)},
                            {{CScript() << OP_1, 7 * COIN}}),
                   150);
        // Add() hands out a const reference, hence the cast. The entry has to be in place before
        // the model is built below, since that is when the rows are made.
        const_cast<CWalletTx&>(watchSend).mapValue["to"] = "bob";
        rows.push_back({"watch-only send to a script", watchSend.GetHash(), "Sent to", "bob", "-7.00000000",
                        "Confirmed (51 confirmations)", ":/icons/transaction_confirmed", QColor(), TEXT, TEXT, RED,
                        ":/icons/tx_output"});

        auto model = NewModel();
        // Rows are found by hash because the model orders them by transaction id, not by the order
        // in which they were added.
        for (const Row& want : rows) {
            const int row = RowOf(*model, want.hash);
            QVERIFY2(row >= 0, want.name);
            auto cell = [&](int column, int role = Qt::DisplayRole) { return model->index(row, column).data(role); };
            QVERIFY2(cell(Model::TypeColumn).toString() == want.type, want.name);
            QVERIFY2(cell(Model::AddressColumn).toString() == want.address,
                     qPrintable(want.name + (": " + cell(Model::AddressColumn).toString())));
            QVERIFY2(cell(Model::AmountColumn).toString() == want.amount,
                     qPrintable(want.name + (": " + cell(Model::AmountColumn).toString())));
            // This role gives the same amount without the brackets, so "[2.00000000]" in the cell
            // is expected as "2.00000000" here.
            QVERIFY2(cell(Model::AmountColumn, Model::AmountTextRole).toString() ==
                         QString(want.amount).remove('[').remove(']'),
                     want.name);
            // What counts for the balance is confirmed to the CSV export
            // and the overview, and shows without brackets here.
            QVERIFY2(cell(Model::AmountColumn, Model::ConfirmedRole).toBool() == !want.amount.startsWith('['),
                     want.name);
            // Only the start of the tooltip is compared, that is the status line and the type. The
            // address that follows is checked in full for the watch-only row below.
            QVERIFY2(cell(Model::StatusColumn, Qt::ToolTipRole).toString().startsWith(want.status + "\n" + want.type),
                     qPrintable(want.name + (": " + cell(Model::StatusColumn, Qt::ToolTipRole).toString())));
            if (want.statusIcon.isEmpty())
                QVERIFY2(cell(Model::StatusColumn, Qt::DecorationRole).value<QColor>() == want.statusColour, want.name);
            else
                QVERIFY2(SameIcon(cell(Model::StatusColumn, Qt::DecorationRole), want.statusIcon), want.name);
            QVERIFY2(SameIcon(cell(Model::AddressColumn, Qt::DecorationRole), want.kindIcon), want.name);
            QVERIFY2(Colour(*model, row, Model::DateColumn) == want.dateColour, want.name);
            QVERIFY2(Colour(*model, row, Model::AddressColumn) == want.addressColour, want.name);
            QVERIFY2(Colour(*model, row, Model::AmountColumn) == want.amountColour, want.name);
        }
        const int watchRow = RowOf(*model, watchSend.GetHash());
        QVERIFY(SameIcon(model->index(watchRow, Model::WatchOnlyColumn).data(Qt::DecorationRole), ":/icons/eye"));
        QCOMPARE(model->index(watchRow, 0).data(Qt::ToolTipRole).toString(),
                 QString("Confirmed (51 confirmations)\nSent to bob (watch-only)"));

        // A label given later shows instead of the bare address, in the text colour.
        const int bareRow = RowOf(*model, rows[1].hash);
        // Row 1 is the confirming receive. Row 0 would not do, because its orange hides the
        // label's effect on the colour. There is no updateTransaction() call before the next read,
        // so a label kept in the row from when it was built would fail.
        f->SetLabel(bare, "Savings");
        QCOMPARE(model->index(bareRow, Model::AddressColumn).data().toString(), QString("Savings"));
        QCOMPARE(Colour(*model, bareRow, Model::AddressColumn), TEXT);
    }

    void updateDerivesStatusAndWarns()
    {
        // fListed and fInWallet set the starting point, and status and fShow are passed to
        // updateTransaction(). A null warning means that none is expected.
        struct Case {
            const char* name;
            bool fListed;    // in the model before the update
            bool fInWallet;  // in the wallet at all
            int status;
            bool fShow;
            int nRowsAfter;
            const char* warning;
        };
        // CT_UPDATED is turned into what the model needs: shown but not listed acts as an
        // insertion, hidden but listed as a removal, and otherwise the rows stay. An explicit
        // CT_NEW or CT_DELETED that contradicts the list warns and changes nothing.
        const std::vector<Case> cases = {
            {"updated, shown, not listed: inserted", false, true, CT_UPDATED, true, 1, nullptr},
            {"updated, hidden, listed: removed", true, true, CT_UPDATED, false, 0, nullptr},
            {"updated, shown, listed: kept", true, true, CT_UPDATED, true, 1, nullptr},
            {"new, listed", true, true, CT_NEW, true, 1,
             "TransactionTablePriv::updateWallet : Warning: Got CT_NEW, but transaction is already in model"},
            {"new, not in the wallet", false, false, CT_NEW, true, 0,
             "TransactionTablePriv::updateWallet : Warning: Got CT_NEW, but transaction is not in wallet"},
            {"new, hidden", false, true, CT_NEW, false, 0, nullptr},
            {"deleted, not listed", false, true, CT_DELETED, true, 0,
             "TransactionTablePriv::updateWallet : Warning: Got CT_DELETED, but transaction is not in model"},
            {"deleted, listed", true, true, CT_DELETED, true, 0, nullptr},
        };
        for (const Case& c : cases) {
            // A fresh wallet for every case, so that no transaction of an earlier case adds to the
            // row count. The model of the previous pass is already gone at this point.
            cleanup();
            init();
            const CTransaction tx = f->Receive(f->NewScript(), COIN);
            if (c.fListed) f->Add(tx, 150);
            auto model = NewModel();
            // Added after the model has read the wallet and without a notification, so the wallet
            // knows the transaction while the model does not.
            if (!c.fListed && c.fInWallet) f->Add(tx, 150);
            // QtTest fails the test when an announced message does not arrive, so this checks that
            // the warning is given as well as keeping it out of the output.
            if (c.warning) QTest::ignoreMessage(QtWarningMsg, c.warning);
            model->updateTransaction(HexOf(tx.GetHash()), c.status, c.fShow);
            QVERIFY2(model->rowCount() == c.nRowsAfter, c.name);
        }
    }

    void newTransactionBetweenNeighbours()
    {
        // Each transaction has two rows. The first and the last of the three are listed to begin
        // with, in rows 0-1 and 2-3, so the middle one has to go in front of row 2.
        const std::vector<CTransaction> vtx = SortedTwoRowReceives(*f, 3);
        f->Add(vtx[0], 150);
        f->Add(vtx[2], 150);
        auto model = NewModel();
        QCOMPARE(model->rowCount(), 4);
        QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
        // The last argument makes the wallet send its change notification, unlike the additions
        // above.
        f->Add(vtx[1], 150, F::NOW, true);
        QCOMPARE(model->rowCount(), 4); // the change is queued into the GUI thread
        QTRY_COMPARE(inserted.count(), 1);
        // The arguments of rowsInserted are the parent, the first row and the last row. Both new
        // rows arrive in one insertion, 2 to 3, and push the old rows 2-3 to 4-5.
        QCOMPARE(inserted[0][1].toInt(), 2);
        QCOMPARE(inserted[0][2].toInt(), 3);
        const QString ids[] = {HexOf(vtx[0].GetHash()), HexOf(vtx[1].GetHash()), HexOf(vtx[2].GetHash())};
        const QString order[] = {ids[0], ids[0], ids[1], ids[1], ids[2], ids[2]};
        for (int row = 0; row < 6; row++)
            QCOMPARE(model->index(row, 0).data(Model::TxHashRole).toString(), order[row]);
        QCOMPARE(model->index(2, Model::AmountColumn).data(Model::AmountRole).toLongLong(), qint64(COIN));
        QCOMPARE(model->index(3, Model::AmountColumn).data(Model::AmountRole).toLongLong(), qint64(2 * COIN));
    }

    void heldNotificationsReplay()
    {
        // One count above and one below ten, the number of held changes that are replayed as
        // ordinary ones.
        for (const int n : {25, 7}) {
            cleanup();
            init();
            auto model = NewModel();
            // The flag is recorded inside the insertion signal because it can differ from one
            // replayed change to the next and is back to false at the end.
            std::vector<bool> vFlags;
            connect(model.get(), &QAbstractItemModel::rowsInserted, model.get(),
                    [&]() { vFlags.push_back(model->isProcessingQueuedTransactions()); });
            // Progress 0 starts the holding and 100 ends it. The events processed after 50 would
            // deliver any queued insertion, so an empty list there shows that the changes are
            // really held.
            f->wallet->WalletProgress("Rescanning...", 0);
            for (int i = 0; i < n; i++)
                f->Add(f->Receive(f->NewScript(), COIN), 150, F::NOW, true);
            f->wallet->WalletProgress("Rescanning...", 50);
            QCoreApplication::processEvents();
            QVERIFY(vFlags.empty());
            f->wallet->WalletProgress("Rescanning...", 100);
            QTRY_COMPARE(int(vFlags.size()), n);
            // All but the last ten replayed changes carry the flag. With 25 changes it is true for
            // 0 to 14 and false for 15 to 24; with 7 it is false throughout.
            for (int i = 0; i < n; i++)
                QVERIFY2(vFlags[i] == (n > 10 && i < n - 10), qPrintable(QString("%1 of %2").arg(i).arg(n)));
            QCOMPARE(model->isProcessingQueuedTransactions(), false);
        }
    }

    void amountTitleFollowsTheUnit()
    {
        f->Add(f->Receive(f->NewScript(), 12 * COIN), 150);
        auto model = NewModel();
        QSignalSpy header(model.get(), &QAbstractItemModel::headerDataChanged);
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        options->setDisplayUnit(GorvaneUnits::mKLQ);
        QCOMPARE(header.count(), 1);
        QCOMPARE(header[0][1].toInt(), int(Model::AmountColumn));
        QCOMPARE(header[0][2].toInt(), int(Model::AmountColumn));
        QCOMPARE(model->headerData(Model::AmountColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
                 GorvaneUnits::amountColumnTitle(GorvaneUnits::mKLQ));
        QCOMPARE(changed.count(), 1);
        // The first argument of dataChanged is the top left cell, so the refresh has to start at
        // the amount column rather than cover whole rows.
        QCOMPARE(changed[0][0].toModelIndex().column(), int(Model::AmountColumn));
        // 12 coins are 12000 in the thousandth unit, which moves three digits before the point and
        // leaves five of the eight decimals.
        QCOMPARE(model->index(0, Model::AmountColumn).data().toString(), QString("12000.00000"));
    }

    // The callbacks are disconnected before the model goes, and one running
    // in another thread meanwhile posts to the live model or to nothing.
    void callbacksGoWithTheModel()
    {
        const CWalletTx& wtx = f->Add(f->Receive(f->NewScript(), COIN), 150);
        const uint256 hash = wtx.GetHash();
        {
            // The inner block ends the model's life, so the slot counts below show that its
            // destructor disconnects both signals.
            auto model = NewModel();
            QCOMPARE(int(f->wallet->TransactionChanged.num_slots()), 1);
            QCOMPARE(int(f->wallet->WalletProgress.num_slots()), 1);
        }
        QCOMPARE(int(f->wallet->TransactionChanged.num_slots()), 0);
        QCOMPARE(int(f->wallet->WalletProgress.num_slots()), 0);

        std::atomic<bool> fStop{false};
        // Do not put a QVERIFY or QCOMPARE between this line and the join. A failing check returns
        // from the method, and destroying a std::thread that is still joinable terminates the
        // program.
        std::thread firing([&] {
            while (!fStop) {
                // The signal is fired with the wallet's lock held, so the other thread competes
                // for that lock with the model being built and destroyed in the loop below.
                LOCK(f->wallet->cs_wallet);
                f->wallet->TransactionChanged(f->wallet.get(), hash, CT_UPDATED);
            }
        });
        for (int i = 0; i < 50; i++) {
            auto model = NewModel();
            QCoreApplication::processEvents();
        }
        fStop = true;
        firing.join();
        // Delivers what was posted before the thread stopped, now that no model exists to receive
        // it.
        QCoreApplication::processEvents();
    }

    // A transaction the wallet cannot sum is left out with a warning; the
    // others are listed, and its details are empty.
    void rangeErrorsAreSkipped()
    {
        // One unit above the highest amount allowed, so that summing the transaction's value fails
        // the range check.
        const CAmount nTooMuch = Params().MaxMoneyOut() + 1;
        f->Add(f->Receive(f->NewScript(), COIN), 150);
        const CWalletTx& bad = f->Add(f->Receive(f->NewScript(), nTooMuch), 150);
        const QRegularExpression skipped("skipping transaction .*value out of range");
        QTest::ignoreMessage(QtWarningMsg, skipped);
        auto model = NewModel();
        QCOMPARE(model->rowCount(), 1);

        // An expected message is used up by one occurrence, so it is announced again for the
        // update. That update asks for an unlisted transaction to be shown, which makes the model
        // try to build its rows and skip it a second time.
        QTest::ignoreMessage(QtWarningMsg, skipped);
        model->updateTransaction(HexOf(bad.GetHash()), CT_UPDATED, true);
        QCOMPARE(model->rowCount(), 1);

        // An immature coinbase lists its own output; only its details sum them all.
        const CWalletTx& coinbase = f->Add(f->Coinbase({{f->NewScript(), COIN}, {F::ForeignScript(1), nTooMuch}}, 3), 198);
        model->updateTransaction(HexOf(coinbase.GetHash()), CT_NEW, true);
        QCOMPARE(model->rowCount(), 2);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no details for .*value out of range"));
        QCOMPARE(model->index(RowOf(*model, coinbase.GetHash()), 0).data(Model::DetailsHtmlRole).toString(), QString());
    }

    // Row reads never wait for cs_main or the wallet's lock: a busy lock
    // shows the status last computed.
    void rowReadsOnlyTryTheLocks()
    {
        f->Add(f->Receive(f->NewScript(), COIN), 198);
        auto model = NewModel();
        auto depthText = [&] { return model->index(0, Model::StatusColumn).data(Qt::ToolTipRole).toString(); };
        QVERIFY(depthText().startsWith("Confirming (3 of"));
        // The chain grows to 210 without the model being told. Both reads under a busy lock must
        // therefore still show the 3 confirmations computed by the read above, although the depth
        // is by now 13.
        f->ExtendChain(210);
        for (CLockableSection* cs : {&cs_main, &f->wallet->cs_wallet}) {
            LockHeldElsewhere held(*cs);
            QElapsedTimer timer;
            timer.start();
            QVERIFY(depthText().startsWith("Confirming (3 of"));
            QVERIFY(model->index(0, 0).isValid());
            // A read that waited for the lock to be released would exceed half of the holding
            // time, so this bound tells trying from waiting with some room for a slow machine.
            QVERIFY(timer.elapsed() < LockHeldElsewhere::HalfTheHoldMs());
        }
        // With both locks free again the read itself brings the status up to date: 210 - 198 + 1 =
        // 13.
        QVERIFY(depthText().startsWith("Confirmed (13 confirmations)"));
    }

    // A model made while another thread holds cs_main or the wallet's lock
    // (as the GUI thread makes it while a node thread that raised a fatal
    // error holds cs_main) does not wait: it starts without rows and reads
    // them once the lock is free, with a change that came meanwhile.
    void buildDoesNotWaitForBusyLocks_data() { changesWaitForBusyLocksInOrder_data(); }
    void buildDoesNotWaitForBusyLocks()
    {
        QFETCH(bool, fWalletLock);
        const CWalletTx& a = f->Add(f->Receive(f->NewScript(), COIN), 150);
        const CWalletTx& b = f->Add(f->Receive(f->NewScript(), 2 * COIN), 150);
        std::unique_ptr<Model> model;
        std::unique_ptr<QSignalSpy> resets;
        {
            // The lock has to be taken before the model is made, since the construction is what is
            // being tested. The model and the spy are declared outside this block to outlive the
            // hold.
            LockHeldElsewhere held(fWalletLock ? f->wallet->cs_wallet : cs_main);
            QElapsedTimer timer;
            timer.start();
            model = NewModel();
            resets.reset(new QSignalSpy(model.get(), &QAbstractItemModel::modelReset));
            // Told before the rows are read: its rows come once.
            model->updateTransaction(HexOf(b.GetHash()), CT_NEW, true);
            // Waiting runs the event loop, so attempts to read the rows do take place while the
            // lock is busy, and the row count of zero below means something.
            QTest::qWait(300); // a retry or so, still busy
            QVERIFY2(timer.elapsed() < LockHeldElsewhere::HalfTheHoldMs(), qPrintable(QString::number(timer.elapsed())));
            QCOMPARE(model->rowCount(), 0);
            // Announced before the lock is released, because the waiting CT_NEW is applied some
            // time after that. By then the full read has already listed b, so the change ends in
            // this warning and the count stays at two instead of three.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Got CT_NEW, but transaction is already in model"));
        }
        QTRY_COMPARE(resets->count(), 1);
        QCOMPARE(model->rowCount(), 2);
        QVERIFY(RowOf(*model, a.GetHash()) >= 0);
        QVERIFY(RowOf(*model, b.GetHash()) >= 0);
    }

    // While another thread holds cs_main or the wallet's lock, a new
    // transaction's rows cannot be made: the change waits, with every change
    // behind it, and returns at once; once the lock is free they are applied
    // in their order, each counted as replayed or not as when it arrived.
    void changesWaitForBusyLocksInOrder_data()
    {
        QTest::addColumn<bool>("fWalletLock");
        QTest::newRow("cs_main") << false;
        QTest::newRow("cs_wallet") << true;
    }
    void changesWaitForBusyLocksInOrder()
    {
        QFETCH(bool, fWalletLock);
        auto model = NewModel();
        const CWalletTx& a = f->Add(f->Receive(f->NewScript(), COIN), 150);
        const CWalletTx& b = f->Add(f->Receive(f->NewScript(), 2 * COIN), 150);
        QStringList events;
        // Every insertion is logged with its amount in whole coins, which identifies a (1) and b
        // (2), and with the replay flag as it stands at that moment. "+1 replayed" thus means that
        // a was inserted with the flag set.
        connect(model.get(), &QAbstractItemModel::rowsInserted, model.get(), [&](const QModelIndex&, int row) {
            events << QString("+%1%2")
                          .arg(model->index(row, 0).data(Model::AmountRole).toLongLong() / COIN)
                          .arg(model->isProcessingQueuedTransactions() ? " replayed" : "");
        });
        connect(model.get(), &QAbstractItemModel::rowsRemoved, model.get(), [&] { events << "-"; });
        {
            LockHeldElsewhere held(fWalletLock ? f->wallet->cs_wallet : cs_main);
            QElapsedTimer timer;
            timer.start();
            // The flag is on just while the change for a arrives and off again long before the
            // change is applied, so the model has to store it with the waiting change.
            model->setProcessingQueuedTransactions(true);
            model->updateTransaction(HexOf(a.GetHash()), CT_NEW, true);
            model->setProcessingQueuedTransactions(false);
            model->updateTransaction(HexOf(b.GetHash()), CT_NEW, true);
            model->updateTransaction(HexOf(a.GetHash()), CT_DELETED, false);
            QTest::qWait(300); // a retry or so, still busy
            QVERIFY2(timer.elapsed() < LockHeldElsewhere::HalfTheHoldMs(), qPrintable(QString::number(timer.elapsed())));
            QCOMPARE(model->rowCount(), 0);
            QVERIFY(events.isEmpty());
        }
        // The removal of a must come last. Applied before its insertion it would find nothing to
        // remove, and a would stay in the list.
        QTRY_COMPARE(events, (QStringList{"+1 replayed", "+2", "-"}));
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, 0).data(Model::TxHashRole).toString(), QString::fromStdString(b.GetHash().ToString()));
        QVERIFY(!model->isProcessingQueuedTransactions());
    }

    // Whether a coinbase is shown depends on its block's place in the chain,
    // which the notifying thread can read only with cs_main: when that is
    // busy the GUI decides once it can take the lock, instead of assuming
    // the rows stay. A listed coinbase whose block left the chain loses its
    // rows; a new one in the chain gets them.
    void coinbaseVisibilityDecidedWhenTheLockIsFree()
    {
        // Block 198 is in the chain while the tip is at 200, so this coinbase is listed when the
        // model is built.
        const CWalletTx& listed = f->Add(f->Coinbase({{f->NewScript(), 5 * COIN}}, 1), 198);
        auto model = NewModel();
        QCOMPARE(model->rowCount(), 1);
        f->ExtendChain(190); // block 198 leaves the active chain
        const CWalletTx& fresh = f->Add(f->Coinbase({{f->NewScript(), 7 * COIN}}, 2), 180);

        for (const CWalletTx* wtx : {&listed, &fresh}) {
            const int nRowsBefore = model->rowCount();
            {
                LockHeldElsewhere held(cs_main);
                QElapsedTimer timer;
                timer.start();
                {
                    // cs_main is held by another thread at this point, so a callback that waited
                    // for it would block here with the wallet's lock held and exceed the time
                    // checked below.
                    LOCK(f->wallet->cs_wallet); // the wallet fires its signal with its lock held
                    const ChangeType change = wtx == &listed ? CT_UPDATED : CT_NEW;
                    f->wallet->TransactionChanged(f->wallet.get(), wtx->GetHash(), change);
                }
                QTest::qWait(300);
                QVERIFY2(timer.elapsed() < LockHeldElsewhere::HalfTheHoldMs(),
                         qPrintable(QString::number(timer.elapsed())));
                QCOMPARE(model->rowCount(), nRowsBefore);
            }
            // The first pass goes from one row to none, as block 198 lies above the new tip 190.
            // The second goes from none to one, as block 180 is still in the chain.
            QTRY_COMPARE(model->rowCount(), wtx == &listed ? 0 : 1);
        }
        QCOMPARE(RowOf(*model, fresh.GetHash()), 0);
    }

    void filterProxy()
    {
        const int64_t T = 1500000000;
        // Maps each hash to a short name, so that the expected results below can be written as
        // readable lists.
        std::map<uint256, QString> names;
        auto add = [&](const char* name, const CTransaction& tx, int nWhere, int64_t nTime) {
            names[f->Add(tx, nWhere, static_cast<uint32_t>(nTime)).GetHash()] = name;
        };
        const CScript alice = f->NewScript();
        f->SetLabel(alice, "alice");
        add("alice", f->Receive(alice, 5 * COIN), 150, T);
        const COutPoint coin(f->Add(f->Receive(f->NewScript(), 100 * COIN), 10, T - 5000).GetHash(), 0);
        names[coin.hash] = "coin";
        // Of the 100 spent, 94.9 go to a foreign script and 5 return to the wallet, which leaves a
        // fee of 0.1. The row's amount is -(94.9 + 0.1) = -95, the value the amount floor cases
        // rely on.
        add("send", f->Spend({coin}, {{F::ForeignScript(1), 95 * COIN - COIN / 10}, {f->NewScript(), 5 * COIN}}), 150,
            T + 1000);
        add("mined", f->Coinbase({{f->NewScript(), 3 * COIN}}, 1), 100, T + 2000);
        add("minted", f->CoinStake(COutPoint(uint256(5), 1), {{f->NewScript(), 4 * COIN}}), 100, T + 3000);
        add("watched", f->Receive(f->WatchOnlyScript(3), 2 * COIN), 150, T + 4000);
        add("conflicted", f->Receive(f->NewScript(), 6 * COIN), F::NOWHERE, T + 5000);
        const QString aliceAddress = QString::fromStdString(f->AddressOf(alice));

        auto model = NewModel();
        TransactionFilterProxy proxy;
        proxy.setSourceModel(model.get());
        // The names are sorted, so the result tells which rows pass the filter but not their
        // order. A transaction with two visible rows would appear twice.
        auto shown = [&](const TransactionFilterProxy& p) {
            QStringList list;
            for (int row = 0; row < p.rowCount(); row++) {
                uint256 hash;
                hash.SetHex(p.index(row, 0).data(Model::TxHashRole).toString().toStdString());
                list << names[hash];
            }
            list.sort();
            return list.join(",");
        };
        const QString all = "alice,coin,conflicted,mined,minted,send,watched";
        QCOMPARE(shown(proxy), all);

        struct Case {
            const char* name;
            std::function<void(TransactionFilterProxy&)> set;
            QString expected;
        };
        const QDateTime at = QDateTime::fromTime_t(T);
        // Kind masks hold one bit per kind: 0x6 sets bits 1 and 2, and 0xA0 sets bits 5 and 7. The
        // date bounds T+1000 and T+3000 fall exactly on send and minted, so both ends must be
        // included. Searches ignore case, and the amount floor compares absolute values: 95 keeps
        // the send at -95, while one unit more drops it.
        const std::vector<Case> cases = {
            {"no kind", [](TransactionFilterProxy& p) { p.setKindMask(0); }, ""},
            {"received with", [](TransactionFilterProxy& p) { p.setKindMask(0xA0); },
             "alice,coin,conflicted,watched"},
            {"mined and minted", [](TransactionFilterProxy& p) { p.setKindMask(0x6); }, "mined,minted"},
            {"all kinds", [](TransactionFilterProxy& p) { p.setKindMask(TransactionFilterProxy::KIND_MASK_ALL); }, all},
            {"dates inclusive",
             [at](TransactionFilterProxy& p) { p.setDateBounds(at.addSecs(1000), at.addSecs(3000)); },
             "mined,minted,send"},
            {"search in the label", [](TransactionFilterProxy& p) { p.setSearchText("LIC"); }, "alice"},
            {"search in the address",
             [aliceAddress](TransactionFilterProxy& p) { p.setSearchText(aliceAddress.mid(5, 8).toLower()); },
             "alice"},
            {"absolute amount floor", [](TransactionFilterProxy& p) { p.setAmountFloor(5 * COIN); },
             "alice,coin,conflicted,send"},
            {"floor at the send's -95", [](TransactionFilterProxy& p) { p.setAmountFloor(95 * COIN); }, "coin,send"},
            {"floor above the send", [](TransactionFilterProxy& p) { p.setAmountFloor(95 * COIN + 1); }, "coin"},
            {"watch-only required",
             [](TransactionFilterProxy& p) { p.setWatchOnlyMode(TransactionFilterProxy::WatchOnlyRequired); },
             "watched"},
            {"watch-only excluded",
             [](TransactionFilterProxy& p) { p.setWatchOnlyMode(TransactionFilterProxy::WatchOnlyExcluded); },
             "alice,coin,conflicted,mined,minted,send"},
            {"conflicted hidden", [](TransactionFilterProxy& p) { p.setShowConflicted(false); },
             "alice,coin,mined,minted,send,watched"},
        };
        for (const Case& c : cases) {
            // A new proxy for each case, so that the filter of one case does not add to the next.
            TransactionFilterProxy p;
            p.setSourceModel(model.get());
            c.set(p);
            QVERIFY2(shown(p) == c.expected, qPrintable(QString(c.name) + ": " + shown(p)));
        }

        // The cap limits the count only; sorted by date, newest first.
        TransactionFilterProxy capped;
        capped.setRowCap(3);
        capped.setSourceModel(model.get());
        capped.setSortRole(Qt::EditRole);
        capped.sort(Model::DateColumn, Qt::DescendingOrder);
        QCOMPARE(capped.rowCount(), 3);
        // The helper sorts by name, so the date order shows in which three rows are within the
        // cap: T+5000, T+4000 and T+3000.
        QCOMPARE(shown(capped), QString("conflicted,minted,watched"));
        // The cap counts rows after filtering. Mined at T+2000 was beyond the cap before, but with
        // the other kinds filtered out it is the second of two matching rows.
        capped.setKindMask(0x6);
        QCOMPARE(capped.rowCount(), 2);
    }
};

// Provides a main() with a GUI application object, which the icons and pixmaps compared here need.
QTEST_MAIN(TransactionTableModelTests)
#include <transactiontablemodel_tests.moc> // generated by moc
