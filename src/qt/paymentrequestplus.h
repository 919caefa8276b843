// PaymentRequestPlus: one payment protocol request with its parsed details,
// the outputs it asks to be paid and the check of its X.509 signature.
#ifndef KLQ_QT_PAYMENTREQUESTPLUS_H
#define KLQ_QT_PAYMENTREQUESTPLUS_H

#include <paymentrequest.pb.h>

#include "consensus/amount.h"
#include "script/script.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <openssl/x509_vfy.h>

#include <stdexcept>
#include <string>
#include <utility>

// A failure while checking the signature chain; thrown and caught only inside
// PaymentRequestPlus::getMerchant.
class SSLVerifyError : public std::runtime_error
{
public:
    explicit SSLVerifyError(const std::string& err) : std::runtime_error(err) {}
};

// A value type: a default one holds two empty messages and is not
// initialized (a recipient without a payment request carries one).
class PaymentRequestPlus
{
public:
    PaymentRequestPlus() {}

    // Parses a serialized PaymentRequest and the PaymentDetails inside it.
    // False for bytes that are no request, details of a version above 1 (the
    // request then stays, details empty) and unreadable details (the request
    // is then cleared).
    bool parse(const QByteArray& data);
    // Writes the request as received; the details travel inside it.
    bool serialize(std::string* output) const;

    // Whether the request message has its serialized details.
    bool isInitialized() const;
    // The request's pki_type, "none" when not initialized.
    QString pkiTypeText() const;

    // Verifies the request's certificate chain against the trusted roots in
    // certStore (no store: never verified) and its "x509+sha256" signature.
    // Only on success is merchant set, to the signing certificate's common
    // name; on every failure it is left empty and the result is false.
    // "x509+sha1" requests are not verified: SHA-1 signatures can be forged.
    bool getMerchant(X509_STORE* certStore, QString& merchant) const;

    // One (script, amount) pair per output, in order, unfiltered: the amount
    // is the message's unsigned 64-bit value taken as a CAmount, so it may be
    // negative or above the money supply. Callers must check every amount and
    // their sum against the money range before using them.
    QList<std::pair<CScript, CAmount>> payToOutputs() const;

    const payments::PaymentDetails& paymentDetails() const { return details; }

private:
    payments::PaymentRequest paymentRequest;
    payments::PaymentDetails details;
};

#endif // KLQ_QT_PAYMENTREQUESTPLUS_H
