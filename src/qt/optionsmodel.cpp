/*
 * Keeps the GUI options in QSettings and presents them as a list model with one option per row. On
 * construction initSettings() fills in missing defaults, caches some values in members and offers
 * others to the node as start options, where the command line wins. Afterwards data() and
 * setData() serve the options dialog: some changes act at once and announce themselves by signal,
 * others are only stored and set the restart mark. That mark lives in the settings store too, and
 * the next initSettings() clears it.
 */
#include "qt/optionsmodel.h"

#include "masternode/masternodeconfig.h"
#include "net/netbase.h"
#include "net/upnp.h"
#include "qt/guiutil.h"
#include "util/sync.h"
#include "util/util.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <QNetworkProxy>
#include <QSettings>
#include <QStringList>

namespace
{
// "addrProxy" split at every ":", empty pieces dropped.
QStringList ProxyPieces(const QSettings& settings)
{
    return settings.value("addrProxy").toString().split(":", Qt::SkipEmptyParts);
}

QString Piece(const QStringList& pieces, int n) { return pieces.size() > n ? pieces.at(n) : QString(); }

// The settings key of a row whose value the store holds without a member.
const char* StoredKey(int row)
{
    // Both data() and setData() use this as their default case. A row added here is thereby stored
    // as it comes and asks for a restart when it changes; one that needs more than that gets its
    // own case there.
    switch (row) {
    case OptionsModel::UseUPnP:
        return "fUseUPnP";
    case OptionsModel::UseProxy:
        return "fUseProxy";
    case OptionsModel::Digits:
        return "digits";
    case OptionsModel::Language:
        return "language";
    case OptionsModel::ThreadsScriptVerif:
        return "nThreadsScriptVerif";
    case OptionsModel::DatabaseCache:
        return "nDatabaseCache";
    case OptionsModel::SpendZeroConfChange:
        return "bSpendZeroConfChange";
    case OptionsModel::ShowMasternodesTab:
        return "fShowMasternodesTab";
    case OptionsModel::Listen:
        return "fListen";
    default:
        return nullptr;
    }
}
} // namespace

OptionsModel::OptionsModel(QObject* parent) : QAbstractListModel(parent)
{
    initSettings();
}

// Has to run before the node reads its options, since the values handed over here are meant for
// that start. Each default is written before its key is read, so the reads below find a value.
void OptionsModel::initSettings()
{
    QSettings settings;
    // Writes a missing key only, so a value the user chose survives every start.
    const auto setDefault = [&settings](const char* key, const QVariant& value) {
        if (!settings.contains(key)) settings.setValue(key, value);
    };

    fSettingsReset = false;
    // The stored values are about to take effect, so a mark left by the previous run no longer
    // applies.
    markRestartNeeded(false);

    setDefault("fMinimizeToTray", false);
    fMinimizeToTray = settings.value("fMinimizeToTray").toBool();
    setDefault("fMinimizeOnClose", false);
    fMinimizeOnClose = settings.value("fMinimizeOnClose").toBool();

    setDefault("nDisplayUnit", 0);
    nDisplayUnit = settings.value("nDisplayUnit").toInt();

    setDefault("strThirdPartyTxUrls", QString());
    strThirdPartyTxUrls = settings.value("strThirdPartyTxUrls", QString()).toString();

    setDefault("fCoinControlFeatures", false);
    fCoinControlFeatures = settings.value("fCoinControlFeatures", false).toBool();

    // Shows the masternodes page when "masternode.conf" holds at least one
    // entry (GetCount is the number of entries minus one).
    setDefault("fShowMasternodesTab", masternodeConfFile.GetCount() >= 0);

    setDefault("nDatabaseCache", static_cast<qint64>(100));
    // The soft setters return false when the option is already set, as by the command line. The
    // given value then stays in force, the stored one is left alone, and the option goes on the
    // list the dialog shows. The other options below follow the same pattern.
    if (!SoftSetOption("-dbcache", settings.value("nDatabaseCache").toString().toStdString()))
        recordOverriddenOption("-dbcache");

    setDefault("nThreadsScriptVerif", 0);
    if (!SoftSetOption("-par", settings.value("nThreadsScriptVerif").toString().toStdString()))
        recordOverriddenOption("-par");

    setDefault("bSpendZeroConfChange", false);
    if (!SoftSetBoolOption("-spendzeroconfchange", settings.value("bSpendZeroConfChange").toBool()))
        recordOverriddenOption("-spendzeroconfchange");

    setDefault("nStakeSplitThreshold", 1);

    setDefault("fUseUPnP", false);
    if (!SoftSetBoolOption("-upnp", settings.value("fUseUPnP").toBool())) recordOverriddenOption("-upnp");

    setDefault("fListen", true);
    if (!SoftSetBoolOption("-listen", settings.value("fListen").toBool())) recordOverriddenOption("-listen");

    setDefault("fUseProxy", false);
    setDefault("addrProxy", QString("127.0.0.1:9050"));
    if (settings.value("fUseProxy").toBool()) {
        if (!SoftSetOption("-proxy", settings.value("addrProxy").toString().toStdString()))
            recordOverriddenOption("-proxy");
    } else if (!GetOptionString("-proxy", "").empty()) {
        // With the stored proxy switched off nothing is handed over, but a proxy given on the
        // command line still applies and is listed.
        recordOverriddenOption("-proxy");
    }

    setDefault("digits", QString("2"));
    setDefault("fCSSexternal", false);

    setDefault("language", QString());
    if (!SoftSetOption("-lang", settings.value("language").toString().toStdString()))
        recordOverriddenOption("-lang");
    // Holds the stored choice, even where a -lang option overrides it for this run.
    language = settings.value("language").toString();
}

// Empties the whole store but leaves the cached members as they are, so the caller is expected to
// end the program afterwards. The defaults come back with the next initSettings().
void OptionsModel::resetSettings()
{
    QSettings settings;
    settings.clear();
    fSettingsReset = true;
    // The autostart entry is handled by GUIUtil and not by these settings, so clearing the store
    // would leave it in place.
    if (GUIUtil::isStartOnLoginEnabled()) GUIUtil::setStartOnLogin(false);
}

int OptionsModel::rowCount(const QModelIndex&) const { return OptionIDRowCount; }

QVariant OptionsModel::data(const QModelIndex& index, int role) const
{
    // The mapper reads with the edit role; other roles, such as display, get nothing.
    if (role != Qt::EditRole) return QVariant();
    QSettings settings;
    switch (index.row()) {
    case StartOnLogin:
        // Asked afresh each time, as no copy of this state is kept in the settings or in a member.
        return GUIUtil::isStartOnLoginEnabled();
    case MinimizeToTray:
        return fMinimizeToTray;
    case MinimizeOnClose:
        return fMinimizeOnClose;
    case CoinControlFeatures:
        return fCoinControlFeatures;
    case DisplayUnit:
        return nDisplayUnit;
    case ThirdPartyTxUrls:
        return strThirdPartyTxUrls;
    case UseProxy:
        return settings.value("fUseProxy", false);
    case ProxyIp:
        return Piece(ProxyPieces(settings), 0);
    case ProxyPort:
        return Piece(ProxyPieces(settings), 1);
    case StakeSplitThreshold:
        if (pwalletMain) {
            // Read also on dataChanged, so never waits for the wallet: while
            // it is busy the stored value stands in.
            TRY_LOCK(pwalletMain->cs_wallet, lockWallet);
            if (lockWallet) return static_cast<int>(pwalletMain->nStakeSplitThreshold);
        }
        // Reached without a wallet, or while another thread holds its lock.
        return settings.value("nStakeSplitThreshold");
    default:
        if (const char* key = StoredKey(index.row())) return settings.value(key);
        return QVariant();
    }
}

bool OptionsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the autostart case can turn this false; the other rows report success.
    bool fSuccess = true;
    if (role == Qt::EditRole && index.row() >= 0 && index.row() < OptionIDRowCount) {
        QSettings settings;
        // Stores a value that the node reads only at start, and notes that a
        // restart is due, when it differs from the stored one.
        const auto restartChange = [this, &settings](const char* key, const QVariant& newValue) {
            // An unchanged value neither writes nor marks. The mark is not taken back, though: a
            // cache size changed from 100 to 200, stored, and then set to 100 again still asks for
            // a restart.
            if (settings.value(key) != newValue) {
                settings.setValue(key, newValue);
                markRestartNeeded(true);
            }
        };
        switch (index.row()) {
        case StartOnLogin:
            fSuccess = GUIUtil::setStartOnLogin(value.toBool());
            break;
        case MinimizeToTray:
            fMinimizeToTray = value.toBool();
            settings.setValue("fMinimizeToTray", fMinimizeToTray);
            break;
        case MinimizeOnClose:
            fMinimizeOnClose = value.toBool();
            settings.setValue("fMinimizeOnClose", fMinimizeOnClose);
            break;
        case UseUPnP:
            settings.setValue("fUseUPnP", value.toBool());
            // Takes effect at once, so no restart is marked.
            StartPortMapping(value.toBool());
            break;
        case UseProxy:
            restartChange("fUseProxy", value.toBool());
            break;
        case ProxyIp:
        case ProxyPort: {
            const QStringList pieces = ProxyPieces(settings);
            const int nPiece = index.row() == ProxyIp ? 0 : 1;
            // A missing key is written even if the pieces compare equal.
            if (!settings.contains("addrProxy") || Piece(pieces, nPiece) != value.toString()) {
                const QString host = nPiece == 0 ? value.toString() : Piece(pieces, 0);
                const QString port = nPiece == 1 ? value.toString() : Piece(pieces, 1);
                settings.setValue("addrProxy", host + ":" + port);
                markRestartNeeded(true);
            }
            break;
        }
        case DisplayUnit:
            setDisplayUnit(value);
            break;
        case ThirdPartyTxUrls:
            if (strThirdPartyTxUrls != value.toString()) {
                strThirdPartyTxUrls = value.toString();
                settings.setValue("strThirdPartyTxUrls", strThirdPartyTxUrls);
                markRestartNeeded(true);
            }
            break;
        case CoinControlFeatures:
            fCoinControlFeatures = value.toBool();
            settings.setValue("fCoinControlFeatures", fCoinControlFeatures);
            // Sent after the member and the store are updated, so a listener that reads back gets
            // the new value.
            Q_EMIT coinControlFeaturesChanged(fCoinControlFeatures);
            break;
        case StakeSplitThreshold:
            settings.setValue("nStakeSplitThreshold", value.toInt());
            // The settings keep the number for when no wallet is at hand; this call carries it to
            // the loaded wallet.
            applyStakeSplitThreshold(value.toInt());
            break;
        default:
            if (const char* key = StoredKey(index.row())) restartChange(key, value);
            break;
        }
    }
    // Sent even if nothing changed. The mapper answers by reading the row again through data(),
    // which is why data() must not block on the wallet lock.
    Q_EMIT dataChanged(index, index);
    return fSuccess;
}

void OptionsModel::setDisplayUnit(const QVariant& value)
{
    // A null variant means no choice and is ignored; a plain 0 is a valid unit and passes.
    if (value.isNull()) return;
    QSettings settings;
    nDisplayUnit = value.toInt();
    settings.setValue("nDisplayUnit", nDisplayUnit);
    Q_EMIT displayUnitChanged(nDisplayUnit);
}

// Reports the proxy the node is using for IPv4, not the stored setting, so an edit shows up only
// after a restart. The argument is overwritten in both cases, and false means no proxy.
bool OptionsModel::proxySettings(QNetworkProxy& proxy) const
{
    proxyType proxyInfo;
    if (GetProxy(NET_IPV4, proxyInfo)) {
        proxy.setType(QNetworkProxy::Socks5Proxy);
        proxy.setHostName(QString::fromStdString(proxyInfo.addrProxy.ToStringIP()));
        proxy.setPort(proxyInfo.addrProxy.GetPort());
        return true;
    }
    proxy.setType(QNetworkProxy::NoProxy);
    return false;
}

void OptionsModel::applyStakeSplitThreshold(int nThreshold)
{
    if (!pwalletMain) return;
    // An unchanged threshold returns early and spares the wallet file a write.
    if (static_cast<int64_t>(nThreshold) == static_cast<int64_t>(pwalletMain->nStakeSplitThreshold)) return;
    CWalletDB walletdb(pwalletMain->strWalletFileName);
    // Held while the value is changed and written, so other holders of this lock do not see it
    // midway.
    LOCK(pwalletMain->cs_wallet);
    const bool fFileBacked = pwalletMain->fUseWalletFile;
    pwalletMain->nStakeSplitThreshold = static_cast<uint64_t>(static_cast<int64_t>(nThreshold));
    // A wallet without a file keeps the new threshold in memory only.
    if (fFileBacked) walletdb.WriteStakeSplitThreshold(pwalletMain->nStakeSplitThreshold);
}

// Appends to one line of text, each entry followed by a space: -dbcache at 200 and then -par at 4
// give "-dbcache=200 -par=4 ". The value shown is the one in force, not the stored one.
void OptionsModel::recordOverriddenOption(const std::string& strOption)
{
    strOverriddenByCommandLine +=
        QString::fromStdString(strOption) + "=" + QString::fromStdString(mapOptions[strOption]) + " ";
}

void OptionsModel::markRestartNeeded(bool fRequired)
{
    QSettings settings;
    settings.setValue("fRestartRequired", fRequired);
}

// Read from the store each time, so a dialog opened later in the same run still learns of a
// pending change.
bool OptionsModel::needsRestart() const
{
    QSettings settings;
    return settings.value("fRestartRequired", false).toBool();
}
