// The serialization framework: byte encodings of integers, compact sizes,
// variable-length integers, strings and containers, the size counter, and the
// one-routine field lists (ADD_SERIALIZE_METHODS / READWRITE) of value types.
//
// A stream is any type with
//     void write(const char* pch, size_t nSize);   // writers
//     void read(char* pch, size_t nSize);          // readers
//     int GetType() const; int GetVersion() const;
// and shift operators that call ::Serialize(*this, obj, GetType(), GetVersion())
// and ::Unserialize(*this, obj, GetType(), GetVersion()). Every rule below is a
// template over the stream, so memory, file, hashing and counting streams all
// share it. Read errors throw std::ios_base::failure with fixed texts.
//
// A value type lists its fields once:
//     ADD_SERIALIZE_METHODS;
//     template <typename Stream, typename Operation>
//     inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
//     {
//         READWRITE(nVersion);
//         READWRITE(vData);
//         if (!(nSerType & SERTYPE_HASH)) READWRITE(nTime);
//     }
// and gets Serialize, Unserialize and GetSerializeSize from that one routine;
// ser_action.ForRead() tells a reader from a writer.
#ifndef KLQ_SERIALIZE_H
#define KLQ_SERIALIZE_H

#include "crypto/common.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ios>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The largest length or count a compact size may announce when read.
static const unsigned int MAX_SIZE = 0x02000000;

// Vectors read from untrusted bytes grow by at most this many bytes at a time,
// so a forged count cannot allocate much before its data has arrived.
static const size_t MAX_VECTOR_ALLOCATE = 5000000;

// What the bytes are for: a bit set carried by every stream.
enum {
    SERTYPE_NETWORK = (1 << 0),
    SERTYPE_DISK = (1 << 1),
    SERTYPE_HASH = (1 << 2),
};

// Throws the stream failure every read and write error is reported with.
[[noreturn]] inline void ThrowStreamFailure(const char* pszMessage)
{
    throw std::ios_base::failure(pszMessage);
}

// Counts the bytes a value would take, storing nothing.
class CSerializedSizeCounter
{
private:
    uint64_t nSize;
    const int nSerType;
    const int nSerVersion;

public:
    CSerializedSizeCounter(int nTypeIn, int nVersionIn) : nSize(0), nSerType(nTypeIn), nSerVersion(nVersionIn) {}

    void write(const char*, size_t n) { nSize += n; }
    uint64_t size() const { return nSize; }
    int GetType() const { return nSerType; }
    int GetVersion() const { return nSerVersion; }

    template <typename T>
    CSerializedSizeCounter& operator<<(const T& obj);
};

//
// Compact size: 1, 3, 5 or 9 bytes.
//
inline unsigned int GetSizeOfCompactSize(uint64_t n)
{
    if (n < 253) return 1;
    if (n <= 0xFFFF) return 3;
    if (n <= 0xFFFFFFFFu) return 5;
    return 9;
}

template <typename Stream>
void WriteCompactSize(Stream& s, uint64_t n)
{
    unsigned char buf[9];
    size_t len;
    if (n < 253) {
        buf[0] = static_cast<unsigned char>(n);
        len = 1;
    } else if (n <= 0xFFFF) {
        buf[0] = 253;
        WriteLE16(buf + 1, static_cast<uint16_t>(n));
        len = 3;
    } else if (n <= 0xFFFFFFFFu) {
        buf[0] = 254;
        WriteLE32(buf + 1, static_cast<uint32_t>(n));
        len = 5;
    } else {
        buf[0] = 255;
        WriteLE64(buf + 1, n);
        len = 9;
    }
    s.write(reinterpret_cast<const char*>(buf), len);
}

template <typename Stream>
uint64_t ReadCompactSize(Stream& s)
{
    unsigned char buf[8];
    s.read(reinterpret_cast<char*>(buf), 1);
    const unsigned char chSize = buf[0];
    uint64_t nSizeRet;
    if (chSize < 253) {
        nSizeRet = chSize;
    } else if (chSize == 253) {
        s.read(reinterpret_cast<char*>(buf), 2);
        nSizeRet = ReadLE16(buf);
        if (nSizeRet < 253) ThrowStreamFailure("non-canonical ReadCompactSize()");
    } else if (chSize == 254) {
        s.read(reinterpret_cast<char*>(buf), 4);
        nSizeRet = ReadLE32(buf);
        if (nSizeRet < 0x10000u) ThrowStreamFailure("non-canonical ReadCompactSize()");
    } else {
        s.read(reinterpret_cast<char*>(buf), 8);
        nSizeRet = ReadLE64(buf);
        if (nSizeRet < 0x100000000ULL) ThrowStreamFailure("non-canonical ReadCompactSize()");
    }
    if (nSizeRet > static_cast<uint64_t>(MAX_SIZE)) ThrowStreamFailure("ReadCompactSize() : size too large");
    return nSizeRet;
}

//
// Variable-length integer: 7 bits a byte, most significant group first, every
// byte but the last with the 0x80 bit; each continuation also adds one, so
// every value has exactly one encoding. Used for compact disk records.
//
template <typename I>
unsigned int GetSizeOfVarInteger(I n)
{
    typedef std::make_unsigned_t<I> U;
    U u = static_cast<U>(n);
    unsigned int nRet = 0;
    while (true) {
        ++nRet;
        if (u <= 0x7F) break;
        u = (u >> 7) - 1;
    }
    return nRet;
}

template <typename Stream, typename I>
void WriteVarInteger(Stream& s, I n)
{
    typedef std::make_unsigned_t<I> U;
    U u = static_cast<U>(n);
    unsigned char tmp[(sizeof(U) * 8 + 6) / 7];
    int len = 0;
    while (true) {
        tmp[len] = static_cast<unsigned char>(u & 0x7F) | (len ? 0x80 : 0x00);
        if (u <= 0x7F) break;
        u = (u >> 7) - 1;
        ++len;
    }
    do {
        s.write(reinterpret_cast<const char*>(&tmp[len]), 1);
    } while (len--);
}

// Reads a variable-length integer of type I. A value that does not fit I can
// only come from corrupt data and throws instead of wrapping.
template <typename Stream, typename I = uint64_t>
I ReadVarInteger(Stream& s)
{
    typedef std::make_unsigned_t<I> U;
    U n = 0;
    while (true) {
        unsigned char chData;
        s.read(reinterpret_cast<char*>(&chData), 1);
        if (n > (std::numeric_limits<U>::max() >> 7)) ThrowStreamFailure("ReadVarInteger() : size too large");
        n = static_cast<U>((n << 7) | (chData & 0x7F));
        if (!(chData & 0x80)) return static_cast<I>(n);
        if (n == std::numeric_limits<U>::max()) ThrowStreamFailure("ReadVarInteger() : size too large");
        ++n;
    }
}

//
// Field wrappers for READWRITE.
//

// An integer field encoded as a variable-length integer: READWRITE(VARINT(n)).
template <typename I>
class CVarInteger
{
    static_assert(std::is_integral_v<I>, "variable-length integers are integers");
    I& n;

public:
    explicit CVarInteger(I& nIn) : n(nIn) {}
    template <typename Stream>
    void Serialize(Stream& s, int, int) const
    {
        WriteVarInteger<Stream, I>(s, n);
    }
    template <typename Stream>
    void Unserialize(Stream& s, int, int)
    {
        n = ReadVarInteger<Stream, I>(s);
    }
};

template <typename I>
CVarInteger<I> WrapVarInteger(I& n)
{
    return CVarInteger<I>(n);
}
template <typename I>
CVarInteger<I> WrapVarInteger(const I& n)
{
    return CVarInteger<I>(const_cast<I&>(n));
}
#define VARINT(obj) WrapVarInteger(obj)

// Bytes written and read as they stand, without a length prefix.
class RawBytes
{
    char* pbegin;
    size_t nBytes;

public:
    RawBytes(void* p, size_t n) : pbegin(static_cast<char*>(p)), nBytes(n) {}
    RawBytes(const void* p, size_t n) : pbegin(static_cast<char*>(const_cast<void*>(p))), nBytes(n) {}

    template <typename Stream>
    void Serialize(Stream& s, int, int) const
    {
        s.write(pbegin, nBytes);
    }
    template <typename Stream>
    void Unserialize(Stream& s, int, int)
    {
        s.read(pbegin, nBytes);
    }
};

// A string field with a maximum length: written like any string, and a read
// that announces more than the maximum fails.
class BoundedString
{
    std::string& str;
    size_t nMaxLength;

public:
    BoundedString(std::string& strIn, size_t nMaxLengthIn) : str(strIn), nMaxLength(nMaxLengthIn) {}
    BoundedString(const std::string& strIn, size_t nMaxLengthIn)
        : str(const_cast<std::string&>(strIn)), nMaxLength(nMaxLengthIn)
    {
    }

    template <typename Stream>
    void Serialize(Stream& s, int, int) const
    {
        WriteCompactSize(s, str.size());
        if (!str.empty()) s.write(str.data(), str.size());
    }
    template <typename Stream>
    void Unserialize(Stream& s, int, int)
    {
        const uint64_t nSize = ReadCompactSize(s);
        if (nSize > nMaxLength) ThrowStreamFailure("String length limit exceeded");
        str.resize(nSize);
        if (nSize != 0) s.read(&str[0], nSize);
    }
};

//
// Declarations of every overload, so that the container templates see them all.
//

// Element types copied as plain little-endian bytes inside vectors.
template <typename T>
constexpr bool IsPlainByteElement()
{
    return std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;
}

template <typename Stream, typename T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
void Serialize(Stream& s, T a, int, int);
template <typename Stream, typename T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
void Unserialize(Stream& s, T& a, int, int);

template <typename Stream, size_t N>
void Serialize(Stream& s, const unsigned char (&a)[N], int, int);
template <typename Stream, size_t N>
void Unserialize(Stream& s, unsigned char (&a)[N], int, int);
template <typename Stream, size_t N>
void Serialize(Stream& s, const char (&a)[N], int, int);
template <typename Stream, size_t N>
void Unserialize(Stream& s, char (&a)[N], int, int);

template <typename Stream, typename C, typename Tr, typename A>
void Serialize(Stream& s, const std::basic_string<C, Tr, A>& str, int, int);
template <typename Stream, typename C, typename Tr, typename A>
void Unserialize(Stream& s, std::basic_string<C, Tr, A>& str, int, int);

template <typename Stream, typename T, typename A>
void Serialize(Stream& s, const std::vector<T, A>& v, int nSerType, int nSerVersion);
template <typename Stream, typename T, typename A>
void Unserialize(Stream& s, std::vector<T, A>& v, int nSerType, int nSerVersion);

template <typename Stream, typename K, typename V>
void Serialize(Stream& s, const std::pair<K, V>& item, int nSerType, int nSerVersion);
template <typename Stream, typename K, typename V>
void Unserialize(Stream& s, std::pair<K, V>& item, int nSerType, int nSerVersion);

template <typename Stream, typename K, typename V, typename Pred, typename A>
void Serialize(Stream& s, const std::map<K, V, Pred, A>& m, int nSerType, int nSerVersion);
template <typename Stream, typename K, typename V, typename Pred, typename A>
void Unserialize(Stream& s, std::map<K, V, Pred, A>& m, int nSerType, int nSerVersion);

template <typename Stream, typename K, typename Pred, typename A>
void Serialize(Stream& s, const std::set<K, Pred, A>& m, int nSerType, int nSerVersion);
template <typename Stream, typename K, typename Pred, typename A>
void Unserialize(Stream& s, std::set<K, Pred, A>& m, int nSerType, int nSerVersion);

// Class types serialize themselves through their members.
template <typename Stream, typename T, std::enable_if_t<std::is_class_v<T>, int> = 0>
void Serialize(Stream& s, const T& a, int nSerType, int nSerVersion)
{
    a.Serialize(s, nSerType, nSerVersion);
}
template <typename Stream, typename T, std::enable_if_t<std::is_class_v<T>, int> = 0>
void Unserialize(Stream& s, T& a, int nSerType, int nSerVersion)
{
    a.Unserialize(s, nSerType, nSerVersion);
}

//
// Integers, bool, float, double: little-endian bytes (the host is little-endian).
//
template <typename Stream, typename T, std::enable_if_t<std::is_arithmetic_v<T>, int>>
void Serialize(Stream& s, T a, int, int)
{
    static_assert(sizeof(T) <= 8, "no encoding for this arithmetic type");
    if constexpr (std::is_same_v<T, bool>) {
        const char c = a ? 1 : 0;
        s.write(&c, 1);
    } else {
        s.write(reinterpret_cast<const char*>(&a), sizeof(a));
    }
}

template <typename Stream, typename T, std::enable_if_t<std::is_arithmetic_v<T>, int>>
void Unserialize(Stream& s, T& a, int, int)
{
    static_assert(sizeof(T) <= 8, "no encoding for this arithmetic type");
    if constexpr (std::is_same_v<T, bool>) {
        char c;
        s.read(&c, 1);
        a = c != 0;
    } else {
        s.read(reinterpret_cast<char*>(&a), sizeof(a));
    }
}

//
// Fixed-size byte arrays: the bytes themselves.
//
template <typename Stream, size_t N>
void Serialize(Stream& s, const unsigned char (&a)[N], int, int)
{
    s.write(reinterpret_cast<const char*>(a), N);
}
template <typename Stream, size_t N>
void Unserialize(Stream& s, unsigned char (&a)[N], int, int)
{
    s.read(reinterpret_cast<char*>(a), N);
}
template <typename Stream, size_t N>
void Serialize(Stream& s, const char (&a)[N], int, int)
{
    s.write(a, N);
}
template <typename Stream, size_t N>
void Unserialize(Stream& s, char (&a)[N], int, int)
{
    s.read(a, N);
}

//
// Strings: compact size of the length, then the bytes.
//
template <typename Stream, typename C, typename Tr, typename A>
void Serialize(Stream& s, const std::basic_string<C, Tr, A>& str, int, int)
{
    static_assert(sizeof(C) == 1, "only byte strings are serialized");
    WriteCompactSize(s, str.size());
    if (!str.empty()) s.write(reinterpret_cast<const char*>(str.data()), str.size());
}

template <typename Stream, typename C, typename Tr, typename A>
void Unserialize(Stream& s, std::basic_string<C, Tr, A>& str, int, int)
{
    static_assert(sizeof(C) == 1, "only byte strings are serialized");
    str.clear();
    const uint64_t nSize = ReadCompactSize(s);
    str.resize(nSize);
    if (nSize != 0) s.read(reinterpret_cast<char*>(&str[0]), nSize);
}

//
// Vectors: compact size of the count, then the elements.
//
template <typename Stream, typename T, typename A>
void WriteByteVector(Stream& s, const std::vector<T, A>& v)
{
    static_assert(IsPlainByteElement<T>(), "a byte vector holds plain values");
    WriteCompactSize(s, v.size());
    if (!v.empty()) s.write(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

template <typename Stream, typename T, typename A>
void Serialize(Stream& s, const std::vector<T, A>& v, int nSerType, int nSerVersion)
{
    if constexpr (IsPlainByteElement<T>()) {
        WriteByteVector(s, v);
    } else {
        WriteCompactSize(s, v.size());
        for (const auto& elem : v)
            ::Serialize(s, elem, nSerType, nSerVersion);
    }
}

template <typename Stream, typename T, typename A>
void Unserialize(Stream& s, std::vector<T, A>& v, int nSerType, int nSerVersion)
{
    v.clear();
    const uint64_t nSize = ReadCompactSize(s);
    if constexpr (IsPlainByteElement<T>()) {
        // Plain elements: grow by at most MAX_VECTOR_ALLOCATE bytes and read
        // each chunk straight into place.
        const size_t nChunk = 1 + (MAX_VECTOR_ALLOCATE - 1) / sizeof(T);
        size_t i = 0;
        while (i < nSize) {
            const size_t nBlock = std::min<size_t>(nSize - i, nChunk);
            v.resize(i + nBlock);
            s.read(reinterpret_cast<char*>(&v[i]), nBlock * sizeof(T));
            i += nBlock;
        }
    } else {
        const size_t nStep = std::max<size_t>(1, MAX_VECTOR_ALLOCATE / sizeof(T));
        size_t i = 0;
        size_t nMid = 0;
        while (nMid < nSize) {
            nMid = std::min<size_t>(nMid + nStep, nSize);
            v.resize(nMid);
            for (; i < nMid; ++i)
                ::Unserialize(s, v[i], nSerType, nSerVersion);
        }
    }
}

//
// Pairs, maps and sets.
//
template <typename Stream, typename K, typename V>
void Serialize(Stream& s, const std::pair<K, V>& item, int nSerType, int nSerVersion)
{
    ::Serialize(s, item.first, nSerType, nSerVersion);
    ::Serialize(s, item.second, nSerType, nSerVersion);
}

template <typename Stream, typename K, typename V>
void Unserialize(Stream& s, std::pair<K, V>& item, int nSerType, int nSerVersion)
{
    ::Unserialize(s, item.first, nSerType, nSerVersion);
    ::Unserialize(s, item.second, nSerType, nSerVersion);
}

template <typename Stream, typename K, typename V, typename Pred, typename A>
void Serialize(Stream& s, const std::map<K, V, Pred, A>& m, int nSerType, int nSerVersion)
{
    WriteCompactSize(s, m.size());
    for (const auto& entry : m)
        ::Serialize(s, entry, nSerType, nSerVersion);
}

// A key that appears twice keeps its first value.
template <typename Stream, typename K, typename V, typename Pred, typename A>
void Unserialize(Stream& s, std::map<K, V, Pred, A>& m, int nSerType, int nSerVersion)
{
    m.clear();
    const uint64_t nSize = ReadCompactSize(s);
    auto hint = m.begin();
    for (uint64_t i = 0; i < nSize; ++i) {
        std::pair<K, V> item;
        ::Unserialize(s, item, nSerType, nSerVersion);
        hint = m.insert(hint, std::move(item));
    }
}

template <typename Stream, typename K, typename Pred, typename A>
void Serialize(Stream& s, const std::set<K, Pred, A>& m, int nSerType, int nSerVersion)
{
    WriteCompactSize(s, m.size());
    for (const auto& elem : m)
        ::Serialize(s, elem, nSerType, nSerVersion);
}

template <typename Stream, typename K, typename Pred, typename A>
void Unserialize(Stream& s, std::set<K, Pred, A>& m, int nSerType, int nSerVersion)
{
    m.clear();
    const uint64_t nSize = ReadCompactSize(s);
    auto hint = m.begin();
    for (uint64_t i = 0; i < nSize; ++i) {
        K key;
        ::Unserialize(s, key, nSerType, nSerVersion);
        hint = m.insert(hint, std::move(key));
    }
}

//
// Sizes.
//
template <typename T>
uint64_t GetSerializeSize(const T& obj, int nSerType, int nSerVersion)
{
    if constexpr (std::is_arithmetic_v<T>) {
        return sizeof(T);
    } else {
        CSerializedSizeCounter counter(nSerType, nSerVersion);
        ::Serialize(counter, obj, nSerType, nSerVersion);
        return counter.size();
    }
}

template <typename T>
CSerializedSizeCounter& CSerializedSizeCounter::operator<<(const T& obj)
{
    ::Serialize(*this, obj, nSerType, nSerVersion);
    return *this;
}

//
// The one-routine field list.
//
struct CSerActionSerialize {
    constexpr bool ForRead() const { return false; }
};
struct CSerActionUnserialize {
    constexpr bool ForRead() const { return true; }
};

template <typename Stream, typename T>
inline void SerReadWrite(Stream& s, const T& obj, int nSerType, int nSerVersion, CSerActionSerialize)
{
    ::Serialize(s, obj, nSerType, nSerVersion);
}

template <typename Stream, typename T>
inline void SerReadWrite(Stream& s, T&& obj, int nSerType, int nSerVersion, CSerActionUnserialize)
{
    ::Unserialize(s, obj, nSerType, nSerVersion);
}

#define READWRITE(obj) (::SerReadWrite(s, (obj), nSerType, nSerVersion, ser_action))

// Defines Serialize, Unserialize and GetSerializeSize of a class from its
// SerializationOp (see the top of this file).
#define ADD_SERIALIZE_METHODS                                                                                          \
    uint64_t GetSerializeSize(int nSerType, int nSerVersion) const                                                     \
    {                                                                                                                  \
        CSerializedSizeCounter s(nSerType, nSerVersion);                                                               \
        const_cast<std::remove_const_t<std::remove_pointer_t<decltype(this)>>*>(this)->SerializationOp(                 \
            s, CSerActionSerialize(), nSerType, nSerVersion);                                                          \
        return s.size();                                                                                               \
    }                                                                                                                  \
    template <typename Stream>                                                                                         \
    void Serialize(Stream& s, int nSerType, int nSerVersion) const                                                     \
    {                                                                                                                  \
        const_cast<std::remove_const_t<std::remove_pointer_t<decltype(this)>>*>(this)->SerializationOp(                 \
            s, CSerActionSerialize(), nSerType, nSerVersion);                                                          \
    }                                                                                                                  \
    template <typename Stream>                                                                                         \
    void Unserialize(Stream& s, int nSerType, int nSerVersion)                                                         \
    {                                                                                                                  \
        SerializationOp(s, CSerActionUnserialize(), nSerType, nSerVersion);                                            \
    }

#endif // KLQ_SERIALIZE_H
