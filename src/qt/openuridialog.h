// OpenURIDialog: asks for a "klqcoin:" payment URI, typed or pasted, or for a
// payment request file, which it turns into a URI that refers to the file.
#ifndef KLQ_QT_OPENURIDIALOG_H
#define KLQ_QT_OPENURIDIALOG_H

#include <QDialog>

namespace Ui
{
class OpenURIDialog;
}

class OpenURIDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OpenURIDialog(QWidget* parent);
    ~OpenURIDialog();

    // The entry's text as it stands; read once the dialog was accepted.
    QString uriText();

protected Q_SLOTS:
    // Closes only when the text reads as a payment URI, else marks it bad.
    void accept() override;

protected:
    // The payment request file the user picks; empty when none was chosen.
    // A separate step so that tests can answer it without a file dialog.
    virtual QString chooseRequestFile();

private Q_SLOTS:
    void on_selectFileButton_clicked();

private:
    Ui::OpenURIDialog* ui;
};

#endif // KLQ_QT_OPENURIDIALOG_H
