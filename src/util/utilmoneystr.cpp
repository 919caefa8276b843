// Coin amount text: parsing and formatting.
#include "util/utilmoneystr.h"

#include "util/strformat.h"
#include "util/utilstrencodings.h"

namespace {

const int64_t UNITS_PER_COIN = 100000000;

} // namespace

bool ParseAmountText(const char* p, CAmount& nRet)
{
    while (IsSpaceClassic(*p))
        ++p;
    int64_t nWhole = 0;
    int nWholeDigits = 0;
    for (; *p && *p != '.' && !IsSpaceClassic(*p); ++p) {
        if (!IsDigitClassic(*p)) return false;
        if (++nWholeDigits > 10) return false; // more than 10 digits, leading zeros included
        nWhole = nWhole * 10 + (*p - '0');
    }
    int64_t nUnits = 0;
    if (*p == '.') {
        ++p;
        for (int64_t nMult = UNITS_PER_COIN / 10; nMult > 0 && IsDigitClassic(*p); nMult /= 10, ++p)
            nUnits += nMult * (*p - '0');
    }
    while (IsSpaceClassic(*p))
        ++p;
    if (*p) return false;
    nRet = nWhole * UNITS_PER_COIN + nUnits;
    return true;
}

bool ParseAmountText(const std::string& str, CAmount& nRet)
{
    if (str.find('\0') != std::string::npos) return false;
    return ParseAmountText(str.c_str(), nRet);
}

std::string FormatAmountText(CAmount n, bool fPlus)
{
    // The magnitude is taken as unsigned so that the most negative amount
    // does not overflow.
    const uint64_t nAbs = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    std::string str = FormatString("%d.%08d", nAbs / UNITS_PER_COIN, nAbs % UNITS_PER_COIN);

    // Cut trailing zeros, keeping at least two decimals.
    size_t nTrim = 0;
    for (size_t i = str.size() - 1; str[i] == '0' && IsDigitClassic(str[i - 2]); --i)
        ++nTrim;
    str.erase(str.size() - nTrim);

    if (n < 0)
        str.insert(0, 1, '-');
    else if (fPlus && n > 0)
        str.insert(0, 1, '+');
    return str;
}
