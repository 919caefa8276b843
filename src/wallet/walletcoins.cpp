// Spendable outputs and coin selection: the listing of the wallet's outputs
// that may be spent, the outputs locked by the user, the choice of coins for
// a target amount, and the masternode collateral search.
#include "wallet/wallet.h"

#include "chain/main.h"
#include "chain/txcheck.h"
#include "masternode/signer.h"
#include "script/base58.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/utilmoneystr.h"
#include "wallet/coincontrol.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <variant>

// Coins below the target plus this much (a hundredth of a coin) are the
// small ones a subset of which may pay the target.
static const CAmount MIN_CHANGE = 1000000;

std::string COutput::ToString() const
{
    return FormatString("COutput(%s, %d, %d) [%s]", pWalletTx->GetHash().ToString(), nOutputIndex, nDepth,
                        FormatAmountText(pWalletTx->vout[nOutputIndex].nValue));
}

void CWallet::ListSpendableOutputs(std::vector<COutput>& vCoins, bool fOnlyConfirmed, const CCoinControl* coinControl,
                                   bool fIncludeZeroValue, AvailableCoinsType nCoinType, bool fUseIX) const
{
    vCoins.clear();
    LOCK2(cs_main, cs_wallet);
    const bool fOnlySelected = coinControl != nullptr && coinControl->HasSelected() &&
                               !coinControl->fAllowUnselectedInputs;
    for (const auto& item : mapWallet) {
        const uint256& wtxid = item.first;
        const CWalletTx& wtx = item.second;
        if (!IsTxFinalForNextBlock(wtx, -1)) continue;
        if (fOnlyConfirmed && !wtx.IsTrusted()) continue;
        if ((wtx.IsCoinBase() || wtx.IsCoinStake()) && wtx.GetBlocksUntilMature() > 0) continue;
        const int nDepth = wtx.GetConfirmationDepth(false);
        if (fUseIX && nDepth < 6) continue;
        // A transaction neither confirmed nor in the pool has depth -1 and
        // stays listed; one reported at depth 0 must really be in the pool.
        if (nDepth == 0 && !wtx.InMempool()) continue;

        for (unsigned int i = 0; i < wtx.vout.size(); i++) {
            const CTxOut& txout = wtx.vout[i];
            if (nCoinType == COINS_COLLATERAL_ONLY && txout.nValue != MASTERNODE_COLLATERAL) continue;
            const IsMineType mine = IsMine(txout);
            if (mine < MINE_MULTISIG) continue;
            if (IsSpent(wtxid, i)) continue;
            if (nCoinType != COINS_COLLATERAL_ONLY && IsLockedCoin(wtxid, i)) continue;
            if (txout.nValue <= 0 && !fIncludeZeroValue) continue;
            if (fOnlySelected && !coinControl->IsSelected(COutPoint(wtxid, i))) continue;
            vCoins.emplace_back(&wtx, static_cast<int>(i), nDepth, (mine & (MINE_MULTISIG | MINE_SPENDABLE)) != 0);
        }
    }
}

std::map<CGorvaneAddress, std::vector<COutput>> CWallet::ListSpendableOutputsByAddress(bool fOnlyConfirmed,
                                                                                       CAmount nMaxValue) const
{
    std::vector<COutput> vCoins;
    ListSpendableOutputs(vCoins, fOnlyConfirmed, nullptr, false, COINS_ANY, false);
    std::map<CGorvaneAddress, std::vector<COutput>> mapCoins;
    for (const COutput& out : vCoins) {
        const CTxOut& txout = out.pWalletTx->vout[out.nOutputIndex];
        if (nMaxValue > 0 && txout.nValue > nMaxValue) continue;
        CTxDestination dest;
        if (!DestinationFromScript(txout.scriptPubKey, dest)) continue;
        mapCoins[CGorvaneAddress(dest)].push_back(out);
    }
    return mapCoins;
}

//
// Coin selection.
//

void SearchBestSubsetSeeded(const std::vector<std::pair<CAmount, CSelectedCoin>>& vValue, CAmount nTotalLower,
                            CAmount nTargetValue, std::vector<char>& vfBest, CAmount& nBest, uint32_t& nZ,
                            uint32_t& nW)
{
    vfBest.assign(vValue.size(), true);
    nBest = nTotalLower;
    // Local copies of the generator's words: one bit per element of the
    // first pass is drawn, far too often for shared state.
    uint32_t z = nZ, w = nW;
    std::vector<char> vfIncluded(vValue.size());
    for (int nRep = 0; nRep < 1000 && nBest != nTargetValue; nRep++) {
        std::fill(vfIncluded.begin(), vfIncluded.end(), false);
        CAmount nTotal = 0;
        bool fReachedTarget = false;
        for (int nPass = 0; nPass < 2 && !fReachedTarget; nPass++) {
            for (size_t i = 0; i < vValue.size(); i++) {
                bool fTake;
                if (nPass == 0) {
                    z = 36969 * (z & 0xFFFF) + (z >> 16);
                    w = 18000 * (w & 0xFFFF) + (w >> 16);
                    fTake = (z & 1) != 0;
                } else {
                    fTake = !vfIncluded[i];
                }
                if (!fTake) continue;
                nTotal += vValue[i].first;
                vfIncluded[i] = true;
                if (nTotal >= nTargetValue) {
                    fReachedTarget = true;
                    if (nTotal < nBest) {
                        nBest = nTotal;
                        vfBest = vfIncluded;
                    }
                    nTotal -= vValue[i].first;
                    vfIncluded[i] = false;
                }
            }
        }
    }
    nZ = z;
    nW = w;
}

void SearchBestSubset(const std::vector<std::pair<CAmount, CSelectedCoin>>& vValue, CAmount nTotalLower,
                      CAmount nTargetValue, std::vector<char>& vfBest, CAmount& nBest)
{
    SeedFastRandom(false);
    uint32_t z = nFastRandZ.load(), w = nFastRandW.load();
    SearchBestSubsetSeeded(vValue, nTotalLower, nTargetValue, vfBest, nBest, z, w);
    nFastRandZ = z;
    nFastRandW = w;
}

bool CWallet::SelectCoinsMinConf(CAmount nTargetValue, int nConfMine, int nConfTheirs, std::vector<COutput> vCoins,
                                 CoinSet& setCoinsRet, CAmount& nValueRet) const
{
    setCoinsRet.clear();
    nValueRet = 0;

    // The smallest coin at least the target plus MIN_CHANGE.
    CAmount nLowestLarger = std::numeric_limits<CAmount>::max();
    CSelectedCoin coinLowestLarger(nullptr, 0);

    for (size_t p = 1; p < vCoins.size(); p++)
        std::swap(vCoins[p], vCoins[GetRandomIntBelow(static_cast<int>(p + 1))]);

    std::vector<std::pair<CAmount, CSelectedCoin>> vValue;
    CAmount nTotalLower = 0;
    for (int nPass = 0;; nPass++) {
        if (fDebug) LogForCategory("selectcoins", "tryDenom: %d\n", nPass);
        vValue.clear();
        nTotalLower = 0;
        for (const COutput& output : vCoins) {
            if (!output.fSpendable) continue;
            const CWalletTx* pcoin = output.pWalletTx;
            if (output.nDepth < (pcoin->IsFromMe(MINE_ALL) ? nConfMine : nConfTheirs)) continue;

            const CAmount n = pcoin->vout[output.nOutputIndex].nValue;
            const CSelectedCoin coin(pcoin, static_cast<unsigned int>(output.nOutputIndex));
            if (n == nTargetValue) {
                setCoinsRet.insert(coin);
                nValueRet = n;
                return true;
            }
            if (n < nTargetValue + MIN_CHANGE) {
                vValue.emplace_back(n, coin);
                nTotalLower += n;
            } else if (n < nLowestLarger) {
                nLowestLarger = n;
                coinLowestLarger = coin;
            }
        }

        if (nTotalLower == nTargetValue) {
            for (const auto& value : vValue) {
                setCoinsRet.insert(value.second);
                nValueRet += value.first;
            }
            return true;
        }
        if (nTotalLower >= nTargetValue) break;
        if (coinLowestLarger.first != nullptr) {
            setCoinsRet.insert(coinLowestLarger);
            nValueRet = nLowestLarger;
            return true;
        }
        if (nPass == 1) return false;
    }

    std::sort(vValue.begin(), vValue.end(),
              [](const std::pair<CAmount, CSelectedCoin>& a, const std::pair<CAmount, CSelectedCoin>& b) {
                  return a.first > b.first;
              });
    std::vector<char> vfBest;
    CAmount nBest;
    SearchBestSubset(vValue, nTotalLower, nTargetValue, vfBest, nBest);
    if (nBest != nTargetValue && nTotalLower >= nTargetValue + MIN_CHANGE)
        SearchBestSubset(vValue, nTotalLower, nTargetValue + MIN_CHANGE, vfBest, nBest);

    if (coinLowestLarger.first != nullptr &&
        ((nBest != nTargetValue && nBest < nTargetValue + MIN_CHANGE) || nLowestLarger <= nBest)) {
        setCoinsRet.insert(coinLowestLarger);
        nValueRet = nLowestLarger;
        return true;
    }

    std::string strValues;
    for (size_t i = 0; i < vValue.size(); i++) {
        if (!vfBest[i]) continue;
        setCoinsRet.insert(vValue[i].second);
        nValueRet += vValue[i].first;
        strValues += FormatAmountText(vValue[i].first) + " ";
    }
    LogFormatted("%s - total %s\n", "CWallet::SelectCoinsMinConf best subset: " + strValues, FormatAmountText(nBest));
    return true;
}

bool CWallet::SelectCoins(CAmount nTargetValue, CoinSet& setCoinsRet, CAmount& nValueRet,
                          const CCoinControl* coinControl, AvailableCoinsType nCoinType, bool fUseIX) const
{
    std::vector<COutput> vCoins;
    ListSpendableOutputs(vCoins, true, coinControl, false, nCoinType, fUseIX);

    // Coins chosen by hand are taken whole, and nothing else is.
    if (coinControl != nullptr && coinControl->HasSelected()) {
        for (const COutput& out : vCoins) {
            if (!out.fSpendable) continue;
            nValueRet += out.pWalletTx->vout[out.nOutputIndex].nValue;
            setCoinsRet.insert(CSelectedCoin(out.pWalletTx, static_cast<unsigned int>(out.nOutputIndex)));
        }
        return nValueRet >= nTargetValue;
    }

    return SelectCoinsMinConf(nTargetValue, 1, 6, vCoins, setCoinsRet, nValueRet) ||
           SelectCoinsMinConf(nTargetValue, 1, 1, vCoins, setCoinsRet, nValueRet) ||
           (bSpendZeroConfChange && SelectCoinsMinConf(nTargetValue, 0, 1, vCoins, setCoinsRet, nValueRet));
}

//
// Locked outputs.
//

void CWallet::LockCoin(const COutPoint& output)
{
    setLockedOutpoints.insert(output);
}

void CWallet::UnlockCoin(const COutPoint& output)
{
    setLockedOutpoints.erase(output);
}

void CWallet::UnlockAllCoins()
{
    setLockedOutpoints.clear();
}

bool CWallet::IsLockedCoin(const uint256& hash, unsigned int n) const
{
    return setLockedOutpoints.count(COutPoint(hash, n)) != 0;
}

void CWallet::ListLockedCoins(std::vector<COutPoint>& vOutpts) const
{
    vOutpts.insert(vOutpts.end(), setLockedOutpoints.begin(), setLockedOutpoints.end());
}

//
// Inputs with their keys: any output, and the masternode collateral.
//

bool CWallet::GetVinAndKeysFromOutput(COutput out, CTxIn& txinRet, CPubKey& pubKeyRet, CKey& keyRet)
{
    if (fImportingBlocks || fReindexing) return false;

    txinRet = CTxIn(out.pWalletTx->GetHash(), out.nOutputIndex);
    const CScript& pubScript = out.pWalletTx->vout[out.nOutputIndex].scriptPubKey;
    CTxDestination address;
    DestinationFromScript(pubScript, address);
    const CKeyID* keyID = std::get_if<CKeyID>(&address);
    if (keyID == nullptr) {
        LogFormatted("CWallet::GetVinAndKeysFromOutput -- Address does not refer to a key\n");
        return false;
    }
    if (!GetKey(*keyID, keyRet)) {
        LogFormatted("CWallet::GetVinAndKeysFromOutput -- Private key for address is not known\n");
        return false;
    }
    pubKeyRet = keyRet.GetPubKey();
    return true;
}

// A signed 32-bit number at the start of the text: leading blanks and a sign
// allowed, reading stops at the first other character. False when there is
// no digit or the value does not fit.
static bool ParseLeadingInt32(const std::string& str, int& nRet)
{
    const char* psz = str.c_str();
    char* pszEnd = nullptr;
    errno = 0;
    const long n = std::strtol(psz, &pszEnd, 10);
    if (pszEnd == psz || errno == ERANGE || n < std::numeric_limits<int>::min() ||
        n > std::numeric_limits<int>::max())
        return false;
    nRet = static_cast<int>(n);
    return true;
}

bool CWallet::GetMasternodeVinAndKeys(CTxIn& txinRet, CPubKey& pubKeyRet, CKey& keyRet, const std::string& strTxHash,
                                      const std::string& strOutputIndex)
{
    if (fImportingBlocks || fReindexing) return false;

    std::vector<COutput> vPossibleCoins;
    ListSpendableOutputs(vPossibleCoins, true, nullptr, false, COINS_COLLATERAL_ONLY, false);
    if (vPossibleCoins.empty()) {
        LogFormatted("CWallet::GetMasternodeVinAndKeys -- Could not locate any valid masternode vin\n");
        return false;
    }
    if (strTxHash.empty()) return GetVinAndKeysFromOutput(vPossibleCoins[0], txinRet, pubKeyRet, keyRet);

    const uint256 txHash(strTxHash);
    int nOutputIndex;
    if (!ParseLeadingInt32(strOutputIndex, nOutputIndex)) {
        LogFormatted("%s: %s on strOutputIndex\n", "GetMasternodeVinAndKeys", "stoi");
        return false;
    }
    for (const COutput& out : vPossibleCoins)
        if (out.pWalletTx->GetHash() == txHash && out.nOutputIndex == nOutputIndex)
            return GetVinAndKeysFromOutput(out, txinRet, pubKeyRet, keyRet);

    LogFormatted("CWallet::GetMasternodeVinAndKeys -- Could not locate specified masternode vin\n");
    return false;
}

//
// Values of inputs that spend wallet outputs.
//

bool CWallet::ConvertList(std::vector<CTxIn> vCoins, std::vector<CAmount>& vecAmounts)
{
    for (const CTxIn& txin : vCoins) {
        const auto mi = mapWallet.find(txin.prevout.hash);
        if (mi == mapWallet.end()) {
            LogFormatted("ConvertList -- Couldn't find transaction\n");
            continue;
        }
        if (txin.prevout.n < mi->second.vout.size()) vecAmounts.push_back(mi->second.vout[txin.prevout.n].nValue);
    }
    return true;
}

CAmount CWallet::GetTotalValue(std::vector<CTxIn> vCoins)
{
    CAmount nTotalValue = 0;
    for (const CTxIn& txin : vCoins) {
        const auto mi = mapWallet.find(txin.prevout.hash);
        if (mi == mapWallet.end()) {
            LogFormatted("GetTotalValue -- Couldn't find transaction\n");
            continue;
        }
        if (txin.prevout.n < mi->second.vout.size()) nTotalValue += mi->second.vout[txin.prevout.n].nValue;
    }
    return nTotalValue;
}
