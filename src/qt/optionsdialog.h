// The options dialog: edits the persistent GUI settings of the options model
// through a mapper that writes nothing until OK, warns of changes that need a
// restart, checks the proxy address and lists the options the command line
// overrode.
#ifndef KLQ_QT_OPTIONSDIALOG_H
#define KLQ_QT_OPTIONSDIALOG_H

#include <QDialog>

class OptionsModel;
class QValidatedLineEdit;

QT_BEGIN_NAMESPACE
class QDataWidgetMapper;
QT_END_NAMESPACE

namespace Ui
{
class OptionsDialog;
}

class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    OptionsDialog(QWidget* parent, bool enableWallet);
    ~OptionsDialog() override;

    void setModel(OptionsModel* model);
    void bindMapper();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void enableOkButton();
    void disableOkButton();
    void setOkButtonState(bool fState);
    void on_resetButton_clicked();
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    void showRestartWarning(bool fPersistent = false);
    void clearStatusLabel();
    void doProxyIpChecks(QValidatedLineEdit* pUiProxyIp, int nProxyPort);

Q_SIGNALS:
    void proxyIpChecks(QValidatedLineEdit* pUiProxyIp, int nProxyPort);

private:
    Ui::OptionsDialog* form;
    OptionsModel* model = nullptr;
    QDataWidgetMapper* mapper;
    bool fProxyAddressValid = true;
};

#endif // KLQ_QT_OPTIONSDIALOG_H
