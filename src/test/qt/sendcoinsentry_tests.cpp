// The send page's recipient row on a regression-test wallet: the page and
// fields shown for a typed payment and for unverified and verified payment
// requests (outside text never taken as markup), the marks and result of
// validate, reading back what was loaded, labels from the address book, the
// address book, paste and delete buttons, the display unit and the tab chain.
#include "qt/sendcoinsentry.h"

#include "qt/addressbookpage.h"
#include "qt/addresstablemodel.h"
#include "qt/gorvaneamountfield.h"
#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/qvalidatedlineedit.h"
#include "qt/walletmodel.h"
#include "test/qt/util/modal_answer.h"
#include "test/qt/util/wallet_fixture.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace
{
// Looks up a descendant at any depth by type and object name. findChild gives null when either one
// does not match, and qFatal then ends the whole run with the missing name, so callers use the
// result without a null check.
template <typename T> T* Get(QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(name);
    if (!child) qFatal("no widget %s", name);
    return child;
}

// The spin box has no fixed name here, so it is found by type inside the amount field. Only the
// field's own lookup stops on a missing widget.
QAbstractSpinBox* SpinOf(SendCoinsEntry& row, const char* field)
{
    return Get<GorvaneAmountField>(&row, field)->findChild<QAbstractSpinBox*>();
}
QString AmountText(SendCoinsEntry& row, const char* field) { return SpinOf(row, field)->text(); }
// Stands in for a user's edit. setText alone emits textChanged but not textEdited, so the second
// signal is sent by hand, after the text is in place for any slot that reads it. It also puts in
// text that a validator could refuse as keystrokes, such as "1.2.3".
void TypeAmount(SendCoinsEntry& row, const QString& text)
{
    QLineEdit* edit = SpinOf(row, "payAmount")->findChild<QLineEdit*>();
    edit->setText(text);
    Q_EMIT edit->textEdited(text);
}

// The mark is read from the widget's own style sheet, so one check serves the address field and
// the spin box. The search is case-sensitive: a sheet with the colour in lower case would count as
// unmarked.
bool Marked(QWidget* widget) { return widget->styleSheet().contains("#FF8080"); }

// Builds the smallest request the tests need, one output and a time with no signature set, and
// sends it through bytes and parse() so that isInitialized() holds for the result.
PaymentRequestPlus MakeRequest()
{
    payments::PaymentDetails details;
    payments::Output* out = details.add_outputs();
    out->set_amount(COIN);
    // The script is 3 + 20 + 2 = 25 bytes in the pay-to-public-key-hash layout. Its middle 20
    // bytes are equal filler, since the tests compare the recipient's address and not this output.
    out->set_script(std::string("\x76\xa9\x14", 3) + std::string(20, '\x11') + std::string("\x88\xac", 2));
    details.set_time(RegtestWalletFixture::NOW);
    payments::PaymentRequest request;
    request.set_serialized_payment_details(details.SerializeAsString());
    const std::string bytes = request.SerializeAsString();
    PaymentRequestPlus plus;
    // The size is passed along because serialized data may hold zero bytes, at which a plain C
    // string would end.
    if (!plus.parse(QByteArray(bytes.data(), static_cast<int>(bytes.size())))) qFatal("request not parsed");
    return plus;
}
} // namespace

class SendCoinsEntryTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<RegtestWalletFixture> fixture;
    std::unique_ptr<OptionsModel> options;
    // Holds plain pointers to the wallet in fixture and to options, so both must outlive it.
    // Members are destroyed in reverse order, which fits this sequence.
    std::unique_ptr<WalletModel> model;
    // The first two have entries in the address book, "bob" and "carol"; the third has none.
    QString bookAddress, otherAddress, foreignAddress;

    // The script is made from the label's first letter alone, so labels must start with different
    // letters: "bob" gives 98 and "carol" 99, while foreignAddress uses 200. Two labels with the
    // same letter would name one address.
    QString NewBookAddress(const char* label)
    {
        const CScript script = RegtestWalletFixture::ForeignScript(static_cast<unsigned char>(label[0]));
        fixture->SetLabel(script, label, "send");
        return QString::fromStdString(RegtestWalletFixture::AddressOf(script));
    }

private Q_SLOTS:
    // Runs once before the tests, which share these objects. The two labels are in the wallet
    // before the model is built over it.
    void initTestCase()
    {
        fixture = std::make_unique<RegtestWalletFixture>(10);
        bookAddress = NewBookAddress("bob");
        otherAddress = NewBookAddress("carol");
        foreignAddress = QString::fromStdString(RegtestWalletFixture::AddressOf(RegtestWalletFixture::ForeignScript(200)));
        options = std::make_unique<OptionsModel>();
        // Tests that type plain numbers such as "1.5" count on this unit, so a test that changes
        // it has to put it back.
        options->setDisplayUnit(GorvaneUnits::KLQ);
        model = std::make_unique<WalletModel>(fixture->wallet.get(), options.get());
    }
    void cleanupTestCase()
    {
        // The model goes first, as it was given pointers to the other two.
        model.reset();
        options.reset();
        fixture.reset();
    }

    void construction()
    {
        SendCoinsEntry row;
        QCOMPARE(row.currentWidget()->objectName(), QString("SendCoins"));
        QCOMPARE(Get<QLineEdit>(&row, "addAsLabel")->placeholderText(),
                 QString("Enter a label for this address to add it to your address book"));
        QVERIFY(Get<QValidatedLineEdit>(&row, "payTo")->placeholderText().startsWith("Enter a KLQ address (e.g. "));
        // Focus given to the row as a whole lands in the address field.
        QCOMPARE(row.focusProxy(), Get<QWidget>(&row, "payTo"));
        QCOMPARE(Get<QLabel>(&row, "payToLabel")->buddy(), Get<QWidget>(&row, "payTo"));
        QCOMPARE(Get<QLabel>(&row, "amountLabel_s")->buddy(), Get<QWidget>(&row, "payAmount_s"));
        QCOMPARE(Get<QWidget>(&row, "SendCoins_InsecurePaymentRequest")->palette().color(QPalette::Window),
                 QColor(255, 255, 127));
        QCOMPARE(Get<QWidget>(&row, "SendCoins_SecurePaymentRequest")->palette().color(QPalette::Window),
                 QColor(140, 232, 119));
        // These labels show text from outside. With Qt's default format a text that looks like
        // markup would be rendered; the plain format shows its tags as characters. The unverified
        // request's address label is rich text and has a test of its own.
        for (const char* name : {"messageTextLabel", "memoTextLabel_is", "memoTextLabel_s", "payTo_s"})
            QCOMPARE(Get<QLabel>(&row, name)->textFormat(), Qt::PlainText);
    }

    // The page and fields that setValue shows, what value() and validate()
    // then report, and outside text that never becomes markup.
    void pages_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("merchant");
        QTest::addColumn<QString>("message");
        // Kept apart from message because a request's memo arrives HTML-escaped and is shown
        // unescaped, while a typed payment's message is shown as it came. value() must return the
        // form that was passed in.
        QTest::addColumn<QString>("messageShown");
        QTest::addColumn<bool>("request");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("payToShown");
        QTest::addColumn<QByteArray>("payToName");
        QTest::addColumn<QByteArray>("memoName");
        QTest::addColumn<QByteArray>("amountName");

        QTest::newRow("typed payment") << bookAddress << "" << "for <b>tea</b>" << "for <b>tea</b>" << false << "SendCoins" << bookAddress
                                       << QByteArray("payTo") << QByteArray("messageTextLabel") << QByteArray("payAmount");
        // The addresses of a request with several outputs come joined by a line break tag, which
        // has to survive the escaping as the one piece of real markup.
        QTest::newRow("unverified request, two outputs")
            << "Xa<br />Xb" << "" << GUIUtil::escapeHtml(QString("<i>a memo</i>")) << "<i>a memo</i>" << true << "SendCoins_InsecurePaymentRequest" << "Xa<br />Xb"
            << QByteArray("payTo_is") << QByteArray("memoTextLabel_is") << QByteArray("payAmount_is");
        // Here the whole address is escaped: "<" becomes "&lt;", the space "&nbsp;", ">" "&gt;",
        // and the "&" of "&amp;" becomes "&amp;" itself, which gives "&amp;amp;".
        QTest::newRow("unverified request, markup in an address")
            << "<img src=x>&amp;" << "" << "" << "" << true << "SendCoins_InsecurePaymentRequest" << "&lt;img&nbsp;src=x&gt;&amp;amp;"
            << QByteArray("payTo_is") << QByteArray("memoTextLabel_is") << QByteArray("payAmount_is");
        // A merchant name is what selects the verified page. The name is expected unescaped, since
        // the label that shows it takes plain text.
        QTest::newRow("verified request") << "Xa" << "<b>Shop</b> & Co" << GUIUtil::escapeHtml(QString("pay <a href=x>here</a>")) << "pay <a href=x>here</a>" << true
                                          << "SendCoins_SecurePaymentRequest" << "<b>Shop</b> & Co"
                                          << QByteArray("payTo_s") << QByteArray("memoTextLabel_s") << QByteArray("payAmount_s");
    }
    void pages()
    {
        QFETCH(QString, address);
        QFETCH(QString, merchant);
        QFETCH(QString, message);
        QFETCH(QString, messageShown);
        QFETCH(bool, request);
        QFETCH(QString, page);
        QFETCH(QString, payToShown);
        QFETCH(QByteArray, payToName);
        QFETCH(QByteArray, memoName);
        QFETCH(QByteArray, amountName);

        SendCoinsEntry row;
        row.setModel(model.get());
        // The amount differs from the single COIN in the request's output, so an amount taken from
        // the request instead of the recipient would fail below.
        SendCoinsRecipient in(address, "", 3 * COIN, message);
        in.merchant = merchant;
        in.nCoinType = 1;
        in.fUseVelorTX = true;
        if (request) in.paymentRequest = MakeRequest();
        row.setValue(in);

        QCOMPARE(row.currentWidget()->objectName(), page);
        // Read through the property because this widget is a line edit on the typed page and a
        // label on the request pages; both have "text".
        QCOMPARE(row.findChild<QWidget*>(payToName.constData())->property("text").toString(), payToShown);
        QCOMPARE(Get<QLabel>(&row, memoName.constData())->text(), messageShown);
        QCOMPARE(AmountText(row, amountName.constData()), GorvaneUnits::formatAmount(GorvaneUnits::KLQ, 3 * COIN, false, GorvaneUnits::SeparatorsAlways));
        QCOMPARE(SpinOf(row, amountName.constData())->isReadOnly(), request);
        QVERIFY(!row.isEmpty());

        // A request's fields are display only: what the user could change
        // there, and what clear() empties, is not what gets paid.
        if (request) {
            // Writes to the typed page's address field, which is not the page on show. If value()
            // read the widgets for a request, it would return this address and COIN instead of the
            // original address and 3 * COIN.
            Get<QValidatedLineEdit>(&row, "payTo")->setText(foreignAddress);
            Get<GorvaneAmountField>(&row, amountName.constData())->setValue(COIN);
            row.clear();
            // clear() must not switch a request's row back to the typed page.
            QCOMPARE(row.currentWidget()->objectName(), page);
        }
        const SendCoinsRecipient out = row.value();
        QCOMPARE(out.address, address);
        QCOMPARE(out.amount, 3 * COIN);
        QCOMPARE(out.message, message);
        QCOMPARE(out.merchant, merchant);
        QCOMPARE(out.nCoinType, 1);
        QCOMPARE(out.fUseVelorTX, true);
        QCOMPARE(out.paymentRequest.isInitialized(), request);
        // Passes even for a request whose address is "Xa" or an image tag: the address check
        // applies to typed payments only.
        QVERIFY(row.validate());
    }

    // A request's long memo wraps within the row: the row is no wider than
    // with a short one, so its remove button stays in reach.
    void longMemoWrapsInTheRow_data()
    {
        QTest::addColumn<QString>("merchant");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QByteArray>("memoName");
        // 26 characters repeated 2000 times, so 52000 characters with a place to break after each
        // word.
        const QString words = QString("a long memo of many words ").repeated(2000);
        QTest::newRow("unverified, words") << "" << words << QByteArray("memoTextLabel_is");
        QTest::newRow("verified, words") << "Shop" << words << QByteArray("memoTextLabel_s");
        // Without a space there is nowhere to break between words, so this case checks the row's
        // width alone.
        QTest::newRow("unverified, one word") << "" << QString(50000, 'W') << QByteArray("memoTextLabel_is");
    }
    void longMemoWrapsInTheRow()
    {
        QFETCH(QString, merchant);
        QFETCH(QString, memo);
        QFETCH(QByteArray, memoName);
        // Indexed by fLong: 0 holds the width with the short memo, 1 the width with the long one.
        int nWidth[2];
        for (const bool fLong : {false, true}) {
            SendCoinsEntry row;
            row.setModel(model.get());
            SendCoinsRecipient in("Xa", "", COIN, fLong ? memo : QString("short"));
            in.merchant = merchant;
            in.paymentRequest = MakeRequest();
            row.setValue(in);
            nWidth[fLong] = row.minimumSizeHint().width();
            if (fLong && memo.contains(' ')) {
                QLabel* label = Get<QLabel>(&row, memoName.constData());
                QVERIFY(label->wordWrap());
                // More than ten text lines at a width of 600 shows that the memo flows downwards
                // and is not kept on one line.
                QVERIFY(label->heightForWidth(600) > 10 * label->fontMetrics().height());
            }
        }
        // The widths may be equal; only growth fails, and the message then gives both numbers.
        QVERIFY2(nWidth[1] <= nWidth[0], qPrintable(QString("%1 > %2").arg(nWidth[1]).arg(nWidth[0])));
    }

    // A rich-text label shows the unverified request's addresses one per
    // line and the markup of a hostile one as text.
    void insecureAddressesShown()
    {
        SendCoinsEntry row;
        SendCoinsRecipient in("<b>x</b><br />Xb", "", COIN, "");
        in.paymentRequest = MakeRequest();
        row.setValue(in);
        QLabel* label = Get<QLabel>(&row, "payTo_is");
        QCOMPARE(label->textFormat(), Qt::RichText);
        // Parses the label's text as rich text and reads back what a user would see. Had the first
        // address kept live tags, the result would be "x" and not "<b>x</b>"; the real line break
        // comes out as a newline.
        QTextDocument doc;
        doc.setHtml(label->text());
        QCOMPARE(doc.toPlainText(), QString("<b>x</b>\nXb"));
    }

    void validate_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("addressMarked");
        QTest::addColumn<bool>("amountMarked");

        QTest::newRow("valid") << foreignAddress << "1.5" << true << false << false;
        // Both fields are marked, so a bad address does not end the check before the amount is
        // looked at.
        QTest::newRow("invalid address, amount 0") << "notanaddress" << "0" << false << true << true;
        // The amount stays unmarked here although it is far smaller than the one marked as dust
        // below: the dust check is made only with a valid address.
        QTest::newRow("invalid address, dust amount") << "notanaddress" << "0.00000001" << false << true << false;
        QTest::newRow("empty address") << "" << "1" << false << true << false;
        QTest::newRow("dust") << foreignAddress << "0.00001" << false << false << true;
        QTest::newRow("empty amount") << foreignAddress << "" << false << false << true;
        QTest::newRow("amount not a number") << foreignAddress << "1.2.3" << false << false << true;
        // Nine digits after the point, one more than the smallest amount typed above.
        QTest::newRow("too many decimals") << foreignAddress << "0.123456789" << false << false << true;
    }
    void validate()
    {
        QFETCH(QString, address);
        QFETCH(QString, amount);
        QFETCH(bool, ok);
        QFETCH(bool, addressMarked);
        QFETCH(bool, amountMarked);

        SendCoinsEntry row;
        row.setModel(model.get());
        QValidatedLineEdit* payTo = Get<QValidatedLineEdit>(&row, "payTo");
        payTo->setText(address);
        TypeAmount(row, amount);
        // Must run before the marks are read, as setting a bad address by itself leaves no mark.
        QCOMPARE(row.validate(), ok);
        QCOMPARE(Marked(payTo), addressMarked);
        QCOMPARE(Marked(SpinOf(row, "payAmount")), amountMarked);
    }

    // With no model the row answers false before it judges the fields: a bad address and an empty
    // amount both stay unmarked.
    void validateWithoutModel()
    {
        SendCoinsEntry row;
        Get<QValidatedLineEdit>(&row, "payTo")->setText("notanaddress");
        QVERIFY(!row.validate());
        QVERIFY(!Marked(Get<QValidatedLineEdit>(&row, "payTo")));
        QVERIFY(!Marked(SpinOf(row, "payAmount")));
    }

    // A typed payment read back with every field, and the message row shown
    // only for a message.
    void typedRoundTrip()
    {
        SendCoinsEntry row;
        row.setModel(model.get());
        // isVisible() is true only for a widget whose ancestors are shown too, so the checks on
        // the message row need the row on screen.
        row.show();
        // Digits down to the last place, so that a loss in the way through the field's text would
        // show.
        SendCoinsRecipient in(foreignAddress, "rent", 12345678, "March");
        in.nCoinType = 1;
        row.setValue(in);
        QVERIFY(Get<QLabel>(&row, "messageLabel")->isVisible());
        QVERIFY(Get<QLabel>(&row, "messageTextLabel")->isVisible());
        SendCoinsRecipient out = row.value();
        QCOMPARE(out.address, in.address);
        QCOMPARE(out.label, in.label);
        QCOMPARE(out.amount, in.amount);
        QCOMPARE(out.message, in.message);
        QCOMPARE(out.nCoinType, 1);
        QVERIFY(!out.paymentRequest.isInitialized());

        // What the user types is what value() reads.
        Get<QLineEdit>(&row, "addAsLabel")->setText("new label");
        TypeAmount(row, "2");
        out = row.value();
        QCOMPARE(out.label, QString("new label"));
        QCOMPARE(out.amount, 2 * COIN);

        // Loads over the edited row. The old message and the typed "new label" must both go; this
        // address has no entry in the book that could fill the label again.
        row.setValue(SendCoinsRecipient(foreignAddress, "", COIN, ""));
        QVERIFY(!Get<QLabel>(&row, "messageLabel")->isVisible());
        QVERIFY(!Get<QLabel>(&row, "messageTextLabel")->isVisible());
        QCOMPARE(row.value().message, QString());
        QCOMPARE(row.value().label, QString());
    }

    // Labels from the address book: loading a recipient and typing an
    // address, with the label field already holding a text.
    void labels_data()
    {
        // True loads the recipient with setValue, false types the address key by key; label is
        // used only when loading.
        QTest::addColumn<bool>("load");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shown");

        QTest::newRow("load, empty label, in the book") << true << "old" << bookAddress << "" << "bob";
        QTest::newRow("load, own label, in the book") << true << "old" << bookAddress << "mine" << "mine";
        QTest::newRow("load, empty label, not in the book") << true << "old" << foreignAddress << "" << "";
        QTest::newRow("load, own label, not in the book") << true << "old" << foreignAddress << "mine" << "mine";
        // The address field already holds this address, so its text does not change and no
        // textChanged signal comes. The label must still go from "old" to "carol".
        QTest::newRow("load the shown address again") << true << "old" << otherAddress << "" << "carol";
        QTest::newRow("type, in the book") << false << "old" << bookAddress << "" << "bob";
        // Unlike loading, typing an address without an entry keeps the label the user wrote.
        QTest::newRow("type, not in the book") << false << "old" << foreignAddress << "" << "old";
        QTest::newRow("type, part of a book address") << false << "old" << bookAddress.left(10) << "" << "old";
    }
    void labels()
    {
        QFETCH(bool, load);
        QFETCH(QString, before);
        QFETCH(QString, address);
        QFETCH(QString, label);
        QFETCH(QString, shown);

        SendCoinsEntry row;
        row.setModel(model.get());
        QValidatedLineEdit* payTo = Get<QValidatedLineEdit>(&row, "payTo");
        QLineEdit* addAsLabel = Get<QLineEdit>(&row, "addAsLabel");
        payTo->setText(otherAddress);
        // Set after the address, because an address from the book can fill this field itself and
        // would overwrite the text.
        addAsLabel->setText(before);
        if (load) {
            row.setValue(SendCoinsRecipient(address, label, COIN, ""));
        } else {
            // Keys are added to what the field holds, so the earlier address has to go first.
            payTo->clear();
            QTest::keyClicks(payTo, address);
        }
        QCOMPARE(addAsLabel->text(), shown);
    }

    // There is no address table to ask, so typing a book address must leave the label empty and do
    // no harm.
    void labelsWithoutModel()
    {
        SendCoinsEntry row;
        QTest::keyClicks(Get<QValidatedLineEdit>(&row, "payTo"), bookAddress);
        QCOMPARE(Get<QLineEdit>(&row, "addAsLabel")->text(), QString());
    }

    // The address alone decides: a label and an amount still count as empty, while a single "x",
    // valid or not, does not.
    void isEmpty()
    {
        SendCoinsEntry row;
        row.setModel(model.get());
        QVERIFY(row.isEmpty());
        Get<QLineEdit>(&row, "addAsLabel")->setText("label");
        TypeAmount(row, "1");
        QVERIFY(row.isEmpty());
        Get<QValidatedLineEdit>(&row, "payTo")->setText("x");
        QVERIFY(!row.isEmpty());
        row.clear();
        QVERIFY(row.isEmpty());
    }

    void pasteButton()
    {
        SendCoinsEntry row;
        row.setModel(model.get());
        QApplication::clipboard()->setText(bookAddress);
        Get<QToolButton>(&row, "pasteButton")->click();
        QCOMPARE(Get<QValidatedLineEdit>(&row, "payTo")->text(), bookAddress);
        // A pasted address gets its label from the book just as a typed one does.
        QCOMPARE(Get<QLineEdit>(&row, "addAsLabel")->text(), QString("bob"));
    }

    void addressBookButton()
    {
        SendCoinsEntry row;
        row.setModel(model.get());
        QString title;
        {
            // Set up before the click, which returns only after the dialog has closed. The title
            // is kept for later because a failed QCOMPARE in here would leave just the lambda,
            // with the dialog still open.
            const ModalAnswer<AddressBookPage> choose([&](AddressBookPage* book) {
                title = book->windowTitle();
                QTableView* table = Get<QTableView>(book, "tableView");
                // The row is searched by its address, so the test does not depend on the table's
                // sort order.
                for (int i = 0; i < table->model()->rowCount(); i++)
                    if (table->model()->index(i, AddressTableModel::Address).data().toString() == otherAddress)
                        table->selectRow(i);
                book->accept();
            });
            Get<QToolButton>(&row, "addressBookButton")->click();
        }
        QCOMPARE(title, QString("Choose the address to send coins to"));
        QCOMPARE(Get<QValidatedLineEdit>(&row, "payTo")->text(), otherAddress);
        QCOMPARE(Get<QLineEdit>(&row, "addAsLabel")->text(), QString("carol"));
        // focusWidget() of the row gives the child that last asked for focus, so this works
        // although the row is never shown.
        QCOMPARE(row.focusWidget(), SpinOf(row, "payAmount"));

        // Cancelled: the address stays.
        {
            const ModalAnswer<AddressBookPage> cancel([](AddressBookPage* book) { book->reject(); });
            Get<QToolButton>(&row, "addressBookButton")->click();
            // Proves that the dialog opened; without it, an unchanged address would also pass if
            // the button did nothing.
            QVERIFY(cancel.answered());
        }
        QCOMPARE(Get<QValidatedLineEdit>(&row, "payTo")->text(), otherAddress);
    }

    // The click must return with no dialog opened, as there is no address table to choose from.
    void addressBookButtonWithoutModel()
    {
        SendCoinsEntry row;
        Get<QToolButton>(&row, "addressBookButton")->click();
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(Get<QValidatedLineEdit>(&row, "payTo")->text(), QString());
    }

    void deleteButtons()
    {
        SendCoinsEntry row;
        // The spy stores the signal's argument as a QVariant, so the pointer type has to be known
        // before the spy is made.
        qRegisterMetaType<SendCoinsEntry*>();
        QSignalSpy spy(&row, &SendCoinsEntry::removeEntry);
        for (const char* name : {"deleteButton", "deleteButton_is", "deleteButton_s"})
            Get<QToolButton>(&row, name)->click();
        // One signal from each page's button. The row only asks to be removed and does not delete
        // itself, or the second click would use a dead object.
        QCOMPARE(spy.count(), 3);
        for (const QList<QVariant>& args : spy)
            QCOMPARE(args.at(0).value<SendCoinsEntry*>(), &row);
    }

    void payAmountChanged()
    {
        SendCoinsEntry row;
        QSignalSpy spy(&row, &SendCoinsEntry::payAmountChanged);
        TypeAmount(row, "1");
        // One edit may emit more than once, since TypeAmount sends both a text change and an edit
        // signal.
        QVERIFY(spy.count() >= 1);
    }

    // A unit change reaches the three amount fields, and clear() leaves
    // them in the chosen unit.
    void displayUnit()
    {
        SendCoinsEntry row;
        row.setModel(model.get());
        row.setValue(SendCoinsRecipient(foreignAddress, "", COIN, ""));
        // setValue filled only the typed page's field, so the two request pages get the same
        // amount by hand.
        Get<GorvaneAmountField>(&row, "payAmount_is")->setValue(COIN);
        Get<GorvaneAmountField>(&row, "payAmount_s")->setValue(COIN);

        options->setDisplayUnit(GorvaneUnits::mKLQ);
        const QString milli = GorvaneUnits::formatAmount(GorvaneUnits::mKLQ, COIN, false, GorvaneUnits::SeparatorsAlways);
        for (const char* name : {"payAmount", "payAmount_is", "payAmount_s"})
            QCOMPARE(AmountText(row, name), milli);

        row.clear();
        TypeAmount(row, "5");
        // "5" is read in thousandths here. Had clear() put the field back to KLQ, the result would
        // be 5 * COIN.
        QCOMPARE(row.value().amount, 5 * COIN / 1000);
        // The options object is shared by all tests in this class, so the unit is put back.
        options->setDisplayUnit(GorvaneUnits::KLQ);
    }

    // Tab runs address, label, amount and its unit, address book, paste,
    // delete, after the widget given; the delete button is returned.
    void tabChain()
    {
        QWidget window;
        QLineEdit* before = new QLineEdit(&window);
        SendCoinsEntry* row = new SendCoinsEntry(&window);
        QVBoxLayout* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(row);
        QCOMPARE(row->setupTabChain(before), Get<QWidget>(row, "deleteButton"));
        window.show();
        // Key focus exists only in an active window; without this and the wait, focusWidget()
        // could be null in the loop.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus();

        const QList<QWidget*> expected = {Get<QWidget>(row, "payTo"), Get<QWidget>(row, "addAsLabel"),
                                          SpinOf(*row, "payAmount"),
                                          Get<GorvaneAmountField>(row, "payAmount")->findChild<QComboBox*>(),
                                          Get<QWidget>(row, "addressBookButton"), Get<QWidget>(row, "pasteButton"),
                                          Get<QWidget>(row, "deleteButton")};
        for (QWidget* next : expected) {
            // Sent to the widget that has focus now, so each step starts where the last one ended
            // and one wrong stop fails at once.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            // A compound widget such as the spin box may hand focus to a line edit inside it, so a
            // focused child counts as well.
            QVERIFY2(focus == next || next->isAncestorOf(focus), qPrintable(focus ? focus->objectName() : "none"));
        }
    }
};

// Makes the application object and runs the private slots in the order they are declared; a slot
// ending in _data supplies the rows for the one of the same name.
QTEST_MAIN(SendCoinsEntryTests)
#include <sendcoinsentry_tests.moc>
