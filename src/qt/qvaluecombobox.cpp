// The value combo box: selection by item data.
#include "qt/qvaluecombobox.h"

QValueComboBox::QValueComboBox(QWidget* parent) : QComboBox(parent), role(Qt::UserRole)
{
    // Emission follows index changes, so setting the value that is already selected does not emit
    // valueChanged().
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &QValueComboBox::handleSelectionChanged);
}

QVariant QValueComboBox::value() const
{
    return itemData(currentIndex(), role);
}

void QValueComboBox::setValue(const QVariant& value)
{
    setCurrentIndex(findData(value, role));
}

void QValueComboBox::setRole(int _role)
{
    // Neither moves the selection nor emits valueChanged(), although value() may now return
    // something else.
    this->role = _role;
}

void QValueComboBox::handleSelectionChanged(int idx)
{
    Q_UNUSED(idx);
    Q_EMIT valueChanged();
}
