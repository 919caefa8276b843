// scrypt: PBKDF2-HMAC-SHA256 around ROMix, which mixes each 128*r-byte block
// of B through N vectors with the Salsa20/8 core. The working memory is taken
// per call, aligned to 64 bytes, wiped and given back before the call ends.
#include "crypto/scrypt.h"

#include "crypto/cleanse.h"
#include "crypto/common.h"
#include "crypto/hmac_sha256.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

std::atomic<size_t> g_nAllocationLimit{std::numeric_limits<size_t>::max()};

// One working block: 64-byte aligned heap memory, wiped on release.
class CScryptBlock
{
public:
    explicit CScryptBlock(size_t nBytesIn) : nBytes(nBytesIn)
    {
        if (nBytes < g_nAllocationLimit.load(std::memory_order_relaxed)) {
            p = static_cast<uint32_t*>(::operator new(nBytes, std::align_val_t(64), std::nothrow));
        }
        if (!p) throw std::bad_alloc();
    }
    ~CScryptBlock()
    {
        MemoryCleanse(p, nBytes);
        ::operator delete(p, std::align_val_t(64));
    }
    CScryptBlock(const CScryptBlock&) = delete;
    CScryptBlock& operator=(const CScryptBlock&) = delete;
    uint32_t* get() const { return p; }

private:
    size_t nBytes;
    uint32_t* p = nullptr;
};

// The Salsa20 core with 8 rounds over 16 words, in place.
void Salsa20_8(uint32_t b[16])
{
    uint32_t x[16];
    std::memcpy(x, b, sizeof(x));
    for (int i = 0; i < 8; i += 2) {
        // Columns.
        x[4] ^= RotL32(x[0] + x[12], 7);
        x[8] ^= RotL32(x[4] + x[0], 9);
        x[12] ^= RotL32(x[8] + x[4], 13);
        x[0] ^= RotL32(x[12] + x[8], 18);
        x[9] ^= RotL32(x[5] + x[1], 7);
        x[13] ^= RotL32(x[9] + x[5], 9);
        x[1] ^= RotL32(x[13] + x[9], 13);
        x[5] ^= RotL32(x[1] + x[13], 18);
        x[14] ^= RotL32(x[10] + x[6], 7);
        x[2] ^= RotL32(x[14] + x[10], 9);
        x[6] ^= RotL32(x[2] + x[14], 13);
        x[10] ^= RotL32(x[6] + x[2], 18);
        x[3] ^= RotL32(x[15] + x[11], 7);
        x[7] ^= RotL32(x[3] + x[15], 9);
        x[11] ^= RotL32(x[7] + x[3], 13);
        x[15] ^= RotL32(x[11] + x[7], 18);
        // Rows.
        x[1] ^= RotL32(x[0] + x[3], 7);
        x[2] ^= RotL32(x[1] + x[0], 9);
        x[3] ^= RotL32(x[2] + x[1], 13);
        x[0] ^= RotL32(x[3] + x[2], 18);
        x[6] ^= RotL32(x[5] + x[4], 7);
        x[7] ^= RotL32(x[6] + x[5], 9);
        x[4] ^= RotL32(x[7] + x[6], 13);
        x[5] ^= RotL32(x[4] + x[7], 18);
        x[11] ^= RotL32(x[10] + x[9], 7);
        x[8] ^= RotL32(x[11] + x[10], 9);
        x[9] ^= RotL32(x[8] + x[11], 13);
        x[10] ^= RotL32(x[9] + x[8], 18);
        x[12] ^= RotL32(x[15] + x[14], 7);
        x[13] ^= RotL32(x[12] + x[15], 9);
        x[14] ^= RotL32(x[13] + x[12], 13);
        x[15] ^= RotL32(x[14] + x[13], 18);
    }
    for (int i = 0; i < 16; ++i) b[i] += x[i];
}

// Copies and XORs of whole 64-byte blocks, eight 64-bit words at a time.
inline void CopyBlocks(uint32_t* dst, const uint32_t* src, size_t nBlocks) { std::memcpy(dst, src, 64 * nBlocks); }

inline void XorBlocks(uint32_t* dst, const uint32_t* src, size_t nBlocks)
{
    uint64_t* d = reinterpret_cast<uint64_t*>(dst);
    const uint64_t* s = reinterpret_cast<const uint64_t*>(src);
    for (size_t i = 0; i < 8 * nBlocks; ++i) d[i] ^= s[i];
}

// BlockMix of the 2r 64-byte blocks of b into y, with the scratch block z:
// even-numbered results first, then the odd-numbered ones.
void BlockMix(const uint32_t* b, uint32_t* y, uint32_t* z, uint32_t r)
{
    CopyBlocks(z, b + 16 * (2 * r - 1), 1);
    for (uint32_t i = 0; i < 2 * r; i += 2) {
        XorBlocks(z, b + 16 * i, 1);
        Salsa20_8(z);
        CopyBlocks(y + 16 * (i / 2), z, 1);
        XorBlocks(z, b + 16 * (i + 1), 1);
        Salsa20_8(z);
        CopyBlocks(y + 16 * (r + i / 2), z, 1);
    }
}

// The first word of the last 64-byte block, reduced to an index into V.
inline uint32_t Integerify(const uint32_t* x, uint32_t r, uint32_t N) { return x[16 * (2 * r - 1)] & (N - 1); }

// ROMix over one 128*r-byte block b, in place. Words are read as
// little-endian, which is the host order.
void ROMix(uint32_t* b, uint32_t* v, uint32_t* xy, uint32_t N, uint32_t r)
{
    const size_t nWords = 32 * static_cast<size_t>(r);
    uint32_t* x = xy;
    uint32_t* y = xy + nWords;
    uint32_t* z = xy + 2 * nWords;
    CopyBlocks(x, b, 2 * r);
    for (uint32_t i = 0; i < N; i += 2) {
        CopyBlocks(v + i * nWords, x, 2 * r);
        BlockMix(x, y, z, r);
        CopyBlocks(v + (i + 1) * nWords, y, 2 * r);
        BlockMix(y, x, z, r);
    }
    for (uint32_t i = 0; i < N; i += 2) {
        XorBlocks(x, v + Integerify(x, r, N) * nWords, 2 * r);
        BlockMix(x, y, z, r);
        XorBlocks(y, v + Integerify(y, r, N) * nWords, 2 * r);
        BlockMix(y, x, z, r);
    }
    CopyBlocks(b, x, 2 * r);
}

} // namespace

void SetScryptAllocationLimitForTesting(size_t nBytes) { g_nAllocationLimit.store(nBytes); }

void Pbkdf2HmacSha256(const unsigned char* pass, size_t passlen, const unsigned char* salt, size_t saltlen,
                      uint64_t nIterations, unsigned char* out, size_t outlen)
{
    const CHmacSha256 keyed(pass, passlen);
    CHmacSha256 salted = keyed;
    salted.Write(salt, saltlen);
    for (uint32_t k = 1; outlen > 0; ++k) {
        unsigned char num[4], u[32], t[32];
        WriteBE32(num, k);
        CHmacSha256(salted).Write(num, 4).Finalize(u);
        std::memcpy(t, u, 32);
        for (uint64_t c = 1; c < nIterations; ++c) {
            CHmacSha256(keyed).Write(u, 32).Finalize(u);
            for (int i = 0; i < 32; ++i) t[i] ^= u[i];
        }
        const size_t n = std::min<size_t>(outlen, 32);
        std::memcpy(out, t, n);
        out += n;
        outlen -= n;
        MemoryCleanse(u, 32);
        MemoryCleanse(t, 32);
    }
}

void ScryptDerive(const unsigned char* pass, uint32_t passlen, const unsigned char* salt, uint32_t saltlen,
                  unsigned char* out, uint32_t N, uint32_t r, uint32_t p, uint32_t outlen)
{
    // 128*r*N and 128*r*p below 2^32, i.e. r*N and r*p below 2^25.
    const uint64_t nMaxProduct = uint64_t(1) << 25;
    if (N < 2 || (N & (N - 1)) != 0 || r == 0 || p == 0 || uint64_t(r) * N >= nMaxProduct ||
        uint64_t(r) * p >= nMaxProduct) {
        throw std::invalid_argument("ScryptDerive: N must be a power of two of at least 2, r and p at least 1, "
                                    "128*r*N and 128*r*p below 2^32");
    }
    const size_t nBlockBytes = 128 * size_t(r);
    CScryptBlock B(nBlockBytes * p);
    CScryptBlock XY(2 * nBlockBytes + 64);
    CScryptBlock V(nBlockBytes * N);

    unsigned char* b = reinterpret_cast<unsigned char*>(B.get());
    Pbkdf2HmacSha256(pass, passlen, salt, saltlen, 1, b, nBlockBytes * p);
    for (uint32_t i = 0; i < p; ++i) {
        ROMix(B.get() + i * (nBlockBytes / 4), V.get(), XY.get(), N, r);
    }
    Pbkdf2HmacSha256(pass, passlen, b, nBlockBytes * p, 1, out, outlen);
}
