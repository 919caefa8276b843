// The SHA-256 compression code of every implementation the machine runs
// (portable, SHA extensions, AVX2) must agree: the incremental hasher on the
// input written in pieces the input chooses, and the double hash of 64-byte
// inputs in batches, against the portable code's result.
#include "crypto/sha256.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct CResult {
    unsigned char hash[CSha256Hasher::OUTPUT_SIZE];
    std::vector<unsigned char> vBatch;

    bool operator==(const CResult& other) const
    {
        return std::memcmp(hash, other.hash, sizeof(hash)) == 0 && vBatch == other.vBatch;
    }
};

CResult Compute(unsigned nFeatures, const uint8_t* data, size_t size, uint8_t nPieceSeed)
{
    Sha256SelectImplementation(nFeatures);
    CResult result;
    CSha256Hasher hasher;
    size_t nPos = 0;
    uint32_t nSeed = nPieceSeed | 1;
    while (nPos < size) {
        nSeed = nSeed * 1103515245 + 12345;
        const size_t nPiece = std::min<size_t>(size - nPos, (nSeed >> 16) % 200);
        hasher.Write(data + nPos, nPiece);
        nPos += nPiece;
    }
    hasher.Finalize(result.hash);
    const size_t nInputs = size / 64;
    result.vBatch.resize(nInputs * 32);
    if (nInputs) DoubleSha256Batch64(result.vBatch.data(), data, nInputs);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t nPieceSeed = data[0];
    data++;
    size--;
    const CResult portable = Compute(0, data, size, nPieceSeed);
    for (unsigned nFeatures : {unsigned(SHA256_FEATURE_SHANI), unsigned(SHA256_FEATURE_AVX2),
                               unsigned(SHA256_FEATURE_ALL)}) {
        // Features the CPU lacks fall back to code already compared.
        if (!(Compute(nFeatures, data, size, nPieceSeed) == portable)) std::abort();
    }
    // The batch is the double hash of each input.
    for (size_t i = 0; i < size / 64; i++) {
        unsigned char first[32], second[32];
        CSha256Hasher().Write(data + 64 * i, 64).Finalize(first);
        CSha256Hasher().Write(first, 32).Finalize(second);
        if (std::memcmp(second, &portable.vBatch[32 * i], 32) != 0) std::abort();
    }
    Sha256SelectImplementation(SHA256_FEATURE_ALL);
    return 0;
}
