#include "qt/sendcoinsentry.h"

#include "qt/addressbookpage.h"
#include "qt/addresstablemodel.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/walletmodel.h"

#include <ui_sendcoinsentry.h>

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QPalette>
#include <QStringList>
#include <QTextDocumentFragment>

namespace
{
void FillBackground(QWidget* page, const QColor& colour)
{
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, colour);
    page->setPalette(palette);
    page->setAutoFillBackground(true);
}

// The payment server joins a request's output addresses with "<br />"; the
// label shows them one per line, so it is rich text, and every address is
// escaped on its own before the breaks are put back.
QString AddressListHtml(const QString& addresses)
{
    const QString separator = QStringLiteral("<br />");
    QStringList parts = addresses.split(separator);
    for (QString& part : parts) {
        part = GUIUtil::escapeHtml(part);
    }
    return parts.join(separator);
}

// A request's memo arrives HTML-escaped from the payment server (spaces as
// "&nbsp;"); the memo labels are plain text, so they show it decoded.
QString MemoText(const QString& escapedMemo)
{
    return QTextDocumentFragment::fromHtml(escapedMemo).toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
}
} // namespace

SendCoinsEntry::SendCoinsEntry(QWidget* parent) : QStackedWidget(parent), ui(new Ui::SendCoinsEntry)
{
    ui->setupUi(this);
    setCurrentWidget(ui->SendCoins);

    ui->addAsLabel->setPlaceholderText(tr("Enter a label for this address to add it to your address book"));
    GUIUtil::prepareAddressEdit(ui->payTo, this);
    ui->payTo_is->setFont(GUIUtil::monospaceFont());
    ui->payTo_is->setTextFormat(Qt::RichText);

    FillBackground(ui->SendCoins_InsecurePaymentRequest, QColor(255, 255, 127));
    FillBackground(ui->SendCoins_SecurePaymentRequest, QColor(140, 232, 119));

    connect(ui->payAmount, &GorvaneAmountField::valueChanged, this, &SendCoinsEntry::payAmountChanged);
    connect(ui->deleteButton, &QToolButton::clicked, this, &SendCoinsEntry::deleteClicked);
    connect(ui->deleteButton_is, &QToolButton::clicked, this, &SendCoinsEntry::deleteClicked);
    connect(ui->deleteButton_s, &QToolButton::clicked, this, &SendCoinsEntry::deleteClicked);
}

SendCoinsEntry::~SendCoinsEntry() { delete ui; }

void SendCoinsEntry::setModel(WalletModel* modelIn)
{
    if (model && model->optionsModel()) {
        disconnect(model->optionsModel(), nullptr, this, nullptr);
    }
    model = modelIn;
    if (model && model->optionsModel()) {
        connect(model->optionsModel(), &OptionsModel::displayUnitChanged, this, &SendCoinsEntry::updateDisplayUnit);
    }
    clear();
}

void SendCoinsEntry::clear()
{
    ui->payTo->clear();
    ui->addAsLabel->clear();
    ui->payAmount->clear();
    ui->messageTextLabel->clear();
    ui->messageTextLabel->hide();
    ui->messageLabel->hide();

    ui->payTo_is->clear();
    ui->memoTextLabel_is->clear();
    ui->payAmount_is->clear();

    ui->payTo_s->clear();
    ui->memoTextLabel_s->clear();
    ui->payAmount_s->clear();

    // clear() of an amount field selects the first unit.
    updateDisplayUnit();
}

void SendCoinsEntry::deleteClicked() { Q_EMIT removeEntry(this); }

void SendCoinsEntry::on_payTo_textChanged(const QString& address) { lookupAddressLabel(address); }

void SendCoinsEntry::on_addressBookButton_clicked()
{
    if (!model || !model->addressTableModel()) return;
    AddressBookPage dlg(AddressBookPage::Select, AddressBookPage::SendingTab, this);
    dlg.setModel(model->addressTableModel());
    if (dlg.exec()) setAddress(dlg.returnValue());
}

void SendCoinsEntry::on_pasteButton_clicked() { ui->payTo->setText(QApplication::clipboard()->text()); }

void SendCoinsEntry::updateDisplayUnit()
{
    if (!model || !model->optionsModel()) return;
    const int unit = model->optionsModel()->displayUnit();
    ui->payAmount->setDisplayUnit(unit);
    ui->payAmount_is->setDisplayUnit(unit);
    ui->payAmount_s->setDisplayUnit(unit);
}

bool SendCoinsEntry::validate()
{
    if (!model) return false;

    // A payment request's address and amount come from the request itself.
    if (recipient.paymentRequest.isInitialized()) return true;

    bool retval = true;
    if (!model->isValidAddress(ui->payTo->text())) {
        ui->payTo->setValid(false);
        retval = false;
    }
    if (!ui->payAmount->validate()) {
        retval = false;
    }
    if (ui->payAmount->value() <= 0) {
        ui->payAmount->setValid(false);
        retval = false;
    }
    // The dust test needs a valid address and a positive amount.
    if (retval && GUIUtil::isDustOutput(ui->payTo->text(), ui->payAmount->value())) {
        ui->payAmount->setValid(false);
        retval = false;
    }
    return retval;
}

SendCoinsRecipient SendCoinsEntry::value()
{
    // The fields of the payment-request pages are for display only.
    if (recipient.paymentRequest.isInitialized()) return recipient;

    recipient.address = ui->payTo->text();
    recipient.label = ui->addAsLabel->text();
    recipient.amount = ui->payAmount->value();
    recipient.message = ui->messageTextLabel->text();
    return recipient;
}

QWidget* SendCoinsEntry::setupTabChain(QWidget* prev)
{
    if (prev) QWidget::setTabOrder(prev, ui->payTo);
    QWidget::setTabOrder(ui->payTo, ui->addAsLabel);
    QWidget* last = ui->payAmount->setupTabChain(ui->addAsLabel);
    QWidget::setTabOrder(last, ui->addressBookButton);
    QWidget::setTabOrder(ui->addressBookButton, ui->pasteButton);
    QWidget::setTabOrder(ui->pasteButton, ui->deleteButton);
    return ui->deleteButton;
}

void SendCoinsEntry::setValue(const SendCoinsRecipient& value)
{
    recipient = value;

    if (recipient.paymentRequest.isInitialized()) {
        if (!recipient.merchant.isEmpty()) {
            ui->payTo_s->setText(recipient.merchant);
            ui->memoTextLabel_s->setText(MemoText(recipient.message));
            ui->payAmount_s->setValue(recipient.amount);
            ui->payAmount_s->setReadOnly(true);
            setCurrentWidget(ui->SendCoins_SecurePaymentRequest);
        } else {
            ui->payTo_is->setText(AddressListHtml(recipient.address));
            ui->memoTextLabel_is->setText(MemoText(recipient.message));
            ui->payAmount_is->setValue(recipient.amount);
            ui->payAmount_is->setReadOnly(true);
            setCurrentWidget(ui->SendCoins_InsecurePaymentRequest);
        }
        return;
    }

    const bool hasMessage = !recipient.message.isEmpty();
    ui->messageTextLabel->setText(recipient.message);
    ui->messageTextLabel->setVisible(hasMessage);
    ui->messageLabel->setVisible(hasMessage);

    ui->addAsLabel->clear();
    if (ui->payTo->text() == recipient.address) {
        // The same text raises no textChanged, so look the label up here.
        lookupAddressLabel(recipient.address);
    } else {
        ui->payTo->setText(recipient.address);
    }
    // An empty label never overwrites the one found in the address book.
    if (!recipient.label.isEmpty()) ui->addAsLabel->setText(recipient.label);
    ui->payAmount->setValue(recipient.amount);
}

void SendCoinsEntry::setAddress(const QString& address)
{
    ui->payTo->setText(address);
    ui->payAmount->setFocus();
}

bool SendCoinsEntry::isEmpty()
{
    return ui->payTo->text().isEmpty() && ui->payTo_is->text().isEmpty() && ui->payTo_s->text().isEmpty();
}

void SendCoinsEntry::setFocus() { ui->payTo->setFocus(); }

bool SendCoinsEntry::lookupAddressLabel(const QString& address)
{
    if (!model || !model->addressTableModel()) return false;
    const QString associatedLabel = model->addressTableModel()->labelOf(address);
    if (associatedLabel.isEmpty()) return false;
    ui->addAsLabel->setText(associatedLabel);
    return true;
}
