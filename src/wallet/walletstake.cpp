// Stake creation: the cached set of outputs old and deep enough to stake,
// the kernel search over them for the block being built, and the signed
// coinstake that pays the staker the stake and the block reward.
#include "wallet/wallet.h"

#include "chain/blockreward.h"
#include "chain/kernel.h"
#include "chain/main.h"
#include "consensus/block.h"
#include "consensus/chainparams.h"
#include "masternode/masternode-payments.h"
#include "script/sign.h"
#include "util/adjustedtime.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utilmoneystr.h"
#include "util/utiltime.h"
#include "util/version.h"

// Depth a staked output needs unless it is a coinstake's, which needs the
// coinbase maturity.
static const int STAKE_MIN_DEPTH = 10;
// A split stake's first half is rounded down to whole hundredths of a coin.
static const CAmount STAKE_SPLIT_UNIT = 1000000;

bool IsCoinstakeWithinSizeLimit(const CMutableTransaction& txNew)
{
    return ::GetSerializeSize(txNew, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION) < MAX_COINSTAKE_SIZE;
}

namespace {

// "-reservebalance", when given, replaces the reserve at every attempt;
// false, leaving the reserve as it was, when its text is no amount.
bool ReadReserveBalanceOption()
{
    const auto it = mapOptions.find("-reservebalance");
    if (it == mapOptions.end()) return true;
    CAmount nAmount = 0;
    if (!ParseAmountText(it->second, nAmount)) return false;
    nReserveBalance = nAmount;
    return true;
}

bool StakeLogEnabled()
{
    return fDebug && GetOptionBool("-printcoinstake", false);
}

// The header of the block pindex stands for, which is all the kernel check
// reads of the block that holds the staked output.
CBlock BlockHeaderOf(const CBlockIndex& index)
{
    CBlock block;
    block.nVersion = index.nVersion;
    block.hashPrevBlock = index.pprev != nullptr ? index.pprev->GetBlockHash() : uint256();
    block.hashMerkleRoot = index.hashMerkleRoot;
    block.nTime = index.nTime;
    block.nBits = index.nBits;
    block.nNonce = index.nNonce;
    return block;
}

} // namespace

bool CWallet::CollectStakeCandidates(std::set<COutPoint>& setCoins, CAmount nTargetAmount) const
{
    LOCK2(cs_main, cs_wallet);
    std::vector<COutput> vCoins;
    ListSpendableOutputs(vCoins, true, nullptr, false, COINS_STAKABLE, false);
    CAmount nAmountSelected = 0;
    for (const COutput& out : vCoins) {
        const CWalletTx& wtx = *out.pWalletTx;
        const CAmount nValue = wtx.vout[out.nOutputIndex].nValue;
        // A later, smaller output may still fit.
        if (nAmountSelected + nValue > nTargetAmount) continue;
        if (GetNetworkAdjustedTime() - wtx.GetEffectiveTime() < static_cast<int64_t>(nMinStakeAge)) continue;
        if (out.nDepth < (wtx.IsCoinStake() ? Params().CoinbaseMaturity() : STAKE_MIN_DEPTH)) continue;
        setCoins.insert(COutPoint(wtx.GetHash(), static_cast<uint32_t>(out.nOutputIndex)));
        nAmountSelected += nValue;
    }
    return true;
}

bool CWallet::MintableCoins()
{
    const CAmount nBalance = GetBalance();
    if (!ReadReserveBalanceOption()) return ReportError("MintableCoins() : invalid reserve balance amount");
    if (nBalance <= nReserveBalance) return false;

    LOCK2(cs_main, cs_wallet);
    std::vector<COutput> vCoins;
    ListSpendableOutputs(vCoins, true, nullptr, false, COINS_ANY, false);
    for (const COutput& out : vCoins)
        if (GetNetworkAdjustedTime() - out.pWalletTx->GetEffectiveTime() > static_cast<int64_t>(nMinStakeAge))
            return true;
    return false;
}

bool CWallet::CreateCoinStake(const CKeyStore& keystore, unsigned int nBits, int64_t nSearchInterval,
                              CMutableTransaction& txNew, unsigned int& nTxNewTime)
{
    txNew.vin.clear();
    txNew.vout.clear();
    txNew.vout.emplace_back(0, CScript());

    const CAmount nBalance = GetBalance();
    if (!ReadReserveBalanceOption()) return ReportError("CreateCoinStake : invalid reserve balance amount");
    const CAmount nReserve = nReserveBalance;
    if (nBalance <= nReserve) return false;

    if (GetTime() - nStakeCandidatesTime > nStakeSetRefreshSeconds) {
        setStakeCandidates.clear();
        if (!CollectStakeCandidates(setStakeCandidates, nBalance - nReserve)) return false;
        nStakeCandidatesTime = GetTime();
    }
    if (setStakeCandidates.empty()) return false;

    // A kernel must be later than the tip; wait once while the clock is not.
    int64_t nTipTime;
    {
        LOCK(cs_main);
        nTipTime = chainActive.Tip() != nullptr ? chainActive.Tip()->nTime : 0;
    }
    if (GetNetworkAdjustedTime() <= nTipTime) SleepMilliseconds(10000);
    return CreateCoinStakeFromCandidates(keystore, nBits, txNew, nTxNewTime, nBalance - nReserve);
}

bool CWallet::CreateCoinStakeFromCandidates(const CKeyStore& keystore, unsigned int nBits, CMutableTransaction& txNew,
                                            unsigned int& nTxNewTime, CAmount nStakable)
{
    LOCK2(cs_main, cs_wallet);
    const CBlockIndex* pindexTip = chainActive.Tip();
    if (pindexTip == nullptr) return false;
    const bool fStakeLog = StakeLogEnabled();
    CAmount nCredit = 0;
    std::vector<const CWalletTx*> vwtxPrev;
    for (const COutPoint& prevout : setStakeCandidates) {
        const auto mi = mapWallet.find(prevout.hash);
        if (mi == mapWallet.end()) continue;
        const CWalletTx& wtx = mi->second;
        // The cache may be older than a spend of the output.
        if (IsSpent(prevout.hash, prevout.n)) continue;

        const auto itIndex = mapBlockIndex.find(wtx.hashBlock);
        if (itIndex == mapBlockIndex.end() || itIndex->second == nullptr) {
            if (fDebug) LogFormatted("CreateCoinStake() failed to find block index \n");
            continue;
        }
        const CBlock blockFrom = BlockHeaderOf(*itIndex->second);
        nTxNewTime = static_cast<unsigned int>(GetNetworkAdjustedTime());
        uint256 hashProofOfStake;
        if (!CheckStakeKernelHash(nBits, blockFrom, wtx, prevout, nTxNewTime, nStakeHashDrift, false,
                                  hashProofOfStake, true))
            continue;
        if (nTxNewTime <= pindexTip->GetMedianTimePast()) {
            LogFormatted("CreateCoinStake() : kernel found, but it is too far in the past \n");
            continue;
        }
        if (fStakeLog) LogFormatted("CreateCoinStake : kernel found\n");

        const CScript& scriptKernel = wtx.vout[prevout.n].scriptPubKey;
        OutputScriptType whichType;
        ScriptSolutions vSolutions;
        if (!Solver(scriptKernel, whichType, vSolutions)) {
            LogFormatted("CreateCoinStake : failed to parse kernel\n");
            break;
        }
        if (fStakeLog) LogFormatted("CreateCoinStake : parsed kernel type=%d\n", whichType);
        if (whichType != OUTPUT_PUBKEY && whichType != OUTPUT_PUBKEYHASH) {
            if (fStakeLog) LogFormatted("CreateCoinStake : no support for kernel type=%d\n", whichType);
            break;
        }
        // The staker is paid to its bare public key, so that the block can
        // be signed with the key the output names.
        CScript scriptStaker;
        if (whichType == OUTPUT_PUBKEYHASH) {
            CKey key;
            if (!keystore.GetKey(CKeyID(uint160(vSolutions[0])), key)) {
                if (fStakeLog) LogFormatted("CreateCoinStake : failed to get key for kernel type=%d\n", whichType);
                break;
            }
            const CPubKey pubkey = key.GetPubKey();
            scriptStaker << std::vector<unsigned char>(pubkey.begin(), pubkey.end()) << OP_CHECKSIG;
        } else {
            scriptStaker = scriptKernel;
        }

        txNew.vin.emplace_back(prevout.hash, prevout.n);
        nCredit += wtx.vout[prevout.n].nValue;
        vwtxPrev.push_back(&wtx);
        txNew.vout.emplace_back(0, scriptStaker);
        const uint64_t nTotal = static_cast<uint64_t>(nCredit) +
                                static_cast<uint64_t>(GetBlockReward(pindexTip->nHeight));
        if (nTotal / 2 > nStakeSplitThreshold * COIN) txNew.vout.emplace_back(0, scriptStaker);
        if (fStakeLog) LogFormatted("CreateCoinStake : added kernel type=%d\n", whichType);
        break;
    }

    if (nCredit == 0 || nCredit > nStakable) return false;

    nCredit += GetBlockReward(pindexTip->nHeight);
    if (txNew.vout.size() == 3) {
        txNew.vout[1].nValue = (nCredit / 2 / STAKE_SPLIT_UNIT) * STAKE_SPLIT_UNIT;
        txNew.vout[2].nValue = nCredit - txNew.vout[1].nValue;
    } else {
        txNew.vout[1].nValue = nCredit;
    }

    if (!IsCoinstakeWithinSizeLimit(txNew)) return ReportError("CreateCoinStake : exceeded coinstake size limit");
    if (fDebug) LogFormatted("CreateCoinStake : fee for coinstake %s\n", FormatAmountText(0));

    FillBlockPayee(txNew, 0, true);

    for (unsigned int nIn = 0; nIn < vwtxPrev.size(); nIn++)
        if (!SignSignature(*this, *vwtxPrev[nIn], txNew, nIn))
            return ReportError("CreateCoinStake : failed to sign coinstake");

    nStakeCandidatesTime = 0;
    return true;
}
