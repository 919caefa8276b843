// The settings dialog. This version shows no settings yet: it keeps the
// settings model it is given and closes with its one button.
#ifndef KLQ_QT_OPTIONSDIALOG_H
#define KLQ_QT_OPTIONSDIALOG_H

#include <QDialog>

class OptionsModel;

class OptionsDialog : public QDialog
{
    Q_OBJECT

public:
    OptionsDialog(QWidget* parent, bool enableWallet);
    ~OptionsDialog() override;

    void setModel(OptionsModel* model);
    OptionsModel* model() const { return optionsModel; }
    bool walletEnabled() const { return fEnableWallet; }

private:
    OptionsModel* optionsModel = nullptr;
    bool fEnableWallet;
};

#endif // KLQ_QT_OPTIONSDIALOG_H
