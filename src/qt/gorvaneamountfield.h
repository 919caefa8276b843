// The amount entry of the GUI: a spin box for the number beside a unit
// selector. The amount is read and written in base units; the unit only
// changes how it is shown and typed.
#ifndef KLQ_QT_GORVANEAMOUNTFIELD_H
#define KLQ_QT_GORVANEAMOUNTFIELD_H

#include "consensus/amount.h"

#include <QWidget>

class AmountSpinBox;
class QValueComboBox;

class GorvaneAmountField : public QWidget
{
    Q_OBJECT
    // The user property, so that a widget mapper reads and writes the amount.
    Q_PROPERTY(qint64 value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit GorvaneAmountField(QWidget* parent = nullptr);

    // 0 for an empty or invalid text; valid_out receives whether the text is
    // an amount between 0 and the largest valid amount.
    CAmount value(bool* valid_out = nullptr) const;
    void setValue(const CAmount& value);

    void setSingleStep(const CAmount& step);
    // Read-only also disables the unit selector.
    void setReadOnly(bool fReadOnly);
    void setValid(bool valid);
    // Shows and returns the validity of the text.
    bool validate();
    void setDisplayUnit(int unit);
    // Empties the text and selects the first unit.
    void clear();
    void setEnabled(bool fEnabled);

    // Tab order prev, number, unit; returns the unit selector for the next
    // link of the chain.
    QWidget* setupTabChain(QWidget* prev);

Q_SIGNALS:
    void valueChanged();

protected:
    // A focus-in on the number clears the invalid mark.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    AmountSpinBox* amount;
    QValueComboBox* unit;

private Q_SLOTS:
    void unitChanged(int idx);
};

#endif // KLQ_QT_GORVANEAMOUNTFIELD_H
