// Desktop notifications over D-Bus, with the tray balloon and a critical-only
// message box as fallbacks.
#include "qt/notificator.h"

#include <QApplication>
#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QImage>
#include <QMessageBox>
#include <QMetaType>
#include <QStringList>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace {
// Icons are sent at this size; the service scales them as it likes.
const int FREEDESKTOP_NOTIFICATION_ICON_SIZE = 128;
const int CHANNELS = 4;
const int BYTES_PER_PIXEL = 4;
const int BITS_PER_SAMPLE = 8;
} // namespace

FreedesktopImage::FreedesktopImage(const QImage& img)
    : width(img.width()), height(img.height()), stride(img.width() * BYTES_PER_PIXEL), hasAlpha(true),
      channels(CHANNELS), bitsPerSample(BITS_PER_SAMPLE)
{
    // Non-premultiplied ARGB, read pixel by pixel as 32-bit values so the
    // byte order of the machine does not matter.
    const QImage tmp = img.convertToFormat(QImage::Format_ARGB32);
    image.resize(width * height * BYTES_PER_PIXEL);
    char* out = image.data();
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(tmp.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb v = line[x];
            *out++ = static_cast<char>((v >> 16) & 0xFF); // red
            *out++ = static_cast<char>((v >> 8) & 0xFF);  // green
            *out++ = static_cast<char>(v & 0xFF);         // blue
            *out++ = static_cast<char>((v >> 24) & 0xFF); // alpha
        }
    }
}

QDBusArgument& operator<<(QDBusArgument& a, const FreedesktopImage& i)
{
    a.beginStructure();
    a << i.width << i.height << i.stride << i.hasAlpha << i.bitsPerSample << i.channels << i.image;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, FreedesktopImage& i)
{
    a.beginStructure();
    a >> i.width >> i.height >> i.stride >> i.hasAlpha >> i.bitsPerSample >> i.channels >> i.image;
    a.endStructure();
    return a;
}

int FreedesktopImage::metaType()
{
    static const int id = qDBusRegisterMetaType<FreedesktopImage>();
    return id;
}

QVariant FreedesktopImage::toVariant(const QImage& img)
{
    FreedesktopImage fimg(img);
    return QVariant(metaType(), &fimg);
}

Notificator::Notificator(const QString& programNameIn, QSystemTrayIcon* trayIconIn, QWidget* parentIn)
    : QObject(parentIn), parent(parentIn), programName(programNameIn), mode(None), trayIcon(trayIconIn), interface(nullptr)
{
    if (trayIcon && trayIcon->supportsMessages())
        mode = QSystemTray;
    interface = new QDBusInterface(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                                   QStringLiteral("org.freedesktop.Notifications"), QDBusConnection::sessionBus());
    if (interface->isValid())
        mode = Freedesktop;
}

Notificator::~Notificator()
{
    delete interface;
}

void Notificator::notifyDBus(Class cls, const QString& title, const QString& text, const QIcon& icon, int millisTimeout)
{
    QList<QVariant> args;
    args.append(programName);          // application name
    args.append(0U);                   // replaces id: always a new notification
    args.append(QString());            // application icon
    args.append(title);                // summary
    // The body is markup to the service; the text is plain, so whatever it
    // carries (labels, alert texts) shows as the characters it is.
    args.append(text.toHtmlEscaped()); // body
    args.append(QStringList());        // actions

    QIcon tmpicon;
    if (icon.isNull()) {
        QStyle::StandardPixmap sicon = QStyle::SP_MessageBoxQuestion;
        switch (cls) {
        case Information: sicon = QStyle::SP_MessageBoxInformation; break;
        case Warning: sicon = QStyle::SP_MessageBoxWarning; break;
        case Critical: sicon = QStyle::SP_MessageBoxCritical; break;
        default: break;
        }
        tmpicon = QApplication::style()->standardIcon(sicon);
    } else {
        tmpicon = icon;
    }
    // An icon never comes out larger than its largest image; a smaller one
    // (the style's icons may stop at 32 pixels) is scaled up to the size.
    QImage image = tmpicon.pixmap(FREEDESKTOP_NOTIFICATION_ICON_SIZE).toImage();
    if (!image.isNull() && image.width() < FREEDESKTOP_NOTIFICATION_ICON_SIZE && image.height() < FREEDESKTOP_NOTIFICATION_ICON_SIZE)
        image = image.scaled(FREEDESKTOP_NOTIFICATION_ICON_SIZE, FREEDESKTOP_NOTIFICATION_ICON_SIZE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QVariantMap hints;
    hints[QStringLiteral("icon_data")] = FreedesktopImage::toVariant(image);
    args.append(hints);                // hints
    args.append(millisTimeout);        // expiration time-out

    // Fire and forget: a failed delivery is not reported.
    interface->callWithArgumentList(QDBus::NoBlock, QStringLiteral("Notify"), args);
}

void Notificator::notifySystray(Class cls, const QString& title, const QString& text, int millisTimeout)
{
    QSystemTrayIcon::MessageIcon sicon = QSystemTrayIcon::NoIcon;
    switch (cls) {
    case Information: sicon = QSystemTrayIcon::Information; break;
    case Warning: sicon = QSystemTrayIcon::Warning; break;
    case Critical: sicon = QSystemTrayIcon::Critical; break;
    }
    trayIcon->showMessage(title, text, sicon, millisTimeout);
}

void Notificator::notify(Class cls, const QString& title, const QString& text, const QIcon& icon, int millisTimeout)
{
    switch (mode) {
    case Freedesktop:
        notifyDBus(cls, title, text, icon, millisTimeout);
        break;
    case QSystemTray:
        notifySystray(cls, title, text, millisTimeout);
        break;
    default:
        if (cls == Critical) {
            // Without service and tray only errors get through, as a box
            // that shows the text as plain text.
            QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
            box.setDefaultButton(QMessageBox::Ok);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        }
        break;
    }
}
