// The HTML details of a history row.
#include "qt/transactiondesc.h"

#include "chain/main.h"
#include "chain/txcheck.h"
#include "consensus/chainparams.h"
#include "consensus/coins.h"
#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "qt/paymentrequestplus.h"
#include "qt/paymentserver.h"
#include "qt/transactionrecord.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/adjustedtime.h"
#include "util/logging.h"
#include "wallet/ismine.h"
#include "wallet/wallet.h"

#include <QByteArray>

#include <algorithm>
#include <string>

namespace
{
// The total of the "of %3 signatures" texts.
const int LOCK_SIGNATURES_TOTAL = 10;

// The value goes into the document as HTML, not as plain text, so callers must escape whatever
// comes from outside before passing it. The same holds for BlockLine.
QString PlainLine(const QString& label, const QString& value)
{
    return "<b>" + label + ":</b> " + value + "<br>";
}

QString BlockLine(const QString& label, const QString& value)
{
    return "<br><b>" + label + ":</b><br>" + value + "<br>";
}

QString AmountText(int unit, CAmount amount, bool plussign = false)
{
    return GorvaneUnits::formatAmountHtmlWithUnit(unit, amount, plussign, GorvaneUnits::SeparatorsIfLong);
}

// A missing key and an empty note both come back as an empty string, so callers need to test only
// for emptiness.
std::string NoteOf(const CWalletTx& wtx, const char* pszKey)
{
    const auto it = wtx.mapValue.find(pszKey);
    return it == wtx.mapValue.end() ? std::string() : it->second;
}

// The escaped label and a blank when the destination has a non-empty label.
QString LabelPrefix(const CWallet* wallet, const CTxDestination& dest)
{
    const auto mi = wallet->mapAddressBook.find(dest);
    if (mi == wallet->mapAddressBook.end() || mi->second.name.empty()) return QString();
    // The label is escaped here, so callers append the result as it is and must not escape it
    // again.
    return GUIUtil::escapeHtml(mi->second.name) + " ";
}
} // namespace

// Decides in a fixed order: a transaction that is not yet final is reported as open, a conflicted
// one as such, and only then do the lock votes and the confirmation count choose a text from the
// table.
QString TransactionDesc::formatStatus(const CWalletTx& wtx)
{
    if (!IsTxFinal(wtx, chainActive.Height() + 1, 0)) {
        // Below the threshold nLockTime is a block height, from it on a Unix time. With a lock
        // height of 1000 and the tip at 990 the text speaks of 10 more blocks.
        if (wtx.nLockTime < TxHistoryRecord::lockTimeThreshold)
            return tr("Open for %n more block(s)", "", static_cast<int>(int64_t(wtx.nLockTime) - chainActive.Height()));
        return tr("Open until %1").arg(GUIUtil::dateTimeStringFromTime(wtx.nLockTime));
    }

    // The enumerators index the rows of STATUS_TEXTS, so their order and that of the rows must
    // change together.
    enum { LockNone, LockVerified, LockFailed, LockInProgress } situation;
    // A negative count means no lock at all; 6 or more votes mean verified. From 0 to 5 the
    // timeout separates failed from in progress, so enough votes win even after a timeout.
    const int nSignatures = wtx.GetLockVoteCount();
    if (nSignatures < 0)
        situation = LockNone;
    else if (nSignatures > 5)
        situation = LockVerified;
    else if (wtx.IsLockTimedOut())
        situation = LockFailed;
    else
        situation = LockInProgress;

    const int nDepth = wtx.GetConfirmationDepth(true);
    // Must come before the table lookup, whose texts are meant for depths of 0 and more.
    if (nDepth < 0) return tr("conflicted");
    // Offline takes both conditions: the transaction was received longer ago than the limit, and
    // its request count is exactly 0. A negative count does not qualify.
    const bool fOffline = GetNetworkAdjustedTime() - int64_t(wtx.nTimeReceived) > TxHistoryRecord::offlineSeconds &&
                          wtx.GetRequestCount() == 0;

    // By situation, then offline, deeper than 5, and 0 to 5 confirmations.
    static const char* const STATUS_TEXTS[4][3] = {
        {QT_TRANSLATE_NOOP("TransactionDesc", "%1/offline"), QT_TRANSLATE_NOOP("TransactionDesc", "%1 confirmations"),
         QT_TRANSLATE_NOOP("TransactionDesc", "%1/unconfirmed")},
        {QT_TRANSLATE_NOOP("TransactionDesc", "%1/offline (verified via VelorTX)"),
         QT_TRANSLATE_NOOP("TransactionDesc", "%1 confirmations (verified via VelorTX)"),
         QT_TRANSLATE_NOOP("TransactionDesc", "%1/confirmed (verified via VelorTX)")},
        {QT_TRANSLATE_NOOP("TransactionDesc", "%1/offline (VelorTX verification failed)"),
         QT_TRANSLATE_NOOP("TransactionDesc", "%1 confirmations"),
         QT_TRANSLATE_NOOP("TransactionDesc", "%1/confirmed (VelorTX verification failed)")},
        {QT_TRANSLATE_NOOP("TransactionDesc", "%1/offline (VelorTX verification in progress - %2 of %3 signatures)"),
         QT_TRANSLATE_NOOP("TransactionDesc",
                           "%1 confirmations (VelorTX verification in progress - %2 of %3 signatures)"),
         QT_TRANSLATE_NOOP("TransactionDesc",
                           "%1/confirmed (VelorTX verification in progress - %2 of %3 signatures )")},
    };
    // The table holds only marked source texts; tr looks up the translation here, at run time.
    // Offline takes precedence over depth, and depth 6 is the first to read "confirmations".
    const QString text = tr(STATUS_TEXTS[situation][fOffline ? 0 : nDepth > 5 ? 1 : 2]);
    // Only this row has %2 and %3. Depth 2 with 3 votes gives "2/confirmed" and "3 of 10
    // signatures".
    if (situation == LockInProgress) return text.arg(nDepth).arg(nSignatures).arg(LOCK_SIGNATURES_TOTAL);
    return text.arg(nDepth);
}

// Looks at each input and output on its own and draws no conclusion about who paid whom. That
// makes it usable for transactions with mixed ownership and for the debug dump. Debits are negated
// so that they show as negative amounts.
QString TransactionDesc::ownedLines(const CWallet* wallet, const CWalletTx& wtx, int unit)
{
    QString strHTML;
    for (const CTxIn& txin : wtx.vin)
        if (wallet->IsMine(txin) != MINE_NONE)
            strHTML += PlainLine(tr("Debit"), AmountText(unit, -wallet->GetDebit(txin, MINE_ALL)));
    for (const CTxOut& txout : wtx.vout)
        if (wallet->IsMine(txout) != MINE_NONE)
            strHTML += PlainLine(tr("Credit"), AmountText(unit, wallet->GetCredit(txout, MINE_ALL)));
    return strHTML;
}

// Appends the sections in display order to one string. The net amount and the stored notes "from"
// and "to" steer which origin and amount lines appear. The record supplies the address,
// transaction id and output index, so it must belong to wtx.
QString TransactionDesc::buildHtml(CWallet* wallet, const CWalletTx& wtx, const TxHistoryRecord* rec, int unit)
{
    QString strHTML;
    // Held to the end: the status reads the active chain, while the labels and ownership tests
    // read the wallet, and all of them should describe the same moment.
    LOCK2(cs_main, wallet->cs_wallet);
    strHTML.reserve(4000);
    strHTML += "<html><font face='verdana, arial, helvetica, sans-serif'>";

    const int64_t nTime = wtx.GetEffectiveTime();
    const CAmount nCredit = wtx.GetCredit(MINE_ALL);
    const CAmount nDebit = wtx.vin.empty() ? 0 : wtx.GetDebit(MINE_ALL);
    // The sign selects the branch below: above 0 the wallet gained, otherwise it paid, moved its
    // own coins or broke even.
    const CAmount nNet = nCredit - nDebit;

    // Status
    strHTML += "<b>" + tr("Status") + ":</b> " + formatStatus(wtx);
    // A negative count matches neither branch and adds nothing to the status.
    const int nRequests = wtx.GetRequestCount();
    if (nRequests == 0)
        strHTML += tr(", has not been successfully broadcast yet");
    else if (nRequests > 0)
        strHTML += tr(", broadcast through %n node(s)", "", nRequests);
    strHTML += "<br>";

    // A time of 0 leaves the date blank instead of showing the start of the Unix epoch.
    strHTML += PlainLine(tr("Date"), nTime ? GUIUtil::dateTimeStringFromTime(nTime) : QString());

    // Origin
    const std::string strFrom = NoteOf(wtx, "from");
    // The first match wins: generated coins, then a stored sender, then a net gain. A payment
    // without a stored sender gets no origin line.
    if (wtx.IsCoinBase()) {
        strHTML += PlainLine(tr("Source"), tr("Generated"));
    } else if (!strFrom.empty()) {
        strHTML += PlainLine(tr("From"), GUIUtil::escapeHtml(strFrom));
    } else if (nNet > 0) {
        // A receipt does not name its sender, so the receiving address is shown instead, and only
        // if it is valid and has an address book entry; otherwise the section stays empty.
        const CGorvaneAddress address(rec->address);
        if (address.IsValid()) {
            const CTxDestination dest = address.Get();
            const auto mi = wallet->mapAddressBook.find(dest);
            if (mi != wallet->mapAddressBook.end()) {
                strHTML += PlainLine(tr("From"), tr("unknown"));
                strHTML += "<b>" + tr("To") + ":</b> " + GUIUtil::escapeHtml(rec->address);
                const QString owned = IsMine(*wallet, dest) == MINE_SPENDABLE ? tr("own address") : tr("watch-only");
                if (!mi->second.name.empty())
                    strHTML += " (" + owned + ", " + tr("label") + ": " + GUIUtil::escapeHtml(mi->second.name) + ")";
                else
                    strHTML += " (" + owned + ")";
                strHTML += "<br>";
            }
        }
    }

    // A recipient stored with the transaction
    const std::string strTo = NoteOf(wtx, "to");
    // The stored text is shown even if it is not a valid address; only the label lookup needs one.
    // When it is present, the loop over the outputs further down leaves out its own address lines,
    // so the recipient is not repeated.
    if (!strTo.empty()) {
        strHTML += "<b>" + tr("To") + ":</b> ";
        const CGorvaneAddress address(strTo);
        if (address.IsValid()) strHTML += LabelPrefix(wallet, address.Get());
        strHTML += GUIUtil::escapeHtml(strTo) + "<br>";
    }

    // Amounts
    if (wtx.IsCoinBase() && nCredit == 0) {
        // nCredit is 0 in this branch, so the amount still to mature is added up from the outputs
        // directly.
        CAmount nUnmatured = 0;
        for (const CTxOut& txout : wtx.vout)
            nUnmatured += wallet->GetCredit(txout, MINE_ALL);
        strHTML += "<b>" + tr("Credit") + ":</b> ";
        const CBlockIndex* pindex;
        // A depth of 0 or less means the block is not in the active chain, so neither amount nor
        // countdown is given. ComputeDepth fills in pindex, which is not used afterwards.
        if (wtx.ComputeDepth(pindex) > 0)
            strHTML += AmountText(unit, nUnmatured) + " (" +
                       tr("matures in %n more block(s)", "", wtx.GetBlocksUntilMature()) + ")";
        else
            strHTML += "(" + tr("not accepted") + ")";
        strHTML += "<br>";
    } else if (nNet > 0) {
        strHTML += PlainLine(tr("Credit"), AmountText(unit, nNet));
    } else {
        // The minimum yields the weakest ownership among the inputs: one foreign input makes it
        // MINE_NONE, one watch-only input among spendable ones makes it MINE_WATCH_ONLY. This
        // relies on the numeric order none, watch-only, spendable. nToMe does the same for the
        // outputs.
        int nFromMe = MINE_SPENDABLE;
        for (const CTxIn& txin : wtx.vin)
            nFromMe = std::min<int>(nFromMe, wallet->IsMine(txin));
        int nToMe = MINE_SPENDABLE;
        for (const CTxOut& txout : wtx.vout)
            nToMe = std::min<int>(nToMe, wallet->IsMine(txout));

        // All inputs belong to the wallet, so each output can be presented as a payment it made.
        if (nFromMe) {
            if (nFromMe == MINE_WATCH_ONLY) strHTML += PlainLine(tr("From"), tr("watch-only"));
            for (const CTxOut& txout : wtx.vout) {
                const IsMineType toSelf = wallet->IsMine(txout);
                // Change of a payment from spendable coins.
                if (toSelf == MINE_SPENDABLE && nFromMe == MINE_SPENDABLE) continue;
                CTxDestination dest;
                // An output whose script yields no destination gets no address line but still gets
                // its debit below.
                if (strTo.empty() && DestinationFromScript(txout.scriptPubKey, dest)) {
                    strHTML += "<b>" + tr("To") + ":</b> " + LabelPrefix(wallet, dest) +
                               GUIUtil::escapeHtml(CGorvaneAddress(dest).ToString());
                    if (toSelf == MINE_SPENDABLE)
                        strHTML += " (own address)";
                    else if (toSelf == MINE_WATCH_ONLY)
                        strHTML += " (watch-only)";
                    strHTML += "<br>";
                }
                strHTML += PlainLine(tr("Debit"), AmountText(unit, -txout.nValue));
                // An output that comes back to the wallet is credited again, so its two lines
                // cancel out.
                if (toSelf != MINE_NONE) strHTML += PlainLine(tr("Credit"), AmountText(unit, txout.nValue));
            }
            // Every output is the wallet's, a payment to itself. Spendable outputs paid from
            // spendable inputs were skipped above, so totals stand in for them. Inputs of 10 with
            // outputs of 6 and 3.99 change give 9.99 - 3.99 = 6 for both totals.
            if (nToMe) {
                const CAmount nValue = nCredit - wtx.GetChange();
                strHTML += PlainLine(tr("Total debit"), AmountText(unit, -nValue));
                strHTML += PlainLine(tr("Total credit"), AmountText(unit, nValue));
            }
            // Valid only in this branch: nDebit covers all inputs here, so what the outputs leave
            // over is the fee. In the example above, 10 - 9.99 = 0.01.
            const CAmount nFee = nDebit - wtx.GetValueOut();
            if (nFee > 0) strHTML += PlainLine(tr("Transaction fee"), AmountText(unit, -nFee));
        } else {
            // At least one input is foreign, so neither the outputs nor the fee can be attributed
            // to this wallet; just its own inputs and outputs are listed.
            strHTML += ownedLines(wallet, wtx, unit);
        }
    }

    // The plus sign is requested here alone, so that a gain stands out from a loss.
    strHTML += PlainLine(tr("Net amount"), AmountText(unit, nNet, true));

    // Notes
    const std::string strMessage = NoteOf(wtx, "message");
    if (!strMessage.empty()) strHTML += BlockLine(tr("Message"), GUIUtil::escapeHtml(strMessage, true));
    const std::string strComment = NoteOf(wtx, "comment");
    if (!strComment.empty()) strHTML += BlockLine(tr("Comment"), GUIUtil::escapeHtml(strComment, true));

    strHTML += PlainLine(tr("Transaction ID"), rec->txIdText());
    strHTML += PlainLine(tr("Output index"), QString::number(rec->getOutputIndex()));

    // The order form of a payment made from a request
    for (const auto& entry : wtx.vOrderForm)
        if (entry.first == "Message")
            strHTML += BlockLine(tr("Message"), GUIUtil::escapeHtml(entry.second, true));
    for (const auto& entry : wtx.vOrderForm) {
        if (entry.first != "PaymentRequest") continue;
        PaymentRequestPlus req;
        // fromRawData wraps the string's bytes without copying them; they stay in place because
        // the entry belongs to wtx, which outlives this loop.
        req.parse(QByteArray::fromRawData(entry.second.data(), static_cast<int>(entry.second.size())));
        QString merchant;
        // The name is shown only if getMerchant succeeds with the certificate store, and it is
        // escaped because it comes from the request.
        if (req.getMerchant(PaymentServer::certificateStore(), merchant))
            strHTML += PlainLine(tr("Merchant"), GUIUtil::escapeHtml(merchant));
    }

    if (wtx.IsCoinBase()) {
        strHTML += "<br>" +
                   tr("Generated coins must mature %1 blocks before they can be spent. When you generated this "
                      "block, it was broadcast to the network to be added to the block chain. If it fails to get "
                      "into the chain, its state will change to \"not accepted\" and it won't be spendable. This "
                      "may occasionally happen if another node generates a block within a few seconds of yours.")
                       .arg(QString::number(Params().CoinbaseMaturity() + 1)) +
                   "<br>";
    }

    // The dump follows the normal details and repeats the owned lines for every transaction,
    // whichever amount branch was taken above.
    if (fDebug) {
        strHTML += "<hr><br>" + tr("Debug information") + "<br><br>";
        strHTML += ownedLines(wallet, wtx, unit);

        strHTML += "<br><b>" + tr("Transaction") + ":</b><br>";
        strHTML += GUIUtil::escapeHtml(wtx.ToString(), true);

        strHTML += "<br><b>" + tr("Inputs") + ":</b>";
        strHTML += "<ul>";
        for (const CTxIn& txin : wtx.vin) {
            CCoins prev;
            // Inputs whose previous transaction cannot be read from the coin set are left out of
            // the list, as are all inputs while there is no coin set.
            if (pcoinsTip == nullptr || !pcoinsTip->ReadCoins(txin.prevout.hash, prev)) continue;
            // The output number comes from the transaction and the stored vector may be shorter,
            // so it is checked before indexing.
            if (txin.prevout.n >= prev.vout.size()) continue;
            const CTxOut& prevout = prev.vout[txin.prevout.n];
            // Opened only after both checks, so a skipped input leaves no empty list item.
            strHTML += "<li>";
            CTxDestination dest;
            if (DestinationFromScript(prevout.scriptPubKey, dest))
                strHTML += LabelPrefix(wallet, dest) + QString::fromStdString(CGorvaneAddress(dest).ToString());
            strHTML += " " + tr("Amount") + "=" + AmountText(unit, prevout.nValue);
            // Ownership is tested bit by bit here, so the two flags are reported independently.
            const IsMineType mine = wallet->IsMine(prevout);
            strHTML += " IsMine=" + ((mine & MINE_SPENDABLE) ? tr("true") : tr("false"));
            strHTML += " IsWatchOnly=" + ((mine & MINE_WATCH_ONLY) ? tr("true") : tr("false")) + "</li>";
        }
        strHTML += "</ul>";
    }

    strHTML += "</font></html>";
    return strHTML;
}
