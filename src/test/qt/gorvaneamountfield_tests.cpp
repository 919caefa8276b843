// The amount field: the comma key, refused typing, numbers beyond the field
// kept as typed and marked, fixup on leaving, steps and their clamps, the
// unit switch that keeps the amount, read-only and the invalid mark.
#include "consensus/chainparams.h"
#include "qt/gorvaneamountfield.h"
#include "qt/gorvaneunits.h"
#include "qt/qvaluecombobox.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QtTest>

// Needed for the CAmount columns, which travel through QVariant between addColumn() and QFETCH.
Q_DECLARE_METATYPE(CAmount)

namespace {

// Compared as a whole string with the spin box's style sheet, so it must match the field's own
// text to the character.
const QString RED = "background:#FF8080";

// Test texts write the thin space (U+2009) as "_".
QString Thin(const char* text)
{
    // Thin("1_234.5") gives 1, U+2009, 234.5. Every underscore is replaced, so an expected text
    // cannot contain a real one.
    return QString::fromUtf8(text).replace('_', QChar(0x2009));
}

QAbstractSpinBox* SpinOf(GorvaneAmountField& field)
{
    // Finds the inner spin box through the object tree, at any depth. The result is null if there
    // is none, and the callers use it unchecked.
    return field.findChild<QAbstractSpinBox*>();
}

QValueComboBox* UnitOf(GorvaneAmountField& field)
{
    return field.findChild<QValueComboBox*>();
}

QString TextOf(GorvaneAmountField& field)
{
    return SpinOf(field)->findChild<QLineEdit*>()->text();
}

// Sets the text as the program could (without the typing validator).
void SetText(GorvaneAmountField& field, const QString& text)
{
    // QLineEdit::setText() does not ask the validator, so a row can start from "abc" or "-1",
    // which key clicks could not produce.
    SpinOf(field)->findChild<QLineEdit*>()->setText(text);
}

} // namespace

// Each test builds a fresh field and works mostly on its child widgets, as a user would. The
// fields are never shown, so focus changes are sent as events instead of being requested from the
// window system.
class GorvaneAmountFieldTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SelectNetwork(CBaseChainParams::MAIN); }
    // Runs after every test row, even a failed one, so a test that selects another network cannot
    // change the largest amount for those that follow.
    void cleanup() { SelectNetwork(CBaseChainParams::MAIN); }

    void typing_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("marked");
        QTest::newRow("comma types a point") << 0 << "1,5" << "1.5" << false;
        QTest::newRow("letter refused") << 0 << "1a2" << "12" << false;
        QTest::newRow("second point refused") << 0 << "1.2.3" << "1.23" << false;
        QTest::newRow("spaces allowed") << 0 << "1 000" << "1 000" << false;
        // The minus is accepted as a first character, and the digit after it is refused.
        QTest::newRow("negative refused") << 0 << "-1" << "-" << false;
        // Digits the field cannot hold stay, and the field shows it invalid.
        QTest::newRow("excess decimals kept") << 0 << "0.123456789" << "0.123456789" << true;
        // Unit 2 has two decimals, so the third digit after the point is one too many. It stays in
        // the text, and the field is marked.
        QTest::newRow("excess decimals in uKLQ kept") << 2 << "1,234" << "1.234" << true;
        QTest::newRow("above the largest amount kept") << 0 << "6000000001" << "6000000001" << true;
        // Nineteen digits scaled by eight decimals do not fit in 64 bits, so this also covers a
        // number that would overflow while being parsed.
        QTest::newRow("more digits than an amount has") << 0 << "1234567890123456789" << "1234567890123456789" << true;
    }
    void typing()
    {
        QFETCH(int, unit);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QFETCH(bool, marked);
        GorvaneAmountField field;
        field.setDisplayUnit(unit);
        // Created after the unit is set, so that only signals caused by typing are counted.
        QSignalSpy spy(&field, &GorvaneAmountField::valueChanged);
        QTest::keyClicks(SpinOf(field), keys);
        QCOMPARE(TextOf(field), expected);
        // One signal for each accepted character and none for a refused one: "1a2" leaves "12" and
        // two signals.
        QCOMPARE(spy.count(), expected.size());
        QCOMPARE(SpinOf(field)->styleSheet() == RED, marked);
        // Starts as the opposite of the expected answer, so a value() that never writes the flag
        // fails the check.
        bool valid = marked;
        field.value(&valid);
        QCOMPARE(valid, !marked);
    }

    // On a test network, whose largest amount is 21 000 000: a number above
    // it keeps every digit when the field is left, and stays marked until
    // it is a valid amount again.
    void aboveTheLargestAmountOnATestNetwork()
    {
        SelectNetwork(CBaseChainParams::TESTNET);
        QCOMPARE(GorvaneUnits::maxAmount(), 21000000 * COIN);
        GorvaneAmountField field;
        QTest::keyClicks(SpinOf(field), "30000000");
        // The focus loss triggers the fixup, which must neither cut nor reformat a number it
        // cannot accept.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(SpinOf(field), &out);
        QCOMPARE(TextOf(field), QString("30000000"));
        QCOMPARE(SpinOf(field)->styleSheet(), RED);
        QVERIFY(!field.validate());
        // Removes the last zero: 30000000 becomes 3000000, which is below 21000000, so the mark
        // goes and the amount counts again.
        QTest::keyClick(SpinOf(field), Qt::Key_Backspace);
        QVERIFY(SpinOf(field)->styleSheet() != RED);
        QCOMPARE(field.value(), 3000000 * COIN);
    }

    void fixupOnLeaving_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::newRow("valid text re-formatted") << "1234.5" << Thin("1_234.50000000");
        // Typed spaces carry no meaning: they are dropped and 1234 is grouped anew, with all eight
        // decimals written out.
        QTest::newRow("spaces regrouped") << "12 34" << Thin("1_234.00000000");
        QTest::newRow("lone point is zero") << "." << "0.00000000";
        // An empty field is not turned into zero, so "no amount" stays distinct from an amount of
        // 0.
        QTest::newRow("empty stays empty") << "" << "";
    }
    void fixupOnLeaving()
    {
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        GorvaneAmountField field;
        QTest::keyClicks(SpinOf(field), keys);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(SpinOf(field), &out);
        QCOMPARE(TextOf(field), expected);
    }

    void steps_data()
    {
        // Data functions run after initTestCase(), so this is the main network's largest amount.
        const CAmount max = GorvaneUnits::maxAmount();
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("steps");
        QTest::addColumn<CAmount>("step");
        QTest::addColumn<CAmount>("expected");
        // A step of 0 in this table means that the field keeps its default of 100000 base units.
        // Empty text counts as zero, so one step up gives 0.00100000.
        QTest::newRow("up from empty") << "" << 1 << CAmount(0) << CAmount(100000);
        // 50000 - 100000 would be negative, so the result is held at zero.
        QTest::newRow("down clamps at zero") << "0.0005" << -1 << CAmount(0) << CAmount(0);
        QTest::newRow("ten up") << "1" << 10 << CAmount(0) << COIN + 1000000;
        // 1 - 2 * 0.25 = 0.5: the step set by the program replaces the default.
        QTest::newRow("own step") << "1" << -2 << COIN / 4 << COIN / 2;
        QTest::newRow("up clamps at the largest amount")
            << GorvaneUnits::formatAmount(0, max - 1, false, GorvaneUnits::NoSeparators) << 10 << CAmount(0) << max;
        // 1000 times the largest 64-bit value cannot be computed in 64 bits; the result must be
        // the upper limit and not a wrapped number. The next row asks the same for the lower
        // limit.
        QTest::newRow("a huge step does not wrap") << "1" << 1000 << std::numeric_limits<CAmount>::max() << max;
        QTest::newRow("a huge step down does not wrap") << "1" << -1000 << std::numeric_limits<CAmount>::max() << CAmount(0);
        QTest::newRow("invalid text counts as zero") << "abc" << 1 << CAmount(0) << CAmount(100000);
    }
    void steps()
    {
        QFETCH(QString, start);
        QFETCH(int, steps);
        QFETCH(CAmount, step);
        QFETCH(CAmount, expected);
        GorvaneAmountField field;
        if (step) field.setSingleStep(step);
        SetText(field, start);
        QSignalSpy spy(&field, &GorvaneAmountField::valueChanged);
        // Called directly, stepBy() does not pass the check of enabled directions that the arrow
        // keys go through. That is why "abc" can be stepped here, while in stepKeys() the same
        // text stays as it is.
        SpinOf(field)->stepBy(steps);
        bool valid = false;
        QCOMPARE(field.value(&valid), expected);
        QVERIFY(valid);
        QCOMPARE(TextOf(field), GorvaneUnits::formatAmount(0, expected, false, GorvaneUnits::SeparatorsAlways));
        // One signal for the whole call, even for ten steps or a clamped result.
        QCOMPARE(spy.count(), 1);
    }

    // The step keys go through the enabled directions: none when read-only
    // or for an invalid text, none up at the largest amount.
    void stepKeys_data()
    {
        const CAmount max = GorvaneUnits::maxAmount();
        QTest::addColumn<CAmount>("start");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("emits");
        const auto format = [](CAmount amount) {
            return GorvaneUnits::formatAmount(0, amount, false, GorvaneUnits::SeparatorsAlways);
        };
        // An empty text column keeps the text that setValue() produced; any other text replaces it
        // before the key is pressed.
        QTest::newRow("up") << COIN << "" << false << int(Qt::Key_Up) << "1.00100000" << true;
        QTest::newRow("down") << COIN << "" << false << int(Qt::Key_Down) << "0.99900000" << true;
        QTest::newRow("down at zero") << CAmount(0) << "" << false << int(Qt::Key_Down) << "0.00000000" << false;
        QTest::newRow("up at the largest amount") << max << "" << false << int(Qt::Key_Up) << format(max) << false;
        // Only the upward direction is closed at the limit; a step down still takes off 100000
        // base units.
        QTest::newRow("down at the largest amount") << max << "" << false << int(Qt::Key_Down) << format(max - 100000) << true;
        QTest::newRow("read-only up") << COIN << "" << true << int(Qt::Key_Up) << "1.00000000" << false;
        QTest::newRow("read-only down") << COIN << "" << true << int(Qt::Key_Down) << "1.00000000" << false;
        QTest::newRow("invalid text") << CAmount(0) << "abc" << false << int(Qt::Key_Up) << "abc" << false;
    }
    void stepKeys()
    {
        QFETCH(CAmount, start);
        QFETCH(QString, text);
        QFETCH(bool, readOnly);
        QFETCH(int, key);
        QFETCH(QString, expected);
        QFETCH(bool, emits);
        GorvaneAmountField field;
        field.setValue(start);
        if (!text.isEmpty()) SetText(field, text);
        field.setReadOnly(readOnly);
        // Created last, so that the signals of the setup above are not counted.
        QSignalSpy spy(&field, &GorvaneAmountField::valueChanged);
        QTest::keyClick(SpinOf(field), Qt::Key(key));
        QCOMPARE(TextOf(field), expected);
        QCOMPARE(spy.count(), emits ? 1 : 0);
    }

    void readOnly()
    {
        GorvaneAmountField field;
        field.setReadOnly(true);
        QVERIFY(SpinOf(field)->isReadOnly());
        // A combo box has no read-only state, so the unit selector is disabled instead; leaving
        // read-only must enable it again.
        QVERIFY(!UnitOf(field)->isEnabled());
        field.setReadOnly(false);
        QVERIFY(!SpinOf(field)->isReadOnly());
        QVERIFY(UnitOf(field)->isEnabled());
        field.setEnabled(false);
        QVERIFY(!SpinOf(field)->isEnabled() && !UnitOf(field)->isEnabled());
    }

    void unitSwitch_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<CAmount>("amount");
        // The amount stays and only its notation changes: 1 KLQ is 1000 mKLQ with five decimals,
        // or 1000000 uKLQ with two.
        QTest::newRow("KLQ to mKLQ") << "1" << 1 << Thin("1_000.00000") << COIN;
        QTest::newRow("KLQ to uKLQ") << "1" << 2 << Thin("1_000_000.00") << COIN;
        // One base unit is 0.01 in unit 2, the smallest number that unit can show, so nothing is
        // lost to rounding.
        QTest::newRow("one base unit to uKLQ") << "0.00000001" << 2 << "0.01" << CAmount(1);
        QTest::newRow("invalid text cleared") << "abc" << 1 << "" << CAmount(0);
        QTest::newRow("empty stays empty") << "" << 2 << "" << CAmount(0);
    }
    void unitSwitch()
    {
        QFETCH(QString, start);
        QFETCH(int, unit);
        QFETCH(QString, expected);
        QFETCH(CAmount, amount);
        GorvaneAmountField field;
        SetText(field, start);
        QSignalSpy spy(&field, &GorvaneAmountField::valueChanged);
        // Through the selector, as the user switches.
        UnitOf(field)->setCurrentIndex(unit);
        QCOMPARE(TextOf(field), expected);
        QCOMPARE(field.value(), amount);
        // A switch that ends in an empty text sends no signal, and that includes "abc" being
        // cleared.
        QCOMPARE(spy.count(), expected.isEmpty() ? 0 : 1);
        QCOMPARE(UnitOf(field)->toolTip(), GorvaneUnits::unitDescription(unit));
    }

    void setDisplayUnitAndClear()
    {
        GorvaneAmountField field;
        QCOMPARE(UnitOf(field)->toolTip(), GorvaneUnits::unitDescription(0));
        field.setValue(150);
        field.setDisplayUnit(GorvaneUnits::uKLQ);
        QCOMPARE(UnitOf(field)->currentIndex(), 2);
        // Unit 2 holds 100 base units, so 150 of them read 1.50.
        QCOMPARE(TextOf(field), QString("1.50"));
        // Reads the amount through the Qt property system, by name, where it must arrive as a
        // 64-bit integer.
        QCOMPARE(field.property("value").value<qint64>(), qint64(150));
        field.clear();
        QCOMPARE(TextOf(field), QString());
        // clear() resets the unit along with the text, here from 2 back to 0.
        QCOMPARE(UnitOf(field)->currentIndex(), 0);
    }

    // validate() shows red for an empty or out-of-range text; focus clears it.
    void validity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<CAmount>("amount");
        // Empty and "0" both give the amount 0; only the valid flag tells them apart.
        QTest::newRow("empty") << "" << false << CAmount(0);
        QTest::newRow("zero") << "0" << true << CAmount(0);
        QTest::newRow("negative") << "-1" << false << CAmount(0);
        // One whole coin above the limit of 600000000. The amount is reported as 0, not as the
        // limit.
        QTest::newRow("above the largest amount") << "600000001" << false << CAmount(0);
        QTest::newRow("largest amount") << "600000000" << true << GorvaneUnits::maxAmount();
        QTest::newRow("letters") << "abc" << false << CAmount(0);
    }
    void validity()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(CAmount, amount);
        GorvaneAmountField field;
        SetText(field, text);
        bool got = !valid;
        QCOMPARE(field.value(&got), amount);
        QCOMPARE(got, valid);
        // Has to come before the style check below, because validate() sets the mark on text that
        // was not typed.
        QCOMPARE(field.validate(), valid);
        QCOMPARE(SpinOf(field)->styleSheet() == RED, !valid);
        // Focus removes the red even though the text is still invalid, so the user edits an
        // unmarked field.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(SpinOf(field), &in);
        QVERIFY(SpinOf(field)->styleSheet() != RED);
    }

    void tabChain()
    {
        QWidget window;
        QLineEdit before(&window);
        GorvaneAmountField field(&window);
        // The returned widget is the last one in the field's tab order, to which a form can attach
        // its next widget.
        QCOMPARE(field.setupTabChain(&before), static_cast<QWidget*>(UnitOf(field)));
        QVERIFY(!SpinOf(field)->minimumSizeHint().isEmpty());
    }
};

QTEST_MAIN(GorvaneAmountFieldTests)
#include <gorvaneamountfield_tests.moc> // generated by moc
