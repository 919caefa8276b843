// GUIUtil: texts, escaping, the long-tool-tip filter, file dialogs, the dust
// test, window geometry, the start-on-login entry and the node's files
// opened with the desktop.
#include "qt/guiutil.h"

#include "chain/main.h"
#include "consensus/chainparams.h"
#include "script/base58.h"
#include "script/standard.h"
#include "test/util/datadir_setup.h"
#include "util/util.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
// Reads an Exec key's value back into its arguments the way a desktop does:
// the key file's string escapes first, then the quoting rules, then "%%".
QStringList decodeExec(const QByteArray& value)
{
    // First pass: undoes the key file's escapes. The file text "/a\\"b" becomes "/a\"b" here, and
    // the quoting pass below then makes /a"b of it. The order matters, because a backslash meant
    // for the quoting rules is itself doubled in the file.
    QByteArray unescaped;
    for (int i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            switch (n) {
            case 's': unescaped += ' '; break;
            case 'n': unescaped += '\n'; break;
            case 't': unescaped += '\t'; break;
            case 'r': unescaped += '\r'; break;
            case '\\': unescaped += '\\'; break;
            // An escape that is not known keeps both of its characters. A lone backslash at the
            // very end takes the outer else branch and is kept too.
            default: unescaped += '\\'; unescaped += n;
            }
        } else {
            unescaped += c;
        }
    }
    QStringList args;
    QByteArray current;
    // fInArg tells an empty quoted argument from a gap: "" sets it without adding to current and
    // still yields an argument, while a run of spaces yields none.
    bool fInArg = false, fQuoted = false;
    for (int i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (fQuoted) {
            // Within quotes a backslash escapes just these four characters; before any other it
            // stands for itself and is kept.
            if (c == '\\' && i + 1 < unescaped.size() && QByteArray("\"`$\\").contains(unescaped[i + 1]))
                current += unescaped[++i];
            else if (c == '"')
                fQuoted = false;
            else
                current += c;
        } else if (c == ' ') {
            if (fInArg)
                args << QString::fromUtf8(current);
            current.clear();
            fInArg = false;
        } else if (c == '"') {
            // The closing quote clears fQuoted but leaves fInArg set, so text that follows it
            // directly still belongs to the same argument.
            fQuoted = fInArg = true;
        } else {
            current += c;
            fInArg = true;
        }
    }
    // The last argument has no space after it to end it, so it is added here.
    if (fInArg)
        args << QString::fromUtf8(current);
    // Percent signs are undone last, on the finished arguments. A single % is left as it is, and
    // field codes such as %f are not expanded.
    for (QString& arg : args)
        arg.replace("%%", "%");
    return args;
}

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringList();
    // A file that ends with a newline gives an empty string as its last element, which
    // startOnLoginEntry() counts on. A file that cannot be opened gives an empty list instead.
    return QString::fromUtf8(file.readAll()).split('\n');
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // When a check fails here, it returns from this helper and not from the calling slot, which
    // runs on with the test already marked as failed.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// Answers the file dialog that opens while the returned timer lives with
// the given name; gives up (cancels) after five seconds so that a dialog
// that refuses the name fails the test instead of hanging it.
std::unique_ptr<QTimer> answerFileDialog(const QString& name)
{
    auto timer = std::make_unique<QTimer>();
    // The lambda needs a plain pointer because the unique_ptr itself goes to the caller. The timer
    // is also the connection's context, so the lambda cannot run once the caller has let go of the
    // timer.
    QTimer* poll = timer.get();
    // The count is shared through a pointer because a lambda that is not mutable cannot change its
    // own copies.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ticks, name]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            QFileDialog* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            // 500 ticks of 10 ms are the five seconds. Rejecting ends the dialog with an empty
            // name, so the comparison in the test fails.
            if (++*ticks > 500) {
                QMetaObject::invokeMethod(dialog, "reject");
            } else {
                // The widget dialog's own name entry, as a user types into it.
                QLineEdit* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
                if (edit)
                    edit->setText(name);
                // accept() is protected in QFileDialog, so it is called by name through the
                // meta-object. The dialog may refuse the name and stay open; the next tick then
                // types and accepts again.
                QMetaObject::invokeMethod(dialog, "accept");
            }
            if (!dialog->isVisible()) poll->stop();
            return;
        }
    });
    poll->start(10);
    return timer;
}

// Runs the call and answers a message box that it shows; the box's text, or
// nothing when it showed none.
QString MessageBoxOf(const std::function<void()>& call)
{
    // Declared before the timer and so destroyed after it, as the timer's lambda writes to it by
    // reference.
    QString text;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&text] {
        if (QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    poll.start(10);
    // A message box blocks this call in an event loop of its own, and that loop delivers the
    // timer's ticks. A call that shows no box and runs no loop gets no tick, so the text stays
    // empty.
    call();
    return text;
}

// What the platform adds around a window's contents.
QSize FrameExtra()
{
    // The frame is known only once the window is on screen, so a throwaway widget is shown and
    // measured. The result is 0 by 0 where the platform draws no frame, and an invalid size if the
    // widget never appears.
    QWidget probe;
    probe.show();
    if (!QTest::qWaitForWindowExposed(&probe)) return QSize();
    return probe.frameGeometry().size() - probe.size();
}
} // namespace

// A desktop that opens every file: it notes the URLs it was given.
class OpeningDesktop : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    // QDesktopServices calls this by its name, given as a string in openingNodeFiles(), so it has
    // to stay a slot that takes one QUrl.
    void open(const QUrl& url) { opened << url; }
};

// Tests for GUIUtil's free functions and its tool tip filter, built as tables with a _data slot
// and a test slot of the same name. Several functions work on process-wide state: environment
// variables, minRelayFeeRate, the settings and the handler for file URLs. Slots that change the
// environment, the fee rate or the handler set it back for those that follow, often before the
// first check, because a failed check returns from the slot at once.
class GUIUtilTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The application name gives the stored window positions and flags a settings store of their
    // own. The network has to be set before dustLimits_data() writes addresses, as their text
    // depends on it.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("KLQcoin");
        QCoreApplication::setApplicationName("KLQcoin-Qt-guiutil-test");
        SelectNetwork(CBaseChainParams::MAIN);
    }

    // Parts that are zero are left out, so 86401 gives a day and a second with nothing between
    // them. Zero itself still needs a text and gives "0 s". The last row adds up as 86400 + 3600 +
    // 60 + 1.
    void formatDuration_data()
    {
        QTest::addColumn<int>("secs");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "0 s";
        QTest::newRow("59") << 59 << "59 s";
        QTest::newRow("60") << 60 << "1 m";
        QTest::newRow("hour") << 3600 << "1 h";
        QTest::newRow("day") << 86400 << "1 d";
        QTest::newRow("day and second") << 86401 << "1 d 1 s";
        QTest::newRow("all parts") << 90061 << "1 d 1 h 1 m 1 s";
    }
    void formatDuration()
    {
        QFETCH(int, secs);
        QFETCH(QString, text);
        QCOMPARE(GUIUtil::formatDuration(secs), text);
    }

    // Names are joined from the lowest bit up. Bits 4 and 16 share the name BLOOM, so 20 lists it
    // twice, and a bit without a name shows its value. Bits from 256 up are ignored rather than
    // reported as unknown.
    void formatServiceFlags_data()
    {
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << quint64(0) << "None";
        QTest::newRow("network") << quint64(1) << "NETWORK";
        QTest::newRow("unknown 2") << quint64(2) << "UNKNOWN[2]";
        QTest::newRow("network and bloom") << quint64(5) << "NETWORK & BLOOM";
        QTest::newRow("two blooms") << quint64(20) << "BLOOM & BLOOM";
        QTest::newRow("unknown 128") << quint64(128) << "UNKNOWN[128]";
        QTest::newRow("bit 8 not looked at") << quint64(1 + 16 + 256) << "NETWORK & BLOOM";
        // The shift binds tighter than the or, so this is 2^63 + 256. The quint64 is needed, as an
        // int has no bit 63.
        QTest::newRow("high bits only") << (quint64(1) << 63 | 256) << "None";
    }
    void formatServiceFlags()
    {
        QFETCH(quint64, flags);
        QFETCH(QString, text);
        QCOMPARE(GUIUtil::formatServiceFlags(flags), text);
    }

    // Exactly zero means there is no value to show, whereas 0.0009 s is a value and gives "0 ms".
    // Milliseconds are cut, not rounded: 1.5 becomes 1.
    void pingTimeText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "N/A";
        QTest::newRow("1.5 ms cut") << 0.0015 << "1 ms";
        QTest::newRow("under 1 ms") << 0.0009 << "0 ms";
        QTest::newRow("seconds") << 2.5 << "2500 ms";
        // 1e303 ms does not fit an int, and converting such a double is undefined in C++, so the
        // value has to be limited before the conversion.
        QTest::newRow("beyond int") << 1e300 << QString("%1 ms").arg(INT_MAX);
    }
    void pingTimeText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(GUIUtil::pingTimeText(seconds), text);
    }

    // Spaces become no-break spaces, so runs of them survive in rich text. In multi-line mode a
    // <br> is put before the line break, which itself stays.
    void escapeHtml_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("multiLine");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("markup") << "<b a=\"1\">&</b>" << false << "&lt;b&nbsp;a=&quot;1&quot;&gt;&amp;&lt;/b&gt;";
        QTest::newRow("line kept") << "a b\nc" << false << "a&nbsp;b\nc";
        QTest::newRow("multi-line") << "a\nb" << true << "a<br>\nb";
        QTest::newRow("single quote kept") << "it's" << false << "it's";
    }
    void escapeHtml()
    {
        QFETCH(QString, text);
        QFETCH(bool, multiLine);
        QFETCH(QString, escaped);
        QCOMPARE(GUIUtil::escapeHtml(text, multiLine), escaped);
        // The std::string overload has to give the same result as the QString one.
        QCOMPARE(GUIUtil::escapeHtml(text.toStdString(), multiLine), escaped);
    }

    void escapeHtmlDecodesUtf8()
    {
        // The two bytes are one character in UTF-8. Read as Latin-1 they would come out as two.
        QCOMPARE(GUIUtil::escapeHtml(std::string("\xC3\xBC <"), false), QString::fromUtf8("\xC3\xBC&nbsp;&lt;"));
    }

    void toolTipFilter_data()
    {
        const QString wrapOpen = "<qt style='white-space:pre'>";
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("shown");
        // 79 + 1 = 80 characters, exactly the filter's limit, so the text is left alone. The "<"
        // would show up as &lt; if the filter escaped it anyway.
        const QString eighty = QString(79, 'a') + "<";
        QTest::newRow("80 characters unchanged") << eighty << eighty;
        // 40 + 2 + 39 = 81 characters, one over the limit. The space and the line break in the
        // middle show that plain text is escaped in multi-line mode before it is wrapped.
        const QString plain81 = QString(40, 'a') + " \n" + QString(39, 'b');
        QTest::newRow("81 plain escaped and wrapped")
            << plain81 << wrapOpen + QString(40, 'a') + "&nbsp;<br>\n" + QString(39, 'b') + "</qt>";
        const QString rich = "<b>" + QString(90, 'x') + "</b>";
        QTest::newRow("rich wrapped as it is") << rich << wrapOpen + rich + "</qt>";
        // Text that already starts with the qt tag must come through unchanged. This is also how
        // the filter can leave its own result alone.
        const QString qt = "<qt>" + QString(90, 'y') + "</qt>";
        QTest::newRow("already qt") << qt << qt;
    }
    void toolTipFilter()
    {
        QFETCH(QString, toolTip);
        QFETCH(QString, shown);
        QWidget widget;
        // The filter is a child of the widget but lives on the stack. Being declared later, it is
        // destroyed first and leaves the widget's child list, so the widget does not delete it
        // again.
        GUIUtil::ToolTipToRichTextFilter filter(80, &widget);
        widget.installEventFilter(&filter);
        // The filter's own setToolTip raises another change event; a filter
        // that handled it again would never return here.
        widget.setToolTip(toolTip);
        QCOMPARE(widget.toolTip(), shown);
    }

    // Outside text passed through escapeHtml into a rich tool tip shows as
    // the very characters it had, whatever markup it carries.
    void toolTipShowsEscapedOutsideTextLiterally()
    {
        const QString agent = "/evil:1.0/<img src=\"file:///x\"><a href=\"klqcoin:X\">click</a> & more padding text";
        QWidget widget;
        GUIUtil::ToolTipToRichTextFilter filter(80, &widget);
        widget.installEventFilter(&filter);
        // The agent alone is escaped, while the bold tag is real markup. The whole is longer than
        // 80 characters and rich, so the filter wraps it without escaping it a second time.
        widget.setToolTip("<b>Peer:</b> " + GUIUtil::escapeHtml(agent));
        QVERIFY(widget.toolTip().startsWith("<qt"));
        QTextDocument doc;
        doc.setHtml(widget.toolTip());
        // The document reads the markup and returns what would be visible. escapeHtml() wrote
        // no-break spaces, so they are turned back into ordinary ones before the comparison.
        QCOMPARE(doc.toPlainText().replace(QChar(0xa0), ' '), "Peer: " + agent);
    }

    // The dot in the folder name must not pass for a suffix of the file. An empty name, as a
    // cancelled dialog gives, stays empty instead of becoming ".csv", so the caller can still
    // tell.
    void nameWithFilterSuffix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("result");
        QTest::newRow("dotted folder") << "/d.x/export" << "csv" << "/d.x/export.csv";
        QTest::newRow("no suffix to add") << "/d/export" << "" << "/d/export";
        QTest::newRow("cancelled") << "" << "csv" << "";
    }
    void nameWithFilterSuffix()
    {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        QFETCH(QString, result);
        QCOMPARE(GUIUtil::nameWithFilterSuffix(name, suffix), result);
    }

    // The real dialog, its name entry filled by a timer.
    void askSaveFileName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("suffix added") << "export" << "export.csv";
        QTest::newRow("after a full stop") << "export." << "export.csv";
        QTest::newRow("own suffix kept") << "export.txt" << "export.txt";
    }
    void askSaveFileName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The timer has to be held in a variable for the length of the dialog. Dropping the return
        // value would destroy it at once, and the dialog would wait for a user.
        const auto answer = answerFileDialog(dir.filePath(typed));
        QString suffix;
        const QString name =
            GUIUtil::askSaveFileName(nullptr, "Export", dir.path(), "Comma separated file (*.csv)", &suffix);
        QCOMPARE(name, dir.filePath(result));
        // The suffix reported is that of the chosen filter, even when the typed name kept its own,
        // as with export.txt.
        QCOMPARE(suffix, QString("csv"));
    }

    void filterSuffix_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("csv") << "Comma separated file (*.csv)" << "csv";
        // The match runs on to the last closing bracket, so with two patterns everything after the
        // first "*." is returned.
        QTest::newRow("two patterns, greedy") << "Images (*.png *.jpg)" << "png *.jpg";
        QTest::newRow("no pattern") << "All files" << "";
        QTest::newRow("empty") << "" << "";
    }
    void filterSuffix()
    {
        QFETCH(QString, filter);
        QFETCH(QString, suffix);
        QCOMPARE(GUIUtil::getFilterSuffix(filter), suffix);
    }

    void askOpenFileNameAppendsNothing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The name has no suffix and the file exists, as an open dialog accepts existing files.
        // Adding ".bin" would name a file that is not there.
        writeFile(dir.filePath("request"), "x");
        const auto answer = answerFileDialog(dir.filePath("request"));
        QString suffix;
        const QString name = GUIUtil::askOpenFileName(nullptr, "Open", dir.path(), "Payment request (*.bin)", &suffix);
        QCOMPARE(name, dir.filePath("request"));
        QCOMPARE(suffix, QString("bin"));
    }

    // The limit is the smallest amount that is not dust at the given fee rate. It differs with the
    // kind of address, and a text that is no address still gets a limit rather than an error.
    // Without a relay fee nothing is dust, not even 0.
    void dustLimits_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<qint64>("feePerK");
        QTest::addColumn<qint64>("limit");
        const std::string keyHash = CGorvaneAddress(CTxDestination(CKeyID(uint160()))).ToString();
        const std::string scriptHash = CGorvaneAddress(CTxDestination(CScriptID(uint160()))).ToString();
        QTest::newRow("key hash") << QString::fromStdString(keyHash) << qint64(10000) << qint64(5460);
        QTest::newRow("script hash") << QString::fromStdString(scriptHash) << qint64(10000) << qint64(5400);
        QTest::newRow("invalid address") << "not an address" << qint64(10000) << qint64(4710);
        QTest::newRow("no relay fee") << QString::fromStdString(keyHash) << qint64(0) << qint64(0);
    }
    void dustLimits()
    {
        QFETCH(QString, address);
        QFETCH(qint64, feePerK);
        QFETCH(qint64, limit);
        const CFeeRate saved = minRelayFeeRate;
        minRelayFeeRate = CFeeRate(feePerK);
        // The amount just below the limit has to be dust and the limit itself not, which pins the
        // edge to one base unit. With a limit of 0 there is nothing below to try, as limit - 1
        // would be negative.
        const bool belowDust = limit > 0 && GUIUtil::isDustOutput(address, limit - 1);
        const bool atLimitDust = GUIUtil::isDustOutput(address, limit);
        // Set back before the checks, since a failing one would leave the slot with the changed
        // rate in force.
        minRelayFeeRate = saved;
        QCOMPARE(belowDust, limit > 0);
        QVERIFY(!atLimitDust);
    }

    // A stored position of (0, 0) counts as none and centres the window, but its stored size of
    // 320 by 200 is used all the same. One coordinate other than zero is enough for the position
    // to be kept.
    void windowGeometry_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("centred");
        QTest::newRow("nothing stored") << false << QPoint() << QSize(400, 300) << true;
        QTest::newRow("(0, 0) centres") << true << QPoint(0, 0) << QSize(320, 200) << true;
        QTest::newRow("(0, 5) kept") << true << QPoint(0, 5) << QSize(320, 200) << false;
        QTest::newRow("position kept") << true << QPoint(17, 23) << QSize(250, 150) << false;
    }
    void windowGeometry()
    {
        QFETCH(bool, stored);
        QFETCH(QPoint, pos);
        QFETCH(QSize, size);
        QFETCH(bool, centred);
        // Each row gets settings keys of its own, made from its name: "(0, 5) kept" gives
        // nTest05keptWindow. The row without stored geometry therefore does not pick up what
        // another row saved.
        const QString prefix = QString("nTest%1Window").arg(QString(QTest::currentDataTag()).remove(QRegExp("[^a-z0-9]")));
        QWidget widget;
        if (stored) {
            widget.resize(size);
            widget.move(pos);
            GUIUtil::storeWindowGeometry(prefix, &widget);
        }
        QWidget restored;
        GUIUtil::loadWindowGeometry(prefix, QSize(400, 300), &restored);
        QCOMPARE(restored.size(), size);
        if (centred) {
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            // The widget is not shown here, so the centre is worked out from its size without a
            // frame and from the whole screen. On a screen 1024 wide, a width of 400 gives x =
            // 312.
            QCOMPARE(restored.pos(), QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2));
        } else {
            QCOMPARE(restored.pos(), pos);
        }
    }

    // Where a window restored from the settings is at its show, frame and
    // all: centred with the size its layout gives it, or moved (and shrunk)
    // onto the screen.
    void windowKeptOnScreen_data()
    {
        // The expected frames are worked out from the size of the available area and count from
        // (0, 0). With an area of 800 by 800 and no frame, a 200 by 100 window stored at (750,
        // 770) has to appear at (600, 700).
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const int w = screen.width(), h = screen.height();
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QRect>("storedRect");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("shownFrame");
        // Stored sizes leave out the window frame, while the frame has to fit on the screen too,
        // so it is added to every expected size.
        const QSize f = FrameExtra();
        QTest::newRow("centred at its layout's size")
            << false << QRect() << QSize(w / 2, h / 2)
            << QRect(QPoint(0, 0), QSize(w / 2, h / 2) + f).translated((w - w / 2 - f.width()) / 2, (h - h / 2 - f.height()) / 2);
        QTest::newRow("kept inside") << true << QRect(10, 20, 200, 100) << QSize()
                                     << QRect(QPoint(10, 20), QSize(200, 100) + f);
        QTest::newRow("off the bottom right") << true << QRect(w - 50, h - 30, 200, 100) << QSize()
                                              << QRect(QPoint(w - 200 - f.width(), h - 100 - f.height()), QSize(200, 100) + f);
        QTest::newRow("off the top left") << true << QRect(-300, -40, 200, 100) << QSize()
                                          << QRect(QPoint(0, 0), QSize(200, 100) + f);
        // At its stored height of 100 this window would fit. Its layout needs 300, which on an
        // area 800 high would reach from 650 to 950, so y moves up to 500 while x stays at 10.
        QTest::newRow("grown by its layout past the bottom")
            << true << QRect(10, h - 150, 200, 100) << QSize(200, 300)
            << QRect(QPoint(10, h - 300 - f.height()), QSize(200, 300) + f);
        // No position can make this one fit, so it is shrunk until window and frame together fill
        // the available area.
        QTest::newRow("larger than the screen") << true << QRect(30, 30, w + 100, h + 100) << QSize() << screen;
    }
    void windowKeptOnScreen()
    {
        QFETCH(bool, stored);
        QFETCH(QRect, storedRect);
        QFETCH(QSize, minimum);
        QFETCH(QRect, shownFrame);
        const QString prefix = QString("nShownWindow%1").arg(QString(QTest::currentDataTag()).remove(QRegExp("[^a-z]")));
        if (stored) {
            // Written straight to the settings, under the same prefix with "Pos" and "Size" that
            // loadWindowGeometry() reads, so positions off the screen do not depend on a real
            // window being placed there.
            QSettings().setValue(prefix + "Pos", storedRect.topLeft());
            QSettings().setValue(prefix + "Size", storedRect.size());
        }
        QWidget window;
        // The minimum size is set after this call and before the show. Placing the window here
        // once and for all would use a size that is no longer right when it appears.
        GUIUtil::loadWindowGeometry(prefix, QSize(100, 80), &window);
        // What a layout does once the window's contents are built.
        if (minimum.isValid()) window.setMinimumSize(minimum);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.frameGeometry(), shownFrame);
        // Moved off the screen and shown again, it comes back.
        window.hide();
        // The correction has to happen at each show and not at the first alone, so the window is
        // sent far outside between two shows.
        window.move(window.pos() + QPoint(5000, 5000));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(window.frameGeometry()));
    }

    // A dialog is centred on its parent's window at its first show, with the
    // size its layout gives it, and on the active window without a parent.
    void dialogCentredOnItsParent()
    {
        QWidget parent;
        parent.setGeometry(40, 30, 400, 300);
        parent.show();
        for (const bool fParent : {true, false}) {
            // The second round has no parent to go by and relies on the active window, and the
            // dialog of the first round has taken the activation away, so it is asked for again
            // each time.
            parent.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&parent));
            // The Dialog flag makes this a window of its own even with a parent; without it the
            // widget would be drawn inside the parent.
            QWidget dialog(fParent ? &parent : nullptr, Qt::Dialog);
            // Smaller than the minimum set below, so the dialog grows to 200 by 100 at its show.
            // Centring it at 50 by 40 would put it off by 75 and 30 pixels.
            dialog.resize(50, 40);
            GUIUtil::keepOnScreen(&dialog, GUIUtil::Placement::Parent);
            dialog.setMinimumSize(200, 100);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QCOMPARE(dialog.size(), QSize(200, 100));
            QCOMPARE(dialog.frameGeometry().center(), parent.frameGeometry().center());
        }
    }

    void styleSheetMarksInternal()
    {
        // Starts as true so that the change to false at the end can only come from
        // readStyleSheet().
        QSettings().setValue("fCSSexternal", true);
        QFile resource(":/css/default");
        // A build without this resource gives an empty text here, and readStyleSheet() then has to
        // return an empty one too.
        const QString expected = resource.open(QFile::ReadOnly) ? QString::fromLatin1(resource.readAll()) : QString();
        QCOMPARE(GUIUtil::readStyleSheet(), expected);
        QCOMPARE(QSettings().value("fCSSexternal").toBool(), false);
    }

    // A node file or the backups folder that the desktop has no program for
    // is named in a message box; one that it opens, or one that is missing,
    // shows none.
    void openingNodeFiles()
    {
        // Has to exist before the table below, whose paths are worked out from the data directory
        // as the table is built.
        TestDataDirectory dataDir(CBaseChainParams::MAIN);
        const struct
        {
            const char* name;
            void (*open)();
            boost::filesystem::path path;
        } cases[] = {
            {"debug log", GUIUtil::showDebugLog, GetDataDirectory() / "debug.log"},
            {"configuration file", GUIUtil::showConfigFile, GetConfigFilePath()},
            {"masternode configuration file", GUIUtil::showMasternodeConfFile, GetMasternodeConfigFilePath()},
            {"backups folder", GUIUtil::openBackupsFolder, GetDataDirectory() / "backups"},
        };
        // No launcher on the search path either, whatever the platform.
        const QByteArray path = qgetenv("PATH");
        // With no programs on the search path, the desktop services find no launcher, and opening
        // a file has to fail.
        qputenv("PATH", "/nonexistent");
        for (const auto& c : cases) {
            const QString native = QDir::toNativeSeparators(QString::fromStdString(c.path.string()));
            // Nothing has been created yet, so this is the case of the missing file: no box may
            // appear.
            QVERIFY2(MessageBoxOf(c.open).isEmpty(), c.name);
            if (QString(c.name).endsWith("folder"))
                boost::filesystem::create_directories(c.path);
            else
                std::ofstream(c.path.string()) << "x\n";
            // The path exists now but nothing can open it. The temporary stream above is closed at
            // the end of its statement, so the content is on disk by this point.
            const QString text = MessageBoxOf(c.open);
            QVERIFY2(text.contains(native), qPrintable(QString(c.name) + ": " + text));

            OpeningDesktop desktop;
            // From here on file URLs go to the slot named "open", and opening counts as done
            // without any program being started.
            QDesktopServices::setUrlHandler("file", &desktop, "open");
            const QString opened = MessageBoxOf(c.open);
            // Removed before the checks and before desktop goes out of scope, as the handler would
            // otherwise refer to a destroyed object.
            QDesktopServices::unsetUrlHandler("file");
            QVERIFY2(opened.isEmpty(), c.name);
            QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(c.path.string()))});
        }
        qputenv("PATH", path);
    }

    void autostartDirectory()
    {
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        const QByteArray home = qgetenv("HOME");
        // Without a private folder the slots below would write to the user's own autostart folder,
        // so this stops early.
        QVERIFY2(!configHome.isEmpty(), "the test runner sets a private XDG_CONFIG_HOME");
        QCOMPARE(GUIUtil::autostartDirectory().string(), configHome.toStdString() + "/autostart");
        QCOMPARE(GUIUtil::autostartFilePath().string(), configHome.toStdString() + "/autostart/klqcoin.desktop");
        // The folder comes from XDG_CONFIG_HOME, then from HOME with .config, and with neither set
        // the bare file name remains. Results are collected first and compared after both
        // variables are back, because a failed comparison returns at once.
        qunsetenv("XDG_CONFIG_HOME");
        const std::string fromHome = GUIUtil::autostartDirectory().string();
        qunsetenv("HOME");
        const std::string fromNothing = GUIUtil::autostartFilePath().string();
        qputenv("XDG_CONFIG_HOME", configHome);
        qputenv("HOME", home);
        QCOMPARE(fromHome, home.toStdString() + "/.config/autostart");
        QCOMPARE(fromNothing, std::string("klqcoin.desktop"));
    }

    // Also run by startOnLoginQuotesPathWithSpaces from a copy of this program.
    void startOnLoginEntry()
    {
        QVERIFY(GUIUtil::setStartOnLogin(true));
        const QString path = QString::fromStdString(GUIUtil::autostartFilePath().string());
        const QStringList lines = readLines(path);
        // On Linux this link leads to the running program, and resolving it gives the full path
        // that the entry should start.
        const QString self = QFileInfo("/proc/self/exe").canonicalFilePath();
        QCOMPARE(lines, QStringList() << "[Desktop Entry]"
                                      << "Type=Application"
                                      << "Name=KLQcoin"
                                      << QString::fromStdString("Exec=" + GUIUtil::quoteDesktopExecArgument(self.toStdString()) + " -min")
                                      << "Terminal=false"
                                      << "Hidden=false"
                                      << "");
        // Dropping the five characters of "Exec=" leaves the command. Reading it back as a desktop
        // would shows that the quoting is right, and not just equal to what the same quoting
        // function returns.
        QCOMPARE(decodeExec(lines[3].mid(5).toUtf8()), QStringList() << self << "-min");
        QVERIFY(GUIUtil::isStartOnLoginEnabled());
        QVERIFY(GUIUtil::setStartOnLogin(false));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!GUIUtil::isStartOnLoginEnabled());
        // Switching it off again with no entry present has to succeed as well.
        QVERIFY(GUIUtil::setStartOnLogin(false));
    }

    // The entry counts as off when a single line holds both "Hidden" and "true", in any order and
    // in exactly this spelling. Words on separate lines do not count together, and an empty file
    // is enough for on.
    void startOnLoginHiddenTest_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("Hidden=false") << QByteArray("[Desktop Entry]\nHidden=false\n") << true;
        QTest::newRow("Hidden=true") << QByteArray("[Desktop Entry]\nHidden=true\n") << false;
        QTest::newRow("both words in another key") << QByteArray("X-Hidden-Note=true\n") << false;
        QTest::newRow("words in any order, last line") << QByteArray("Name=true Hidden") << false;
        QTest::newRow("words on two lines") << QByteArray("Hidden=no\nTerminal=true\n") << true;
        QTest::newRow("lower case") << QByteArray("hidden=true\n") << true;
    }
    void startOnLoginHiddenTest()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, enabled);
        // The folder may not exist when this slot runs alone, and writeFile() does not create it.
        QVERIFY(QDir().mkpath(QString::fromStdString(GUIUtil::autostartDirectory().string())));
        const QString path = QString::fromStdString(GUIUtil::autostartFilePath().string());
        writeFile(path, content);
        QCOMPARE(GUIUtil::isStartOnLoginEnabled(), enabled);
        // Removed so that the next row and the slots that follow find no entry.
        QVERIFY(QFile::remove(path));
    }

    void startOnLoginUnwritable()
    {
        // A file where the autostart folder should be: the entry cannot be made.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writeFile(dir.filePath("autostart"), "not a folder");
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        // The autostart folder is now looked for at dir/autostart, where a plain file is in the
        // way, so neither the folder nor the entry can be made.
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        const bool ok = GUIUtil::setStartOnLogin(true);
        qputenv("XDG_CONFIG_HOME", configHome);
        QVERIFY(!ok);
    }

    // Two layers are applied, the quoting rules and then the key file's own escapes. For /a"b the
    // first puts a backslash before the quote and the second doubles that backslash. A backslash
    // in the path becomes two and then four. A percent sign is doubled but needs no quotes.
    void quoteDesktopExecArgument_data()
    {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain path as it is") << "/usr/bin/klqcoin-qt" << "/usr/bin/klqcoin-qt";
        QTest::newRow("space") << "/opt/my apps/klqcoin-qt" << "\"/opt/my apps/klqcoin-qt\"";
        QTest::newRow("double quote") << "/a\"b" << "\"/a\\\\\"b\"";
        QTest::newRow("backslash") << "/a\\b" << "\"/a\\\\\\\\b\"";
        QTest::newRow("dollar and grave") << "/a$b`c" << "\"/a\\\\$b\\\\`c\"";
        QTest::newRow("percent") << "/100%/x" << "/100%%/x";
        QTest::newRow("newline") << "/a\nb" << "\"/a\\nb\"";
    }
    void quoteDesktopExecArgument()
    {
        QFETCH(QString, arg);
        QFETCH(QString, quoted);
        QCOMPARE(QString::fromStdString(GUIUtil::quoteDesktopExecArgument(arg.toStdString())), quoted);
    }

    void quoteDesktopExecArgumentReadsBack()
    {
        // Characters that mean something to a shell, a desktop entry or the key file. The last
        // path holds a real backslash before s and n, which would read back as a space and a line
        // break if the backslashes were not escaped.
        const char* const paths[] = {
            "/usr/bin/klqcoin-qt", "/home/a b/klqcoin-qt", "/x/it's", "/x/\"q\"", "/x/back\\slash\\\\two",
            "/x/$HOME/`id`", "/x/a;b|c&d", "/x/~(1)*?#<>", "/x/50% %f %%", "/x/tab\there", "/x/cr\rnl\n", "/x/\\s\\n",
        };
        for (const char* path : paths) {
            const QString line = QString::fromStdString(GUIUtil::quoteDesktopExecArgument(path) + " -min");
            // A raw line break would end the Exec line early and turn the rest of the path into a
            // line of its own.
            QVERIFY2(!line.contains('\n') && !line.contains('\r'), path);
            QCOMPARE(decodeExec(line.toUtf8()), QStringList() << QString::fromUtf8(path) << "-min");
        }
    }

    // The running program in a folder with a space in its name writes an
    // entry whose Exec key reads back as that program.
    void startOnLoginQuotesPathWithSpaces()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath("my programs"));
        // setStartOnLogin() writes the path of the running program, so testing a space in it takes
        // a copy of this program that really runs from such a folder.
        const QString copy = dir.filePath("my programs/klq test");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir(dir.path()).mkpath("config"));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child gets its own configuration folder, which keeps its entry apart from this
        // process's and lets it go with the temporary folder.
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        child.setProcessEnvironment(env);
        // The argument makes Qt Test run this one slot, with initTestCase() before it.
        // startOnLoginEntry() would not do, as it deletes the entry before it ends.
        child.start(copy, QStringList() << "startOnLoginEntryKept");
        QVERIFY(child.waitForFinished(60000));
        QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());

        const QStringList lines = readLines(dir.filePath("config/autostart/klqcoin.desktop"));
        // Checked before lines[3] is used; an unreadable file would have given an empty list.
        QVERIFY(lines.size() > 3);
        QCOMPARE(lines[3], "Exec=\"" + copy + "\" -min");
        QCOMPARE(decodeExec(lines[3].mid(5).toUtf8()), QStringList() << copy << "-min");
    }

    // Writes the entry and leaves it for the parent of the test above.
    void startOnLoginEntryKept()
    {
        QVERIFY(GUIUtil::setStartOnLogin(true));
    }

    // readlink() does not say when it has cut a target to the buffer's size. A buffer filled to
    // its 1024 bytes may therefore hold a cut path and has to be refused, which makes 1023 the
    // longest target that can be read.
    void readLinkTarget_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("read");
        QTest::newRow("short") << 20 << true;
        QTest::newRow("1023 bytes") << 1023 << true;
        QTest::newRow("1024 bytes fill the buffer") << 1024 << false;
        QTest::newRow("cut at 1024") << 3000 << false;
    }
    void readLinkTarget()
    {
        QFETCH(int, length);
        QFETCH(bool, read);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The slash and length - 1 letters make exactly length bytes. The target need not exist,
        // as a symbolic link is created without looking at it.
        const std::string target = "/" + std::string(length - 1, 'd');
        const std::string link = dir.filePath("link").toStdString();
        QCOMPARE(symlink(target.c_str(), link.c_str()), 0);
        std::string got = "unchanged";
        QCOMPARE(GUIUtil::readLinkTarget(link, got), read);
        // On failure the caller's string has to keep its earlier content, with no cut path written
        // to it.
        QCOMPARE(got, read ? target : std::string("unchanged"));
    }

    void readLinkTargetMissing()
    {
        std::string got;
        QVERIFY(!GUIUtil::readLinkTarget("/nonexistent/klq-link", got));
    }
};

// QTEST_MAIN creates the application object before the slots run; no widget can be built without
// one.
QTEST_MAIN(GUIUtilTests)
#include <guiutil_tests.moc>
