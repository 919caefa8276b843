// Amount units: formatting with the three separator modes and signs, the
// names per network, the column title, parsing and the unit list model.
#include "consensus/chainparams.h"
#include "qt/gorvaneunits.h"

#include <QSettings>
#include <QtTest>

#include <limits>

// Checks how amounts in base units become text and back, with tables of fixed numbers and texts. A
// slot whose name ends in _data fills a table, and Qt Test then runs the slot of the same name
// once per row, which fetches the columns by name and compares. The selected network is
// process-wide state that the unit names depend on, so it is set before the first test and put
// back to main after each one. The two metatype declarations let amounts and separator modes serve
// as table columns.
Q_DECLARE_METATYPE(CAmount)
Q_DECLARE_METATYPE(GorvaneUnits::SeparatorMode)

namespace {

// Test texts write the thin space (U+2009) as "_".
QString Thin(const char* text)
{
    // Each underscore is replaced, so an expected text cannot contain a real one. "1_234" becomes
    // five characters with U+2009 at index 1.
    return QString::fromUtf8(text).replace('_', QChar(0x2009));
}

// This is the Greek small letter mu, U+03BC. The micro sign U+00B5 looks the same but compares
// unequal, so the expected names have to be built from this constant.
const QString MICRO = QString(QChar(0x03BC));

} // namespace

class GorvaneUnitsTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. A default-constructed QSettings finds its store by these
    // two names, so the "digits" key written by formatWithDigits() lands in a store of the tests'
    // own. The network is chosen here as well because cleanup() first runs after a test, not
    // before it.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("units");
        SelectNetwork(CBaseChainParams::MAIN);
    }
    // Qt Test calls this after every test and every data row, also when a failed check has left
    // the slot early. That is why namesPerNetwork() and listModel() can switch the network without
    // switching it back.
    void cleanup() { SelectNetwork(CBaseChainParams::MAIN); }

    // Units are given by number: 0 is KLQ with 8 decimals, 1 is mKLQ with 5 and 2 is uKLQ with 2.
    // The number of decimals is fixed per unit, so trailing zeros stay in the text.
    void formatAmount_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<CAmount>("amount");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<GorvaneUnits::SeparatorMode>("mode");
        QTest::addColumn<QString>("expected");
        const auto always = GorvaneUnits::SeparatorsAlways, iflong = GorvaneUnits::SeparatorsIfLong,
                   none = GorvaneUnits::NoSeparators;

        QTest::newRow("zero KLQ") << 0 << CAmount(0) << false << always << "0.00000000";
        QTest::newRow("zero uKLQ") << 2 << CAmount(0) << false << always << "0.00";
        // Zero takes no sign even with the plus flag; the flag affects amounts above zero and
        // leaves the minus of negative ones alone.
        QTest::newRow("zero never signed") << 0 << CAmount(0) << true << always << "0.00000000";
        QTest::newRow("one base unit") << 0 << CAmount(1) << false << always << "0.00000001";
        QTest::newRow("negative") << 2 << CAmount(-150) << false << always << "-1.50";
        QTest::newRow("negative with plus flag") << 2 << CAmount(-150) << true << always << "-1.50";
        QTest::newRow("plus sign") << 2 << CAmount(150) << true << always << "+1.50";
        // 123456789 divided by 100000 is 1234, remainder 56789. The integer part is grouped, the
        // fraction never is, although it has five digits here.
        QTest::newRow("mKLQ fraction") << 1 << CAmount(123456789) << false << always << Thin("1_234.56789");
        // In this mode grouping starts at five integer digits: 1234 stays whole while 12345 in the
        // next row is split.
        QTest::newRow("if long, four digits") << 0 << 1234 * COIN << false << iflong << "1234.00000000";
        QTest::newRow("if long, five digits") << 0 << 12345 * COIN << false << iflong << Thin("12_345.00000000");
        QTest::newRow("always, four digits") << 0 << 1234 * COIN << false << always << Thin("1_234.00000000");
        QTest::newRow("always, three digits") << 0 << 123 * COIN << false << always << "123.00000000";
        QTest::newRow("always, seven digits") << 0 << 1234567 * COIN << false << always << Thin("1_234_567.00000000");
        // Six digits make exactly two groups, and the minus does not count as a digit, so no thin
        // space may appear between the sign and the first group.
        QTest::newRow("always, six digits") << 0 << -123456 * COIN << false << always << Thin("-123_456.00000000");
        QTest::newRow("none, five digits") << 0 << 12345 * COIN << false << none << "12345.00000000";
        QTest::newRow("int64 max") << 0 << std::numeric_limits<CAmount>::max() << true << always
                                   << Thin("+92_233_720_368.54775807");
        // The magnitude of the lowest int64 is one more than the highest value, so it cannot be
        // had by negating the amount in its own type. The last digit, 8 rather than 7, shows that
        // the magnitude was taken without overflow.
        QTest::newRow("int64 min") << 0 << std::numeric_limits<CAmount>::min() << false << none
                                   << "-92233720368.54775808";
        // A unit number outside 0 to 2, on either side, gives an empty text rather than a number
        // with a wrong scale.
        QTest::newRow("unknown unit") << 3 << COIN << false << always << "";
        QTest::newRow("negative unit") << -1 << COIN << false << always << "";
    }
    void formatAmount()
    {
        QFETCH(int, unit);
        QFETCH(CAmount, amount);
        QFETCH(bool, plus);
        QFETCH(GorvaneUnits::SeparatorMode, mode);
        QFETCH(QString, expected);
        QCOMPARE(GorvaneUnits::formatAmount(unit, amount, plus, mode), expected);
    }

    void formatWithUnit()
    {
        QCOMPARE(GorvaneUnits::formatAmountWithUnit(GorvaneUnits::uKLQ, 123456, false, GorvaneUnits::SeparatorsAlways),
                 Thin("1_234.56 ") + MICRO + "KLQ");
        // In HTML each thin space gives way to an ordinary space in a small font inside its own
        // span. 1234567 has two group gaps, hence two spans, and the outer span keeps the whole
        // amount on one line.
        const QString gap = "<span style='white-space: nowrap; font-size: 6pt'> </span>";
        QCOMPARE(GorvaneUnits::formatAmountHtmlWithUnit(GorvaneUnits::KLQ, 1234567 * COIN, true,
                                                        GorvaneUnits::SeparatorsAlways),
                 "<span style='white-space: nowrap;'>+1" + gap + "234" + gap + "567.00000000 KLQ</span>");
    }

    // All rows format 123456789 base units; the setting caps the decimals shown but does not pad
    // them. uKLQ has just two decimals, so a cap of two cuts nothing there, while KLQ goes from
    // 1.23456789 to 1.23.
    void formatWithDigits_data()
    {
        QTest::addColumn<QVariant>("digits");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two digits, KLQ") << QVariant("2") << 0 << "1.23 KLQ";
        QTest::newRow("two digits, uKLQ uncut") << QVariant("2") << 2 << Thin("1_234_567.89 ") + MICRO + "KLQ";
        QTest::newRow("five digits, mKLQ uncut") << QVariant("5") << 1 << Thin("1_234.56789 mKLQ");
        // A setting that is no number counts as zero decimals. The decimal point stays, which
        // gives "1." before the unit name.
        QTest::newRow("no number, all cut") << QVariant("many") << 0 << "1. KLQ";
        QTest::newRow("negative, integer kept") << QVariant("-3") << 0 << "1. KLQ";
    }
    void formatWithDigits()
    {
        QFETCH(QVariant, digits);
        QFETCH(int, unit);
        QFETCH(QString, expected);
        // The formatter takes the cap from the settings and not from an argument, so the key has
        // to be written before the call. QSettings objects with the same names in one process see
        // each other's changes at once.
        QSettings().setValue("digits", digits);
        QCOMPARE(GorvaneUnits::formatAmountWithUnitDigits(unit, 123456789, false, GorvaneUnits::SeparatorsAlways),
                 expected);
        QSettings().remove("digits");
    }

    void namesPerNetwork_data()
    {
        // The network travels through the table as an int, a type Qt already knows, and is cast
        // back to the enum in the test.
        QTest::addColumn<int>("network");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::newRow("main") << int(CBaseChainParams::MAIN) << QStringList{"KLQ", "mKLQ", MICRO + "KLQ"}
                              << "Amount (KLQ)" << Thin("Micro-KLQ (1 / 1_000_000)");
        QTest::newRow("test") << int(CBaseChainParams::TESTNET) << QStringList{"tKLQ", "mtKLQ", MICRO + "tKLQ"}
                              << "Amount (tKLQ)" << Thin("Micro-TestKLQ (1 / 1_000_000)");
        QTest::newRow("regtest") << int(CBaseChainParams::REGTEST) << QStringList{"tKLQ", "mtKLQ", MICRO + "tKLQ"}
                                 << "Amount (tKLQ)" << Thin("Micro-TestKLQ (1 / 1_000_000)");
    }
    void namesPerNetwork()
    {
        QFETCH(int, network);
        QFETCH(QStringList, names);
        QFETCH(QString, title);
        QFETCH(QString, description);
        // Must come before any name is asked for, since names, titles and the maximum amount
        // follow the network selected at that moment.
        SelectNetwork(CBaseChainParams::Network(network));
        QStringList got;
        for (int unit : GorvaneUnits::allUnits())
            got << GorvaneUnits::unitName(unit);
        // Comparing whole lists also pins the number of units and their order, KLQ first and uKLQ
        // last.
        QCOMPARE(got, names);
        QCOMPARE(GorvaneUnits::amountColumnTitle(GorvaneUnits::KLQ), title);
        QCOMPARE(GorvaneUnits::unitDescription(GorvaneUnits::uKLQ), description);
        QCOMPARE(GorvaneUnits::maxAmount(), Params().MaxMoneyOut());
        // 100000 base units are exactly one mKLQ, so this also checks that the scale does not
        // change with the network's name.
        QCOMPARE(GorvaneUnits::formatAmountWithUnit(GorvaneUnits::mKLQ, 100000), "1.00000 " + names[1]);
    }

    void unknownUnit()
    {
        QVERIFY(!GorvaneUnits::isValidUnit(3));
        QCOMPARE(GorvaneUnits::unitName(3), QString("???"));
        QCOMPARE(GorvaneUnits::unitDescription(3), QString("???"));
        QCOMPARE(GorvaneUnits::unitIconId(3), QString("???"));
        QCOMPARE(GorvaneUnits::unitFactor(3), qint64(100000000));
        QCOMPARE(GorvaneUnits::unitDecimals(3), 0);
        QCOMPARE(GorvaneUnits::amountColumnTitle(3), QString("Amount"));
        QCOMPARE(GorvaneUnits::unitIconId(GorvaneUnits::uKLQ), QString("uklqcoin"));
    }

    // Rows that must fail expect 0, the value the test puts into its variable beforehand, so a
    // refused text may not leave a partly read amount behind.
    void parseAmount_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<CAmount>("expected");

        QTest::newRow("thin space") << 0 << Thin("1_000.5") << true << CAmount(100050000000);
        // Ordinary spaces are dropped wherever they stand, even within the number or before the
        // point.
        QTest::newRow("spaces") << 0 << " 1 000 .5 " << true << CAmount(100050000000);
        QTest::newRow("whole only") << 0 << "12" << true << 12 * COIN;
        // Missing digits on both sides of the point count as zero. An empty text is refused all
        // the same, yet one made of spaces alone gives 0, so emptiness is judged on the text as
        // typed.
        QTest::newRow("lone point") << 0 << "." << true << CAmount(0);
        QTest::newRow("all decimals") << 0 << "0.00000001" << true << CAmount(1);
        // Too many decimals are refused, not rounded. The limit is the unit's own, so 1.505 fails
        // in uKLQ, which has two.
        QTest::newRow("excess decimals") << 0 << "1.123456789" << false << CAmount(0);
        QTest::newRow("excess decimals in uKLQ") << 2 << "1.505" << false << CAmount(0);
        QTest::newRow("uKLQ") << 2 << "1.5" << true << CAmount(150);
        QTest::newRow("mKLQ") << 1 << "1.00001" << true << CAmount(100001);
        QTest::newRow("two points") << 0 << "1.2.3" << false << CAmount(0);
        QTest::newRow("comma") << 0 << "0,5" << false << CAmount(0);
        QTest::newRow("empty") << 0 << "" << false << CAmount(0);
        QTest::newRow("only spaces") << 0 << "  " << true << CAmount(0);
        // The length limit applies after the fraction is filled up to the unit's decimals: 10 + 8
        // = 18 digits pass. The next row has 11 + 8 = 19 and fails, although its value of 10^18
        // would still fit an int64.
        QTest::newRow("10 integer digits, 18 in all") << 0 << "9999999999.99999999" << true << CAmount(999999999999999999);
        QTest::newRow("11 integer digits, 19 in all") << 0 << "10000000000" << false << CAmount(0);
        QTest::newRow("13 integer digits") << 0 << "1234567890123" << false << CAmount(0);
        QTest::newRow("20 digits in uKLQ") << 2 << "123456789012345678" << false << CAmount(0);
        // One sign, ten integer digits and eight decimals make 19 characters, so this fails where
        // the same number without its minus would pass.
        QTest::newRow("the sign counts to 18") << 0 << "-1000000000" << false << CAmount(0);
        QTest::newRow("minus") << 0 << "-1" << true << -COIN;
        QTest::newRow("plus") << 0 << "+1.5" << true << CAmount(150000000);
        QTest::newRow("sign after digits") << 0 << "1-" << false << CAmount(0);
        QTest::newRow("two signs") << 0 << "--1" << false << CAmount(0);
        QTest::newRow("sign in fraction") << 0 << "1.-5" << false << CAmount(0);
        QTest::newRow("letter") << 0 << "1e5" << false << CAmount(0);
        // Of the white space, ordinary and thin spaces are dropped; a tab, a line break or a
        // no-break space makes the text invalid.
        QTest::newRow("tab") << 0 << "1\t" << false << CAmount(0);
        QTest::newRow("line break") << 0 << "\n1" << false << CAmount(0);
        QTest::newRow("no-break space") << 0 << QString(QChar(0x00A0)) + "1" << false << CAmount(0);
        // U+0661 is a digit to Unicode and to QChar::isDigit(), so this row fails if the parser
        // tests digits that way instead of accepting 0 to 9 alone.
        QTest::newRow("arabic-indic digit") << 0 << QString(QChar(0x0661)) << false << CAmount(0);
        QTest::newRow("unknown unit") << 3 << "1" << false << CAmount(0);
    }
    void parseAmount()
    {
        QFETCH(int, unit);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(CAmount, expected);
        CAmount got = 0;
        QCOMPARE(GorvaneUnits::parseAmount(unit, text, &got), ok);
        QCOMPARE(got, expected);
        // A caller may pass null to check a text without wanting the amount; the answer has to be
        // the same.
        QCOMPARE(GorvaneUnits::parseAmount(unit, text, nullptr), ok);
    }

    // Every formatted amount parses back to itself, in every unit and mode.
    void roundTrip()
    {
        for (int unit : GorvaneUnits::allUnits()) {
            for (CAmount amount : {CAmount(0), CAmount(100), 12345 * COIN + 6700, GorvaneUnits::maxAmount()}) {
                for (auto mode : {GorvaneUnits::NoSeparators, GorvaneUnits::SeparatorsIfLong, GorvaneUnits::SeparatorsAlways}) {
                    // Starts at a value that is not in the list, so the zero amount passes only if
                    // the parser really writes it. The plus flag below also sends a leading plus
                    // through the parser for the other amounts.
                    CAmount got = -1;
                    QVERIFY(GorvaneUnits::parseAmount(unit, GorvaneUnits::formatAmount(unit, amount, true, mode), &got));
                    QCOMPARE(got, amount);
                }
            }
        }
    }

    // The model's row number equals the unit number, which lets the loop compare each row with the
    // static functions directly. The test network is selected first so that the names differ from
    // those of main.
    void listModel()
    {
        SelectNetwork(CBaseChainParams::TESTNET);
        GorvaneUnits model(nullptr);
        QCOMPARE(model.rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            const QModelIndex index = model.index(row, 0);
            QCOMPARE(model.data(index, Qt::DisplayRole).toString(), GorvaneUnits::unitName(row));
            QCOMPARE(model.data(index, Qt::EditRole).toString(), GorvaneUnits::unitName(row));
            QCOMPARE(model.data(index, Qt::ToolTipRole).toString(), GorvaneUnits::unitDescription(row));
            QCOMPARE(model.data(index, GorvaneUnits::UnitIdRole), QVariant(row));
            QVERIFY(!model.data(index, Qt::DecorationRole).isValid());
        }
        QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QString("tKLQ"));
        QCOMPARE(int(GorvaneUnits::UnitIdRole), 256);
        QVERIFY(!model.data(model.index(3, 0), Qt::DisplayRole).isValid());
    }
};

// The class is declared in a source file, so its moc output has to be included here, after the
// class, for the program to link.
QTEST_MAIN(GorvaneUnitsTests)
#include <gorvaneunits_tests.moc> // generated by moc
