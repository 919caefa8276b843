// The send page on a file-backed regression-test wallet: its rows, the
// message of every send outcome, the confirmation text and that only Yes
// sends, the unlock around a send and what its end restores, the splitter
// rules, the fee section with its settings and the wallet's fee settings,
// the instant check box, the coin-control panel, and payment requests
// taken when idle and refused during a send.
#include "qt/sendcoinsdialog.h"

#include "chain/main.h"
#include "chain/txmempool.h"
#include "consensus/chainparams.h"
#include "qt/coincontroldialog.h"
#include "qt/gorvaneamountfield.h"
#include "qt/gorvaneunits.h"
#include "qt/optionsmodel.h"
#include "qt/qvalidatedlineedit.h"
#include "qt/sendcoinsentry.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "test/qt/util/modal_answer.h"
#include "test/qt/util/mnemonics.h"
#include "test/qt/util/walletmodel_fixture.h"
#include "test/util/lock_held.h"
#include "util/streams.h"
#include "util/uiinterface.h"
#include "util/version.h"
#include "wallet/coincontrol.h"
#include "wallet/wallet.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QtTest/QtTest>

#include <memory>

// Drives a real send page through its widgets and checks the text, the signals, the settings store
// and the state of the wallet. SendFixture joins a wallet, an options model, a wallet model and a
// page; Child() and Rows() reach into the page by object name and layout. The confirmation is
// modal, so a test first arms AnswerBox(), then calls Send(), then reads what the box showed. The
// static members of CoinControlDialog, the wallet's global fee variables and QSettings outlive a
// page, so init() resets the first and last of these and FeeSettings puts the fee variables back.
Q_DECLARE_METATYPE(CWallet*)

namespace {
// Searches all descendants of the parent by object name and type. A missing widget ends the
// program through qFatal, so callers use the result without a null check; renaming a widget in the
// form has to be matched by the strings here.
template <typename T> T* Child(QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(name);
    if (!child)
        qFatal("no widget %s", name);
    return child;
}

// The same number gives the same address again, so a test can call this once to fill a row and
// once more to state what it expects. Different numbers are used where a send must not see a
// repeated address.
QString ForeignAddress(unsigned char n)
{
    return QString::fromStdString(CGorvaneAddress(FixedKey(n).GetPubKey().GetID()).ToString());
}

// Returns the rows in layout order, which is what the indexes in the tests refer to.
QList<SendCoinsEntry*> Rows(SendCoinsDialog& page)
{
    // Runs the deletions posted by deleteLater() first, without waiting for the event loop. A row
    // that is already removed but not yet destroyed could otherwise still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<SendCoinsEntry*> rows;
    QLayout* entries = Child<QLayout>(&page, "entries");
    // A layout item that holds no widget, or one of another type, gives a null cast and is left
    // out.
    for (int i = 0; i < entries->count(); i++)
        if (SendCoinsEntry* row = qobject_cast<SendCoinsEntry*>(entries->itemAt(i)->widget()))
            rows << row;
    return rows;
}

// Fills the rows with the recipients, adding rows as needed.
void FillRows(SendCoinsDialog& page, const QList<SendCoinsRecipient>& recipients)
{
    // The row count is read anew in each round because addEntry() changes it. With one row and two
    // recipients, round 0 fills the existing row and round 1 adds one. Surplus rows are not
    // removed, so a page with more rows than recipients has to be cleared first.
    for (int i = 0; i < recipients.size(); i++) {
        SendCoinsEntry* row = i < Rows(page).size() ? Rows(page)[i] : page.addEntry();
        row->setValue(recipients[i]);
    }
}

// The fee settings of the wallet that the page writes, put back afterwards.
struct FeeSettings
{
    // The member initialisers take the copy at the moment of construction, so the object must
    // exist before a page can write these globals.
    CFeeRate pay = payTxFee;
    int nTarget = nTxConfirmTarget;
    bool fAtLeast = fPayAtLeastCustomFee;
    bool fFree = fSendFreeTransactions;
    ~FeeSettings()
    {
        payTxFee = pay;
        nTxConfirmTarget = nTarget;
        fPayAtLeastCustomFee = fAtLeast;
        fSendFreeTransactions = fFree;
    }
};

// A wallet with spendable coins, its models and a send page attached to
// them. The settings store starts empty.
struct SendFixture
{
    // The wallet is built and, if asked for, encrypted before the model is created, so the model
    // starts from the final encryption state. The model keeps working with the wallet and options
    // given here, which therefore have to outlive it.
    explicit SendFixture(int nBlocks = 20, bool fEncrypt = false) : wallet(nBlocks)
    {
        if (fEncrypt)
            wallet.Encrypt();
        model = std::make_unique<WalletModel>(wallet.wallet.get(), &options);
        page = std::make_unique<SendCoinsDialog>();
        page->setModel(model.get());
    }
    // The page goes before the model it is attached to. After this body the remaining members are
    // destroyed in reverse order: options, wallet, and last savedFees, so the fee globals are
    // restored when nothing of the fixture is left to write them. A page already reset by a test
    // does no harm, as resetting an empty pointer does nothing.
    ~SendFixture()
    {
        page.reset();
        model.reset();
    }
    size_t WalletTxCount()
    {
        // Takes cs_main before cs_wallet; code that needs both must keep one order, or two threads
        // can block each other.
        LOCK2(cs_main, wallet.wallet->cs_wallet);
        return wallet.wallet->mapWallet.size();
    }
    // An address whose key the wallet holds, the counterpart of ForeignAddress(). The splitter and
    // the custom change address accept this kind.
    QString OwnAddress() const
    {
        return QString::fromStdString(CGorvaneAddress(wallet.key.GetPubKey().GetID()).ToString());
    }
    // click() runs the page's handler before it returns, and the handler waits in the modal
    // confirmation. When this returns the box has been answered and the outcome can be checked at
    // once.
    void Send() { Child<QPushButton>(page.get(), "sendButton")->click(); }

    // Declared first so that it is constructed before, and destroyed after, everything else in the
    // fixture.
    FeeSettings savedFees;
    WalletModelFixture wallet;
    OptionsModel options;
    std::unique_ptr<WalletModel> model;
    std::unique_ptr<SendCoinsDialog> page;
};

// What the next message box showed, answered with the button while the
// answer lives (a box that must not come is waited for NO_BOX_WAIT).
struct BoxAnswer
{
    QString title;
    QString text;
    bool fShown = false;
    // Declared last, so it is destroyed first: its handler writes to the fields above through a
    // plain pointer and has to be gone before they are.
    std::unique_ptr<ModalAnswer<QMessageBox>> answer;
};
// In milliseconds. A test that expects no box waits this long before it looks at fShown, which
// gives a box that did come the time to be noticed.
const int NO_BOX_WAIT = 400;
// Has to be called before the action that opens the box, since that action does not return until
// the box is closed. The caller must keep the result in a variable; dropping it ends the wait for
// a box.
std::unique_ptr<BoxAnswer> AnswerBox(QMessageBox::StandardButton button, std::function<void()> whileOpen = {})
{
    auto seen = std::make_unique<BoxAnswer>();
    // The handler keeps this address. It stays valid when the unique_ptr is moved to the caller,
    // because the object itself does not move.
    BoxAnswer* pSeen = seen.get();
    // The title and text are copied before the click, as the box may be gone afterwards. whileOpen
    // runs between the two, so it acts after the send was prepared and before the user's answer.
    // The box must have the requested button, because QMessageBox::button() returns null for one
    // it lacks.
    seen->answer = std::make_unique<ModalAnswer<QMessageBox>>([pSeen, button, whileOpen](QMessageBox* box) {
        pSeen->fShown = true;
        pSeen->title = box->windowTitle();
        pSeen->text = box->text();
        if (whileOpen)
            whileOpen();
        box->button(button)->click();
    });
    return seen;
}
} // namespace

// Qt Test calls the private slots by name: initTestCase() once, init() before each test function
// and each of its data rows, and a slot ending in _data to fill the table for the test of the same
// name.
class SendCoinsDialogTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A default-constructed QSettings finds its store by these two names. They have to be set
        // before init() runs, because it clears that store.
        QCoreApplication::setOrganizationName("KLQcoin-tests");
        QCoreApplication::setApplicationName("sendcoinsdialog");
        // Must come before any address or wallet is made, as addresses are encoded for the
        // selected network. The "tKLQ" expected in splitter() depends on it too.
        SelectNetwork(CBaseChainParams::REGTEST);
        // QSignalSpy stores signal arguments as QVariants and needs their types registered by
        // name. Without this the arguments of coinsSent could not be recorded.
        qRegisterMetaType<CAmount>("CAmount");
        qRegisterMetaType<CWallet*>("CWallet*");
        qRegisterMetaType<SendCoinsRecipient>("SendCoinsRecipient");
    }
    void init()
    {
        QSettings().clear();
        // These members are static and shared by all pages. Left as they are, a split, a picked
        // coin or an instant send from one test would change the transactions of the next.
        CoinControlDialog::sharedSelection->SetNull();
        CoinControlDialog::useVelorTX = false;
        CoinControlDialog::splitOutputCount = 0;
    }

    // No two entries that show together answer the same Alt letter.
    void mnemonicsAreUnique()
    {
        SendCoinsDialog page;
        const QStringList clashes = mnemonics::WidgetClashes(&page);
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join("; ")));
    }

    void rows()
    {
        // No model is attached: adding, removing and prefilling rows work on the page alone.
        SendCoinsDialog page;
        QCOMPARE(Rows(page).size(), 1);
        QVERIFY(Rows(page)[0]->isEmpty());

        Child<QPushButton>(&page, "addButton")->click();
        QCOMPARE(Rows(page).size(), 2);
        Child<QToolButton>(Rows(page)[1], "deleteButton")->click();
        QCOMPARE(Rows(page).size(), 1);

        // Removing the only row leaves a new empty one.
        SendCoinsEntry* only = Rows(page)[0];
        Child<QToolButton>(only, "deleteButton")->click();
        const QList<SendCoinsEntry*> after = Rows(page);
        QCOMPARE(after.size(), 1);
        // The old pointer is only compared here. Rows() has run the deferred deletions, so it may
        // no longer be dereferenced.
        QVERIFY(after[0] != only);

        // An incoming address takes the empty row, the next one a new row.
        page.prefillAddress(ForeignAddress(20));
        QCOMPARE(Rows(page).size(), 1);
        page.prefillAddress(ForeignAddress(21));
        // The first row now holds address 20 and is no longer empty, so address 21 may not
        // overwrite it.
        QCOMPARE(Rows(page).size(), 2);
        QCOMPARE(Rows(page)[1]->value().address, ForeignAddress(21));

        // Escape empties the page.
        QTest::keyClick(&page, Qt::Key_Escape);
        QCOMPARE(Rows(page).size(), 1);
        QVERIFY(Rows(page)[0]->isEmpty());
    }

    void invalidRowsAreMarkedAndNothingSent()
    {
        SendFixture f;
        QSignalSpy messages(f.page.get(), &SendCoinsDialog::message);
        // The first row has a bad address and no amount, the second a good address and no amount.
        // A check that stopped at the first bad row would leave the second unmarked, which the
        // last assertion would catch.
        FillRows(*f.page,
                 {SendCoinsRecipient("nonsense", "", 0, ""), SendCoinsRecipient(ForeignAddress(20), "", 0, "")});
        const size_t nTx = f.WalletTxCount();
        // Armed with Yes on purpose: if a confirmation came in spite of the bad rows, it would be
        // accepted and the transaction count would show it as well.
        const auto box = AnswerBox(QMessageBox::Yes);
        f.Send();
        QTest::qWait(NO_BOX_WAIT);
        QVERIFY(!box->fShown);
        QCOMPARE(messages.count(), 0);
        QCOMPARE(f.WalletTxCount(), nTx);
        // Every row was checked and marked, the valid address not.
        const QList<SendCoinsEntry*> rows = Rows(*f.page);
        QVERIFY(Child<QValidatedLineEdit>(rows[0], "payTo")->styleSheet().contains("#FF8080"));
        QVERIFY(!Child<QValidatedLineEdit>(rows[1], "payTo")->styleSheet().contains("#FF8080"));
        // The amount field is a composite widget; the mark is put on the spin box inside it, not
        // on the field.
        QVERIFY(Child<GorvaneAmountField>(rows[1], "payAmount")
                    ->findChild<QAbstractSpinBox*>()
                    ->styleSheet()
                    .contains("#FF8080"));
    }

    // An empty text means that no message may be emitted, and the style of such a row is not
    // looked at. fPreparing tells whether the status came from preparing the transaction or from
    // committing it, which matters for the staking-only status.
    void resultMessages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fPreparing");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("style");
        const uint warn = CUIInterface::MB_WARNING, err = CUIInterface::MB_ERROR;
        QTest::newRow("ok") << int(SendOk) << true << QString() << 0u;
        QTest::newRow("amount") << int(BadAmount) << true << "The amount to pay must be larger than 0." << warn;
        QTest::newRow("address") << int(BadAddress) << true << "The recipient address is not valid, please recheck."
                                 << warn;
        QTest::newRow("balance") << int(OverBalance) << true << "The amount exceeds your balance." << warn;
        // The amount in this text is the fee string that resultMessages() hands to
        // processSendResult(), so the two have to be changed together.
        QTest::newRow("balance with fee")
            << int(OverBalanceWithFee) << true
            << "The total exceeds your balance when the 0.0123 KLQ transaction fee is included." << warn;
        QTest::newRow("repeated") << int(RepeatedAddress) << true
                                  << "Duplicate address found, can only send to each address once per send operation."
                                  << warn;
        QTest::newRow("create") << int(CreateFailed) << true << "Transaction creation failed!" << err;
        QTest::newRow("commit") << int(CommitFailed) << false
                                << "The transaction was rejected! This might happen if some of the coins in your "
                                   "wallet were already spent, such as if you used a copy of wallet.dat and coins "
                                   "were spent in the copy but not marked as spent here."
                                << err;
        // The same status appears twice. While preparing, the page just reports it; while
        // committing, it first asks for an unlock and adds "Unlock canceled." when that does not
        // happen. stakingOnlyAtCommit() covers the case where the unlock succeeds and no message
        // appears.
        QTest::newRow("staking only, preparing")
            << int(StakingOnlyUnlocked) << true << "Error: The wallet was unlocked only to staking coins." << warn;
        QTest::newRow("staking only, committing, not unlocked")
            << int(StakingOnlyUnlocked) << false
            << "Error: The wallet was unlocked only to staking coins. Unlock canceled." << warn;
        // The amount is computed from the relay fee for 1000 bytes and not written out, so the row
        // follows a change of that rate.
        QTest::newRow("fee too high") << int(FeeTooHigh) << true
                                      << "A fee 10000 times higher than " +
                                             GorvaneUnits::formatAmountWithUnit(GorvaneUnits::KLQ,
                                                                                minRelayFeeRate.FeeForSize(1000)) +
                                             " per kB is considered an insanely high fee."
                                      << warn;
        // A number that matches none of the rows above; such a status has to stay silent and not
        // show an empty message.
        QTest::newRow("unknown") << 42 << true << QString() << 0u;
    }
    void resultMessages()
    {
        QFETCH(int, status);
        QFETCH(bool, fPreparing);
        QFETCH(QString, text);
        QFETCH(uint, style);
        // No blocks are needed, because the result is handed to the page directly and nothing is
        // sent.
        SendFixture f(0);
        QSignalSpy messages(f.page.get(), &SendCoinsDialog::message);
        f.page->processSendResult(SendResult(SendStatus(status)), "0.0123 KLQ", fPreparing);
        if (text.isEmpty()) {
            QCOMPARE(messages.count(), 0);
            return;
        }
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0][0].toString(), QString("Send Coins"));
        QCOMPARE(messages[0][1].toString(), text);
        QCOMPARE(messages[0][2].toUInt(), style);
    }

    // Yes commits the transaction with the confirmation that lists it; the
    // page is then empty and takes payment requests again.
    void confirmedSend()
    {
        SendFixture f;
        QSignalSpy sent(f.model.get(), &WalletModel::coinsSent);
        QSignalSpy messages(f.page.get(), &SendCoinsDialog::message);
        // The label contains markup so that the check of the box text also proves that it is
        // escaped: "<b>bob</b>" must arrive as "&lt;b&gt;bob&lt;/b&gt;" and not as bold text.
        FillRows(*f.page, {SendCoinsRecipient(ForeignAddress(20), "<b>bob</b>", COIN, "")});
        const size_t nTx = f.WalletTxCount();
        const auto box = AnswerBox(QMessageBox::Yes);
        f.Send();
        QVERIFY(box->fShown);
        QCOMPARE(box->title, QString("Confirm send coins"));
        QCOMPARE(messages.count(), 0);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(f.WalletTxCount(), nTx + 1);

        // The third argument of coinsSent carries the serialized transaction. Reading it back
        // gives the transaction that was really committed, from which the fee and size in the
        // confirmation can be worked out independently of the page.
        const QByteArray bytes = sent[0][2].toByteArray();
        CDataStream ss(bytes.data(), bytes.data() + bytes.size(), SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        CTransaction tx;
        ss >> tx;
        CAmount nFee = 0;
        {
            LOCK2(cs_main, f.wallet.wallet->cs_wallet);
            // All inputs belong to this wallet, so what they are worth minus all outputs is the
            // fee. With inputs of 5, a payment of 1 and change of 3.99, it would be 5 - 4.99 =
            // 0.01.
            nFee = f.wallet.wallet->GetDebit(tx, MINE_ALL) - tx.GetValueOut();
        }
        QVERIFY(nFee > 0);
        QVERIFY(mempool.HasTx(tx.GetHash()));

        // The main amounts are shown in the display unit; the total is then repeated in each of
        // the other units, in the order of allUnits().
        const int unit = f.options.displayUnit();
        const QString line = "<b>" + GorvaneUnits::formatAmountHtmlWithUnit(unit, COIN) +
                             "</b> using <b>any available funds (not recommended)</b> to &lt;b&gt;bob&lt;/b&gt; "
                             "(<span style='font-family: monospace;'>" +
                             ForeignAddress(20) + "</span>)";
        QStringList others;
        for (const int u : GorvaneUnits::allUnits())
            if (u != unit)
                others << GorvaneUnits::formatAmountHtmlWithUnit(u, COIN + nFee);
        // The whole text is compared, so spacing counts too, including the two spaces before the
        // size. The size is in units of 1000 bytes with up to six significant digits: 226 bytes
        // would read "0.226 kB".
        const QString expected =
            "Are you sure you want to send?<br /><br />" + line + "<hr /><span style='color:#aa0000;'>" +
            GorvaneUnits::formatAmountHtmlWithUnit(unit, nFee) + "</span> are added as transaction fee  (" +
            QString::number(::GetSerializeSize(tx, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION) / 1000.0, 'g', 6) +
            " kB)<hr />Total Amount = <b>" + GorvaneUnits::formatAmountHtmlWithUnit(unit, COIN + nFee) +
            "</b><br />= " + others.join("<br />= ") + "<hr /><b>(1 of 1 entries displayed)</b>";
        QCOMPARE(box->text, expected);

        QCOMPARE(Rows(*f.page).size(), 1);
        QVERIFY(Rows(*f.page)[0]->isEmpty());
        QVERIFY(f.page->acceptsRecipients());
    }

    // Cancel sends nothing and keeps the rows; a payment request that comes
    // while the question is open is refused with false and changes no row.
    void cancelledSendAndRequestsDuringIt()
    {
        SendFixture f;
        QSignalSpy sent(f.model.get(), &WalletModel::coinsSent);
        QList<SendCoinsRecipient> recipients;
        // Numbers 20 to 30 give eleven recipients, one more than the box lists. Each address
        // differs, since a repeated one would be refused before the question is asked.
        for (unsigned char n = 20; n < 31; n++)
            recipients << SendCoinsRecipient(ForeignAddress(n), "", COIN, "");
        FillRows(*f.page, recipients);
        const size_t nTx = f.WalletTxCount();
        // Compared with this count later and not with zero, because the pool is global and may
        // hold transactions from before this send.
        const uint64_t nPool = mempool.TxCount();

        // Both start with values that the checks below reject, so a callback that did not run
        // cannot pass for a refused request.
        bool fAcceptedDuringSend = true;
        int nRowsDuringSend = 0;
        // Runs while Send() is still waiting for the answer, the very moment at which a payment
        // request could change rows that were already read for the transaction.
        const auto box = AnswerBox(QMessageBox::Cancel, [&] {
            fAcceptedDuringSend = f.page->acceptPaymentRequest(SendCoinsRecipient(ForeignAddress(40), "", COIN, ""));
            nRowsDuringSend = Rows(*f.page).size();
        });
        f.Send();
        QVERIFY(box->fShown);
        QVERIFY(!fAcceptedDuringSend);
        QCOMPARE(nRowsDuringSend, 11);
        // Ten lines of eleven.
        QCOMPARE(box->text.count("font-family: monospace;"), 10);
        QVERIFY(box->text.endsWith("<b>(10 of 11 entries displayed)</b>"));

        QCOMPARE(sent.count(), 0);
        QCOMPARE(f.WalletTxCount(), nTx);
        QCOMPARE(mempool.TxCount(), nPool);
        QCOMPARE(Rows(*f.page).size(), 11);

        // Idle again: a request is taken into a new row.
        QVERIFY(f.page->acceptsRecipients());
        QVERIFY(f.page->acceptPaymentRequest(SendCoinsRecipient(ForeignAddress(40), "", COIN, "")));
        QCOMPARE(Rows(*f.page).size(), 12);
        QCOMPARE(Rows(*f.page)[11]->value().address, ForeignAddress(40));
    }

    // A locked wallet is unlocked for the send and locked again after it; a
    // cancelled unlock sends nothing and asks nothing more.
    void sendFromLockedWallet()
    {
        SendFixture f(20, true);
        QCOMPARE(f.model->encryptionState(), Locked);
        QSignalSpy sent(f.model.get(), &WalletModel::coinsSent);
        // The handler below captures this by reference. One connection can thus play a user who
        // cancels the unlock first and one who enters the passphrase later.
        bool fUnlock = false;
        int nAsked = 0;
        // The signal is handled before the page goes on, so the page finds the wallet either still
        // locked or unlocked when the handler returns.
        connect(f.model.get(), &WalletModel::requireUnlock, [&] {
            ++nAsked;
            if (fUnlock)
                QVERIFY(f.wallet.Unlock(false));
        });
        FillRows(*f.page, {SendCoinsRecipient(ForeignAddress(20), "", COIN, "")});

        auto box = AnswerBox(QMessageBox::Yes);
        f.Send();
        // The cancelled unlock must end the send before the question. The armed Yes would
        // otherwise confirm it.
        QTest::qWait(NO_BOX_WAIT);
        QCOMPARE(nAsked, 1);
        QVERIFY(!box->fShown);
        QCOMPARE(sent.count(), 0);
        QVERIFY(f.page->acceptsRecipients());
        // Drops the unused answer before a new one is armed, so that two answers do not wait for
        // the same box.
        box.reset();

        fUnlock = true;
        box = AnswerBox(QMessageBox::Yes);
        f.Send();
        QVERIFY(box->fShown);
        // The counter runs on from the first attempt: one request for the cancelled send and one
        // for this.
        QCOMPARE(nAsked, 2);
        QCOMPARE(sent.count(), 1);
        // The state reported by the model and the wallet itself are both checked, as the page must
        // really lock the wallet again and not merely show it as locked.
        QCOMPARE(f.model->encryptionState(), Locked);
        QVERIFY(f.wallet.wallet->IsLocked());
    }

    // A wallet switched to staking only before the commit is refused there;
    // the unlock asked for then stays, so that the next Send can commit.
    void stakingOnlyAtCommit()
    {
        SendFixture f(20, true);
        // Unlocked from the start, so preparing asks for nothing and the one request counted below
        // can come only from the commit.
        QVERIFY(f.wallet.Unlock(false));
        QSignalSpy sent(f.model.get(), &WalletModel::coinsSent);
        QSignalSpy messages(f.page.get(), &SendCoinsDialog::message);
        int nAsked = 0;
        connect(f.model.get(), &WalletModel::requireUnlock, [&] {
            ++nAsked;
            QVERIFY(f.wallet.Unlock(false));
        });
        FillRows(*f.page, {SendCoinsRecipient(ForeignAddress(20), "", COIN, "")});
        // The flag changes while the question is open: preparing has already passed, and the
        // commit that follows Yes meets a wallet that may only stake.
        const auto box = AnswerBox(QMessageBox::Yes, [&] { f.wallet.wallet->fUnlockAnonymizeOnly = true; });
        f.Send();
        QVERIFY(box->fShown);
        QCOMPARE(sent.count(), 0);
        QCOMPARE(nAsked, 1);
        // The handler did unlock the wallet, so neither the refusal nor a cancelled unlock is
        // reported.
        QCOMPARE(messages.count(), 0);
        // Unlike in sendFromLockedWallet(), the wallet is not put back to its earlier state here.
        // With that, and with the rows kept, the user can simply press Send again.
        QCOMPARE(f.model->encryptionState(), Unlocked);
        QCOMPARE(Rows(*f.page)[0]->value().address, ForeignAddress(20));

        const auto again = AnswerBox(QMessageBox::Yes);
        f.Send();
        QVERIFY(again->fShown);
        QCOMPARE(sent.count(), 1);
    }

    void splitter()
    {
        SendFixture f;
        // Before a count is typed the size names this network's unit.
        QCOMPARE(Child<QLabel>(f.page.get(), "labelBlockSize")->text(), QString("0 tKLQ"));
        QCheckBox* split = Child<QCheckBox>(f.page.get(), "splitBlockCheckBox");
        QSignalSpy sent(f.model.get(), &WalletModel::coinsSent);
        struct Case
        {
            const char* name;
            QStringList addresses;
            QString warning;
        };
        // The second case breaks both rules, with two rows and an outside address among them. It
        // expects the outside-address warning, which shows that this rule is tested before the
        // number of rows.
        const Case cases[] = {
            {"two own rows",
             {f.OwnAddress(), f.OwnAddress()},
             "The split block tool does not work with multiple addresses. Try again."},
            {"an outside address comes first",
             {f.OwnAddress(), ForeignAddress(20)},
             "The split block tool does not work when sending to outside addresses. Try again."},
            {"one outside row",
             {ForeignAddress(20)},
             "The split block tool does not work when sending to outside addresses. Try again."},
        };
        for (const Case& c : cases) {
            // The page is emptied because a refused send keeps its rows, and FillRows() would
            // leave surplus ones behind. The box is ticked again each time since the refusal
            // unticks it.
            f.page->clear();
            QList<SendCoinsRecipient> recipients;
            for (const QString& a : c.addresses)
                recipients << SendCoinsRecipient(a, "", COIN, "");
            FillRows(*f.page, recipients);
            split->setChecked(true);
            // The check box and the shared selection must agree: sending reads the selection,
            // while the user sees the box. Both have to be off again after the warning.
            QVERIFY(CoinControlDialog::sharedSelection->fSplitBlock);
            const auto box = AnswerBox(QMessageBox::Ok);
            f.Send();
            QVERIFY2(box->fShown, c.name);
            QVERIFY2(box->title == "Send Coins", c.name);
            QVERIFY2(box->text == c.warning, c.name);
            QVERIFY2(!split->isChecked(), c.name);
            QVERIFY2(!CoinControlDialog::sharedSelection->fSplitBlock, c.name);
        }
        QCOMPARE(sent.count(), 0);

        // One own row split into 4; an empty count hands 0 over.
        const struct
        {
            QString count;
            int nSplit;
        } counts[] = {{"4", 4}, {"", 0}};
        // An empty count converts to 0 and still reaches the confirmation, which then reads "split
        // into 0 outputs". Cancel keeps the coins unspent, so the second count starts from the
        // same wallet.
        for (const auto& c : counts) {
            f.page->clear();
            FillRows(*f.page, {SendCoinsRecipient(f.OwnAddress(), "", COIN, "")});
            split->setChecked(true);
            Child<QLineEdit>(f.page.get(), "splitBlockLineEdit")->setText(c.count);
            const auto box = AnswerBox(QMessageBox::Cancel);
            f.Send();
            QVERIFY(box->fShown);
            QCOMPARE(CoinControlDialog::sharedSelection->nSplitBlock, c.nSplit);
            QVERIFY(
                box->text.contains(QString("</span> split into %1 outputs using the UTXO splitter.").arg(c.nSplit)));
        }
        QCOMPARE(sent.count(), 0);

        // The size of one split output from the after-fee label.
        QLabel* afterFee = Child<QLabel>(f.page.get(), "labelCoinControlAfterFee");
        QLabel* size = Child<QLabel>(f.page.get(), "labelBlockSize");
        QLineEdit* count = Child<QLineEdit>(f.page.get(), "splitBlockLineEdit");
        // The page takes the number out of this label's text, so setting the text is enough and no
        // coins need to be selected. "~1.00 KLQ" with a count of 4 gives 1.00 / 4 = 0.25.
        afterFee->setText("~1.00 KLQ");
        count->setText("4");
        QCOMPARE(size->text(), QString("0.25"));
        QCOMPARE(CoinControlDialog::splitOutputCount, 4);
        // Text that is no number counts as 0. The size then stays at the whole amount and no
        // division by zero takes place.
        count->setText("abc");
        QCOMPARE(size->text(), QString("1.00"));
        QCOMPARE(CoinControlDialog::splitOutputCount, 0);
    }

    void feeSectionWritesWalletSettings()
    {
        SendFixture f(0);
        SendCoinsDialog* page = f.page.get();
        QSlider* slider = Child<QSlider>(page, "sliderSmartFee");
        QRadioButton* custom = Child<QRadioButton>(page, "radioCustomFee");
        QRadioButton* atLeast = Child<QRadioButton>(page, "radioCustomAtLeast");
        QRadioButton* perKb = Child<QRadioButton>(page, "radioCustomPerKilobyte");
        GorvaneAmountField* fee = Child<GorvaneAmountField>(page, "customFee");
        QCheckBox* minimum = Child<QCheckBox>(page, "checkBoxMinimumFee");

        // The target is 25 minus the slider position: 24 gives 1, 12 gives 13 and 0 gives 25.
        // Neighbouring positions differ because a slider sends no change signal when it is set to
        // the value it already has.
        const struct
        {
            int nPosition;
            int nTarget;
        } positions[] = {{24, 1}, {12, 13}, {0, 25}};
        for (const auto& p : positions) {
            slider->setValue(p.nPosition);
            QCOMPARE(int(nTxConfirmTarget), p.nTarget);
            // A zero rate leaves the fee to the estimate for the target; a custom fee would be
            // written here instead.
            QCOMPARE(payTxFee.load(), CFeeRate(0));
        }
        // Without an estimate: the wallet minimum and the note, also in the
        // collapsed summary.
        const QString minRate =
            GorvaneUnits::formatAmountWithUnit(f.options.displayUnit(), walletMinTxFee.FeeForSize(1000)) + "/kB";
        QCOMPARE(Child<QLabel>(page, "labelSmartFee")->text(), minRate);
        // The page is not shown in this test, so isVisible() would be false for every child.
        // isHidden() tells whether the page itself hid the widget.
        QVERIFY(!Child<QLabel>(page, "labelSmartFee2")->isHidden());
        QCOMPARE(Child<QLabel>(page, "labelFeeMinimized")->text(), minRate);

        // Position 3 would mean a target of 22. The custom fee must override it and put the target
        // back to 25, while the slider keeps its position, which is checked in the store further
        // down.
        slider->setValue(3);
        fee->setValue(30000);
        custom->click();
        QCOMPARE(int(nTxConfirmTarget), 25);
        QCOMPARE(payTxFee.load(), CFeeRate(30000));
        atLeast->click();
        QVERIFY(fPayAtLeastCustomFee.load());
        perKb->click();
        QVERIFY(!fPayAtLeastCustomFee.load());
        Child<QCheckBox>(page, "checkBoxFreeTx")->setChecked(true);
        QVERIFY(fSendFreeTransactions.load());

        // Only the minimum: per kilobyte at the minimum rate, the choices off.
        atLeast->click();
        // "Total at least" is chosen first, so that the switch to per kilobyte made by the minimum
        // check box can be seen.
        minimum->setChecked(true);
        QVERIFY(perKb->isChecked());
        QCOMPARE(fee->value(), walletMinTxFee.FeeForSize(1000));
        QCOMPARE(payTxFee.load(), CFeeRate(walletMinTxFee.FeeForSize(1000)));
        // The amount field enables its own parts.
        QAbstractSpinBox* feeBox = fee->findChild<QAbstractSpinBox*>();
        QVERIFY(!perKb->isEnabled() && !atLeast->isEnabled() && !feeBox->isEnabled());
        minimum->setChecked(false);
        QVERIFY(perKb->isEnabled() && atLeast->isEnabled() && feeBox->isEnabled());

        // Collapsed with "total at least": the amount without "/kB".
        atLeast->click();
        Child<QPushButton>(page, "buttonChooseFee")->click();
        QVERIFY(!Child<QWidget>(page, "frameFeeSelection")->isHidden());
        Child<QPushButton>(page, "buttonMinimizeFee")->click();
        QVERIFY(Child<QWidget>(page, "frameFeeSelection")->isHidden());
        // A total is not a rate. The collapsed summary drops "/kB" for it, although the amount is
        // the same as before.
        QCOMPARE(Child<QLabel>(page, "labelFeeMinimized")->text(),
                 GorvaneUnits::formatAmountWithUnit(f.options.displayUnit(), walletMinTxFee.FeeForSize(1000)));

        // The choices are stored when the page goes, and a new page opens
        // with them.
        f.page.reset();
        // Read after the page is destroyed, since its destructor does the storing; the widget
        // pointers taken above are no longer valid. Fee radio 1 stands for the custom fee and
        // custom radio 1 for "total at least". The slider's 3 is stored even though the custom fee
        // was in use.
        QSettings settings;
        QCOMPARE(settings.value("nFeeRadio").toInt(), 1);
        QCOMPARE(settings.value("nCustomFeeRadio").toInt(), 1);
        QCOMPARE(settings.value("nSmartFeeSliderPosition").toInt(), 3);
        QCOMPARE(settings.value("nTransactionFee").toLongLong(), qint64(walletMinTxFee.FeeForSize(1000)));
        QCOMPARE(settings.value("fSendFreeTransactions").toBool(), true);
        QCOMPARE(settings.value("fPayOnlyMinFee").toBool(), false);
        QCOMPARE(settings.value("fFeeSectionMinimized").toBool(), true);
        // A page without a model is enough, because the choices are restored from the store on
        // construction.
        SendCoinsDialog again;
        QVERIFY(Child<QRadioButton>(&again, "radioCustomAtLeast")->isChecked());
        QCOMPARE(Child<QSlider>(&again, "sliderSmartFee")->value(), 3);
    }

    void feeSettingsOfOlderStores_data()
    {
        QTest::addColumn<bool>("fOldFee");
        // One number serves both radio groups: 0 means the estimate and per kilobyte, 1 means the
        // custom fee and "total at least".
        QTest::addColumn<int>("nRadio");
        QTest::newRow("a fresh store") << false << 0;
        QTest::newRow("an older custom fee") << true << 1;
    }
    void feeSettingsOfOlderStores()
    {
        QFETCH(bool, fOldFee);
        QFETCH(int, nRadio);
        if (fOldFee)
            QSettings().setValue("nTransactionFee", qint64(5000));
        {
            // The store is read while the page still lives, so the values found were written by
            // its constructor and not by its destructor. A stored fee of 5000 without any radio
            // choice is taken as a custom fee: both radios become 1 and the 5000 is kept.
            SendCoinsDialog page;
            QCOMPARE(Child<QRadioButton>(&page, "radioCustomFee")->isChecked(), nRadio == 1);
            QCOMPARE(Child<QRadioButton>(&page, "radioCustomAtLeast")->isChecked(), nRadio == 1);
            QSettings settings;
            QCOMPARE(settings.value("nFeeRadio").toInt(), nRadio);
            QCOMPARE(settings.value("nCustomFeeRadio").toInt(), nRadio);
            QCOMPARE(settings.value("nTransactionFee").toLongLong(), qint64(fOldFee ? 5000 : 0));
            QVERIFY(settings.contains("fFeeSectionMinimized") && settings.contains("fPayOnlyMinFee"));
            QVERIFY(Child<QWidget>(&page, "frameFeeSelection")->isHidden());
        }
    }

    void instantCheckBox()
    {
        {
            SendCoinsDialog page;
            QSettings settings;
            QVERIFY(settings.contains("bUseVelorTX"));
            QCOMPARE(settings.value("bUseVelorTX").toBool(), false);
            QVERIFY(!CoinControlDialog::useVelorTX);
            // The choice must reach the store and the static flag at once, not when the page goes,
            // so both are checked while the page is still open.
            Child<QCheckBox>(&page, "checkVelorTX")->setChecked(true);
            QCOMPARE(QSettings().value("bUseVelorTX").toBool(), true);
            QVERIFY(CoinControlDialog::useVelorTX);
        }
        // The store still holds true. With the flag cleared, the next page can get it back only by
        // reading the store.
        CoinControlDialog::useVelorTX = false;
        SendFixture f;
        QVERIFY(Child<QCheckBox>(f.page.get(), "checkVelorTX")->isChecked());
        QVERIFY(CoinControlDialog::useVelorTX);
        // An instant send may pay out no more than the instant limit, change
        // included: it spends one small coin picked by hand.
        const COutPoint small = f.wallet.FundOutputs({5 * COIN})[0];
        // The coin control feature is switched on before the coin is picked, as switching it off
        // drops the selection. With 5 KLQ as the single input, the payment of 1 KLQ and its change
        // together stay below 5 KLQ.
        f.options.setData(f.options.index(OptionsModel::CoinControlFeatures), true);
        CoinControlDialog::sharedSelection->setSelectedOutpoints.insert(small);
        FillRows(*f.page, {SendCoinsRecipient(ForeignAddress(20), "", COIN, "")});
        const auto box = AnswerBox(QMessageBox::Cancel);
        f.Send();
        QVERIFY(box->fShown);
        QVERIFY(box->text.contains("using <b>any available funds (not recommended)</b> and VelorTX to "));
    }

    void coinControlPanel()
    {
        SendFixture f;
        QWidget* frame = Child<QWidget>(f.page.get(), "frameCoinControl");
        QVERIFY(frame->isHidden());
        f.options.setData(f.options.index(OptionsModel::CoinControlFeatures), true);
        QVERIFY(!frame->isHidden());
        QVERIFY(!Child<QLabel>(f.page.get(), "labelCoinControlAutomaticallySelected")->isHidden());

        // The custom change address.
        QCheckBox* change = Child<QCheckBox>(f.page.get(), "checkBoxCoinControlChange");
        QLineEdit* edit = Child<QLineEdit>(f.page.get(), "lineEditCoinControlChange");
        QLabel* label = Child<QLabel>(f.page.get(), "labelCoinControlChangeLabel");
        QVERIFY(!edit->isEnabled());
        change->setChecked(true);
        QVERIFY(edit->isEnabled());
        // The accepted address comes last, so in the earlier cases no leftover destination can
        // match it. The foreign address is well formed but not the wallet's own, and must be
        // refused as change just like the malformed one.
        const struct
        {
            QString text;
            QString label;
            bool fSet;
        } cases[] = {
            {"", "", false},
            {"nonsense", "Warning: Invalid KLQ address", false},
            {ForeignAddress(20), "Warning: Unknown change address", false},
            {f.OwnAddress(), "(no label)", true},
        };
        for (const auto& c : cases) {
            // Types the text key by key as a user would. QLineEdit emits textEdited for typing but
            // not for setText(), so this reaches a handler of either signal.
            edit->clear();
            QTest::keyClicks(edit, c.text);
            QCOMPARE(label->text(), c.label);
            const CTxDestination dest = CoinControlDialog::sharedSelection->destCustomChange;
            QCOMPARE(dest == CGorvaneAddress(f.OwnAddress().toStdString()).Get(), c.fSet);
            // Black marks the accepted address alone; the empty field keeps the red style too,
            // which does not show as its label has no text.
            QCOMPARE(label->styleSheet(), QString(c.fSet ? "QLabel{color:black;}" : "QLabel{color:red;}"));
        }

        // Switching the feature off forgets the selection and the change.
        CoinControlDialog::sharedSelection->setSelectedOutpoints.insert(COutPoint(uint256(), 0));
        // Ticked before the feature goes off, to show further down that the split check box is not
        // among the things that are reset.
        Child<QCheckBox>(f.page.get(), "splitBlockCheckBox")->setChecked(true);
        f.options.setData(f.options.index(OptionsModel::CoinControlFeatures), false);
        QVERIFY(frame->isHidden());
        QVERIFY(!CoinControlDialog::sharedSelection->HasSelected());
        QVERIFY(CoinControlDialog::sharedSelection->destCustomChange == CTxDestination(CNoDestination()));
        QVERIFY(Child<QCheckBox>(f.page.get(), "splitBlockCheckBox")->isChecked());
    }

    // A new unit redraws the balance at once while the chain or the wallet is
    // busy on another thread: the GUI thread waits for neither lock.
    void unitChangeWhileTheNodeIsBusy()
    {
        SendFixture f;
        QLabel* balance = Child<QLabel>(f.page.get(), "labelBalance");
        // Read before a lock is held elsewhere. It must be above zero so that the text differs
        // between units by more than the unit's name.
        const CAmount nBalance = f.model->balance();
        QVERIFY(nBalance > 0);
        int unit = GorvaneUnits::KLQ;
        for (CLockableSection* cs : {&cs_main, &f.wallet.wallet->cs_wallet}) {
            // Each pass needs a real change of unit, or nothing would be redrawn: KLQ goes to mKLQ
            // in the first pass and mKLQ to uKLQ in the second.
            unit = unit == GorvaneUnits::mKLQ ? GorvaneUnits::uKLQ : GorvaneUnits::mKLQ;
            // Held for one pass and released at its end, so the two locks are tested one at a time
            // and a failure can be put down to one of them.
            LockHeldElsewhere held(*cs);
            QElapsedTimer timer;
            timer.start();
            f.options.setDisplayUnit(unit);
            QVERIFY2(timer.elapsed() < 5000, "the unit change waited for a node lock");
            // The amount must be the one from before the lock was taken: the page redraws a
            // balance it already knows and does not ask the wallet for a new one.
            QCOMPARE(balance->text(), GorvaneUnits::formatAmountWithUnit(unit, nBalance));
        }
    }
};

// Provides main() with a QApplication, which widgets need. The class with Q_OBJECT is defined in a
// source file and not in a header, so its generated meta-object code has to be included below,
// after the class.
QTEST_MAIN(SendCoinsDialogTests)
#include <sendcoinsdialog_tests.moc>
