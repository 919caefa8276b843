#include "qt/transactiondescdialog.h"

#include "qt/guiutil.h"
#include "qt/transactiontablemodel.h"

#include <ui_transactiondescdialog.h>

#include <QGuiApplication>
#include <QLayout>
#include <QModelIndex>
#include <QScreen>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

TransactionDescDialog::TransactionDescDialog(const QModelIndex& index, QWidget* parent)
    : QDialog(parent), ui(new Ui::TransactionDescDialog)
{
    ui->setupUi(this);
    GUIUtil::applyStyleSheet(this);
    // The document escapes every outside text (labels, notes, merchant) itself.
    ui->detailText->setHtml(index.data(TransactionTableModel::DetailsHtmlRole).toString());
    fitTextHeight();
    GUIUtil::keepOnScreen(this, GUIUtil::Placement::Parent);
}

void TransactionDescDialog::fitTextHeight()
{
    // The text's height at the width the layout gives it, and what the
    // dialog needs around it; at most nine tenths of the screen's height.
    ensurePolished();
    layout()->activate();
    QTextDocument* document = ui->detailText->document();
    document->setTextWidth(ui->detailText->viewport()->width());
    const int around = height() - ui->detailText->viewport()->height();
    int wanted = static_cast<int>(std::ceil(document->size().height())) + around;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        wanted = std::min(wanted, screen->availableGeometry().height() * 9 / 10);
    if (wanted > height()) resize(width(), wanted);
}

TransactionDescDialog::~TransactionDescDialog()
{
    delete ui;
}
