// Start-up self-tests of the C and C++ runtime libraries, and a bounded
// string length for fixed-size NUL-padded fields.
#ifndef KLQ_SANITY_H
#define KLQ_SANITY_H

#include <cstddef>

// True when the C library's memory copy works.
bool CheckLibcSanity();

// True when character widening and narrowing, the list container and the
// out-of-range exception of the C++ library work.
bool CheckLibstdcxxSanity();

// Index of the first NUL among the first nMax characters, or nMax when there
// is none; never reads past nMax.
size_t BoundedStringLength(const char* str, size_t nMax);

#endif // KLQ_SANITY_H
