// SHA-256 (FIPS 180-4) as an incremental hasher, the double SHA-256 of many
// 64-byte inputs (merkle nodes), and the run-time choice of the compression
// code (portable, SHA extensions, AVX2).
#ifndef KLQ_CRYPTO_SHA256_H
#define KLQ_CRYPTO_SHA256_H

#include <cstddef>
#include <cstdint>
#include <string>

class CSha256Hasher
{
public:
    static constexpr size_t OUTPUT_SIZE = 32;
    static constexpr size_t BLOCK_SIZE = 64;

    CSha256Hasher();
    CSha256Hasher& Write(const unsigned char* data, size_t len);
    void Finalize(unsigned char hash[OUTPUT_SIZE]);
    CSha256Hasher& Reset();

private:
    uint32_t s[8];
    unsigned char buf[64];
    uint64_t bytes = 0;
};

// Writes the double SHA-256 of each of nInputs consecutive 64-byte inputs
// to out (32 bytes per input, in order). Uses the widest transform the CPU
// offers; the result is the same as DoubleSha256 over each input.
void DoubleSha256Batch64(unsigned char* out, const unsigned char* in, size_t nInputs);

// Transform families that may be chosen at run time.
enum Sha256Feature : unsigned {
    SHA256_FEATURE_SHANI = 1, // SHA extensions: one block, and two 64-byte inputs at once
    SHA256_FEATURE_AVX2 = 2,  // eight 64-byte inputs at once
    SHA256_FEATURE_ALL = 3,
};

// Selects the fastest transforms that both the CPU and nAllowed permit
// (0 forces the portable code) and returns their names, for example
// "shani(1way,2way)". Runs once at start-up with SHA256_FEATURE_ALL; tests call
// it to compare implementations. Not safe while other threads are hashing.
std::string Sha256SelectImplementation(unsigned nAllowed = SHA256_FEATURE_ALL);

#endif // KLQ_CRYPTO_SHA256_H
