// The modal window with the details of one history row: the HTML document
// that the history table model gives for the row, fixed when it opens.
#ifndef KLQ_QT_TRANSACTIONDESCDIALOG_H
#define KLQ_QT_TRANSACTIONDESCDIALOG_H

#include <QDialog>

class QModelIndex;

namespace Ui
{
class TransactionDescDialog;
}

class TransactionDescDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TransactionDescDialog(const QModelIndex& index, QWidget* parent = nullptr);
    ~TransactionDescDialog() override;

private:
    Ui::TransactionDescDialog* ui;

    // Makes the dialog tall enough to show the whole text, within the screen.
    void fitTextHeight();
};

#endif // KLQ_QT_TRANSACTIONDESCDIALOG_H
