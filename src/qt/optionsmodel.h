// The user's persistent GUI settings: kept in the settings store of the
// selected network, shown to the options dialog as a one-column list model
// (one row per option), and the source of the node options that the GUI
// controls, soft-set before the node reads its options.
#ifndef KLQ_QT_OPTIONSMODEL_H
#define KLQ_QT_OPTIONSMODEL_H

#include <QAbstractListModel>
#include <QString>
#include <QVariant>

#include <string>

class QNetworkProxy;

class OptionsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit OptionsModel(QObject* parent = nullptr);

    // The row numbers are part of the interface: the options dialog maps its
    // widgets by them.
    enum Row {
        StartOnLogin,        // bool, the desktop autostart entry
        MinimizeToTray,      // bool
        UseUPnP,             // bool
        MinimizeOnClose,     // bool
        UseProxy,            // bool
        ProxyIp,             // QString
        ProxyPort,           // QString
        DisplayUnit,         // int, a unit id of GorvaneUnits
        ThirdPartyTxUrls,    // QString
        Digits,              // QString, "2" to "8"
        Language,            // QString, a locale name or empty
        CoinControlFeatures, // bool
        ThreadsScriptVerif,  // int
        DatabaseCache,       // int, MiB
        SpendZeroConfChange, // bool
        ShowMasternodesTab,  // bool
        Listen,              // bool
        StakeSplitThreshold, // int
        OptionIDRowCount,
    };

    // Writes the default of every missing key and soft-sets the node options
    // that the settings control; the options given on the command line or in
    // the configuration file are recorded as overridden.
    void initSettings();
    // Removes every key of the store and the autostart entry.
    void resetSettings();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Ignored for a null variant; otherwise stores the unit and announces it.
    void setDisplayUnit(const QVariant& value);

    // The node's current IPv4 proxy (the command line may override the
    // settings); NoProxy and false without one.
    bool proxySettings(QNetworkProxy& proxy) const;

    // Writes the threshold into the loaded wallet when it differs.
    void applyStakeSplitThreshold(int nThreshold);

    // Appends "name=value " of a node option to overriddenByCommandLine.
    void recordOverriddenOption(const std::string& strOption);

    int displayUnit() const { return nDisplayUnit; }
    bool minimizeToTray() const { return fMinimizeToTray; }
    bool minimizeOnClose() const { return fMinimizeOnClose; }
    QString thirdPartyTxUrls() const { return strThirdPartyTxUrls; }
    bool coinControlFeatures() const { return fCoinControlFeatures; }
    QString overriddenByCommandLine() const { return strOverriddenByCommandLine; }

    // A changed setting takes effect only after a restart; false at every
    // start.
    void markRestartNeeded(bool fRequired);
    bool needsRestart() const;

    // Set by resetSettings: the shell clears the store once more at exit.
    bool fSettingsReset = false;

Q_SIGNALS:
    void displayUnitChanged(int unit);
    void coinControlFeaturesChanged(bool fEnabled);

private:
    bool fMinimizeToTray = false;
    bool fMinimizeOnClose = false;
    QString language;
    int nDisplayUnit = 0;
    QString strThirdPartyTxUrls;
    bool fCoinControlFeatures = false;
    QString strOverriddenByCommandLine;
};

#endif // KLQ_QT_OPTIONSMODEL_H
