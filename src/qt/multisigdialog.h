// The dialog that creates multisignature addresses and spends and signs
// their coins. This version does none of it: it keeps its model and shows
// itself when a tab is asked for.
#ifndef KLQ_QT_MULTISIGDIALOG_H
#define KLQ_QT_MULTISIGDIALOG_H

#include <QDialog>
#include <QString>

class WalletModel;

class MultisigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MultisigDialog(QWidget* parent = nullptr);

    void setModel(WalletModel* model);

public Q_SLOTS:
    // 0 create, 1 spend, 2 sign; shows the dialog.
    void showTab(int index);

private:
    WalletModel* model = nullptr;
};

#endif // KLQ_QT_MULTISIGDIALOG_H
