// The settings model: defaults on an empty store, the node options it
// soft-sets and those recorded as given elsewhere, the masternodes page
// default, the restart flag, row edits and the reset.
#include "qt/optionsmodel.h"

#include "masternode/masternodeconfig.h"
#include "net/netbase.h"
#include "qt/guiutil.h"
#include "test/util/datadir_setup.h"
#include "util/util.h"

#include <QNetworkProxy>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Every key the model writes on a first start: the store holds these and
// nothing else (no secret, no node option beyond the GUI's own).
const QStringList ALL_KEYS{"fMinimizeToTray",     "fMinimizeOnClose", "nDisplayUnit", "strThirdPartyTxUrls",
                           "fCoinControlFeatures", "fShowMasternodesTab", "nDatabaseCache", "nThreadsScriptVerif",
                           "bSpendZeroConfChange", "nStakeSplitThreshold", "fUseUPnP", "fListen", "fUseProxy",
                           "addrProxy", "digits", "fCSSexternal", "language", "fRestartRequired"};
} // namespace

// The tests put the store, the command line and the masternode entries in place before they build
// a model, because the constructor is what reads them, fills in the defaults and sets the node
// options. A second model over the same store plays the next program start.
class OptionsModelTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDataDirectory> dataDir;

    // Each option is one row with its value in column 0; the row numbers come from the model's own
    // enum.
    static QModelIndex Row(OptionsModel& model, int row) { return model.index(row, 0); }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("optionsmodel");
    }

    // A fresh regtest option map and an empty store for every test.
    void init()
    {
        dataDir.reset(new TestDataDirectory());
        QSettings().clear();
        // This list is global, and an entry left in it would change the default of the masternodes
        // page for the next test.
        masternodeConfFile.vecEntries.clear();
    }

    void cleanup()
    {
        QSettings().clear();
        masternodeConfFile.vecEntries.clear();
        // proxySettingsFollowTheNode() sets a proxy in the node's global state, which neither
        // clearing the settings nor a new data directory is meant to undo here.
        ClearProxies();
        dataDir.reset();
    }

    void defaultsOnEmptyStore()
    {
        // Building the model is the whole action under test: the constructor writes the defaults
        // and soft-sets the node options.
        OptionsModel model;
        QSettings settings;
        QStringList keys = settings.allKeys();
        // Both lists are sorted, as the store returns its keys in an order of its own. Comparing
        // them whole makes an extra key fail just like an absent one.
        keys.sort();
        QStringList expected = ALL_KEYS;
        expected.sort();
        QCOMPARE(keys, expected);

        QCOMPARE(settings.value("nDatabaseCache").toLongLong(), 100LL);
        QCOMPARE(settings.value("addrProxy").toString(), QString("127.0.0.1:9050"));
        QCOMPARE(settings.value("digits").toString(), QString("2"));
        QCOMPARE(settings.value("fListen").toBool(), true);
        QCOMPARE(settings.value("nStakeSplitThreshold").toInt(), 1);
        QVERIFY(!model.needsRestart());
        QVERIFY(!model.fSettingsReset);
        QCOMPARE(model.overriddenByCommandLine(), QString());
        QCOMPARE(model.displayUnit(), 0);
        QVERIFY(!model.minimizeToTray() && !model.minimizeOnClose() && !model.coinControlFeatures());
        // Rows and keys do not pair off one to one: ProxyIp and ProxyPort are two rows over the
        // single key addrProxy.
        QCOMPARE(model.rowCount(), 18);

        // Options are held as text, so a switch is "0" or "1", and the default language is an
        // option that is present with an empty value.
        const std::vector<std::pair<std::string, std::string>> softSet{
            {"-dbcache", "100"}, {"-par", "0"}, {"-spendzeroconfchange", "0"},
            {"-upnp", "0"},      {"-listen", "1"}, {"-lang", ""}};
        for (const auto& option : softSet) {
            // Presence has to be checked first: reading a missing option with [] inserts an empty
            // string, and the comparison for -lang would then pass without the model having set
            // it.
            QVERIFY2(mapOptions.count(option.first), option.first.c_str());
            QCOMPARE(QString::fromStdString(mapOptions[option.first]), QString::fromStdString(option.second));
        }
        // The proxy setting is off by default, and a stored address alone must not become a node
        // option.
        QVERIFY(!mapOptions.count("-proxy"));
    }

    void storedValuesAreKeptAndSoftSet()
    {
        {
            // The block destroys this object before the model is built, so the values are in the
            // store by then.
            QSettings settings;
            settings.setValue("nDatabaseCache", 300);
            settings.setValue("fUseProxy", true);
            settings.setValue("addrProxy", "10.1.2.3:1080");
            settings.setValue("nDisplayUnit", 2);
            // Plays a flag left by an earlier run, which the model has to clear when it starts.
            settings.setValue("fRestartRequired", true);
        }
        OptionsModel model;
        QCOMPARE(QString::fromStdString(mapOptions["-dbcache"]), QString("300"));
        QCOMPARE(QString::fromStdString(mapOptions["-proxy"]), QString("10.1.2.3:1080"));
        QCOMPARE(QSettings().value("nDatabaseCache").toInt(), 300);
        QCOMPARE(model.displayUnit(), 2);
        // The flag lives for one run only.
        QVERIFY(!model.needsRestart());
        // Options that the model soft-set from its own store must not be listed as overridden.
        QCOMPARE(model.overriddenByCommandLine(), QString());
    }

    void overriddenOptionsRecorded_data()
    {
        QTest::addColumn<QStringList>("commandLine");
        QTest::addColumn<bool>("useProxy");
        QTest::addColumn<QString>("overridden");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("kept");
        // Each recorded option ends with a space, the last one too, so the expected text is
        // "-dbcache=50 " and not "-dbcache=50".
        QTest::newRow("dbcache") << QStringList{"-dbcache=50"} << false << "-dbcache=50 "
                                 << "-dbcache" << "50";
        // Given as listen, then par, but listed as par, then listen: the order comes from the
        // model and not from the command line.
        QTest::newRow("listen and par, in the model's order")
            << QStringList{"-listen=0", "-par=3"} << false << "-par=3 -listen=0 " << "-listen" << "0";
        // The negated form is recorded under the positive name, so -noupnp reads as -upnp=0.
        QTest::newRow("negated upnp") << QStringList{"-noupnp"} << false << "-upnp=0 " << "-upnp" << "0";
        // A proxy from the command line is recorded whether or not the stored proxy setting is on;
        // the next row checks the other case.
        QTest::newRow("proxy without the proxy setting")
            << QStringList{"-proxy=10.0.0.1:9050"} << false << "-proxy=10.0.0.1:9050 " << "-proxy" << "10.0.0.1:9050";
        QTest::newRow("proxy with the proxy setting")
            << QStringList{"-proxy=10.0.0.1:9050"} << true << "-proxy=10.0.0.1:9050 " << "-proxy" << "10.0.0.1:9050";
        // An option given with an empty value still counts as given.
        QTest::newRow("empty lang") << QStringList{"-lang="} << false << "-lang= " << "-lang" << "";
    }

    void overriddenOptionsRecorded()
    {
        QFETCH(QStringList, commandLine);
        QFETCH(bool, useProxy);
        QFETCH(QString, overridden);
        QFETCH(QString, option);
        QFETCH(QString, kept);
        std::vector<std::string> args;
        for (const QString& arg : commandLine)
            args.push_back(arg.toStdString());
        // The pointers refer to the strings in args, so they are taken only once args is complete.
        // Adding a string later could move the others and leave the pointers dangling.
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        // The command line has to be in place before the model is built, because the model only
        // fills options that are not set yet.
        dataDir->SetCommandLine(argv);
        QSettings().setValue("fUseProxy", useProxy);

        OptionsModel model;
        QCOMPARE(model.overriddenByCommandLine(), overridden);
        // The given value wins over the stored default: -dbcache stays at 50 and does not become
        // 100.
        QCOMPARE(QString::fromStdString(mapOptions[option.toStdString()]), kept);
    }

    // The masternodes page shows when masternode.conf holds at least one
    // entry (with an alias); the file's count is the number less one.
    void showMasternodesTabDefault_data()
    {
        QTest::addColumn<QStringList>("aliases");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no entry") << QStringList{} << false;
        QTest::newRow("one entry") << QStringList{"mn1"} << true;
        QTest::newRow("two entries") << QStringList{"mn1", "mn2"} << true;
        // An entry with an empty alias does not count, so a list with this one entry behaves like
        // an empty one.
        QTest::newRow("only an entry without alias") << QStringList{""} << false;
    }

    void showMasternodesTabDefault()
    {
        QFETCH(QStringList, aliases);
        QFETCH(bool, shown);
        // Only the alias varies between the rows; the other fields are the same for each entry.
        for (const QString& alias : aliases)
            masternodeConfFile.Add(alias.toStdString(), "127.0.0.1:62311", "key", "txid", "0");
        OptionsModel model;
        // The default has to be written to the store as well as returned by the model, so both are
        // read.
        QCOMPARE(QSettings().value("fShowMasternodesTab").toBool(), shown);
        QCOMPARE(model.data(Row(model, OptionsModel::ShowMasternodesTab), Qt::EditRole).toBool(), shown);

        // A stored choice stays.
        masternodeConfFile.vecEntries.clear();
        // The list is empty again, so a default worked out anew would be false; only a kept choice
        // can still read true.
        QSettings().setValue("fShowMasternodesTab", true);
        OptionsModel later;
        QCOMPARE(QSettings().value("fShowMasternodesTab").toBool(), true);
    }

    // Which edits set the restart flag: only a change of a value the node
    // reads at start.
    void restartFlag_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("restart");
        // Several options come as a pair, one row that writes the current value and one that
        // writes a new one, so a flag set on every write would fail.
        QTest::newRow("proxy off while off") << int(OptionsModel::UseProxy) << QVariant(false) << false;
        QTest::newRow("proxy on") << int(OptionsModel::UseProxy) << QVariant(true) << true;
        QTest::newRow("same proxy port") << int(OptionsModel::ProxyPort) << QVariant("9050") << false;
        QTest::newRow("new proxy port") << int(OptionsModel::ProxyPort) << QVariant("9150") << true;
        QTest::newRow("same proxy host") << int(OptionsModel::ProxyIp) << QVariant("127.0.0.1") << false;
        QTest::newRow("new proxy host") << int(OptionsModel::ProxyIp) << QVariant("10.0.0.2") << true;
        QTest::newRow("same digits") << int(OptionsModel::Digits) << QVariant("2") << false;
        QTest::newRow("new digits") << int(OptionsModel::Digits) << QVariant("4") << true;
        QTest::newRow("new database cache") << int(OptionsModel::DatabaseCache) << QVariant(300) << true;
        QTest::newRow("listen unchanged") << int(OptionsModel::Listen) << QVariant(true) << false;
        QTest::newRow("third party urls") << int(OptionsModel::ThirdPartyTxUrls)
                                          << QVariant("https://x.example/tx/%s") << true;
        // This row and the two below do change a value, yet none of them may ask for a restart.
        QTest::newRow("minimize to tray") << int(OptionsModel::MinimizeToTray) << QVariant(true) << false;
        QTest::newRow("display unit") << int(OptionsModel::DisplayUnit) << QVariant(1) << false;
        QTest::newRow("coin control") << int(OptionsModel::CoinControlFeatures) << QVariant(true) << false;
    }

    void restartFlag()
    {
        QFETCH(int, row);
        QFETCH(QVariant, value);
        QFETCH(bool, restart);
        OptionsModel model;
        // The spy is attached after construction, so it counts only the signals of the edit below.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(Row(model, row), value, Qt::EditRole));
        QCOMPARE(model.needsRestart(), restart);
        // One signal follows each edit, even if the value was the same as before, as in the row
        // for listen.
        QCOMPARE(changed.count(), 1);
        // What setData stored is what data reads, before any restart.
        QCOMPARE(model.data(Row(model, row), Qt::EditRole).toString(), value.toString());
        // The next start clears the flag again.
        OptionsModel next;
        QVERIFY(!next.needsRestart());
    }

    void proxyPiecesAreEditedApart()
    {
        OptionsModel model;
        QCOMPARE(model.data(Row(model, OptionsModel::ProxyIp), Qt::EditRole).toString(), QString("127.0.0.1"));
        QCOMPARE(model.data(Row(model, OptionsModel::ProxyPort), Qt::EditRole).toString(), QString("9050"));
        // Writing the host has to keep the port, so the model joins the new host with the 9050
        // already stored.
        model.setData(Row(model, OptionsModel::ProxyIp), "192.168.1.9", Qt::EditRole);
        QCOMPARE(QSettings().value("addrProxy").toString(), QString("192.168.1.9:9050"));
        // The host kept here is the one from the previous edit and not the default, which shows
        // that the second write starts from the current value.
        model.setData(Row(model, OptionsModel::ProxyPort), "9150", Qt::EditRole);
        QCOMPARE(QSettings().value("addrProxy").toString(), QString("192.168.1.9:9150"));
    }

    void otherRolesAndRowsStoreNothing()
    {
        OptionsModel model;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // A role other than EditRole is reported as handled although nothing is stored, so the
        // return value does not tell whether a setting changed.
        QVERIFY(model.setData(Row(model, OptionsModel::Digits), "5", Qt::DisplayRole));
        // The rows run from 0 to 17, so 18 is the first one past the end.
        QVERIFY(model.setData(model.index(18, 0), "x", Qt::EditRole));
        // The signal is sent for both calls even though neither stored anything; listeners can't
        // take it as proof of a change.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(QSettings().value("digits").toString(), QString("2"));
        QVERIFY(!model.needsRestart());
        QVERIFY(!model.data(Row(model, OptionsModel::Digits), Qt::DisplayRole).isValid());
        QVERIFY(!model.data(model.index(18, 0), Qt::EditRole).isValid());
    }

    void unitAndCoinControlSignals()
    {
        OptionsModel model;
        QSignalSpy unit(&model, &OptionsModel::displayUnitChanged);
        QSignalSpy coinControl(&model, &OptionsModel::coinControlFeaturesChanged);
        // An invalid variant is ignored: no signal is sent for it.
        model.setDisplayUnit(QVariant());
        QCOMPARE(unit.count(), 0);
        model.setDisplayUnit(2);
        QCOMPARE(unit.count(), 1);
        // The first index picks the emission, the second its argument.
        QCOMPARE(unit.at(0).at(0).toInt(), 2);
        QCOMPARE(QSettings().value("nDisplayUnit").toInt(), 2);
        QCOMPARE(model.displayUnit(), 2);

        model.setData(Row(model, OptionsModel::CoinControlFeatures), true, Qt::EditRole);
        model.setData(Row(model, OptionsModel::CoinControlFeatures), true, Qt::EditRole);
        // Setting the same value twice sends two signals, so a listener has to cope with a repeat.
        QCOMPARE(coinControl.count(), 2);
        QVERIFY(coinControl.at(1).at(0).toBool());
        QVERIFY(model.coinControlFeatures());
    }

    void stakeSplitThresholdWithoutWallet()
    {
        OptionsModel model;
        // No wallet is loaded in this test, so the value has to come from the settings, where the
        // default is 1.
        QCOMPARE(model.data(Row(model, OptionsModel::StakeSplitThreshold), Qt::EditRole).toInt(), 1);
        QVERIFY(model.setData(Row(model, OptionsModel::StakeSplitThreshold), 500, Qt::EditRole));
        QCOMPARE(QSettings().value("nStakeSplitThreshold").toInt(), 500);
        // The new value can be read back at once from the same model, without a wallet or a
        // restart.
        QCOMPARE(model.data(Row(model, OptionsModel::StakeSplitThreshold), Qt::EditRole).toInt(), 500);
    }

    void resetClearsStoreAndAutostart()
    {
        OptionsModel model;
        // The list of stored keys has none for this row, so emptying the store would not turn the
        // autostart off; the reset has to do that as a step of its own.
        QVERIFY(model.setData(Row(model, OptionsModel::StartOnLogin), true, Qt::EditRole));
        QVERIFY(model.data(Row(model, OptionsModel::StartOnLogin), Qt::EditRole).toBool());
        // Switching the proxy on raises the restart flag, which gives the reset something to
        // clear.
        model.setData(Row(model, OptionsModel::UseProxy), true, Qt::EditRole);
        QVERIFY(model.needsRestart());

        model.resetSettings();
        QVERIFY(model.fSettingsReset);
        // The reset leaves the store empty and does not write the defaults back; they return when
        // the next model is built.
        QVERIFY(QSettings().allKeys().isEmpty());
        QVERIFY(!model.needsRestart());
        QVERIFY(!GUIUtil::isStartOnLoginEnabled());
    }

    void proxySettingsFollowTheNode()
    {
        OptionsModel model;
        // Starts as an HTTP proxy, so finding NoProxy afterwards shows that the call overwrote the
        // type even though it returned false.
        QNetworkProxy proxy(QNetworkProxy::HttpProxy);
        QVERIFY(!model.proxySettings(proxy));
        QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);

        QVERIFY(SetProxy(NET_IPV4, proxyType(CService("10.9.8.7", 9150))));
        QVERIFY(model.proxySettings(proxy));
        QCOMPARE(proxy.type(), QNetworkProxy::Socks5Proxy);
        QCOMPARE(proxy.hostName(), QString("10.9.8.7"));
        // QCOMPARE wants the same type on both sides, and port() returns a quint16.
        QCOMPARE(proxy.port(), quint16(9150));
    }
};

QTEST_MAIN(OptionsModelTests)
#include <optionsmodel_tests.moc> // generated by moc
