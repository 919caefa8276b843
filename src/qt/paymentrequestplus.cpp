// Parsing, serialization and signature check of payment protocol requests.
#include "qt/paymentrequestplus.h"

#include <QDateTime>
#include <QDebug>
#include <QSslCertificate>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace {
// One warning line for the GUI's log (Qt's message handler).
void LogWarning(const QString& text)
{
    qWarning("%s", qPrintable(text));
}

// Text from the request for a log line: control characters (a line break
// could fake a log line) become "?".
QString Printable(QString text)
{
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    return text;
}

// A certificate in a log line: its subject's common name and serial number.
QString CertText(const QSslCertificate& cert)
{
    return Printable(QStringLiteral("%1 (serial %2)").arg(cert.subjectInfo(QSslCertificate::CommonName).join(QStringLiteral(", ")), QString::fromLatin1(cert.serialNumber())));
}
} // namespace

bool PaymentRequestPlus::parse(const QByteArray& data)
{
    // Details of an earlier parse must not outlive a failed one. The partial
    // parses keep protobuf's own complaint about missing fields off stderr;
    // the required fields are checked here instead.
    details.Clear();
    bool parseOK = paymentRequest.ParsePartialFromArray(data.data(), data.size()) && paymentRequest.IsInitialized();
    if (!parseOK) {
        LogWarning(QStringLiteral("PaymentRequestPlus::parse : Error parsing payment request"));
        // Cut-off bytes can still have filled the required field.
        paymentRequest.Clear();
        return false;
    }
    if (paymentRequest.payment_details_version() > 1) {
        LogWarning(QStringLiteral("PaymentRequestPlus::parse : Received up-version payment details, version=%1").arg(paymentRequest.payment_details_version()));
        return false;
    }
    parseOK = details.ParsePartialFromString(paymentRequest.serialized_payment_details()) && details.IsInitialized();
    if (!parseOK) {
        LogWarning(QStringLiteral("PaymentRequestPlus::parse : Error parsing payment details"));
        details.Clear();
        paymentRequest.Clear();
        return false;
    }
    return true;
}

bool PaymentRequestPlus::serialize(std::string* output) const
{
    return paymentRequest.SerializeToString(output);
}

bool PaymentRequestPlus::isInitialized() const
{
    return paymentRequest.IsInitialized();
}

QString PaymentRequestPlus::pkiTypeText() const
{
    if (!isInitialized())
        return QStringLiteral("none");
    return QString::fromStdString(paymentRequest.pki_type());
}

namespace {
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* ctx) const { X509_STORE_CTX_free(ctx); }
};
struct StackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The text OpenSSL gives for the verification context's error code.
std::string VerifyErrorText(X509_STORE_CTX* ctx)
{
    return X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
}

// Whether signature is a valid signature over data by the key of cert.
bool VerifySignature(const EVP_MD* digest, X509* cert, const std::string& data, const std::string& signature)
{
    EVP_PKEY* pubkey = X509_get0_pubkey(cert);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pubkey || !ctx)
        return false;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, digest, nullptr, pubkey) != 1)
        return false;
    if (EVP_DigestVerifyUpdate(ctx.get(), data.data(), data.size()) != 1)
        return false;
    return EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size()) == 1;
}

// The subject's common name, read as UTF-8; empty when there is none.
QString CommonName(X509* cert)
{
    X509_NAME* subject = X509_get_subject_name(cert);
    if (!subject)
        return QString();
    const int length = X509_NAME_get_text_by_NID(subject, NID_commonName, nullptr, 0);
    if (length <= 0)
        return QString();
    std::vector<char> buffer(length + 1);
    if (X509_NAME_get_text_by_NID(subject, NID_commonName, buffer.data(), buffer.size()) != length)
        return QString();
    return QString::fromUtf8(buffer.data(), length);
}
} // namespace

bool PaymentRequestPlus::getMerchant(X509_STORE* certStore, QString& merchant) const
{
    merchant.clear();
    if (!isInitialized())
        return false;

    const std::string& pkiType = paymentRequest.pki_type();
    const EVP_MD* digestAlgorithm = nullptr;
    if (pkiType == "x509+sha256") {
        digestAlgorithm = EVP_sha256();
    } else if (pkiType == "x509+sha1") {
        // Collisions of SHA-1 can be made; a merchant name resting on it
        // would not say who signed.
        LogWarning(QStringLiteral("PaymentRequestPlus::getMerchant : Payment request: SHA-1 signature not accepted, pki_type x509+sha1"));
        return false;
    } else if (pkiType == "none") {
        LogWarning(QStringLiteral("PaymentRequestPlus::getMerchant : Payment request: pki_type == none"));
        return false;
    } else {
        LogWarning(QStringLiteral("PaymentRequestPlus::getMerchant : Payment request: unknown pki_type ") + Printable(QString::fromStdString(pkiType)));
        return false;
    }
    if (!certStore) {
        LogWarning(QStringLiteral("PaymentRequestPlus::getMerchant : Payment request: no root certificate store"));
        return false;
    }

    payments::X509Certificates certChain;
    if (!certChain.ParseFromString(paymentRequest.pki_data())) {
        LogWarning(QStringLiteral("PaymentRequestPlus::getMerchant : Payment request: error parsing pki_data"));
        return false;
    }

    std::vector<std::unique_ptr<X509, X509Free>> certs;
    const QDateTime currentTime = QDateTime::currentDateTime();
    for (int i = 0; i < certChain.certificate_size(); i++) {
        const std::string& der = certChain.certificate(i);
        const QByteArray certData(der.data(), static_cast<int>(der.size()));
        // An entry Qt cannot read cannot be checked for its dates or the
        // blacklist, so it is left out of the chain like one OpenSSL cannot
        // decode.
        const QSslCertificate qCert(certData, QSsl::Der);
        if (qCert.isNull())
            continue;
        if (currentTime < qCert.effectiveDate() || currentTime > qCert.expiryDate()) {
            LogWarning(QStringLiteral("PaymentRequestPlus::getMerchant : Payment request: certificate expired or not yet active: ") + CertText(qCert));
            return false;
        }
        if (qCert.isBlacklisted()) {
            LogWarning(QStringLiteral("PaymentRequestPlus::getMerchant : Payment request: certificate blacklisted: ") + CertText(qCert));
            return false;
        }
        const unsigned char* data = reinterpret_cast<const unsigned char*>(der.data());
        X509* cert = d2i_X509(nullptr, &data, static_cast<long>(der.size()));
        if (cert)
            certs.emplace_back(cert);
    }

    if (certs.empty()) {
        LogWarning(QStringLiteral("PaymentRequestPlus::getMerchant : Payment request: empty certificate chain"));
        return false;
    }

    // The first certificate signs the request; the rest are untrusted
    // intermediates, placed from the last back to the second.
    X509* signingCert = certs[0].get();
    std::unique_ptr<STACK_OF(X509), StackFree> chain(sk_X509_new_null());
    if (!chain) {
        LogWarning(QStringLiteral("PaymentRequestPlus::getMerchant : Payment request: error creating X509_STORE_CTX"));
        return false;
    }
    for (size_t i = certs.size() - 1; i > 0; i--) {
        if (!sk_X509_push(chain.get(), certs[i].get())) {
            LogWarning(QStringLiteral("PaymentRequestPlus::getMerchant : Payment request: error creating X509_STORE_CTX"));
            return false;
        }
    }

    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> storeCtx(X509_STORE_CTX_new());
    if (!storeCtx) {
        LogWarning(QStringLiteral("PaymentRequestPlus::getMerchant : Payment request: error creating X509_STORE_CTX"));
        return false;
    }

    QString websiteName;
    try {
        if (X509_STORE_CTX_init(storeCtx.get(), certStore, signingCert, chain.get()) != 1)
            throw SSLVerifyError(VerifyErrorText(storeCtx.get()));

        if (X509_verify_cert(storeCtx.get()) != 1)
            throw SSLVerifyError(VerifyErrorText(storeCtx.get()));

        // The signature covers the request with its signature field present
        // and empty.
        payments::PaymentRequest rcopy(paymentRequest);
        rcopy.set_signature(std::string());
        std::string signedData;
        if (!rcopy.SerializeToString(&signedData))
            throw SSLVerifyError("Bad signature, invalid PaymentRequest.");

        if (!VerifySignature(digestAlgorithm, signingCert, signedData, paymentRequest.signature()))
            throw SSLVerifyError("Bad signature, invalid PaymentRequest.");

        websiteName = CommonName(signingCert);
        if (websiteName.isEmpty())
            throw SSLVerifyError("Bad certificate, missing common name.");
    } catch (const SSLVerifyError& err) {
        LogWarning(QStringLiteral("PaymentRequestPlus::getMerchant : SSL error: ") + QString::fromStdString(err.what()));
        return false;
    }

    merchant = websiteName;
    return true;
}

QList<std::pair<CScript, CAmount>> PaymentRequestPlus::payToOutputs() const
{
    QList<std::pair<CScript, CAmount>> result;
    for (int i = 0; i < details.outputs_size(); i++) {
        const payments::Output& output = details.outputs(i);
        const unsigned char* scriptStr = reinterpret_cast<const unsigned char*>(output.script().data());
        CScript script(scriptStr, scriptStr + output.script().size());
        result.append(std::make_pair(script, static_cast<CAmount>(output.amount())));
    }
    return result;
}
