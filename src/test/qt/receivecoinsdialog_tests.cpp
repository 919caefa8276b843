// The receive page and the request window: a request opens a window titled
// after it with a 300 x 300 QR code of its payment URI, saves a 256 x 256
// image that decodes back to that URI, escapes outside text in the summary,
// refuses URIs over 255 characters; the page reuses addresses, shows,
// removes and copies history rows and answers Return and Escape.
#include "qt/receivecoinsdialog.h"
#include "qt/addressbookpage.h"
#include "qt/addresstablemodel.h"
#include "qt/gorvaneamountfield.h"
#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "qt/receiverequestdialog.h"
#include "qt/recentrequeststablemodel.h"
#include "test/qt/util/receive_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

namespace
{
template <typename T>
T* Child(QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(name);
    if (!child) qFatal("no widget %s", name);
    return child;
}

// Answers the next file dialog with the name, typed as a user does.
void AnswerFileDialog(const QString& name)
{
    QTimer* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, name]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            QFileDialog* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            if (QLineEdit* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText(name);
            QMetaObject::invokeMethod(dialog, "accept");
            timer->stop();
            timer->deleteLater();
            return;
        }
    });
    timer->start(10);
}

// Picks the row of the address in the next address book dialog.
void AnswerAddressBook(const QString& address)
{
    QTimer::singleShot(50, [address]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            AddressBookPage* book = qobject_cast<AddressBookPage*>(w);
            if (!book || !book->isVisible()) continue;
            QTableView* table = book->findChild<QTableView*>("tableView");
            for (int row = 0; row < table->model()->rowCount(); row++)
                if (table->model()->index(row, AddressTableModel::Address).data().toString() == address)
                    table->selectRow(row);
            book->accept();
            return;
        }
    });
}

// The page with a chooser of reused addresses that the test sets.
class TestReceivePage : public ReceiveCoinsDialog
{
public:
    QString chosen;
    int nChoices = 0;
    bool fUseBook = false;

protected:
    QString chooseReceivingAddress() override
    {
        nChoices++;
        return fUseBook ? ReceiveCoinsDialog::chooseReceivingAddress() : chosen;
    }
};

SendCoinsRecipient RecipientWithMessage(const QString& address, int nLength)
{
    return SendCoinsRecipient(address, "", 0, QString(nLength, 'm'));
}
} // namespace

class ReceiveCoinsDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReceiveFixture> f;
    // The wallet view holds the page inside itself: it is no window of its own.
    std::unique_ptr<QWidget> view;
    TestReceivePage* page = nullptr;

    QList<ReceiveRequestDialog*> RequestWindows() const { return page->findChildren<ReceiveRequestDialog*>(); }
    void CloseRequestWindows()
    {
        for (ReceiveRequestDialog* dialog : RequestWindows())
            dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString NewAddress(const QString& label)
    {
        return f->walletModel->addressTableModel()->insertAddress(AddressTableModel::ReceivingTag, label, "");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("receivecoinsdialog");
    }
    void init()
    {
        QSettings().clear();
        f = std::make_unique<ReceiveFixture>();
        view = std::make_unique<QWidget>();
        page = new TestReceivePage;
        page->setParent(view.get());
        page->setModel(f->walletModel.get());
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void cleanup()
    {
        view.reset();
        f.reset();
    }

    // A new request: a fresh address in the book under the label, a window
    // titled after the label with a 300 x 300 code, the form cleared, row 0
    // of the history. Its saved image is 256 x 256, has the process umask's
    // mode and decodes to the payment URI.
    void requestWindowAndSavedImage()
    {
        Child<QLineEdit>(page, "reqLabel")->setText("<b>Shop&co</b>");
        Child<GorvaneAmountField>(page, "reqAmount")->setValue(150000000);
        Child<QLineEdit>(page, "reqMessage")->setText("for the \"chair\"");
        QTest::mouseClick(Child<QPushButton>(page, "receiveButton"), Qt::LeftButton);

        QCOMPARE(RequestWindows().size(), 1);
        ReceiveRequestDialog* dialog = RequestWindows().at(0);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(dialog->windowTitle(), QString("Request payment to <b>Shop&co</b>"));
        QRImageWidget* qr = Child<QRImageWidget>(dialog, "lblQRCode");
        QCOMPARE(qr->pixmap(Qt::ReturnByValue).size(), QSize(300, 300));
        QVERIFY(Child<QPushButton>(dialog, "btnSaveAs")->isEnabled());

        QCOMPARE(f->requests->rowCount(), 1);
        const SendCoinsRecipient request = f->requests->entryAt(0).recipient;
        QCOMPARE(request.label, QString("<b>Shop&co</b>"));
        QCOMPARE(request.amount, CAmount(150000000));
        QCOMPARE(request.message, QString("for the \"chair\""));
        {
            LOCK(f->wallet.wallet->cs_wallet);
            const CAddressBookData& book = f->wallet.wallet->mapAddressBook.at(CGorvaneAddress(request.address.toStdString()).Get());
            QCOMPARE(book.name, std::string("<b>Shop&co</b>"));
            QCOMPARE(book.purpose, std::string("receive"));
        }
        QVERIFY(Child<QLineEdit>(page, "reqLabel")->text().isEmpty());
        QVERIFY(Child<QLineEdit>(page, "reqMessage")->text().isEmpty());
        QCOMPARE(Child<GorvaneAmountField>(page, "reqAmount")->value(), CAmount(0));

        // Outside text shows as it is, never as markup.
        const QString uri = GUIUtil::formatPaymentUri(request);
        const QString summary = Child<QTextEdit>(dialog, "outUri")->toPlainText();
        QVERIFY2(summary.contains("<b>Shop&co</b>"), qPrintable(summary));
        QVERIFY2(summary.contains("Message: for the \"chair\""), qPrintable(summary));
        QVERIFY(summary.contains("Amount: 1.50000000 " + GorvaneUnits::unitName(GorvaneUnits::KLQ)));
        QVERIFY(Child<QTextEdit>(dialog, "outUri")->toHtml().contains("href=\"" + uri.toHtmlEscaped() + "\""));

        QTest::mouseClick(Child<QPushButton>(dialog, "btnCopyURI"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), uri);
        QTest::mouseClick(Child<QPushButton>(dialog, "btnCopyAddress"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), request.address);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const mode_t savedMask = ::umask(027);
        AnswerFileDialog(dir.filePath("request"));
        QTest::mouseClick(Child<QPushButton>(dialog, "btnSaveAs"), Qt::LeftButton);
        ::umask(savedMask);
        const QString path = dir.filePath("request.png");
        QImage saved(path);
        QCOMPARE(saved.size(), QSize(256, 256));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0640);

        QProcess zbar;
        zbar.start("zbarimg", {"--quiet", "--raw", path});
        QVERIFY2(zbar.waitForFinished(30000), "zbarimg (zbar-tools) must be installed");
        QCOMPARE(zbar.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), uri);

        // A new display unit rewrites the amount line.
        f->options->setDisplayUnit(GorvaneUnits::mKLQ);
        const QString newSummary = Child<QTextEdit>(dialog, "outUri")->toPlainText();
        QVERIFY2(newSummary.contains("Amount: 1500.00000 " + GorvaneUnits::unitName(GorvaneUnits::mKLQ)),
                 qPrintable(newSummary));
        CloseRequestWindows();
        QVERIFY(RequestWindows().isEmpty());
    }

    // 255 characters are encoded; 256 give the too-long text, no image to
    // save, copy or drag, and the rest of the window still works.
    void uriLengthLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("encoded");
        QTest::newRow("255") << 255 << true;
        QTest::newRow("256") << 256 << false;
    }
    void uriLengthLimit()
    {
        QFETCH(int, length);
        QFETCH(bool, encoded);
        const QString address = NewAddress("");
        const int nBase = GUIUtil::formatPaymentUri(RecipientWithMessage(address, 0)).length() + int(strlen("?message="));
        const SendCoinsRecipient recipient = RecipientWithMessage(address, length - nBase);
        QCOMPARE(GUIUtil::formatPaymentUri(recipient).length(), length);

        ReceiveRequestDialog dialog;
        dialog.setOptionsModel(f->options.get());
        dialog.setRecipient(recipient);
        QCOMPARE(dialog.windowTitle(), "Request payment to " + address);
        QRImageWidget* qr = Child<QRImageWidget>(&dialog, "lblQRCode");
        QCOMPARE(Child<QPushButton>(&dialog, "btnSaveAs")->isEnabled(), encoded);
        QCOMPARE(qr->imageForExport().isNull(), !encoded);
        if (encoded) {
            QCOMPARE(qr->pixmap(Qt::ReturnByValue).size(), QSize(300, 300));
            QCOMPARE(qr->imageForExport().size(), QSize(256, 256));
        } else {
            QCOMPARE(qr->text(), QString("Resulting URI too long, try to reduce the text for label / message."));
            QApplication::clipboard()->clear();
            qr->copyImage();
            QVERIFY(QApplication::clipboard()->image().isNull());
        }
        QVERIFY(!Child<QTextEdit>(&dialog, "outUri")->toPlainText().contains("Amount"));
        QTest::mouseClick(Child<QPushButton>(&dialog, "btnCopyURI"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), GUIUtil::formatPaymentUri(recipient));
    }

    // A reused address keeps a typed label, else takes the book's; the
    // book stays as it was; a cancelled choice changes nothing.
    void reuseAddress()
    {
        const QString address = NewAddress("book label");
        Child<QCheckBox>(page, "reuseAddress")->setChecked(true);
        Child<QLineEdit>(page, "reqLabel")->setText("typed");
        QTest::mouseClick(Child<QPushButton>(page, "receiveButton"), Qt::LeftButton);
        QCOMPARE(page->nChoices, 1);
        QCOMPARE(f->requests->rowCount(), 0);
        QCOMPARE(Child<QLineEdit>(page, "reqLabel")->text(), QString("typed"));
        QVERIFY(Child<QCheckBox>(page, "reuseAddress")->isChecked());

        page->chosen = address;
        QTest::mouseClick(Child<QPushButton>(page, "receiveButton"), Qt::LeftButton);
        QCOMPARE(f->requests->entryAt(0).recipient.address, address);
        QCOMPARE(f->requests->entryAt(0).recipient.label, QString("typed"));
        QVERIFY(!Child<QCheckBox>(page, "reuseAddress")->isChecked());

        Child<QCheckBox>(page, "reuseAddress")->setChecked(true);
        QTest::mouseClick(Child<QPushButton>(page, "receiveButton"), Qt::LeftButton);
        QCOMPARE(f->requests->rowCount(), 2);
        QCOMPARE(f->requests->entryAt(0).recipient.label, QString("book label"));
        QCOMPARE(f->walletModel->addressTableModel()->labelOf(address), QString("book label"));

        // The choice itself comes from the receiving side of the book.
        NewAddress("other");
        page->fUseBook = true;
        Child<QCheckBox>(page, "reuseAddress")->setChecked(true);
        AnswerAddressBook(address);
        QTest::mouseClick(Child<QPushButton>(page, "receiveButton"), Qt::LeftButton);
        QCOMPARE(f->requests->rowCount(), 3);
        QCOMPARE(f->requests->entryAt(0).recipient.address, address);
        CloseRequestWindows();
    }

    // Show and Remove follow the selection; three adjacent rows go at once;
    // a copied empty label is empty text; Show opens one window a row.
    void historyButtonsAndCopy()
    {
        for (const char* label : {"", "two", "three", "four"})
            f->requests->storeNewRequest(SendCoinsRecipient(NewAddress(label), label, 0, ""));
        QTableView* table = Child<QTableView>(page, "recentRequestsView");
        QPushButton* show = Child<QPushButton>(page, "showRequestButton");
        QPushButton* remove = Child<QPushButton>(page, "removeRequestButton");
        QVERIFY(!show->isEnabled() && !remove->isEnabled());

        table->selectRow(3);
        QVERIFY(show->isEnabled() && remove->isEnabled());
        QApplication::clipboard()->setText("old");
        QMetaObject::invokeMethod(page, "copyLabel");
        QCOMPARE(QApplication::clipboard()->text(), QString());

        const QItemSelection rows(f->requests->index(0, 0), f->requests->index(2, 3));
        table->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QTest::mouseClick(show, Qt::LeftButton);
        QCOMPARE(RequestWindows().size(), 3);
        CloseRequestWindows();
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(f->requests->rowCount(), 1);
        QCOMPARE(f->requests->entryAt(0).recipient.label, QString());
        QVERIFY(!show->isEnabled() && !remove->isEnabled());
    }

    // Return in a field of the form makes a request, the keypad's Enter
    // does not, Escape clears the form and the page stays.
    void keys()
    {
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QLineEdit* message = Child<QLineEdit>(page, "reqMessage");
        message->setFocus();
        message->setText("by key");
        QTest::keyClick(message, Qt::Key_Enter);
        QCOMPARE(f->requests->rowCount(), 0);
        QTest::keyClick(message, Qt::Key_Return);
        QCOMPARE(f->requests->rowCount(), 1);
        QCOMPARE(f->requests->entryAt(0).recipient.message, QString("by key"));
        CloseRequestWindows();

        message->setText("dropped");
        Child<QCheckBox>(page, "reuseAddress")->setChecked(true);
        QTest::keyClick(message, Qt::Key_Escape);
        QVERIFY(message->text().isEmpty());
        QVERIFY(!Child<QCheckBox>(page, "reuseAddress")->isChecked());
        QVERIFY(page->isVisible());
    }
};

QTEST_MAIN(ReceiveCoinsDialogTests)
#include <receivecoinsdialog_tests.moc>
