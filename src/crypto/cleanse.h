// Overwrites secrets with zeros in a way the compiler may not drop as a dead
// store.
#ifndef KLQ_CRYPTO_CLEANSE_H
#define KLQ_CRYPTO_CLEANSE_H

#include <cstddef>
#include <cstring>

inline void MemoryCleanse(void* p, size_t n)
{
    std::memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

#endif // KLQ_CRYPTO_CLEANSE_H
