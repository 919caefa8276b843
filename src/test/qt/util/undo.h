// What an edit's undo history still holds, for tests that a secret is
// overwritten before it is cleared.
#ifndef KLQ_TEST_QT_UTIL_UNDO_H
#define KLQ_TEST_QT_UTIL_UNDO_H

#include <QLineEdit>
#include <QString>

// What undoing the last change of an edit brings back, shown in clear.
inline QString AfterUndo(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Normal);
    edit->setReadOnly(false);
    edit->undo();
    return edit->text();
}

#endif // KLQ_TEST_QT_UTIL_UNDO_H
