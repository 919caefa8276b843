// The options dialog over a settings model: its tabs with and without a
// wallet, the ranges and lists of its inputs, the restart notices, the proxy
// check and the overridden options; OK stores every mapped row so that a
// reopened dialog shows it, and Cancel stores nothing.
#include "qt/optionsdialog.h"

#include "consensus/chainparams.h"
#include "qt/optionsmodel.h"
#include "qt/qvalidatedlineedit.h"
#include "qt/qvaluecombobox.h"
#include "test/qt/util/mnemonics.h"
#include "test/qt/util/modal_answer.h"
#include "test/util/datadir_setup.h"
#include "util/util.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace
{
// Copies the whole store into a map for comparison before and after a dialog. Keys that start with
// "nOptionsDialogWindow" are left out, so a change of those does not count as a stored option.
// QMap orders its keys, so two snapshots compare equal whatever order allKeys() returns.
QMap<QString, QVariant> SettingsSnapshot()
{
    QSettings settings;
    QMap<QString, QVariant> values;
    for (const QString& strKey : settings.allKeys())
        if (!strKey.startsWith("nOptionsDialogWindow")) values[strKey] = settings.value(strKey);
    return values;
}

// The darkest pixel inside a line edit's frame, where its text is drawn.
int DarkestInk(QLineEdit* edit)
{
    const QImage image = edit->grab().toImage();
    // Lightness runs from 0 for black to 255 for white, so the search starts at the lightest value
    // and an image too small for the margins also yields 255.
    int darkest = 255;
    // The margin of four pixels on each side keeps the frame out, whose line could be darker than
    // the text.
    for (int y = 4; y < image.height() - 4; y++)
        for (int x = 4; x < image.width() - 4; x++)
            darkest = std::min(darkest, image.pixelColor(x, y).lightness());
    return darkest;
}

// The user property is the one a widget class declares as its edited value, such as value for a
// spin box, checked for a check box and text for a line edit. One pair of helpers thus serves
// every kind of input.
QVariant UserValue(QWidget* widget) { return widget->metaObject()->userProperty().read(widget); }
// The write converts the variant to the property's type and reports failure if it can't. The
// QVERIFY then leaves only this helper, while the calling test carries on.
void SetUserValue(QWidget* widget, const QVariant& value) { QVERIFY(widget->metaObject()->userProperty().write(widget, value)); }

// A value of every mapped widget that differs from the defaults.
const QList<QPair<const char*, QVariant>>& ChangedValues()
{
    // Built on the first call and shared afterwards. The names are object names of widgets, not
    // settings keys; okStoresEveryRowAndCancelNothing() both writes from this list and compares
    // against it.
    static const QList<QPair<const char*, QVariant>> values = {
        {"threadsScriptVerif", 3}, {"databaseCache", 300}, {"spendZeroConfChange", false},
        {"coinControlFeatures", true}, {"spinBoxStakeSplitThreshold", 777}, {"mapPortUpnp", true},
        {"allowIncoming", false}, {"connectSocks", true}, {"proxyIp", "127.0.0.2"}, {"proxyPort", "9150"},
        {"minimizeToTray", true}, {"minimizeOnClose", true}, {"digits", "5"}, {"lang", ""}, {"unit", 1},
        {"thirdPartyTxUrls", "https://a.example/tx/%s"}, {"showMasternodesTab", true}, {"gorvaneAtStartup", true},
    };
    return values;
}
} // namespace

class OptionsDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDataDirectory> dataDir;

    template <typename T>
    static T* Find(OptionsDialog& d, const char* pszName)
    {
        // The search covers all descendants, so a widget is found on whichever tab it sits. It
        // returns null if the name or the type does not match.
        return d.findChild<T*>(pszName);
    }
    // The restart notices and the proxy error share this one label, so an empty text means that
    // neither is shown.
    static QString Status(OptionsDialog& d) { return Find<QLabel>(d, "statusLabel")->text(); }

private Q_SLOTS:
    void initTestCase()
    {
        // These names decide which store a plain QSettings opens, so they have to be set before
        // the first one is built. The names used here keep the test away from a user's own
        // settings.
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("optionsdialog");
    }

    void init()
    {
        dataDir.reset(new TestDataDirectory());
        SelectNetwork(CBaseChainParams::REGTEST);
        QSettings().clear();
        // A model adds node options to this global map. Any that were left over would look to the
        // next test's model like options given elsewhere.
        mapOptions.clear();
    }

    // Qt Test calls this after each test function, a failed one included, so a broken test leaves
    // no settings behind for the next.
    void cleanup()
    {
        QSettings().clear();
        mapOptions.clear();
        dataDir.reset();
    }

    void tabsRangesAndLists()
    {
        OptionsDialog withWallet(nullptr, true);
        QTabWidget* tabs = Find<QTabWidget>(withWallet, "tabWidget");
        QCOMPARE(tabs->count(), 5);
        // The wallet tab is the second one, so without it the pages behind it move down by one
        // index. An index therefore means different pages in the two forms of the dialog.
        QCOMPARE(tabs->tabText(1), QString("W&allet"));
        QCOMPARE(tabs->currentIndex(), 0);

        OptionsDialog noWallet(nullptr, false);
        tabs = Find<QTabWidget>(noWallet, "tabWidget");
        QCOMPARE(tabs->count(), 4);
        for (int i = 0; i < tabs->count(); i++)
            QVERIFY(tabs->tabText(i) != "W&allet");

        const struct {
            const char* pszName;
            // The lower bound for the threads depends on the machine and is computed at run time:
            // with eight ideal threads it is -8.
            int nMin, nMax;
        } ranges[] = {{"databaseCache", 4, 4096}, {"threadsScriptVerif", -QThread::idealThreadCount(), 16},
                      {"spinBoxStakeSplitThreshold", 1, 999999}};
        // The ranges are read from the dialog without a wallet, so the stake split box has to
        // exist there too, although the wallet tab is gone.
        for (const auto& r : ranges) {
            QSpinBox* spin = Find<QSpinBox>(noWallet, r.pszName);
            QCOMPARE(spin->minimum(), r.nMin);
            QCOMPARE(spin->maximum(), r.nMax);
        }

        QValueComboBox* digits = Find<QValueComboBox>(noWallet, "digits");
        QStringList digitTexts;
        for (int i = 0; i < digits->count(); i++) {
            digitTexts << digits->itemText(i);
            // Text and item data have to agree, so that the number a user sees is also the value
            // the entry carries.
            QCOMPARE(digits->itemData(i).toString(), digits->itemText(i));
        }
        QCOMPARE(digitTexts, (QStringList{"2", "3", "4", "5", "6", "7", "8"}));
        QValueComboBox* lang = Find<QValueComboBox>(noWallet, "lang");
        QCOMPARE(lang->itemText(0), QString("(default)"));
        // The default language is an entry with an empty string as its data, the same value that
        // ChangedValues() sets for this list.
        QCOMPARE(lang->itemData(0).toString(), QString(""));
        QCOMPARE(Find<QValueComboBox>(noWallet, "unit")->count(), 3);
    }

    // No two entries of a tab, the tab titles and the buttons answer one Alt
    // letter. (An Alt+D meant for the "&Display" tab once went to the
    // database cache on the first tab.)
    void mnemonicsAreUnique()
    {
        // Both forms are checked, because the wallet tab brings its own letters into the
        // comparison.
        for (bool fWallet : {true, false}) {
            OptionsDialog dialog(nullptr, fWallet);
            const QStringList clashes = mnemonics::WidgetClashes(&dialog);
            QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join("; ")));
        }
    }

    void restartNoticesAndOverriddenOptions()
    {
        // Declared outside the block, so the model outlives the first dialog and the second one
        // opens on the same state.
        OptionsModel model;
        {
            OptionsDialog dialog(nullptr, true);
            dialog.setModel(&model);
            QCOMPARE(Status(dialog), QString());
            QCOMPARE(Find<QLabel>(dialog, "overriddenByCommandLineLabel")->text(), QString("none"));
            // These three edits must leave the label empty, so the notice checked below can only
            // come from the database cache.
            Find<QCheckBox>(dialog, "mapPortUpnp")->click();
            Find<QCheckBox>(dialog, "minimizeToTray")->click();
            Find<QCheckBox>(dialog, "coinControlFeatures")->click();
            QCOMPARE(Status(dialog), QString());
            // The default is 100, so 200 is a real change and the spin box signals it. The notice
            // appears at the edit, before OK is pressed.
            Find<QSpinBox>(dialog, "databaseCache")->setValue(200);
            QCOMPARE(Status(dialog), QString("This change would require a client restart."));
        }

        // Here the model already carries the flag when the dialog opens, which gives a different
        // text from the one for an edit not yet confirmed.
        model.markRestartNeeded(true);
        model.recordOverriddenOption("-dbcache");
        OptionsDialog dialog(nullptr, true);
        dialog.setModel(&model);
        QCOMPARE(Status(dialog), QString("Client restart required to activate changes."));
        // Only the name and the equals sign are compared; the value behind them is left open.
        QVERIFY(Find<QLabel>(dialog, "overriddenByCommandLineLabel")->text().startsWith("-dbcache="));
    }

    void proxyCheck()
    {
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.setModel(&model);
        QPushButton* ok = Find<QPushButton>(dialog, "okButton");
        QValidatedLineEdit* ip = Find<QValidatedLineEdit>(dialog, "proxyIp");
        QVERIFY(ok->isEnabled());
        // The address field follows this check box, so it has to be ticked before the proxy can be
        // edited.
        Find<QCheckBox>(dialog, "connectSocks")->setChecked(true);
        QVERIFY(ip->isEnabled());

        // A host name, as opposed to a numeric address, has to be refused.
        ip->setText("proxy.example.org");
        QFocusEvent out(QEvent::FocusOut);
        // setText() does not move the focus, so the event that ends an edit is sent by hand.
        // sendEvent() does not take ownership, which lets the same event object serve again below.
        QApplication::sendEvent(ip, &out);
        // QTRY_VERIFY keeps the event loop running until the condition holds or its time is up, so
        // the test also passes if the button is updated through a queued call.
        QTRY_VERIFY(!ok->isEnabled());
        QCOMPARE(Status(dialog), QString("The supplied proxy address is invalid."));
        QVERIFY(!ip->styleSheet().isEmpty());

        ip->setText("127.0.0.1");
        QApplication::sendEvent(ip, &out);
        QTRY_VERIFY(ok->isEnabled());
        QCOMPARE(Status(dialog), QString());
    }

    // Cancel keeps the settings; Yes empties them and marks the reset for the
    // shell, which clears them again at exit.
    void resetAsksFirst()
    {
        OptionsModel model;
        // Written past the model with a value other than the default of 100, so finding 300 later
        // shows that the store was left alone and not refilled with defaults.
        QSettings().setValue("nDatabaseCache", 300);
        OptionsDialog dialog(nullptr, true);
        dialog.setModel(&model);
        QString strTitle, strText;
        {
            // The answer has to be in place before the click, since the click opens a modal box
            // that would otherwise wait for a user. Title and text are copied while the box is
            // open.
            const ModalAnswer<QMessageBox> cancel([&strTitle, &strText](QMessageBox* box) {
                strTitle = box->windowTitle();
                strText = box->text();
                box->button(QMessageBox::Cancel)->click();
            });
            Find<QPushButton>(dialog, "resetButton")->click();
        }
        QCOMPARE(strTitle, QString("Confirm options reset"));
        QCOMPARE(strText, QString("Client restart required to activate changes.<br><br>"
                                  "Client will be shut down, do you want to proceed?"));
        QCOMPARE(QSettings().value("nDatabaseCache").toInt(), 300);
        QVERIFY(!model.fSettingsReset);

        {
            const ModalAnswer<QMessageBox> yes([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
            Find<QPushButton>(dialog, "resetButton")->click();
            // Proves that the question was really asked; in the first round the captured title and
            // text do that.
            QVERIFY(yes.answered());
        }
        QVERIFY(model.fSettingsReset);
        QVERIFY(!QSettings().contains("nDatabaseCache"));
    }

    // Escape closes the dialog wherever the focus is, and the edits, the
    // focused field's among them, are dropped.
    void escapeClosesFromAnyField()
    {
        OptionsModel model;
        // Taken after the model is built, because its constructor writes the defaults into the
        // empty store and these would otherwise show up as a difference.
        const QMap<QString, QVariant> before = SettingsSnapshot();
        const QList<QPair<const char*, QVariant>> fields = {
            {"databaseCache", 300}, {"mapPortUpnp", true}, {"proxyIp", "127.0.0.2"},
            {"unit", 1}, {"thirdPartyTxUrls", "https://a.example/tx/%s"}, {"okButton", QVariant()},
        };
        for (const auto& field : fields) {
            OptionsDialog dialog(nullptr, true);
            dialog.setModel(&model);
            dialog.show();
            // An exposed window is not enough here: hasFocus() is true only for a widget in the
            // active window.
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            QWidget* widget = Find<QWidget>(dialog, field.first);
            QTabWidget* tabs = Find<QTabWidget>(dialog, "tabWidget");
            // A widget on a hidden page can't take the focus, so its page is brought to the front.
            // The OK button lies on no page, and the current tab then stays.
            for (int i = 0; i < tabs->count(); i++)
                if (tabs->widget(i)->isAncestorOf(widget)) tabs->setCurrentIndex(i);
            // The proxy address is disabled until this box is ticked, and a disabled widget can't
            // take the focus. The tick is also one more edit that Escape has to drop.
            Find<QCheckBox>(dialog, "connectSocks")->setChecked(true);
            // The entry for the OK button holds an invalid variant, which means focus only, with
            // no value to set.
            if (field.second.isValid()) SetUserValue(widget, field.second);
            widget->setFocus();
            QVERIFY2(widget->hasFocus(), field.first);
            // The key goes to the focused widget and not to the dialog, so a field that swallows
            // Escape makes the next check fail and is named in its message.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY2(!dialog.isVisible(), field.first);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        QCOMPARE(SettingsSnapshot(), before);
    }

    // The Display tab's fields start at one x, and the empty URL field shows
    // its example as a placeholder, drawn lighter than a value in the same
    // field; left empty, it still stores no URLs.
    void displayTabLinedUpWithPlaceholder()
    {
        OptionsModel model;
        OptionsDialog dialog(nullptr, true);
        dialog.setModel(&model);
        QWidget* tab = Find<QWidget>(dialog, "tabDisplay");
        // The page has to be current before the positions are read, since a hidden page may not
        // have been laid out yet.
        Find<QTabWidget>(dialog, "tabWidget")->setCurrentWidget(tab);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QStringList starts;
        // The x positions are mapped to the tab, so fields inside nested containers are measured
        // from the same origin. An entry such as "lang at 120" keeps the name for the message, and
        // the loop below compares only its last word.
        for (const char* name : {"lang", "unit", "digits", "thirdPartyTxUrls"})
            starts << QString("%1 at %2").arg(name).arg(Find<QWidget>(dialog, name)->mapTo(tab, QPoint()).x());
        for (const QString& start : starts)
            QVERIFY2(start.section(' ', -1) == starts[0].section(' ', -1), qPrintable(starts.join(", ")));

        QLineEdit* urls = Find<QLineEdit>(dialog, "thirdPartyTxUrls");
        QVERIFY(urls->text().isEmpty());
        QVERIFY(urls->placeholderText().endsWith("/tx/%s"));
        // A focused field draws a text cursor, whose dark pixels would count as ink.
        urls->clearFocus();
        const int placeholderInk = DarkestInk(urls);
        // The same characters are now drawn as a value, so the two measurements differ in colour
        // and not in the shape of the text.
        urls->setText(urls->placeholderText());
        const int valueInk = DarkestInk(urls);
        // If the value is drawn in pure black, lightness 0, the placeholder has to reach at least
        // 50.
        QVERIFY2(placeholderInk >= valueInk + 50,
                 qPrintable(QString("placeholder %1, value %2").arg(placeholderInk).arg(valueInk)));
        // Without this the example would be saved as a real value; the checks below need the field
        // empty when OK is pressed.
        urls->clear();
        Find<QPushButton>(dialog, "okButton")->click();
        QCOMPARE(QSettings().value("strThirdPartyTxUrls").toString(), QString());
        QCOMPARE(model.thirdPartyTxUrls(), QString());
    }

    void okStoresEveryRowAndCancelNothing()
    {
        {
            OptionsModel model;
            OptionsDialog dialog(nullptr, false);
            dialog.setModel(&model);
            // The snapshot follows the model's constructor, so the defaults written there are part
            // of it.
            const QMap<QString, QVariant> before = SettingsSnapshot();
            for (const auto& change : ChangedValues())
                SetUserValue(Find<QWidget>(dialog, change.first), change.second);
            Find<QPushButton>(dialog, "cancelButton")->click();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(SettingsSnapshot(), before);
        }
        {
            // A new model and a new dialog over the same store, so nothing is carried over in
            // memory from the cancelled round.
            OptionsModel model;
            OptionsDialog dialog(nullptr, false);
            dialog.setModel(&model);
            for (const auto& change : ChangedValues())
                SetUserValue(Find<QWidget>(dialog, change.first), change.second);
            Find<QPushButton>(dialog, "okButton")->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        // Two keys are read directly, because a dialog that wrote and read back under the same
        // wrong key would still pass the round trip below.
        QCOMPARE(QSettings().value("nStakeSplitThreshold").toInt(), 777);
        QCOMPARE(QSettings().value("addrProxy").toString(), QString("127.0.0.2:9150"));

        // This model knows only what the store holds, so each value it shows went through the
        // settings.
        OptionsModel reopened;
        OptionsDialog dialog(nullptr, true);
        dialog.setModel(&reopened);
        // Compared as strings, since a widget may return another type than the list holds.
        for (const auto& change : ChangedValues())
            QCOMPARE(UserValue(Find<QWidget>(dialog, change.first)).toString(), change.second.toString());
    }
};

QTEST_MAIN(OptionsDialogTests)
#include <optionsdialog_tests.moc>
