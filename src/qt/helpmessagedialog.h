// The about text (version and licence) and the command-line help, as a
// dialog and as console output for -help and -version.
#ifndef KLQ_QT_HELPMESSAGEDIALOG_H
#define KLQ_QT_HELPMESSAGEDIALOG_H

#include <QDialog>
#include <QString>

namespace Ui
{
class HelpMessageDialog;
}

class HelpMessageDialog : public QDialog
{
    Q_OBJECT

public:
    // about: the version and licence; otherwise the option help.
    HelpMessageDialog(QWidget* parent, bool about);
    ~HelpMessageDialog() override;

    // The plain text of what the dialog shows, then a newline, on standard
    // output in the local 8-bit encoding.
    void writeToConsole();
    // The command line's way of showing the dialog: print it.
    void presentOrPrint();

    // The plain text that writeToConsole prints.
    const QString& plainText() const { return text; }

    // The licence text as rich text: every "<address>" becomes a link to
    // that address, paragraph breaks become line breaks, and all else is
    // escaped, so the text cannot carry markup of its own.
    static QString licenceToHtml(const QString& licence);

protected:
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void on_okButton_accepted();

private:
    Ui::HelpMessageDialog* ui;
    QString text;
    // Only a dialog that was shown keeps its geometry: the one built to be
    // printed for -help or -version writes no settings.
    bool fShown = false;
};

#endif // KLQ_QT_HELPMESSAGEDIALOG_H
