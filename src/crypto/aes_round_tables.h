// The four 32-bit AES round lookup tables shared by the SHAvite-3-512 and
// ECHO-512 stages, and the table-driven round computed through them.
#ifndef KLQ_CRYPTO_AES_ROUND_TABLES_H
#define KLQ_CRYPTO_AES_ROUND_TABLES_H

#include <cstdint>

// Four tables of 256 words. Entry x of T0 holds, from its least significant
// byte up, 2*S(x), S(x), S(x), 3*S(x); T1, T2 and T3 hold that word rotated
// left by 8, 16 and 24 bits.
struct AesTables {
    uint32_t T0[256];
    uint32_t T1[256];
    uint32_t T2[256];
    uint32_t T3[256];
};

// The tables of the block-header hash. They follow the rule above except for
// T0[0x82] = 0x51623126 and T1[0x82] = 0x62312635, which every block hash
// depends on. Constant data, the same for every thread.
extern const AesTables AesRoundTables;

// One AES round (SubBytes, ShiftRows, MixColumns, AddRoundKey as the tables
// give them) on a state held as four little-endian column words, in place.
inline __attribute__((always_inline)) void AesRound(const AesTables& t, uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3, uint32_t k0,
                     uint32_t k1, uint32_t k2, uint32_t k3)
{
    const uint32_t y0 = t.T0[x0 & 0xff] ^ t.T1[(x1 >> 8) & 0xff] ^ t.T2[(x2 >> 16) & 0xff] ^ t.T3[x3 >> 24] ^ k0;
    const uint32_t y1 = t.T0[x1 & 0xff] ^ t.T1[(x2 >> 8) & 0xff] ^ t.T2[(x3 >> 16) & 0xff] ^ t.T3[x0 >> 24] ^ k1;
    const uint32_t y2 = t.T0[x2 & 0xff] ^ t.T1[(x3 >> 8) & 0xff] ^ t.T2[(x0 >> 16) & 0xff] ^ t.T3[x1 >> 24] ^ k2;
    const uint32_t y3 = t.T0[x3 & 0xff] ^ t.T1[(x0 >> 8) & 0xff] ^ t.T2[(x1 >> 16) & 0xff] ^ t.T3[x2 >> 24] ^ k3;
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// The same round with the four column words read from memory as bytes
// (c0..c3 point at the little-endian words X0..X3): each lookup index is a
// byte load, which spares the shifts when the state is in memory anyway.
inline __attribute__((always_inline)) void AesRoundFromMemory(const AesTables& t, const unsigned char* c0,
                                                              const unsigned char* c1, const unsigned char* c2,
                                                              const unsigned char* c3, uint32_t k0, uint32_t k1,
                                                              uint32_t k2, uint32_t k3, uint32_t& y0, uint32_t& y1,
                                                              uint32_t& y2, uint32_t& y3)
{
    y0 = t.T0[c0[0]] ^ t.T1[c1[1]] ^ t.T2[c2[2]] ^ t.T3[c3[3]] ^ k0;
    y1 = t.T0[c1[0]] ^ t.T1[c2[1]] ^ t.T2[c3[2]] ^ t.T3[c0[3]] ^ k1;
    y2 = t.T0[c2[0]] ^ t.T1[c3[1]] ^ t.T2[c0[2]] ^ t.T3[c1[3]] ^ k2;
    y3 = t.T0[c3[0]] ^ t.T1[c0[1]] ^ t.T2[c1[2]] ^ t.T3[c2[3]] ^ k3;
}

// The round with an all-zero key.
inline __attribute__((always_inline)) void AesRoundNoKey(const AesTables& t, uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    AesRound(t, x0, x1, x2, x3, 0, 0, 0, 0);
}

#endif // KLQ_CRYPTO_AES_ROUND_TABLES_H
