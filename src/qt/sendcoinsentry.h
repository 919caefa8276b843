// One recipient row of the send page. It shows one of three pages: a normal
// payment typed by the user, an unverified payment request, or a payment
// request whose merchant was verified. The row checks its own fields before
// the send page builds a transaction.
#ifndef KLQ_QT_SENDCOINSENTRY_H
#define KLQ_QT_SENDCOINSENTRY_H

#include "qt/sendcoinsrecipient.h"

#include <QStackedWidget>
#include <QString>

class WalletModel;

namespace Ui
{
class SendCoinsEntry;
}

class SendCoinsEntry : public QStackedWidget
{
    Q_OBJECT

public:
    explicit SendCoinsEntry(QWidget* parent = nullptr);
    ~SendCoinsEntry() override;

    // Not owned; null detaches the row from any wallet.
    void setModel(WalletModel* model);
    // True when the row is fit to send; marks the bad fields itself.
    bool validate();
    // The recipient as entered, or the stored payment request unchanged.
    SendCoinsRecipient value();

    // Sets the tab order prev, address, label, amount, address book,
    // paste, delete; returns the delete button for the next row.
    QWidget* setupTabChain(QWidget* prev);

    void setValue(const SendCoinsRecipient& value);
    void setAddress(const QString& address);

    // True when no page holds an address; label, amount and message do not
    // count.
    bool isEmpty();

    void setFocus();

public Q_SLOTS:
    // Empties the fields of all pages; keeps the page and the stored
    // recipient.
    void clear();
    // Shows the three amount fields in the options model's unit.
    void updateDisplayUnit();

Q_SIGNALS:
    void removeEntry(SendCoinsEntry* entry);
    void payAmountChanged();

private Q_SLOTS:
    void deleteClicked();
    void on_payTo_textChanged(const QString& address);
    void on_addressBookButton_clicked();
    void on_pasteButton_clicked();

private:
    SendCoinsRecipient recipient;
    Ui::SendCoinsEntry* ui;
    WalletModel* model = nullptr;

    // Puts the address book's label of the address into the label field;
    // false when the book has none.
    bool lookupAddressLabel(const QString& address);
};

#endif // KLQ_QT_SENDCOINSENTRY_H
