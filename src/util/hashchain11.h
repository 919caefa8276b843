// The block-header hash: eleven 512-bit hash stages in a fixed order, each
// hashing the 64-byte digest of the one before; the result is the first 32
// bytes of the last digest.
#ifndef KLQ_HASHCHAIN11_H
#define KLQ_HASHCHAIN11_H

#include "util/uint256.h"

#include <type_traits>

// Hashes the bytes [first, last); an empty range hashes the empty message.
uint256 HashChain11(const unsigned char* first, const unsigned char* last);

// The same for any range of byte-sized values (char, signed char, ...).
template <typename T>
uint256 HashChain11(const T* first, const T* last)
{
    static_assert(sizeof(T) == 1 && std::is_trivially_copyable<T>::value, "HashChain11 hashes bytes");
    return HashChain11(reinterpret_cast<const unsigned char*>(first), reinterpret_cast<const unsigned char*>(last));
}

#endif // KLQ_HASHCHAIN11_H
