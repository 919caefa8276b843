// The printf format parser behind FormatString: splits the format into
// literal text and single conversions, each handed to libfmt with its argument.
#include "util/strformat.h"

#include "util/utilstrencodings.h"

#include <cstring>

namespace strformat_detail {

char ConvFor(ArgKind kind, bool fSigned, char conv)
{
    switch (kind) {
    case ArgKind::Text:
    case ArgKind::Streamed:
        return 's';
    case ArgKind::Pointer:
        return 'p';
    case ArgKind::Char:
        if (std::strchr("diuoxX", conv)) return conv == 'd' || conv == 'i' || conv == 'u' ? (fSigned ? 'd' : 'u') : conv;
        return 'c';
    case ArgKind::Integer:
        if (std::strchr("oxXc", conv)) return conv;
        return fSigned ? 'd' : 'u';
    case ArgKind::Floating:
        if (std::strchr("fFeEgGaA", conv)) return conv;
        return 'g';
    }
    return conv;
}

void StripNumericFlags(std::string& strConversion)
{
    // strConversion is "%", then flags, then width, precision and conversion.
    size_t iEnd = 1;
    while (iEnd < strConversion.size() && std::strchr("-+ #0", strConversion[iEnd]) && strConversion[iEnd] != '\0')
        ++iEnd;
    std::string clean = "%";
    for (size_t i = 1; i < iEnd; ++i)
        if (strConversion[i] == '-' || strConversion[i] == '0') clean.push_back(strConversion[i]);
    clean.append(strConversion, iEnd, std::string::npos);
    strConversion.swap(clean);
}

void FormatCharArray(std::string& out, std::string& strConversion, char conv, const void* p)
{
    strConversion.push_back('s');
    StripNumericFlags(strConversion);
    out += fmt::sprintf(strConversion, static_cast<const char*>(p));
}

bool NotAnInt(const void*, int&)
{
    return false;
}

static int TakeIntArg(const FormatArg* args, size_t nArgs, size_t& iArg)
{
    if (iArg >= nArgs) throw FormatError("Too many conversion specifiers in format string");
    int n = 0;
    if (!args[iArg].fnAsInt(args[iArg].pValue, n))
        throw FormatError("Argument for '*' width or precision is not an integer");
    ++iArg;
    return n;
}

std::string FormatArgs(std::string_view format, const FormatArg* args, size_t nArgs)
{
    std::string out;
    out.reserve(format.size() + 16 * nArgs);
    std::string strConversion;
    size_t iArg = 0;
    size_t i = 0;
    const size_t len = format.size();
    try {
        while (i < len) {
            const size_t pct = format.find('%', i);
            if (pct == std::string_view::npos) {
                out.append(format.substr(i));
                break;
            }
            out.append(format.substr(i, pct - i));
            i = pct + 1;
            if (i < len && format[i] == '%') {
                out.push_back('%');
                ++i;
                continue;
            }
            strConversion.assign(1, '%');
            while (i < len && std::strchr("-+ #0", format[i]) && format[i] != '\0')
                strConversion.push_back(format[i++]);
            if (i < len && format[i] == '*') {
                ++i;
                int nWidth = TakeIntArg(args, nArgs, iArg);
                if (nWidth < 0) {
                    strConversion.push_back('-'); // a negative '*' width means left-aligned
                    nWidth = -nWidth;
                }
                strConversion += std::to_string(nWidth);
            } else {
                while (i < len && IsDigitClassic(format[i]))
                    strConversion.push_back(format[i++]);
            }
            if (i < len && format[i] == '.') {
                ++i;
                if (i < len && format[i] == '*') {
                    ++i;
                    const int nPrecision = TakeIntArg(args, nArgs, iArg);
                    if (nPrecision >= 0) strConversion += "." + std::to_string(nPrecision); // negative: as if omitted
                } else {
                    strConversion.push_back('.');
                    while (i < len && IsDigitClassic(format[i]))
                        strConversion.push_back(format[i++]);
                }
            }
            while (i < len && std::strchr("hlLjzt", format[i]) && format[i] != '\0')
                ++i;
            if (i >= len) throw FormatError("Conversion directive incorrectly terminated by end of string");
            const char conv = format[i++];
            if (conv == '\0' || !std::strchr("diuoxXcsfFeEgGaAp", conv))
                throw FormatError(std::string("Unrecognised conversion specifier '") + conv + "' in format string");
            if (iArg >= nArgs) throw FormatError("Too many conversion specifiers in format string");
            args[iArg].fnFormat(out, strConversion, conv, args[iArg].pValue);
            ++iArg;
        }
    } catch (const fmt::format_error& e) {
        throw FormatError(std::string("Bad conversion in format string: ") + e.what());
    }
    if (iArg < nArgs) throw FormatError("Not enough conversion specifiers in format string");
    return out;
}

} // namespace strformat_detail
