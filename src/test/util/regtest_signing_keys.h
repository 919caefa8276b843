// TEST ONLY: the private halves of the regression-test network's spork and
// alert keys, so that tests can sign sporks and alerts. Never compiled into
// a program; the functional framework holds the same pair.
#ifndef KLQ_TEST_UTIL_REGTEST_SIGNING_KEYS_H
#define KLQ_TEST_UTIL_REGTEST_SIGNING_KEYS_H

// The spork key in import form (uncompressed), as "-sporkkey" takes it.
static const char* const REGTEST_SPORK_SECRET = "4e7hh4XbtCumcVBJWYdopWrEA4gvXcJ4955dL2CxtFyYvRGyZUb";
// The alert key's 32 secret bytes in hex (its public key is uncompressed).
static const char* const REGTEST_ALERT_SECRET_HEX = "17677cbb76e0033f7d58fee3946bf720a86fd10b5de14ffa3e03623b5ec8c2c2";

#endif // KLQ_TEST_UTIL_REGTEST_SIGNING_KEYS_H
