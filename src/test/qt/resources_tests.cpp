// The network appearances and the compiled-in resources that the windows
// load by name: icons and images (drawn through the SVG plugins), spinner
// frames, the style sheet and one translation per offered language.
#include "qt/klqcoin.h"
#include "qt/networkappearance.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QTranslator>

namespace {

// Whether any pixel of the image is painted at all: a resource that did not
// load, or an SVG that no plugin drew, gives a null or empty image.
bool IsPainted(const QImage& image)
{
    if (image.isNull()) return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) != 0) return true;
    return false;
}

// Every icon that the windows name.
const char* const ICONS[] = {
    "gorvane", "gorvane_testnet", "overview", "overview_active", "send", "send_active", "receiving_addresses",
    "receiving_addresses_active", "history", "history_active", "masternodes", "masternodes_active", "quit",
    "options", "lock_closed", "lock_open", "filesave", "key", "edit", "debugwindow", "browse", "address-book",
    "editpaste", "editcopy", "explorer", "export", "remove", "add", "back", "forward", "eye", "eye_plus",
    "eye_minus", "synced", "staking_active", "staking_inactive", "tx_input", "tx_output", "tx_inout", "tx_mined",
    "transaction_0", "transaction_1", "transaction_2", "transaction_3", "transaction_4", "transaction_5",
    "transaction_confirmed", "transaction_conflicted", "connect_0", "connect_1", "connect_2", "connect_3",
    "connect_4", "unit_klqcoin", "unit_mklqcoin", "unit_uklqcoin", "unit_tklqcoin", "unit_tmklqcoin",
    "unit_tuklqcoin",
};

// The languages of the options dialog's list.
const char* const LOCALES[] = {"bg", "ca", "cs", "da", "de", "en", "en_US", "es", "fi", "fr_FR", "it", "ja", "ko_KR",
                               "nl", "pl", "pt", "pt_BR", "ro_RO", "ru", "sk", "sv", "tr", "uk", "zh_CN", "zh_TW"};

} // namespace

class ResourcesTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitResourceBundles(); }

    void networkAppearances_data()
    {
        QTest::addColumn<QString>("networkId");
        QTest::addColumn<bool>("fKnown");
        QTest::addColumn<QString>("applicationName");
        QTest::addColumn<QString>("titleSuffix");
        QTest::addColumn<QString>("iconResource");
        QTest::addColumn<QString>("splashResource");
        QTest::newRow("main") << "main" << true << "KLQcoin-Qt" << "" << ":/icons/gorvane" << ":/images/splash";
        QTest::newRow("test") << "test" << true << "KLQcoin-Qt-testnet" << "[testnet]" << ":/icons/gorvane_testnet"
                              << ":/images/splash_testnet";
        QTest::newRow("regtest") << "regtest" << true << "KLQcoin-Qt-testnet" << "[regtest]"
                                 << ":/icons/gorvane_testnet" << ":/images/splash_testnet";
        QTest::newRow("other case") << "Main" << false << "" << "" << "" << "";
        QTest::newRow("unittest") << "unittest" << false << "" << "" << "" << "";
        QTest::newRow("empty") << "" << false << "" << "" << "" << "";
    }

    void networkAppearances()
    {
        QFETCH(QString, networkId);
        QFETCH(bool, fKnown);
        const std::unique_ptr<NetworkAppearance> appearance = NetworkAppearance::instantiate(networkId);
        QCOMPARE(appearance != nullptr, fKnown);
        if (!fKnown) return;
        QFETCH(QString, applicationName);
        QFETCH(QString, titleSuffix);
        QFETCH(QString, iconResource);
        QFETCH(QString, splashResource);
        QCOMPARE(appearance->applicationName(), applicationName);
        QCOMPARE(appearance->titleSuffix(), titleSuffix);
        QCOMPARE(appearance->applicationIcon().pixmap(32, 32).toImage(), QIcon(iconResource).pixmap(32, 32).toImage());
        QVERIFY(IsPainted(appearance->applicationIcon().pixmap(32, 32).toImage()));
        QCOMPARE(appearance->splashImage().toImage(), QPixmap(splashResource).toImage());
        // The splash screen writes its texts down to 25 pixels from the bottom.
        QVERIFY(appearance->splashImage().height() >= 480);
    }

    // A test wallet must not look like a real one.
    void testNetworksLookDifferent()
    {
        const auto main = NetworkAppearance::instantiate("main");
        const auto test = NetworkAppearance::instantiate("test");
        QVERIFY(main->splashImage().toImage() != test->splashImage().toImage());
        QVERIFY(main->applicationIcon().pixmap(32, 32).toImage() != test->applicationIcon().pixmap(32, 32).toImage());
    }

    void iconsDrawAtTheirDisplaySizes()
    {
        for (const char* pszName : ICONS) {
            const QString name = QString(":/icons/") + pszName;
            const QIcon icon(name);
            QVERIFY2(!icon.isNull(), qPrintable(name));
            const QSize size = name.startsWith(":/icons/unit_") ? QSize(39, 16) : QSize(16, 16);
            const QPixmap pixmap = icon.pixmap(size);
            QVERIFY2(IsPainted(pixmap.toImage()), qPrintable(name));
            QCOMPARE(pixmap.size(), size);
        }
        // The page actions add the active form under ":icons/<name>_active".
        QVERIFY(IsPainted(QPixmap(":icons/overview_active").toImage()));
    }

    void imagesAndSpinnerFrames()
    {
        for (const char* pszName : {":/images/about", ":/images/splash", ":/images/splash_testnet",
                                    ":/images/walletFrame"}) {
            QVERIFY2(IsPainted(QImage(pszName)), pszName);
        }
        for (int nFrame = 0; nFrame < 35; ++nFrame) {
            const QString name = QString(":/movies/spinner-%1").arg(nFrame, 3, 10, QChar('0'));
            QVERIFY2(IsPainted(QIcon(name).pixmap(16, 16).toImage()), qPrintable(name));
        }
        QVERIFY(!QFile::exists(":/movies/spinner-035"));
        // Frames differ, so the spinner turns.
        QVERIFY(QImage(":/movies/spinner-000") != QImage(":/movies/spinner-001"));
    }

    void styleSheetIsLatin1InThePalette()
    {
        QFile file(":/css/default");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray sheet = file.readAll();
        QVERIFY(!sheet.contains('\0'));
        for (const char* pszColour : {"#630404", "#f8f6f6", "#e7e7e7", "#e9e7ef", "#333"}) {
            QVERIFY2(sheet.contains(pszColour), pszColour);
        }
        QVERIFY(sheet.contains("QValidatedLineEdit"));
        QVERIFY(sheet.contains("QValueComboBox"));
    }

    // The language list shows the file names of ":/translations/", and the
    // translators load them by locale name.
    void everyOfferedLanguageLoads()
    {
        QStringList expected;
        for (const char* pszLocale : LOCALES) {
            QTranslator translator;
            QVERIFY2(translator.load(pszLocale, ":/translations/"), pszLocale);
            expected << pszLocale;
        }
        QDir dir(":translations");
        QStringList listed = dir.entryList();
        QCOMPARE(listed, expected);
        // A language with a territory falls back to its base language.
        QTranslator translator;
        QVERIFY(translator.load("de_AT", ":/translations/"));
    }
};

QTEST_MAIN(ResourcesTests)
#include <resources_tests.moc>
