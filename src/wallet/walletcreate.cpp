// Transaction creation and commitment: funding a list of payments from the
// wallet's coins with change and a fee that meets the policy, signing, and
// handing the stored transaction to the pool and the peers; and the budget
// collateral transaction.
#include "wallet/wallet.h"

#include "chain/blockreward.h"
#include "chain/main.h"
#include "chain/txcheck.h"
#include "chain/txmempool.h"
#include "consensus/chainparams.h"
#include "script/sign.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/uiinterface.h"
#include "util/version.h"
#include "wallet/coincontrol.h"

#include <algorithm>
#include <memory>
#include <variant>

// An instant send pays at least this fee (a hundredth of a coin).
static const CAmount MIN_INSTANT_SEND_FEE = 1000000;
// Largest transaction that may go without a fee.
static const unsigned int MAX_FREE_TRANSACTION_CREATE_SIZE = 1000;
// Priority a free transaction needs while the pool has no estimate.
static const double FREE_PRIORITY_WITHOUT_ESTIMATE = 576000000.0;
// What the budget collateral burns.
static const CAmount BUDGET_COLLATERAL_FEE = 50 * COIN;

namespace {

// The payees' outputs: one per recipient, dust refused, with a coin control
// that does not split; otherwise nSplitBlock equal parts per recipient (one
// without a coin control or for a count below 1), the remainder on the last
// part, no dust test.
bool BuildPayeeOutputs(const std::vector<std::pair<CScript, CAmount>>& vecSend, const CCoinControl* coinControl,
                       CMutableTransaction& txNew, std::string& strFailReason)
{
    if (coinControl != nullptr && !coinControl->fSplitBlock) {
        for (const auto& recipient : vecSend) {
            const CTxOut txout(recipient.second, recipient.first);
            if (txout.IsDust(minRelayFeeRate)) {
                strFailReason = TranslateString("Transaction amount too small");
                return false;
            }
            txNew.vout.push_back(txout);
        }
        return true;
    }
    // A count below 1 counts as 1: each recipient always gets its amount,
    // which would otherwise go to the fee.
    const int nSplit = coinControl != nullptr ? std::max(coinControl->nSplitBlock, 1) : 1;
    for (const auto& recipient : vecSend)
        for (int i = 0; i < nSplit; i++) {
            CAmount nValue = recipient.second / nSplit;
            if (i == nSplit - 1) nValue += recipient.second % nSplit;
            txNew.vout.emplace_back(nValue, recipient.first);
        }
    return true;
}

std::string SelectionFailureText(AvailableCoinsType nCoinType, bool fUseIX, const std::string& strGiven)
{
    std::string strReason = strGiven;
    if (nCoinType == COINS_ANY)
        strReason = TranslateString("Insufficient funds.");
    else if (nCoinType == COINS_NOT_COLLATERAL)
        strReason = TranslateString("Unable to locate enough funds for this transaction that are not equal 50000 KLQ.");
    if (fUseIX)
        strReason += " " + TranslateString("VelorTX requires inputs with at least 6 confirmations, you might need to "
                                           "wait a few minutes and try again.");
    return strReason;
}

} // namespace

bool CWallet::CreateTransaction(const std::vector<std::pair<CScript, CAmount>>& vecSend, CWalletTx& wtxNew,
                                CReserveKey& reservekey, CAmount& nFeeRet, std::string& strFailReason,
                                const CCoinControl* coinControl, AvailableCoinsType nCoinType, bool fUseIX,
                                CAmount nFeePay)
{
    if (fUseIX && nFeePay < MIN_INSTANT_SEND_FEE) nFeePay = MIN_INSTANT_SEND_FEE;

    CAmount nValue = 0;
    for (const auto& recipient : vecSend) {
        if (recipient.second < 0) {
            strFailReason = TranslateString("Transaction amounts must be positive");
            return false;
        }
        nValue += recipient.second;
        // No wallet holds more than the money range; stopping here also keeps
        // the sum from overflowing.
        if (!AmountInRange(nValue)) {
            strFailReason = TranslateString("Insufficient funds.");
            return false;
        }
    }
    if (vecSend.empty()) {
        strFailReason = TranslateString("Transaction amounts must be positive");
        return false;
    }

    wtxNew.fTimeReceivedIsTxTime = true;
    wtxNew.BindWallet(this);
    CMutableTransaction txNew;

    LOCK2(cs_main, cs_wallet);
    nFeeRet = nFeePay > 0 ? nFeePay : 0;
    // Each round that does not end raises the fee to what the last round's
    // size needs; a size can only grow up to the size limit, so the rounds
    // end.
    while (true) {
        txNew.vin.clear();
        txNew.vout.clear();
        wtxNew.fFromMe = true;
        if (!AmountInRange(nValue + nFeeRet)) {
            strFailReason = SelectionFailureText(nCoinType, fUseIX, strFailReason);
            return false;
        }
        const CAmount nTotalValue = nValue + nFeeRet;

        if (!BuildPayeeOutputs(vecSend, coinControl, txNew, strFailReason)) return false;

        CoinSet setCoins;
        CAmount nValueIn = 0;
        if (!SelectCoins(nTotalValue, setCoins, nValueIn, coinControl, nCoinType, fUseIX)) {
            strFailReason = SelectionFailureText(nCoinType, fUseIX, strFailReason);
            return false;
        }

        double dPriority = 0;
        for (const CSelectedCoin& coin : setCoins) {
            const int nDepth = coin.first->GetConfirmationDepth(true);
            dPriority += static_cast<double>(coin.first->vout[coin.second].nValue) * (nDepth == 0 ? 0 : nDepth + 1);
        }

        CAmount nChange = nValueIn - nValue - nFeeRet;
        if (nChange > 0) {
            CScript scriptChange;
            if (coinControl != nullptr && !std::holds_alternative<CNoDestination>(coinControl->destCustomChange)) {
                scriptChange = ScriptForDestination(coinControl->destCustomChange);
            } else {
                CPubKey vchPubKey;
                if (!reservekey.GetReservedKey(vchPubKey)) {
                    strFailReason = TranslateString("Keypool ran out, please call keypoolrefill first");
                    return false;
                }
                scriptChange = ScriptForDestination(vchPubKey.GetID());
            }
            const CTxOut txoutChange(nChange, scriptChange);
            if (txoutChange.IsDust(minRelayFeeRate)) {
                nFeeRet += nChange;
                nChange = 0;
                reservekey.ReleaseKey();
            } else {
                const int nPosition = GetRandomIntBelow(static_cast<int>(txNew.vout.size()) + 1);
                txNew.vout.insert(txNew.vout.begin() + nPosition, txoutChange);
            }
        } else {
            reservekey.ReleaseKey();
        }

        for (const CSelectedCoin& coin : setCoins)
            txNew.vin.emplace_back(coin.first->GetHash(), coin.second);

        unsigned int nIn = 0;
        for (const CSelectedCoin& coin : setCoins)
            if (!SignSignature(*this, *coin.first, txNew, nIn++)) {
                strFailReason = TranslateString("Signing transaction failed");
                return false;
            }

        *static_cast<CTransaction*>(&wtxNew) = CTransaction(txNew);

        const unsigned int nBytes = static_cast<unsigned int>(
            ::GetSerializeSize(*static_cast<const CTransaction*>(&wtxNew), SERTYPE_NETWORK, NODE_PROTOCOL_VERSION));
        if (nBytes >= MAX_STANDARD_TX_SIZE) {
            strFailReason = TranslateString("Transaction too large");
            return false;
        }
        dPriority = wtxNew.ComputePriorityFromInputs(dPriority, nBytes);

        if (fSendFreeTransactions && nBytes <= MAX_FREE_TRANSACTION_CREATE_SIZE) {
            const double dPriorityNeeded = mempool.EstimatePriority(nTxConfirmTarget);
            if (dPriorityNeeded <= 0 && dPriority > FREE_PRIORITY_WITHOUT_ESTIMATE) break;
            if (dPriorityNeeded > 0 && dPriority >= dPriorityNeeded) break;
        }

        const CAmount nFeeNeeded = std::max(nFeePay, ComputeMinimumFee(nBytes, nTxConfirmTarget, mempool));
        if (nFeeNeeded < minRelayFeeRate.FeeForSize(nBytes)) {
            strFailReason = TranslateString("Transaction too large for fee policy");
            return false;
        }
        if (nFeeRet >= nFeeNeeded) break;
        nFeeRet = nFeeNeeded;
    }
    return true;
}

bool CWallet::CreateTransaction(const CScript& scriptPubKey, CAmount nValue, CWalletTx& wtxNew,
                                CReserveKey& reservekey, CAmount& nFeeRet, std::string& strFailReason,
                                const CCoinControl* coinControl, AvailableCoinsType nCoinType, bool fUseIX,
                                CAmount nFeePay)
{
    const std::vector<std::pair<CScript, CAmount>> vecSend{{scriptPubKey, nValue}};
    return CreateTransaction(vecSend, wtxNew, reservekey, nFeeRet, strFailReason, coinControl, nCoinType, fUseIX,
                             nFeePay);
}

// Takes back a record AddToWallet put into memory but could not store: kept,
// it would be offered to the pool again and relayed, and be gone after a
// restart.
void CWallet::ForgetUnstoredTx(const uint256& hash)
{
    const auto it = mapWallet.find(hash);
    if (it == mapWallet.end()) return;
    for (const CTxIn& txin : it->second.vin) {
        auto range = mapOutpointSpends.equal_range(txin.prevout);
        for (auto spend = range.first; spend != range.second;)
            spend = spend->second == hash ? mapOutpointSpends.erase(spend) : std::next(spend);
    }
    mapWallet.erase(it);
}

bool CWallet::CommitTransaction(CWalletTx& wtxNew, CReserveKey& reservekey, const std::string& strCommand)
{
    LOCK2(cs_main, cs_wallet);
    LogFormatted("CommitTransaction:\n%s", wtxNew.ToString());
    {
        // Held open over the updates below, so that the file is not flushed
        // and closed between them.
        std::unique_ptr<CWalletDB> pwalletdb;
        if (fUseWalletFile) pwalletdb = std::make_unique<CWalletDB>(strWalletFileName, "r");

        reservekey.CommitKey();
        const uint256 hash = wtxNew.GetHash();
        if (!AddToWallet(wtxNew)) {
            ForgetUnstoredTx(hash);
            LogFormatted("CommitTransaction() : Error: the transaction could not be stored\n");
            return false;
        }

        std::set<uint256> setUpdated;
        for (const CTxIn& txin : wtxNew.vin) {
            if (!setUpdated.insert(txin.prevout.hash).second) continue;
            const auto it = mapWallet.find(txin.prevout.hash);
            if (it == mapWallet.end()) continue;
            it->second.BindWallet(this);
            TransactionChanged(this, txin.prevout.hash, CT_UPDATED);
        }
    }

    mapRequestCounts[wtxNew.GetHash()] = 0;

    {
        LOCK(mempool.cs);
        if (!wtxNew.AcceptToMemoryPool(false, true, false)) {
            LogFormatted("CommitTransaction() : Error: Transaction not valid\n");
            return false;
        }
    }
    wtxNew.Relay(strCommand);
    return true;
}

bool CWallet::GetBudgetSystemCollateralTX(CWalletTx& tx, const uint256& hash, bool fUseIX)
{
    CReserveKey reservekey(this);
    const CScript scriptBurn = CScript() << OP_RETURN << std::vector<unsigned char>(hash.begin(), hash.end());
    CAmount nFeeRet = 0;
    std::string strFail;
    if (!CreateTransaction(scriptBurn, BUDGET_COLLATERAL_FEE, tx, reservekey, nFeeRet, strFail, nullptr, COINS_ANY,
                           fUseIX, 0)) {
        LogFormatted("GetBudgetSystemCollateralTX: Error - %s\n", strFail);
        return false;
    }
    return true;
}

bool CWallet::GetBudgetSystemCollateralTX(CTransaction& tx, const uint256& hash, bool fUseIX)
{
    CWalletTx wtx;
    if (!GetBudgetSystemCollateralTX(wtx, hash, fUseIX)) return false;
    tx = wtx;
    return true;
}
