// Tests of the desktop notifier on a private session bus: the Notify call a
// notification service receives, and the critical-only box when there is
// neither a service nor a tray; both show markup in the text as characters.
#include "qt/notificator.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtTest/QtTest>

namespace {
// The fake below takes this bus name and is exported at this path; a call addressed to any other
// name or path would never reach it.
const char* const SERVICE = "org.freedesktop.Notifications";
const char* const PATH = "/org/freedesktop/Notifications";

// The image hint as it travels: (iiibiiay).
struct HintImage {
    QString signature;
    int width = 0, height = 0, stride = 0, bitsPerSample = 0, channels = 0;
    bool hasAlpha = false;
    QByteArray data;
};

HintImage ReadHint(const QVariant& v)
{
    HintImage img;
    // QtDBus hands over a structure it has no registered type for as a raw QDBusArgument, so the
    // fields have to be read out by hand.
    const QDBusArgument arg = v.value<QDBusArgument>();
    // Taken before beginStructure, while the argument still stands at the whole structure; once
    // inside, it would describe only the next field.
    img.signature = arg.currentSignature();
    arg.beginStructure();
    // The order is that of the wire, not of the struct above: the alpha flag comes between the
    // stride and the bits per sample.
    arg >> img.width >> img.height >> img.stride >> img.hasAlpha >> img.bitsPerSample >> img.channels >> img.data;
    arg.endStructure();
    return img;
}

// The bytes the hint should carry for an image: Qt's own byte-ordered RGBA.
QByteArray Rgba(const QImage& image)
{
    // This format fixes the order in memory as R, G, B, A on any byte order of the machine, with
    // alpha not multiplied into the colours.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray out;
    // Copied row by row at width times 4 bytes, so any padding at the end of a scan line is left
    // out: 128 pixels give 512 bytes a row.
    for (int y = 0; y < rgba.height(); ++y)
        out.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
    return out;
}
} // namespace

// A stand-in for the desktop's notification service that records each call.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString signature, appName, appIcon, summary, body;
        // Starts at a value other than the 0 the test expects, so a field that was never filled in
        // cannot pass.
        uint replacesId = 99;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };
    QList<Call> calls;

public Q_SLOTS:
    // QtDBus picks the slot by its parameter types, so these must match the call's arguments. The
    // trailing QDBusMessage is not one of them: QtDBus fills it with the message itself, which
    // gives access to the signature as sent.
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout, const QDBusMessage& msg)
    {
        Call c;
        c.signature = msg.signature();
        c.appName = appName;
        c.replacesId = replacesId;
        c.appIcon = appIcon;
        c.summary = summary;
        c.body = body;
        c.actions = actions;
        c.hints = hints;
        c.timeout = timeout;
        calls.append(c);
        // The count after appending serves as the notification id, so the first call after a clear
        // is answered with 1 and never with 0.
        return calls.size();
    }
};

// QtTest runs the slots in the order they are declared, and that order matters. The first test
// needs a bus without the service; the second registers it and leaves it registered, which the
// last one relies on. They share one fake, so each test that reads its calls clears them first.
class NotificatorTests : public QObject
{
    Q_OBJECT

    FakeNotifications fake;

private Q_SLOTS:
    void withoutServiceOnlyCriticalShowsBox();
    void serviceReceivesNotify();
    void imageConversion();
    void hintImageFromIcon_data();
    void hintImageFromIcon();
};

void NotificatorTests::withoutServiceOnlyCriticalShowsBox()
{
    QWidget window;
    Notificator notificator("klqcoin-test", nullptr, &window);
    QCOMPARE(notificator.currentMode(), int(Notificator::None));

    // Close every modal box as it opens, noting what it said.
    QStringList boxes;
    // The modal box runs its own event loop inside notify, and the timer fires in that loop.
    // Without it the critical notification would wait for a click that never comes.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&]() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->windowTitle() + "|" + box->text() + "|" + QString::number(box->icon());
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
            QCOMPARE(box->parentWidget(), &window);
            box->button(QMessageBox::Ok)->click();
        }
    });
    closer.start(20);

    notificator.notify(Notificator::Information, "Info", "dropped");
    notificator.notify(Notificator::Warning, "Warn", "dropped");
    notificator.notify(static_cast<Notificator::Class>(5), "Other", "dropped");
    // A box for any of these three would have been noted before its notify call returned, so an
    // empty list here means none opened.
    QVERIFY(boxes.isEmpty());
    notificator.notify(Notificator::Critical, "Error", "<b>shown</b>");
    // The last part is the icon's enum value, so the entry reads "Error|<b>shown</b>|3".
    QCOMPARE(boxes, QStringList{"Error|<b>shown</b>|" + QString::number(QMessageBox::Critical)});

    // With a tray that shows balloons, even critical messages go there.
    QSystemTrayIcon tray;
    QVERIFY(tray.supportsMessages());
    Notificator withTray("klqcoin-test", &tray, &window);
    QCOMPARE(withTray.currentMode(), int(Notificator::QSystemTray));
    withTray.notify(Notificator::Critical, "Error", "in a balloon");
    withTray.notify(static_cast<Notificator::Class>(5), "Other", "balloon without icon");
    // The timer is still running, so a further box would have been recorded as a second entry.
    QCOMPARE(boxes.size(), 1);
}

void NotificatorTests::serviceReceivesNotify()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.isConnected());
    // The object is exported before the name is claimed, so whoever sees the service on the bus
    // also finds its object.
    QVERIFY(bus.registerObject(PATH, &fake, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(SERVICE));

    // A tray does not win over the service.
    QSystemTrayIcon tray;
    Notificator notificator("klqcoin-test", &tray, nullptr);
    QCOMPARE(notificator.currentMode(), int(Notificator::Freedesktop));

    fake.calls.clear();
    notificator.notify(Notificator::Information, "Incoming transaction", "Amount: 1.00 KLQ");
    // The text already holds an entity, to show that its ampersand is escaped again rather than
    // passed through: "&amp;" must arrive as "&amp;amp;".
    notificator.notify(Notificator::Critical, "Error", "<b>text</b> &amp;", QIcon(), 2500);
    // Keeps the event loop running until both calls are recorded, or fails after a time limit.
    QTRY_COMPARE(fake.calls.size(), 2);

    const FakeNotifications::Call& c = fake.calls[0];
    // In order: name, replaced id, icon, summary and body, then the action list, the hint map and
    // the timeout.
    QCOMPARE(c.signature, QString("susssasa{sv}i"));
    QCOMPARE(c.appName, QString("klqcoin-test"));
    QCOMPARE(c.replacesId, 0u);
    QCOMPARE(c.appIcon, QString());
    QCOMPARE(c.summary, QString("Incoming transaction"));
    QCOMPARE(c.body, QString("Amount: 1.00 KLQ"));
    QVERIFY(c.actions.isEmpty());
    QCOMPARE(c.hints.keys(), QStringList{"icon_data"});
    // The first call passed no timeout, so this is the value sent by default; the second gave its
    // own.
    QCOMPARE(c.timeout, 10000);
    // The body is markup to the service: the text's own markup arrives
    // escaped.
    QCOMPARE(fake.calls[1].body, QString("&lt;b&gt;text&lt;/b&gt; &amp;amp;"));
    QCOMPARE(fake.calls[1].timeout, 2500);
}

void NotificatorTests::imageConversion()
{
    QImage twoPixels(2, 1, QImage::Format_ARGB32);
    twoPixels.setPixel(0, 0, qRgba(0xFF, 0, 0, 0xFF));
    twoPixels.setPixel(1, 0, qRgba(0, 0, 0xFF, 0x80));
    const FreedesktopImage img(twoPixels);
    QCOMPARE(img.width, 2);
    QCOMPARE(img.height, 1);
    QCOMPARE(img.stride, 8);
    QVERIFY(img.hasAlpha);
    QCOMPARE(img.channels, 4);
    QCOMPARE(img.bitsPerSample, 8);
    // Red opaque is FF 00 00 FF and half-transparent blue 00 00 FF 80. The length 8 is needed
    // because the bytes contain zeros, at which a plain C string would end.
    QCOMPARE(img.image, QByteArray("\xFF\x00\x00\xFF\x00\x00\xFF\x80", 8));

    // Premultiplied input comes out straight, rows packed in order.
    QImage rows(3, 2, QImage::Format_ARGB32_Premultiplied);
    // fill stores the raw pixel value without converting it, so the green is already multiplied:
    // 0x40 * 255 / 0x40 gives back 0xFF.
    rows.fill(qRgba(0, 0x40, 0, 0x40)); // premultiplied: green 0xFF at alpha 0x40
    // Pixel (2, 1) is the last of the second row, so it must fill the final four of the 24 bytes.
    rows.setPixel(2, 1, qRgba(0x10, 0x20, 0x30, 0xFF));
    const FreedesktopImage packed(rows);
    QCOMPARE(packed.image.size(), 3 * 2 * 4);
    QCOMPARE(packed.image.left(4), QByteArray("\x00\xFF\x00\x40", 4));
    QCOMPARE(packed.image.right(4), QByteArray("\x10\x20\x30\xFF", 4));
}

void NotificatorTests::hintImageFromIcon_data()
{
    QTest::addColumn<int>("cls");
    QTest::addColumn<QIcon>("icon");
    QTest::addColumn<QImage>("expected");

    // A given icon is sent as it is: top half red, bottom half translucent blue.
    QImage given(128, 128, QImage::Format_ARGB32);
    given.fill(qRgba(0xFF, 0, 0, 0xFF));
    // With unlike halves, a flipped image, swapped red and blue or a lost alpha would each change
    // the bytes.
    for (int y = 64; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            given.setPixel(x, y, qRgba(0, 0, 0xFF, 0x80));
    QTest::newRow("given icon") << int(Notificator::Critical) << QIcon(QPixmap::fromImage(given)) << given;

    // Without an icon, the style's message-box icon of the class, at 128 pixels.
    QStyle* style = QApplication::style();
    auto standard = [style](QStyle::StandardPixmap sp) {
        // pixmap may return less than 128 pixels, as it does not enlarge, hence the scaling. The
        // bytes are compared exactly, so size and scaling mode here must agree with what the
        // notifier sends.
        return style->standardIcon(sp).pixmap(128).toImage().scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    };
    QTest::newRow("information") << int(Notificator::Information) << QIcon() << standard(QStyle::SP_MessageBoxInformation);
    QTest::newRow("warning") << int(Notificator::Warning) << QIcon() << standard(QStyle::SP_MessageBoxWarning);
    QTest::newRow("critical") << int(Notificator::Critical) << QIcon() << standard(QStyle::SP_MessageBoxCritical);
    QTest::newRow("other class") << 5 << QIcon() << standard(QStyle::SP_MessageBoxQuestion);
}

// Runs once for each row of the data function, with a new notifier each time.
void NotificatorTests::hintImageFromIcon()
{
    QFETCH(int, cls);
    QFETCH(QIcon, icon);
    QFETCH(QImage, expected);

    Notificator notificator("klqcoin-test", nullptr, nullptr);
    QCOMPARE(notificator.currentMode(), int(Notificator::Freedesktop));
    fake.calls.clear();
    notificator.notify(static_cast<Notificator::Class>(cls), "t", "x", icon);
    QTRY_COMPARE(fake.calls.size(), 1);

    const HintImage img = ReadHint(fake.calls[0].hints.value("icon_data"));
    QCOMPARE(img.signature, QString("(iiibiiay)"));
    QCOMPARE(img.width, 128);
    QCOMPARE(img.height, 128);
    QCOMPARE(img.stride, 128 * 4);
    QVERIFY(img.hasAlpha);
    QCOMPARE(img.bitsPerSample, 8);
    QCOMPARE(img.channels, 4);
    QCOMPARE(img.data, Rgba(expected));
    // The classes' icons differ from each other.
    static QSet<QByteArray> seen;
    // The set is static and so lives on across rows; the given icon is in it too, which makes five
    // images that must all differ.
    QVERIFY(!seen.contains(img.data));
    seen.insert(img.data);
}

// Supplies main with a QApplication, which the widgets and pixmaps need. The moc output is
// included below because the Q_OBJECT classes are defined in this source and not in a header.
QTEST_MAIN(NotificatorTests)
#include <notificator_dbus_tests.moc>
