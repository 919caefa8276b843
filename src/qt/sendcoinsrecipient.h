// SendCoinsRecipient: one payment target as the GUI passes it around, from
// payment URIs and requests to the send page and the wallet model.
#ifndef KLQ_QT_SENDCOINSRECIPIENT_H
#define KLQ_QT_SENDCOINSRECIPIENT_H

#include "consensus/amount.h"
#include "qt/paymentrequestplus.h"

#include <QMetaType>
#include <QString>

class SendCoinsRecipient
{
public:
    SendCoinsRecipient() : nCoinType(0), fUseVelorTX(false), amount(0), nVersion(1) {}
    SendCoinsRecipient(const QString& addressIn, const QString& labelIn, const CAmount& amountIn, const QString& messageIn)
        : address(addressIn), label(labelIn), nCoinType(0), fUseVelorTX(false), amount(amountIn), message(messageIn), nVersion(1)
    {
    }

    // For a payment request: the outputs' addresses joined with "<br />".
    QString address;
    QString label;
    // Coin-type selector for transaction creation (1: any available coins);
    // the first recipient's value holds for the whole transaction.
    int nCoinType;
    // An instant transaction is asked for (first recipient's value holds).
    bool fUseVelorTX;
    CAmount amount;
    QString message;

    // Not initialized when the recipient has no payment request.
    PaymentRequestPlus paymentRequest;
    // The verified merchant name; empty when the request is not verified.
    QString merchant;

    static const int CURRENT_VERSION = 1;
    int nVersion;
};

Q_DECLARE_METATYPE(SendCoinsRecipient)

#endif // KLQ_QT_SENDCOINSRECIPIENT_H
