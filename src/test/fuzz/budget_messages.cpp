// Fuzz target: the network forms of budget objects. The first byte picks a
// proposal, a proposal vote, a finalized budget or a finalized-budget vote;
// the rest is its payload. Nothing may crash; what reads back has names and
// URLs within their limits and at most 100 payout lines, and writes back to
// the bytes it was read from.
#include "masternode/budgetobjects.h"
#include "test/fuzz/fuzz_scratch.h"
#include "util/streams.h"
#include "util/version.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

template <typename T>
void ReadAndWriteBack(const uint8_t* data, size_t size, const std::function<void(const T&)>& check)
{
    CDataStream ss(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, SERTYPE_NETWORK,
                   NODE_PROTOCOL_VERSION);
    T obj;
    try {
        ss >> obj;
    } catch (const std::ios_base::failure&) {
        return;
    }
    check(obj);
    obj.GetHash();
    CDataStream out(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    out << obj;
    const size_t nRead = size - ss.size();
    Require(out.size() == nRead && std::equal(out.begin(), out.end(), reinterpret_cast<const char*>(data)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t nKind = data[0] % 4;
    data++;
    size--;
    if (nKind == 0) {
        ReadAndWriteBack<CBudgetProposalBroadcast>(data, size, [](const CBudgetProposalBroadcast& p) {
            Require(p.strName.size() <= BUDGET_NAME_MAX_LENGTH && p.strUrl.size() <= BUDGET_URL_MAX_LENGTH);
        });
    } else if (nKind == 1) {
        ReadAndWriteBack<CBudgetVote>(data, size, [](const CBudgetVote& v) { v.GetSignedText(); });
    } else if (nKind == 2) {
        ReadAndWriteBack<CFinalizedBudgetBroadcast>(data, size, [](const CFinalizedBudgetBroadcast& b) {
            Require(b.strName.size() <= BUDGET_NAME_MAX_LENGTH &&
                    b.vecBudgetPayments.size() <= BUDGET_MAX_PAYOUT_LINES);
            b.GetBlockEnd();
            b.GetTotalPayout();
        });
    } else {
        ReadAndWriteBack<CFinalizedBudgetVote>(data, size, [](const CFinalizedBudgetVote& v) { v.GetSignedText(); });
    }
    return 0;
}
