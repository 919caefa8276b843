// Byte-order helpers shared by the hash modules: loads and stores of
// little- and big-endian words from unaligned byte buffers, and rotations.
#ifndef KLQ_CRYPTO_COMMON_H
#define KLQ_CRYPTO_COMMON_H

#include <cstdint>
#include <cstring>

inline uint16_t ReadLE16(const unsigned char* p) { uint16_t x; std::memcpy(&x, p, 2); return x; }
inline uint32_t ReadLE32(const unsigned char* p) { uint32_t x; std::memcpy(&x, p, 4); return x; }
inline uint64_t ReadLE64(const unsigned char* p) { uint64_t x; std::memcpy(&x, p, 8); return x; }
inline void WriteLE16(unsigned char* p, uint16_t x) { std::memcpy(p, &x, 2); }
inline void WriteLE32(unsigned char* p, uint32_t x) { std::memcpy(p, &x, 4); }
inline void WriteLE64(unsigned char* p, uint64_t x) { std::memcpy(p, &x, 8); }

inline uint32_t ReadBE32(const unsigned char* p) { uint32_t x; std::memcpy(&x, p, 4); return __builtin_bswap32(x); }
inline uint64_t ReadBE64(const unsigned char* p) { uint64_t x; std::memcpy(&x, p, 8); return __builtin_bswap64(x); }
inline void WriteBE32(unsigned char* p, uint32_t x) { x = __builtin_bswap32(x); std::memcpy(p, &x, 4); }
inline void WriteBE64(unsigned char* p, uint64_t x) { x = __builtin_bswap64(x); std::memcpy(p, &x, 8); }

inline uint32_t RotL32(uint32_t x, int n) { return (x << (n & 31)) | (x >> ((32 - n) & 31)); }
inline uint32_t RotR32(uint32_t x, int n) { return (x >> (n & 31)) | (x << ((32 - n) & 31)); }
inline uint64_t RotL64(uint64_t x, int n) { return (x << (n & 63)) | (x >> ((64 - n) & 63)); }
inline uint64_t RotR64(uint64_t x, int n) { return (x >> (n & 63)) | (x << ((64 - n) & 63)); }

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "only little-endian hosts are supported"
#endif

#endif // KLQ_CRYPTO_COMMON_H
