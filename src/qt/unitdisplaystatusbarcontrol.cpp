/*
 * Shows the display unit as a pixmap and changes it through a pop-up menu. A menu choice goes to
 * the options model, whose displayUnitChanged signal brings the new unit back to
 * updateDisplayUnit, so the image follows the model and not the click. Until setOptionsModel has
 * been given a model, the label has no image and a choice does nothing.
 */
#include "qt/unitdisplaystatusbarcontrol.h"

#include "consensus/chainparams.h"
#include "qt/gorvaneunits.h"
#include "qt/optionsmodel.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>

UnitDisplayStatusBarControl::UnitDisplayStatusBarControl() : QLabel(nullptr), unitMenu(new QMenu)
{
    for (const int unit : GorvaneUnits::allUnits()) {
        QAction* action = new QAction(GorvaneUnits::unitName(unit), this);
        action->setData(QVariant(unit));
        unitMenu->addAction(action);
    }
    connect(unitMenu.get(), &QMenu::triggered, this, &UnitDisplayStatusBarControl::onMenuSelection);
    setToolTip(tr("Unit to show amounts in. Click to select another unit."));
}

UnitDisplayStatusBarControl::~UnitDisplayStatusBarControl() = default;

void UnitDisplayStatusBarControl::setOptionsModel(OptionsModel* optionsModelIn)
{
    if (!optionsModelIn) return;
    optionsModel = optionsModelIn;
    connect(optionsModel, &OptionsModel::displayUnitChanged, this, &UnitDisplayStatusBarControl::updateDisplayUnit);
    // The signal reports later changes, so the current unit is drawn once by hand.
    updateDisplayUnit(optionsModel->displayUnit());
}

QString UnitDisplayStatusBarControl::unitIconResource(int unit)
{
    const bool fMain = Params().NetworkID() == CBaseChainParams::MAIN;
    // The main network reads ":/icons/unit_" plus the icon id; other networks read
    // ":/icons/unit_t" plus the same id.
    return QString(fMain ? ":/icons/unit_" : ":/icons/unit_t") + GorvaneUnits::unitIconId(unit);
}

void UnitDisplayStatusBarControl::updateDisplayUnit(int newUnits)
{
    setPixmap(QIcon(unitIconResource(newUnits)).pixmap(39, 16));
}

void UnitDisplayStatusBarControl::mousePressEvent(QMouseEvent* event)
{
    unitMenu->exec(mapToGlobal(event->pos()));
}

void UnitDisplayStatusBarControl::onMenuSelection(QAction* action)
{
    if (action && optionsModel) optionsModel->setDisplayUnit(action->data());
}
