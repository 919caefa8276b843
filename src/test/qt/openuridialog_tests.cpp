// OpenURIDialog: OK closes only on a payment URI, a bad text stays red, and
// a chosen request file becomes an "r=" URI.
#include "qt/openuridialog.h"
#include "qt/qvalidatedlineedit.h"

#include "consensus/chainparams.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

namespace
{
// Answers the file choice with a fixed path instead of a file dialog.
class TestOpenURIDialog : public OpenURIDialog
{
public:
    // The path is copied into chosen, so the caller's string need not outlive the constructor
    // call.
    explicit TestOpenURIDialog(const QString& chosenIn) : OpenURIDialog(nullptr), chosen(chosenIn) {}
    // Counts the choices asked for, so that a test can tell exactly one from none or a repeated
    // one.
    int asked = 0;

protected:
    // The select button is expected to reach this through virtual dispatch, so no native dialog
    // blocks the test run. An empty result stands for a choice that the user cancelled.
    QString chooseRequestFile() override
    {
        ++asked;
        return chosen;
    }

private:
    QString chosen;
};

// The lookup goes by object name and type together, so renaming the field or changing its class
// makes this return null; form() is the test that checks for that.
QValidatedLineEdit* uriEdit(QDialog& dialog)
{
    return dialog.findChild<QValidatedLineEdit*>("uriEdit");
}

void clickButton(QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    QDialogButtonBox* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
    // A failed QVERIFY returns from this helper alone. The test is marked as failed, but its body
    // goes on with the line after the call.
    QVERIFY(box && box->button(which));
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

void clickSelectFile(QDialog& dialog)
{
    QPushButton* button = dialog.findChild<QPushButton*>("selectFileButton");
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Compared character for character in okButton(), so another shade or another spacing fails the
// test.
const QString invalidStyle = "background:#FF8080";
} // namespace

class OpenURIDialogTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test function; the selected network is global and holds for the
    // tests that follow.
    void initTestCase() { SelectNetwork(CBaseChainParams::MAIN); }

    void form()
    {
        OpenURIDialog dialog(nullptr);
        QCOMPARE(dialog.objectName(), QString("OpenURIDialog"));
        QCOMPARE(dialog.windowTitle(), QString("Open URI"));
        QVERIFY(uriEdit(dialog));
        QCOMPARE(uriEdit(dialog)->placeholderText(), QString("klqcoin:"));
        QPushButton* button = dialog.findChild<QPushButton*>("selectFileButton");
        QVERIFY(button);
        QCOMPARE(button->toolTip(), QString("Select payment request file"));
        // Push buttons in a QDialog are auto-default unless told otherwise, and then Enter in the
        // text field could press the file button instead of OK.
        QVERIFY(!button->autoDefault());
    }

    // OK closes the dialog only on a payment URI; a bad text stays, red,
    // until it is edited.
    void okButton_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // Nothing is typed for this row, so OK has to mark a field red that was never touched.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("other scheme") << "othercoin:ADDR?amount=1" << false;
        QTest::newRow("no scheme") << "NR98Vxzf7xVB9L5mNpptbfKUXksb2h8HSp" << false;
        QTest::newRow("bad amount") << "klqcoin:ADDR?amount=abc" << false;
        QTest::newRow("unknown required") << "klqcoin:ADDR?req-foo=1" << false;
        QTest::newRow("address and amount") << "klqcoin:NR98Vxzf7xVB9L5mNpptbfKUXksb2h8HSp?amount=1" << true;
        // ADDR is no real address and the row still passes, so the dialog judges the form of the
        // URI and not the address. The rows refused above therefore fail for the reason they name.
        QTest::newRow("slashes, upper case") << "KLQCOIN://ADDR?label=x" << true;
        QTest::newRow("request only") << "klqcoin:?r=file%3A%2F%2F%2Ftmp%2Freq.bin" << true;
    }
    void okButton()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        OpenURIDialog dialog(nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The text goes in as single key events, the way a user enters it, instead of through
        // setText().
        QTest::keyClicks(uriEdit(dialog), text);
        clickButton(dialog, QDialogButtonBox::Ok);
        QCOMPARE(dialog.uriText(), text);
        QCOMPARE(dialog.isVisible(), !accepted);
        // A new QDialog already has the result Rejected, so for the bad rows this value alone
        // proves little; the visibility check before it shows that the dialog stayed open.
        QCOMPARE(dialog.result(), int(accepted ? QDialog::Accepted : QDialog::Rejected));
        if (accepted)
            return;
        QCOMPARE(uriEdit(dialog)->styleSheet(), invalidStyle);
        // Any edit clears the mark, even one that leaves the text bad: the empty row becomes "x",
        // which is still no payment URI.
        QTest::keyClick(uriEdit(dialog), Qt::Key_X);
        QCOMPARE(uriEdit(dialog)->styleSheet(), QString());
    }

    void cancelRejects()
    {
        OpenURIDialog dialog(nullptr);
        dialog.show();
        // The text would pass the check of OK, so the rejection can only come from the Cancel
        // button.
        QTest::keyClicks(uriEdit(dialog), "klqcoin:ADDR");
        clickButton(dialog, QDialogButtonBox::Cancel);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void chosenFileFillsRequestUri_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("uri");
        QTest::newRow("plain path") << "/tmp/req.bin" << "klqcoin:?r=file%3A%2F%2F%2Ftmp%2Freq.bin";
        // The percent sign is encoded twice: the file URL writes % as %25, and the query value
        // turns that into %2525. The ampersand and the equals sign become %26 and %3D, since left
        // bare they would split the query.
        QTest::newRow("space, percent, ampersand")
            << "/tmp/my req%&=.bin" << "klqcoin:?r=file%3A%2F%2F%2Ftmp%2Fmy%20req%2525%26%3D.bin";
    }
    void chosenFileFillsRequestUri()
    {
        QFETCH(QString, path);
        QFETCH(QString, uri);
        TestOpenURIDialog dialog(path);
        dialog.show();
        // Text typed beforehand shows that the choice replaces the content and does not append to
        // it.
        QTest::keyClicks(uriEdit(dialog), "old text");
        clickSelectFile(dialog);
        QCOMPARE(dialog.asked, 1);
        QCOMPARE(dialog.uriText(), uri);
        // The "r=" value names the chosen file again once decoded.
        const QString r = QUrlQuery(QUrl(dialog.uriText())).queryItemValue("r", QUrl::FullyDecoded);
        QCOMPARE(QUrl(r).toLocalFile(), path);
        // The URI that the dialog built itself has to pass its own check on OK.
        clickButton(dialog, QDialogButtonBox::Ok);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void cancelledChoiceKeepsText()
    {
        // Braces are needed here: with round brackets the line would declare a function. The null
        // string plays the cancelled choice.
        TestOpenURIDialog dialog{QString()};
        dialog.show();
        QTest::keyClicks(uriEdit(dialog), "klqcoin:ADDR");
        clickSelectFile(dialog);
        QCOMPARE(dialog.asked, 1);
        QCOMPARE(dialog.uriText(), QString("klqcoin:ADDR"));
    }
};

// Supplies main() with an application object. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(OpenURIDialogTests)
#include <openuridialog_tests.moc>
