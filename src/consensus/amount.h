// Amounts of coin in base units, the size of one coin, and CFeeRate, the fee
// per 1000 bytes that relay policy, the memory pool and block assembly use.
#ifndef KLQ_AMOUNT_H
#define KLQ_AMOUNT_H

#include <cstddef>
#include <cstdint>
#include <string>

// Amount in base units. Negative only as an intermediate result.
typedef int64_t CAmount;

static const CAmount COIN = 100000000;

// Fee in base units per 1000 bytes of serialized transaction.
class CFeeRate
{
private:
    CAmount nFeePerK;

public:
    CFeeRate() : nFeePerK(0) {}
    explicit CFeeRate(const CAmount& nFeePerKIn) : nFeePerK(nFeePerKIn) {}
    // The rate of a fee paid for nSize bytes; 0 for a size of 0.
    CFeeRate(const CAmount& nFeePaid, size_t nSize);

    // The fee for nSize bytes, truncated; at a positive rate never below the
    // rate itself.
    CAmount FeeForSize(size_t nSize) const;
    CAmount GetFeePerK() const { return nFeePerK; }

    friend bool operator<(const CFeeRate& a, const CFeeRate& b) { return a.nFeePerK < b.nFeePerK; }
    friend bool operator>(const CFeeRate& a, const CFeeRate& b) { return a.nFeePerK > b.nFeePerK; }
    friend bool operator==(const CFeeRate& a, const CFeeRate& b) { return a.nFeePerK == b.nFeePerK; }
    friend bool operator!=(const CFeeRate& a, const CFeeRate& b) { return a.nFeePerK != b.nFeePerK; }
    friend bool operator<=(const CFeeRate& a, const CFeeRate& b) { return a.nFeePerK <= b.nFeePerK; }
    friend bool operator>=(const CFeeRate& a, const CFeeRate& b) { return a.nFeePerK >= b.nFeePerK; }

    // "<coins>.<8 decimals> KLQ/kB".
    std::string ToString() const;
};

#endif // KLQ_AMOUNT_H
