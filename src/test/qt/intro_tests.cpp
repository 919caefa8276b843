// The data-directory chooser: when it asks and when not, what it stores and
// soft-sets, the checker's texts, and OK waiting for the checker's reply to
// the current text.
#include "qt/guiutil.h"
#include "qt/intro.h"

#include "util/util.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace
{
// Null when the dialog has no child named buttonBox; acceptIntro treats that the same as a button
// that is not ready yet.
QPushButton* okButton(QWidget& dialog)
{
    QDialogButtonBox* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
    return box ? box->button(QDialogButtonBox::Ok) : nullptr;
}

// A missing label yields a readable placeholder, so a renamed widget shows up as a failed text
// comparison that names it rather than as a null dereference.
QString label(QWidget& dialog, const char* name)
{
    QLabel* l = dialog.findChild<QLabel*>(name);
    return l ? l->text() : QString("(no label %1)").arg(name);
}

// An unstyled label returns an empty string, which several tests expect, so the placeholder keeps
// a missing label from passing as an unstyled one.
QString labelStyle(QWidget& dialog, const char* name)
{
    QLabel* l = dialog.findChild<QLabel*>(name);
    return l ? l->styleSheet() : QString("(no label %1)").arg(name);
}

// Answers the modal windows that chooseDataDirectory opens: each step gets
// the current modal widget and returns true once it has dealt with it.
class ModalDriver : public QObject
{
public:
    using Step = std::function<bool(QWidget*)>;
    // Construct the driver before calling chooseDataDirectory: that call blocks while a window is
    // open, and the timer started here keeps firing inside the window's own event loop.
    explicit ModalDriver(QList<Step> stepsIn) : steps(std::move(stepsIn))
    {
        connect(&timer, &QTimer::timeout, this, &ModalDriver::tick);
        timer.start(10);
    }
    // Counts windows that were dealt with; one whose step still returns false is not included yet.
    int modalsSeen = 0;
    QStringList kinds;

private:
    // Polls for the active modal window. A step that returns false stays at the head of the list
    // and is tried again on the next tick, which is how acceptIntro waits for OK to become
    // enabled.
    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // A queued reject may not have run by the next tick, so the window just handled is
        // skipped; otherwise it would use up the following step too. Only the latest window is
        // remembered, so a dialog that returns after an error box is handled again: Intro,
        // QMessageBox, Intro gives three entries.
        if (!modal || modal == last)
            return;
        if (steps.isEmpty()) {
            // Unexpected window: record it and get rid of it.
            kinds << modal->metaObject()->className();
            ++modalsSeen;
            last = modal;
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            return;
        }
        // The step must leave the window object alive, since its class name is read after the step
        // returns.
        if (steps.first()(modal)) {
            kinds << modal->metaObject()->className();
            ++modalsSeen;
            last = modal;
            steps.removeFirst();
        }
    }
    QTimer timer;
    QList<Step> steps;
    // Only compared, never dereferenced, so it may hold the address of a window that is already
    // gone.
    QWidget* last = nullptr;
};

// Clicks OK once the checker has answered.
bool acceptIntro(QWidget* modal)
{
    if (!qobject_cast<Intro*>(modal))
        return false;
    QPushButton* ok = okButton(*modal);
    if (!ok || !ok->isEnabled())
        return false;
    QTest::mouseClick(ok, Qt::LeftButton);
    return true;
}

// Does not look at the OK button, so it cancels even while the checker has yet to answer. The
// queued call lets the driver finish its bookkeeping before the dialog closes.
bool rejectIntro(QWidget* modal)
{
    if (!qobject_cast<Intro*>(modal))
        return false;
    QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    return true;
}

bool dismissErrorBox(QWidget* modal)
{
    QMessageBox* box = qobject_cast<QMessageBox*>(modal);
    if (!box)
        return false;
    QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
    return true;
}

// The fallback tells an absent key from a stored empty string.
QString storedDataDir()
{
    return QSettings().value("strDataDir", "(none)").toString();
}

// The fallback shows that nothing set the option, which is how the tests prove that no soft set
// took place.
QString datadirOption()
{
    return QString::fromStdString(GetOptionString("-datadir", "(unset)"));
}
} // namespace

// Tests share the temporary directory, the global option map and the persistent settings. init()
// resets the last two before each test, but files and directories stay, so each test that needs a
// missing path uses a name of its own.
class IntroTests : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;

    QString path(const QString& name) const { return tmp.path() + "/" + name; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // A default-constructed QSettings finds its store through these two names, so they must be
        // set before init() or any test touches the settings.
        QApplication::setOrganizationName("KLQcoin");
        QApplication::setApplicationName("KLQcoin-Qt");
        // Opening for writing creates an empty regular file, used as a path that exists but cannot
        // serve as a directory.
        QFile file(path("afile"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QDir().mkpath(path("existing")));
    }

    void init()
    {
        mapOptions.clear();
        QSettings().clear();
    }

    void datadirOptionShowsNothing()
    {
        // Three settings compete here: the explicit -datadir must win over both the request to
        // choose and a stored directory that does not exist.
        mapOptions["-datadir"] = path("given").toStdString();
        mapOptions["-choosedatadir"] = "1";
        QSettings().setValue("strDataDir", path("stored-missing"));
        // With no steps, an unexpected dialog is recorded and rejected, so the test fails instead
        // of blocking.
        ModalDriver driver({});
        QVERIFY(Intro::chooseDataDirectory());
        QCoreApplication::processEvents();
        QCOMPARE(driver.modalsSeen, 0);
        QCOMPARE(datadirOption(), path("given"));
        QCOMPARE(storedDataDir(), path("stored-missing"));
        QVERIFY(!QDir(path("stored-missing")).exists());
    }

    void existingStoredDirectoryIsSoftSet()
    {
        // A stored custom directory becomes -datadir; the default one does
        // not; neither asks.
        const QString defaultDir = Intro::defaultDataDirectory();
        QVERIFY(QDir().mkpath(defaultDir));
        const struct {
            QString stored;
            QString expected;
        } cases[] = {
            {path("existing"), path("existing")},
            {defaultDir, "(unset)"},
        };
        for (const auto& c : cases) {
            // Qt calls init() once per test function, not per loop pass. Without this call the
            // -datadir set by the first case would still be there when the second expects
            // "(unset)".
            init();
            QSettings().setValue("strDataDir", c.stored);
            ModalDriver driver({});
            QVERIFY(Intro::chooseDataDirectory());
            QCoreApplication::processEvents();
            QCOMPARE(driver.modalsSeen, 0);
            QCOMPARE(datadirOption(), c.expected);
            QCOMPARE(storedDataDir(), c.stored);
        }
        // No settings at all and the default exists: nothing to ask either.
        init();
        ModalDriver driver({});
        QVERIFY(Intro::chooseDataDirectory());
        QCOMPARE(driver.modalsSeen, 0);
        QCOMPARE(datadirOption(), QString("(unset)"));
        QVERIFY(QDir(defaultDir).removeRecursively());
    }

    void missingDirectoryAsksAndCreates()
    {
        // Neither "new" nor "new/deeper" exists, so accepting has to create the parent as well.
        const QString wanted = path("new/deeper");
        QSettings().setValue("strDataDir", wanted);
        ModalDriver driver({acceptIntro});
        // The result is kept and checked after the window list, so a wrong sequence of dialogs is
        // reported by name before a bare false.
        const bool chosen = Intro::chooseDataDirectory();
        QCOMPARE(driver.kinds, QStringList{"Intro"});
        QVERIFY(chosen);
        QVERIFY(QDir(wanted).exists());
        QCOMPARE(storedDataDir(), wanted);
        QCOMPARE(datadirOption(), wanted);
    }

    void chooseDataDirOptionAsksForExistingOne()
    {
        // -choosedatadir asks although the stored directory exists; a
        // -datadir set meanwhile is not overridden by the soft set.
        QSettings().setValue("strDataDir", path("existing"));
        mapOptions["-choosedatadir"] = "1";
        ModalDriver driver({acceptIntro});
        QVERIFY(Intro::chooseDataDirectory());
        QCOMPARE(driver.kinds, QStringList{"Intro"});
        QCOMPARE(datadirOption(), path("existing"));
    }

    void cancelLeavesStoreAlone()
    {
        // The stored value is set by the test itself, so finding it unchanged afterwards shows
        // that cancelling wrote nothing over it.
        QSettings().setValue("strDataDir", path("never-made"));
        ModalDriver driver({rejectIntro});
        QVERIFY(!Intro::chooseDataDirectory());
        QCOMPARE(driver.kinds, QStringList{"Intro"});
        QCOMPARE(storedDataDir(), path("never-made"));
        QCOMPARE(datadirOption(), QString("(unset)"));
        QVERIFY(!QDir(path("never-made")).exists());
    }

    void uncreatableDirectoryIsRefusedAndAskedAgain()
    {
        // Under a regular file the checker sees a new directory, but creating
        // it fails: the error box, then the same dialog again.
        const QString bad = path("afile/sub");
        QSettings().setValue("strDataDir", bad);
        // Declared before the driver because its steps capture this and the path by reference.
        QString boxText;
        ModalDriver driver({acceptIntro,
                            [&](QWidget* w) {
                                // The text is copied before the box is dismissed, as the box may
                                // no longer exist when the comparison runs.
                                if (auto* box = qobject_cast<QMessageBox*>(w))
                                    boxText = box->text();
                                return dismissErrorBox(w);
                            },
                            [&](QWidget* w) {
                                // The dialog as the user left it.
                                auto* intro = qobject_cast<Intro*>(w);
                                // Returning false keeps the step pending, so the dialog is closed
                                // only if it still shows the refused path.
                                if (intro && intro->dataDirectory() != bad)
                                    return false;
                                return rejectIntro(w);
                            }});
        QVERIFY(!Intro::chooseDataDirectory());
        // The extra parentheses are needed because the preprocessor would take the commas inside
        // the braces as separators between macro arguments.
        QCOMPARE(driver.kinds, (QStringList{"Intro", "QMessageBox", "Intro"}));
        QCOMPARE(boxText, QString("Error: Specified data directory \"%1\" cannot be created.").arg(bad));
        QCOMPARE(storedDataDir(), bad);
        QCOMPARE(datadirOption(), QString("(unset)"));
    }

    // Qt pairs this table with checkerTexts by name, and the column names must match the QFETCH
    // variables there. The error column also holds the plain notices shown for usable paths; only
    // the refused rows start with "Error: ".
    void checkerTexts_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<bool>("red");
        QTest::newRow("new under existing") << path("nope/deeper") << "A new data directory will be created."
                                            << true << false;
        QTest::newRow("existing directory")
            << path("existing")
            << "Directory already exists. Add <code>/name</code> if you intend to create a new directory here."
            << true << false;
        QTest::newRow("existing file") << path("afile") << "Error: Path already exists, and is not a directory."
                                       << false << true;
        QTest::newRow("empty") << QString() << "Error: Cannot create data directory here." << false << true;
    }

    void checkerTexts()
    {
        QFETCH(QString, dir);
        QFETCH(QString, error);
        QFETCH(bool, okEnabled);
        QFETCH(bool, red);
        Intro intro;
        // A line edit signals a change only when its text differs. Without a different text first,
        // the empty row could set an already empty field and no check would start.
        intro.setDataDirectory("placeholder-so-that-the-text-changes");
        intro.setDataDirectory(dir);
        // The answer arrives asynchronously, so this line keeps running the event loop until the
        // message matches; the checks below can then compare directly.
        QTRY_COMPARE(label(intro, "errorMessage"), error);
        QCOMPARE(okButton(intro)->isEnabled(), okEnabled);
        QCOMPARE(labelStyle(intro, "errorMessage"), red ? QString("QLabel { color: #800000 }") : QString());
        if (okEnabled)
            QVERIFY(label(intro, "freeSpace").contains(" GB of free space available"));
        else
            QCOMPARE(label(intro, "freeSpace"), QString());
    }

    void freeSpaceTexts()
    {
        // Too little space warns in dark red and does not block.
        const struct {
            // The text shows whole units of 1,000,000,000 bytes, rounded down: 999999999 gives 0
            // and adds the warning, while exactly 1000000000 gives 1 and does not.
            quint64 bytes;
            QString text;
            QString style;
        } cases[] = {
            {5000000000ULL, "5 GB of free space available.", ""},
            {1000000000ULL, "1 GB of free space available.", ""},
            {999999999ULL, "0 GB of free space available (of 1 GB needed).", "QLabel { color: #800000 }"},
        };
        Intro intro;
        for (const auto& c : cases) {
            // Calling setStatus directly bypasses the checker, so the labels can be compared at
            // once without waiting.
            intro.setStatus(FreespaceChecker::StatusOk, "ok", c.bytes);
            QCOMPARE(label(intro, "freeSpace"), c.text);
            QCOMPARE(labelStyle(intro, "freeSpace"), c.style);
            QCOMPARE(label(intro, "errorMessage"), QString("ok"));
            QVERIFY(okButton(intro)->isEnabled());
        }
        // Plenty of space is passed on purpose: the error status alone must blank the space text
        // and disable OK. The dialog adds the "Error: " prefix itself, while "ok" above appears
        // unchanged.
        intro.setStatus(FreespaceChecker::StatusError, "bad", 5000000000ULL);
        QCOMPARE(label(intro, "freeSpace"), QString());
        QCOMPARE(label(intro, "errorMessage"), QString("Error: bad"));
        QVERIFY(!okButton(intro)->isEnabled());
    }

    void okWaitsForReplyToCurrentText()
    {
        Intro intro;
        intro.setDataDirectory(path("fresh"));
        // No events have run since the text was set, so this proves that OK is disabled by the
        // change itself and not by a reply.
        QVERIFY(!okButton(intro)->isEnabled());
        QTRY_VERIFY(okButton(intro)->isEnabled());

        // Record every time OK becomes enabled while the field names the
        // file. The checker answers for "fresh2" while the GUI is busy; the
        // user then types the file's name. That stale "usable" reply must not
        // enable OK: only the reply for the file may decide, and it refuses.
        struct Watch : QObject {
            Intro* intro;
            QString bad;
            int wrongEnables = 0;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                auto* b = static_cast<QPushButton*>(o);
                // Qt sends EnabledChange after the state has switched, so isEnabled() gives the
                // new state. Counting here catches a brief enabling that a check at the end would
                // miss.
                if (e->type() == QEvent::EnabledChange && b->isEnabled() && intro->dataDirectory() == bad)
                    ++wrongEnables;
                // False lets the button handle the event as usual.
                return false;
            }
        } watch;
        watch.intro = &intro;
        watch.bad = path("afile");
        okButton(intro)->installEventFilter(&watch);

        intro.setDataDirectory(path("fresh2"));
        // A plain sleep keeps the event loop from running; QTest::qWait would deliver the reply
        // for "fresh2" before the text changes, and the stale case would never arise.
        QThread::msleep(300); // the checker replies meanwhile; the reply waits in the queue
        intro.setDataDirectory(path("afile"));
        QVERIFY(!okButton(intro)->isEnabled());
        QTRY_COMPARE(label(intro, "errorMessage"), QString("Error: Path already exists, and is not a directory."));
        // Delivers whatever is still queued, so a late reply is counted before the final checks.
        QCoreApplication::processEvents();
        QCOMPARE(watch.wrongEnables, 0);
        QVERIFY(!okButton(intro)->isEnabled());
    }

    void radioButtonsFollowThePath()
    {
        Intro intro;
        auto* edit = intro.findChild<QLineEdit*>("dataDirectory");
        auto* ellipsis = intro.findChild<QPushButton*>("ellipsisButton");
        auto* useDefault = intro.findChild<QAbstractButton*>("dataDirDefault");
        auto* custom = intro.findChild<QAbstractButton*>("dataDirCustom");
        QVERIFY(edit && ellipsis && useDefault && custom);
        intro.setDataDirectory(Intro::defaultDataDirectory());
        // Setting the default path by code must select its radio button and lock both the field
        // and the browse button.
        QVERIFY(useDefault->isChecked() && !edit->isEnabled() && !ellipsis->isEnabled());
        QTest::mouseClick(custom, Qt::LeftButton);
        QVERIFY(custom->isChecked() && edit->isEnabled() && ellipsis->isEnabled());
        // Typing a different path first gives the click on the default button something to
        // replace; otherwise the field would already hold the expected value.
        edit->setText(path("mine"));
        QTest::mouseClick(useDefault, Qt::LeftButton);
        QCOMPARE(intro.dataDirectory(), Intro::defaultDataDirectory());
        QVERIFY(!edit->isEnabled());
        QVERIFY(label(intro, "sizeWarningLabel").contains("At least 1GB of data"));
    }
};

QTEST_MAIN(IntroTests)
#include <intro_tests.moc>
