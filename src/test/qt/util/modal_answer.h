// Answers the next modal window of a type from the event loop: polls every
// 10 ms (for about 5 s) until such a window is the active modal widget,
// then runs the answer on it once. For dialogs run with exec() by the code
// under test; and the save-file dialog answered with a path.
#ifndef KLQ_TEST_QT_UTIL_MODAL_ANSWER_H
#define KLQ_TEST_QT_UTIL_MODAL_ANSWER_H

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <functional>

template <typename Window>
void AnswerModal(std::function<void(Window*)> answer, int nTries = 500)
{
    QTimer::singleShot(10, [answer, nTries] {
        Window* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (window)
            answer(window);
        else if (nTries > 0)
            AnswerModal<Window>(answer, nTries - 1);
    });
}

// Saves as path through the widget file dialog that the code under test
// opens, typing the name into the dialog's own entry as a user does.
inline void AnswerSaveDialog(const QString& path)
{
    AnswerModal<QFileDialog>([path](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

#endif // KLQ_TEST_QT_UTIL_MODAL_ANSWER_H
