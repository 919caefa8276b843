/*
 * Creates multisignature addresses, builds transactions that spend from them and lets several
 * owners sign in turn before the result is published. The create step has assembleSpend store an
 * unsigned transaction in workTx and puts its hex into the signing tab; the sign step works from
 * that hex, which may as well come from another owner, and puts its result back into workTx. The
 * commit button publishes workTx, so replacing it disables the button until every input verifies
 * again. The address, input, destination and key rows are frames made at run time, and the
 * handlers find their fields by object name.
 */
#include "qt/multisigdialog.h"

#include "chain/main.h"
#include "chain/txmempool.h"
#include "consensus/coins.h"
#include "consensus/core_io.h"
#include "qt/addressbookpage.h"
#include "qt/addresstablemodel.h"
#include "qt/coincontroldialog.h"
#include "qt/gorvaneamountfield.h"
#include "qt/guiutil.h"
#include "qt/qvalidatedlineedit.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "script/interpreter.h"
#include "script/keystore.h"
#include "script/pubkey.h"
#include "script/sign.h"
#include "script/standard.h"
#include "util/allocators.h"
#include "util/logging.h"
#include "util/serialize.h"
#include "util/utilmoneystr.h"
#include "util/utilstrencodings.h"
#include "util/version.h"
#include "wallet/coincontrol.h"
#include "wallet/ismine.h"
#include "wallet/wallet.h"

#include <ui_multisigdialog.h>

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <optional>
#include <sstream>
#include <thread>

namespace
{
// The status fields are text edits, which a style sheet for labels would not
// reach.
const char* const STYLE_EDIT_RED = "QTextEdit{ color: red }";
const char* const STYLE_EDIT_BLACK = "QTextEdit{ color: black }";
// Limits the rows of the address tab as well as the number of keys composeRedeemScript accepts, so
// an imported script is held to the same bound.
const int MAX_ADDRESS_FRAMES = 15;
const int MAX_KEY_ROWS = 15;
// Signatures of this type cover all inputs and outputs. Any change to them after the first owner
// has signed makes that signature invalid, so owners must pass on the same transaction.
const int SIGHASH_ALL_TYPE = 1;

QString TranslatedText(const std::string& text)
{
    // Uses the context that tr() has inside the class, for texts that are put together at run
    // time. A text without a translation comes back unchanged.
    return QCoreApplication::translate("MultisigDialog", text.c_str());
}

// Overwrites and empties an edit; setText also drops its undo history,
// which holds what was typed.
void WipeEdit(QLineEdit* edit)
{
    edit->setText(QString(edit->text().size(), QChar(' ')));
    edit->clear();
}

// The edit's text as UTF-8 in locked memory; the plain copy on the way is
// overwritten.
SecureString SecretText(const QLineEdit* edit)
{
    QByteArray utf8 = edit->text().toUtf8();
    SecureString secret(utf8.constData(), static_cast<size_t>(utf8.size()));
    if (!utf8.isEmpty()) OPENSSL_cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
    return secret;
}

// The frames of a list layout, top to bottom.
std::vector<QWidget*> FramesOf(const QLayout* list)
{
    std::vector<QWidget*> frames;
    // Layout items that hold no widget, such as spacers, are skipped.
    for (int i = 0; i < list->count(); i++)
        if (QWidget* frame = list->itemAt(i)->widget()) frames.push_back(frame);
    return frames;
}

// A new child of a frame, named and appended to its layout.
template <typename Widget>
Widget* FrameChild(QWidget* frame, QLayout* layout, const char* name)
{
    Widget* widget = new Widget(frame);
    // The object name is what findChild looks for later, so a name changed here must change in the
    // readers too; otherwise they skip the row without a message.
    widget->setObjectName(name);
    layout->addWidget(widget);
    return widget;
}

// A frame's label; the text is translated after it was formatted.
QLabel* FrameLabel(QWidget* frame, QLayout* layout, const char* name, const QString& text)
{
    QLabel* label = FrameChild<QLabel>(frame, layout, name);
    label->setText(TranslatedText(text.toStdString()));
    return label;
}

// An address field of a frame: in the fixed-pitch font of addresses, never
// narrower than a whole address of the widest characters, and the field of
// its row that takes the row's spare room.
class AddressField : public QValidatedLineEdit
{
public:
    explicit AddressField(QWidget* parent) : QValidatedLineEdit(parent) { setFont(GUIUtil::monospaceFont()); }

    QSize minimumSizeHint() const override { return QValidatedLineEdit::minimumSizeHint().expandedTo(wholeAddress()); }
    QSize sizeHint() const override { return QValidatedLineEdit::sizeHint().expandedTo(wholeAddress()); }

private:
    static constexpr int ADDRESS_LENGTH = 34;
    // The line edit's own margin on each side of its text.
    static constexpr int TEXT_MARGIN = 2;

    QSize wholeAddress() const
    {
        // The font the style sheet gives the field counts.
        ensurePolished();
        const QFontMetrics metrics(font());
        // The widest character depends on the font, so each one is measured as a run of 34. If the
        // widest run takes 272 pixels, the text needs 272 + 2 * 2 = 276, before the text margins
        // and the frame that the style adds.
        int textWidth = 0;
        for (const QChar c : QStringLiteral("123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"))
            textWidth = std::max(textWidth, metrics.horizontalAdvance(QString(ADDRESS_LENGTH, c)));
        const QMargins margins = textMargins();
        const int width = textWidth + 2 * TEXT_MARGIN + margins.left() + margins.right();
        QStyleOptionFrame option;
        initStyleOption(&option);
        // The height is 0 so that expandedTo in the two hints enlarges only the width and leaves
        // the line edit's own height.
        return QSize(
            style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, metrics.height()), this).width(), 0);
    }
};

QValidatedLineEdit* FrameAddressField(QWidget* frame, QHBoxLayout* layout, const char* name)
{
    AddressField* field = new AddressField(frame);
    field->setObjectName(name);
    layout->addWidget(field, 1);
    return field;
}

QPushButton* FrameButton(QWidget* frame, QLayout* layout, const char* name, const char* icon)
{
    QPushButton* button = FrameChild<QPushButton>(frame, layout, name);
    button->setIcon(QIcon(icon));
    button->setProperty("iconOnly", true);
    // In a dialog push buttons are auto-default, so without this Enter in a text field could click
    // a row's button, for example the one that deletes the row.
    button->setAutoDefault(false);
    return button;
}

// The funding output of an input: the output it spends of a transaction
// the node knows, and whether that transaction is in a block.
enum class Funding { Missing, OutOfRange, Unconfirmed, Confirmed };

Funding FindFunding(const CTxIn& input, CTxOut& outputRet)
{
    CTransaction txFunding;
    uint256 hashBlock;
    if (!GetTransaction(input.prevout.hash, txFunding, hashBlock, true)) return Funding::Missing;
    // Indexes count from 0: a transaction with two outputs has 0 and 1, and 2 is already out of
    // range. The check must come before the access below.
    if (input.prevout.n >= txFunding.vout.size()) return Funding::OutOfRange;
    outputRet = txFunding.vout[input.prevout.n];
    // A null block hash means the transaction was found but is not in a block yet. outputRet is
    // filled in both of these cases, and left alone in the two failures above.
    return !hashBlock ? Funding::Unconfirmed : Funding::Confirmed;
}

// The failure text of a funding output that cannot be signed; empty when
// it can.
std::string FundingError(Funding funding)
{
    switch (funding) {
    case Funding::Missing:
        return "txin could not be found";
    case Funding::OutOfRange:
        return "txin refers to an output its transaction does not have";
    case Funding::Unconfirmed:
        return "txin is unconfirmed";
    case Funding::Confirmed:
        break;
    }
    return std::string();
}

// An import text's required count: a decimal integer with optional leading
// white space and sign, anything after the digits ignored; nothing when
// there are no digits or the number does not fit an int.
std::optional<int> ParseRequiredCount(const std::string& item)
{
    const char* begin = item.c_str();
    char* end = nullptr;
    // strtol sets errno only on an error and never resets it, so an old ERANGE would otherwise be
    // mistaken for one from this call.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // "2abc" gives 2 and "abc" gives nothing. The int limits matter where long is wider than int.
    // A negative number passes here and is refused by composeRedeemScript.
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

// The redeem script the wallet holds for the pay-to-script output script;
// false with the failure text when the script pays no address or the wallet
// cannot redeem it.
bool WalletRedeemScript(const CWallet& wallet, const CScript& outputScript, CScript& redeemOut, std::string& errorOut)
{
    CTxDestination destination;
    if (!DestinationFromScript(outputScript, destination)) {
        errorOut = "Could not find address for destination.";
        return false;
    }
    // A destination that is a plain key address holds no script id, so the pointer is null and the
    // output counts as not redeemable.
    const CScriptID* scriptId = std::get_if<CScriptID>(&destination);
    if (!scriptId || !wallet.GetScript(*scriptId, redeemOut)) {
        errorOut = "could not redeem";
        return false;
    }
    return true;
}
} // namespace

MultisigDialog::MultisigDialog(QWidget* parent) : QDialog(parent), ui(new Ui::MultisigDialog)
{
    ui->setupUi(this);
    ui->keyScrollArea->hide();
    ui->txInputsScrollArea->hide();
    // This slot does not follow the on_<object>_<signal> naming by which setupUi connects the
    // other buttons, so it needs its own connection.
    connect(ui->commitButton, &QPushButton::clicked, this, &MultisigDialog::commitMultisigTx);
    // The dialog opens with two address rows and one destination row. They are added before the
    // widths are measured below, because the measurement needs a row in each list.
    on_addAddressButton_clicked();
    on_addAddressButton_clicked();
    on_addDestinationButton_clicked();
    setStyleSheet(GUIUtil::readStyleSheet());
    // A scroll area does not ask for the width of its rows: the lists of
    // address rows are made as wide as a row needs, in the style sheet's
    // fonts, so that the dialog shows whole addresses without scrolling.
    ensurePolished();
    // The width adds the frame on both sides and the vertical scroll bar, which would otherwise
    // cover the end of the rows once it appears.
    for (QScrollArea* area : {ui->addAddressScrollArea, ui->destionationsScrollArea})
        area->setMinimumWidth(area->widget()->minimumSizeHint().width() + 2 * area->frameWidth() +
                              area->verticalScrollBar()->sizeHint().width());
}

MultisigDialog::~MultisigDialog()
{
    // The private keys must be wiped while the edits still exist, so this comes before the form is
    // deleted.
    wipeKeyRows();
    delete ui;
}

void MultisigDialog::setModel(WalletModel* modelIn)
{
    model = modelIn;
}

void MultisigDialog::showTab(int index)
{
    ui->multisigTabWidget->setCurrentIndex(index);
    show();
}

void MultisigDialog::replaceWorkTx(const CMutableTransaction& tx)
{
    workTx = tx;
    // Approval belongs to one particular transaction. A caller that knows the new one to be
    // complete enables the button after this call, not before it.
    ui->commitButton->setEnabled(false);
}

QHBoxLayout* MultisigDialog::newFrame(const char* name, QLayout* list, const char* frameLayoutName,
                                      const char* innerLayoutName)
{
    QFrame* frame = new QFrame(this);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    // Adding the frame to the list moves it from the dialog to the widget that owns the list, so
    // it scrolls with its area and is destroyed with it.
    list->addWidget(frame);
    QHBoxLayout* frameLayout = new QHBoxLayout(frame);
    frameLayout->setObjectName(frameLayoutName);
    // Key rows pass no inner name and use the frame's layout directly. In both cases
    // parentWidget() of the returned layout is the frame, which is how the callers get at it.
    if (!innerLayoutName) return frameLayout;
    QHBoxLayout* innerLayout = new QHBoxLayout();
    innerLayout->setObjectName(innerLayoutName);
    frameLayout->addLayout(innerLayout);
    return innerLayout;
}

void MultisigDialog::deleteFrame()
{
    // One slot serves the delete buttons of all row kinds, so the sender tells which row is meant.
    // The button must be a direct child of its frame, since its parent is what gets deleted.
    QWidget* button = qobject_cast<QWidget*>(sender());
    if (!button) return;
    // The last input row takes its empty scroll area with it. The flag makes
    // on_addInputButton_clicked show the area again; the key list below works the same way.
    if (button->objectName() == "inputDeleteButton" && ui->inputsList->count() == 1) {
        inputsAreaHidden = true;
        ui->txInputsScrollArea->hide();
    }
    if (button->objectName() == "keyDeleteButton" && ui->keyList->count() == 1) {
        keysAreaHidden = true;
        ui->keyScrollArea->hide();
    }
    QWidget* frame = button->parentWidget();
    if (!frame) return;
    // A key leaves no text behind in a deleted row.
    if (QLineEdit* key = frame->findChild<QLineEdit*>("key")) WipeEdit(key);
    // Out of its list at once, so the next frame's number counts without
    // it; the sender itself goes once its signal has returned.
    for (QLayout* list : {static_cast<QLayout*>(ui->addressList), static_cast<QLayout*>(ui->inputsList),
                          static_cast<QLayout*>(ui->destinationsList), static_cast<QLayout*>(ui->keyList)})
        list->removeWidget(frame);
    frame->hide();
    frame->deleteLater();
}

void MultisigDialog::pasteText()
{
    QWidget* button = qobject_cast<QWidget*>(sender());
    if (!button || !button->parentWidget()) return;
    // Only the field named "address" in the sender's own row is filled, so the button works for
    // whichever row it stands in.
    if (QValidatedLineEdit* address = button->parentWidget()->findChild<QValidatedLineEdit*>("address"))
        address->setText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void MultisigDialog::addressBookButtonReceiving()
{
    QWidget* button = qobject_cast<QWidget*>(sender());
    if (!button || !button->parentWidget() || !model || !model->addressTableModel()) return;
    AddressBookPage page(AddressBookPage::Select, AddressBookPage::ReceivingTab, this);
    page.setModel(model->addressTableModel());
    if (page.exec() == QDialog::Accepted) {
        if (QValidatedLineEdit* address = button->parentWidget()->findChild<QValidatedLineEdit*>("address"))
            address->setText(page.returnValue());
    }
}

// Address tab

void MultisigDialog::on_addAddressButton_clicked()
{
    if (ui->addressList->count() >= MAX_ADDRESS_FRAMES) {
        ui->addMultisigStatus->setStyleSheet(STYLE_EDIT_RED);
        ui->addMultisigStatus->setPlainText(tr("Maximum possible addresses reached. (16)"));
        return;
    }
    // The label number is the row count before the new frame is added, plus one, so it must be
    // read before newFrame.
    const int number = ui->addressList->count() + 1;
    QHBoxLayout* addressLayout = newFrame("addressFrame", ui->addressList, "frameLayout", "addressLayout");
    QWidget* frame = addressLayout->parentWidget();
    FrameLabel(frame, addressLayout, "addressLabel", QString::asprintf("Address / Key %i:", number));
    FrameAddressField(frame, addressLayout, "address");

    connect(FrameButton(frame, addressLayout, "addressBookButton", ":/icons/address-book"), &QPushButton::clicked, this,
            &MultisigDialog::addressBookButtonReceiving);
    connect(FrameButton(frame, addressLayout, "addressPasteButton", ":/icons/editpaste"), &QPushButton::clicked, this,
            &MultisigDialog::pasteText);
    connect(FrameButton(frame, addressLayout, "addressDeleteButton", ":/icons/remove"), &QPushButton::clicked, this,
            &MultisigDialog::deleteFrame);
}

void MultisigDialog::on_addMultisigButton_clicked()
{
    if (!model) return;
    const int m = ui->enterMSpinbox->value();
    std::vector<std::string> keys;
    for (QWidget* frame : FramesOf(ui->addressList)) {
        const QValidatedLineEdit* address = frame->findChild<QValidatedLineEdit*>("address");
        if (!address) continue;
        const std::string text = address->text().toStdString();
        // Rows left empty are ignored, so unused rows need not be deleted. The others keep their
        // order from top to bottom, and that order becomes part of the script.
        if (!text.empty()) keys.push_back(text);
    }
    registerMultisigAddress(m, keys);
}

bool MultisigDialog::composeRedeemScript(int m, std::vector<std::string> keys, CScript& redeemOut,
                                         std::string& errorOut)
{
    // Builds an m-of-n script from n keys and accepts it only for 1 <= m <= n <= 15. A key may be
    // an address whose public key the wallet holds, or a public key in hex; without a wallet only
    // hex works. redeemOut is written on success alone, and on failure errorOut says why.
    const size_t n = keys.size();
    if (m < 1 || n == 0) {
        errorOut = "a Multisignature address must require at least one key to redeem";
        return false;
    }
    // m is at least 1 here, so the cast to an unsigned type keeps its value.
    if (n < static_cast<size_t>(m)) {
        errorOut = QString::asprintf("not enough keys supplied (got %d keys, but need at least %d to redeem)",
                                     static_cast<int>(n), m)
                       .toStdString();
        return false;
    }
    if (n > static_cast<size_t>(MAX_ADDRESS_FRAMES)) {
        errorOut = "Number of addresses involved in the Multisignature address creation > 15\nReduce the number";
        return false;
    }
    const CWallet* wallet = model ? model->getWallet() : nullptr;
    std::vector<CPubKey> pubkeys;
    for (const std::string& text : keys) {
        const CGorvaneAddress address(text);
        CPubKey pubkey;
        if (wallet && address.IsValid()) {
            CKeyID keyId;
            if (!address.GetKeyID(keyId)) {
                errorOut = text + " does not refer to a key";
                return false;
            }
            // An address carries only the hash of a key, while the script needs the full public
            // key; the wallet can supply it only for keys it knows.
            if (!wallet->GetPubKey(keyId, pubkey)) {
                errorOut = "no full public key for address " + text;
                return false;
            }
        } else if (IsHexString(text)) {
            const std::vector<unsigned char> bytes = HexToBytes(text);
            pubkey = CPubKey(bytes);
            // If the key object did not take over exactly the bytes given, for instance because of
            // surplus ones, it is replaced by an empty key, which the check below refuses.
            if (pubkey.size() != bytes.size()) pubkey = CPubKey();
        }
        // Text that is neither a usable address nor hex arrives here with the key still empty and
        // is reported the same way. The curve check refuses bytes that have the form of a key but
        // are no point on the curve.
        if (!pubkey.IsValid() || !pubkey.IsValidOnCurve()) {
            errorOut = " Invalid public key: " + text;
            return false;
        }
        pubkeys.push_back(pubkey);
    }
    CScript script;
    // Two of three keys A, B and C become: 2, A, B, C, 3, OP_CHECKMULTISIG. The keys are not
    // sorted, so the same keys in another order give another script and therefore another address.
    script << CScript::EncodeOP_N(m);
    for (const CPubKey& pubkey : pubkeys)
        script << std::vector<unsigned char>(pubkey.begin(), pubkey.end());
    script << CScript::EncodeOP_N(static_cast<int>(n)) << OP_CHECKMULTISIG;
    redeemOut = script;
    return true;
}

bool MultisigDialog::registerMultisigAddress(int m, const std::vector<std::string>& keys)
{
    // Runs the steps as a chain in which each needs the success of the one before; a failure falls
    // through to the red status at the end. The model must be set, which both callers check.
    CWallet* wallet = model->getWallet();
    std::string error;
    CScript redeem;
    if (!composeRedeemScript(m, keys, redeem, error)) {
    } else if (IsMine(*wallet, redeem) == MINE_SPENDABLE) {
        error = "The wallet already contains this script";
    } else if (!wallet->AddCScript(redeem)) {
        error = "Failure: address invalid or already exists";
    } else {
        // The address is derived from the hash of the redeem script. The other owners need the
        // script itself, not just the address, which is why the status prints it in the form the
        // import field reads.
        const CScriptID scriptId(redeem);
        wallet->SetAddressBook(scriptId, ui->multisigAddressLabel->text().toStdString(), "receive");
        if (!wallet->AddMultiSig(redeem)) {
            error = "Failure: unable to add address as watch only";
        } else {
            ui->addMultisigStatus->setStyleSheet(STYLE_EDIT_BLACK);
            ui->addMultisigStatus->setPlainText(
                QString::fromStdString("Multisignature address " + CGorvaneAddress(scriptId).ToString() +
                                       " has been added to the wallet.\nSend the redeem below for other owners to "
                                       "import:\n" +
                                       redeem.ToString()));
            return true;
        }
    }
    ui->addMultisigStatus->setStyleSheet(STYLE_EDIT_RED);
    ui->addMultisigStatus->setPlainText(TranslatedText(error));
    return false;
}

void MultisigDialog::on_importAddressButton_clicked()
{
    if (!model) return;
    const std::string text = ui->importRedeem->text().toStdString();
    if (text.empty()) {
        ui->addMultisigStatus->setStyleSheet(STYLE_EDIT_RED);
        ui->addMultisigStatus->setPlainText("Import box empty!");
        return;
    }
    // Items are the pieces followed by a space: the text form of a redeem
    // script gives m, the keys and n; "OP_CHECKMULTISIG" is the rest.
    std::vector<std::string> items;
    size_t start = 0;
    // "2 A B C 3 OP_CHECKMULTISIG" yields the items 2, A, B, C and 3. The last word has no space
    // after it and so never becomes an item.
    for (size_t space = text.find(' '); space != std::string::npos; space = text.find(' ', start)) {
        items.push_back(text.substr(start, space - start));
        start = space + 1;
    }
    const std::optional<int> m = items.empty() ? std::nullopt : ParseRequiredCount(items.front());
    // Three items are the least a script can have: the required count, one key and the number of
    // keys.
    if (!m || items.size() < 3) {
        // Nothing of the wallet is touched, not even by a rescan.
        ui->addMultisigStatus->setStyleSheet(STYLE_EDIT_RED);
        ui->addMultisigStatus->setPlainText(
            tr("This is not a redeem: it must give the number of signatures required, the keys, the number of "
               "keys and OP_CHECKMULTISIG, separated by single spaces."));
        return;
    }
    // Dropping the first and last item leaves the keys. The stated number of keys is not used;
    // composeRedeemScript counts them again.
    registerMultisigAddress(*m, std::vector<std::string>(items.begin() + 1, items.end() - 1));
    rescanAfterImport();
}

void MultisigDialog::rescanAfterImport()
{
    CWallet* wallet = model->getWallet();
    // Events are delivered while the loop runs, and one of them may delete the dialog. The guarded
    // pointer turns null then, and the last line must not touch the object.
    QPointer<MultisigDialog> guard(this);
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    // The wallet reports its progress through posted events, which the
    // loop below delivers while the rescan runs.
    std::thread worker([wallet, &loop] {
        // An exception leaving a thread ends the program, so it is caught and logged here. It also
        // must not skip the quit below, without which the waiting loop would never end.
        try {
            const CBlockIndex* pindexStart = nullptr;
            {
                // The lock is needed only to read the chain's first block and is released before
                // the long rescan starts.
                LOCK(cs_main);
                pindexStart = chainActive.Genesis();
            }
            if (pindexStart) wallet->RescanChain(pindexStart, true);
            wallet->ReacceptWalletTransactions();
        } catch (const std::exception& e) {
            LogFormatted("Multisignature import: rescan failed: %s\n", e.what());
        } catch (...) {
            LogFormatted("Multisignature import: rescan failed\n");
        }
        // The quit is queued and not called directly: a rescan that ends before exec has started
        // would quit a loop not yet running, and exec would then wait forever. A queued call stays
        // pending until the loop runs.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // User input is held back while repaints and posted events go on, so the window stays alive
    // but no second action can start.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The thread refers to the local loop object, so it must have finished before this function
    // returns.
    worker.join();
    QApplication::restoreOverrideCursor();
    if (guard) setEnabled(true);
}

// Spending tab

void MultisigDialog::on_addInputButton_clicked()
{
    // The area is hidden while it has no rows, at the start and after the last one was deleted,
    // and comes back with the next row.
    if (inputsAreaHidden) {
        inputsAreaHidden = false;
        ui->txInputsScrollArea->show();
    }
    const int number = ui->inputsList->count() + 1;
    QHBoxLayout* inputLayout = newFrame("txInputFrame", ui->inputsList, "txInputFrameLayout", "txInputLayout");
    QWidget* frame = inputLayout->parentWidget();
    FrameLabel(frame, inputLayout, "txInputIdLabel", QString::asprintf("%i. Tx Hash: ", number));
    FrameChild<QLineEdit>(frame, inputLayout, "txInputId");
    FrameLabel(frame, inputLayout, "txInputVoutLabel", "Vout Position: ");
    FrameChild<QSpinBox>(frame, inputLayout, "txInputVout");
    connect(FrameButton(frame, inputLayout, "inputDeleteButton", ":/icons/remove"), &QPushButton::clicked, this,
            &MultisigDialog::deleteFrame);
}

void MultisigDialog::on_addDestinationButton_clicked()
{
    const int number = ui->destinationsList->count() + 1;
    QHBoxLayout* destinationLayout =
        newFrame("destinationFrame", ui->destinationsList, "destinationFrameLayout", "destinationLayout");
    QWidget* frame = destinationLayout->parentWidget();
    // The names given to the fields of this row are the ones on_createButton_clicked searches for.
    FrameLabel(frame, destinationLayout, "destinationAddressLabel", QString::asprintf("%i. Address: ", number));
    FrameAddressField(frame, destinationLayout, "destinationAddress");
    FrameLabel(frame, destinationLayout, "destinationAmountLabel", "Amount: ");
    FrameChild<GorvaneAmountField>(frame, destinationLayout, "destinationAmount");
    connect(FrameButton(frame, destinationLayout, "destinationDeleteButton", ":/icons/remove"), &QPushButton::clicked,
            this, &MultisigDialog::deleteFrame);
}

void MultisigDialog::on_pushButtonCoinControl_clicked()
{
    if (!model) return;
    {
        CoinControlDialog dialog(this, true);
        dialog.setModel(model);
        dialog.exec();
    }
    refreshCoinControlLabels();
}

void MultisigDialog::refreshCoinControlLabels()
{
    const std::vector<COutPoint> selected(CoinControlDialog::sharedSelection->setSelectedOutpoints.begin(),
                                          CoinControlDialog::sharedSelection->setSelectedOutpoints.end());
    std::vector<COutput> outputs;
    model->collectOutputs(selected, outputs);
    CAmount amount = 0;
    unsigned int quantity = 0;
    for (const COutput& out : outputs) {
        // An output may have been spent since it was selected; it then counts neither in the
        // amount nor in the quantity.
        if (model->isOutputSpent(COutPoint(out.pWalletTx->GetHash(), out.nOutputIndex))) continue;
        amount += out.pWalletTx->vout[out.nOutputIndex].nValue;
        quantity++;
    }
    updateCoinControl(amount, quantity);
}

void MultisigDialog::updateCoinControl(CAmount amount, unsigned int quantity)
{
    ui->labelAmount_int->setText(QString::fromStdString(FormatAmountText(amount)));
    ui->labelQuantity_int->setText(QString::number(quantity));
}

void MultisigDialog::on_createButton_clicked()
{
    if (!model) return;
    std::vector<CTxIn> inputs;
    const CCoinControl* selection = CoinControlDialog::sharedSelection;
    // A coin control selection takes precedence: while it holds anything, the typed input rows are
    // not read at all.
    if (selection->HasSelected()) {
        for (const COutPoint& outpoint : selection->setSelectedOutpoints)
            inputs.emplace_back(outpoint);
    } else {
        for (QWidget* frame : FramesOf(ui->inputsList)) {
            const QLineEdit* id = frame->findChild<QLineEdit*>("txInputId");
            const QSpinBox* vout = frame->findChild<QSpinBox*>("txInputVout");
            if (!id || !vout) continue;
            if (id->text().isEmpty()) {
                ui->createButtonStatus->setStyleSheet(STYLE_EDIT_RED);
                ui->createButtonStatus->setPlainText(tr("Invalid Tx Hash."));
                return;
            }
            uint256 hash;
            hash.SetHex(id->text().toStdString());
            // The hash is not checked for form here. One that names no known transaction finds no
            // coins in assembleSpend and is refused there.
            inputs.emplace_back(COutPoint(hash, static_cast<uint32_t>(vout->value())));
        }
    }

    std::vector<CTxOut> outputs;
    bool fAllValid = true;
    for (QWidget* frame : FramesOf(ui->destinationsList)) {
        QValidatedLineEdit* address = frame->findChild<QValidatedLineEdit*>("destinationAddress");
        GorvaneAmountField* amount = frame->findChild<GorvaneAmountField*>("destinationAmount");
        if (!address || !amount) continue;
        // The loop goes on after a bad row, so all wrong addresses and amounts are marked in one
        // pass. Nothing is created unless every row is valid, and until then the previous working
        // transaction stays.
        bool fRowValid = true;
        if (!model->isValidAddress(address->text())) {
            address->setValid(false);
            fRowValid = false;
        }
        if (!amount->validate()) {
            amount->setValid(false);
            fRowValid = false;
        }
        if (fRowValid)
            outputs.emplace_back(amount->value(),
                                 ScriptForDestination(CGorvaneAddress(address->text().toStdString()).Get()));
        else
            fAllValid = false;
    }
    if (!fAllValid) return;

    // The old transaction is dropped before the attempt, so a failure leaves an empty one that
    // commitMultisigTx refuses. It also disables the commit button, which assembleSpend, writing
    // workTx directly, does not do.
    replaceWorkTx(CMutableTransaction());
    std::string fee;
    std::string error;
    if (assembleSpend(inputs, outputs, fee, error)) {
        ui->createButtonStatus->setStyleSheet(STYLE_EDIT_BLACK);
        ui->createButtonStatus->setPlainText(QString::fromStdString(
            "Transaction has successfully created with a fee of " + fee +
            ".\nThe transaction has been automatically imported to the sign tab.\nPlease continue on to sign the tx "
            "from this wallet, to access the hex to send to other owners."));
        // The hex field is the input of the signing tab: on_signButton_clicked decodes this text
        // and does not read workTx.
        ui->transactionHex->setText(QString::fromStdString(EncodeTransactionHex(CTransaction(workTx))));
    } else {
        ui->createButtonStatus->setStyleSheet(STYLE_EDIT_RED);
        ui->createButtonStatus->setPlainText(TranslatedText(error));
    }
}

std::unique_ptr<CCoinsViewCache> MultisigDialog::inputsCoinsView(const std::vector<CTxIn>& inputs)
{
    // Answers as an empty view; outlives every cache made here.
    static CCoinsView emptyView;
    // Collects the coins of the inputs' transactions, from the chain and the pool, into a cache
    // that the caller can read without holding cs_main or the pool's lock.
    auto view = std::make_unique<CCoinsViewCache>(&emptyView);
    {
        LOCK(cs_main);
        LOCK(mempool.cs);
        CCoinsViewMemPool poolView(*pcoinsTip, mempool);
        // Looking up each hash through the pool view copies its coins into the cache. The pool
        // view is local to this block, so the cache must be put back on the empty view before the
        // block ends, or it would keep a reference to a destroyed object.
        view->SetBackingView(poolView);
        for (const CTxIn& input : inputs)
            view->PeekCoins(input.prevout.hash);
        view->SetBackingView(emptyView);
    }
    return view;
}

bool MultisigDialog::assembleSpend(std::vector<CTxIn> inputs, std::vector<CTxOut> outputs, std::string& feeOut,
                                   std::string& errorOut)
{
    // Turns inputs and wanted outputs into an unsigned transaction: it checks the inputs, returns
    // the surplus to the multisignature address and takes the fee out of that change. workTx is
    // written only at the very end, so a failure leaves it alone. The model must be set.
    CWallet* wallet = model->getWallet();
    const std::unique_ptr<CCoinsViewCache> view = inputsCoinsView(inputs);

    // Every input must be an unspent output the node knows: the value of
    // one that is not counted would go to the miner once the inputs are
    // signed. The pool view shows outputs that pool transactions spend as
    // unspent; the wallet knows those of its own addresses as spent.
    CAmount totalIn = 0;
    std::optional<CScript> referenceScript;
    for (size_t i = 0; i < inputs.size(); i++) {
        const COutPoint& prevout = inputs[i].prevout;
        const CCoins* coins = view->PeekCoins(prevout.hash);
        bool fSpent = false;
        // The wallet is asked only when the view has the output; an unknown or unavailable one is
        // refused below in any case.
        if (coins && coins->IsAvailable(prevout.n)) {
            LOCK2(cs_main, wallet->cs_wallet);
            fSpent = wallet->IsSpent(prevout.hash, prevout.n);
        }
        if (!coins || !coins->IsAvailable(prevout.n) || fSpent) {
            errorOut = "Coins unavailable (unconfirmed/spent)";
            if (i > 0)
                errorOut += QString(": input %1 (%2:%3) is unknown, spent or out of range")
                                .arg(i + 1)
                                .arg(QString::fromStdString(prevout.hash.GetHex()))
                                .arg(prevout.n)
                                .toStdString();
            return false;
        }
        const CTxOut& output = coins->vout[prevout.n];
        totalIn += output.nValue;
        // The first input sets the script that all others must match, because a single redeem
        // script is looked up for the whole transaction and the change goes back to that same
        // address.
        if (!referenceScript) {
            referenceScript = output.scriptPubKey;
        } else if (*referenceScript != output.scriptPubKey) {
            errorOut = "Address mismatch! Inputs must originate from the same multisignature address.";
            return false;
        }
    }
    // This must come before referenceScript is dereferenced below, since without inputs it was
    // never set.
    if (inputs.empty()) {
        errorOut = "The transaction needs at least one input.";
        return false;
    }

    CAmount totalOut = 0;
    for (const CTxOut& output : outputs)
        totalOut += output.nValue;
    // Equal sums pass here but leave a change of 0, which the fee check further down refuses.
    if (totalIn < totalOut) {
        errorOut = "Not enough KLQ provided as input to complete transaction (including fee).";
        return false;
    }

    // The change goes to a varying place among the outputs: with two destinations it can be
    // position 0, 1 or 2. The position is kept because the fee is deducted there later.
    const size_t changePos = static_cast<size_t>(std::rand()) % (outputs.size() + 1);
    outputs.insert(outputs.begin() + changePos, CTxOut(totalIn - totalOut, *referenceScript));

    CMutableTransaction tx;
    tx.vin = inputs;
    tx.vout = outputs;

    CScript redeem;
    if (!WalletRedeemScript(*wallet, *referenceScript, redeem, errorOut)) return false;
    OutputScriptType type;
    std::vector<CTxDestination> keys;
    int nRequired = 0;
    // The redeem script is taken apart to learn how many signatures and keys it has, on which the
    // size of a signed input depends.
    if (!DestinationsFromScript(redeem, type, keys, nRequired)) {
        errorOut = "Could not extract destinations from redeem script.";
        return false;
    }

    // The signed size is bounded from above by a placeholder signature
    // script of pushes of the largest 8-byte number.
    const std::vector<unsigned char> placeholder = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f};
    CScript placeholderSig;
    // A script of two signatures out of three keys counts 2 + 3 = 5 items, each standing for
    // PLACEHOLDER_PUSHES_PER_ITEM pushes. A push of 8 bytes takes 9 in the script, one of them for
    // the length.
    const int nPushes = PLACEHOLDER_PUSHES_PER_ITEM * (nRequired + static_cast<int>(keys.size()));
    for (int i = 0; i < nPushes; i++)
        placeholderSig << placeholder;
    for (CTxIn& input : tx.vin)
        input.scriptSig = placeholderSig;
    // The size is taken with the placeholder in every input, since the fee must cover the
    // transaction as it will be once signed, not the shorter unsigned one.
    const size_t nSize = GetSerializeSize(tx, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);

    const CAmount fee = minRelayFeeRate.FeeForSize(nSize);
    CTxOut& change = tx.vout[changePos];
    // The recipients get exactly what was entered, so the change alone pays the fee: with 10 in, 7
    // out and a fee of 0.0001, the change of 3 becomes 2.9999. A fee equal to the change is
    // refused too, so the change output never drops to zero.
    if (fee >= change.nValue) {
        errorOut = "Not enough KLQ provided to cover fee";
        return false;
    }
    change.nValue -= fee;

    std::ostringstream feeText;
    // The fee is divided by 100000000 for display only: 10000 units read 0.0001. The amounts in
    // the transaction stay integers.
    feeText << static_cast<double>(fee) / 100000000.0;
    feeOut = feeText.str();
    // The placeholders served only for measuring and must go, or they would be handed on as if
    // they were signatures.
    for (CTxIn& input : tx.vin)
        input.scriptSig.clear();
    workTx = tx;
    return true;
}

// Signing tab

void MultisigDialog::on_addPrivKeyButton_clicked()
{
    if (keysAreaHidden) {
        keysAreaHidden = false;
        ui->keyScrollArea->show();
    }
    if (ui->keyList->count() >= MAX_KEY_ROWS) {
        ui->signButtonStatus->setStyleSheet(STYLE_EDIT_RED);
        ui->signButtonStatus->setPlainText(tr("Maximum (15)"));
        return;
    }
    const int number = ui->keyList->count() + 1;
    QHBoxLayout* keyLayout = newFrame("keyFrame", ui->keyList, "keyLayout", nullptr);
    QWidget* frame = keyLayout->parentWidget();
    FrameLabel(frame, keyLayout, "keyLabel", QString::asprintf("Key %i: ", number));
    // The field is named "key" so that signInputs, wipeKeyRows and deleteFrame can find it, and it
    // hides what is typed.
    FrameChild<QLineEdit>(frame, keyLayout, "key")->setEchoMode(QLineEdit::Password);
    connect(FrameButton(frame, keyLayout, "keyDeleteButton", ":/icons/remove"), &QPushButton::clicked, this,
            &MultisigDialog::deleteFrame);
}

void MultisigDialog::wipeKeyRows()
{
    // Only the text is wiped; the rows stay and can be filled again.
    for (QWidget* frame : FramesOf(ui->keyList))
        if (QLineEdit* key = frame->findChild<QLineEdit*>("key")) WipeEdit(key);
}

void MultisigDialog::on_signButton_clicked()
{
    if (!model) return;
    // Signing ends in one of three ways: the transaction already verifies and can be committed, it
    // has gained signatures and is reported, or an error is shown. The keys typed into the rows
    // are wiped in each of them.
    std::string error;
    CTransaction decoded;
    if (!DecodeTransactionHex(decoded, ui->transactionHex->text().toStdString())) {
        error = "Failed to decode transaction hex!";
    } else if (decoded.vin.empty()) {
        // Committing it would only mark coins of the wallet as spent.
        error = "The transaction has no inputs to sign.";
    } else {
        CMutableTransaction tx(decoded);
        // A transaction completed by the other owners needs no key from here, so it goes straight
        // to the commit stage.
        if (inputsAllVerify(tx)) {
            wipeKeyRows();
            replaceWorkTx(tx);
            ui->commitButton->setEnabled(true);
            ui->signButtonStatus->setPlainText(
                "This transaction is ready to commit. \nThe commit button in now enabled.");
            return;
        }
        const bool complete = signInputs(tx, error, ui->keyList);
        // The error text, not the return value, tells failure: false with no error means the
        // signing went well but more owners have to sign.
        if (error.empty()) {
            // This disables the commit button, and signingReport enables it again for a complete
            // transaction, so the two must run in this order.
            replaceWorkTx(tx);
            ui->signButtonStatus->setStyleSheet(STYLE_EDIT_BLACK);
            ui->signButtonStatus->setPlainText(signingReport(complete, tx));
            return;
        }
    }
    wipeKeyRows();
    // The working transaction stays, but no longer counts as approved.
    ui->commitButton->setEnabled(false);
    ui->signButtonStatus->setStyleSheet(STYLE_EDIT_RED);
    ui->signButtonStatus->setPlainText(TranslatedText(error));
}

bool MultisigDialog::inputsAllVerify(const CMutableTransaction& tx) const
{
    // Without this the loop would have nothing to check and an empty transaction would count as
    // fully verified.
    if (tx.vin.empty()) return false;
    for (unsigned int i = 0; i < tx.vin.size(); i++) {
        CTxOut funding;
        // An input whose funding is not in a block fails here even if its signature is good.
        if (FindFunding(tx.vin[i], funding) != Funding::Confirmed) return false;
        if (!VerifyScript(tx.vin[i].scriptSig, funding.scriptPubKey, VERIFY_FLAGS,
                          MutableTransactionSignatureChecker(&tx, i)))
            return false;
    }
    return true;
}

bool MultisigDialog::signInputs(CMutableTransaction& tx, std::string& errorOut, QLayout* keys)
{
    // Signs each input and merges the result with the signatures it came with. Given key rows,
    // only the typed keys sign and the wallet merely supplies the redeem scripts; without rows the
    // wallet's own keys sign. Returns whether every input verifies, and sets errorOut only on
    // failure, so it must be empty on entry.
    const std::vector<CTxIn> oldInputs = tx.vin;
    const std::vector<QWidget*> keyRows = keys ? FramesOf(keys) : std::vector<QWidget*>();
    CWallet* wallet = model->getWallet();
    CBasicKeyStore givenKeys;
    const CKeyStore* signer = wallet;
    // Declared out here so that an unlock lasts until the function returns; inside the branch
    // below it would end before the signing loop.
    std::optional<WalletUnlockScope> unlock;

    if (!keyRows.empty()) {
        for (QWidget* row : keyRows) {
            QLineEdit* edit = row->findChild<QLineEdit*>("key");
            CGorvaneSecret secret;
            if (!edit || !secret.SetString(SecretText(edit).c_str())) {
                errorOut = "Invalid private key";
                // The loop is left with break and not with return, so that the rows are wiped
                // after a bad key as well.
                break;
            }
            const CKey key = secret.GetKey();
            if (!key.IsValid()) {
                errorOut = "Private key outside allowed range";
                break;
            }
            givenKeys.AddKey(key);
        }
        // The pasted keys are in the temporary store now; the rows keep
        // nothing of them.
        wipeKeyRows();
        if (!errorOut.empty()) return false;
        for (const CTxIn& input : tx.vin) {
            CTxOut funding;
            errorOut = FundingError(FindFunding(input, funding));
            if (!errorOut.empty()) return false;
            CScript redeem;
            if (!WalletRedeemScript(*wallet, funding.scriptPubKey, redeem, errorOut)) return false;
            // The funding output holds only the hash of the redeem script, so the signer finds the
            // keys it has to sign for only if its store has the script too.
            givenKeys.AddCScript(redeem);
        }
        signer = &givenKeys;
    } else {
        const WalletCryptState state = model->encryptionState();
        if (state == Locked || state == UnlockedForStakingOnly) {
            unlock.emplace(model->acquireUnlock(true));
            if (!unlock->isValid()) {
                errorOut = "Error: Your wallet is locked. Please enter the wallet passphrase first.";
                return false;
            }
        }
    }

    // All funding outputs are found before anything is signed.
    std::vector<CTxOut> fundings(tx.vin.size());
    for (size_t i = 0; i < tx.vin.size(); i++) {
        errorOut = FundingError(FindFunding(tx.vin[i], fundings[i]));
        if (!errorOut.empty()) return false;
    }
    bool complete = true;
    for (unsigned int i = 0; i < tx.vin.size(); i++) {
        const CScript& prevScript = fundings[i].scriptPubKey;
        tx.vin[i].scriptSig.clear();
        // The result is not used, because an input with one of two required signatures is not
        // finished but still worth keeping. VerifyScript below decides whether it is complete.
        SignSignature(*signer, prevScript, tx, i, SIGHASH_ALL_TYPE);
        // Signing replaced the input's script, so the earlier owners' signatures are merged back
        // from the saved copy. In a two-of-three case the first owner's signature comes from
        // oldInputs and the second from this call, and together they verify.
        tx.vin[i].scriptSig =
            CombineSignatures(prevScript, CTransaction(tx), i, tx.vin[i].scriptSig, oldInputs[i].scriptSig);
        if (!VerifyScript(tx.vin[i].scriptSig, prevScript, VERIFY_FLAGS, MutableTransactionSignatureChecker(&tx, i)))
            complete = false;
    }
    return complete;
}

QString MultisigDialog::signingReport(bool complete, const CMutableTransaction& tx)
{
    const std::string hex = EncodeTransactionHex(CTransaction(tx));
    if (complete) {
        // Besides returning the text, this releases the commit button, so it must be called after
        // replaceWorkTx has stored the same transaction.
        ui->commitButton->setEnabled(true);
        return QString::fromStdString(
            "Complete: true!\nThe commit button has now been enabled for you to finalize the transaction.\nOnce the "
            "commit button is clicked, the transaction will be published and coins transferred to their "
            "destinations.\nWARNING: THE ACTIONS OF THE COMMIT BUTTON ARE FINAL AND CANNOT BE REVERSED.\nTx Id:\n" +
            tx.GetHash().GetHex() + "\nTx Hex:\n" + hex);
    }
    return QString::fromStdString(
        "Complete: false.\nYou may now send the hex below to another owner to sign.\nKeep in mind the transaction "
        "must be passed from one owner to the next for signing.\nEnsure all owners have imported the redeem before "
        "trying to sign. (besides creator)\nTx Hex: " +
        hex);
}

void MultisigDialog::commitMultisigTx()
{
    if (!model) return;
    // The button is only the first guard: what is published must still be
    // a transaction whose every input verifies.
    if (!inputsAllVerify(workTx)) {
        ui->commitButton->setEnabled(false);
        ui->signButtonStatus->setStyleSheet(STYLE_EDIT_RED);
        ui->signButtonStatus->setPlainText(
            tr("Transaction rejected - it has no inputs, or not every input is signed and confirmed"));
        return;
    }
    CWallet* wallet = model->getWallet();
    const CTransaction tx(workTx);
    CWalletTx wtx(wallet, tx);
    // CommitTransaction takes a reserve key, but none is drawn from it here, because the
    // transaction's outputs are already fixed.
    CReserveKey reserveKey(wallet);
    // When the commit fails the button stays enabled, so the same transaction can be tried again.
    if (!wallet->CommitTransaction(wtx, reserveKey, "tx")) {
        ui->signButtonStatus->setPlainText("Transaction rejected - Failed to commit");
        return;
    }
    // Once published, the transaction must not be submitted a second time by another click.
    ui->commitButton->setEnabled(false);
    ui->signButtonStatus->setPlainText(QString::fromStdString(
        "Transaction has been successfully published with transaction ID:\n " + workTx.GetHash().GetHex()));
}
