// The validated line edit: plain while the user types, red on leaving it
// with a value that is not acceptable.
#include "qt/qvalidatedlineedit.h"

#include <QValidator>

QValidatedLineEdit::QValidatedLineEdit(QWidget* parent) : QLineEdit(parent), valid(true), checkValidator(nullptr)
{
    // Fires for typed and programmatic changes alike, so a new text loses the red mark until the
    // next check.
    connect(this, &QLineEdit::textChanged, this, &QValidatedLineEdit::markValid);
}

void QValidatedLineEdit::setValid(bool _valid)
{
    if (_valid == this->valid) return;
    // An empty style sheet removes the red background and lets the inherited style show again.
    setStyleSheet(_valid ? QString() : QString("background:#FF8080"));
    this->valid = _valid;
}

void QValidatedLineEdit::focusInEvent(QFocusEvent* evt)
{
    // Clear the invalid flag on focus.
    setValid(true);
    QLineEdit::focusInEvent(evt);
}

void QValidatedLineEdit::focusOutEvent(QFocusEvent* evt)
{
    checkValidity();
    QLineEdit::focusOutEvent(evt);
}

void QValidatedLineEdit::markValid()
{
    setValid(true);
}

void QValidatedLineEdit::clear()
{
    // Needed besides the textChanged connection: clearing a field that is already empty emits no
    // signal.
    setValid(true);
    QLineEdit::clear();
}

// Hides QWidget::setEnabled(), which is not virtual, so a call through a QWidget pointer skips
// this validity handling.
void QValidatedLineEdit::setEnabled(bool enabled)
{
    if (enabled)
        checkValidity();
    else
        setValid(true);
    QLineEdit::setEnabled(enabled);
}

// Empty text counts as valid. Other text must first pass the line edit's own validator and input
// mask, and then checkValidator if one is set.
void QValidatedLineEdit::checkValidity()
{
    if (text().isEmpty()) {
        setValid(true);
    } else if (hasAcceptableInput()) {
        setValid(true);
        if (checkValidator) {
            // validate() takes both arguments by non-const reference and may change them, so it
            // works on copies and the displayed text stays as typed.
            QString address = text();
            int pos = 0;
            setValid(checkValidator->validate(address, pos) == QValidator::Acceptable);
        }
    } else {
        setValid(false);
    }
}

void QValidatedLineEdit::setCheckValidator(const QValidator* v)
{
    // Does not re-check the current text; the new validator counts from the next checkValidity().
    checkValidator = v;
}
