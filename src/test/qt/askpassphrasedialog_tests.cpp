// The passphrase dialog on a regression-test wallet: which fields enable OK
// in each mode, the length limit, the Caps Lock warning, the encryption
// question before the mismatch box, unlocking (with the staking-only box
// ticked for a wallet unlocked for staking only), changing the passphrase,
// wrong passphrases that keep the dialog open, a wallet without its master
// key that refuses every passphrase and says why, decryption that always
// fails, and edits that are emptied after a successful call and however the
// dialog closes, overwritten first so that undo brings no typing back.
// Message boxes are answered from single-shot timers.
#include "qt/askpassphrasedialog.h"

#include "qt/walletmodel.h"
#include "test/qt/util/undo.h"
#include "test/qt/util/walletmodel_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace
{
using Dialog = AskPassphraseDialog;

const QString PASS = WalletModelFixture::Passphrase();

// Answers the message boxes that open, one after the other, with the given
// buttons, noting the icon, title and text of each. It looks for the next
// box from a single-shot timer, for at most two seconds per box.
class BoxAnswers : public QObject
{
public:
    explicit BoxAnswers(QList<QMessageBox::StandardButton> answersIn) : answers(std::move(answersIn)) { arm(); }

    struct Box {
        QMessageBox::Icon icon;
        QString title, text;
    };
    QList<Box> seen;

private:
    QList<QMessageBox::StandardButton> answers;
    int nTries = 0;

    void arm()
    {
        if (!answers.isEmpty()) QTimer::singleShot(10, this, [this] { answer(); });
    }
    void answer()
    {
        QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (++nTries < 200) QTimer::singleShot(10, this, [this] { answer(); });
            return;
        }
        nTries = 0;
        seen.append({box->icon(), box->windowTitle(), box->text()});
        box->button(answers.takeFirst())->click();
        arm();
    }
};

QLineEdit* Edit(Dialog& d, int n) { return d.findChild<QLineEdit*>(QString("passEdit%1").arg(n)); }
QPushButton* OkButton(Dialog& d) { return d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok); }
QCheckBox* StakingBox(Dialog& d) { return d.findChild<QCheckBox*>("stakingCheckBox"); }
QString CapsText(Dialog& d) { return d.findChild<QLabel*>("capsLabel")->text(); }

void Fill(Dialog& d, const QString& old, const QString& new1, const QString& new2)
{
    Edit(d, 1)->setText(old);
    Edit(d, 2)->setText(new1);
    Edit(d, 3)->setText(new2);
}

bool EditsEmpty(Dialog& d)
{
    return Edit(d, 1)->text().isEmpty() && Edit(d, 2)->text().isEmpty() && Edit(d, 3)->text().isEmpty();
}

QString Titles(const BoxAnswers& boxes)
{
    QStringList titles;
    for (const BoxAnswers::Box& box : boxes.seen)
        titles << box.title;
    return titles.join(",");
}
} // namespace

class AskPassphraseDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<WalletModelFixture> fixture;
    std::unique_ptr<WalletModel> model;

    // The fixture's wallet, encrypted and unlocked as asked, behind a model.
    void MakeWallet(WalletCryptState state)
    {
        if (state != Unencrypted) fixture->Encrypt();
        if (state == Unlocked) QVERIFY(fixture->Unlock(false));
        if (state == UnlockedForStakingOnly) QVERIFY(fixture->Unlock(true));
        model = std::make_unique<WalletModel>(fixture->wallet.get(), nullptr);
        QCOMPARE(int(model->encryptionState()), int(state));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("askpassphrasedialog");
    }
    void init()
    {
        QSettings().clear();
        fixture = std::make_unique<WalletModelFixture>();
    }
    void cleanup()
    {
        model.reset();
        fixture.reset();
    }

    void okFollowsTheModesFields()
    {
        MakeWallet(Unencrypted);
        struct Case {
            Dialog::Mode mode;
            QString title;
            QString shownEdits;  // which of the three edits are shown
            QString neededEdits; // the edits that must be filled for OK
            bool stakingShown;
        };
        const QList<Case> cases = {
            {Dialog::Encrypt, "Encrypt wallet", "23", "23", false},
            {Dialog::UnlockWithStakingOption, "Unlock wallet", "1", "1", true},
            {Dialog::Unlock, "Unlock wallet", "1", "1", false},
            {Dialog::ChangePassphrase, "Change passphrase", "123", "123", false},
            {Dialog::Decrypt, "Decrypt wallet", "1", "1", false},
        };
        for (const Case& c : cases) {
            Dialog d(c.mode, nullptr, model.get());
            d.show();
            const QByteArray name = c.title.toUtf8() + " mode " + QByteArray::number(c.mode);
            QVERIFY2(d.windowTitle() == c.title, name);
            QVERIFY2(StakingBox(d)->isVisible() == c.stakingShown, name);
            for (int n = 1; n <= 3; n++)
                QVERIFY2(Edit(d, n)->isVisible() == c.shownEdits.contains(QString::number(n)), name);
            QVERIFY2(!OkButton(d)->isEnabled(), name);
            // OK comes on with the last needed field and goes off with any
            // one of them; the other fields do not count.
            for (int n = 1; n <= 3; n++)
                if (!c.neededEdits.contains(QString::number(n))) Edit(d, n)->setText("ignored");
            QVERIFY2(!OkButton(d)->isEnabled(), name);
            for (const QChar n : c.neededEdits)
                Edit(d, n.digitValue())->setText("x");
            QVERIFY2(OkButton(d)->isEnabled(), name);
            for (const QChar n : c.neededEdits) {
                Edit(d, n.digitValue())->clear();
                QVERIFY2(!OkButton(d)->isEnabled(), name);
                Edit(d, n.digitValue())->setText("x");
            }
        }
    }

    // Return in any shown edit presses OK once the fields are filled.
    void returnPressesOk()
    {
        const struct {
            Dialog::Mode mode;
            QList<int> edits;
        } cases[] = {{Dialog::Encrypt, {2, 3}}, {Dialog::ChangePassphrase, {1, 2, 3}}, {Dialog::Unlock, {1}}};
        for (const auto& c : cases) {
            for (int nFocus : c.edits) {
                // No model: OK is pressed, but does nothing.
                Dialog d(c.mode, nullptr, nullptr);
                d.show();
                QVERIFY(QTest::qWaitForWindowActive(&d));
                for (int n : c.edits)
                    Edit(d, n)->setText("x");
                QSignalSpy clicks(OkButton(d), &QPushButton::clicked);
                Edit(d, nFocus)->setFocus();
                // Through the window, as the platform delivers keys.
                QTest::keyClick(d.windowHandle(), Qt::Key_Return);
                QVERIFY2(clicks.count() == 1, qPrintable(QString("mode %1, edit %2").arg(c.mode).arg(nFocus)));
            }
        }
    }

    void lengthLimitAndCapsLockWarning()
    {
        MakeWallet(Unencrypted);
        Dialog d(Dialog::ChangePassphrase, nullptr, model.get());
        d.show();
        for (int n = 1; n <= 3; n++) {
            QLineEdit* edit = Edit(d, n);
            edit->setText(QString(Dialog::PassphraseMaxLength, 'p'));
            edit->end(false);
            QTest::keyClick(edit, 'q');
            QCOMPARE(edit->text(), QString(Dialog::PassphraseMaxLength, 'p'));
            edit->setText(QString(Dialog::PassphraseMaxLength + 100, 'r'));
            QCOMPARE(edit->text().size(), Dialog::PassphraseMaxLength);
            edit->clear();
        }

        const QString warning = "Warning: The Caps Lock key is on!";
        QLineEdit* edit = Edit(d, 2);
        QCOMPARE(CapsText(d), QString());
        QTest::keyClick(edit, 'A'); // capital without Shift
        QCOMPARE(CapsText(d), warning);
        QTest::keyClick(edit, '7'); // digits say nothing
        QCOMPARE(CapsText(d), warning);
        QTest::keyClick(edit, 'a'); // small without Shift
        QCOMPARE(CapsText(d), QString());
        QTest::keyClick(edit, 'a', Qt::ShiftModifier); // small with Shift
        QCOMPARE(CapsText(d), warning);
        QTest::keyClick(edit, 'A', Qt::ShiftModifier); // capital with Shift
        QCOMPARE(CapsText(d), QString());
        // The Caps Lock key itself, reaching the dialog, flips the belief.
        QTest::keyClick(&d, Qt::Key_CapsLock);
        QCOMPARE(CapsText(d), warning);
        QTest::keyClick(&d, Qt::Key_CapsLock);
        QCOMPARE(CapsText(d), QString());
    }

    void encryptionAsksBeforeTheMismatchBox()
    {
        MakeWallet(Unencrypted);
        {
            Dialog d(Dialog::Encrypt, nullptr, model.get());
            d.show();
            Fill(d, "", PASS, PASS + "!");
            BoxAnswers boxes({QMessageBox::Yes, QMessageBox::Ok});
            OkButton(d)->click();
            QCOMPARE(Titles(boxes), QString("Confirm wallet encryption,Wallet encryption failed"));
            QCOMPARE(boxes.seen[0].icon, QMessageBox::Question);
            QVERIFY(boxes.seen[0].text.contains("<b>LOSE ALL OF YOUR KLQ</b>!<br><br>Are you sure"));
            QCOMPARE(boxes.seen[1].icon, QMessageBox::Critical);
            QCOMPARE(boxes.seen[1].text, QString("The supplied passphrases do not match."));
            // Still open, with the typing kept for a correction.
            QVERIFY(d.isVisible());
            QCOMPARE(Edit(d, 3)->text(), PASS + "!");
        }
        {
            Dialog d(Dialog::Encrypt, nullptr, model.get());
            d.show();
            Fill(d, "", PASS, PASS + "!");
            BoxAnswers boxes({QMessageBox::Cancel});
            OkButton(d)->click();
            QCOMPARE(Titles(boxes), QString("Confirm wallet encryption"));
            QVERIFY(!d.isVisible());
            QCOMPARE(d.result(), int(QDialog::Rejected));
            QVERIFY(EditsEmpty(d));
        }
        QCOMPARE(int(model->encryptionState()), int(Unencrypted));
    }

    void encryptionSucceedsAndQuits()
    {
        MakeWallet(Unencrypted);
        Dialog d(Dialog::Encrypt, nullptr, model.get());
        d.show();
        Fill(d, "", PASS, PASS);
        BoxAnswers boxes({QMessageBox::Yes, QMessageBox::Ok});
        OkButton(d)->click();
        QCOMPARE(Titles(boxes), QString("Confirm wallet encryption,Wallet encrypted"));
        QCOMPARE(boxes.seen[1].icon, QMessageBox::Warning);
        QVERIFY(boxes.seen[1].text.startsWith("<qt>KLQCOIN will close now"));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(EditsEmpty(d));
        QCOMPARE(int(model->encryptionState()), int(Locked));
        QVERIFY(fixture->Unlock(false));

        // The application was told to quit: a new event loop ends at once.
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, [&loop] { loop.exit(7); });
        QCOMPARE(loop.exec(), -1);
        // Clear the request for the tests that follow.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();

        // Nothing of the passphrase went into the settings.
        QSettings settings;
        for (const QString& key : settings.allKeys())
            QVERIFY2(!settings.value(key).toString().contains(PASS), qPrintable(key));
    }

    void unlockingForStakingOrFully()
    {
        MakeWallet(UnlockedForStakingOnly);
        Dialog d(Dialog::UnlockWithStakingOption, nullptr, model.get());
        d.show();
        QVERIFY(StakingBox(d)->isChecked());

        // Widening to a full unlock needs the right passphrase.
        StakingBox(d)->setChecked(false);
        Edit(d, 1)->setText("wrong");
        {
            BoxAnswers boxes({QMessageBox::Ok});
            OkButton(d)->click();
            QCOMPARE(Titles(boxes), QString("Wallet unlock failed"));
            QCOMPARE(boxes.seen[0].text, QString("The passphrase entered for the wallet decryption was incorrect."));
        }
        QVERIFY(d.isVisible());
        QCOMPARE(Edit(d, 1)->text(), QString("wrong"));
        QCOMPARE(int(model->encryptionState()), int(UnlockedForStakingOnly));

        Edit(d, 1)->setText(PASS);
        OkButton(d)->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(EditsEmpty(d));
        QCOMPARE(int(model->encryptionState()), int(Unlocked));

        // The plain unlock of a locked wallet passes the (hidden) box on.
        QVERIFY(model->setLocked(true));
        Dialog plain(Dialog::Unlock, nullptr, model.get());
        QVERIFY(!StakingBox(plain)->isChecked());
        Edit(plain, 1)->setText(PASS);
        OkButton(plain)->click();
        QCOMPARE(plain.result(), int(QDialog::Accepted));
        QCOMPARE(int(model->encryptionState()), int(Unlocked));
    }

    void changingThePassphrase()
    {
        MakeWallet(Locked);
        const QString newPass = "new " + PASS;
        Dialog d(Dialog::ChangePassphrase, nullptr, model.get());
        d.show();
        struct Attempt {
            QString old, new1, new2, text;
        };
        const QList<Attempt> refused = {
            {PASS, newPass, newPass + "x", "The supplied passphrases do not match."},
            {"wrong", newPass, newPass, "The passphrase entered for the wallet decryption was incorrect."},
        };
        for (const Attempt& a : refused) {
            Fill(d, a.old, a.new1, a.new2);
            BoxAnswers boxes({QMessageBox::Ok});
            OkButton(d)->click();
            QCOMPARE(Titles(boxes), QString("Wallet encryption failed"));
            QCOMPARE(boxes.seen[0].text, a.text);
            QVERIFY(d.isVisible());
            QCOMPARE(Edit(d, 1)->text(), a.old);
        }

        Fill(d, PASS, newPass, newPass);
        BoxAnswers boxes({QMessageBox::Ok});
        OkButton(d)->click();
        QCOMPARE(Titles(boxes), QString("Wallet encrypted"));
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Information);
        QCOMPARE(boxes.seen[0].text, QString("Wallet passphrase was successfully changed."));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(EditsEmpty(d));
        QCOMPARE(int(model->encryptionState()), int(Locked));
        QVERIFY(!fixture->Unlock(false));
        QVERIFY(model->setLocked(false, SecureString(newPass.toStdString())));
    }

    // A wallet whose file lost its master key refuses the right passphrase
    // as well as a wrong one, in the unlock and in the change: the box says
    // that the master key is missing, not that the passphrase was wrong.
    void aMissingMasterKeyIsNamed()
    {
        fixture->Encrypt();
        fixture->LoseMasterKey();
        model = std::make_unique<WalletModel>(fixture->wallet.get(), nullptr);
        const QString newPass = "new " + PASS;
        const QString missing = "The wallet's master key is missing: its keys cannot be decrypted without a backup "
                                "that holds the master key.";
        struct Attempt {
            Dialog::Mode mode;
            QString old, title;
        };
        const QList<Attempt> attempts = {
            {Dialog::UnlockWithStakingOption, PASS, "Wallet unlock failed"},
            {Dialog::Unlock, "wrong", "Wallet unlock failed"},
            {Dialog::ChangePassphrase, PASS, "Wallet encryption failed"},
            {Dialog::ChangePassphrase, "wrong", "Wallet encryption failed"},
        };
        for (const Attempt& a : attempts) {
            Dialog d(a.mode, nullptr, model.get());
            d.show();
            Fill(d, a.old, newPass, newPass);
            BoxAnswers boxes({QMessageBox::Ok});
            OkButton(d)->click();
            const QByteArray name = a.title.toUtf8() + " with " + a.old.toUtf8();
            QVERIFY2(Titles(boxes) == a.title, name);
            QVERIFY2(boxes.seen[0].icon == QMessageBox::Critical, name);
            QVERIFY2(boxes.seen[0].text == missing, qPrintable(boxes.seen[0].text));
            QVERIFY2(d.isVisible(), name);
            QVERIFY2(model->encryptionState() == Locked, name);
        }
    }

    void decryptionIsRefused()
    {
        MakeWallet(Locked);
        Dialog d(Dialog::Decrypt, nullptr, model.get());
        d.show();
        Edit(d, 1)->setText(PASS);
        BoxAnswers boxes({QMessageBox::Ok});
        OkButton(d)->click();
        QCOMPARE(Titles(boxes), QString("Wallet decryption failed"));
        QVERIFY(d.isVisible());
        QCOMPARE(int(model->encryptionState()), int(Locked));
    }

    void everyCloseEmptiesTheEdits()
    {
        MakeWallet(Locked);
        const QList<std::function<void(Dialog&)>> closes = {
            [](Dialog& d) { d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click(); },
            [](Dialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
            [](Dialog& d) { d.close(); },
        };
        const QStringList typed = {PASS, "second", "third"};
        for (const auto& close : closes) {
            Dialog d(Dialog::ChangePassphrase, nullptr, model.get());
            d.show();
            // Typed, so that the edits' undo history holds the passphrases.
            for (int n = 1; n <= 3; n++)
                QTest::keyClicks(Edit(d, n), typed[n - 1]);
            close(d);
            QVERIFY(!d.isVisible());
            QCOMPARE(d.result(), int(QDialog::Rejected));
            QVERIFY(EditsEmpty(d));
            // The typing was overwritten before the edits were emptied: undo
            // finds no passphrase.
            for (int n = 1; n <= 3; n++)
                QVERIFY2(!AfterUndo(Edit(d, n)).contains(typed[n - 1]), qPrintable(Edit(d, n)->text()));
        }

        // Without a wallet model OK does nothing.
        Dialog d(Dialog::Unlock, nullptr, nullptr);
        d.show();
        Edit(d, 1)->setText(PASS);
        OkButton(d)->click();
        QVERIFY(d.isVisible());
        QCOMPARE(Edit(d, 1)->text(), PASS);
    }
};

QTEST_MAIN(AskPassphraseDialogTests)
#include <askpassphrasedialog_tests.moc> // generated by moc
