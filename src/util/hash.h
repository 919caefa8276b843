// Hashes over bytes and serialized objects: the double SHA-256 of one or two
// byte ranges, Hash160 (RIPEMD-160 of SHA-256), and CHashingWriter, a
// serialization sink whose result is the double SHA-256 of what it was given.
#ifndef KLQ_HASH_H
#define KLQ_HASH_H

#include "crypto/sha256.h"
#include "util/serialize.h"
#include "util/uint256.h"

#include <cstddef>
#include <vector>

namespace hash_detail {

// The bytes of a contiguous range given by iterators or pointers; an empty
// range yields no pointer at all.
template <typename T>
inline const unsigned char* RangeBytes(const T first, const T last)
{
    static_assert(sizeof(*first) == 1, "byte ranges only");
    return first == last ? nullptr : reinterpret_cast<const unsigned char*>(&first[0]);
}

template <typename T>
inline size_t RangeSize(const T first, const T last)
{
    return static_cast<size_t>(last - first);
}

uint256 DoubleSha256(const unsigned char* p1, size_t n1, const unsigned char* p2, size_t n2);
uint160 Hash160(const unsigned char* p, size_t n);

} // namespace hash_detail

// SHA-256 of the 32-byte SHA-256 of [first, last). Digest byte 0 is the least
// significant byte of the result, so its hex text shows the digest reversed.
template <typename T>
uint256 DoubleSha256(const T first, const T last)
{
    return hash_detail::DoubleSha256(hash_detail::RangeBytes(first, last), hash_detail::RangeSize(first, last),
                                     nullptr, 0);
}

// The same over the concatenation of two ranges (merkle nodes, outpoints).
template <typename T1, typename T2>
uint256 DoubleSha256(const T1 first1, const T1 last1, const T2 first2, const T2 last2)
{
    return hash_detail::DoubleSha256(hash_detail::RangeBytes(first1, last1), hash_detail::RangeSize(first1, last1),
                                     hash_detail::RangeBytes(first2, last2), hash_detail::RangeSize(first2, last2));
}

inline uint256 DoubleSha256(const std::vector<unsigned char>& vch) { return DoubleSha256(vch.begin(), vch.end()); }

// RIPEMD-160 of the SHA-256 of [first, last): key and script ids. The result
// holds the digest bytes in order.
template <typename T>
uint160 Hash160(const T first, const T last)
{
    return hash_detail::Hash160(hash_detail::RangeBytes(first, last), hash_detail::RangeSize(first, last));
}

// A writing stream that feeds every byte to SHA-256; GetHash, called once
// after the last write, returns the double SHA-256 of all of them.
class CHashingWriter
{
private:
    CSha256Hasher hasher;

public:
    int nSerType;
    int nSerVersion;

    CHashingWriter(int nTypeIn, int nVersionIn) : nSerType(nTypeIn), nSerVersion(nVersionIn) {}

    int GetType() const { return nSerType; }
    int GetVersion() const { return nSerVersion; }

    CHashingWriter& write(const char* pch, size_t nSize)
    {
        hasher.Write(reinterpret_cast<const unsigned char*>(pch), nSize);
        return *this;
    }

    uint256 GetHash();

    template <typename T>
    CHashingWriter& operator<<(const T& obj)
    {
        ::Serialize(*this, obj, nSerType, nSerVersion);
        return *this;
    }
};

// The double SHA-256 of an object's serialization with the given context.
template <typename T>
uint256 SerializeHash(const T& obj, int nSerType, int nSerVersion)
{
    CHashingWriter ss(nSerType, nSerVersion);
    ss << obj;
    return ss.GetHash();
}

#endif // KLQ_HASH_H
