// Payment requests from outside (a file, a fetched reply): no crash while
// parsing; without a root store no request names a merchant and the name
// given is emptied; with a store a request that does not verify leaves the
// name empty, and one that does names a merchant; the outputs are those of
// the parsed details, one for one.
#include "qt/paymentrequestplus.h"
#include "test/fuzz/gui_quiet.h"

#include <QByteArray>
#include <QString>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>

namespace
{
// A root made for this target alone (a self-signed certificate of the
// common name "KLQ fuzz test root", valid for a hundred years); the seed
// corpus holds a request signed by a merchant certificate it issued.
const char* const TEST_ROOT_PEM =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIDHTCCAgWgAwIBAgIUctC16qTxyt6hvSqdIrzP04mAvMcwDQYJKoZIhvcNAQEL\n"
    "BQAwHTEbMBkGA1UEAwwSS0xRIGZ1enogdGVzdCByb290MCAXDTI2MTIyODA2MjAz\n"
    "MloYDzIxMjYxMjA0MDYyMDMyWjAdMRswGQYDVQQDDBJLTFEgZnV6eiB0ZXN0IHJv\n"
    "b3QwggEiMA0GCSqGSIb3DQEBAQUAA4IBDwAwggEKAoIBAQCczn9Eom3LGa1lboUN\n"
    "VmZ0l/E8+5CO7jzpb8mXLxsdCUCPRqbxC4GKrLaL2HycfF7Ksxs7DwVlDhrjnyV2\n"
    "MePwjGs1e8rSAS+XpXpbrRNbVjkkemXVIThjWCe5piqneAV82QxTLIiZgVo1y8ck\n"
    "by2d5+XF6FeOgCwXyMk5rA59LWBoqR7FvSvOzWOxryZBEvm3cFyQTenIc3dxxXVD\n"
    "iDpD/bddj8/NFVMTpqtbuyKGcQvb4cppi3n+ZimqO2+puOgmavx518r/UAWtZwuy\n"
    "CQuFp/lmjiq3jwY/0lIDBdP0bHHKG5WtVvVHVHaEYqHKOexf7NkyzsJkCP1Q4HeD\n"
    "9ilNAgMBAAGjUzBRMB0GA1UdDgQWBBTnLzq4cMIPkgxElj2e7sxfySBw2TAfBgNV\n"
    "HSMEGDAWgBTnLzq4cMIPkgxElj2e7sxfySBw2TAPBgNVHRMBAf8EBTADAQH/MA0G\n"
    "CSqGSIb3DQEBCwUAA4IBAQBUgwqmT/KGNHmfZbsIbI9b82JG7g+XvsK+yFB6OVx+\n"
    "nI7U8/ZUDo9WU9YsnJHHiW8esOya6Ybcd2sDmf5i2La5yBq/lnAJbtEupm63WvT5\n"
    "bg/z67tnFwiFR2ob5RInVpfs7Qitp5b+agQezYy4dZGVI9MPqlJnDBxRCBX81/LM\n"
    "AZu/S3piSX5Z/xFphRx8kgQOXN8QWNDuyU519itlz6FM4IRxvUqYvmcacGGPp7Is\n"
    "Tzi4lichnXj0HD13TWaG1AJWHYANir1gixy0r+9FMtvQbMsUiHlDj680VAuRCt47\n"
    "QSnldmuQY5daA3LiBybj2RGGNRwHtY6tUZbWKo9MaXjP\n"
    "-----END CERTIFICATE-----\n";

X509_STORE* TestRootStore()
{
    X509_STORE* store = X509_STORE_new();
    BIO* bio = BIO_new_mem_buf(TEST_ROOT_PEM, -1);
    X509* root = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    if (!store || !root || X509_STORE_add_cert(store, root) != 1) std::abort();
    X509_free(root);
    BIO_free(bio);
    return store;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceQtMessages();
    static X509_STORE* const store = TestRootStore();
    PaymentRequestPlus request;
    if (!request.parse(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)))) return 0;

    QString merchant = QStringLiteral("left over");
    if (request.getMerchant(nullptr, merchant) || !merchant.isEmpty()) std::abort();
    merchant = QStringLiteral("left over");
    const bool fVerified = request.getMerchant(store, merchant);
    if (fVerified == merchant.isEmpty()) std::abort();

    const payments::PaymentDetails& details = request.paymentDetails();
    const QList<std::pair<CScript, CAmount>> outputs = request.payToOutputs();
    if (outputs.size() != details.outputs_size()) std::abort();
    for (int i = 0; i < outputs.size(); i++) {
        const std::string& script = details.outputs(i).script();
        const unsigned char* begin = reinterpret_cast<const unsigned char*>(script.data());
        if (outputs[i].first != CScript(begin, begin + script.size()) ||
            outputs[i].second != static_cast<CAmount>(details.outputs(i).amount()))
            std::abort();
    }
    std::string serialized;
    if (!request.serialize(&serialized)) std::abort();
    return 0;
}
