// The splash screen shown while the node starts, with the node's start-up
// messages, and the window that asks the user to wait while it shuts down.
#ifndef KLQ_QT_SPLASHSCREEN_H
#define KLQ_QT_SPLASHSCREEN_H

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

class NetworkAppearance;
class QCloseEvent;
class QPaintEvent;
struct SplashNodeLink;

// The network's splash image with the product name, version, credit lines
// and network mark, and under them the node's latest start-up message. The
// node's signals reach it from the node's threads and are handed to the GUI
// thread; it cannot be closed by the user (a close request asks the node to
// shut down instead) and goes when slotFinish is called.
class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    SplashScreen(Qt::WindowFlags f, const NetworkAppearance& networkAppearance);
    ~SplashScreen();

    // The message last shown.
    const QString& message() const { return curMessage; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public Q_SLOTS:
    // Hides the splash once the main window is up.
    void slotFinish(QWidget* mainWin);

    // Shows the message at the bottom of the splash (GUI thread only).
    void showMessage(const QString& message, int alignment, const QColor& color);

private:
    // Binds InitProgressMessage, ReportProgress and WalletLoaded (and so the
    // loaded wallet's WalletProgress) to this splash, and undoes it.
    void connectNodeSignals();
    void disconnectNodeSignals();

    QPixmap pixmap;
    QString curMessage;
    QColor curColor;
    int curAlignment;

    // Shared with the node-signal handlers, which may still run in a node
    // thread while the splash goes away.
    std::shared_ptr<SplashNodeLink> nodeLink;
    std::vector<boost::signals2::connection> nodeConnections;
};

// "Shutting down" notice over the main window; it cannot be closed and goes
// with the process.
class ShutdownWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ShutdownWindow(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());

    // Shows a new shutdown window centred over the main window and with its
    // title; nothing without a main window. Returns the window shown.
    static ShutdownWindow* presentFor(QWidget* window);

protected:
    void closeEvent(QCloseEvent* event) override;
};

#endif // KLQ_QT_SPLASHSCREEN_H
