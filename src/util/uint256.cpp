// Fixed-width unsigned integers: shifts, multiplication, division, hex text,
// the compact target form and the salted hash.
#include "util/uint256.h"

#include "crypto/common.h"
#include "util/check.h"
#include "util/utilstrencodings.h"

template <unsigned int BITS>
base_uint<BITS>::base_uint(const std::vector<unsigned char>& vch)
{
    if (vch.size() != sizeof(pn)) throw uint_error("Converting vector of wrong size to base_uint");
    std::memcpy(pn, vch.data(), sizeof(pn));
}

template <unsigned int BITS>
base_uint<BITS>& base_uint<BITS>::operator<<=(unsigned int shift)
{
    base_uint<BITS> a(*this);
    for (int i = 0; i < WIDTH; i++)
        pn[i] = 0;
    const unsigned int k = shift / 32;
    const unsigned int r = shift % 32;
    if (k >= WIDTH) return *this;
    for (unsigned int i = 0; i < WIDTH; i++) {
        if (r != 0 && i + k + 1 < WIDTH) pn[i + k + 1] |= (a.pn[i] >> (32 - r));
        if (i + k < WIDTH) pn[i + k] |= (a.pn[i] << r);
    }
    return *this;
}

template <unsigned int BITS>
base_uint<BITS>& base_uint<BITS>::operator>>=(unsigned int shift)
{
    base_uint<BITS> a(*this);
    for (int i = 0; i < WIDTH; i++)
        pn[i] = 0;
    const unsigned int k = shift / 32;
    const unsigned int r = shift % 32;
    if (k >= WIDTH) return *this;
    for (unsigned int i = 0; i < WIDTH; i++) {
        if (r != 0 && i >= k + 1) pn[i - k - 1] |= (a.pn[i] << (32 - r));
        if (i >= k) pn[i - k] |= (a.pn[i] >> r);
    }
    return *this;
}

template <unsigned int BITS>
base_uint<BITS>& base_uint<BITS>::operator*=(uint32_t b32)
{
    uint64_t carry = 0;
    for (int i = 0; i < WIDTH; i++) {
        const uint64_t n = carry + static_cast<uint64_t>(b32) * pn[i];
        pn[i] = static_cast<uint32_t>(n);
        carry = n >> 32;
    }
    return *this;
}

template <unsigned int BITS>
base_uint<BITS>& base_uint<BITS>::MultiplyBy(const base_uint& b)
{
    const base_uint<BITS> a(*this);
    for (int i = 0; i < WIDTH; i++)
        pn[i] = 0;
    for (int j = 0; j < WIDTH; j++) {
        uint64_t carry = 0;
        for (int i = 0; i + j < WIDTH; i++) {
            const uint64_t n = carry + pn[i + j] + static_cast<uint64_t>(a.pn[j]) * b.pn[i];
            pn[i + j] = static_cast<uint32_t>(n);
            carry = n >> 32;
        }
    }
    return *this;
}

template <unsigned int BITS>
base_uint<BITS>& base_uint<BITS>::operator/=(const base_uint& b)
{
    base_uint<BITS> div = b;
    base_uint<BITS> num = *this;
    *this = 0;
    const unsigned int nDivBits = div.BitLength();
    const unsigned int nNumBits = num.BitLength();
    if (nDivBits == 0) throw uint_error("Division by zero");
    if (nDivBits > nNumBits) return *this; // the quotient is zero
    int shift = static_cast<int>(nNumBits - nDivBits);
    div <<= shift;
    while (shift >= 0) {
        if (num >= div) {
            num -= div;
            pn[shift / 32] |= (1u << (shift & 31));
        }
        div >>= 1;
        shift--;
    }
    return *this;
}

template <unsigned int BITS>
int base_uint<BITS>::Compare(const base_uint<BITS>& b) const
{
    for (int i = WIDTH - 1; i >= 0; i--) {
        if (pn[i] < b.pn[i]) return -1;
        if (pn[i] > b.pn[i]) return 1;
    }
    return 0;
}

template <unsigned int BITS>
bool base_uint<BITS>::EqualsUint64(uint64_t b) const
{
    for (int i = WIDTH - 1; i >= 2; i--)
        if (pn[i]) return false;
    return pn[1] == (b >> 32) && pn[0] == (b & 0xfffffffful);
}

template <unsigned int BITS>
double base_uint<BITS>::ToDouble() const
{
    double ret = 0.0;
    double fact = 1.0;
    for (int i = 0; i < WIDTH; i++) {
        ret += fact * pn[i];
        fact *= 4294967296.0;
    }
    return ret;
}

template <unsigned int BITS>
std::string base_uint<BITS>::GetHex() const
{
    static const char hexmap[] = "0123456789abcdef";
    std::string str(size() * 2, '0');
    const unsigned char* p = begin();
    for (unsigned int i = 0; i < size(); i++) {
        const unsigned char c = p[size() - 1 - i];
        str[2 * i] = hexmap[c >> 4];
        str[2 * i + 1] = hexmap[c & 15];
    }
    return str;
}

template <unsigned int BITS>
std::string base_uint<BITS>::GetHexInMemoryOrder() const
{
    return BytesToHex(begin(), end());
}

template <unsigned int BITS>
void base_uint<BITS>::SetHex(const char* psz)
{
    for (int i = 0; i < WIDTH; i++)
        pn[i] = 0;
    while (IsSpaceClassic(*psz))
        psz++;
    if (psz[0] == '0' && (psz[1] == 'x' || psz[1] == 'X')) psz += 2;
    const char* pbegin = psz;
    while (HexDigitValue(*psz) != -1)
        psz++;
    // Fill from the last digit backwards: two digits a byte, low nibble first.
    unsigned char* p1 = begin();
    unsigned char* pend = end();
    while (psz > pbegin && p1 < pend) {
        --psz;
        *p1 = static_cast<unsigned char>(HexDigitValue(*psz));
        if (psz > pbegin) {
            --psz;
            *p1 |= static_cast<unsigned char>(HexDigitValue(*psz) << 4);
        }
        p1++;
    }
}

template <unsigned int BITS>
unsigned int base_uint<BITS>::BitLength() const
{
    for (int pos = WIDTH - 1; pos >= 0; pos--) {
        if (pn[pos]) {
            for (int nbits = 31; nbits > 0; nbits--)
                if (pn[pos] & (1u << nbits)) return 32 * pos + nbits + 1;
            return 32 * pos + 1;
        }
    }
    return 0;
}

template class base_uint<160>;
template class base_uint<256>;
template class base_uint<512>;

uint256& uint256::SetCompact(uint32_t nCompact, bool* pfNegative, bool* pfOverflow)
{
    const int nSize = nCompact >> 24;
    uint32_t nWord = nCompact & 0x007fffff;
    if (nSize <= 3) {
        nWord >>= 8 * (3 - nSize);
        *this = nWord;
    } else {
        *this = nWord;
        *this <<= 8 * (nSize - 3);
    }
    if (pfNegative) *pfNegative = nWord != 0 && (nCompact & 0x00800000) != 0;
    if (pfOverflow)
        *pfOverflow = nWord != 0 && ((nSize > 34) || (nWord > 0xff && nSize > 33) || (nWord > 0xffff && nSize > 32));
    return *this;
}

uint32_t uint256::GetCompact(bool fNegative) const
{
    int nSize = (BitLength() + 7) / 8;
    uint32_t nCompact = 0;
    if (nSize <= 3) {
        nCompact = static_cast<uint32_t>(GetLow64() << 8 * (3 - nSize));
    } else {
        const uint256 bn = *this >> 8 * (nSize - 3);
        nCompact = static_cast<uint32_t>(bn.GetLow64());
    }
    // A set 0x00800000 bit would read as the sign: move to a larger size.
    if (nCompact & 0x00800000) {
        nCompact >>= 8;
        nSize++;
    }
    KLQ_CHECK((nCompact & ~0x007fffff) == 0);
    KLQ_CHECK(nSize < 256);
    nCompact |= static_cast<uint32_t>(nSize) << 24;
    nCompact |= (fNegative && (nCompact & 0x007fffff) ? 0x00800000 : 0);
    return nCompact;
}

// lookup3's mixing and final rounds over three 32-bit words.
static inline void HashMix(uint32_t& a, uint32_t& b, uint32_t& c)
{
    a -= c; a ^= RotL32(c, 4);  c += b;
    b -= a; b ^= RotL32(a, 6);  a += c;
    c -= b; c ^= RotL32(b, 8);  b += a;
    a -= c; a ^= RotL32(c, 16); c += b;
    b -= a; b ^= RotL32(a, 19); a += c;
    c -= b; c ^= RotL32(b, 4);  b += a;
}

static inline void HashFinal(uint32_t& a, uint32_t& b, uint32_t& c)
{
    c ^= b; c -= RotL32(b, 14);
    a ^= c; a -= RotL32(c, 11);
    b ^= a; b -= RotL32(a, 25);
    c ^= b; c -= RotL32(b, 16);
    a ^= c; a -= RotL32(c, 4);
    b ^= a; b -= RotL32(a, 14);
    c ^= b; c -= RotL32(b, 24);
}

uint64_t uint256::GetSaltedHash(const uint256& salt) const
{
    uint32_t a, b, c;
    a = b = c = 0xdeadbeef + (WIDTH << 2);
    a += pn[0] ^ salt.pn[0];
    b += pn[1] ^ salt.pn[1];
    c += pn[2] ^ salt.pn[2];
    HashMix(a, b, c);
    a += pn[3] ^ salt.pn[3];
    b += pn[4] ^ salt.pn[4];
    c += pn[5] ^ salt.pn[5];
    HashMix(a, b, c);
    a += pn[6] ^ salt.pn[6];
    b += pn[7] ^ salt.pn[7];
    HashFinal(a, b, c);
    return (static_cast<uint64_t>(b) << 32) | c;
}
