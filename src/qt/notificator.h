// Notificator: short wallet messages outside the main window, through the
// desktop's notification service, else the tray balloon, else (critical
// messages only) a message box.
#ifndef KLQ_QT_NOTIFICATOR_H
#define KLQ_QT_NOTIFICATOR_H

#include <QByteArray>
#include <QIcon>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

QT_BEGIN_NAMESPACE
class QDBusArgument;
class QDBusInterface;
class QImage;
class QSystemTrayIcon;
class QWidget;
QT_END_NAMESPACE

// The image hint of a notification: a raw image as the desktop notification
// specification lays it out, D-Bus signature (iiibiiay): width, height, row
// stride, has alpha, bits per sample, channels, then 8-bit RGBA rows without
// gaps. (In memory channels comes before bits per sample.)
class FreedesktopImage
{
public:
    FreedesktopImage() : width(0), height(0), stride(0), hasAlpha(false), channels(0), bitsPerSample(0) {}
    explicit FreedesktopImage(const QImage& img);

    // Registers the type and its D-Bus marshalling once; returns its id.
    static int metaType();
    // The image as a variant ready for the hints map.
    static QVariant toVariant(const QImage& img);

    int width, height, stride;
    bool hasAlpha;
    int channels;
    int bitsPerSample;
    QByteArray image;
};

QDBusArgument& operator<<(QDBusArgument& a, const FreedesktopImage& i);
const QDBusArgument& operator>>(const QDBusArgument& a, FreedesktopImage& i);

Q_DECLARE_METATYPE(FreedesktopImage)

class Notificator : public QObject
{
    Q_OBJECT

public:
    // trayIcon may be null; parent is also the fallback message box's parent.
    Notificator(const QString& programName, QSystemTrayIcon* trayIcon, QWidget* parent);
    ~Notificator();

    enum Class {
        Information, // plain news, such as an incoming transaction
        Warning,     // something the user should look at
        Critical     // an error; the only class shown without service and tray
    };

    // How messages are shown; fixed at construction.
    enum Mode {
        None,        // no service, no tray: only critical messages, as a box
        Freedesktop, // the desktop notification service over D-Bus
        QSystemTray  // the tray icon's balloon
    };
    int currentMode() const { return mode; }

public Q_SLOTS:
    // The text is plain text: markup in it is shown, never applied.
    void notify(Class cls, const QString& title, const QString& text, const QIcon& icon = QIcon(), int millisTimeout = 10000);

private:
    void notifyDBus(Class cls, const QString& title, const QString& text, const QIcon& icon, int millisTimeout);
    void notifySystray(Class cls, const QString& title, const QString& text, int millisTimeout);

    QWidget* parent;
    QString programName;
    int mode;
    QSystemTrayIcon* trayIcon;
    QDBusInterface* interface;
};

#endif // KLQ_QT_NOTIFICATOR_H
