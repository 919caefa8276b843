#include "qt/transactiondescdialog.h"

#include "qt/guiutil.h"
#include "qt/transactiontablemodel.h"

#include <ui_transactiondescdialog.h>

#include <QModelIndex>

TransactionDescDialog::TransactionDescDialog(const QModelIndex& index, QWidget* parent)
    : QDialog(parent), ui(new Ui::TransactionDescDialog)
{
    ui->setupUi(this);
    GUIUtil::applyStyleSheet(this);
    // The document escapes every outside text (labels, notes, merchant) itself.
    ui->detailText->setHtml(index.data(TransactionTableModel::DetailsHtmlRole).toString());
}

TransactionDescDialog::~TransactionDescDialog()
{
    delete ui;
}
