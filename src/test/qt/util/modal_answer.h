// Answers a modal window of a type that the code under test runs with
// exec(): while the handle lives, the event loop polls every 10 ms until such
// a window is the active modal widget, then runs the answer on it once.
// The answer belongs to the step that opens the window: the handle's end
// (its scope, or cancel()) ends the polling, so an answer that was not
// needed can never answer a window of a later step.
//
//     {
//         const ModalAnswer<QMessageBox> answer([](QMessageBox* box) { box->accept(); });
//         button->click(); // runs the box
//         QVERIFY(answer.answered());
//     }
#ifndef KLQ_TEST_QT_UTIL_MODAL_ANSWER_H
#define KLQ_TEST_QT_UTIL_MODAL_ANSWER_H

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

template <typename Window>
class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(Window*)> answer)
        : poll(std::make_unique<QTimer>()), fAnswered(std::make_shared<bool>(false))
    {
        QTimer* timer = poll.get();
        const std::shared_ptr<bool> answered = fAnswered;
        QObject::connect(timer, &QTimer::timeout, timer, [timer, answered, answer] {
            Window* window = qobject_cast<Window*>(QApplication::activeModalWidget());
            if (!window) return;
            timer->stop();
            *answered = true;
            answer(window);
        });
        poll->start(10);
    }
    ModalAnswer(ModalAnswer&&) = default;
    ModalAnswer& operator=(ModalAnswer&&) = default;

    // Ends the step: no window is answered after this.
    void cancel() { poll.reset(); }
    // Whether the answer ran (or runs now).
    bool answered() const { return fAnswered && *fAnswered; }

private:
    std::unique_ptr<QTimer> poll;
    std::shared_ptr<bool> fAnswered;
};

// Saves as path through the widget file dialog that the code under test
// opens, typing the name into the dialog's own entry as a user does.
inline ModalAnswer<QFileDialog> AnswerSaveDialog(const QString& path)
{
    return ModalAnswer<QFileDialog>([path](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

#endif // KLQ_TEST_QT_UTIL_MODAL_ANSWER_H
