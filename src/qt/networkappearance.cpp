/*
 * Finds a network id in a fixed table and builds from its row one object that holds the
 * application name, icon, title suffix and splash image. The table keeps plain C strings, so no Qt
 * object is made from it until instantiate() runs; that call needs a running GUI application,
 * since it loads a QPixmap.
 */
#include "qt/networkappearance.h"

#include <QCoreApplication>

namespace {

struct AppearanceRow {
    const char* pszNetworkId;
    const char* pszApplicationName;
    const char* pszIcon;
    const char* pszTitleSuffix; // source text, translated in the context "SplashScreen"
    const char* pszSplash;
};

// The regression-test network shares the test network's settings store,
// icon and splash image; only its title mark differs.
const AppearanceRow APPEARANCES[] = {
    {"main", "KLQcoin-Qt", ":/icons/gorvane", "", ":/images/splash"},
    {"test", "KLQcoin-Qt-testnet", ":/icons/gorvane_testnet", QT_TRANSLATE_NOOP("SplashScreen", "[testnet]"),
     ":/images/splash_testnet"},
    {"regtest", "KLQcoin-Qt-testnet", ":/icons/gorvane_testnet", QT_TRANSLATE_NOOP("SplashScreen", "[regtest]"),
     ":/images/splash_testnet"},
};

} // namespace

NetworkAppearance::NetworkAppearance(const QString& applicationName, const QIcon& applicationIcon,
                                     const QString& titleSuffix, const QPixmap& splashImage)
    : m_applicationName(applicationName), m_applicationIcon(applicationIcon), m_titleSuffix(titleSuffix),
      m_splashImage(splashImage)
{
}

std::unique_ptr<NetworkAppearance> NetworkAppearance::instantiate(const QString& networkId)
{
    for (const AppearanceRow& row : APPEARANCES) {
        if (networkId != QLatin1String(row.pszNetworkId)) continue;
        // QT_TRANSLATE_NOOP only marked the text for extraction; the lookup happens here, so a
        // translator has to be installed before this call to have an effect.
        const QString suffix = *row.pszTitleSuffix ? QCoreApplication::translate("SplashScreen", row.pszTitleSuffix)
                                                    : QString();
        // Plain new, because std::make_unique cannot reach the private constructor.
        return std::unique_ptr<NetworkAppearance>(new NetworkAppearance(
            QString::fromLatin1(row.pszApplicationName), QIcon(row.pszIcon), suffix, QPixmap(row.pszSplash)));
    }
    return nullptr;
}
