// A throw-away self-signed certificate for "localhost" with a P-256 key,
// for tests that need a TLS server.
#ifndef KLQ_TEST_UTIL_SELF_SIGNED_H
#define KLQ_TEST_UTIL_SELF_SIGNED_H

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

// Makes the key and the certificate; the caller frees both. On failure a
// fatal test failure is recorded and pkeyRet/certRet are left null.
inline void MakeSelfSignedCertificate(EVP_PKEY*& pkeyRet, X509*& certRet)
{
    pkeyRet = nullptr;
    certRet = nullptr;
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    ASSERT_NE(pkey, nullptr);
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, pkey);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    if (X509_sign(cert, pkey, EVP_sha256()) <= 0) {
        X509_free(cert);
        EVP_PKEY_free(pkey);
        FAIL() << "could not sign the test certificate";
    }
    pkeyRet = pkey;
    certRet = cert;
}

#endif // KLQ_TEST_UTIL_SELF_SIGNED_H
