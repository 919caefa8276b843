// Text helpers: safe-character filter, hex, base64/base32, number parsing,
// paragraph wrapping. All pure and locale-independent.
#include "util/utilstrencodings.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>

namespace {

// Evaluated at compile time, so the table is ready before any static initializer could call
// HexDigitValue.
constexpr std::array<signed char, 256> MakeHexTable()
{
    std::array<signed char, 256> t{};
    // Value-initialization leaves zeros, and 0 is a valid digit value, so every entry must first
    // be set to -1 to mean "not a digit".
    for (int i = 0; i < 256; ++i)
        t[i] = -1;
    for (int i = 0; i < 10; ++i)
        t['0' + i] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i) {
        t['a' + i] = static_cast<signed char>(10 + i);
        t['A' + i] = static_cast<signed char>(10 + i);
    }
    return t;
}
constexpr std::array<signed char, 256> HEX_TABLE = MakeHexTable();

constexpr std::array<bool, 256> MakeSafeTable()
{
    // The closing NUL ends the marking loop and is itself left unmarked, so NUL bytes are stripped
    // as well.
    const char szSafe[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890 .,;_-/:?@()";
    std::array<bool, 256> t{};
    for (const char* p = szSafe; *p; ++p)
        t[static_cast<unsigned char>(*p)] = true;
    return t;
}
constexpr std::array<bool, 256> SAFE_TABLE = MakeSafeTable();

constexpr char BASE64_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char BASE32_CHARS[] = "abcdefghijklmnopqrstuvwxyz234567";

// Maps each alphabet character to its position and every other byte to -1. fAnyCase also gives the
// upper-case form of a letter the same value; that only suits an alphabet with one case. Base64
// has to pass false, because there 'A' is 0 and 'a' is 26.
constexpr std::array<signed char, 256> MakeDecodeTable(const char* szAlphabet, bool fAnyCase)
{
    std::array<signed char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = -1;
    for (int i = 0; szAlphabet[i]; ++i) {
        const char c = szAlphabet[i];
        t[static_cast<unsigned char>(c)] = static_cast<signed char>(i);
        if (fAnyCase && c >= 'a' && c <= 'z') t[static_cast<unsigned char>(c - 'a' + 'A')] = static_cast<signed char>(i);
    }
    return t;
}
constexpr std::array<signed char, 256> BASE64_DECODE = MakeDecodeTable(BASE64_CHARS, false);
constexpr std::array<signed char, 256> BASE32_DECODE = MakeDecodeTable(BASE32_CHARS, true);

// Packs bytes into groups of nBits bits, most significant first; a last
// partial group is filled up with zero bits, then nFill['=' count by bytes in
// the last group] fill characters follow.
std::string EncodeBits(const unsigned char* pch, size_t len, int nBits, const char* szAlphabet, size_t nGroupBytes,
                       const int* pnFillByRemainder)
{
    std::string str;
    // Rounds up to whole groups, fill characters included, so the string need not grow. For
    // base64, 4 bytes make (4 + 2) / 3 = 2 groups of 24 / 6 = 4 characters, 8 in total.
    str.reserve((len + nGroupBytes - 1) / nGroupBytes * (nGroupBytes * 8 / nBits));
    const unsigned mask = (1u << nBits) - 1;
    unsigned acc = 0;
    int nAcc = 0;
    for (size_t i = 0; i < len; ++i) {
        acc = (acc << 8) | pch[i];
        nAcc += 8;
        // One byte can complete two characters: in base64, 4 waiting bits plus 8 make 12. The byte
        // 0x4D alone gives 010011, which is 19 or 'T', and leaves the bits 01.
        while (nAcc >= nBits) {
            nAcc -= nBits;
            str.push_back(szAlphabet[(acc >> nAcc) & mask]);
        }
        // Keeps only the bits not yet written, fewer than nBits, so the next shift by 8 cannot
        // overflow acc.
        acc &= (1u << nAcc) - 1;
    }
    // Continuing the example, the waiting bits 01 are shifted left by 4 to 010000, which is 16 or
    // 'Q'. The fill for one leftover byte then completes "TQ==".
    if (nAcc > 0) str.push_back(szAlphabet[(acc << (nBits - nAcc)) & mask]);
    str.append(pnFillByRemainder[len % nGroupBytes], '=');
    return str;
}

// Decodes characters of the table's alphabet, nBits each, until the first
// character outside it. nFill[m] is the number of '=' required after m
// (mod nGroupChars) characters, or -1 when that count can never end an input.
std::vector<unsigned char> DecodeBits(const char* p, bool* pfInvalid, int nBits, const std::array<signed char, 256>& table,
                                      int nGroupChars, const int* pnFillByCount)
{
    std::vector<unsigned char> vch;
    // An upper estimate that also counts fill characters. p must be NUL-terminated.
    vch.reserve(std::strlen(p) * nBits / 8);
    unsigned acc = 0;
    int nAcc = 0;
    int nChars = 0;
    while (true) {
        // NUL is in neither alphabet, so the terminator reads as -1 and ends the loop without a
        // length check.
        const signed char dec = table[static_cast<unsigned char>(*p)];
        if (dec < 0) break;
        acc = (acc << nBits) | static_cast<unsigned>(dec);
        nAcc += nBits;
        // A single test is enough: at most 7 bits wait and at most 6 are added, so one step never
        // completes two bytes.
        if (nAcc >= 8) {
            nAcc -= 8;
            vch.push_back(static_cast<unsigned char>(acc >> nAcc));
        }
        acc &= (1u << nAcc) - 1;
        // Position within the current group; 0 means the last group is complete and needs no fill.
        nChars = (nChars + 1) % nGroupChars;
        ++p;
    }
    bool fInvalid = false;
    if (nChars != 0) {
        const int nFill = pnFillByCount[nChars];
        // Bits left over after the last whole byte must be zero, as EncodeBits writes them. "TQ=="
        // leaves 0000 and passes; "TR==" would give the same byte but leaves 0001 and is refused.
        if (nFill < 0 || acc != 0) {
            fInvalid = true;
        } else {
            // Stops at the first character that is not '=', so the terminator is never read past.
            // By then p has already moved one further, which is why the next test checks fInvalid
            // before it reads *p.
            for (int i = 0; i < nFill && !fInvalid; ++i, ++p)
                fInvalid = *p != '=';
            // More alphabet characters after the fill mean that the fill did not end the text, as
            // in "TQ==TQ==".
            if (!fInvalid && table[static_cast<unsigned char>(*p)] >= 0) fInvalid = true;
        }
    }
    if (pfInvalid) *pfInvalid = fInvalid;
    return vch;
}

// Indexed by len % 3: one leftover byte gives 2 characters and two '=', two bytes give 3
// characters and one '='.
const int BASE64_FILL_BY_REMAINDER[3] = {0, 2, 1};
// Indexed by characters in the last group. A single one carries 6 bits, less than a byte, and so
// can never end an input.
const int BASE64_FILL_BY_COUNT[4] = {0, -1, 2, 1};
// Indexed by len % 5. One leftover byte needs 2 characters and 6 fills, two need 4 and 4, three
// need 5 and 3, four need 7 and 1.
const int BASE32_FILL_BY_REMAINDER[5] = {0, 6, 4, 3, 1};
// Counts 1, 3 and 6 are impossible because their last character completes no further byte: 6
// characters hold 30 bits, still 3 bytes, which 5 characters already cover.
const int BASE32_FILL_BY_COUNT[8] = {0, -1, 6, -1, 4, 3, -1, 1};

} // namespace

std::string StripUnsafeCharacters(const std::string& str)
{
    std::string strResult;
    strResult.reserve(str.size());
    // Works byte by byte, so a multi-byte UTF-8 character vanishes entirely: all its bytes lie
    // above the ASCII range.
    for (const char c : str)
        if (SAFE_TABLE[static_cast<unsigned char>(c)]) strResult.push_back(c);
    return strResult;
}

signed char HexDigitValue(char c)
{
    // The cast matters where char is signed: byte 0xFF would otherwise index the table at -1.
    return HEX_TABLE[static_cast<unsigned char>(c)];
}

bool IsHexString(const std::string& str)
{
    for (const char c : str)
        if (HexDigitValue(c) < 0) return false;
    // An empty string passes the loop above, so it has to be refused here.
    return !str.empty() && str.size() % 2 == 0;
}

std::vector<unsigned char> HexToBytes(const char* psz)
{
    std::vector<unsigned char> vch;
    while (true) {
        while (IsSpaceClassic(*psz))
            ++psz;
        // On the terminator psz moves past the end, but the value is -1 and the loop ends before
        // another read.
        const signed char c = HexDigitValue(*psz++);
        if (c < 0) break;
        // White space is not skipped inside a pair, and a lone last digit is dropped: "1f2" yields
        // just the byte 0x1f.
        const signed char c2 = HexDigitValue(*psz++);
        if (c2 < 0) break;
        vch.push_back(static_cast<unsigned char>((c << 4) | c2));
    }
    return vch;
}

std::vector<unsigned char> HexToBytes(const std::string& str)
{
    return HexToBytes(str.c_str());
}

std::string Base64Encode(const unsigned char* pch, size_t len)
{
    return EncodeBits(pch, len, 6, BASE64_CHARS, 3, BASE64_FILL_BY_REMAINDER);
}

std::string Base64Encode(const std::string& str)
{
    return Base64Encode(reinterpret_cast<const unsigned char*>(str.data()), str.size());
}

std::vector<unsigned char> Base64Decode(const char* p, bool* pfInvalid)
{
    return DecodeBits(p, pfInvalid, 6, BASE64_DECODE, 4, BASE64_FILL_BY_COUNT);
}

std::string Base64Decode(const std::string& str)
{
    // The validity flag is not requested, so malformed text returns whatever was decoded before
    // the stop. A NUL inside str also ends the input.
    const std::vector<unsigned char> vch = Base64Decode(str.c_str());
    return std::string(vch.begin(), vch.end());
}

std::string Base32Encode(const unsigned char* pch, size_t len)
{
    return EncodeBits(pch, len, 5, BASE32_CHARS, 5, BASE32_FILL_BY_REMAINDER);
}

std::string Base32Encode(const std::string& str)
{
    return Base32Encode(reinterpret_cast<const unsigned char*>(str.data()), str.size());
}

std::vector<unsigned char> Base32Decode(const char* p, bool* pfInvalid)
{
    return DecodeBits(p, pfInvalid, 5, BASE32_DECODE, 8, BASE32_FILL_BY_COUNT);
}

std::string Base32Decode(const std::string& str)
{
    const std::vector<unsigned char> vch = Base32Decode(str.c_str());
    return std::string(vch.begin(), vch.end());
}

bool NumberTextPrechecks(const std::string& str)
{
    if (str.empty()) return false;
    // strtol and stream extraction skip leading white space themselves, so it must be refused
    // beforehand. front() and back() rely on the empty test above.
    if (IsSpaceClassic(str.front()) || IsSpaceClassic(str.back())) return false;
    // The integer parsers read c_str(), where a NUL inside would hide the text after it from their
    // end-of-text test.
    return str.find('\0') == std::string::npos;
}

bool ParseInt32Strict(const std::string& str, int32_t* out)
{
    if (!NumberTextPrechecks(str)) return false;
    char* endp = nullptr;
    // strtol sets errno on overflow but never clears it, so a stale ERANGE would reject a good
    // number.
    errno = 0;
    const long n = std::strtol(str.c_str(), &endp, 10);
    // Stored before the range test: where long has 64 bits, "4294967297" stores 1 here and the
    // function still returns false.
    if (out) *out = static_cast<int32_t>(n);
    // endp at the terminator proves that all the text was used. Where long has 32 bits, overflow
    // shows up as ERANGE; where it is wider, the limit comparisons catch it.
    return endp && *endp == '\0' && errno != ERANGE && n >= std::numeric_limits<int32_t>::min() &&
           n <= std::numeric_limits<int32_t>::max();
}

bool ParseInt64Strict(const std::string& str, int64_t* out)
{
    if (!NumberTextPrechecks(str)) return false;
    char* endp = nullptr;
    errno = 0;
    const long long n = std::strtoll(str.c_str(), &endp, 10);
    if (out) *out = static_cast<int64_t>(n);
    return endp && *endp == '\0' && errno != ERANGE;
}

bool ParseDoubleStrict(const std::string& str, double* out)
{
    if (!NumberTextPrechecks(str)) return false;
    if (str.size() >= 2 && str[0] == '0' && str[1] == 'x') return false;
    std::istringstream text(str);
    // Fixes the decimal point as '.' whatever the global locale is.
    text.imbue(std::locale::classic());
    double result = 0;
    text >> result;
    if (out) *out = result;
    // eof() shows that extraction consumed all the text, so "1.5x" fails; fail() catches text that
    // is no number and values out of range.
    return text.eof() && !text.fail();
}

int64_t ParseInt64Loose(const char* psz)
{
    // strtoll clamps numbers beyond 64 bits to the nearest limit.
    return std::strtoll(psz, nullptr, 10);
}

int64_t ParseInt64LooseString(const std::string& str)
{
    return ParseInt64Loose(str.c_str());
}

int ParseIntLoose(const std::string& str)
{
    return static_cast<int>(std::strtol(str.c_str(), nullptr, 10));
}

std::string Int64ToString(int64_t n)
{
    return std::to_string(n);
}

std::string IntToString(int n)
{
    return std::to_string(n);
}

std::string WrapParagraph(const std::string& in, size_t nWidth, size_t nIndent)
{
    std::string out;
    size_t col = 0;
    size_t pos = 0;
    while (pos < in.size()) {
        // Runs of spaces collapse to a single separator, and leading or trailing ones disappear.
        if (in[pos] == ' ') {
            ++pos;
            continue;
        }
        size_t end = in.find(' ', pos);
        if (end == std::string::npos) end = in.size();
        const size_t len = end - pos;
        if (col > 0) {
            // col already includes the separating space. With nWidth 11, "hello" sets col to 6 and
            // "world" makes 6 + 5 = 11, which fits; with nWidth 10 it moves to a new line. A word
            // longer than nWidth is never split.
            if (col + len > nWidth) {
                out.push_back('\n');
                out.append(nIndent, ' ');
                col = 0;
            } else {
                out.push_back(' ');
            }
        }
        out.append(in, pos, len);
        col += len + 1;
        pos = end;
    }
    return out;
}
