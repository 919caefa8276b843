// The status-bar label that shows the amount unit as an image and lets the
// user pick another one from a pop-up menu; it follows the settings model,
// so a unit chosen elsewhere changes the image too.
#ifndef KLQ_QT_UNITDISPLAYSTATUSBARCONTROL_H
#define KLQ_QT_UNITDISPLAYSTATUSBARCONTROL_H

#include <QLabel>

#include <memory>

class OptionsModel;

QT_BEGIN_NAMESPACE
class QAction;
class QMenu;
class QMouseEvent;
QT_END_NAMESPACE

class UnitDisplayStatusBarControl : public QLabel
{
    Q_OBJECT

public:
    UnitDisplayStatusBarControl();
    ~UnitDisplayStatusBarControl() override;

    // None is ignored.
    void setOptionsModel(OptionsModel* optionsModel);

    QMenu* menu() const { return unitMenu.get(); }
    // The resource the image of the unit is read from.
    static QString unitIconResource(int unit);

protected:
    // Any button opens the unit menu at the press position.
    void mousePressEvent(QMouseEvent* event) override;

private Q_SLOTS:
    void updateDisplayUnit(int newUnits);
    void onMenuSelection(QAction* action);

private:
    OptionsModel* optionsModel = nullptr;
    std::unique_ptr<QMenu> unitMenu;
};

#endif // KLQ_QT_UNITDISPLAYSTATUSBARCONTROL_H
