// Fee-rate arithmetic and text.
#include "consensus/amount.h"

#include "util/strformat.h"

// Products wrap in 64 bits and the divisions are unsigned, as every node
// computes them; callers never pass a negative fee or rate.
CFeeRate::CFeeRate(const CAmount& nFeePaid, size_t nSize)
{
    if (nSize > 0)
        nFeePerK = static_cast<CAmount>(static_cast<uint64_t>(nFeePaid) * 1000 / static_cast<uint64_t>(nSize));
    else
        nFeePerK = 0;
}

CAmount CFeeRate::FeeForSize(size_t nSize) const
{
    CAmount nFee = static_cast<CAmount>(static_cast<uint64_t>(nFeePerK) * static_cast<uint64_t>(nSize) / 1000);
    if (nFee == 0 && nFeePerK > 0)
        nFee = nFeePerK;
    return nFee;
}

std::string CFeeRate::ToString() const
{
    return FormatString("%d.%08d KLQ/kB", nFeePerK / COIN, nFeePerK % COIN);
}
