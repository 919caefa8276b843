// The dialog of the wallet's automatic payment shares. This version changes
// no setting: it only keeps its model.
#ifndef KLQ_QT_MULTISENDDIALOG_H
#define KLQ_QT_MULTISENDDIALOG_H

#include <QDialog>
#include <QString>

class WalletModel;

class MultiSendDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MultiSendDialog(QWidget* parent = nullptr);

    void setModel(WalletModel* model);

private:
    WalletModel* model = nullptr;
};

#endif // KLQ_QT_MULTISENDDIALOG_H
