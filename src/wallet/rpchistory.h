// The JSON entries in which the listing commands describe wallet
// transactions, and the window of the transaction listing.
#ifndef KLQ_WALLET_RPCHISTORY_H
#define KLQ_WALLET_RPCHISTORY_H

#include "wallet/ismine.h"

#include <univalue.h>

#include <cstdint>
#include <string>

class CTransaction;
class CWalletTx;

// Throws std::runtime_error when an output or the sum of the outputs lies
// outside the money range, so that no amount derived from them wraps.
void CheckOutputsInRange(const CTransaction& tx);

// Adds the fields that describe the whole transaction: confirmations, its
// block, id, conflicts, times and its value map (names taken as they are,
// so a key may repeat an earlier field). cs_main and cs_wallet held.
void AddWalletTxFields(const CWalletTx& wtx, UniValue& entry);
// Appends the transaction's send entries, then its receive entries (these
// only at nMinDepth or deeper), of strAccount or of every account for "*";
// with fLong each carries the fields of AddWalletTxFields. cs_main and
// cs_wallet held.
void AppendWalletTxEntries(const CWalletTx& wtx, const std::string& strAccount, int nMinDepth, bool fLong,
                           UniValue& ret, const IsMineFilter& filter);

// The part of n entries (newest first) that skips nFrom and keeps up to
// nCount: its first position and its length. Never beyond n, whatever the
// two numbers.
struct CListingWindow {
    int64_t nStart;
    int64_t nLength;
};
CListingWindow ComputeListingWindow(int64_t n, int64_t nCount, int64_t nFrom);

#endif // KLQ_WALLET_RPCHISTORY_H
