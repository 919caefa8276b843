// The process-wide libsecp256k1 context that every key operation uses, and
// the constants of the curve that the key code needs in plain form.
#ifndef KLQ_ECCONTEXT_H
#define KLQ_ECCONTEXT_H

#include <secp256k1.h>

// Created on first use (thread-safe), randomized against side channels, and
// destroyed at process exit. Only its creation writes to it, so all threads
// share it.
const secp256k1_context* GetSecp256k1Context();

// The group order n, the field prime p and the generator's coordinates, as
// 32 big-endian bytes each.
extern const unsigned char vchCurveOrder[32];
extern const unsigned char vchCurveFieldPrime[32];
extern const unsigned char vchCurveGeneratorX[32];
extern const unsigned char vchCurveGeneratorY[32];

#endif // KLQ_ECCONTEXT_H
