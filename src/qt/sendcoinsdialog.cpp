#include "qt/sendcoinsdialog.h"

#include "chain/main.h"
#include "chain/txmempool.h"
#include "qt/addresstablemodel.h"
#include "qt/clientmodel.h"
#include "qt/coincontroldialog.h"
#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "qt/optionsmodel.h"
#include "qt/sendcoinsentry.h"
#include "script/base58.h"
#include "script/pubkey.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utilmoneystr.h"
#include "wallet/coincontrol.h"
#include "wallet/wallet.h"

#include <ui_sendcoinsdialog.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QScrollBar>
#include <QSettings>

#include <memory>

namespace {
// The wallet's fee settings of the last choice: the target of a custom fee.
const int CUSTOM_FEE_CONFIRM_TARGET = 25;
// The factor above the relay minimum at which the wallet model refuses a fee.
const int INSANE_FEE_FACTOR = 10000;
// Confirmation lines shown at most; the count line tells how many there were.
const int MAX_CONFIRM_LINES = 10;

// The text before the first space (U+0020), all of it when there is none.
QString FirstWord(const QString& text)
{
    const int nSpace = text.indexOf(QLatin1Char(' '));
    return nSpace < 0 ? text : text.left(nSpace);
}
} // namespace

SendCoinsDialog::SendCoinsDialog(QWidget* parent) : QDialog(parent), ui(new Ui::SendCoinsDialog)
{
    ui->setupUi(this);

    GUIUtil::prepareAddressEdit(ui->lineEditCoinControlChange, this);
    // The split size is in whole coins, named as on this network.
    ui->labelBlockSize->setText(QStringLiteral("0 ") + GorvaneUnits::unitName(GorvaneUnits::KLQ));
    // Shown by setModel when the coin-control feature is on.
    ui->frameCoinControl->hide();

    addEntry();

    connect(ui->addButton, &QPushButton::clicked, this, &SendCoinsDialog::addEntry);
    connect(ui->clearButton, &QPushButton::clicked, this, &SendCoinsDialog::clear);
    connect(ui->pushButtonCoinControl, &QPushButton::clicked, this, &SendCoinsDialog::coinControlButtonClicked);
    connect(ui->checkBoxCoinControlChange, &QCheckBox::stateChanged, this, &SendCoinsDialog::coinControlChangeChecked);
    connect(ui->lineEditCoinControlChange, &QLineEdit::textEdited, this, &SendCoinsDialog::coinControlChangeEdited);
    connect(ui->splitBlockCheckBox, &QCheckBox::stateChanged, this, &SendCoinsDialog::splitBlockChecked);
    connect(ui->splitBlockLineEdit, &QLineEdit::textChanged, this, &SendCoinsDialog::splitBlockLineEditChanged);

    // The instant box is set before it is connected, so building the page
    // writes no setting.
    QSettings settings;
    if (!settings.contains("bUseVelorTX"))
        settings.setValue("bUseVelorTX", false);
    const bool fUseVelorTX = settings.value("bUseVelorTX").toBool();
    if (fLiteMode) {
        ui->checkVelorTX->setVisible(false);
        CoinControlDialog::useVelorTX = false;
    } else {
        ui->checkVelorTX->setChecked(fUseVelorTX);
        CoinControlDialog::useVelorTX = fUseVelorTX;
    }
    connect(ui->checkVelorTX, &QCheckBox::stateChanged, this, &SendCoinsDialog::updateVelorTX);

    // Copy actions of the coin-control summary, shown as each value label's
    // context menu.
    const struct
    {
        const char* text;
        QLabel* label;
        void (SendCoinsDialog::*slot)();
    } copies[] = {
        {QT_TR_NOOP("Copy quantity"), ui->labelCoinControlQuantity, &SendCoinsDialog::coinControlClipboardQuantity},
        {QT_TR_NOOP("Copy amount"), ui->labelCoinControlAmount, &SendCoinsDialog::coinControlClipboardAmount},
        {QT_TR_NOOP("Copy fee"), ui->labelCoinControlFee, &SendCoinsDialog::coinControlClipboardFee},
        {QT_TR_NOOP("Copy after fee"), ui->labelCoinControlAfterFee, &SendCoinsDialog::coinControlClipboardAfterFee},
        {QT_TR_NOOP("Copy bytes"), ui->labelCoinControlBytes, &SendCoinsDialog::coinControlClipboardBytes},
        {QT_TR_NOOP("Copy priority"), ui->labelCoinControlPriority, &SendCoinsDialog::coinControlClipboardPriority},
        {QT_TR_NOOP("Copy dust"), ui->labelCoinControlLowOutput, &SendCoinsDialog::coinControlClipboardLowOutput},
        {QT_TR_NOOP("Copy change"), ui->labelCoinControlChange, &SendCoinsDialog::coinControlClipboardChange},
    };
    for (const auto& copy : copies) {
        QAction* action = new QAction(tr(copy.text), this);
        connect(action, &QAction::triggered, this, copy.slot);
        copy.label->addAction(action);
    }

    restoreFeeSection();
}

SendCoinsDialog::~SendCoinsDialog()
{
    storeFeeSection();
    delete ui;
}

bool SendCoinsDialog::haveModels() const
{
    return walletModel && walletModel->optionsModel();
}

void SendCoinsDialog::setClientModel(ClientModel* clientModelIn)
{
    clientModel = clientModelIn;
    if (clientModel)
        connect(clientModel, &ClientModel::numBlocksChanged, this, &SendCoinsDialog::updateSmartFeeLabel);
}

void SendCoinsDialog::setModel(WalletModel* model)
{
    walletModel = model;
    if (!haveModels())
        return;

    for (int i = 0; i < ui->entries->count(); i++)
        if (SendCoinsEntry* entry = entryAt(i))
            entry->setModel(model);

    setBalance(model->balance(), model->unconfirmedBalance(), model->immatureBalance(), model->watchOnlyBalance(),
               model->watchUnconfBalance(), model->watchImmatureBalance());
    connect(model, &WalletModel::balanceChanged, this, &SendCoinsDialog::setBalance);
    OptionsModel* options = model->optionsModel();
    connect(options, &OptionsModel::displayUnitChanged, this, &SendCoinsDialog::updateDisplayUnit);
    updateDisplayUnit();
    connect(options, &OptionsModel::displayUnitChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(options, &OptionsModel::coinControlFeaturesChanged, this, &SendCoinsDialog::coinControlFeatureChanged);

    ui->frameCoinControl->setVisible(options->coinControlFeatures());
    coinControlUpdateLabels();

    connectFeeSection();
}

SendCoinsEntry* SendCoinsDialog::entryAt(int i) const
{
    QLayoutItem* item = ui->entries->itemAt(i);
    return item ? qobject_cast<SendCoinsEntry*>(item->widget()) : nullptr;
}

// ---- rows ----

SendCoinsEntry* SendCoinsDialog::addEntry()
{
    SendCoinsEntry* entry = new SendCoinsEntry(this);
    entry->setModel(walletModel);
    ui->entries->addWidget(entry);
    connect(entry, &SendCoinsEntry::removeEntry, this, &SendCoinsDialog::removeEntry);
    connect(entry, &SendCoinsEntry::payAmountChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    updateTabsAndLabels();

    entry->clear();
    entry->setFocus();
    ui->scrollAreaWidgetContents->resize(ui->scrollAreaWidgetContents->sizeHint());
    qApp->processEvents();
    QScrollBar* bar = ui->scrollArea->verticalScrollBar();
    if (bar)
        bar->setSliderPosition(bar->maximum());
    return entry;
}

void SendCoinsDialog::removeEntry(SendCoinsEntry* entry)
{
    entry->hide();
    // The page always keeps a row; the one going still counts until the
    // event loop deletes it.
    if (ui->entries->count() == 1)
        addEntry();
    entry->deleteLater();
    updateTabsAndLabels();
}

void SendCoinsDialog::clear()
{
    while (ui->entries->count()) {
        QLayoutItem* item = ui->entries->takeAt(0);
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    addEntry();
    updateTabsAndLabels();
}

void SendCoinsDialog::accept()
{
    clear();
}

void SendCoinsDialog::reject()
{
    clear();
}

void SendCoinsDialog::updateTabsAndLabels()
{
    setupTabChain(nullptr);
    coinControlUpdateLabels();
}

QWidget* SendCoinsDialog::setupTabChain(QWidget* prev)
{
    for (int i = 0; i < ui->entries->count(); i++)
        if (SendCoinsEntry* entry = entryAt(i))
            prev = entry->setupTabChain(prev);
    if (prev)
        QWidget::setTabOrder(prev, ui->sendButton);
    QWidget::setTabOrder(ui->sendButton, ui->clearButton);
    QWidget::setTabOrder(ui->clearButton, ui->addButton);
    return ui->addButton;
}

SendCoinsEntry* SendCoinsDialog::entryForIncoming()
{
    if (ui->entries->count() == 1) {
        SendCoinsEntry* first = entryAt(0);
        if (first && first->isEmpty())
            return first;
    }
    return addEntry();
}

void SendCoinsDialog::prefillAddress(const QString& address)
{
    entryForIncoming()->setAddress(address);
}

bool SendCoinsDialog::acceptPaymentRequest(const SendCoinsRecipient& recipient)
{
    // A send in progress owns the rows: the request is refused, and the
    // caller does not switch to the page for it.
    if (!fAcceptRecipients)
        return false;
    fillEntryFromRecipient(recipient);
    return true;
}

void SendCoinsDialog::fillEntryFromRecipient(const SendCoinsRecipient& recipient)
{
    entryForIncoming()->setValue(recipient);
    updateTabsAndLabels();
}

void SendCoinsDialog::setBalance(const CAmount& balance, const CAmount& unconfirmedBalance,
                                 const CAmount& immatureBalance, const CAmount& watchOnlyBalance,
                                 const CAmount& watchUnconfBalance, const CAmount& watchImmatureBalance)
{
    Q_UNUSED(unconfirmedBalance);
    Q_UNUSED(immatureBalance);
    Q_UNUSED(watchOnlyBalance);
    Q_UNUSED(watchUnconfBalance);
    Q_UNUSED(watchImmatureBalance);
    nShownBalance = balance;
    if (!haveModels())
        return;
    ui->labelBalance->setText(GorvaneUnits::formatAmountWithUnit(walletModel->optionsModel()->displayUnit(), balance));
}

void SendCoinsDialog::updateDisplayUnit()
{
    if (!haveModels())
        return;
    // The balance shown last is drawn again in the new unit: reading it anew
    // would wait for the wallet's lock on the GUI thread.
    if (nShownBalance >= 0)
        ui->labelBalance->setText(
            GorvaneUnits::formatAmountWithUnit(walletModel->optionsModel()->displayUnit(), nShownBalance));
    coinControlUpdateLabels();
    ui->customFee->setDisplayUnit(walletModel->optionsModel()->displayUnit());
    updateMinFeeLabel();
    updateSmartFeeLabel();
}

// ---- the send ----

void SendCoinsDialog::on_sendButton_clicked()
{
    if (!haveModels())
        return;
    CCoinControl* selection = CoinControlDialog::sharedSelection;

    QList<SendCoinsRecipient> recipients;
    bool fValid = true;
    for (int i = 0; i < ui->entries->count(); i++) {
        SendCoinsEntry* entry = entryAt(i);
        if (!entry)
            continue;
        const CGorvaneAddress address(entry->value().address.toStdString());
        if (!walletModel->isOwnDestination(address) && ui->splitBlockCheckBox->isChecked()) {
            selection->fSplitBlock = false;
            ui->splitBlockCheckBox->setChecked(false);
            QMessageBox::warning(this, tr("Send Coins"),
                                 tr("The split block tool does not work when sending to outside addresses. Try again."),
                                 QMessageBox::Ok, QMessageBox::Ok);
            return;
        }
        if (entry->validate())
            recipients.append(entry->value());
        else
            fValid = false;
    }
    if (!fValid || recipients.isEmpty())
        return;

    selection->fSplitBlock = ui->splitBlockCheckBox->isChecked();
    if (ui->entries->count() > 1 && ui->splitBlockCheckBox->isChecked()) {
        selection->fSplitBlock = false;
        ui->splitBlockCheckBox->setChecked(false);
        QMessageBox::warning(this, tr("Send Coins"),
                             tr("The split block tool does not work with multiple addresses. Try again."),
                             QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    if (selection->fSplitBlock)
        selection->nSplitBlock = ui->splitBlockLineEdit->text().toInt();

    const QString feeNote;
    recipients[0].nCoinType = 1;
    QString funds = tr("using") + " <b>" + tr("any available funds (not recommended)") + "</b>";
    if (ui->checkVelorTX->isChecked()) {
        recipients[0].fUseVelorTX = true;
        funds += " " + tr("and VelorTX");
    } else {
        recipients[0].fUseVelorTX = false;
    }

    const int nUnit = walletModel->optionsModel()->displayUnit();
    QStringList lines;
    for (const SendCoinsRecipient& rcp : recipients) {
        const QString amount = "<b>" + GorvaneUnits::formatAmountHtmlWithUnit(nUnit, rcp.amount) + "</b> " + funds;
        const QString address = "<span style='font-family: monospace;'>" + rcp.address + "</span>";
        QString line;
        if (rcp.paymentRequest.isInitialized()) {
            if (!rcp.merchant.isEmpty())
                line = tr("%1 to %2").arg(amount, GUIUtil::escapeHtml(rcp.merchant));
            else
                line = tr("%1 to %2").arg(amount, address);
        } else if (!rcp.label.isEmpty()) {
            line = tr("%1 to %2").arg(amount, GUIUtil::escapeHtml(rcp.label)) + QString(" (%1)").arg(address);
        } else {
            line = tr("%1 to %2").arg(amount, address);
        }
        if (fSplitBlockChecked)
            line += tr(" split into %1 outputs using the UTXO splitter.").arg(selection->nSplitBlock);
        lines.append(line);
    }

    fAcceptRecipients = false;
    const WalletCryptState state = walletModel->encryptionState();
    if (state == Locked || state == UnlockedForStakingOnly) {
        // The scope puts the wallet back as it found it once the send ends.
        WalletUnlockScope unlock = walletModel->acquireUnlock(true);
        if (!unlock.isValid()) {
            fAcceptRecipients = true;
            return;
        }
        confirmAndSend(recipients, feeNote, lines);
    } else {
        confirmAndSend(recipients, feeNote, lines);
    }
}

void SendCoinsDialog::confirmAndSend(QList<SendCoinsRecipient> recipients, const QString& feeNote,
                                     const QStringList& lines)
{
    OptionsModel* options = walletModel->optionsModel();
    PendingSend send(recipients);
    const SendResult prepared =
        walletModel->prepareSend(send, options->coinControlFeatures() ? CoinControlDialog::sharedSelection : nullptr);
    const int nUnit = options->displayUnit();
    processSendResult(prepared, GorvaneUnits::formatAmountWithUnit(nUnit, send.fee()), true);
    if (prepared.status != SendOk) {
        fAcceptRecipients = true;
        return;
    }

    const CAmount nFee = send.fee();
    QString question = tr("Are you sure you want to send?") + "<br /><br />%1";
    if (nFee > 0) {
        question += "<hr /><span style='color:#aa0000;'>" + GorvaneUnits::formatAmountHtmlWithUnit(nUnit, nFee) +
                    "</span> " + tr("are added as transaction fee") + " " + feeNote + " (" +
                    QString::number(send.serializedSize() / 1000.0, 'g', 6) + " kB)";
    }
    question += "<hr />";
    const CAmount nTotal = send.totalAmount() + nFee;
    QStringList otherUnits;
    for (const int u : GorvaneUnits::allUnits())
        if (u != nUnit)
            otherUnits.append(GorvaneUnits::formatAmountHtmlWithUnit(u, nTotal));
    question += tr("Total Amount = <b>%1</b><br />= %2")
                    .arg(GorvaneUnits::formatAmountHtmlWithUnit(nUnit, nTotal), otherUnits.join("<br />= "));
    const QStringList kept = lines.mid(0, MAX_CONFIRM_LINES);
    question += "<hr />" + tr("<b>(%1 of %2 entries displayed)</b>").arg(kept.size()).arg(recipients.size());
    question = question.arg(kept.join("<br />"));

    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, tr("Confirm send coins"), question, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes) {
        fAcceptRecipients = true;
        return;
    }

    const SendResult committed = walletModel->commitSend(send);
    processSendResult(committed, QString(), false);
    if (committed.status == SendOk) {
        accept();
        CoinControlDialog::sharedSelection->setSelectedOutpoints.clear();
        coinControlUpdateLabels();
    }
    fAcceptRecipients = true;
}

void SendCoinsDialog::processSendResult(const SendResult& result, const QString& msgArg, bool fPreparing)
{
    QString text;
    unsigned int style = CUIInterface::MB_WARNING;
    switch (result.status) {
    case BadAmount:
        text = tr("The amount to pay must be larger than 0.");
        break;
    case BadAddress:
        text = tr("The recipient address is not valid, please recheck.");
        break;
    case OverBalance:
        text = tr("The amount exceeds your balance.");
        break;
    case OverBalanceWithFee:
        text = tr("The total exceeds your balance when the %1 transaction fee is included.").arg(msgArg);
        break;
    case RepeatedAddress:
        text = tr("Duplicate address found, can only send to each address once per send operation.");
        break;
    case CreateFailed:
        text = tr("Transaction creation failed!");
        style = CUIInterface::MB_ERROR;
        break;
    case CommitFailed:
        text = tr("The transaction was rejected! This might happen if some of the coins in your wallet were already "
                  "spent, such as if you used a copy of wallet.dat and coins were spent in the copy but not marked as "
                  "spent here.");
        style = CUIInterface::MB_ERROR;
        break;
    case StakingOnlyUnlocked:
        if (fPreparing) {
            text = tr("Error: The wallet was unlocked only to staking coins.");
        } else {
            // The user may unlock fully here; the unlock stays, so that the
            // next Send can commit.
            {
                WalletUnlockScope unlock = walletModel->acquireUnlock(false);
            }
            if (walletModel->encryptionState() == Unlocked)
                return;
            text = tr("Error: The wallet was unlocked only to staking coins. Unlock canceled.");
        }
        break;
    case FeeTooHigh:
        text = tr("A fee %1 times higher than %2 per kB is considered an insanely high fee.")
                   .arg(INSANE_FEE_FACTOR)
                   .arg(GorvaneUnits::formatAmountWithUnit(walletModel->optionsModel()->displayUnit(),
                                                           minRelayFeeRate.FeeForSize(1000)));
        break;
    case SendOk:
    default:
        return;
    }
    Q_EMIT message(tr("Send Coins"), text, style);
}

void SendCoinsDialog::updateVelorTX()
{
    const bool fChecked = ui->checkVelorTX->isChecked();
    QSettings().setValue("bUseVelorTX", fChecked);
    CoinControlDialog::useVelorTX = fChecked;
    coinControlUpdateLabels();
}

// ---- the splitter ----

void SendCoinsDialog::splitBlockChecked(int state)
{
    if (!walletModel)
        return;
    const bool fOn = state == Qt::Checked;
    CoinControlDialog::sharedSelection->fSplitBlock = fOn;
    fSplitBlockChecked = fOn;
    ui->splitBlockLineEdit->setEnabled(fOn);
    ui->labelBlockSizeText->setEnabled(fOn);
    ui->labelBlockSize->setEnabled(fOn);
    coinControlUpdateLabels();
}

void SendCoinsDialog::splitBlockLineEditChanged(const QString& text)
{
    QString afterFee = FirstWord(ui->labelCoinControlAfterFee->text());
    afterFee.remove(QLatin1Char('~'));
    afterFee = afterFee.simplified();
    afterFee.remove(QLatin1Char(' '));
    CAmount nAfterFee = 0;
    if (!ParseAmountText(afterFee.toStdString(), nAfterFee))
        nAfterFee = 0;

    const int nOutputs = text.toInt();
    CAmount nSize = nAfterFee;
    if (nAfterFee != 0 && nOutputs != 0)
        nSize = nAfterFee / nOutputs;

    CoinControlDialog::splitOutputCount = nOutputs;
    ui->labelBlockSize->setText(QString::fromStdString(FormatAmountText(nSize)));
    coinControlUpdateLabels();
}

// ---- the coin-control panel ----

void SendCoinsDialog::coinControlFeatureChanged(bool fEnabled)
{
    ui->frameCoinControl->setVisible(fEnabled);
    if (fEnabled) {
        coinControlUpdateLabels();
    } else if (walletModel) {
        CoinControlDialog::sharedSelection->SetNull();
        CoinControlDialog::useVelorTX = false;
    }
}

void SendCoinsDialog::coinControlButtonClicked()
{
    {
        CoinControlDialog dialog(nullptr, false);
        dialog.setModel(walletModel);
        dialog.exec();
    }
    coinControlUpdateLabels();
}

void SendCoinsDialog::coinControlChangeChecked(int state)
{
    if (state == Qt::Unchecked) {
        CoinControlDialog::sharedSelection->destCustomChange = CNoDestination();
        ui->labelCoinControlChangeLabel->clear();
    } else {
        coinControlChangeEdited(ui->lineEditCoinControlChange->text());
    }
    ui->lineEditCoinControlChange->setEnabled(state == Qt::Checked);
}

void SendCoinsDialog::coinControlChangeEdited(const QString& text)
{
    if (!walletModel || !walletModel->addressTableModel())
        return;
    // No change address until one is accepted.
    CoinControlDialog::sharedSelection->destCustomChange = CNoDestination();
    QLabel* label = ui->labelCoinControlChangeLabel;
    label->setStyleSheet("QLabel{color:red;}");
    if (text.isEmpty()) {
        label->setText("");
        return;
    }
    const CGorvaneAddress address(text.toStdString());
    if (!address.IsValid()) {
        label->setText(tr("Warning: Invalid KLQ address"));
        return;
    }
    CKeyID keyId;
    if (!address.GetKeyID(keyId))
        keyId = CKeyID();
    CPubKey pubKey;
    if (!walletModel->lookupPubKey(keyId, pubKey)) {
        label->setText(tr("Warning: Unknown change address"));
        return;
    }
    label->setStyleSheet("QLabel{color:black;}");
    const QString name = walletModel->addressTableModel()->labelOf(text);
    label->setText(name.isEmpty() ? tr("(no label)") : name);
    CoinControlDialog::sharedSelection->destCustomChange = address.Get();
}

void SendCoinsDialog::coinControlUpdateLabels()
{
    if (!haveModels() || !walletModel->optionsModel()->coinControlFeatures())
        return;
    CoinControlDialog::recipientAmounts.clear();
    for (int i = 0; i < ui->entries->count(); i++)
        if (SendCoinsEntry* entry = entryAt(i))
            CoinControlDialog::recipientAmounts.append(entry->value().amount);

    if (CoinControlDialog::sharedSelection->HasSelected()) {
        CoinControlDialog::refreshLabels(walletModel, this);
        ui->labelCoinControlAutomaticallySelected->hide();
        ui->widgetCoinControl->show();
    } else {
        ui->labelCoinControlAutomaticallySelected->show();
        ui->widgetCoinControl->hide();
        ui->labelCoinControlInsuffFunds->hide();
    }
}

void SendCoinsDialog::coinControlClipboardQuantity()
{
    CoinControlDialog::copyLabelPart(this, "labelCoinControlQuantity", false, false);
}
void SendCoinsDialog::coinControlClipboardAmount()
{
    CoinControlDialog::copyLabelPart(this, "labelCoinControlAmount", true, false);
}
void SendCoinsDialog::coinControlClipboardFee()
{
    CoinControlDialog::copyLabelPart(this, "labelCoinControlFee", true, true);
}
void SendCoinsDialog::coinControlClipboardAfterFee()
{
    CoinControlDialog::copyLabelPart(this, "labelCoinControlAfterFee", true, true);
}
void SendCoinsDialog::coinControlClipboardBytes()
{
    CoinControlDialog::copyLabelPart(this, "labelCoinControlBytes", false, true);
}
void SendCoinsDialog::coinControlClipboardPriority()
{
    CoinControlDialog::copyLabelPart(this, "labelCoinControlPriority", false, false);
}
void SendCoinsDialog::coinControlClipboardLowOutput()
{
    CoinControlDialog::copyLabelPart(this, "labelCoinControlLowOutput", false, false);
}
void SendCoinsDialog::coinControlClipboardChange()
{
    CoinControlDialog::copyLabelPart(this, "labelCoinControlChange", true, true);
}

// ---- the fee section ----

int SendCoinsDialog::confirmTargetOfSlider(int nPosition)
{
    return 25 - std::max(0, std::min(24, nPosition));
}

void SendCoinsDialog::restoreFeeSection()
{
    QSettings settings;
    if (!settings.contains("fFeeSectionMinimized"))
        settings.setValue("fFeeSectionMinimized", true);
    // An older settings file knows only the custom fee: a fee above 0 means
    // a custom "total at least" choice.
    const bool fOldCustomFee =
        settings.contains("nTransactionFee") && settings.value("nTransactionFee").toLongLong() > 0;
    if (!settings.contains("nFeeRadio") && fOldCustomFee)
        settings.setValue("nFeeRadio", 1);
    if (!settings.contains("nFeeRadio"))
        settings.setValue("nFeeRadio", 0);
    if (!settings.contains("nCustomFeeRadio") && fOldCustomFee)
        settings.setValue("nCustomFeeRadio", 1);
    if (!settings.contains("nCustomFeeRadio"))
        settings.setValue("nCustomFeeRadio", 0);
    if (!settings.contains("nSmartFeeSliderPosition"))
        settings.setValue("nSmartFeeSliderPosition", 0);
    if (!settings.contains("nTransactionFee"))
        settings.setValue("nTransactionFee", qint64(0));
    if (!settings.contains("fPayOnlyMinFee"))
        settings.setValue("fPayOnlyMinFee", false);
    if (!settings.contains("fSendFreeTransactions"))
        settings.setValue("fSendFreeTransactions", false);

    ui->groupFee->setId(ui->radioSmartFee, 0);
    ui->groupFee->setId(ui->radioCustomFee, 1);
    ui->groupCustomFee->setId(ui->radioCustomPerKilobyte, 0);
    ui->groupCustomFee->setId(ui->radioCustomAtLeast, 1);
    ui->groupFee->button(settings.value("nFeeRadio").toInt() > 0 ? 1 : 0)->setChecked(true);
    ui->groupCustomFee->button(settings.value("nCustomFeeRadio").toInt() > 0 ? 1 : 0)->setChecked(true);
    ui->sliderSmartFee->setValue(settings.value("nSmartFeeSliderPosition").toInt());
    ui->customFee->setValue(settings.value("nTransactionFee").toLongLong());
    ui->checkBoxMinimumFee->setChecked(settings.value("fPayOnlyMinFee").toBool());
    ui->checkBoxFreeTx->setChecked(settings.value("fSendFreeTransactions").toBool());
    collapseFeeSection(settings.value("fFeeSectionMinimized").toBool());
}

void SendCoinsDialog::storeFeeSection() const
{
    QSettings settings;
    bool fValid = false;
    const CAmount nCustomFee = ui->customFee->value(&fValid);
    settings.setValue("fFeeSectionMinimized", fFeeSectionCollapsed);
    settings.setValue("nFeeRadio", ui->groupFee->checkedId());
    settings.setValue("nCustomFeeRadio", ui->groupCustomFee->checkedId());
    settings.setValue("nSmartFeeSliderPosition", ui->sliderSmartFee->value());
    settings.setValue("nTransactionFee", qint64(fValid ? nCustomFee : 0));
    settings.setValue("fPayOnlyMinFee", ui->checkBoxMinimumFee->isChecked());
    settings.setValue("fSendFreeTransactions", ui->checkBoxFreeTx->isChecked());
}

void SendCoinsDialog::connectFeeSection()
{
    connect(ui->sliderSmartFee, &QSlider::valueChanged, this, &SendCoinsDialog::updateSmartFeeLabel);
    connect(ui->sliderSmartFee, &QSlider::valueChanged, this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(ui->sliderSmartFee, &QSlider::valueChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(ui->groupFee, &QButtonGroup::idClicked, this, &SendCoinsDialog::updateFeeSectionControls);
    connect(ui->groupFee, &QButtonGroup::idClicked, this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(ui->groupFee, &QButtonGroup::idClicked, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(ui->groupCustomFee, &QButtonGroup::idClicked, this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(ui->groupCustomFee, &QButtonGroup::idClicked, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(ui->customFee, &GorvaneAmountField::valueChanged, this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(ui->customFee, &GorvaneAmountField::valueChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, &SendCoinsDialog::setMinimumFee);
    connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, &SendCoinsDialog::updateFeeSectionControls);
    connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(ui->checkBoxMinimumFee, &QCheckBox::stateChanged, this, &SendCoinsDialog::coinControlUpdateLabels);
    connect(ui->checkBoxFreeTx, &QCheckBox::stateChanged, this, &SendCoinsDialog::updateGlobalFeeVariables);
    connect(ui->checkBoxFreeTx, &QCheckBox::stateChanged, this, &SendCoinsDialog::coinControlUpdateLabels);

    ui->customFee->setSingleStep(walletMinTxFee.FeeForSize(1000));
    updateFeeSectionControls();
    updateMinFeeLabel();
    updateSmartFeeLabel();
    updateGlobalFeeVariables();
}

void SendCoinsDialog::setMinimumFee()
{
    ui->radioCustomPerKilobyte->setChecked(true);
    ui->customFee->setValue(walletMinTxFee.FeeForSize(1000));
}

void SendCoinsDialog::updateFeeSectionControls()
{
    const bool fSmart = ui->radioSmartFee->isChecked();
    const bool fCustom = ui->radioCustomFee->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ui->sliderSmartFee), static_cast<QWidget*>(ui->labelSmartFee),
                       static_cast<QWidget*>(ui->labelSmartFee2), static_cast<QWidget*>(ui->labelSmartFee3),
                       static_cast<QWidget*>(ui->labelFeeEstimation), static_cast<QWidget*>(ui->labelSmartFeeNormal),
                       static_cast<QWidget*>(ui->labelSmartFeeFast)})
        w->setEnabled(fSmart);
    ui->checkBoxMinimumFee->setEnabled(fCustom);
    ui->labelMinFeeWarning->setEnabled(fCustom);
    const bool fCustomAmount = fCustom && !ui->checkBoxMinimumFee->isChecked();
    ui->radioCustomPerKilobyte->setEnabled(fCustomAmount);
    ui->radioCustomAtLeast->setEnabled(fCustomAmount);
    ui->customFee->setEnabled(fCustomAmount);
}

void SendCoinsDialog::updateGlobalFeeVariables()
{
    if (ui->radioSmartFee->isChecked()) {
        nTxConfirmTarget = confirmTargetOfSlider(ui->sliderSmartFee->value());
        payTxFee = CFeeRate(0);
    } else {
        bool fValid = false;
        const CAmount nFee = ui->customFee->value(&fValid);
        nTxConfirmTarget = CUSTOM_FEE_CONFIRM_TARGET;
        payTxFee = CFeeRate(fValid ? nFee : 0);
        fPayAtLeastCustomFee = ui->radioCustomAtLeast->isChecked();
    }
    fSendFreeTransactions = ui->checkBoxFreeTx->isChecked();
}

void SendCoinsDialog::updateMinFeeLabel()
{
    if (!haveModels())
        return;
    ui->checkBoxMinimumFee->setText(
        tr("Pay only the minimum fee of %1")
            .arg(GorvaneUnits::formatAmountWithUnit(walletModel->optionsModel()->displayUnit(),
                                                    walletMinTxFee.FeeForSize(1000)) +
                 "/kB"));
}

void SendCoinsDialog::updateSmartFeeLabel()
{
    if (!haveModels())
        return;
    const int nUnit = walletModel->optionsModel()->displayUnit();
    const int nTarget = confirmTargetOfSlider(ui->sliderSmartFee->value());
    const CFeeRate estimate = mempool.EstimateFee(nTarget);
    if (estimate.FeeForSize(1000) <= 0) {
        ui->labelSmartFee->setText(GorvaneUnits::formatAmountWithUnit(nUnit, walletMinTxFee.FeeForSize(1000)) + "/kB");
        ui->labelSmartFee2->show();
        ui->labelFeeEstimation->setText("");
    } else {
        ui->labelSmartFee->setText(GorvaneUnits::formatAmountWithUnit(nUnit, estimate.FeeForSize(1000)) + "/kB");
        ui->labelSmartFee2->hide();
        ui->labelFeeEstimation->setText(tr("Estimated to begin confirmation within %n block(s).", "", nTarget));
    }
    updateCollapsedFeeLabel();
}

void SendCoinsDialog::collapseFeeSection(bool fCollapse)
{
    ui->labelFeeMinimized->setVisible(fCollapse);
    ui->buttonChooseFee->setVisible(fCollapse);
    ui->buttonMinimizeFee->setVisible(!fCollapse);
    ui->frameFeeSelection->setVisible(!fCollapse);
    ui->horizontalLayoutSmartFee->setContentsMargins(0, fCollapse ? 0 : 6, 0, 0);
    fFeeSectionCollapsed = fCollapse;
}

void SendCoinsDialog::on_buttonChooseFee_clicked()
{
    collapseFeeSection(false);
}

void SendCoinsDialog::on_buttonMinimizeFee_clicked()
{
    updateCollapsedFeeLabel();
    collapseFeeSection(true);
}

void SendCoinsDialog::updateCollapsedFeeLabel()
{
    if (!haveModels())
        return;
    if (ui->radioSmartFee->isChecked()) {
        ui->labelFeeMinimized->setText(ui->labelSmartFee->text());
    } else {
        ui->labelFeeMinimized->setText(
            GorvaneUnits::formatAmountWithUnit(walletModel->optionsModel()->displayUnit(), ui->customFee->value()) +
            (ui->radioCustomPerKilobyte->isChecked() ? "/kB" : ""));
    }
}
