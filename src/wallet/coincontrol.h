// The user's coin-control choices for one transaction: the outputs picked by
// hand, whether others may join them, where change goes, and the split of
// each payment into equal outputs.
#ifndef KLQ_WALLET_COINCONTROL_H
#define KLQ_WALLET_COINCONTROL_H

#include "consensus/transaction.h"
#include "script/standard.h"

#include <set>

class CCoinControl
{
public:
    // Change goes here when it is a key id or script id, else to a fresh
    // pool key.
    CTxDestination destCustomChange;
    // With outputs selected and this false, only the selected ones are
    // listed and spent.
    bool fAllowUnselectedInputs;
    std::set<COutPoint> setSelectedOutpoints;
    // Pay each recipient in nSplitBlock outputs to its script.
    bool fSplitBlock;
    int nSplitBlock;

    CCoinControl() { SetNull(); }

    void SetNull()
    {
        destCustomChange = CNoDestination();
        fAllowUnselectedInputs = false;
        setSelectedOutpoints.clear();
        fSplitBlock = false;
        nSplitBlock = 1;
    }

    bool HasSelected() const { return !setSelectedOutpoints.empty(); }
    bool IsSelected(const COutPoint& outpoint) const { return setSelectedOutpoints.count(outpoint) != 0; }
};

#endif // KLQ_WALLET_COINCONTROL_H
