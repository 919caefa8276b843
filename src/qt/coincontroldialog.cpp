#include "qt/coincontroldialog.h"

#include "chain/main.h"
#include "chain/txmempool.h"
#include "qt/gorvaneunits.h"
#include "qt/optionsmodel.h"
#include "qt/walletmodel.h"
#include "script/pubkey.h"
#include "script/standard.h"
#include "wallet/coincontrol.h"
#include "wallet/wallet.h"

#include <QLabel>

#include <vector>

namespace {

// The priority from which a transaction may go without a fee when the pool
// gives no estimate.
const double MEDIUM_PRIORITY_DEFAULT = 576000000.0;
// Largest transaction that may be sent without a fee.
const unsigned int MAX_FREE_BYTES = 1000;
// Change below this may be given to the fee.
const CAmount CHANGE_TO_FEE_LIMIT = 1000000;

double MediumPriority(double dEstimate) { return dEstimate > 0 ? dEstimate : MEDIUM_PRIORITY_DEFAULT; }

// An output is dust when it is worth less than three times the relay fee of
// spending it: a 34-byte output and a 148-byte input.
bool IsDustAmount(CAmount nAmount) { return nAmount < 3 * minRelayFeeRate.FeeForSize(182); }

void SetLabel(QDialog* dialog, const char* name, const QString& text)
{
    if (QLabel* label = dialog->findChild<QLabel*>(name)) label->setText(text);
}

QLabel* Label(QDialog* dialog, const char* name) { return dialog->findChild<QLabel*>(name); }

} // namespace

CCoinControl* CoinControlDialog::sharedSelection = new CCoinControl();
QList<CAmount> CoinControlDialog::recipientAmounts;
int CoinControlDialog::splitOutputCount = 0;
bool CoinControlDialog::useVelorTX = false;

CoinControlDialog::CoinControlDialog(QWidget* parent) : QDialog(parent) {}

CoinControlDialog::~CoinControlDialog() = default;

QString CoinControlDialog::priorityText(double dPriority, double dMediumEstimate)
{
    const double m = MediumPriority(dMediumEstimate);
    if (dPriority / 1000000 > m) return tr("highest");
    if (dPriority / 100000 > m) return tr("higher");
    if (dPriority / 10000 > m) return tr("high");
    if (dPriority / 1000 > m) return tr("medium-high");
    if (dPriority > m) return tr("medium");
    if (dPriority * 10 > m) return tr("low-medium");
    if (dPriority * 100 > m) return tr("low");
    if (dPriority * 1000 > m) return tr("lower");
    return tr("lowest");
}

void CoinControlDialog::refreshLabels(WalletModel* model, QDialog* dialog)
{
    if (!model || !dialog) return;

    CAmount nPayAmount = 0;
    bool fDust = false;
    for (const CAmount nAmount : recipientAmounts) {
        nPayAmount += nAmount;
        if (nAmount > 0 && IsDustAmount(nAmount)) fDust = true;
    }

    unsigned int nQuantity = 0;
    CAmount nAmount = 0;
    CAmount nPayFee = 0;
    CAmount nAfterFee = 0;
    CAmount nChange = 0;
    unsigned int nBytes = 0;
    unsigned int nBytesInputs = 0;
    unsigned int nUncompressedInputs = 0;
    double dPriority = 0;
    double dPriorityInputs = 0;
    bool fAllowFree = false;
    QString sPriorityLabel = tr("none");
    const double dMediumEstimate = mempool.EstimatePriority(nTxConfirmTarget);

    std::vector<COutPoint> vSelected(sharedSelection->setSelectedOutpoints.begin(),
                                     sharedSelection->setSelectedOutpoints.end());
    std::vector<COutput> vOutputs;
    model->collectOutputs(vSelected, vOutputs);
    for (const COutput& out : vOutputs) {
        const COutPoint outpoint(out.pWalletTx->GetHash(), out.nOutputIndex);
        if (model->isOutputSpent(outpoint)) {
            sharedSelection->setSelectedOutpoints.erase(outpoint);
            continue;
        }
        const CTxOut& txout = out.pWalletTx->vout[out.nOutputIndex];
        nQuantity++;
        nAmount += txout.nValue;

        unsigned int nInputBytes = 148;
        CTxDestination dest;
        if (DestinationFromScript(txout.scriptPubKey, dest)) {
            if (const CKeyID* keyId = std::get_if<CKeyID>(&dest)) {
                CPubKey pubkey;
                if (model->lookupPubKey(*keyId, pubkey) && !pubkey.IsCompressed()) {
                    nInputBytes = 180;
                    nUncompressedInputs++;
                }
            }
        }
        nBytesInputs += nInputBytes;
        dPriorityInputs += (double)txout.nValue * (out.nDepth + 1);
    }

    if (nQuantity > 0) {
        const int nOutputs = recipientAmounts.isEmpty() ? 2 : recipientAmounts.size() + std::max(1, splitOutputCount);
        nBytes = nBytesInputs + 34 * nOutputs + 10;

        dPriority = dPriorityInputs / (nBytes - nBytesInputs + 29 * nUncompressedInputs);
        sPriorityLabel = priorityText(dPriority, dMediumEstimate);

        nPayFee = ComputeMinimumFee(nBytes, nTxConfirmTarget, mempool);
        if (useVelorTX) nPayFee = std::max(nPayFee, INSTANT_MIN_FEE);

        fAllowFree = dPriority >= MediumPriority(dMediumEstimate);
        if (fSendFreeTransactions && nBytes <= MAX_FREE_BYTES && fAllowFree) nPayFee = 0;

        if (nPayAmount > 0) {
            nChange = nAmount - nPayFee - nPayAmount;
            if (nChange > 0 && nChange < CHANGE_TO_FEE_LIMIT && IsDustAmount(nChange)) {
                nPayFee += nChange;
                nChange = 0;
            }
            if (nChange == 0) nBytes -= 34;
        }

        nAfterFee = std::max<CAmount>(nAmount - nPayFee, 0);
    }

    int nDisplayUnit = 0;
    if (model->optionsModel()) nDisplayUnit = model->optionsModel()->displayUnit();

    for (const char* name : {"labelCoinControlLowOutputText", "labelCoinControlLowOutput",
                             "labelCoinControlChangeText", "labelCoinControlChange"}) {
        if (QLabel* label = Label(dialog, name)) label->setEnabled(nPayAmount > 0);
    }

    const auto format = [nDisplayUnit](CAmount n) {
        return GorvaneUnits::formatAmountWithUnit(nDisplayUnit, n, false, GorvaneUnits::SeparatorsIfLong);
    };
    QString sFee = format(nPayFee);
    QString sAfterFee = format(nAfterFee);
    QString sChange = format(nChange);
    QString sBytes = QString::number(nBytes);
    if (nBytes > 0) sBytes.prepend("~");
    const bool fExactFee = payTxFee.FeeForSize(1000) > 0 && fPayAtLeastCustomFee && nBytes < MAX_FREE_BYTES;
    if (nPayFee > 0 && !fExactFee) {
        sFee.prepend("~");
        sAfterFee.prepend("~");
        if (nChange > 0) sChange.prepend("~");
    }

    SetLabel(dialog, "labelCoinControlQuantity", QString::number(nQuantity));
    SetLabel(dialog, "labelCoinControlAmount", format(nAmount));
    SetLabel(dialog, "labelCoinControlFee", sFee);
    SetLabel(dialog, "labelCoinControlAfterFee", sAfterFee);
    SetLabel(dialog, "labelCoinControlBytes", sBytes);
    SetLabel(dialog, "labelCoinControlPriority", sPriorityLabel);
    SetLabel(dialog, "labelCoinControlLowOutput", fDust ? tr("yes") : tr("no"));
    SetLabel(dialog, "labelCoinControlChange", sChange);

    const auto setRed = [dialog](const char* name, bool fRed) {
        if (QLabel* label = Label(dialog, name)) label->setStyleSheet(fRed ? "color:red;" : "");
    };
    setRed("labelCoinControlBytes", nBytes >= MAX_FREE_BYTES);
    setRed("labelCoinControlPriority", dPriority > 0 && !fAllowFree);
    setRed("labelCoinControlLowOutput", fDust);

    const QString sMinFee = format(walletMinTxFee.FeeForSize(1000));
    const QString sRequired = tr("This means a fee of at least %1 per kB is required.").arg(sMinFee);
    const QString sBytesTip = tr("This label turns red, if the transaction size is greater than 1000 bytes.") +
                              "<br /><br />" + sRequired + "<br /><br />" + tr("Can vary +/- 1 byte per input.");
    const QString sPriorityTip = tr("Transactions with higher priority are more likely to get included into a block.") +
                                 "<br /><br />" +
                                 tr("This label turns red, if the priority is smaller than \"medium\".") +
                                 "<br /><br />" + sRequired;
    const QString sDustTip = tr("This label turns red, if any recipient receives an amount smaller than %1.")
                                 .arg(format(minRelayFeeRate.FeeForSize(546)));
    const CAmount nUserPerK = payTxFee.FeeForSize(1000);
    const CAmount nRatePerK = nUserPerK > 0 ? nUserPerK : mempool.EstimateFee(nTxConfirmTarget).FeeForSize(1000);
    const double dFeeVary = (double)std::max(walletMinTxFee.FeeForSize(1000), nRatePerK) / 1000;
    const QString sFeeTip = tr("Can vary +/- %1 uklqcoin per input.").arg(QString::number(dFeeVary, 'g', 6));

    const auto setTip = [dialog](const char* name, const char* caption, const QString& tip) {
        if (QLabel* label = Label(dialog, name)) label->setToolTip(tip);
        if (QLabel* label = Label(dialog, caption)) label->setToolTip(tip);
    };
    setTip("labelCoinControlBytes", "labelCoinControlBytesText", sBytesTip);
    setTip("labelCoinControlPriority", "labelCoinControlPriorityText", sPriorityTip);
    setTip("labelCoinControlLowOutput", "labelCoinControlLowOutputText", sDustTip);
    setTip("labelCoinControlFee", "labelCoinControlFeeText", sFeeTip);
    setTip("labelCoinControlAfterFee", "labelCoinControlAfterFeeText", sFeeTip);
    setTip("labelCoinControlChange", "labelCoinControlChangeText", sFeeTip);

    if (QLabel* label = Label(dialog, "labelCoinControlInsuffFunds")) label->setVisible(nChange < 0);
}
