/*
 * Stacks the wallet's pages, shows one at a time and links them to the main window and the two
 * models. The constructor builds the pages and the links between them; the window, client model
 * and wallet model are then handed in through setters. What the pages and the wallet model report
 * goes out again as this view's own signals, so the window connects to the view alone for
 * messages, encryption state and new transactions. Passphrase work runs in a modal dialog chosen
 * by the wallet's current encryption state. The window is best connected before the wallet model
 * is set, because setting the model sends out the current encryption state.
 */
#include "qt/walletview.h"

#include "qt/addressbookpage.h"
#include "qt/askpassphrasedialog.h"
#include "qt/bip38tooldialog.h"
#include "qt/blockexplorer.h"
#include "qt/clientmodel.h"
#include "qt/gorvanegui.h"
#include "qt/guiutil.h"
#include "qt/masternodelist.h"
#include "qt/multisenddialog.h"
#include "qt/multisigdialog.h"
#include "qt/optionsmodel.h"
#include "qt/overviewpage.h"
#include "qt/receivecoinsdialog.h"
#include "qt/sendcoinsdialog.h"
#include "qt/signverifymessagedialog.h"
#include "qt/transactiontablemodel.h"
#include "qt/transactionview.h"
#include "qt/walletmodel.h"
#include "util/uiinterface.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace
{
// Read from the settings on each call, and false when the key was never written. The page itself
// is created only in the constructor, so users of masternodePage test both the pointer and this
// setting: switching the setting on later brings up no page in a view that already exists.
bool ShowMasternodesTab() { return QSettings().value("fShowMasternodesTab", false).toBool(); }

// Minimum and maximum height are both 60, which fixes the height, while the width may grow from
// 464 without a limit.
QLabel* HeaderLabel(const QString& name, const QString& text, int pointSize, bool bold, QWidget* parent)
{
    QLabel* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setMinimumSize(464, 60);
    label->setMaximumSize(QWIDGETSIZE_MAX, 60);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}
} // namespace

WalletView::WalletView(QWidget* parent) : QStackedWidget(parent)
{
    overviewPage = new OverviewPage();
    explorerPage = new BlockExplorer(this);
    // Must come before the connects below and before the page is added, since it sets historyPage
    // and historyView.
    buildHistoryPage();
    receivePage = new ReceiveCoinsDialog();
    sendPage = new SendCoinsDialog();

    // addWidget makes the stack the parent of the pages created without one, so they are destroyed
    // with the view. The first page added becomes the current one, which makes the overview the
    // start page.
    addWidget(overviewPage);
    addWidget(historyPage);
    addWidget(receivePage);
    addWidget(sendPage);
    addWidget(explorerPage);
    if (ShowMasternodesTab()) {
        masternodePage = new MasternodeList();
        addWidget(masternodePage);
    }

    // The same click is also connected to the window's gotoHistoryPage in setGorvaneGUI. Direct
    // slots run in the order they were connected, so the transaction is focused first.
    connect(overviewPage, &OverviewPage::transactionClicked, historyView, &TransactionView::focusTransaction);
    // The details slot is the history view's own.
    connect(historyView, SIGNAL(doubleClicked(QModelIndex)), historyView, SLOT(showDetails()));
    connect(historyView, &TransactionView::trxAmount, this, &WalletView::trxAmount);
    connect(sendPage, &SendCoinsDialog::message, this, &WalletView::message);
    connect(historyView, &TransactionView::message, this, &WalletView::message);
}

// The pages go with the stack as its children; the progress dialog is deleted here by hand.
// Deleting a null pointer does nothing, so a view that never showed progress is fine.
WalletView::~WalletView() { delete progressDialog; }

void WalletView::buildHistoryPage()
{
    historyPage = new QWidget(this);
    QVBoxLayout* layout = new QVBoxLayout(historyPage);

    QFrame* header = new QFrame(historyPage);
    header->setObjectName("frame_Header");
    QVBoxLayout* headerLayout = new QVBoxLayout(header);
    headerLayout->setObjectName("verticalLayout_8");
    headerLayout->setContentsMargins(0, 0, 0, 0);
    QHBoxLayout* headerRow = new QHBoxLayout();
    headerRow->setObjectName("horizontalLayout_Header");
    QLabel* left = HeaderLabel("labelOverviewHeaderLeft", tr("HISTORY"), 20, true, header);
    QLabel* right = HeaderLabel("labelOverviewHeaderRight", QString(), 14, false, header);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    headerRow->addWidget(left, 1);
    headerRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    headerRow->addWidget(right, 1);
    headerLayout->addLayout(headerRow);
    layout->addWidget(header);

    historyView = new TransactionView(historyPage);
    layout->addWidget(historyView);

    QHBoxLayout* sumRow = new QHBoxLayout();
    // The leading stretch takes up the spare width and pushes the sum and the export button to the
    // far end of the row.
    sumRow->addStretch();
    QLabel* sumLabel = new QLabel(tr("Selected amount:"), historyPage);
    sumLabel->setObjectName("transactionSumLabel");
    sumRow->addWidget(sumLabel);
    selectedSum = new QLabel(historyPage);
    selectedSum->setObjectName("transactionSum");
    selectedSum->setMinimumSize(200, 8);
    selectedSum->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sumRow->addWidget(selectedSum);
    QPushButton* exportButton = new QPushButton(tr("&Export"), historyPage);
    exportButton->setToolTip(tr("Export the data in the current tab to a file"));
    exportButton->setIcon(GUIUtil::redButtonIcon(":/icons/export"));
    sumRow->addWidget(exportButton);
    layout->addLayout(sumRow);

    connect(exportButton, &QPushButton::clicked, historyView, &TransactionView::exportClicked);
}

// Call this before setWalletModel: that setter emits the encryption state once, and a window
// connected later would not hear of it until the next emission. A null window is ignored.
void WalletView::setGorvaneGUI(GorvaneGUI* gui)
{
    if (!gui) return;
    connect(overviewPage, &OverviewPage::transactionClicked, gui, &GorvaneGUI::gotoHistoryPage);
    // Passing gui as the context object ends the connection when the window is destroyed, so the
    // lambda cannot run on a dangling pointer.
    connect(this, &WalletView::message, gui,
            [gui](const QString& title, const QString& text, unsigned int style) { gui->message(title, text, style); });
    connect(this, &WalletView::encryptionStatusChanged, gui, &GorvaneGUI::setEncryptionStatus);
    connect(this, &WalletView::incomingTransaction, gui, &GorvaneGUI::incomingTransaction);
}

void WalletView::setClientModel(ClientModel* clientModelIn)
{
    clientModel = clientModelIn;
    overviewPage->setClientModel(clientModel);
    sendPage->setClientModel(clientModel);
    if (masternodePage && ShowMasternodesTab()) masternodePage->setClientModel(clientModel);
}

// Null is passed on to the pages first, so they let go of the model too, and only then does the
// method return. Each call with a model adds its connections anew; setting the same model twice
// would deliver each of its signals twice.
void WalletView::setWalletModel(WalletModel* walletModelIn)
{
    walletModel = walletModelIn;
    historyView->setWalletModel(walletModel);
    overviewPage->setWalletModel(walletModel);
    if (masternodePage && ShowMasternodesTab()) masternodePage->setWalletModel(walletModel);
    receivePage->setModel(walletModel);
    sendPage->setModel(walletModel);
    if (!walletModel) return;

    connect(walletModel, &WalletModel::message, this, &WalletView::message);
    connect(walletModel, &WalletModel::encryptionStatusChanged, this, &WalletView::encryptionStatusChanged);
    // Reports the present state to whoever is connected already, as the connection above only
    // carries later changes.
    updateEncryptionStatus();
    if (TransactionTableModel* txModel = walletModel->transactionTableModel())
        connect(txModel, &QAbstractItemModel::rowsInserted, this, &WalletView::processNewTransaction);
    // Direct: the passphrase dialog runs before the model's unlock returns.
    connect(walletModel, &WalletModel::requireUnlock, this, &WalletView::unlockWallet);
    connect(walletModel, &WalletModel::showProgress, this, &WalletView::showProgress);
}

// Fills the send page without bringing it to the front; the result is the send page's own answer
// to the request.
bool WalletView::handlePaymentRequest(const SendCoinsRecipient& recipient)
{
    return sendPage->acceptPaymentRequest(recipient);
}

void WalletView::showOutOfSyncWarning(bool fShow) { overviewPage->showOutOfSyncWarning(fShow); }

void WalletView::gotoOverviewPage()
{
    setCurrentWidget(overviewPage);
    // Has the model send its balances again, so the page need not wait for the next change to
    // refresh.
    if (walletModel) walletModel->emitBalanceChanged();
}

void WalletView::gotoHistoryPage() { setCurrentWidget(historyPage); }

// With no page, or with the setting switched off, the current page stays in front.
void WalletView::gotoMasternodePage()
{
    if (masternodePage && ShowMasternodesTab()) setCurrentWidget(masternodePage);
}

void WalletView::gotoBlockExplorerPage() { setCurrentWidget(explorerPage); }

void WalletView::gotoReceiveCoinsPage() { setCurrentWidget(receivePage); }

// An empty address only switches the page and leaves the form as it is.
void WalletView::gotoSendCoinsPage(QString addr)
{
    setCurrentWidget(sendPage);
    if (!addr.isEmpty()) sendPage->prefillAddress(addr);
}

void WalletView::gotoSignMessageTab(QString addr)
{
    // Each call makes a separate dialog. It frees itself when closed, or goes with the view as its
    // child if still open then.
    SignVerifyMessageDialog* dialog = new SignVerifyMessageDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModel(walletModel);
    dialog->selectSignTab(true);
    if (!addr.isEmpty()) dialog->setSignAddress(addr);
}

void WalletView::gotoVerifyMessageTab(QString addr)
{
    SignVerifyMessageDialog* dialog = new SignVerifyMessageDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModel(walletModel);
    dialog->selectVerifyTab(true);
    if (!addr.isEmpty()) dialog->setVerifyAddress(addr);
}

void WalletView::gotoMultiSendDialog()
{
    MultiSendDialog* dialog = new MultiSendDialog(this);
    dialog->setModel(walletModel);
    dialog->show();
}

void WalletView::gotoMultisigDialog(int index)
{
    MultisigDialog* dialog = new MultisigDialog(this);
    dialog->setModel(walletModel);
    dialog->showTab(index);
}

void WalletView::gotoBip38Tool()
{
    Bip38ToolDialog* dialog = new Bip38ToolDialog(this);
    dialog->setModel(walletModel);
    dialog->selectEncryptTab(true);
}

// Runs for each insertion into the transaction table and announces only the first row of the
// batch: an insertion of rows 5 to 7 gives one notification, for row 5.
void WalletView::processNewTransaction(const QModelIndex& parent, int start, int end)
{
    Q_UNUSED(end);
    // Rows that arrive while the chain catches up, or while held-back
    // notifications are replayed, are old news.
    if (!walletModel || !clientModel || clientModel->isInitialBlockDownload()) return;
    TransactionTableModel* txModel = walletModel->transactionTableModel();
    if (!txModel || txModel->isProcessingQueuedTransactions()) return;

    const QString date = txModel->index(start, TransactionTableModel::DateColumn, parent).data().toString();
    // The edit role gives the amount as a number, where the other columns are read as display
    // text. The unit travels beside it so that the receiver can format it; without an options
    // model the unit is 0.
    const CAmount amount =
        txModel->index(start, TransactionTableModel::AmountColumn, parent).data(Qt::EditRole).toLongLong();
    const QString type = txModel->index(start, TransactionTableModel::TypeColumn, parent).data().toString();
    const QString address = txModel->index(start, TransactionTableModel::AddressColumn, parent).data().toString();
    const int unit = walletModel->getOptionsModel() ? walletModel->getOptionsModel()->displayUnit() : 0;
    Q_EMIT incomingTransaction(date, unit, amount, type, address);
}

// exec blocks in its own event loop until the dialog closes, so callers can read the resulting
// wallet state straight afterwards. They check walletModel for null before coming here.
void WalletView::runPassphraseDialog(int mode)
{
    AskPassphraseDialog dialog(static_cast<AskPassphraseDialog::Mode>(mode), this, walletModel);
    dialog.exec();
}

void WalletView::encryptWallet(bool status)
{
    if (!walletModel) return;
    runPassphraseDialog(status ? AskPassphraseDialog::Encrypt : AskPassphraseDialog::Decrypt);
    // Sent whatever the outcome, so a cancelled dialog also leaves the window showing the wallet's
    // real state.
    updateEncryptionStatus();
}

void WalletView::backupWallet()
{
    const QString filename =
        GUIUtil::askSaveFileName(this, tr("Backup Wallet"), QString(), tr("Wallet Data (*.dat)"), nullptr);
    // An empty name means the user cancelled the file dialog, which ends the backup without a
    // message.
    if (filename.isEmpty() || !walletModel) return;

    // The copy holds the keys: the wallet creates it readable by the owner only.
    if (walletModel->backupTo(filename)) {
        Q_EMIT message(tr("Backup Successful"), tr("The wallet data was successfully saved to %1.").arg(filename),
                       CUIInterface::MB_INFORMATION);
    } else {
        Q_EMIT message(tr("Backup Failed"), tr("There was an error trying to save the wallet data to %1.").arg(filename),
                       CUIInterface::MB_ERROR);
    }
}

void WalletView::changePassphrase()
{
    if (!walletModel) return;
    runPassphraseDialog(AskPassphraseDialog::ChangePassphrase);
}

// Answers the model's requireUnlock. Nothing is returned: the model judges success by the wallet's
// state once the emission is over. Locked and staking-only wallets get the dialog, while
// unencrypted and fully unlocked ones need none.
void WalletView::unlockWallet()
{
    if (!walletModel) return;
    const WalletCryptState state = walletModel->encryptionState();
    if (state == Locked || state == UnlockedForStakingOnly)
        runPassphraseDialog(AskPassphraseDialog::UnlockWithStakingOption);
}

void WalletView::lockWallet()
{
    if (walletModel) walletModel->setLocked(true);
}

// Locked asks for the passphrase and Unlocked locks at once. The other two states, Unencrypted and
// UnlockedForStakingOnly, match neither branch and are left alone.
void WalletView::toggleLockWallet()
{
    if (!walletModel) return;
    const WalletCryptState state = walletModel->encryptionState();
    if (state == Locked)
        runPassphraseDialog(AskPassphraseDialog::Unlock);
    else if (state == Unlocked)
        walletModel->setLocked(true);
}

void WalletView::usedSendingAddresses()
{
    if (!walletModel) return;
    AddressBookPage* page = new AddressBookPage(AddressBookPage::Manage, AddressBookPage::SendingTab, this);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->setModel(walletModel->addressTableModel());
    page->show();
}

void WalletView::usedReceivingAddresses()
{
    if (!walletModel) return;
    AddressBookPage* page = new AddressBookPage(AddressBookPage::Manage, AddressBookPage::ReceivingTab, this);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->setModel(walletModel->addressTableModel());
    page->show();
}

// The state goes out as its enum number, for example 1 for Locked. Without a model nothing is
// emitted and listeners keep the last state they got.
void WalletView::updateEncryptionStatus()
{
    if (walletModel) Q_EMIT encryptionStatusChanged(walletModel->encryptionState());
}

void WalletView::showProgress(const QString& title, int nProgress)
{
    // The dialog is kept in the member between calls, so successive progress values go to the same
    // one.
    GUIUtil::updateProgressDialog(progressDialog, title, nProgress);
}

// The text arrives ready for display from the history view and is shown unchanged.
void WalletView::trxAmount(QString amount) { selectedSum->setText(amount); }
