// Tests of the payment request wrapper: parsing, serialization, outputs and
// the merchant check against certificates made here at run time.
#include "qt/paymentrequestplus.h"
#include "qt/sendcoinsrecipient.h"

#include <QRegularExpression>
#include <QSslCertificate>
#include <QtTest/QtTest>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {
// These deleters let unique_ptr release OpenSSL objects. Keys, certificates and stores are
// reference counted, so freeing one here drops only this owner's reference, and objects that took
// their own stay valid.
struct PKeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
using Key = std::unique_ptr<EVP_PKEY, PKeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Store = std::unique_ptr<X509_STORE, StoreFree>;

// In seconds, 86400, the unit of the validity offsets below.
const int64_t DAY = 24 * 60 * 60;

// A failed generation gives an empty Key; initTestCase checks for that before any certificate is
// made.
Key MakeKey()
{
    return Key(EVP_EC_gen("P-256"));
}

// The defaults describe a currently valid certificate that is not an authority, so a test case
// states only what differs. Negative offsets lie in the past.
struct CertSpec {
    std::string commonName; // empty: the subject has no common name
    int64_t notBefore = -DAY; // seconds from now
    int64_t notAfter = 30 * DAY;
    std::string serialHex = "01";
    bool isCA = false;
};

// The value is written in OpenSSL's configuration syntax, for example "critical,CA:TRUE".
void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    // States that there is no configuration database, as the values used here refer to none.
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // QVERIFY returns from this helper only. The test is marked as failed, but the caller carries
    // on.
    QVERIFY(ext);
    // The certificate gets a copy placed at the end (-1), so the extension made above still has to
    // be freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for key, signed by issuerKey as issuer (self-signed when
// issuer is null).
Cert MakeCert(const CertSpec& spec, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey)
{
    Cert cert(X509_new());
    // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    // Must start as null: BN_hex2bn then allocates the number, while any other value would be
    // taken as an existing one to fill.
    BIGNUM* serial = nullptr;
    BN_hex2bn(&serial, spec.serialHex.c_str());
    // Written into the integer the certificate already owns, so only the BIGNUM has to be freed.
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
    BN_free(serial);
    // Sets the time to now plus the offset, so the certificates keep their intended state whenever
    // the tests run.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), spec.notBefore);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), spec.notAfter);
    // The certificate takes its own reference to the key, and the caller keeps its own.
    X509_set_pubkey(cert.get(), key);
    // Points into the certificate, so the entries added below change the subject in place. The
    // pointer must not be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Test Organisation"), -1, -1, 0);
    if (!spec.commonName.empty())
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(spec.commonName.c_str()), -1, -1, 0);
    // Has to follow the subject entries: a self-signed certificate copies its own subject here,
    // and an earlier copy would lack them.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    // Without these extensions chain verification would not accept the certificate as an issuer.
    // Leaf certificates get neither.
    if (spec.isCA) {
        AddExtension(cert.get(), issuer ? issuer : cert.get(), NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), issuer ? issuer : cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Comes last because the signature covers everything set above. Its digest is SHA-256 whatever
    // digest a payment request is signed with.
    X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

std::string Der(X509* cert)
{
    unsigned char* buf = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself, so it is released with
    // OPENSSL_free after the bytes are copied.
    const int len = i2d_X509(cert, &buf);
    std::string der(reinterpret_cast<char*>(buf), len > 0 ? len : 0);
    OPENSSL_free(buf);
    return der;
}

// Returns an empty string when a step fails. The final call is made twice: first with no buffer to
// learn the largest size, then to sign.
std::string Sign(EVP_PKEY* key, const EVP_MD* md, const std::string& data)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t len = 0;
    std::string sig;
    if (EVP_DigestSignInit(ctx, nullptr, md, nullptr, key) == 1 && EVP_DigestSignUpdate(ctx, data.data(), data.size()) == 1 &&
        EVP_DigestSignFinal(ctx, nullptr, &len) == 1) {
        sig.resize(len);
        // An ECDSA signature varies in length, so it can be shorter than the size announced. len
        // now holds the real length, and the string is cut to it.
        if (EVP_DigestSignFinal(ctx, reinterpret_cast<unsigned char*>(&sig[0]), &len) == 1)
            sig.resize(len);
        else
            sig.clear();
    }
    EVP_MD_CTX_free(ctx);
    return sig;
}

// Complete details with one output. Tests that need a defect or more outputs change a copy.
payments::PaymentDetails MakeDetails()
{
    payments::PaymentDetails details;
    details.set_network("main");
    payments::Output* out = details.add_outputs();
    out->set_amount(150000000);
    // The lengths are given explicitly, which makes a script of 3 + 20 + 2 = 25 bytes.
    out->set_script(std::string("\x76\xa9\x14", 3) + std::string(20, '\x11') + std::string("\x88\xac", 2));
    details.set_time(1700000000);
    details.set_memo("order 42");
    return details;
}

// Says which bytes are signed. EmptyField signs the request with the signature field present but
// empty, the form the merchant check accepts. FieldOmitted signs it without the field, and Corrupt
// changes one bit of a good signature.
enum class SignMode { EmptyField, FieldOmitted, Corrupt };

// A serialized request with the given pki_type and chain, signed by key.
QByteArray MakeRequest(const std::string& pkiType, const std::vector<std::string>& chain, EVP_PKEY* key,
                       const EVP_MD* md, SignMode mode = SignMode::EmptyField)
{
    payments::PaymentRequest request;
    request.set_payment_details_version(1);
    request.set_pki_type(pkiType);
    payments::X509Certificates certs;
    for (const std::string& der : chain)
        certs.add_certificate(der);
    // Filled in for any pki_type, "none" included, so a refused type cannot be put down to a
    // missing chain.
    request.set_pki_data(certs.SerializeAsString());
    request.set_serialized_payment_details(MakeDetails().SerializeAsString());
    // A field that is set but empty still adds its tag and a zero length to the serialized bytes,
    // so the two branches give different data to sign.
    if (mode == SignMode::FieldOmitted)
        request.clear_signature();
    else
        request.set_signature(std::string());
    // Everything the signature covers must be set by now. A null key gives a request with an empty
    // signature.
    std::string signature = key ? Sign(key, md, request.SerializeAsString()) : std::string();
    // Flips one bit in the middle, so the length stays right and only the content is wrong.
    if (mode == SignMode::Corrupt && !signature.empty())
        signature[signature.size() / 2] ^= 0x01;
    // The real signature goes in only after the signed bytes were taken; whoever verifies it has
    // to empty the field again to get the same bytes.
    request.set_signature(signature);
    const std::string bytes = request.SerializeAsString();
    return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

// With partial set, required fields may be missing. That is how the tests build messages a
// complete serialization would not allow.
QByteArray Bytes(const google::protobuf::MessageLite& msg, bool partial = false)
{
    const std::string s = partial ? msg.SerializePartialAsString() : msg.SerializeAsString();
    return QByteArray(s.data(), static_cast<int>(s.size()));
}
} // namespace

// The keys, certificates and stores are made once in initTestCase and only read afterwards, so the
// tests do not depend on each other's order.
class PaymentRequestPlusTests : public QObject
{
    Q_OBJECT

    Key rootKey, interKey, merchantKey;
    // The certificates after inter are leaves for merchantKey. merchant is issued by inter,
    // selfSigned by itself and the others by root, so most rows need no intermediate.
    Cert root, inter, merchant, merchantDirect, selfSigned, expired, notYetActive, noName, blacklisted;
    Store store, emptyStore;

private Q_SLOTS:
    void initTestCase();
    void parse_data();
    void parse();
    void roundTripAndOutputs();
    void getMerchant_data();
    void getMerchant();
    void recipientCarriesRequest();
};

// A serial number and name on Qt's list of known-bad certificates.
static const char* const BLACKLISTED_SERIAL = "047ecbe9fca55f7bd09eae36e10cae1e";
// Qt's check needs the serial and the name together, so both go into the same certificate.
static const char* const BLACKLISTED_NAME = "mail.google.com";

// Issuers come before what they issue, since MakeCert reads the issuer's name and signs with its
// key.
void PaymentRequestPlusTests::initTestCase()
{
    rootKey = MakeKey();
    interKey = MakeKey();
    merchantKey = MakeKey();
    QVERIFY(rootKey && interKey && merchantKey);

    CertSpec rootSpec;
    rootSpec.commonName = "Test Root CA";
    rootSpec.isCA = true;
    root = MakeCert(rootSpec, rootKey.get(), nullptr, nullptr);
    CertSpec interSpec;
    interSpec.commonName = "Test Intermediate CA";
    interSpec.serialHex = "02";
    interSpec.isCA = true;
    inter = MakeCert(interSpec, interKey.get(), root.get(), rootKey.get());

    CertSpec leaf;
    leaf.commonName = "Caf\xc3\xa9 Merchant"; // UTF-8 common name
    leaf.serialHex = "03";
    merchant = MakeCert(leaf, merchantKey.get(), inter.get(), interKey.get());
    // The same leaf signed straight by the root, for requests whose chain is a single certificate.
    merchantDirect = MakeCert(leaf, merchantKey.get(), root.get(), rootKey.get());
    selfSigned = MakeCert(leaf, merchantKey.get(), nullptr, nullptr);

    // This and the specs below copy the good leaf and spoil one thing each, so a refusal can have
    // only the intended cause. Here the validity ended a day ago.
    CertSpec old = leaf;
    old.notBefore = -30 * DAY;
    old.notAfter = -DAY;
    expired = MakeCert(old, merchantKey.get(), root.get(), rootKey.get());
    CertSpec future = leaf;
    // Starts tomorrow, while the end stays 30 days ahead, so only the start date is wrong.
    future.notBefore = DAY;
    notYetActive = MakeCert(future, merchantKey.get(), root.get(), rootKey.get());
    CertSpec anonymous = leaf;
    anonymous.commonName.clear();
    noName = MakeCert(anonymous, merchantKey.get(), root.get(), rootKey.get());
    CertSpec bad = leaf;
    bad.commonName = BLACKLISTED_NAME;
    bad.serialHex = BLACKLISTED_SERIAL;
    blacklisted = MakeCert(bad, merchantKey.get(), root.get(), rootKey.get());
    const std::string badDer = Der(blacklisted.get());
    // Confirms that Qt knows this certificate; otherwise the "blacklisted" row would have nothing
    // to refuse.
    QVERIFY(QSslCertificate(QByteArray(badDer.data(), static_cast<int>(badDer.size())), QSsl::Der).isBlacklisted());

    store.reset(X509_STORE_new());
    emptyStore.reset(X509_STORE_new());
    // Only the root goes in, so an intermediate has to come with the request. The store takes its
    // own reference, and root remains valid for emptyStore's rows.
    QVERIFY(X509_STORE_add_cert(store.get(), root.get()) == 1);
}

// ok is the result of parse, initialized the state after it, and log the part of the warning after
// the common prefix.
void PaymentRequestPlusTests::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("initialized");
    QTest::addColumn<QString>("log");

    const std::string details = MakeDetails().SerializeAsString();
    auto request = [&](uint32_t version, const std::string& serializedDetails) {
        payments::PaymentRequest r;
        r.set_payment_details_version(version);
        r.set_serialized_payment_details(serializedDetails);
        return Bytes(r);
    };
    // The time is a required field, so these details can only be serialized partially.
    payments::PaymentDetails timeless = MakeDetails();
    timeless.clear_time();
    payments::PaymentRequest noDetails;
    noDetails.set_pki_type("none");

    // The length of 13 counts four bytes, the eight characters of " garbage" and the closing zero.
    QTest::newRow("no message") << QByteArray("\xff\xff\xff\xff garbage", 13) << false << false << "Error parsing payment request";
    QByteArray cutOff = request(1, details);
    // The literal is split in two because a and b are hex digits and would otherwise become part
    // of the escape before them. The field claims 5 bytes, but 2 follow.
    cutOff.append("\x0a\x05" "ab", 4); // a field whose length runs past the end
    // The required details were read before the break, yet the wrapper must not count as
    // initialized.
    QTest::newRow("cut off after the details") << cutOff << false << false << "Error parsing payment request";
    QTest::newRow("no serialized details") << Bytes(noDetails, true) << false << false << "Error parsing payment request";
    QTest::newRow("version 0") << request(0, details) << true << true << QString();
    QTest::newRow("version 1") << request(1, details) << true << true << QString();
    // The request itself is sound and only its version is refused, so parse fails while
    // isInitialized stays true. With unreadable details, in the next row, both are false.
    QTest::newRow("version 2") << request(2, details) << false << true << "Received up-version payment details, version=2";
    QTest::newRow("details without time") << request(1, timeless.SerializePartialAsString()) << false << false << "Error parsing payment details";
}

void PaymentRequestPlusTests::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(bool, initialized);
    QFETCH(QString, log);

    // The wrapper held another request before: nothing of it may remain.
    PaymentRequestPlus req;
    payments::PaymentRequest earlier;
    payments::PaymentDetails earlierDetails = MakeDetails();
    earlierDetails.set_memo("earlier");
    earlier.set_serialized_payment_details(earlierDetails.SerializeAsString());
    // Sets no version, so it relies on the field's default being accepted.
    QVERIFY(req.parse(Bytes(earlier)));
    // Has to be announced before the call. QtTest also fails the test when the announced warning
    // does not appear, so the text is checked as well.
    if (!log.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable("PaymentRequestPlus::parse : " + log));
    QCOMPARE(req.parse(bytes), ok);
    QCOMPARE(req.isInitialized(), initialized);
    if (ok) {
        // The earlier request had the memo "earlier", so this value can only come from the new
        // one.
        QCOMPARE(req.paymentDetails().memo(), std::string("order 42"));
    } else {
        // A failed parse leaves no details to rely on.
        QCOMPARE(req.paymentDetails().outputs_size(), 0);
    }
}

void PaymentRequestPlusTests::roundTripAndOutputs()
{
    PaymentRequestPlus empty;
    QVERIFY(!empty.isInitialized());
    QCOMPARE(empty.pkiTypeText(), QString("none"));
    // getMerchant must empty the name when it fails, so that a caller cannot show one left from
    // before.
    QString name = "stale";
    QVERIFY(!empty.getMerchant(store.get(), name));
    QVERIFY(name.isEmpty());

    // Outputs come back in order with their amounts as they stand: 0 and
    // values beyond the signed range are not filtered or clamped here.
    payments::PaymentDetails details = MakeDetails();
    details.add_outputs()->set_script(std::string("\x6a", 1)); // amount 0
    payments::Output* huge = details.add_outputs();
    // This is 2^63 + 5. Read as a signed amount it becomes INT64_MIN + 5, and UINT64_MAX below
    // becomes -1, as checked further down. Callers of payToOutputs therefore have to check the
    // range themselves.
    huge->set_amount(UINT64_C(0x8000000000000005));
    huge->set_script(std::string("\x51", 1));
    payments::Output* max = details.add_outputs();
    max->set_amount(UINT64_MAX);
    max->set_script(std::string());
    payments::PaymentRequest r;
    r.set_pki_type("x509+sha256");
    r.set_serialized_payment_details(details.SerializeAsString());
    const QByteArray bytes = Bytes(r);

    PaymentRequestPlus req;
    QVERIFY(req.parse(bytes));
    QCOMPARE(req.pkiTypeText(), QString("x509+sha256"));
    std::string out;
    QVERIFY(req.serialize(&out));
    // Byte for byte, not just equal in meaning, since a signature covers the exact bytes.
    QCOMPARE(QByteArray(out.data(), static_cast<int>(out.size())), bytes);

    const auto outputs = req.payToOutputs();
    // One output from MakeDetails and the three added above.
    QCOMPARE(outputs.size(), 4);
    const std::string script0 = details.outputs(0).script();
    const unsigned char* script0Bytes = reinterpret_cast<const unsigned char*>(script0.data());
    QVERIFY(outputs[0].first == CScript(script0Bytes, script0Bytes + script0.size()));
    QCOMPARE(outputs[0].second, CAmount(150000000));
    QCOMPARE(outputs[1].second, CAmount(0));
    QVERIFY(outputs[1].first == CScript() << OP_RETURN);
    QCOMPARE(outputs[2].second, CAmount(INT64_MIN + 5));
    QCOMPARE(outputs[3].second, CAmount(-1));
    // An output with an empty script is passed on as well and not dropped.
    QVERIFY(outputs[3].first.empty());
}

// Each row pairs a request and a store with the expected name or the warning. A refused row gives
// the exact reason, so a request turned down for some other reason fails the test.
void PaymentRequestPlusTests::getMerchant_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("useStore");   // false: the empty store
    QTest::addColumn<bool>("nullStore");
    QTest::addColumn<QString>("merchant"); // empty: not verified
    QTest::addColumn<QString>("log");      // the warning that names the failure

    const EVP_MD* sha256 = EVP_sha256();
    const std::string leaf = Der(merchant.get()), mid = Der(inter.get()), top = Der(root.get());
    const QString good = QString::fromUtf8("Caf\xc3\xa9 Merchant");
    const QString ssl = "PaymentRequestPlus::getMerchant : SSL error: ";
    // Warnings with this prefix come from the wrapper's own checks, those with the prefix above
    // from the certificate and signature verification. The texts are used as regular expressions,
    // hence the escaped plus signs and the ".*" for certificate details.
    const QString pr = "PaymentRequestPlus::getMerchant : Payment request: ";

    QTest::newRow("sha256 through intermediate") << MakeRequest("x509+sha256", {leaf, mid}, merchantKey.get(), sha256) << true << false << good << QString();
    QTest::newRow("sha256 signed by root") << MakeRequest("x509+sha256", {Der(merchantDirect.get())}, merchantKey.get(), sha256) << true << false << good << QString();
    QTest::newRow("root missing from store") << MakeRequest("x509+sha256", {leaf, mid}, merchantKey.get(), sha256) << false << false << QString() << ssl + "unable to get local issuer certificate";
    // The complete chain is there, but a root that comes with the request does not make it
    // trusted; only the store can.
    QTest::newRow("root only in the request") << MakeRequest("x509+sha256", {leaf, mid, top}, merchantKey.get(), sha256) << false << false << QString() << ssl + "self-signed certificate in certificate chain";
    // nullStore wins over useStore, so this passes a null pointer and not an empty store.
    QTest::newRow("no store") << MakeRequest("x509+sha256", {leaf, mid}, merchantKey.get(), sha256) << true << true << QString() << pr + "no root certificate store";
    QTest::newRow("self-signed merchant") << MakeRequest("x509+sha256", {Der(selfSigned.get())}, merchantKey.get(), sha256) << true << false << QString() << ssl + "self-signed certificate";
    QTest::newRow("intermediate missing") << MakeRequest("x509+sha256", {leaf}, merchantKey.get(), sha256) << true << false << QString() << ssl + "unable to get local issuer certificate";
    // The warning has the wrapper's prefix, so the dates are refused by its own check before the
    // chain verification reports them.
    QTest::newRow("expired") << MakeRequest("x509+sha256", {Der(expired.get())}, merchantKey.get(), sha256) << true << false << QString() << pr + "certificate expired or not yet active: .*";
    QTest::newRow("not yet active") << MakeRequest("x509+sha256", {Der(notYetActive.get())}, merchantKey.get(), sha256) << true << false << QString() << pr + "certificate expired or not yet active: .*";
    QTest::newRow("blacklisted") << MakeRequest("x509+sha256", {Der(blacklisted.get())}, merchantKey.get(), sha256) << true << false << QString() << pr + "certificate blacklisted: .*";
    QTest::newRow("bad signature") << MakeRequest("x509+sha256", {leaf, mid}, merchantKey.get(), sha256, SignMode::Corrupt) << true << false << QString() << ssl + "Bad signature, invalid PaymentRequest.";
    // The signature is valid for the intermediate's key, but it must match the key of the first
    // certificate.
    QTest::newRow("signed by another key") << MakeRequest("x509+sha256", {leaf, mid}, interKey.get(), sha256) << true << false << QString() << ssl + "Bad signature, invalid PaymentRequest.";
    // A correct signature over the wrong bytes: the check keeps the emptied field in the data.
    QTest::newRow("signature field omitted") << MakeRequest("x509+sha256", {leaf, mid}, merchantKey.get(), sha256, SignMode::FieldOmitted) << true << false << QString() << ssl + "Bad signature, invalid PaymentRequest.";
    QTest::newRow("no signature") << MakeRequest("x509+sha256", {leaf, mid}, nullptr, sha256) << true << false << QString() << ssl + "Bad signature, invalid PaymentRequest.";
    QTest::newRow("x509+sha1") << MakeRequest("x509+sha1", {leaf, mid}, merchantKey.get(), EVP_sha1()) << true << false << QString() << pr + "SHA-1 signature not accepted, pki_type x509\\+sha1";
    // The declared type decides, so the SHA-256 signature does not help.
    QTest::newRow("sha256 signature called sha1") << MakeRequest("x509+sha1", {leaf, mid}, merchantKey.get(), sha256) << true << false << QString() << pr + "SHA-1 signature not accepted, pki_type x509\\+sha1";
    // Chain and signature are good here, but with type "none" no merchant is named.
    QTest::newRow("none") << MakeRequest("none", {leaf, mid}, merchantKey.get(), sha256) << true << false << QString() << pr + "pki_type == none";
    QTest::newRow("unknown type") << MakeRequest("x509+sha512", {leaf, mid}, merchantKey.get(), sha256) << true << false << QString() << pr + "unknown pki_type x509\\+sha512";
    // The line break is logged as a question mark, which keeps the warning on one line.
    QTest::newRow("unknown type with a line break") << MakeRequest("x509\nfake", {leaf, mid}, merchantKey.get(), sha256) << true << false << QString() << pr + "unknown pki_type x509\\?fake";
    // Entries that cannot be decoded are skipped, so leaf still counts as the first certificate.
    QTest::newRow("garbage before the chain") << MakeRequest("x509+sha256", {"garbage", leaf, mid}, merchantKey.get(), sha256) << true << false << good << QString();
    QTest::newRow("no common name") << MakeRequest("x509+sha256", {Der(noName.get())}, merchantKey.get(), sha256) << true << false << QString() << ssl + "Bad certificate, missing common name.";
    QTest::newRow("empty chain") << MakeRequest("x509+sha256", {}, merchantKey.get(), sha256) << true << false << QString() << pr + "empty certificate chain";
    // The only entry is skipped, which leaves the same result as a chain without entries.
    QTest::newRow("undecodable chain") << MakeRequest("x509+sha256", {"not a certificate"}, merchantKey.get(), sha256) << true << false << QString() << pr + "empty certificate chain";

    payments::PaymentRequest r;
    r.ParseFromString(MakeRequest("x509+sha256", {leaf, mid}, merchantKey.get(), sha256).toStdString());
    // Replaced after signing, so the signature no longer fits either. The warning shows that the
    // chain is read first.
    r.set_pki_data("\xff\xff\xff");
    QTest::newRow("unreadable pki_data") << Bytes(r) << true << false << QString() << pr + "error parsing pki_data";
}

void PaymentRequestPlusTests::getMerchant()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, useStore);
    QFETCH(bool, nullStore);
    QFETCH(QString, merchant);
    QFETCH(QString, log);

    PaymentRequestPlus req;
    // Parsing succeeds for each row, even with an unknown type or unreadable pki_data: these are
    // judged only when the merchant is asked for.
    QVERIFY(req.parse(bytes));
    if (!log.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^" + log + "$"));
    X509_STORE* certStore = nullStore ? nullptr : useStore ? store.get() : emptyStore.get();
    // A name from before must be gone afterwards: replaced by the merchant's on success, empty on
    // failure.
    QString name = "stale name";
    QCOMPARE(req.getMerchant(certStore, name), !merchant.isEmpty());
    QCOMPARE(name, merchant);
}

void PaymentRequestPlusTests::recipientCarriesRequest()
{
    SendCoinsRecipient fresh;
    QCOMPARE(fresh.nVersion, 1);
    QCOMPARE(fresh.nCoinType, 0);
    QVERIFY(!fresh.fUseVelorTX);
    QCOMPARE(fresh.amount, CAmount(0));
    QVERIFY(!fresh.paymentRequest.isInitialized());

    SendCoinsRecipient r("address", "label", 5, "message");
    QCOMPARE(r.nVersion, 1);
    QVERIFY(r.merchant.isEmpty());
    QVERIFY(r.paymentRequest.parse(MakeRequest("x509+sha256", {Der(merchantDirect.get())}, merchantKey.get(), EVP_sha256())));
    // The recipient's own field is the output argument, so the verified name is stored beside the
    // request it came from.
    QVERIFY(r.paymentRequest.getMerchant(store.get(), r.merchant));
    // A copy (as signals make) keeps the request and its verified name.
    const QVariant v = QVariant::fromValue(r);
    const SendCoinsRecipient copy = v.value<SendCoinsRecipient>();
    QVERIFY(copy.paymentRequest.isInitialized());
    QCOMPARE(copy.merchant, QString::fromUtf8("Caf\xc3\xa9 Merchant"));
    // The parsed details travel with the copy, so it can be used without parsing the request
    // again.
    QCOMPARE(copy.paymentRequest.paymentDetails().outputs_size(), 1);
}

// Nothing here needs widgets or a display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(PaymentRequestPlusTests)
#include <paymentrequestplus_tests.moc>
