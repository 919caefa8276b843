// A line edit that shows an invalid value in red, checked only when the user
// leaves it (or it is enabled), optionally with a second, stricter validator.
#ifndef KLQ_QT_QVALIDATEDLINEEDIT_H
#define KLQ_QT_QVALIDATEDLINEEDIT_H

#include <QLineEdit>

class QValidator;

class QValidatedLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit QValidatedLineEdit(QWidget* parent);
    void clear();
    // Not owned; null removes it.
    void setCheckValidator(const QValidator* v);

protected:
    void focusInEvent(QFocusEvent* evt) override;
    void focusOutEvent(QFocusEvent* evt) override;

private:
    bool valid;
    const QValidator* checkValidator;

public Q_SLOTS:
    void setValid(bool valid);
    // A disabled entry is never shown invalid; enabling re-checks it.
    void setEnabled(bool enabled);

private Q_SLOTS:
    void markValid();
    void checkValidity();
};

#endif // KLQ_QT_QVALIDATEDLINEEDIT_H
