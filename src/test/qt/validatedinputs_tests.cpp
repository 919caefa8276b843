// The address validators, the validated line edit and the value combo box:
// cleaning and refused characters, the address check per network, and red
// shown only after the entry loses focus.
#include "consensus/chainparams.h"
#include "qt/gorvaneaddressvalidator.h"
#include "qt/qvalidatedlineedit.h"
#include "qt/qvaluecombobox.h"
#include "script/base58.h"

#include <QIntValidator>
#include <QtTest>

namespace {

// The tests compare whole style sheets for equality, so this text must match what the edit sets
// character for character.
const QString RED = "background:#FF8080";

// An address text of a network: a key or script id on that network's prefix.
QString AddressOn(CBaseChainParams::Network network, bool script)
{
    // This changes the process-wide network, whose prefix ToString() then uses, and leaves it
    // selected. A caller that goes on to validate depends on the network of its last call here.
    SelectNetwork(network);
    // The same id serves every network and both kinds, so two addresses differ only through their
    // prefix and the checksum over it.
    const uint160 id(0x1234567890abcdefULL);
    CGorvaneAddress address;
    if (script)
        address.Set(CScriptID(id));
    else
        address.Set(CKeyID(id));
    return QString::fromStdString(address.ToString());
}

// Delivers a focus change directly, because the edits here are never shown and so cannot count on
// real window focus. sendEvent() returns after the widget has handled the event, so the style can
// be compared at once.
void SendFocus(QWidget* widget, QEvent::Type type)
{
    QFocusEvent event(type, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the rows for its
// namesake. State shared between tests is limited to the selected network.
class ValidatedInputsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row, but after the row-building function, so the network
    // AddressOn() left selected there does not reach the rows.
    void init() { SelectNetwork(CBaseChainParams::MAIN); }

    void entryValidator_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<int>("state");
        // The column holds int and QFETCH needs the exact type, so the enum values are turned into
        // int first.
        const int invalid = QValidator::Invalid, acceptable = QValidator::Acceptable;

        QTest::newRow("empty") << "" << "" << int(QValidator::Intermediate);
        // The space, the line feed and the zero width space U+200B go, and the characters around
        // them close up to 1Abcd9.
        QTest::newRow("pasted with marks") << QString(" 1Ab\ncd9") + QChar(0x200B) << "1Abcd9" << acceptable;
        QTest::newRow("every removable kind")
            << QString("\t\r\v\f") + QChar(0x85) + QChar(0xA0) + QChar(0x2009) + QChar(0x3000) + QChar(0xFEFF) + "xZ"
            << "xZ" << acceptable;
        // Cleaning leaves nothing here either, yet the state is Acceptable, while input that was
        // empty from the start is Intermediate.
        QTest::newRow("only spaces") << "   " << "" << acceptable;
        QTest::newRow("partial address") << "1" << "1" << acceptable;
        QTest::newRow("digit zero") << "10" << "10" << invalid;
        QTest::newRow("capital O") << "1O" << "1O" << invalid;
        QTest::newRow("capital I") << "1I" << "1I" << invalid;
        QTest::newRow("small l") << "1l" << "1l" << invalid;
        QTest::newRow("punctuation") << "1+" << "1+" << invalid;
        QTest::newRow("non-ASCII letter") << QString("1") + QChar(0xE9) << QString("1") + QChar(0xE9) << invalid;
        // U+200D is a neighbour of the removable U+200B but is not stripped, so it stays in the
        // text and makes it Invalid.
        QTest::newRow("zero width joiner stays") << QString("1") + QChar(0x200D) << QString("1") + QChar(0x200D)
                                                 << invalid;
    }
    void entryValidator()
    {
        QFETCH(QString, input);
        QFETCH(QString, cleaned);
        QFETCH(int, state);
        GorvaneAddressEntryValidator validator(nullptr);
        int pos = 0;
        // validate() takes the text by reference and cleans it in place, which is why input is
        // compared only afterwards.
        QCOMPARE(int(validator.validate(input, pos)), state);
        QCOMPARE(input, cleaned);
    }

    void refusedCharactersCannotBeTyped()
    {
        QValidatedLineEdit edit(nullptr);
        edit.setValidator(new GorvaneAddressEntryValidator(&edit));
        QTest::keyClicks(&edit, "1O0Il2 z");
        QCOMPARE(edit.text(), QString("12z"));
    }

    void checkValidator_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("network");
        QTest::addColumn<bool>("acceptable");
        const int main = CBaseChainParams::MAIN, test = CBaseChainParams::TESTNET, reg = CBaseChainParams::REGTEST;
        const QString mainKey = AddressOn(CBaseChainParams::MAIN, false);
        const QString mainScript = AddressOn(CBaseChainParams::MAIN, true);
        const QString testKey = AddressOn(CBaseChainParams::TESTNET, false);
        const QString testScript = AddressOn(CBaseChainParams::TESTNET, true);
        QString badChecksum = mainKey;
        // The replacement always differs from the old last character and is itself a base58 digit,
        // so the refusal comes from the checksum and not from the alphabet.
        badChecksum[badChecksum.size() - 1] = badChecksum.endsWith('2') ? '3' : '2';

        QTest::newRow("main key on main") << mainKey << main << true;
        QTest::newRow("main script on main") << mainScript << main << true;
        QTest::newRow("main key on test") << mainKey << test << false;
        QTest::newRow("main script on regtest") << mainScript << reg << false;
        QTest::newRow("test key on test") << testKey << test << true;
        // The regression test network uses the test network's prefixes, so this address passes on
        // both.
        QTest::newRow("test script on regtest") << testScript << reg << true;
        QTest::newRow("test key on main") << testKey << main << false;
        QTest::newRow("bad checksum") << badChecksum << main << false;
        QTest::newRow("truncated") << mainKey.left(mainKey.size() - 1) << main << false;
        QTest::newRow("empty") << "" << main << false;
    }
    void checkValidator()
    {
        QFETCH(QString, address);
        QFETCH(int, network);
        QFETCH(bool, acceptable);
        SelectNetwork(CBaseChainParams::Network(network));
        GorvaneAddressCheckValidator validator(nullptr);
        QString input = address;
        int pos = 0;
        QCOMPARE(validator.validate(input, pos) == QValidator::Acceptable, acceptable);
        // The check only judges; unlike the entry validator it must leave the text as it was.
        QCOMPARE(input, address);
    }

    // A well-formed address of another network stays plain while the entry
    // has the focus and turns red when it loses it; typing clears the red.
    void redOnlyAfterFocusOut()
    {
        // The order of these two calls matters: the second leaves the main network selected, on
        // which testKey is foreign and mainKey is valid.
        const QString testKey = AddressOn(CBaseChainParams::TESTNET, false);
        const QString mainKey = AddressOn(CBaseChainParams::MAIN, false);
        QValidatedLineEdit edit(nullptr);
        edit.setValidator(new GorvaneAddressEntryValidator(&edit));
        GorvaneAddressCheckValidator check(nullptr);
        edit.setCheckValidator(&check);

        SendFocus(&edit, QEvent::FocusIn);
        QTest::keyClicks(&edit, testKey);
        QCOMPARE(edit.text(), testKey);
        QCOMPARE(edit.styleSheet(), QString());
        SendFocus(&edit, QEvent::FocusOut);
        QCOMPARE(edit.styleSheet(), RED);

        SendFocus(&edit, QEvent::FocusIn);
        // Regaining the focus clears the red although the text is still wrong; the next loss of
        // focus checks it again.
        QCOMPARE(edit.styleSheet(), QString());
        SendFocus(&edit, QEvent::FocusOut);
        QCOMPARE(edit.styleSheet(), RED);
        // No FocusIn is sent before this key, so it is the edit of the text that clears the red.
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.styleSheet(), QString());

        edit.setText(mainKey);
        SendFocus(&edit, QEvent::FocusOut);
        QCOMPARE(edit.styleSheet(), QString());

        // With the check gone only the entry validator is left, and it looks at characters, not
        // networks, so the test network key now stays plain.
        edit.setCheckValidator(nullptr);
        edit.setText(testKey);
        SendFocus(&edit, QEvent::FocusOut);
        QCOMPARE(edit.styleSheet(), QString());
    }

    // Without a check validator the entry's own validator decides; an empty
    // entry is never red.
    void checkValidity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("red");
        QTest::newRow("acceptable") << "50" << false;
        // 500 is above 100 but has no more digits than it, so QIntValidator calls it Intermediate;
        // anything short of Acceptable turns red.
        QTest::newRow("intermediate") << "500" << true;
        QTest::newRow("empty") << "" << false;
    }
    void checkValidity()
    {
        QFETCH(QString, text);
        QFETCH(bool, red);
        QValidatedLineEdit edit(nullptr);
        edit.setValidator(new QIntValidator(0, 100, &edit));
        // setText() bypasses the validator, so a text that could not be finished by typing can
        // still be put in.
        edit.setText(text);
        SendFocus(&edit, QEvent::FocusOut);
        QCOMPARE(edit.styleSheet() == RED, red);
    }

    void stateChanges()
    {
        QValidatedLineEdit edit(nullptr);
        edit.setValidator(new QIntValidator(0, 100, &edit));
        // The entry is empty here, so setValid() shows red without consulting the text.
        edit.setValid(false);
        QCOMPARE(edit.styleSheet(), RED);
        edit.setValid(true);
        QCOMPARE(edit.styleSheet(), QString());

        // Disabling shows plain; enabling re-checks the text.
        edit.setText("500");
        // Red has to be showing first, or the plain style after disabling would prove nothing.
        edit.setValid(false);
        edit.setEnabled(false);
        QCOMPARE(edit.styleSheet(), QString());
        QVERIFY(!edit.isEnabled());
        edit.setEnabled(true);
        QCOMPARE(edit.styleSheet(), RED);
        QVERIFY(edit.isEnabled());

        edit.clear();
        QCOMPARE(edit.text(), QString());
        QCOMPARE(edit.styleSheet(), QString());
    }

    void valueComboBox()
    {
        QValueComboBox combo(nullptr);
        combo.addItem("one", 1);
        combo.addItem("two", 2);
        // Item 0 now holds 1 under the default role and "first" under the second one.
        combo.setItemData(0, "first", Qt::UserRole + 1);
        // The spy starts after the items are in, because adding the first item to an empty combo
        // box selects it and could add to the counts.
        QSignalSpy spy(&combo, &QValueComboBox::valueChanged);

        combo.setValue(2);
        QCOMPARE(combo.currentIndex(), 1);
        QCOMPARE(combo.value(), QVariant(2));
        QCOMPARE(spy.count(), 1);
        combo.setValue(2);
        QCOMPARE(spy.count(), 1);

        // A value no item has clears the selection, so index 1 becomes -1, value() is an invalid
        // QVariant and the change is signalled once.
        combo.setValue(99);
        QCOMPARE(combo.currentIndex(), -1);
        QVERIFY(!combo.value().isValid());
        QCOMPARE(spy.count(), 2);

        // Values are now looked up and read under the second role. The switch itself emits
        // nothing: the count goes from 2 to 3 through the selection of "first" alone.
        combo.setRole(Qt::UserRole + 1);
        combo.setValue("first");
        QCOMPARE(combo.currentIndex(), 0);
        QCOMPARE(combo.property("value"), QVariant("first"));
        QCOMPARE(spy.count(), 3);
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because a Q_OBJECT class defined in a source file has its meta-object code compiled there.
QTEST_MAIN(ValidatedInputsTests)
#include <validatedinputs_tests.moc> // generated by moc
