// Buffering and padding shared by the block hashes (SHA-1, SHA-256, SHA-512,
// RIPEMD-160): whole blocks are compressed from the caller's memory, only the
// head and tail of a write pass through the block buffer.
#ifndef KLQ_CRYPTO_HASHER_BUFFER_H
#define KLQ_CRYPTO_HASHER_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hasher_buffer {

// 0x80 and the zero bytes of the padding, enough for any block size here.
inline constexpr unsigned char PADDING[128] = {0x80};

// Absorbs len bytes: fills and compresses a partial block the new bytes
// complete, compresses whole blocks in place, keeps the rest in buf.
// compress(p, n) compresses n consecutive blocks at p.
template <size_t BLOCK, typename Compress>
inline void Write(unsigned char* buf, uint64_t& nBytes, const unsigned char* data, size_t len, Compress compress)
{
    size_t nBuffered = nBytes % BLOCK;
    if (nBuffered && nBuffered + len >= BLOCK) {
        std::memcpy(buf + nBuffered, data, BLOCK - nBuffered);
        nBytes += BLOCK - nBuffered;
        data += BLOCK - nBuffered;
        len -= BLOCK - nBuffered;
        compress(buf, 1);
        nBuffered = 0;
    }
    if (len >= BLOCK) {
        const size_t nBlocks = len / BLOCK;
        compress(data, nBlocks);
        data += BLOCK * nBlocks;
        len -= BLOCK * nBlocks;
        nBytes += BLOCK * nBlocks;
    }
    if (len > 0) {
        std::memcpy(buf + nBuffered, data, len);
        nBytes += len;
    }
}

// Number of padding bytes (0x80 then zeros) that leaves room for a length
// field of nLengthField bytes at the end of the last block.
inline size_t PaddingLength(uint64_t nBytes, size_t nBlock, size_t nLengthField)
{
    return 1 + ((2 * nBlock - 1 - nLengthField - nBytes % nBlock) % nBlock);
}

} // namespace hasher_buffer

#endif // KLQ_CRYPTO_HASHER_BUFFER_H
