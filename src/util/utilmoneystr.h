// Coin amounts as text: the parser for options, RPC and the GUI, and the
// formatter with two to eight decimals.
#ifndef KLQ_UTILMONEYSTR_H
#define KLQ_UTILMONEYSTR_H

#include <cstdint>
#include <string>

// Amount in base units, 100,000,000 per coin. The same type as the amount
// header of the transaction model declares (an identical typedef).
typedef int64_t CAmount;

// Decimal coins with at most 10 integer digits and 8 decimals, white space
// allowed around it; empty text is 0. nRet is written only on success.
bool ParseAmountText(const char* psz, CAmount& nRet);
bool ParseAmountText(const std::string& str, CAmount& nRet);

// Whole coins, a point and 2 to 8 decimals (trailing zeros cut); "-" before a
// negative amount, "+" before a positive one when fPlus is set.
std::string FormatAmountText(CAmount n, bool fPlus = false);

#endif // KLQ_UTILMONEYSTR_H
