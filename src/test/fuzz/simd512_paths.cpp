// Differential target: the portable, SSE2 and AVX2 compression functions
// of SIMD-512 must give the same state for any state, block and mode.
// Input: 128 bytes of state, 128 bytes of block, one mode byte (missing
// bytes are zero).
#include "crypto/common.h"
#include "crypto/simd512_impl.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    unsigned char in[257] = {};
    if (size) std::memcpy(in, data, size < sizeof(in) ? size : sizeof(in));
    uint32_t start[32];
    for (int i = 0; i < 32; ++i) start[i] = ReadLE32(in + 4 * i);
    const unsigned char* block = in + 128;
    const bool fFinal = in[256] & 1;

    uint32_t expect[32];
    std::memcpy(expect, start, sizeof(expect));
    simd512::CompressPortable(expect, block, fFinal);
#if defined(__x86_64__)
    uint32_t st[32];
    std::memcpy(st, start, sizeof(st));
    simd512::CompressSse2(st, block, fFinal);
    if (std::memcmp(st, expect, sizeof(st)) != 0) std::abort();
    if (simd512::Avx2Usable()) {
        std::memcpy(st, start, sizeof(st));
        simd512::CompressAvx2(st, block, fFinal);
        if (std::memcmp(st, expect, sizeof(st)) != 0) std::abort();
    }
#endif
    return 0;
}
