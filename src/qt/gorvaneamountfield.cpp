// The amount field and its spin box, which types, steps and shows amounts in
// the selected unit.
#include "qt/gorvaneamountfield.h"

#include "qt/gorvaneunits.h"
#include "qt/qvaluecombobox.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

namespace
{
// Digits with at most one decimal point, spaces and thin spaces aside: a
// number, whether or not it fits the field.
bool IsNumberText(QString text)
{
    text.remove(QLatin1Char(' '));
    text.remove(QChar(0x2009));
    int nPoints = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.'))
            nPoints++;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !text.isEmpty() && nPoints <= 1;
}
} // namespace

// The number part of the field. Its validator never calls a valid text
// acceptable, so that the spin box runs fixup (the text re-formatted) when it
// loses focus. A number beyond the largest amount or with more decimals than
// the unit has is kept as typed, for the field to show it invalid: refusing
// the key would leave another number in the field, unnoticed.
class AmountSpinBox : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit AmountSpinBox(QWidget* parent) : QAbstractSpinBox(parent), currentUnit(GorvaneUnits::KLQ), singleStep(100000)
    {
        setAlignment(Qt::AlignRight);
        // Typing emits valueChanged as well.
        connect(lineEdit(), &QLineEdit::textEdited, this, &AmountSpinBox::valueChanged);
    }

    QValidator::State validate(QString& text, int& pos) const override
    {
        Q_UNUSED(pos);
        if (text.isEmpty()) return QValidator::Intermediate;
        bool valid = false;
        parse(text, &valid);
        return valid || IsNumberText(text) ? QValidator::Intermediate : QValidator::Invalid;
    }

    // A number is typed that is no valid amount.
    bool holdsBadNumber() const
    {
        bool valid = false;
        value(&valid);
        return !valid && IsNumberText(text());
    }

    void fixup(QString& input) const override
    {
        bool valid = false;
        const CAmount val = parse(input, &valid);
        if (valid) {
            input = GorvaneUnits::formatAmount(currentUnit, val, false, GorvaneUnits::SeparatorsAlways);
            lineEdit()->setText(input);
        }
    }

    CAmount value(bool* valid_out = nullptr) const
    {
        return parse(text(), valid_out);
    }

    void setValue(const CAmount& value)
    {
        lineEdit()->setText(GorvaneUnits::formatAmount(currentUnit, value, false, GorvaneUnits::SeparatorsAlways));
        Q_EMIT valueChanged();
    }

    void stepBy(int steps) override
    {
        bool valid = false;
        const CAmount val = value(&valid);
        // Wide arithmetic: steps times a caller's step may not fit 64 bits.
        const __int128 next = static_cast<__int128>(val) + static_cast<__int128>(steps) * singleStep;
        const CAmount max = GorvaneUnits::maxAmount();
        setValue(next < 0 ? 0 : next > max ? max : static_cast<CAmount>(next));
    }

    // The amount is kept across the switch; an invalid text is cleared.
    void setDisplayUnit(int unit)
    {
        bool valid = false;
        const CAmount val = value(&valid);
        currentUnit = unit;
        if (valid)
            setValue(val);
        else
            clear();
    }

    void setSingleStep(const CAmount& step)
    {
        singleStep = step;
    }

    QSize minimumSizeHint() const override
    {
        if (cachedMinimumSizeHint.isEmpty()) {
            ensurePolished();

            const QFontMetrics fm(fontMetrics());
            const int h = lineEdit()->minimumSizeHint().height();
            // The widest amount, plus room for the cursor.
            const int w = fm.horizontalAdvance(GorvaneUnits::formatAmount(GorvaneUnits::KLQ, GorvaneUnits::maxAmount(),
                                                                          false, GorvaneUnits::SeparatorsAlways)) +
                          2;

            QStyleOptionSpinBox opt;
            initStyleOption(&opt);
            QSize hint(w, h);
            QSize extra(35, 6);
            // The style's edit field may depend on the size; two rounds let
            // the frame and buttons settle.
            for (int round = 0; round < 2; ++round) {
                opt.rect.setSize(hint + extra);
                extra += hint - style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, this).size();
            }
            hint += extra;
            hint.setHeight(h);

            opt.rect = rect();

            cachedMinimumSizeHint =
                style()->sizeFromContents(QStyle::CT_SpinBox, &opt, hint, this).expandedTo(QApplication::globalStrut());
        }
        return cachedMinimumSizeHint;
    }

private:
    int currentUnit;
    CAmount singleStep;
    mutable QSize cachedMinimumSizeHint;

    // Valid only for an amount between 0 and the largest valid amount.
    CAmount parse(const QString& text, bool* valid_out) const
    {
        CAmount val = 0;
        bool valid = GorvaneUnits::parseAmount(currentUnit, text, &val);
        if (valid && (val < 0 || val > GorvaneUnits::maxAmount())) valid = false;
        if (valid_out) *valid_out = valid;
        return valid ? val : 0;
    }

protected:
    // A comma types a decimal point.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            QKeyEvent* keyEvent = static_cast<QKeyEvent*>(event);
            if (keyEvent->key() == Qt::Key_Comma) {
                QKeyEvent periodKeyEvent(event->type(), Qt::Key_Period, keyEvent->modifiers(), ".",
                                         keyEvent->isAutoRepeat(), keyEvent->count());
                return QAbstractSpinBox::event(&periodKeyEvent);
            }
        }
        return QAbstractSpinBox::event(event);
    }

    StepEnabled stepEnabled() const override
    {
        if (isReadOnly()) return StepNone;
        if (text().isEmpty()) return StepUpEnabled;

        StepEnabled rv = StepNone;
        bool valid = false;
        const CAmount val = value(&valid);
        if (valid) {
            if (val > 0) rv |= StepDownEnabled;
            if (val < GorvaneUnits::maxAmount()) rv |= StepUpEnabled;
        }
        return rv;
    }

Q_SIGNALS:
    void valueChanged();
};

#include <gorvaneamountfield.moc> // generated by moc

GorvaneAmountField::GorvaneAmountField(QWidget* parent) : QWidget(parent), amount(nullptr), unit(nullptr)
{
    this->setObjectName("GorvaneAmountField");

    amount = new AmountSpinBox(this);
    amount->setStyleSheet("QSpinBox::up-button:hover { background-color: #f2f2f2; }"
                          "QSpinBox::down-button:hover { background-color: #f2f2f2; }");
    amount->setLocale(QLocale::c());
    amount->installEventFilter(this);
    amount->setMaximumWidth(170);

    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->addWidget(amount);
    unit = new QValueComboBox(this);
    unit->setModel(new GorvaneUnits(this));
    unit->setRole(GorvaneUnits::UnitIdRole);
    layout->addWidget(unit);
    layout->addStretch(1);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    setFocusPolicy(Qt::TabFocus);
    setFocusProxy(amount);

    // A typed number the field cannot hold is shown invalid at once.
    connect(amount, &AmountSpinBox::valueChanged, this, [this] { setValid(!amount->holdsBadNumber()); });
    connect(amount, &AmountSpinBox::valueChanged, this, &GorvaneAmountField::valueChanged);
    connect(unit, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &GorvaneAmountField::unitChanged);

    // Start the spin box's unit and the selector's tool tip in step.
    unitChanged(unit->currentIndex());
}

void GorvaneAmountField::clear()
{
    amount->clear();
    unit->setCurrentIndex(0);
}

void GorvaneAmountField::setEnabled(bool fEnabled)
{
    amount->setEnabled(fEnabled);
    unit->setEnabled(fEnabled);
}

bool GorvaneAmountField::validate()
{
    bool valid = false;
    value(&valid);
    setValid(valid);
    return valid;
}

void GorvaneAmountField::setValid(bool valid)
{
    if (valid)
        amount->setStyleSheet("QSpinBox::up-button:hover { background-color: #f2f2f2 }"
                              "QSpinBox::down-button:hover { background-color: #f2f2f2 }");
    else
        amount->setStyleSheet("background:#FF8080");
}

bool GorvaneAmountField::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) setValid(true);
    return QWidget::eventFilter(object, event);
}

QWidget* GorvaneAmountField::setupTabChain(QWidget* prev)
{
    QWidget::setTabOrder(prev, amount);
    QWidget::setTabOrder(amount, unit);
    return unit;
}

CAmount GorvaneAmountField::value(bool* valid_out) const
{
    return amount->value(valid_out);
}

void GorvaneAmountField::setValue(const CAmount& value)
{
    amount->setValue(value);
}

void GorvaneAmountField::setReadOnly(bool fReadOnly)
{
    amount->setReadOnly(fReadOnly);
    unit->setEnabled(!fReadOnly);
}

void GorvaneAmountField::unitChanged(int idx)
{
    // The unit's description as tool tip of the selector.
    unit->setToolTip(unit->itemData(idx, Qt::ToolTipRole).toString());
    const int newUnit = unit->itemData(idx, GorvaneUnits::UnitIdRole).toInt();
    amount->setDisplayUnit(newUnit);
}

void GorvaneAmountField::setDisplayUnit(int newUnit)
{
    unit->setValue(newUnit);
}

void GorvaneAmountField::setSingleStep(const CAmount& step)
{
    amount->setSingleStep(step);
}
