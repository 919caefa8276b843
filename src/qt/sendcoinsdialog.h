// The send page of the wallet view: recipient rows, the coin-control panel
// with the custom change address and the output splitter, the fee section,
// and the send flow that prepares a transaction, asks the user and commits
// it only on Yes.
#ifndef KLQ_QT_SENDCOINSDIALOG_H
#define KLQ_QT_SENDCOINSDIALOG_H

#include "consensus/amount.h"
#include "qt/walletmodel.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class ClientModel;
class SendCoinsEntry;
class SendCoinsRecipient;

namespace Ui {
class SendCoinsDialog;
}

class SendCoinsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SendCoinsDialog(QWidget* parent = nullptr);
    // Stores the fee section's choices in the GUI settings.
    ~SendCoinsDialog() override;

    void setClientModel(ClientModel* clientModel);
    void setModel(WalletModel* model);

    // Chains the tab order through every row, then the three buttons; the
    // last widget of the chain.
    QWidget* setupTabChain(QWidget* prev);

    void prefillAddress(const QString& address);
    // Fills a row from the request, unless a send is in progress: then the
    // request is refused and the answer is false, so that the window stays
    // where it is.
    bool acceptPaymentRequest(const SendCoinsRecipient& recipient);
    void fillEntryFromRecipient(const SendCoinsRecipient& recipient);

    // Whether payment requests are taken: false while a send runs.
    bool acceptsRecipients() const { return fAcceptRecipients; }

    // Emits the message of a prepare (fPreparing) or commit outcome; msgArg
    // is the formatted fee of a send over the balance with its fee.
    void processSendResult(const SendResult& result, const QString& msgArg, bool fPreparing);

    // The confirmation target of a slider position: 25 at 0, 1 at 24.
    static int confirmTargetOfSlider(int nPosition);

public Q_SLOTS:
    void clear();
    void accept() override;
    void reject() override;
    SendCoinsEntry* addEntry();
    void updateTabsAndLabels();
    void setBalance(const CAmount& balance, const CAmount& unconfirmedBalance, const CAmount& immatureBalance,
                    const CAmount& watchOnlyBalance, const CAmount& watchUnconfBalance,
                    const CAmount& watchImmatureBalance);

Q_SIGNALS:
    void message(const QString& title, const QString& message, unsigned int style);

private:
    Ui::SendCoinsDialog* ui;
    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
    // The spendable balance shown on the page, -1 before the first.
    CAmount nShownBalance = -1;
    bool fAcceptRecipients = true;
    bool fFeeSectionCollapsed = true;
    bool fSplitBlockChecked = false;

    bool haveModels() const;
    SendCoinsEntry* entryAt(int i) const;
    SendCoinsEntry* entryForIncoming();
    void confirmAndSend(QList<SendCoinsRecipient> recipients, const QString& feeNote, const QStringList& lines);
    void restoreFeeSection();
    void storeFeeSection() const;
    void connectFeeSection();
    void collapseFeeSection(bool fCollapse);
    void updateCollapsedFeeLabel();

private Q_SLOTS:
    void on_sendButton_clicked();
    void on_buttonChooseFee_clicked();
    void on_buttonMinimizeFee_clicked();
    void removeEntry(SendCoinsEntry* entry);
    void updateDisplayUnit();
    void updateVelorTX();
    void splitBlockChecked(int state);
    void splitBlockLineEditChanged(const QString& text);
    void coinControlFeatureChanged(bool fEnabled);
    void coinControlButtonClicked();
    void coinControlChangeChecked(int state);
    void coinControlChangeEdited(const QString& text);
    void coinControlUpdateLabels();
    void coinControlClipboardQuantity();
    void coinControlClipboardAmount();
    void coinControlClipboardFee();
    void coinControlClipboardAfterFee();
    void coinControlClipboardBytes();
    void coinControlClipboardPriority();
    void coinControlClipboardLowOutput();
    void coinControlClipboardChange();
    void setMinimumFee();
    void updateFeeSectionControls();
    void updateGlobalFeeVariables();
    void updateMinFeeLabel();
    void updateSmartFeeLabel();
};

#endif // KLQ_QT_SENDCOINSDIALOG_H
