// Runtime library self-tests run before the node starts.
#include "util/sanity.h"

#include <cstdint>
#include <cstring>
#include <list>
#include <locale>
#include <stdexcept>
#include <string>

bool CheckLibcSanity()
{
    // 1,025 elements: not a whole number of large copy blocks. The copy goes
    // through a volatile pointer so that it is the library's routine that runs.
    static const size_t nCount = 1025;
    uint32_t vSrc[nCount];
    uint32_t vDst[nCount] = {};
    for (size_t i = 0; i < nCount; ++i)
        vSrc[i] = static_cast<uint32_t>(i);
    void* (*volatile fnCopy)(void*, const void*, size_t) = std::memcpy;
    fnCopy(vDst, vSrc, sizeof(vSrc));
    for (size_t i = 0; i < nCount; ++i)
        if (vDst[i] != i) return false;
    return true;
}

static bool SanityTestWiden()
{
    const std::ctype<char>& ct = std::use_facet<std::ctype<char>>(std::locale());
    return ct.narrow(ct.widen('a'), 'b') == 'a';
}

static bool SanityTestList()
{
    std::list<unsigned int> lst;
    for (unsigned int i = 1; i <= 100; ++i)
        lst.push_back(i);
    if (lst.size() != 100) return false;
    while (!lst.empty()) {
        if (lst.back() != lst.size()) return false;
        lst.pop_back();
    }
    return true;
}

static bool SanityTestOutOfRange()
{
    // The string bounds check raises "basic_string::at: __n (which is 1) >=
    // this->size() (which is 0)"; only an out-of-range handler may catch it.
    volatile size_t nIndex = 1;
    try {
        const std::string str;
        (void)str.at(nIndex);
    } catch (const std::out_of_range&) {
        return true;
    } catch (...) {
    }
    return false;
}

bool CheckLibstdcxxSanity()
{
    return SanityTestWiden() && SanityTestList() && SanityTestOutOfRange();
}

size_t BoundedStringLength(const char* str, size_t nMax)
{
    const void* p = std::memchr(str, '\0', nMax);
    return p ? static_cast<size_t>(static_cast<const char*>(p) - str) : nMax;
}
