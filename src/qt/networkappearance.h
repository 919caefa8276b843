// How the GUI marks the network it runs on, so that a test wallet is never
// taken for a real one: its own settings store (the application name), icon,
// window-title suffix and splash image.
#ifndef KLQ_QT_NETWORKAPPEARANCE_H
#define KLQ_QT_NETWORKAPPEARANCE_H

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <memory>

class NetworkAppearance
{
public:
    // The appearance of the network with this id ("main", "test",
    // "regtest"; compared exactly), or none for any other id.
    static std::unique_ptr<NetworkAppearance> instantiate(const QString& networkId);

    const QString& applicationName() const { return m_applicationName; }
    const QIcon& applicationIcon() const { return m_applicationIcon; }
    // Translated; empty on the main network.
    const QString& titleSuffix() const { return m_titleSuffix; }
    const QPixmap& splashImage() const { return m_splashImage; }

private:
    NetworkAppearance(const QString& applicationName, const QIcon& applicationIcon, const QString& titleSuffix,
                      const QPixmap& splashImage);

    QString m_applicationName;
    QIcon m_applicationIcon;
    QString m_titleSuffix;
    QPixmap m_splashImage;
};

#endif // KLQ_QT_NETWORKAPPEARANCE_H
