// Payment URIs: building "klqcoin:" URIs from recipients and reading them
// back, with the scheme forms, "req-" rules and repeated names.
#include "qt/guiutil.h"
#include "qt/sendcoinsrecipient.h"

#include "consensus/chainparams.h"

#include <QUrl>
#include <QtTest>

// Checks the payment URI writer and parser of GUIUtil, mostly through tables: Qt Test pairs a test
// slot with the "_data" slot of the same name and runs it once per row. format() compares the
// written text exactly, parse() checks both the verdict and what becomes of the caller's
// recipient, and parseUrl() enters through the QUrl function instead of the text one. roundTrip()
// feeds the writer's output straight to the parser, so the two must agree on escaping and amounts.
// Recipients are built anew in each call, so no row depends on another.
class PaymentUriTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test, so the network choice holds for all rows.
    void initTestCase() { SelectNetwork(CBaseChainParams::MAIN); }

    void format_data()
    {
        // Zero amounts and empty texts leave their parameter out. The qint64 casts in the rows are
        // needed: Qt Test checks each value's type against its column at run time, and a plain 0
        // is an int.
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("uri");
        QTest::newRow("address only") << qint64(0) << "" << "" << "klqcoin:ADDR";
        // A space must become %20 and not "+", because the parser keeps a plus as a plus.
        QTest::newRow("label with space") << qint64(0) << "Hello World" << "" << "klqcoin:ADDR?label=Hello%20World";
        QTest::newRow("one base unit") << qint64(1) << "" << "" << "klqcoin:ADDR?amount=0.00000001";
        // Amounts count units of 1/100000000 coin and are written with eight decimals, trailing
        // zeros included: 150000000 gives 1.50000000.
        QTest::newRow("all decimals") << qint64(150000000) << "" << "" << "klqcoin:ADDR?amount=1.50000000";
        QTest::newRow("no separators") << qint64(1234567800000000) << "" << "" << "klqcoin:ADDR?amount=12345678.00000000";
        QTest::newRow("negative written") << qint64(-150000000) << "" << "" << "klqcoin:ADDR?amount=-1.50000000";
        QTest::newRow("label then message") << qint64(0) << "a" << "b" << "klqcoin:ADDR?label=a&message=b";
        QTest::newRow("message alone") << qint64(0) << "" << "m" << "klqcoin:ADDR?message=m";
        // The order amount, label, message is fixed; the first parameter present takes "?", later
        // ones "&".
        QTest::newRow("amount, label, message")
            << qint64(100000000) << "l" << "m" << "klqcoin:ADDR?amount=1.00000000&label=l&message=m";
        // Delimiters, "%" and "/" are escaped and non-ASCII text is escaped byte by byte as UTF-8,
        // while "~-._" stay as they are.
        QTest::newRow("percent-encoding")
            << qint64(0) << QString::fromUtf8("a&b=c+d?e#f%g/ \xC3\xBC~-._") << ""
            << "klqcoin:ADDR?label=a%26b%3Dc%2Bd%3Fe%23f%25g%2F%20%C3%BC~-._";
    }
    void format()
    {
        QFETCH(qint64, amount);
        QFETCH(QString, label);
        QFETCH(QString, message);
        QFETCH(QString, uri);
        // "ADDR" is no real address: the writer is expected to copy it without checking.
        SendCoinsRecipient rcp("ADDR", label, amount, message);
        QCOMPARE(GUIUtil::formatPaymentUri(rcp), uri);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("address");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        // In failing rows the four columns after "ok" are fillers, since parse() then compares
        // with the old recipient instead.
        const qint64 COIN_ = 100000000;
        QTest::newRow("address only") << "klqcoin:ADDR" << true << "ADDR" << qint64(0) << "" << "";
        QTest::newRow("slashes form") << "klqcoin://ADDR?amount=1" << true << "ADDR" << COIN_ << "" << "";
        // QUrl lowercases a host name, so the address keeps its capitals only if the slashes are
        // dropped before the text becomes a QUrl.
        QTest::newRow("upper case slashes") << "KLQCOIN://ADDR?amount=1" << true << "ADDR" << COIN_ << "" << "";
        QTest::newRow("mixed case") << "KlqCoin:ADDR?amount=1" << true << "ADDR" << COIN_ << "" << "";
        QTest::newRow("trailing slash") << "klqcoin:ADDR/" << true << "ADDR" << qint64(0) << "" << "";
        // Just one trailing slash is removed, so "ADDR//" leaves "ADDR/".
        QTest::newRow("one of two slashes") << "klqcoin:ADDR//" << true << "ADDR/" << qint64(0) << "" << "";
        QTest::newRow("slashes form, trailing slash") << "klqcoin://ADDR/?amount=2" << true << "ADDR" << 2 * COIN_ << "" << "";
        QTest::newRow("encoded address") << "klqcoin:AD%44R" << true << "ADDR" << qint64(0) << "" << "";
        // A missing address is still a success; callers must check the address themselves.
        QTest::newRow("no address") << "klqcoin:?label=x" << true << "" << qint64(0) << "x" << "";
        QTest::newRow("decimals") << "klqcoin:ADDR?amount=0.00000001" << true << "ADDR" << qint64(1) << "" << "";
        QTest::newRow("empty amount") << "klqcoin:ADDR?amount=" << true << "ADDR" << qint64(0) << "" << "";
        QTest::newRow("bad amount") << "klqcoin:ADDR?amount=abc" << false << "" << qint64(0) << "" << "";
        // Nine decimals are refused, not rounded to eight.
        QTest::newRow("excess decimals") << "klqcoin:ADDR?amount=1.000000001" << false << "" << qint64(0) << "" << "";
        QTest::newRow("bad required amount") << "klqcoin:ADDR?req-amount=abc" << false << "" << qint64(0) << "" << "";
        // The "req-" prefix is taken off a known name, which then works as usual: 2 coins give
        // 200000000.
        QTest::newRow("required amount") << "klqcoin:ADDR?req-amount=2" << true << "ADDR" << 2 * COIN_ << "" << "";
        QTest::newRow("unknown ignored") << "klqcoin:ADDR?foo=1&label=l" << true << "ADDR" << qint64(0) << "l" << "";
        // The valid label comes first, yet the refusal must leave the caller's recipient
        // untouched.
        QTest::newRow("unknown required refused") << "klqcoin:ADDR?label=l&req-foo=1" << false << "" << qint64(0) << "" << "";
        QTest::newRow("required without value") << "klqcoin:ADDR?req-foo" << false << "" << qint64(0) << "" << "";
        // "REQ-" does not count as the prefix, so this is merely an unknown name and is ignored.
        QTest::newRow("prefix is case-sensitive") << "klqcoin:ADDR?REQ-foo=1" << true << "ADDR" << qint64(0) << "" << "";
        QTest::newRow("required label") << "klqcoin:ADDR?req-label=x" << true << "ADDR" << qint64(0) << "x" << "";
        QTest::newRow("required message") << "klqcoin:ADDR?req-message=m" << true << "ADDR" << qint64(0) << "" << "m";
        QTest::newRow("capital Label ignored") << "klqcoin:ADDR?Label=x" << true << "ADDR" << qint64(0) << "" << "";
        QTest::newRow("later label wins") << "klqcoin:ADDR?label=a&label=b" << true << "ADDR" << qint64(0) << "b" << "";
        QTest::newRow("later amount wins") << "klqcoin:ADDR?amount=1&amount=3" << true << "ADDR" << 3 * COIN_ << "" << "";
        // An empty amount is skipped; it does not reset the earlier 1 coin to 0.
        QTest::newRow("empty amount keeps earlier") << "klqcoin:ADDR?amount=1&amount=" << true << "ADDR" << COIN_ << "" << "";
        QTest::newRow("plus stays plus") << "klqcoin:ADDR?message=x+y" << true << "ADDR" << qint64(0) << "" << "x+y";
        // Names and values must be split at "&" and "=" before decoding, or the escaped %26 and
        // %3D in the message would cut it apart.
        QTest::newRow("escapes decoded")
            << "klqcoin:ADDR?label=Hello%20World&message=%25%2B%3F%26%3D" << true << "ADDR" << qint64(0) << "Hello World" << "%+?&=";
        QTest::newRow("utf-8") << "klqcoin:ADDR?label=%C3%BC" << true << "ADDR" << qint64(0) << QString::fromUtf8("\xC3\xBC") << "";
        // Negative amounts pass the parser, so range checks are left to whoever uses the
        // recipient.
        QTest::newRow("sign not checked here") << "klqcoin:ADDR?amount=-1" << true << "ADDR" << -COIN_ << "" << "";
        QTest::newRow("other scheme") << "othercoin:ADDR?amount=1" << false << "" << qint64(0) << "" << "";
        QTest::newRow("web address") << "http://example.com/?amount=1" << false << "" << qint64(0) << "" << "";
        // The scheme must match as a whole, not just by its beginning.
        QTest::newRow("scheme prefix only") << "klqcoinx:ADDR" << false << "" << qint64(0) << "" << "";
        QTest::newRow("empty text") << "" << false << "" << qint64(0) << "" << "";
        QTest::newRow("no scheme") << "ADDR?amount=1" << false << "" << qint64(0) << "" << "";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, address);
        QFETCH(qint64, amount);
        QFETCH(QString, label);
        QFETCH(QString, message);

        // Fields the parser does not fill: a success empties them, a failure
        // leaves the caller's recipient as it was.
        SendCoinsRecipient rcp("old", "old label", 42, "old message");
        // The four-argument constructor does not take these two, so they are set by hand to values
        // that differ from the ones a success leaves behind.
        rcp.merchant = "merchant";
        rcp.nVersion = 7;
        QCOMPARE(GUIUtil::parsePaymentUriText(text, &rcp), ok);
        // A null recipient asks for the verdict alone, which must be the same as with one.
        QCOMPARE(GUIUtil::parsePaymentUriText(text, nullptr), ok);
        if (ok) {
            QCOMPARE(rcp.address, address);
            QCOMPARE(rcp.amount, CAmount(amount));
            QCOMPARE(rcp.label, label);
            QCOMPARE(rcp.message, message);
            QCOMPARE(rcp.merchant, QString());
            QCOMPARE(rcp.nVersion, 1);
            QVERIFY(!rcp.paymentRequest.isInitialized());
        } else {
            QCOMPARE(rcp.address, QString("old"));
            QCOMPARE(rcp.amount, CAmount(42));
            QCOMPARE(rcp.label, QString("old label"));
            QCOMPARE(rcp.message, QString("old message"));
            QCOMPARE(rcp.merchant, QString("merchant"));
            QCOMPARE(rcp.nVersion, 7);
        }
    }

    void parseUrl()
    {
        SendCoinsRecipient rcp;
        QVERIFY(GUIUtil::parsePaymentUri(QUrl("klqcoin:ADDR?amount=1&label=l"), &rcp));
        QCOMPARE(rcp.address, QString("ADDR"));
        QCOMPARE(rcp.amount, CAmount(100000000));
        QCOMPARE(rcp.label, QString("l"));
        // An empty QUrl has no scheme and is refused.
        QVERIFY(!GUIUtil::parsePaymentUri(QUrl(), &rcp));
        // The "//" form is turned into the plain one only for texts; as a URL
        // its address is the host, and the path is empty.
        QVERIFY(GUIUtil::parsePaymentUri(QUrl("klqcoin://ADDR"), &rcp));
        QCOMPARE(rcp.address, QString());
        // The "req-" rule holds for this entry point too, and without a recipient.
        QVERIFY(!GUIUtil::parsePaymentUri(QUrl("klqcoin:ADDR?req-x=1"), nullptr));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        QTest::newRow("plain") << "NR98Vxzf7xVB9L5mNpptbfKUXksb2h8HSp" << qint64(123456789) << "Shop" << "Order 17";
        QTest::newRow("nothing but address") << "NR98Vxzf7xVB9L5mNpptbfKUXksb2h8HSp" << qint64(0) << "" << "";
        // Unescaped, this label would come back as "b" because the later label wins, and the
        // message's "req-x" would make the parser refuse the whole URI.
        QTest::newRow("delimiters in texts") << "ADDR" << qint64(1) << "a&label=b" << "100% + ?#=&req-x=1";
        // The amount -5 is written as -0.00000005, so the sign has to survive although the whole
        // part is zero.
        QTest::newRow("line breaks and unicode")
            << "ADDR" << qint64(-5) << QString::fromUtf8("\xC3\xBC\xE2\x80\x89\xE2\x82\xAC") << "line 1\nline 2\ttab";
        // 2100000000000000 units are 21000000 coins; the value must pass through text without
        // losing a digit.
        QTest::newRow("largest amount") << "ADDR" << qint64(2100000000000000) << "" << "m";
    }
    void roundTrip()
    {
        QFETCH(QString, address);
        QFETCH(qint64, amount);
        QFETCH(QString, label);
        QFETCH(QString, message);
        const SendCoinsRecipient in(address, label, amount, message);
        SendCoinsRecipient out;
        // The parser's verdict is checked first, since after a refusal the fields of "out" would
        // say nothing about the writer.
        QVERIFY(GUIUtil::parsePaymentUriText(GUIUtil::formatPaymentUri(in), &out));
        QCOMPARE(out.address, address);
        QCOMPARE(out.amount, CAmount(amount));
        QCOMPARE(out.label, label);
        QCOMPARE(out.message, message);
    }
};

// Supplies main() and runs the class. The moc file is included below it because a Q_OBJECT class
// defined in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(PaymentUriTests)
#include <paymenturi_tests.moc>
