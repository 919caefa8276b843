// Checks a 512-bit hash module's close-with-extra-bits step against a model
// for every bit count 0 to 7 at a list of message lengths.
#ifndef KLQ_TEST_UTIL_HASH512_EXTRA_BITS_H
#define KLQ_TEST_UTIL_HASH512_EXTRA_BITS_H

#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// close_bits(Ctx*, unsigned char ub, unsigned n, unsigned char* out64) must
// give model(msg, ub, n) as hex; ub has bits set below the top n, so a module
// that fails to mask them shows up.
template <typename Ctx, typename InitFn, typename UpdateFn, typename CloseBitsFn, typename ModelFn>
void CheckHash512ExtraBits(InitFn init, UpdateFn update, CloseBitsFn close_bits, ModelFn model,
                           std::initializer_list<size_t> lengths)
{
    const unsigned char ub = 0xb5;
    for (size_t len : lengths) {
        const std::vector<unsigned char> msg = Hash512TestMessage(len, static_cast<unsigned>(len) + 1);
        const unsigned char empty = 0;
        for (unsigned n = 0; n <= 7; ++n) {
            Ctx ctx;
            init(&ctx);
            update(&ctx, msg.empty() ? &empty : msg.data(), len);
            unsigned char out[64];
            close_bits(&ctx, ub, n, out);
            EXPECT_EQ(Hash512ToHex(out, 64), model(msg, ub, n)) << "length " << len << " n " << n;
        }
    }
}

#endif // KLQ_TEST_UTIL_HASH512_EXTRA_BITS_H
