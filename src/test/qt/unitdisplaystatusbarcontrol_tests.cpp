// The unit control of the status bar: its menu per network, the image of the
// chosen unit, the choice stored through the settings model, and a menu
// choice before any settings model.
#include "qt/unitdisplaystatusbarcontrol.h"

#include "consensus/chainparams.h"
#include "qt/gorvaneunits.h"
#include "qt/klqcoin.h"
#include "qt/optionsmodel.h"
#include "test/util/datadir_setup.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace
{
// Asks for the picture at 39 by 16, so the pixel comparisons below hold only while the control
// draws its image at that same size.
QImage UnitImage(const QString& resource) { return QIcon(resource).pixmap(39, 16).toImage(); }

QImage Shown(const UnitDisplayStatusBarControl& control)
{
    // The ReturnByValue tag picks the overload that returns a pixmap instead of a pointer; a
    // control with no picture then gives a null image, which the tests check with isNull().
    return control.pixmap(Qt::ReturnByValue).toImage();
}
} // namespace

class UnitDisplayTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDataDirectory> dataDir;

private Q_SLOTS:
    void initTestCase()
    {
        InitResourceBundles();
        // The two names decide which store a default-constructed QSettings opens, so they are set
        // before the first clear() in init(), which would otherwise empty another application's
        // store.
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("unitdisplay");
    }

    void init()
    {
        dataDir.reset(new TestDataDirectory());
        QSettings().clear();
    }

    void cleanup()
    {
        QSettings().clear();
        dataDir.reset();
    }

    void menuAndImagePerNetwork_data()
    {
        QTest::addColumn<int>("network");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("main") << int(CBaseChainParams::MAIN) << ":/icons/unit_";
        QTest::newRow("regtest") << int(CBaseChainParams::REGTEST) << ":/icons/unit_t";
    }

    void menuAndImagePerNetwork()
    {
        QFETCH(int, network);
        QFETCH(QString, prefix);
        // Selected before the control is built, so that its menu and the names it is compared with
        // belong to the same network.
        SelectNetwork(static_cast<CBaseChainParams::Network>(network));
        UnitDisplayStatusBarControl control;

        QStringList names;
        QList<int> ids;
        for (const QAction* action : control.menu()->actions()) {
            names << action->text();
            ids << action->data().toInt();
        }
        QCOMPARE(ids, GorvaneUnits::allUnits());
        // Pins the ids to their positions in the menu, which the loop further down relies on when
        // it passes a unit to at().
        QCOMPARE(ids, (QList<int>{0, 1, 2}));
        for (int i = 0; i < ids.size(); i++)
            QCOMPARE(names.at(i), GorvaneUnits::unitName(ids.at(i)));

        // Declared after the control and so destroyed before it: the control outlives its settings
        // model here.
        OptionsModel options;
        // Set before the model is attached, so the next comparison shows that attaching alone
        // draws the current unit.
        options.setDisplayUnit(2);
        control.setOptionsModel(&options);
        QCOMPARE(Shown(control), UnitImage(prefix + GorvaneUnits::unitIconId(2)));
        // Two null images compare equal, so without this check a missing resource would pass the
        // comparison above.
        QVERIFY(!Shown(control).isNull());

        // A unit set elsewhere redraws the control; the menu stores its
        // choice, the same unit again included.
        options.setDisplayUnit(1);
        QCOMPARE(Shown(control), UnitImage(prefix + GorvaneUnits::unitIconId(1)));
        // The model stands at 1 here: the first pass changes it to 0, the second picks 0 again and
        // must leave the model, the stored value and the image at 0.
        for (const int unit : {0, 0}) {
            control.menu()->actions().at(unit)->trigger();
            QCOMPARE(options.displayUnit(), unit);
            QCOMPARE(QSettings().value("nDisplayUnit").toInt(), unit);
            QCOMPARE(Shown(control), UnitImage(prefix + GorvaneUnits::unitIconId(unit)));
        }

        // A unit without an image leaves the control empty.
        options.setDisplayUnit(7);
        QVERIFY(Shown(control).isNull());
    }

    void choiceWithoutSettingsModel()
    {
        SelectNetwork(CBaseChainParams::MAIN);
        UnitDisplayStatusBarControl control;
        control.setOptionsModel(nullptr);
        control.menu()->actions().at(1)->trigger();
        // init() emptied the settings, so the key could only come from the menu choice just made.
        QVERIFY(!QSettings().contains("nDisplayUnit"));
        QVERIFY(Shown(control).isNull());
        QCOMPARE(control.toolTip(), QString("Unit to show amounts in. Click to select another unit."));
    }

    // Every mouse button opens the same menu, where it was pressed.
    void anyButtonOpensTheMenu()
    {
        SelectNetwork(CBaseChainParams::MAIN);
        UnitDisplayStatusBarControl control;
        control.resize(39, 16);
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            QWidget* opened = nullptr;
            // Scheduled before the press, because the press is expected to return only once the
            // menu has closed; the timer fires inside the menu's own event loop, notes the popup
            // and closes it. If no popup is active, the pointer stays null and the comparison
            // fails.
            QTimer::singleShot(50, [&] {
                opened = QApplication::activePopupWidget();
                if (opened) opened->close();
            });
            QTest::mousePress(&control, button, Qt::NoModifier, QPoint(5, 5));
            QCOMPARE(opened, static_cast<QWidget*>(control.menu()));
        }
    }
};

QTEST_MAIN(UnitDisplayTests)
#include <unitdisplaystatusbarcontrol_tests.moc>
