// The address book page and the address editor on a regression-test
// wallet: Select mode (choosing, or nothing chosen), Manage mode on both
// tabs (no delete on the receiving tab), the editor's warnings that keep it
// open (also for an edited address the model refuses), the new address
// selected once its row arrives, and the CSV export of one tab.
#include "qt/addressbookpage.h"

#include "qt/addresstablemodel.h"
#include "qt/editaddressdialog.h"
#include "qt/klqcoin.h"
#include "qt/optionsmodel.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "test/qt/util/modal_answer.h"
#include "test/qt/util/wallet_fixture.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace
{
using F = RegtestWalletFixture;

// Entries 1 and 2 are put in the book by init(); 3 is left for the tests that add an address
// themselves, so it must not be in the book beforehand.
QString Foreign(unsigned char n) { return QString::fromStdString(F::AddressOf(F::ForeignScript(n))); }

// Widgets are found by object name, so these names in the form are part of what the tests rely on:
// findChild() gives null for an unknown name, and the callers use the pointer at once.
QTableView* Table(QWidget& page) { return page.findChild<QTableView*>("tableView"); }
QPushButton* Button(QWidget& page, const char* name) { return page.findChild<QPushButton*>(name); }

// Reads the model behind the view, not Book(), so the list holds just the rows this tab shows, in
// the order it shows them.
QStringList Addresses(AddressBookPage& page)
{
    QStringList addresses;
    QAbstractItemModel* model = Table(page)->model();
    for (int row = 0; row < model->rowCount(); row++)
        addresses << model->index(row, AddressTableModel::Address).data(Qt::EditRole).toString();
    return addresses;
}

// A failed QVERIFY here returns from this helper only; the calling test is marked failed but runs
// on.
void SelectAddress(AddressBookPage& page, const QString& address)
{
    // The position in the list is a row of the view's model, which is what selectRow() takes. A
    // row from Book()->rowOfAddress() would count the other tab's entries too.
    const int row = Addresses(page).indexOf(address);
    QVERIFY(row >= 0);
    Table(page)->selectRow(row);
}

// The message box that a refused save shows: its icon, title and text, and
// whether its text is shown as plain text; answered with OK while the
// returned handle lives.
struct Box {
    // The default differs from the Warning icon the test expects, so a Box that was never filled
    // fails the comparison.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text;
    bool fPlain = false;
};

// The handler keeps a reference to the box, so the Box must outlive the returned handle.
ModalAnswer<QMessageBox> AnswerBox(Box& box)
{
    return ModalAnswer<QMessageBox>([&box](QMessageBox* mb) {
        // Everything is copied before the click below, because the click closes the message box
        // and its fields are compared only after that.
        box = {mb->icon(), mb->windowTitle(), mb->text(), mb->textFormat() == Qt::PlainText};
        mb->button(QMessageBox::Ok)->click();
    });
}
} // namespace

// Each test function, and each data row of one, gets its own wallet, options and model from
// init(), so no test depends on entries that another added or removed.
class AddressBookPageTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<F> f;
    // Declared after the fixture and before the model, since the model is built from raw pointers
    // to both the wallet and these options.
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<WalletModel> model;
    // own is the one receiving entry, labelled "mine"; sendA is a sending entry labelled "bob" and
    // sendB one with an empty label.
    QString own, sendA, sendB;

    // Asked for anew on each call, because emptyBookShowsNewAddressesWhole() replaces the model
    // halfway through.
    AddressTableModel* Book() { return model->addressTableModel(); }

private Q_SLOTS:
    void initTestCase()
    {
        InitResourceBundles();
        // A default QSettings finds its store by these two names, so the clear() in init() empties
        // a store that belongs to this test program and not one of the wallet application.
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("addressbookpage");
    }
    void init()
    {
        f = std::make_unique<F>();
        // Cleared before OptionsModel is made, so that no value stored during an earlier test can
        // reach it.
        QSettings().clear();
        options = std::make_unique<OptionsModel>();
        const CScript script = f->NewScript();
        own = QString::fromStdString(F::AddressOf(script));
        f->SetLabel(script, "mine", "receive");
        sendA = Foreign(1);
        sendB = Foreign(2);
        // Both sending entries are written before the WalletModel exists. It reads the book when
        // it is constructed, so the tests find all three rows without running the event loop
        // first.
        f->wallet->SetAddressBook(CGorvaneAddress(sendA.toStdString()).Get(), "bob", "send");
        f->wallet->SetAddressBook(CGorvaneAddress(sendB.toStdString()).Get(), "", "send");
        model = std::make_unique<WalletModel>(f->wallet.get(), options.get());
    }
    void cleanup()
    {
        // The reverse of the order in init(): the model goes while the wallet and the options it
        // points to are still alive.
        model.reset();
        options.reset();
        f.reset();
    }

    // Choose with nothing selected rejects with no address; with a row it
    // accepts with that row's address; a double click chooses too.
    void selectMode()
    {
        AddressBookPage page(AddressBookPage::Select, AddressBookPage::SendingTab);
        page.setModel(Book());
        QCOMPARE(page.windowTitle(), QString("Choose the address to send coins to"));
        QCOMPARE(Button(page, "closeButton")->text(), QString("C&hoose"));
        // isHidden() tells whether the button itself was hidden, so it works before the page is
        // shown; isVisible() would be false for every child at this point.
        QVERIFY(Button(page, "exportButton")->isHidden());
        QCOMPARE(Table(page)->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Both lists are sorted before the comparison, as the order of the two addresses is not
        // what is checked here.
        QStringList shown = Addresses(page);
        shown.sort();
        QStringList sending{sendA, sendB};
        sending.sort();
        QCOMPARE(shown, sending);

        page.show();
        Button(page, "closeButton")->click();
        QCOMPARE(page.result(), int(QDialog::Rejected));
        QVERIFY(page.returnValue().isEmpty());

        // Finishing a dialog hides it, so the page is shown again. Using the same page also shows
        // that the earlier rejection does not carry over into the next choice.
        page.show();
        SelectAddress(page, sendA);
        Button(page, "closeButton")->click();
        QCOMPARE(page.result(), int(QDialog::Accepted));
        QCOMPARE(page.returnValue(), sendA);

        AddressBookPage receiving(AddressBookPage::Select, AddressBookPage::ReceivingTab);
        receiving.setModel(Book());
        QCOMPARE(receiving.windowTitle(), QString("Choose the address to receive coins with"));
        QCOMPARE(Addresses(receiving), QStringList{own});
        receiving.show();
        SelectAddress(receiving, own);
        // The signal is emitted directly instead of through mouse events. Index (0, 0) is the
        // right row because own is the only entry on this tab.
        Q_EMIT Table(receiving)->doubleClicked(Table(receiving)->model()->index(0, 0));
        QCOMPARE(receiving.result(), int(QDialog::Accepted));
        QCOMPARE(receiving.returnValue(), own);
    }

    // Delete exists only on the sending tab; there it removes the row once
    // the wallet's notification arrives.
    void manageModeDelete()
    {
        AddressBookPage receiving(AddressBookPage::Manage, AddressBookPage::ReceivingTab);
        receiving.setModel(Book());
        QCOMPARE(receiving.windowTitle(), QString("Receiving addresses"));
        SelectAddress(receiving, own);
        QVERIFY(Button(receiving, "deleteAddress")->isHidden());
        // Copy is enabled by the selected row while delete stays disabled as well as hidden, so
        // the selection alone does not switch it on.
        QVERIFY(!Button(receiving, "deleteAddress")->isEnabled());
        QVERIFY(Button(receiving, "copyAddress")->isEnabled());
        QMenu* menu = receiving.findChild<QMenu*>();
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) texts << action->text();
        // Separators were left out above, so this list is exactly the actions on offer, and delete
        // is not among them.
        QCOMPARE(texts, (QStringList{"&Copy Address", "Copy &Label", "&Edit"}));

        AddressBookPage sending(AddressBookPage::Manage, AddressBookPage::SendingTab);
        sending.setModel(Book());
        QCOMPARE(sending.windowTitle(), QString("Sending addresses"));
        QVERIFY(!Button(sending, "deleteAddress")->isEnabled());
        SelectAddress(sending, sendB);
        QVERIFY(!Button(sending, "deleteAddress")->isHidden());
        QVERIFY(Button(sending, "deleteAddress")->isEnabled());
        QCOMPARE(sending.findChild<QMenu*>()->actions().size(), 5); // delete and the separator too
        Button(sending, "deleteAddress")->click();
        QCoreApplication::processEvents();
        QCOMPARE(Addresses(sending), QStringList{sendA});
        // The buttons follow the selection that the removal left.
        QCOMPARE(Button(sending, "copyAddress")->isEnabled(), Table(sending)->selectionModel()->hasSelection());
    }

    // Each refusal shows its warning as plain text and leaves the editor
    // open with the input; an edited address that the model refuses too.
    void editorWarningsKeepItOpen_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("text");
        // The markup is there for the plain-text check: a box that took its text as rich text
        // would show a bold word instead of the characters typed.
        QTest::newRow("new, invalid") << int(EditAddressDialog::NewSending) << "<b>nope</b>"
                                      << "The entered address \"<b>nope</b>\" is not a valid KLQ address.";
        // Qt Test calls this function before init() has made the addresses for the rows, so "@A"
        // and "@B" stand in for sendA and sendB until the test itself replaces them.
        QTest::newRow("new, duplicate") << int(EditAddressDialog::NewSending) << "@A"
                                        << "The entered address \"@A\" is already in the address book.";
        QTest::newRow("edit, invalid") << int(EditAddressDialog::EditSending) << "nope"
                                       << "The entered address \"nope\" is not a valid KLQ address.";
        // The dialog is loaded with sendA, so sendB is another entry's address and counts as a
        // duplicate; typing sendA again would be no change at all.
        QTest::newRow("edit, duplicate") << int(EditAddressDialog::EditSending) << "@B"
                                         << "The entered address \"@B\" is already in the address book.";
    }
    void editorWarningsKeepItOpen()
    {
        QFETCH(int, mode);
        QFETCH(QString, address);
        QFETCH(QString, text);
        // replace() changes the string in place and leaves one without the marks alone. In the row
        // "edit, duplicate" the address "@B" becomes sendB, and the same happens inside the
        // expected text.
        address.replace("@A", sendA).replace("@B", sendB);
        text.replace("@A", sendA).replace("@B", sendB);

        EditAddressDialog dialog(static_cast<EditAddressDialog::Mode>(mode));
        dialog.setModel(Book());
        // loadRow() needs the model set above and takes a row of the whole book, not of one tab.
        if (mode == EditAddressDialog::EditSending) dialog.loadRow(Book()->rowOfAddress(sendA));
        dialog.findChild<QLineEdit*>("addressEdit")->setText(address);
        dialog.show();
        Box box;
        {
            // The handle has to exist before accept() is called, because the box opens and must be
            // answered during that call.
            const ModalAnswer<QMessageBox> answer = AnswerBox(box);
            dialog.accept();
            QVERIFY(answer.answered());
        }
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, dialog.windowTitle());
        QCOMPARE(box.text, text);
        QVERIFY(box.fPlain);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.findChild<QLineEdit*>("addressEdit")->text(), address);
        // address() is the result of a successful save, so it stays empty after a refusal even
        // when the dialog was loaded with sendA.
        QVERIFY(dialog.address().isEmpty());
    }

    // An accepted edit of a label closes the editor with the row's address.
    void editorSavesLabel()
    {
        EditAddressDialog dialog(EditAddressDialog::EditReceiving);
        dialog.setModel(Book());
        dialog.loadRow(Book()->rowOfAddress(own));
        // For a receiving entry the address field is locked; the label is the part that can be
        // edited.
        QVERIFY(!dialog.findChild<QLineEdit*>("addressEdit")->isEnabled());
        dialog.findChild<QLineEdit*>("labelEdit")->setText("renamed");
        dialog.show();
        dialog.accept();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.address(), own);
        // The save goes to the wallet, and the book's rows follow by a queued notification, so the
        // new label can be read only after the events are processed.
        QCoreApplication::processEvents();
        QCOMPARE(Book()->labelOf(own), QString("renamed"));
    }

    // A new sending address made from the page is selected once its row
    // is inserted.
    void newAddressSelectedOnceInserted()
    {
        AddressBookPage page(AddressBookPage::Manage, AddressBookPage::SendingTab);
        page.setModel(Book());
        page.show();
        const QString address = Foreign(3);
        {
            // This handler runs inside the click on "newAddress" below, while the editor is open,
            // which is why it can use the test's locals by reference.
            const ModalAnswer<EditAddressDialog> answer([&](EditAddressDialog* dialog) {
                QCOMPARE(dialog->windowTitle(), QString("New sending address"));
                dialog->findChild<QLineEdit*>("labelEdit")->setText("carol");
                dialog->findChild<QLineEdit*>("addressEdit")->setText(address);
                dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
            });
            Button(page, "newAddress")->click();
            QVERIFY(answer.answered());
        }
        QCoreApplication::processEvents();
        // selectedRows() gives one index for each selected row, here in the address column, so a
        // size of 1 also shows that no second row is selected.
        const QModelIndexList selected = Table(page)->selectionModel()->selectedRows(AddressTableModel::Address);
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected[0].data(Qt::EditRole).toString(), address);
    }

    // An empty book opens with room for whole addresses, and the first
    // entry made from it shows whole.
    void emptyBookShowsNewAddressesWhole()
    {
        // Only the sending entries are removed. The receiving one stays in the book, but this tab
        // does not show it and so opens empty.
        for (const QString& address : {sendA, sendB})
            f->wallet->RemoveAddressBookEntry(CGorvaneAddress(address.toStdString()).Get());
        model = std::make_unique<WalletModel>(f->wallet.get(), options.get());
        AddressBookPage page(AddressBookPage::Manage, AddressBookPage::SendingTab);
        page.setModel(Book());
        page.show();
        // The column width is checked only once the window is really on screen, when the layout
        // has been applied.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTableView* table = Table(page);
        QCOMPARE(table->model()->rowCount(), 0);
        const QString address = Foreign(3);
        // The width in pixels of the bare text in the table's font. The column must be strictly
        // wider, as a cell also needs room around its text.
        const int whole = QFontMetrics(table->font()).horizontalAdvance(address);
        QVERIFY2(table->columnWidth(AddressTableModel::Address) > whole, qPrintable(QString::number(whole)));

        {
            const ModalAnswer<EditAddressDialog> answer([&](EditAddressDialog* dialog) {
                dialog->findChild<QLineEdit*>("labelEdit")->setText("carol");
                dialog->findChild<QLineEdit*>("addressEdit")->setText(address);
                dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
            });
            Button(page, "newAddress")->click();
            QVERIFY(answer.answered());
        }
        QTRY_COMPARE(table->model()->rowCount(), 1);
        // QTableView makes sizeHintForColumn() protected, while it is public in QAbstractItemView,
        // hence the cast. The call is virtual, so the table's own version still runs.
        QVERIFY(static_cast<QAbstractItemView*>(table)->sizeHintForColumn(AddressTableModel::Address) <=
                table->columnWidth(AddressTableModel::Address));
    }

    // The sending tab's rows only, with the two titles and empty labels
    // written empty.
    void csvExport()
    {
        AddressBookPage page(AddressBookPage::Manage, AddressBookPage::SendingTab);
        page.setModel(Book());
        QTemporaryDir dir;
        const QString path = dir.filePath("book.csv");
        {
            const ModalAnswer<QFileDialog> save = AnswerSaveDialog(path);
            Button(page, "exportButton")->click();
            QVERIFY(save.answered());
        }

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Skipping empty parts drops the piece after the last line break, which would otherwise
        // count as a further line.
        QStringList lines = QString::fromUtf8(file.readAll()).split("\n", Qt::SkipEmptyParts);
        // value(0) gives an empty string for an empty list, so a file without content fails this
        // comparison instead of reading past the end.
        QCOMPARE(lines.value(0), QString("\"Label\",\"Address\""));
        lines.removeFirst();
        lines.sort();
        // The label of sendB is written as an empty quoted field; the "(no label)" text that the
        // table shows for it must not end up in the file.
        QStringList expected{"\"bob\",\"" + sendA + "\"", "\"\",\"" + sendB + "\""};
        expected.sort();
        QCOMPARE(lines, expected);
    }
};

QTEST_MAIN(AddressBookPageTests)
#include <addressbookpage_tests.moc>
