// The two passes after each new block: combining an address's small outputs
// into one, and MultiSend, which forwards shares of a matured reward.
#include "chain/chaintip.h"
#include "chain/main.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/logging.h"
#include "wallet/coincontrol.h"
#include "wallet/walletautosend.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

// A reward is forwarded at exactly this depth.
const int MULTISEND_DEPTH = 101;
// A coinstake output is combined only deeper than this.
const int COMBINE_MIN_COINSTAKE_DEPTH = 100;

// The threshold in base units, saturated instead of overflowing.
CAmount CombineLimit(int64_t nThresholdCoins)
{
    const CAmount nMax = std::numeric_limits<CAmount>::max();
    if (nThresholdCoins > nMax / COIN) return nMax;
    if (nThresholdCoins < -(nMax / COIN)) return -nMax;
    return nThresholdCoins * COIN;
}

} // namespace

std::vector<CAmount> MultiSendShares(CAmount nReward, const std::vector<std::pair<std::string, int>>& vEntries)
{
    std::vector<CAmount> vShares;
    for (const auto& entry : vEntries) vShares.push_back(nReward * entry.second / 100);
    return vShares;
}

bool TakeFeeFromLastRecipient(std::vector<std::pair<CScript, CAmount>>& vecSend, CAmount nFee)
{
    if (vecSend.empty() || vecSend.back().second < nFee + AUTO_SEND_FEE_MARGIN) return false;
    vecSend.back().second -= nFee + AUTO_SEND_FEE_MARGIN;
    return true;
}

void CWallet::AutoCombineDust()
{
    LOCK2(cs_main, cs_wallet);
    if (IsInitialSync() || IsLocked()) return;

    const CAmount nLimit = CombineLimit(nAutoCombineThreshold);
    for (const auto& group : ListSpendableOutputsByAddress(true, 0)) {
        CCoinControl coinControl;
        CAmount nTotal = 0;
        size_t nKept = 0;
        for (const COutput& out : group.second) {
            const CWalletTx& wtx = *out.pWalletTx;
            if (wtx.IsCoinStake() && wtx.GetConfirmationDepth() <= COMBINE_MIN_COINSTAKE_DEPTH) continue;
            const CAmount nValue = wtx.vout[out.nOutputIndex].nValue;
            if (nValue > nLimit) continue;
            coinControl.setSelectedOutpoints.insert(COutPoint(wtx.GetHash(), out.nOutputIndex));
            nTotal += nValue;
            nKept++;
        }
        if (nKept < 2) continue;

        std::vector<std::pair<CScript, CAmount>> vecSend = {{ScriptForDestination(group.first.Get()), nTotal}};
        CReserveKey keyChange(this);
        CAmount nFee = 0;
        std::string strFailReason;
        {
            CWalletTx wtxEstimate;
            CreateTransaction(vecSend, wtxEstimate, keyChange, nFee, strFailReason, &coinControl, COINS_ANY, false, 0);
        }
        vecSend[0].second = nTotal - nFee - AUTO_SEND_FEE_MARGIN;

        CWalletTx wtx;
        if (!CreateTransaction(vecSend, wtx, keyChange, nFee, strFailReason, &coinControl, COINS_ANY, false, 0)) {
            LogFormatted("AutoCombineDust createtransaction failed, reason: %s\n", strFailReason);
            continue;
        }
        if (!CommitTransaction(wtx, keyChange, "tx")) {
            LogFormatted("AutoCombineDust transaction commit failed\n");
            continue;
        }
        LogFormatted("AutoCombineDust sent transaction\n");
    }
}

bool CWallet::MultiSend()
{
    LOCK2(cs_main, cs_wallet);
    if (IsInitialSync() || IsLocked()) return false;
    if (chainActive.Height() <= nMultiSendLastHeight) {
        LogFormatted("Multisend: lastmultisendheight is higher than current best height\n");
        return false;
    }

    std::vector<COutput> vCoins;
    ListSpendableOutputs(vCoins, true, nullptr, false, COINS_ANY, false);
    if (vCoins.empty()) return true;
    // A switch on with no recipients: nothing to send, no fee to take.
    if (vMultiSendEntries.empty()) return false;

    int nStakeSends = 0, nMasternodeSends = 0;
    // A reward is the whole transaction's gain: one send per transaction,
    // also when a split coinstake has two outputs at the same depth.
    std::set<uint256> setForwarded;
    for (const COutput& out : vCoins) {
        const CWalletTx& wtx = *out.pWalletTx;
        if (wtx.GetConfirmationDepth() != MULTISEND_DEPTH) continue;
        const COutPoint outpoint(wtx.GetHash(), out.nOutputIndex);
        bool fMasternodeReward = false;
        if (fMultiSendOnMasternodeReward && outpoint.IsMasternodePaymentOutput(wtx))
            fMasternodeReward = true;
        else if (!(fMultiSendOnStake && wtx.IsCoinStake()))
            continue;
        if (setForwarded.count(wtx.GetHash())) continue;

        CTxDestination destOwn;
        if (!DestinationFromScript(wtx.vout[out.nOutputIndex].scriptPubKey, destOwn)) {
            LogFormatted("Multisend: failed to extract destination\n");
            continue;
        }
        const std::string strOwn = CGorvaneAddress(destOwn).ToString();
        for (const std::string& strDisabled : vMultiSendDisabledAddresses)
            if (strDisabled == strOwn) {
                LogFormatted("Multisend: disabled address preventing multisend\n");
                return false;
            }

        CCoinControl coinControl;
        coinControl.setSelectedOutpoints.insert(outpoint);
        coinControl.destCustomChange = destOwn;
        const CAmount nReward = wtx.GetCredit(MINE_SPENDABLE) - wtx.GetDebit(MINE_SPENDABLE);
        const std::vector<CAmount> vShares = MultiSendShares(nReward, vMultiSendEntries);
        std::vector<std::pair<CScript, CAmount>> vecSend;
        for (size_t i = 0; i < vShares.size(); i++)
            vecSend.emplace_back(ScriptForDestination(CGorvaneAddress(vMultiSendEntries[i].first).Get()), vShares[i]);

        CReserveKey keyChange(this);
        CAmount nFee = 0;
        std::string strFailReason;
        {
            CWalletTx wtxEstimate;
            CreateTransaction(vecSend, wtxEstimate, keyChange, nFee, strFailReason, &coinControl, COINS_ANY, false, 0);
        }
        if (!TakeFeeFromLastRecipient(vecSend, nFee)) {
            LogFormatted("%s: fee of %d is too large to insert into last output\n", "MultiSend", nFee + AUTO_SEND_FEE_MARGIN);
            return false;
        }

        CWalletTx wtxSend;
        if (!CreateTransaction(vecSend, wtxSend, keyChange, nFee, strFailReason, &coinControl, COINS_ANY, false, 0)) {
            LogFormatted("MultiSend createtransaction failed\n");
            return false;
        }
        if (!CommitTransaction(wtxSend, keyChange, "tx")) {
            LogFormatted("MultiSend transaction commit failed\n");
            return false;
        }

        fMultiSendNotifyPending = true;
        nMultiSendLastHeight = chainActive.Height();
        if (!CWalletDB(strWalletFileName).WriteMSettings(fMultiSendOnStake, fMultiSendOnMasternodeReward,
                                                         nMultiSendLastHeight))
            LogFormatted("Failed to write MultiSend setting to DB\n");
        LogFormatted("MultiSend successfully sent\n");
        setForwarded.insert(wtx.GetHash());

        if (fMasternodeReward) {
            nMasternodeSends++;
            if (nStakeSends > 0 || !fMultiSendOnStake) return true;
        } else {
            nStakeSends++;
            if (nMasternodeSends > 0 || !fMultiSendOnMasternodeReward) return true;
        }
    }
    return true;
}
