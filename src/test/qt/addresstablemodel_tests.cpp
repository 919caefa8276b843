// The address book model: purposes to row types, data and flags per row
// type, every edit status, the removal rules, new sending and receiving
// addresses (a locked wallet with an empty key pool asks for an unlock and
// is locked again afterwards) and the notifications that move the rows.
#include "qt/addresstablemodel.h"
#include "qt/guiutil.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "test/qt/util/node_fixtures.h"
#include "test/qt/util/walletmodel_fixture.h"

#include <QCoreApplication>
#include <QFont>
#include <QtTest/QtTest>

#include <memory>

namespace
{
// The address comes from the key's public key hash. The fixture's wallet counts FixedKey(7) as its
// own, as rowsOfTheBook() shows, so the tests take other numbers, from 20 up, for addresses that
// must be foreign.
std::string ForeignAddress(unsigned char n) { return CGorvaneAddress(FixedKey(n).GetPubKey().GetID()).ToString(); }
QString QForeign(unsigned char n) { return QString::fromStdString(ForeignAddress(n)); }

// Members are destroyed in reverse order, so the wallet model goes before the fixture whose wallet
// it points to. Keep the fixture first.
struct ModelSetup {
    WalletModelFixture fixture;
    std::unique_ptr<WalletModel> walletModel;
    // Not owned here: it is obtained from walletModel and is used only while that lives.
    AddressTableModel* model = nullptr;

    // Book entries first, then the models.
    template <typename F>
    explicit ModelSetup(F fillBook)
    {
        // What is written here is already in the rows when the constructor ends, so a test needs
        // Deliver() only for changes it makes later.
        fillBook(*fixture.wallet);
        // These tests run without an options model, so null is passed for it.
        walletModel = std::make_unique<WalletModel>(fixture.wallet.get(), nullptr);
        model = walletModel->addressTableModel();
    }
    // For tests that need no entries of their own before the models are made.
    ModelSetup() : ModelSetup([](CWallet&) {}) {}

    // Gives -1 when the address is not in the model.
    int Row(const QString& address) const { return model->rowOfAddress(address); }
    // Looks the row up again on each call, because rows are sorted by address and an insertion or
    // removal can shift their numbers.
    QVariant Data(const QString& address, int column, int role) const
    {
        return model->data(model->index(Row(address), column), role);
    }
    // Delivers the queued address-book notifications.
    static void Deliver() { QCoreApplication::processEvents(); }
};

// Writes to the wallet and not to the model. When a model already exists, its rows change only
// after the notification has been delivered.
void Book(CWallet& wallet, const std::string& address, const std::string& label, const std::string& purpose)
{
    wallet.SetAddressBook(CGorvaneAddress(address).Get(), label, purpose);
}
} // namespace

// Each test that needs a model makes its own ModelSetup as a local, so the tests share no state
// and can run in any order.
class AddressTableModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void purposeToRowType_data()
    {
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<bool>("isMine");
        QTest::addColumn<int>("type");
        // The first two rows set the purpose against the ownership: "send" on an own address is
        // still a sending entry and "receive" on a foreign one still a receiving entry.
        QTest::newRow("send, own") << "send" << true << int(SendingEntry);
        QTest::newRow("receive, foreign") << "receive" << false << int(ReceivingEntry);
        // For "unknown" and for an empty purpose the ownership decides: own addresses become
        // receiving entries, foreign ones sending entries.
        QTest::newRow("unknown, own") << "unknown" << true << int(ReceivingEntry);
        QTest::newRow("unknown, foreign") << "unknown" << false << int(SendingEntry);
        QTest::newRow("empty, own") << "" << true << int(ReceivingEntry);
        QTest::newRow("empty, foreign") << "" << false << int(SendingEntry);
        // A purpose outside the known ones hides the entry even when the address is the wallet's
        // own.
        QTest::newRow("other purpose") << "refund" << true << int(HiddenEntry);
        QTest::newRow("case counts") << "Send" << false << int(HiddenEntry);
    }
    void purposeToRowType()
    {
        QFETCH(QString, purpose);
        QFETCH(bool, isMine);
        QFETCH(int, type);
        QCOMPARE(int(entryTypeForPurpose(purpose, isMine)), type);
    }

    // The book as read at construction: sorted rows, tags, texts, fonts and
    // flags of each row type.
    void rowsOfTheBook()
    {
        // Declared outside the lambda, because the address is made while ModelSetup is being
        // constructed and is needed again for the checks below.
        std::string strOwn;
        ModelSetup setup([&](CWallet& wallet) {
            strOwn = CGorvaneAddress(FixedKey(7).GetPubKey().GetID()).ToString();
            Book(wallet, strOwn, "", "unknown");
            Book(wallet, ForeignAddress(20), "shop", "unknown");
            Book(wallet, ForeignAddress(21), "hidden", "refund");
        });
        AddressTableModel& model = *setup.model;
        // The "refund" entry counts as a row as well; hiding is a matter of its type, not of
        // leaving it out of the model.
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 2);
        // A strict comparison of neighbours, so it rules out duplicate addresses as well as a
        // wrong order.
        for (int i = 1; i < model.rowCount(); i++)
            QVERIFY(model.index(i - 1, AddressTableModel::Address).data(Qt::EditRole).toString() <
                    model.index(i, AddressTableModel::Address).data(Qt::EditRole).toString());
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Label"));
        QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Address"));
        QVERIFY(!model.headerData(2, Qt::Horizontal, Qt::DisplayRole).isValid());

        const QString own = QString::fromStdString(strOwn);
        const QString shop = QForeign(20);
        const QString hidden = QForeign(21);
        QCOMPARE(setup.Data(own, 0, AddressTableModel::EntryTypeRole).toString(), AddressTableModel::ReceivingTag);
        QCOMPARE(setup.Data(shop, 1, AddressTableModel::EntryTypeRole).toString(), AddressTableModel::SendingTag);
        // A hidden row gives no tag at all, so it matches neither the sending nor the receiving
        // one.
        QVERIFY(!setup.Data(hidden, 0, AddressTableModel::EntryTypeRole).isValid());

        // The placeholder is for display only. The edit role gives the real, empty label, so an
        // editor does not start with "(no label)" as its text.
        QCOMPARE(setup.Data(own, 0, Qt::DisplayRole).toString(), QString("(no label)"));
        QCOMPARE(setup.Data(own, 0, Qt::EditRole).toString(), QString());
        QCOMPARE(setup.Data(shop, 1, Qt::DisplayRole).toString(), shop);
        // The fixed-width font belongs to the address column; the label column gets the default
        // font.
        QCOMPARE(setup.Data(shop, 1, Qt::FontRole).value<QFont>().family(), GUIUtil::monospaceFont().family());
        QCOMPARE(setup.Data(shop, 0, Qt::FontRole).value<QFont>(), QFont());
        QVERIFY(!setup.Data(shop, 0, Qt::ToolTipRole).isValid());
        QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
        // With three rows, 0 to 2 are valid and 3 is the first one past the end.
        QVERIFY(!model.index(3, 0).isValid());

        // Takes the address and not a row number, so the checks below hold wherever sorting puts
        // the entry.
        const auto editable = [&](const QString& address, int column) {
            return bool(model.flags(model.index(setup.Row(address), column)) & Qt::ItemIsEditable);
        };
        // Sending entries can change in both columns, receiving entries only in the label, and
        // hidden entries in neither.
        QVERIFY(editable(shop, 0) && editable(shop, 1));
        QVERIFY(editable(own, 0) && !editable(own, 1));
        QVERIFY(!editable(hidden, 0) && !editable(hidden, 1));
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);

        QCOMPARE(model.labelOf(shop), QString("shop"));
        // An address that is not in the book and a text that is no address both give an empty
        // label and no error, which suits a text that is still being typed.
        QCOMPARE(model.labelOf(QForeign(22)), QString());
        QCOMPARE(model.labelOf("not an address"), QString());
        QCOMPARE(model.rowOfAddress(QForeign(22)), -1);
    }

    // Typing an address looks its label up on every keystroke: the lookup
    // reads the model's rows and never waits for the wallet lock.
    void labelLookupDoesNotWaitForTheWallet()
    {
        ModelSetup setup([&](CWallet& wallet) { Book(wallet, ForeignAddress(20), "shop", "send"); });
        {
            // The lock is held until the end of this block, so a lookup that needed cs_wallet
            // could not finish in time.
            LockHeldElsewhere held(setup.fixture.wallet->cs_wallet);
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(setup.model->labelOf(QForeign(20)), QString("shop"));
            // The miss is tried too: an address without a row must not make the lookup fall back
            // on the wallet.
            QCOMPARE(setup.model->labelOf(QForeign(23)), QString());
            QVERIFY(timer.elapsed() < 5000);
        }
        // Written after the block, when the lock is free again. It also shows that the rows which
        // the lookup reads keep up with the wallet once the notification is delivered.
        Book(*setup.fixture.wallet, ForeignAddress(20), "renamed", "send");
        setup.Deliver();
        QCOMPARE(setup.model->labelOf(QForeign(20)), QString("renamed"));
    }

    void editStatuses()
    {
        ModelSetup setup([](CWallet& wallet) {
            Book(wallet, ForeignAddress(20), "shop", "send");
            Book(wallet, ForeignAddress(21), "other", "send");
            Book(wallet, CGorvaneAddress(FixedKey(7).GetPubKey().GetID()).ToString(), "mine", "receive");
        });
        AddressTableModel& model = *setup.model;
        const QString own = QString::fromStdString(CGorvaneAddress(FixedKey(7).GetPubKey().GetID()).ToString());
        // A plain QModelIndex is good only while no row is inserted or removed. The refused edits
        // below move nothing, so these two serve for all of them; the later change of address
        // looks its row up again.
        const QModelIndex shopLabel = model.index(setup.Row(QForeign(20)), AddressTableModel::Label);
        const QModelIndex shopAddress = model.index(setup.Row(QForeign(20)), AddressTableModel::Address);

        struct Case {
            const char* name;
            QModelIndex index;
            QString value;
            bool fResult;
            AddressTableModel::AddressEditStatus status;
        };
        // The last case is the odd one: setData() on a receiving row's address returns true with
        // EditOk, yet the address stays as it was, as the checks after the loop show. A true
        // result is therefore no proof of a change.
        const Case cases[] = {
            {"same label", shopLabel, "shop", false, AddressTableModel::EditNoChange},
            {"address that does not decode", shopAddress, "klq-nonsense", false, AddressTableModel::EditInvalidAddress},
            {"same address", shopAddress, QForeign(20), false, AddressTableModel::EditNoChange},
            {"address already in the book", shopAddress, QForeign(21), false, AddressTableModel::EditDuplicateAddress},
            {"receiving row's address", model.index(setup.Row(own), AddressTableModel::Address), QForeign(30), true,
             AddressTableModel::EditOk},
        };
        // All cases run on the same model, so each one also shows that the status is set anew and
        // not left over from the case before.
        for (const Case& c : cases) {
            QCOMPARE(model.setData(c.index, c.value, Qt::EditRole), c.fResult);
            QVERIFY2(model.editStatus() == c.status, c.name);
        }
        // Nothing of the above reached the wallet.
        setup.Deliver();
        // Checked after delivery, because a change that had reached the wallet would show in the
        // rows only then.
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.rowOfAddress(QForeign(30)), -1);

        // Another role fails but resets the status; an invalid index leaves it.
        QVERIFY(!model.setData(shopLabel, "x", Qt::DisplayRole));
        QCOMPARE(model.editStatus(), AddressTableModel::EditOk);
        // Leaves a status other than EditOk behind, so that the next call can show that an invalid
        // index does not touch it.
        QVERIFY(!model.setData(shopAddress, QForeign(21), Qt::EditRole));
        QVERIFY(!model.setData(QModelIndex(), "x", Qt::EditRole));
        QCOMPARE(model.editStatus(), AddressTableModel::EditDuplicateAddress);

        // A new label and a new address reach the rows only by notification.
        QVERIFY(model.setData(shopLabel, "market", Qt::EditRole));
        QCOMPARE(setup.Data(QForeign(20), 0, Qt::EditRole).toString(), QString("shop"));
        setup.Deliver();
        QCOMPARE(setup.Data(QForeign(20), 0, Qt::EditRole).toString(), QString("market"));

        // A change of address makes the old row go and a row for the new address come, with label
        // and type kept: address 20, by now labelled "market", is gone and 31 is a sending entry
        // labelled "market".
        QVERIFY(model.setData(model.index(setup.Row(QForeign(20)), AddressTableModel::Address), QForeign(31),
                              Qt::EditRole));
        setup.Deliver();
        QCOMPARE(setup.Row(QForeign(20)), -1);
        QCOMPARE(setup.Data(QForeign(31), 0, Qt::EditRole).toString(), QString("market"));
        QCOMPARE(setup.Data(QForeign(31), 0, AddressTableModel::EntryTypeRole).toString(), AddressTableModel::SendingTag);
    }

    void removeRowsRules()
    {
        ModelSetup setup([](CWallet& wallet) {
            Book(wallet, ForeignAddress(20), "shop", "send");
            Book(wallet, ForeignAddress(21), "hidden", "refund");
            Book(wallet, CGorvaneAddress(FixedKey(7).GetPubKey().GetID()).ToString(), "mine", "receive");
        });
        AddressTableModel& model = *setup.model;
        const int receiving =
            setup.Row(QString::fromStdString(CGorvaneAddress(FixedKey(7).GetPubKey().GetID()).ToString()));
        // Rows are removed one at a time: a count of 2 is refused even though the first row could
        // be removed by itself.
        QVERIFY(!model.removeRows(setup.Row(QForeign(20)), 2));
        QVERIFY(!model.removeRows(receiving, 1));
        // The three rows are 0 to 2, so 3 lies just past the end and -1 just before the start.
        QVERIFY(!model.removeRows(3, 1));
        QVERIFY(!model.removeRows(-1, 1));

        // True means that the wallet was asked to remove the entry. The row is still there, as the
        // count of 3 shows, and leaves on delivery.
        QVERIFY(model.removeRows(setup.Row(QForeign(20)), 1));
        QCOMPARE(model.rowCount(), 3);
        // Hidden entries may be removed as well. The lookup still finds the right row, since the
        // first removal has not been delivered yet.
        QVERIFY(model.removeRows(setup.Row(QForeign(21)), 1));
        setup.Deliver();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, AddressTableModel::Label).data(Qt::EditRole).toString(), QString("mine"));
        // mapAddressBook is guarded by cs_wallet. The lock is taken only for this last check,
        // which shows that the entries left the wallet too and not just the rows.
        LOCK(setup.fixture.wallet->cs_wallet);
        QCOMPARE(setup.fixture.wallet->mapAddressBook.size(), size_t(1));
    }

    void insertSendingAddress()
    {
        ModelSetup setup([](CWallet& wallet) { Book(wallet, ForeignAddress(20), "shop", "send"); });
        AddressTableModel& model = *setup.model;
        // A refusal returns an empty string, and editStatus() gives the reason.
        QCOMPARE(model.insertAddress(AddressTableModel::SendingTag, "x", "nonsense"), QString());
        QCOMPARE(model.editStatus(), AddressTableModel::EditInvalidAddress);
        QCOMPARE(model.insertAddress(AddressTableModel::SendingTag, "x", QForeign(20)), QString());
        QCOMPARE(model.editStatus(), AddressTableModel::EditDuplicateAddress);
        // A type that is neither tag adds nothing but leaves the status at EditOk, so a caller has
        // to go by the empty result and not by the status alone.
        QCOMPARE(model.insertAddress("X", "x", QForeign(21)), QString());
        QCOMPARE(model.editStatus(), AddressTableModel::EditOk);

        QCOMPARE(model.insertAddress(AddressTableModel::SendingTag, "bob", QForeign(21)), QForeign(21));
        // The address is returned at once, while the row is still missing: the count goes from 1
        // to 2 only through the notification.
        QCOMPARE(model.rowCount(), 1);
        setup.Deliver();
        QCOMPARE(setup.Data(QForeign(21), 0, Qt::DisplayRole).toString(), QString("bob"));
        QCOMPARE(setup.Data(QForeign(21), 0, AddressTableModel::EntryTypeRole).toString(), AddressTableModel::SendingTag);
    }

    // A receiving key: from the pool; from an empty pool only after an
    // unlock, which is undone once the key is taken.
    void insertReceivingAddress_data()
    {
        QTest::addColumn<bool>("fEncrypt");
        QTest::addColumn<bool>("fEmptyPool");
        QTest::addColumn<bool>("fUserUnlocks");
        QTest::addColumn<bool>("fAsked");
        QTest::addColumn<int>("status");
        // The pool is emptied here too: an unencrypted wallet can make a new key at any time, so
        // nobody is asked.
        QTest::newRow("unencrypted") << false << true << false << false << int(AddressTableModel::EditOk);
        // Keys already in the pool can be handed out while the wallet is locked, so a question is
        // expected only when it is locked and the pool is empty.
        QTest::newRow("locked, pool has keys") << true << false << false << false << int(AddressTableModel::EditOk);
        QTest::newRow("locked, empty pool, unlock refused")
            << true << true << false << true << int(AddressTableModel::EditUnlockFailed);
        QTest::newRow("locked, empty pool, unlocked") << true << true << true << true << int(AddressTableModel::EditOk);
    }
    void insertReceivingAddress()
    {
        QFETCH(bool, fEncrypt);
        QFETCH(bool, fEmptyPool);
        QFETCH(bool, fUserUnlocks);
        QFETCH(bool, fAsked);
        QFETCH(int, status);
        ModelSetup setup;
        if (fEncrypt) setup.fixture.Encrypt();
        // Emptied last, so that no later step of the setup can fill the pool again.
        if (fEmptyPool) setup.fixture.EmptyKeyPool();
        // Kept for the comparison after the call: a locked wallet must be locked again and an
        // unencrypted one still unencrypted.
        const WalletCryptState stateBefore = setup.walletModel->encryptionState();
        bool fWasAsked = false;
        // Plays the part of the user. The lambda runs directly inside insertAddress(), so the
        // wallet is already unlocked, or still locked, when the signal returns and the model goes
        // on.
        QObject::connect(setup.walletModel.get(), &WalletModel::requireUnlock, [&] {
            fWasAsked = true;
            if (fUserUnlocks) QVERIFY(setup.fixture.Unlock(false));
        });

        const QString address = setup.model->insertAddress(AddressTableModel::ReceivingTag, "pay me", QString());
        QCOMPARE(int(setup.model->editStatus()), status);
        QCOMPARE(fWasAsked, fAsked);
        // An address comes back exactly when the status is EditOk, so a refused unlock must not
        // return one.
        QCOMPARE(address.isEmpty(), status != AddressTableModel::EditOk);
        // The unlock asked for the key does not outlive it.
        QCOMPARE(setup.walletModel->encryptionState(), stateBefore);
        // After a refused unlock there is no new entry, so the checks on its row do not apply.
        if (address.isEmpty()) return;
        // The address must belong to a key of this wallet, or coins sent to it could not be spent
        // from here.
        QVERIFY(setup.walletModel->isOwnDestination(CGorvaneAddress(address.toStdString())));
        setup.Deliver();
        QCOMPARE(setup.Data(address, 0, Qt::EditRole).toString(), QString("pay me"));
        QCOMPARE(setup.Data(address, 0, AddressTableModel::EntryTypeRole).toString(), AddressTableModel::ReceivingTag);
    }

    void inconsistentNotifications()
    {
        ModelSetup setup([](CWallet& wallet) { Book(wallet, ForeignAddress(20), "shop", "send"); });
        AddressTableModel& model = *setup.model;
        // ignoreMessage() also expects the message: the test fails if it never comes. It has to
        // stand before the call that logs it.
        QTest::ignoreMessage(QtWarningMsg, "AddressTablePriv::updateEntry : Warning: Got CT_NEW, but entry is already in model");
        // Called directly, without the wallet, to send what the wallet would not. The last
        // argument is the kind of change: 0 for new, 1 for updated, 2 for deleted, as the warnings
        // show. A second "new" is dropped, so the label stays "shop".
        model.updateEntry(QForeign(20), "again", false, "send", 0);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(setup.Data(QForeign(20), 0, Qt::EditRole).toString(), QString("shop"));
        QTest::ignoreMessage(QtWarningMsg, "AddressTablePriv::updateEntry : Warning: Got CT_UPDATED, but entry is not in model");
        model.updateEntry(QForeign(21), "x", false, "send", 1);
        QTest::ignoreMessage(QtWarningMsg, "AddressTablePriv::updateEntry : Warning: Got CT_DELETED, but entry is not in model");
        model.updateEntry(QForeign(21), "", false, "", 2);
        QCOMPARE(model.rowCount(), 1);

        // An update changes type and label, never the address; a new entry
        // goes between its neighbours.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Type and label change in one call and are reported by one dataChanged signal. With the
        // purpose "refund" the row turns hidden, so it loses its tag but stays in the model.
        model.updateEntry(QForeign(20), "store", false, "refund", 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(setup.Data(QForeign(20), 1, Qt::EditRole).toString(), QForeign(20));
        QCOMPARE(setup.Data(QForeign(20), 0, Qt::EditRole).toString(), QString("store"));
        QVERIFY(!setup.Data(QForeign(20), 0, AddressTableModel::EntryTypeRole).isValid());
        // updateEntry() does not check that the text is an address, so short strings can serve to
        // test the sorting.
        model.updateEntry("1", "first", false, "send", 0);
        model.updateEntry("z", "last", false, "send", 0);
        model.updateEntry("m", "middle", false, "send", 0);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.rowOfAddress("1"), 0);
        QCOMPARE(model.rowOfAddress("z"), 3);
        // Only the outer places are fixed. Whether "m" comes before or after the real address
        // depends on how that address begins, so rows 1 and 2 are both right.
        QVERIFY(model.rowOfAddress("m") > 0 && model.rowOfAddress("m") < 3);
    }
};

// Creates the application object before the tests run; the fonts and the delivery of queued events
// depend on it.
QTEST_MAIN(AddressTableModelTests)
#include <addresstablemodel_tests.moc>
