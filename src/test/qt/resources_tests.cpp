// The network appearances and the compiled-in resources that the windows
// load by name: icons and images (drawn through the SVG plugins), spinner
// frames, the style sheet and one translation per offered language; and that
// the style sheet's marks and the icons show on what they are drawn on.
#include "qt/addressbookpage.h"
#include "qt/blockexplorer.h"
#include "qt/guiutil.h"
#include "qt/klqcoin.h"
#include "qt/networkappearance.h"
#include "qt/rpcconsole.h"
#include "qt/sendcoinsdialog.h"
#include "test/qt/util/contrast.h"

#include "consensus/chainparams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

namespace {

// The style sheet's backgrounds that icons are drawn on.
const QColor RED_BUTTON("#630404");
const QColor DISABLED_BUTTON("#e9e7ef");
const QColor STATUS_BAR("#e9e7ef");

// The pixels of a rectangle of a widget's rendering that stand out from the
// given background at least 3 to 1.
int MarkPixels(const QImage& image, const QRect& rect, const QColor& background)
{
    int nMarked = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.rect().contains(x, y) && Contrast(QColor(image.pixel(x, y)), background) >= 3.0) ++nMarked;
    return nMarked;
}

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

    // Every picture the style sheet names is a resource that draws.
    void styleSheetImagesExist()
    {
        const QString sheet = GUIUtil::readStyleSheet();
        QRegularExpressionMatchIterator urls = QRegularExpression("url\\(([^)]*)\\)").globalMatch(sheet);
        int nUrls = 0;
        while (urls.hasNext()) {
            const QString name = urls.next().captured(1).remove('"');
            QVERIFY2(IsPainted(QIcon(name).pixmap(16, 16).toImage()), qPrintable(name));
            ++nUrls;
        }
        QVERIFY(nUrls > 20);
    }

    // Spin boxes and combo boxes show their arrows and a checked box its
    // tick, enabled and disabled, where the style sheet draws them.
    void controlsShowTheirMarks()
    {
        for (const bool fEnabled : {true, false}) {
            QWidget window;
            window.setStyleSheet(GUIUtil::readStyleSheet());
            QVBoxLayout* layout = new QVBoxLayout(&window);
            QSpinBox* spin = new QSpinBox(&window);
            spin->setRange(0, 10);
            spin->setValue(5);
            QComboBox* combo = new QComboBox(&window);
            combo->addItems({"one", "two"});
            QCheckBox* check = new QCheckBox(&window);
            check->setChecked(true);
            for (QWidget* widget : std::initializer_list<QWidget*>{spin, combo, check}) {
                layout->addWidget(widget);
                widget->setEnabled(fEnabled);
            }
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The steps and the drop-down are drawn on the inactive grey.
            const QColor buttons("#e9e7ef");

            QStyleOptionSpinBox spinOption;
            spinOption.initFrom(spin);
            spinOption.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
            spinOption.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
            const QImage spinImage = spin->grab().toImage();
            for (QStyle::SubControl control : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
                const QRect rect = spin->style()->subControlRect(QStyle::CC_SpinBox, &spinOption, control, spin);
                QVERIFY2(MarkPixels(spinImage, rect, buttons) >= 4, fEnabled ? "spin arrow" : "disabled spin arrow");
            }

            QStyleOptionComboBox comboOption;
            comboOption.initFrom(combo);
            const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &comboOption, QStyle::SC_ComboBoxArrow, combo);
            QVERIFY2(MarkPixels(combo->grab().toImage(), arrow, buttons) >= 4, fEnabled ? "combo arrow" : "disabled combo arrow");

            // The tick stands out from the box it is drawn in: white on the
            // main colour, grey on the disabled grey.
            QStyleOptionButton checkOption;
            checkOption.initFrom(check);
            const QRect indicator = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &checkOption, check);
            const QRect inside = indicator.adjusted(2, 2, -2, -2);
            QVERIFY2(MarkPixels(check->grab().toImage(), inside, fEnabled ? RED_BUTTON : DISABLED_BUTTON) >= 6,
                     fEnabled ? "tick" : "disabled tick");
        }
    }

    // The icons of the red push buttons show on the red, and on the grey of
    // the disabled buttons; icon-only buttons are white and keep dark icons.
    void buttonIconsShowOnTheirButtons()
    {
        SelectNetwork(CBaseChainParams::REGTEST);
        QDialog holder;
        holder.setStyleSheet(GUIUtil::readStyleSheet());
        QList<QWidget*> windows{new SendCoinsDialog(&holder), new AddressBookPage(AddressBookPage::Manage,
                                                                                  AddressBookPage::SendingTab, &holder),
                                new BlockExplorer(&holder), new RPCConsole(&holder)};
        // The dialog buttons' icons, as the style sheet gives them.
        QDialogButtonBox* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &holder);
        for (QStyle::StandardPixmap pixmap : {QStyle::SP_DialogOkButton, QStyle::SP_DialogCancelButton,
                                              QStyle::SP_DialogCloseButton, QStyle::SP_DialogYesButton,
                                              QStyle::SP_DialogNoButton}) {
            const QIcon icon = box->style()->standardIcon(pixmap, nullptr, box);
            QVERIFY2(ShowsOn(icon, QIcon::Normal, RED_BUTTON), qPrintable(QString("dialog icon %1").arg(pixmap)));
            QVERIFY2(ShowsOn(icon, QIcon::Disabled, DISABLED_BUTTON), qPrintable(QString("dialog icon %1").arg(pixmap)));
        }
        int nButtons = 0;
        for (QWidget* window : windows) {
            for (QPushButton* button : window->findChildren<QPushButton*>()) {
                if (button->icon().isNull() || button->isFlat()) continue;
                const QString name = window->objectName() + "." + button->objectName();
                if (button->property("iconOnly").toBool()) {
                    QVERIFY2(ShowsOn(button->icon(), QIcon::Normal, Qt::white), qPrintable(name));
                } else {
                    QVERIFY2(ShowsOn(button->icon(), QIcon::Normal, RED_BUTTON), qPrintable(name));
                    QVERIFY2(ShowsOn(button->icon(), QIcon::Disabled, DISABLED_BUTTON), qPrintable(name));
                }
                ++nButtons;
            }
        }
        QVERIFY(nButtons >= 10);
    }

    // The status bar's icons show on its grey, none of them faint.
    void statusIconsShowOnTheStatusBar()
    {
        for (const char* pszName : {":/icons/connect_0", ":/icons/connect_1", ":/icons/connect_2", ":/icons/connect_3",
                                    ":/icons/connect_4", ":/icons/synced", ":/icons/staking_active",
                                    ":/icons/staking_inactive", ":/icons/lock_closed", ":/icons/lock_open"}) {
            QVERIFY2(ShowsOn(QIcon(pszName), QIcon::Normal, STATUS_BAR), pszName);
        }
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
