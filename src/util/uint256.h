// Fixed-width unsigned integers for hashes, identifiers and targets:
// uint160, uint256 and uint512, arithmetic modulo 2^BITS, hex text, the
// compact target form and a salted hash for hash tables.
#ifndef KLQ_UINT256_H
#define KLQ_UINT256_H

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

class uint_error : public std::runtime_error
{
public:
    explicit uint_error(const std::string& str) : std::runtime_error(str) {}
};

// BITS / 32 words, word 0 least significant; the memory bytes are the number
// in little-endian order, which is also its serialized form.
template <unsigned int BITS>
class base_uint
{
protected:
    static_assert(BITS % 32 == 0, "width must be a multiple of 32 bits");
    enum { WIDTH = BITS / 32 };
    uint32_t pn[WIDTH];

public:
    base_uint()
    {
        for (int i = 0; i < WIDTH; i++)
            pn[i] = 0;
    }

    base_uint(uint64_t b)
    {
        pn[0] = static_cast<uint32_t>(b);
        pn[1] = static_cast<uint32_t>(b >> 32);
        for (int i = 2; i < WIDTH; i++)
            pn[i] = 0;
    }

    // Exactly BITS / 8 bytes in memory order; other lengths throw uint_error.
    explicit base_uint(const std::vector<unsigned char>& vch);

    // Parsed as SetHex does.
    explicit base_uint(const std::string& str) { SetHex(str); }

    base_uint(const base_uint& b) = default;
    base_uint& operator=(const base_uint& b) = default;

    base_uint& operator=(uint64_t b)
    {
        *this = base_uint(b);
        return *this;
    }

    bool operator!() const
    {
        for (int i = 0; i < WIDTH; i++)
            if (pn[i] != 0) return false;
        return true;
    }

    const base_uint operator~() const
    {
        base_uint ret;
        for (int i = 0; i < WIDTH; i++)
            ret.pn[i] = ~pn[i];
        return ret;
    }

    const base_uint operator-() const
    {
        base_uint ret = ~*this;
        ++ret;
        return ret;
    }

    double ToDouble() const;

    base_uint& operator^=(const base_uint& b)
    {
        for (int i = 0; i < WIDTH; i++)
            pn[i] ^= b.pn[i];
        return *this;
    }
    base_uint& operator&=(const base_uint& b)
    {
        for (int i = 0; i < WIDTH; i++)
            pn[i] &= b.pn[i];
        return *this;
    }
    base_uint& operator|=(const base_uint& b)
    {
        for (int i = 0; i < WIDTH; i++)
            pn[i] |= b.pn[i];
        return *this;
    }
    base_uint& operator^=(uint64_t b) { return *this ^= base_uint(b); }
    base_uint& operator&=(uint64_t b) { return *this &= base_uint(b); }
    base_uint& operator|=(uint64_t b) { return *this |= base_uint(b); }

    base_uint& operator<<=(unsigned int shift);
    base_uint& operator>>=(unsigned int shift);

    base_uint& operator+=(const base_uint& b)
    {
        uint64_t carry = 0;
        for (int i = 0; i < WIDTH; i++) {
            const uint64_t n = carry + pn[i] + b.pn[i];
            pn[i] = static_cast<uint32_t>(n);
            carry = n >> 32;
        }
        return *this;
    }
    base_uint& operator-=(const base_uint& b) { return *this += -b; }
    base_uint& operator+=(uint64_t b) { return *this += base_uint(b); }
    base_uint& operator-=(uint64_t b) { return *this -= base_uint(b); }

    base_uint& operator*=(uint32_t b32);
    // Product modulo 2^BITS.
    base_uint& MultiplyBy(const base_uint& b);
    base_uint& operator*=(const base_uint& b) { return MultiplyBy(b); }
    // Integer quotient; throws uint_error "Division by zero".
    base_uint& operator/=(const base_uint& b);

    base_uint& operator++()
    {
        int i = 0;
        while (i < WIDTH && ++pn[i] == 0)
            i++;
        return *this;
    }
    const base_uint operator++(int)
    {
        const base_uint ret = *this;
        ++(*this);
        return ret;
    }
    base_uint& operator--()
    {
        int i = 0;
        while (i < WIDTH && --pn[i] == std::numeric_limits<uint32_t>::max())
            i++;
        return *this;
    }
    const base_uint operator--(int)
    {
        const base_uint ret = *this;
        --(*this);
        return ret;
    }

    // Negative, zero or positive as this is below, equal to or above b.
    int Compare(const base_uint& b) const;
    bool EqualsUint64(uint64_t b) const;

    friend const base_uint operator+(const base_uint& a, const base_uint& b) { return base_uint(a) += b; }
    friend const base_uint operator-(const base_uint& a, const base_uint& b) { return base_uint(a) -= b; }
    friend const base_uint operator*(const base_uint& a, const base_uint& b) { return base_uint(a) *= b; }
    friend const base_uint operator/(const base_uint& a, const base_uint& b) { return base_uint(a) /= b; }
    friend const base_uint operator|(const base_uint& a, const base_uint& b) { return base_uint(a) |= b; }
    friend const base_uint operator&(const base_uint& a, const base_uint& b) { return base_uint(a) &= b; }
    friend const base_uint operator^(const base_uint& a, const base_uint& b) { return base_uint(a) ^= b; }
    friend const base_uint operator>>(const base_uint& a, int shift) { return base_uint(a) >>= shift; }
    friend const base_uint operator<<(const base_uint& a, int shift) { return base_uint(a) <<= shift; }
    friend const base_uint operator*(const base_uint& a, uint32_t b) { return base_uint(a) *= b; }
    friend bool operator==(const base_uint& a, const base_uint& b) { return std::memcmp(a.pn, b.pn, sizeof(a.pn)) == 0; }
    friend bool operator!=(const base_uint& a, const base_uint& b) { return !(a == b); }
    friend bool operator>(const base_uint& a, const base_uint& b) { return a.Compare(b) > 0; }
    friend bool operator<(const base_uint& a, const base_uint& b) { return a.Compare(b) < 0; }
    friend bool operator>=(const base_uint& a, const base_uint& b) { return a.Compare(b) >= 0; }
    friend bool operator<=(const base_uint& a, const base_uint& b) { return a.Compare(b) <= 0; }
    friend bool operator==(const base_uint& a, uint64_t b) { return a.EqualsUint64(b); }
    friend bool operator!=(const base_uint& a, uint64_t b) { return !a.EqualsUint64(b); }

    // Lower-case hex, most significant byte first, BITS / 4 digits.
    std::string GetHex() const;
    std::string ToString() const { return GetHex(); }
    // Lower-case hex of the bytes in memory order (least significant first).
    std::string GetHexInMemoryOrder() const;
    // Reads hex digits after optional white space and 0x; stops at the first
    // non-digit; keeps the last BITS / 4 digits. Never fails.
    void SetHex(const char* psz);
    void SetHex(const std::string& str) { SetHex(str.c_str()); }

    unsigned char* begin() { return reinterpret_cast<unsigned char*>(&pn[0]); }
    unsigned char* end() { return reinterpret_cast<unsigned char*>(&pn[WIDTH]); }
    const unsigned char* begin() const { return reinterpret_cast<const unsigned char*>(&pn[0]); }
    const unsigned char* end() const { return reinterpret_cast<const unsigned char*>(&pn[WIDTH]); }
    static constexpr unsigned int size() { return sizeof(uint32_t) * WIDTH; }

    // Position of the highest set bit plus one; 0 for zero.
    unsigned int BitLength() const;

    uint64_t GetLow64() const { return pn[0] | static_cast<uint64_t>(pn[1]) << 32; }

    uint64_t GetSerializeSize(int, int) const { return sizeof(pn); }
    template <typename Stream>
    void Serialize(Stream& s, int, int) const
    {
        s.write(reinterpret_cast<const char*>(pn), sizeof(pn));
    }
    template <typename Stream>
    void Unserialize(Stream& s, int, int)
    {
        s.read(reinterpret_cast<char*>(pn), sizeof(pn));
    }
};

class uint160 : public base_uint<160>
{
public:
    uint160() {}
    uint160(const base_uint<160>& b) : base_uint<160>(b) {}
    uint160(uint64_t b) : base_uint<160>(b) {}
    explicit uint160(const std::vector<unsigned char>& vch) : base_uint<160>(vch) {}
    explicit uint160(const std::string& str) : base_uint<160>(str) {}
};

class uint256 : public base_uint<256>
{
public:
    uint256() {}
    uint256(const base_uint<256>& b) : base_uint<256>(b) {}
    uint256(uint64_t b) : base_uint<256>(b) {}
    explicit uint256(const std::vector<unsigned char>& vch) : base_uint<256>(vch) {}
    explicit uint256(const std::string& str) : base_uint<256>(str) {}

    // Sets the value from a compact ("nBits") target: a size byte and a
    // 23-bit mantissa with a sign bit. Reports a set sign bit and a value
    // that cannot fit 256 bits.
    uint256& SetCompact(uint32_t nCompact, bool* pfNegative = nullptr, bool* pfOverflow = nullptr);
    // The compact form, rounded toward zero.
    uint32_t GetCompact(bool fNegative = false) const;

    // 64-bit hash of the value mixed with a salt, for hash tables keyed by hashes.
    uint64_t GetSaltedHash(const uint256& salt) const;
};

class uint512 : public base_uint<512>
{
public:
    uint512() {}
    uint512(const base_uint<512>& b) : base_uint<512>(b) {}
    uint512(uint64_t b) : base_uint<512>(b) {}
    explicit uint512(const std::vector<unsigned char>& vch) : base_uint<512>(vch) {}
    explicit uint512(const std::string& str) : base_uint<512>(str) {}
};

#endif // KLQ_UINT256_H
