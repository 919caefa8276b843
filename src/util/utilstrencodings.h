// Text helpers: the safe-character filter, hex, base64 and base32 codecs,
// strict and loose number parsing, and paragraph wrapping for help texts.
#ifndef KLQ_UTILSTRENCODINGS_H
#define KLQ_UTILSTRENCODINGS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// White space as the C locale classifies it (space, \t \n \v \f \r) and the
// decimal digits, independent of the process locale.
constexpr bool IsSpaceClassic(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
constexpr bool IsDigitClassic(char c)
{
    return c >= '0' && c <= '9';
}

// Removes every character that is not a letter, a digit, a space or one of
// . , ; _ - / : ? @ ( ), keeping the order of the rest. Applied to text from
// peers before it is logged or shown.
std::string StripUnsafeCharacters(const std::string& str);

// 0-15 for 0-9, a-f, A-F; -1 for every other byte value.
signed char HexDigitValue(char c);

// Non-empty, even length, hex digits only.
bool IsHexString(const std::string& str);

// Reads byte pairs of hex digits, allowing white space between pairs; stops
// at the first character that does not continue a pair. Never fails.
std::vector<unsigned char> HexToBytes(const char* psz);
std::vector<unsigned char> HexToBytes(const std::string& str);

// Two lower-case hex digits per byte; with fSpaces one space between bytes.
template <typename T>
std::string BytesToHex(const T itbegin, const T itend, bool fSpaces = false)
{
    static const char hexmap[] = "0123456789abcdef";
    std::string rv;
    rv.reserve((itend - itbegin) * 3);
    for (T it = itbegin; it < itend; ++it) {
        const unsigned char val = static_cast<unsigned char>(*it);
        if (fSpaces && it != itbegin) rv.push_back(' ');
        rv.push_back(hexmap[val >> 4]);
        rv.push_back(hexmap[val & 15]);
    }
    return rv;
}

template <typename T>
std::string BytesToHex(const T& vch, bool fSpaces = false)
{
    return BytesToHex(vch.begin(), vch.end(), fSpaces);
}

std::string Base64Encode(const unsigned char* pch, size_t len);
std::string Base64Encode(const std::string& str);
// Decodes up to the first character outside the alphabet; *pfInvalid (when
// given) tells whether the input ended in a well-formed way. The bytes decoded
// so far are returned either way.
std::vector<unsigned char> Base64Decode(const char* p, bool* pfInvalid = nullptr);
std::string Base64Decode(const std::string& str);

std::string Base32Encode(const unsigned char* pch, size_t len);
std::string Base32Encode(const std::string& str);
std::vector<unsigned char> Base32Decode(const char* p, bool* pfInvalid = nullptr);
std::string Base32Decode(const std::string& str);

// Non-empty, no white space at either end, no NUL inside.
bool NumberTextPrechecks(const std::string& str);

// Strict decimal parsers: the whole text must be a number in range. *out
// receives the converted value whenever conversion ran, even when the result
// is false.
bool ParseInt32Strict(const std::string& str, int32_t* out = nullptr);
bool ParseInt64Strict(const std::string& str, int64_t* out = nullptr);
bool ParseDoubleStrict(const std::string& str, double* out = nullptr);

// Loose decimal parsers: the leading number, 0 when there is none.
int64_t ParseInt64Loose(const char* psz);
int64_t ParseInt64LooseString(const std::string& str);
int ParseIntLoose(const std::string& str);

std::string Int64ToString(int64_t n);
std::string IntToString(int n);

// Word-wraps at spaces so that lines stay within nWidth where words allow;
// continuation lines start with nIndent spaces.
std::string WrapParagraph(const std::string& in, size_t nWidth, size_t nIndent);

#endif // KLQ_UTILSTRENCODINGS_H
