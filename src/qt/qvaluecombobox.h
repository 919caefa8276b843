// A combo box whose value is the item data of one role (the user role unless
// set otherwise), so that models and settings can store ids, not indexes.
#ifndef KLQ_QT_QVALUECOMBOBOX_H
#define KLQ_QT_QVALUECOMBOBOX_H

#include <QComboBox>
#include <QVariant>

class QValueComboBox : public QComboBox
{
    Q_OBJECT
    // The user property, so that a widget mapper reads and writes the value.
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit QValueComboBox(QWidget* parent = nullptr);

    // The current item's data in the role; invalid when nothing is selected.
    QVariant value() const;
    // Selects the first item carrying exactly this value; none matching
    // leaves no selection.
    void setValue(const QVariant& value);

    void setRole(int role);

Q_SIGNALS:
    void valueChanged();

private:
    int role;

private Q_SLOTS:
    void handleSelectionChanged(int idx);
};

#endif // KLQ_QT_QVALUECOMBOBOX_H
