// Printf-style text formatting for log lines, errors and messages, built on
// libfmt's printf engine with argument-type-driven conversions.
#ifndef KLQ_STRFORMAT_H
#define KLQ_STRFORMAT_H

#include <fmt/printf.h>

#include <cstddef>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

// Thrown by FormatString when the format does not match its arguments (too
// many or too few conversions, a bad or unterminated conversion, a '*' width
// given a non-integer). Derived from std::runtime_error, so callers that catch
// std::runtime_error or std::exception see it too.
class FormatError : public std::runtime_error
{
public:
    explicit FormatError(const std::string& msg) : std::runtime_error(msg) {}
};

namespace strformat_detail {

// One argument seen through its type: how to format it under a printf
// conversion, and (for '*' widths) its value as an int.
struct FormatArg {
    const void* pValue;
    // Appends the value formatted with the given one-conversion printf directive
    // (flags, width and precision already resolved; conv is the conversion char).
    void (*fnFormat)(std::string& out, std::string& strConversion, char conv, const void* p);
    // Value as an int for '*' width/precision; false when not an integer.
    bool (*fnAsInt)(const void* p, int& n);
};

enum class ArgKind { Integer, Char, Floating, Text, Pointer, Streamed };

template <typename T>
constexpr ArgKind KindOf()
{
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char> || std::is_same_v<U, unsigned char>)
        return ArgKind::Char;
    else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>)
        return ArgKind::Integer;
    else if constexpr (std::is_floating_point_v<U>)
        return ArgKind::Floating;
    else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*> || std::is_same_v<U, std::string> ||
                       std::is_same_v<U, std::string_view>)
        return ArgKind::Text;
    else if constexpr (std::is_pointer_v<U>)
        return ArgKind::Pointer;
    else
        return ArgKind::Streamed;
}

// The conversion an argument of each kind is printed with. Strings print as
// text whatever the conversion, numbers as numbers, so "%s" with an int and
// "%d" with a string both give the plain value; length modifiers are dropped
// by the parser, and an integer keeps its own width and signedness.
char ConvFor(ArgKind kind, bool fSigned, char conv);

// Drops the flags that only apply to numbers ('+', ' ', '#') from a directive that
// will print text.
void StripNumericFlags(std::string& strConversion);

template <typename T>
constexpr bool IsSignedArg()
{
    if constexpr (std::is_enum_v<T>)
        return std::is_signed_v<std::underlying_type_t<T>>;
    else if constexpr (std::is_same_v<T, bool>)
        return true;
    else
        return std::is_signed_v<T>;
}

template <typename T>
void FormatOne(std::string& out, std::string& strConversion, char conv, const void* p)
{
    const T& v = *static_cast<const T*>(p);
    constexpr ArgKind kind = KindOf<T>();
    strConversion.push_back(ConvFor(kind, IsSignedArg<T>(), conv));
    if constexpr (kind == ArgKind::Streamed) {
        std::ostringstream ss;
        ss << v;
        StripNumericFlags(strConversion);
        out += fmt::sprintf(strConversion, ss.str());
    } else if constexpr (kind == ArgKind::Text) {
        StripNumericFlags(strConversion);
        if constexpr (std::is_same_v<T, char*>)
            out += fmt::sprintf(strConversion, static_cast<const char*>(v));
        else
            out += fmt::sprintf(strConversion, v);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += fmt::sprintf(strConversion, static_cast<int>(v));
    } else if constexpr (std::is_enum_v<T>) {
        out += fmt::sprintf(strConversion, static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (kind == ArgKind::Pointer) {
        out += fmt::sprintf(strConversion, static_cast<const void*>(v));
    } else {
        out += fmt::sprintf(strConversion, v);
    }
}

template <typename T>
bool AsInt(const void* p, int& n)
{
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        n = static_cast<int>(*static_cast<const T*>(p));
        return true;
    } else {
        return false;
    }
}

template <typename T>
FormatArg MakeArg(const T& v)
{
    return FormatArg{&v, &FormatOne<T>, &AsInt<T>};
}

// A char array (a string literal or buffer) is its own text: the argument's
// address is the address of its characters.
void FormatCharArray(std::string& out, std::string& strConversion, char conv, const void* p);
bool NotAnInt(const void* p, int& n);

template <std::size_t N>
FormatArg MakeArg(const char (&v)[N])
{
    return FormatArg{v, &FormatCharArray, &NotAnInt};
}

std::string FormatArgs(std::string_view format, const FormatArg* args, std::size_t nArgs);

} // namespace strformat_detail

// Formats printf-style: flags, width, precision (also '*'), and the
// conversions d i u o x X c s f F e E g G a A p, with %% for a percent sign.
// Length modifiers (h, hh, l, ll, z, j, t, L) are accepted and ignored. Any
// argument type works: numbers, characters, strings, pointers, and classes
// with an ostream operator<<. Throws FormatError on a mismatch.
template <typename... Args>
std::string FormatString(std::string_view format, const Args&... args)
{
    using namespace strformat_detail;
    if constexpr (sizeof...(Args) == 0) {
        return FormatArgs(format, nullptr, 0);
    } else {
        const FormatArg vArgs[] = {MakeArg(args)...};
        return FormatArgs(format, vArgs, sizeof...(Args));
    }
}

#endif // KLQ_STRFORMAT_H
