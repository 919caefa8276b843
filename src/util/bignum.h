// A big number held in an OpenSSL BIGNUM. Copies are deep (BN_copy) and
// every number is wiped when released, so vectors of them copy each element
// when they grow and leave no value behind in freed memory.
#ifndef KLQ_BIGNUM_H
#define KLQ_BIGNUM_H

#include <openssl/bn.h>

#include <cstdint>
#include <stdexcept>
#include <string>

class bignum_error : public std::runtime_error
{
public:
    explicit bignum_error(const std::string& str) : std::runtime_error(str) {}
};

class CBigNum
{
private:
    BIGNUM* pbn;

    static BIGNUM* NewOrThrow()
    {
        BIGNUM* p = BN_new();
        if (p == nullptr) throw bignum_error("CBigNum::CBigNum() : BN_new failed");
        return p;
    }

public:
    CBigNum() : pbn(NewOrThrow()) {}
    explicit CBigNum(uint64_t n) : pbn(NewOrThrow())
    {
        if (!BN_set_word(pbn, n)) {
            BN_clear_free(pbn);
            throw bignum_error("CBigNum::CBigNum(uint64_t) : BN_set_word failed");
        }
    }
    CBigNum(const CBigNum& b) : pbn(NewOrThrow())
    {
        if (!BN_copy(pbn, b.pbn)) {
            BN_clear_free(pbn);
            throw bignum_error("CBigNum::CBigNum(const CBigNum&) : BN_copy failed");
        }
    }
    CBigNum& operator=(const CBigNum& b)
    {
        if (!BN_copy(pbn, b.pbn)) throw bignum_error("CBigNum::operator= : BN_copy failed");
        return *this;
    }
    ~CBigNum() { BN_clear_free(pbn); }

    // The value when it fits 64 bits, else all ones.
    uint64_t GetUint64() const { return BN_get_word(pbn); }
    const BIGNUM* get() const { return pbn; }
    BIGNUM* get() { return pbn; }

    friend bool operator==(const CBigNum& a, const CBigNum& b) { return BN_cmp(a.pbn, b.pbn) == 0; }
    friend bool operator!=(const CBigNum& a, const CBigNum& b) { return BN_cmp(a.pbn, b.pbn) != 0; }
};

#endif // KLQ_BIGNUM_H
