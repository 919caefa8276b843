// The history of receive requests: the stored record, ids across a restart,
// damaged records skipped, removal that stops at a failed erase, the cells
// in both roles, the unit in the header and the sort.
#include "qt/recentrequeststablemodel.h"
#include "qt/gorvaneunits.h"
#include "qt/optionsmodel.h"
#include "qt/walletmodel.h"
#include "test/qt/util/receive_fixture.h"
#include "util/clientversion.h"
#include "util/streams.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <string>

namespace
{
// The group separator that the display role puts between thousands; the edit role leaves it out.
const QChar THIN_SP(0x2009);

SendCoinsRecipient Recipient(const std::string& address, const QString& label, CAmount amount,
                             const QString& message)
{
    return SendCoinsRecipient(QString::fromStdString(address), label, amount, message);
}

// The bytes of an entry in the disk format. Handed to StoreRaw, they put a record in the wallet
// without going through the model, so a test can choose its id and date, or damage it first.
std::string Serialized(const ReceiveRequestEntry& entry)
{
    CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    ss << entry;
    return std::string(ss.begin(), ss.end());
}

// The amount is 0 and the message empty, so records made here differ only in id, address, label
// and date. The date is given in whole seconds since the epoch.
ReceiveRequestEntry Entry(int64_t id, const std::string& address, const QString& label, qint64 nTime)
{
    ReceiveRequestEntry entry;
    entry.id = id;
    entry.date = QDateTime::fromSecsSinceEpoch(nTime);
    entry.recipient = Recipient(address, label, 0, "");
    return entry;
}
} // namespace

// Every test gets its own fixture, and Reopen stands in for a restart. The tests read f->requests
// again after each Reopen instead of going on with a model pointer taken before it.
class RecentRequestsTableModelTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReceiveFixture> f;
    // Taken from the new fixture's wallet before each test. Requests may share it, as their
    // records are told apart by the id in the key.
    std::string address;

private Q_SLOTS:
    void initTestCase()
    {
        // The signal spy on headerDataChanged has to copy a Qt::Orientation argument, which needs
        // the type registered.
        qRegisterMetaType<Qt::Orientation>();
        // A QSettings made without arguments finds its store by these two names, so they must be
        // set before init() clears it; otherwise the clearing would hit some other store.
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("recentrequeststablemodel");
    }
    void init()
    {
        // Cleared before the fixture is built, so that no setting left by an earlier test is there
        // when its models start.
        QSettings().clear();
        f = std::make_unique<ReceiveFixture>();
        address = RegtestWalletFixture::AddressOf(f->wallet.NewScript());
    }
    // Destroys the fixture before the next init(). The assignment there builds the new one first,
    // so without this two fixtures would be alive at once.
    void cleanup() { f.reset(); }

    // New requests are stored under rr<id> and come back after a restart
    // field by field, the date to the second, and ids go on from the
    // largest one stored.
    void storeReloadAndIds()
    {
        RecentRequestsTableModel* model = f->requests;
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 4);
        QCOMPARE(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Amount (" + GorvaneUnits::unitName(GorvaneUnits::KLQ) + ")");

        // The accent, the markup and the quotes must come back unchanged. With eight decimals the
        // amount is 1.5 in the default unit.
        SendCoinsRecipient first = Recipient(address, "caf\u00e9 <b>", 150000000, "for the \"chair\"");
        first.merchant = "Merchant";
        first.nCoinType = 5; // not stored
        model->storeNewRequest(first);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->entryAt(0).id, int64_t(1));
        QVERIFY(f->HasRecord(address, 1));
        const QDateTime madeAt = model->entryAt(0).date;

        const std::string other = RegtestWalletFixture::AddressOf(f->wallet.NewScript());
        model->storeNewRequest(Recipient(other, "", 0, ""));
        model->storeNewRequest(Recipient(address, "third", 7, ""));
        // The newest request is put in row 0, so ids run 3, 2, 1 from the top.
        QCOMPARE(model->entryAt(0).id, int64_t(3));
        // An address that does not decode is not stored; its id is used up.
        model->storeNewRequest(Recipient("not an address", "lost", 1, ""));
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->lastRequestId(), int64_t(4));

        f->Reopen();
        model = f->requests;
        QCOMPARE(model->rowCount(), 3);
        // The counter is worked out from the stored records, not stored itself: it stood at 4
        // before the restart, but the largest id in the wallet is 3.
        QCOMPARE(model->lastRequestId(), int64_t(3));
        // Date + 10 is no column of the table, and the sort then goes by id, which puts id 1 in
        // row 0.
        model->sort(RecentRequestsTableModel::Date + 10, Qt::AscendingOrder); // by id
        // A reference into the model, so it is used only up to the next Reopen.
        const ReceiveRequestEntry& back = model->entryAt(0);
        QCOMPARE(back.id, int64_t(1));
        QCOMPARE(back.nVersion, 1);
        QCOMPARE(back.recipient.address, first.address);
        QCOMPARE(back.recipient.label, first.label);
        QCOMPARE(back.recipient.amount, first.amount);
        QCOMPARE(back.recipient.message, first.message);
        QCOMPARE(back.recipient.merchant, first.merchant);
        QCOMPARE(back.recipient.nVersion, 1);
        QCOMPARE(back.recipient.nCoinType, 0);
        // Compared in seconds because the date taken before the restart may carry milliseconds,
        // which the record does not keep.
        QCOMPARE(back.date.toSecsSinceEpoch(), madeAt.toSecsSinceEpoch());
        QCOMPARE(model->entryAt(1).recipient.address, QString::fromStdString(other));

        // Stored ids 9 and 3 (and the loaded 1..3): the next one is 10; an
        // entry with id 0 is not loaded.
        f->StoreRaw(other, 9, Serialized(Entry(9, other, "nine", 1000)));
        f->StoreRaw(other, 0, Serialized(Entry(0, other, "zero", 1000)));
        f->Reopen();
        // Five records are stored, with ids 1, 2, 3, 9 and 0; the last is dropped, which leaves
        // four rows.
        QCOMPARE(f->requests->rowCount(), 4);
        f->requests->storeNewRequest(Recipient(address, "ten", 0, ""));
        QCOMPARE(f->requests->entryAt(0).id, int64_t(10));

        // Removing the largest id frees it for the next run.
        f->requests->removeRows(0, 1);
        // With this record gone the largest stored id is 9 again, so the request made after the
        // restart gets 10 a second time.
        QVERIFY(!f->HasRecord(address, 10));
        f->Reopen();
        f->requests->storeNewRequest(Recipient(address, "ten again", 0, ""));
        QCOMPARE(f->requests->entryAt(0).id, int64_t(10));
    }

    // A record that does not read is skipped with a warning; the records
    // beside it load and the model is made.
    void damagedRecordsSkipped()
    {
        const std::string good = Serialized(Entry(5, address, "good", 1000));
        // Field 5 (the address) starts after 4 + 8 + 4 + 4 bytes.
        const size_t nAddressAt = 20;
        struct Case {
            const char* name;
            std::string bytes;
        };
        // Byte 20 is the address's length prefix. 0xfd announces a two-byte length, here 5, which
        // would have fitted in one byte; 0xfc is a plain length of 252, more than the record has
        // left; 0xfe announces four bytes, here 0x7fffffff. The explicit counts given to
        // std::string keep the zero byte of "\xfd\x05\x00", where a C string would end.
        const Case cases[] = {
            {"empty", std::string()},
            {"cut in the id", good.substr(0, 7)},
            {"cut before the merchant", good.substr(0, good.size() - 1)},
            {"non-canonical length", good.substr(0, nAddressAt) + std::string("\xfd\x05\x00", 3) + good.substr(nAddressAt + 1)},
            {"length past the end", good.substr(0, nAddressAt) + std::string("\xfc", 1) + good.substr(nAddressAt + 1)},
            {"length over the limit", good.substr(0, nAddressAt) + std::string("\xfe\xff\xff\xff\x7f", 5)},
        };
        // The six damaged records take ids 100 to 105 in their keys, away from the readable 5 and
        // 6.
        int64_t id = 100;
        for (const Case& c : cases)
            f->StoreRaw(address, id++, c.bytes);
        f->StoreRaw(address, 5, good);
        // Bytes after the last field are ignored.
        f->StoreRaw(address, 6, Serialized(Entry(6, address, "tail", 1000)) + "tail");

        // One expectation for each damaged record, set before Reopen because the model loads
        // there. An expected message that does not come fails the test, so no record can be
        // dropped silently.
        for (int i = 0; i < int(sizeof(cases) / sizeof(cases[0])); i++)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^RecentRequestsTableModel : skipping a stored receive request"));
        f->Reopen();
        QCOMPARE(f->requests->rowCount(), 2);
        // The keys of the skipped records do not count, or this would be 105.
        QCOMPARE(f->requests->lastRequestId(), int64_t(6));
        // Sorted so that the checks below do not depend on the order of loading.
        f->requests->sort(RecentRequestsTableModel::Label);
        QCOMPARE(f->requests->entryAt(0).recipient.label, QString("good"));
        QCOMPARE(f->requests->entryAt(1).recipient.label, QString("tail"));
    }

    // Rows go only with their records; an erase that fails stops the
    // removal, and the rows erased before it leave the table.
    void removeRows()
    {
        RecentRequestsTableModel* model = f->requests;
        for (const char* label : {"one", "two", "three", "four"})
            model->storeNewRequest(Recipient(address, label, 0, ""));
        // Rows: four, three, two, one.
        QVERIFY(!model->removeRows(0, 0));
        QVERIFY(!model->removeRows(-1, 1));
        // Rows 2 to 4 are asked for but the last is 3. The whole range is refused, and rows 2 and
        // 3 stay too.
        QVERIFY(!model->removeRows(2, 3));
        QCOMPARE(model->rowCount(), 4);

        // The record of "two" (row 2) is gone behind the model's back.
        {
            // The block releases the wallet lock before the model is asked to remove anything.
            LOCK(f->wallet.wallet->cs_wallet);
            QVERIFY(f->wallet.wallet->EraseDestinationData(CGorvaneAddress(address).Get(), "rr2"));
        }
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        // Asks for "three", "two" and "one". The record rr3 is erased, rr2 is not there to erase,
        // and rr1 is not tried; so one signal comes, for row 1 alone, and "four", "two" and "one"
        // remain.
        QVERIFY(!model->removeRows(1, 3));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        QCOMPARE(removed.at(0).at(2).toInt(), 1);
        QCOMPARE(model->rowCount(), 3);
        QVERIFY(!f->HasRecord(address, 3));
        QCOMPARE(model->entryAt(1).recipient.label, QString("two"));
        QVERIFY(f->HasRecord(address, 1));

        // Row 2 is now "one", whose record still exists, so this removal succeeds.
        QVERIFY(model->removeRows(2, 1));
        QCOMPARE(model->rowCount(), 2);
        QVERIFY(!f->HasRecord(address, 1));
        QCOMPARE(model->entryAt(0).recipient.label, QString("four"));
    }

    // Display and edit roles of each column, the amount's alignment, the
    // unit in the header.
    void cellsAndHeader()
    {
        RecentRequestsTableModel* model = f->requests;
        // Stored first, so the empty request ends up in row 1 and the filled one in row 0.
        model->storeNewRequest(Recipient(address, "", 0, ""));
        model->storeNewRequest(Recipient(address, "label", 123456789000000, "memo"));
        const auto cell = [model](int row, int column, int role) { return model->data(model->index(row, column), role); };

        QCOMPARE(cell(1, RecentRequestsTableModel::Label, Qt::DisplayRole).toString(), QString("(no label)"));
        // The placeholder belongs to the display role only; the edit role gives the real, empty
        // value.
        QCOMPARE(cell(1, RecentRequestsTableModel::Label, Qt::EditRole).toString(), QString());
        QCOMPARE(cell(1, RecentRequestsTableModel::Message, Qt::DisplayRole).toString(), QString("(no message)"));
        QCOMPARE(cell(1, RecentRequestsTableModel::Message, Qt::EditRole).toString(), QString());
        QCOMPARE(cell(1, RecentRequestsTableModel::Amount, Qt::DisplayRole).toString(), QString("(no amount)"));
        QCOMPARE(cell(1, RecentRequestsTableModel::Amount, Qt::EditRole).toString(), QString("0.00000000"));
        QCOMPARE(cell(0, RecentRequestsTableModel::Label, Qt::DisplayRole).toString(), QString("label"));
        QCOMPARE(cell(0, RecentRequestsTableModel::Amount, Qt::DisplayRole).toString(),
                 QString("1") + THIN_SP + "234" + THIN_SP + "567.89000000");
        QCOMPARE(cell(0, RecentRequestsTableModel::Amount, Qt::EditRole).toString(), QString("1234567.89000000"));
        QCOMPARE(cell(0, RecentRequestsTableModel::Amount, Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        QVERIFY(!cell(0, RecentRequestsTableModel::Label, Qt::TextAlignmentRole).isValid());
        // Row 2 and column 4 lie just past the end of the table, and give an invalid value.
        QVERIFY(!cell(2, RecentRequestsTableModel::Label, Qt::DisplayRole).isValid());
        QVERIFY(!cell(0, 4, Qt::DisplayRole).isValid());
        QCOMPARE(model->flags(model->index(0, 1)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);

        QSignalSpy header(model, &QAbstractItemModel::headerDataChanged);
        f->options->setDisplayUnit(GorvaneUnits::mKLQ);
        QCOMPARE(header.count(), 1);
        // Arguments 1 and 2 are the first and last section changed: only the amount column is
        // announced.
        QCOMPARE(header.at(0).at(1).toInt(), 3);
        QCOMPARE(header.at(0).at(2).toInt(), 3);
        QCOMPARE(model->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Amount (" + GorvaneUnits::unitName(GorvaneUnits::mKLQ) + ")");
        // The same amount in a unit a thousand times smaller: 1234567.89 becomes 1234567890, with
        // five decimals instead of eight.
        QCOMPARE(cell(0, RecentRequestsTableModel::Amount, Qt::EditRole).toString(), QString("1234567890.00000"));
    }

    // Case-sensitive code-unit order on texts, seconds on dates, newest
    // first when descending.
    void sort()
    {
        // Written raw because storeNewRequest takes no date. The dates are chosen so that label
        // order and date order differ.
        f->StoreRaw(address, 1, Serialized(Entry(1, address, "apple", 3000)));
        f->StoreRaw(address, 2, Serialized(Entry(2, address, "Banana", 1000)));
        f->StoreRaw(address, 3, Serialized(Entry(3, address, "cherry", 2000)));
        f->Reopen();
        RecentRequestsTableModel* model = f->requests;
        const auto labels = [model]() {
            QStringList out;
            for (int row = 0; row < model->rowCount(); row++)
                out << model->entryAt(row).recipient.label;
            return out;
        };
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        model->sort(RecentRequestsTableModel::Label);
        // "B" is 0x42 and "a" is 0x61, so the capital comes first.
        QCOMPARE(labels(), QStringList({"Banana", "apple", "cherry"}));
        QCOMPARE(changed.count(), 1);
        // The one signal reaches to the bottom right cell, row 2 and column 3, since a sort can
        // change every row.
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 2);
        QCOMPARE(changed.at(0).at(1).toModelIndex().column(), 3);
        model->sort(RecentRequestsTableModel::Date, Qt::DescendingOrder);
        QCOMPARE(labels(), QStringList({"apple", "cherry", "Banana"}));
        model->sort(RecentRequestsTableModel::Label, Qt::DescendingOrder);
        QCOMPARE(labels(), QStringList({"cherry", "apple", "Banana"}));
    }
};

// Makes a main() with a QApplication that runs the private slots as tests. The moc file is
// included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(RecentRequestsTableModelTests)
#include <recentrequeststablemodel_tests.moc>
