// Shared absorb loop of the block hashes: feeds bytes through a block buffer
// and hands every complete block to a compression callback.
#ifndef KLQ_CRYPTO_BLOCK_FEED_H
#define KLQ_CRYPTO_BLOCK_FEED_H

#include <cstddef>
#include <cstring>

// Appends len bytes of data to buf, which holds fill (< N) bytes, and calls
// compress(block) for each block of N bytes as soon as it is complete: whole
// blocks straight from data, others from buf. Returns the new fill (< N).
template <size_t N, typename CompressFn>
inline size_t FeedBlocks(unsigned char* buf, size_t fill, const unsigned char* data, size_t len, CompressFn&& compress)
{
    while (len > 0) {
        if (fill == 0 && len >= N) {
            compress(data);
            data += N;
            len -= N;
            continue;
        }
        const size_t take = N - fill < len ? N - fill : len;
        std::memcpy(buf + fill, data, take);
        fill += take;
        data += take;
        len -= take;
        if (fill == N) {
            compress(static_cast<const unsigned char*>(buf));
            fill = 0;
        }
    }
    return fill;
}

#endif // KLQ_CRYPTO_BLOCK_FEED_H
