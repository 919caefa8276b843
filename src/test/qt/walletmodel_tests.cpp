// The wallet model on a real regression-test chain: the refusals of a send
// in their order (also for payment requests whose amounts leave the money
// range), the fee and instant-transaction limits, what a commit stores and
// announces, the unlock scopes and what their end restores, stored receive
// requests, outputs grouped by owning address, and the balance poll that
// gives way to busy locks.
#include "chain/main.h"
#include "masternode/instantx.h"
#include "qt/addresstablemodel.h"
#include "qt/transactiontablemodel.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "script/sign.h"
#include "script/standard.h"
#include "test/qt/util/node_fixtures.h"
#include "test/qt/util/walletmodel_fixture.h"
#include "util/streams.h"
#include "util/version.h"
#include "wallet/coincontrol.h"

#include <QCoreApplication>
#include <QtTest/QtTest>

#include <limits>
#include <memory>
#include <thread>

// Each test slot builds its own wallet fixture, puts a WalletModel over the fixture's wallet,
// drives the model and then compares status codes, signal spies and the wallet's own records.
// Small helpers turn fixed key numbers into payees, recipients and payment requests, so a script
// and an address made from one number belong together. Fee rates are process-wide and are put back
// by a guard, while the staking-only flag sits on the wallet and is switched by hand around a
// check. Signals raised by the wallet reach the model through the event queue, so tests that
// depend on them call processEvents first.
Q_DECLARE_METATYPE(CWallet*)

namespace
{
// The number selects the key, so ForeignScript(20) and ForeignAddress(20) name the same payee in
// two forms. The repeated-address and address-book checks rely on that pairing.
CScript ForeignScript(unsigned char n) { return PayToKeyHashScript(FixedKey(n).GetPubKey()); }
QString ForeignAddress(unsigned char n)
{
    return QString::fromStdString(CGorvaneAddress(FixedKey(n).GetPubKey().GetID()).ToString());
}

// Label and message start empty; a test that needs them sets them on the returned recipient.
SendCoinsRecipient Plain(const QString& address, CAmount amount, bool fInstant = false)
{
    SendCoinsRecipient rcp(address, "", amount, "");
    rcp.fUseVelorTX = fInstant;
    return rcp;
}

// A recipient with a parsed payment request paying the outputs (amounts as
// the request carries them, unsigned).
SendCoinsRecipient Request(const std::vector<std::pair<CScript, uint64_t>>& vOutputs)
{
    payments::PaymentDetails details;
    details.set_network("regtest");
    details.set_time(1700000000);
    for (const auto& output : vOutputs) {
        payments::Output* out = details.add_outputs();
        out->set_amount(output.second);
        out->set_script(std::string(output.first.begin(), output.first.end()));
    }
    payments::PaymentRequest request;
    request.set_payment_details_version(1);
    request.set_pki_type("none");
    // The details travel as serialized bytes inside the request, so all outputs have to be added
    // before this line; later changes to details would not reach the request.
    request.set_serialized_payment_details(details.SerializeAsString());
    const std::string bytes = request.SerializeAsString();
    SendCoinsRecipient rcp;
    // The length is passed explicitly because serialized protobuf data may contain zero bytes, at
    // which a plain C string would end. Only paymentRequest is filled in; address, label and
    // amount keep their defaults, so the amounts come from the request alone.
    rcp.paymentRequest.parse(QByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return rcp;
}

// Runs prepareSend without a commit and drops the PendingSend on return, so many cases can be
// tried one after another on the same wallet.
SendStatus Prepare(WalletModel& model, const QList<SendCoinsRecipient>& recipients,
                   const CCoinControl* coinControl = nullptr)
{
    PendingSend send(recipients);
    return model.prepareSend(send, coinControl).status;
}

// The fee settings a test changes, put back afterwards.
struct FeeSettings {
    // The member initializers take the snapshot, so the object has to be constructed before the
    // first setting is changed. The destructor writes the values back even when a failing QCOMPARE
    // returns early from the slot; otherwise the changed rates would leak into the tests that
    // follow.
    CFeeRate relay = minRelayFeeRate;
    CFeeRate pay = payTxFee;
    bool fAtLeast = fPayAtLeastCustomFee;
    CAmount max = maxTxFee;
    ~FeeSettings()
    {
        minRelayFeeRate = relay;
        payTxFee = pay;
        fPayAtLeastCustomFee = fAtLeast;
        maxTxFee = max;
    }
};

// One hundredth of a coin. Added to a coin of 1000, it lets an instant payment of 1000 use up its
// input exactly.
const CAmount INSTANT_FEE = COIN / 100;
} // namespace

// Qt Test calls the private slots one by one, initTestCase before the others, and pairs a slot
// with the data function of the same name plus _data. No slot uses wallet state left by another.
class WalletModelTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Signal spies and queued connections look argument types up by the name written in the
        // signal. CAmount is an alias of an integer type, so the alias has to be registered under
        // its own spelling.
        qRegisterMetaType<CAmount>("CAmount");
        qRegisterMetaType<CWallet*>("CWallet*");
        qRegisterMetaType<SendCoinsRecipient>("SendCoinsRecipient");
    }

    void prepareSendRefusals()
    {
        WalletModelFixture fixture(20);
        WalletModel model(fixture.wallet.get(), nullptr);
        const CAmount nBalance = model.balance();
        // The plain payments below that should succeed total at most a few coins, so this floor
        // keeps a shortage of funds from hiding the status under test.
        QVERIFY(nBalance > 1000 * COIN);
        const QString a = ForeignAddress(20);
        const CAmount nMax = Params().MaxMoneyOut();

        struct Case {
            const char* name;
            QList<SendCoinsRecipient> recipients;
            SendStatus status;
        };
        // Several rows break two rules at once to fix the order of the checks: "nonsense" with
        // amount 0 must report the address, and amounts beyond the money range must report
        // BadAmount, not a missing balance. Request amounts are unsigned but are judged as signed:
        // uint64_t(-COIN) reads as -1 coin, and with 3 coins beside it the sum is a
        // harmless-looking 2, so each output needs its own check. Two outputs of nMax are each in
        // range while their sum is not. A request paying the script of a plain payee does not
        // count as a repeated address.
        const Case cases[] = {
            {"nothing to send", {}, SendOk},
            {"address before amount", {Plain("nonsense", 0)}, BadAddress},
            {"zero amount", {Plain(a, 0)}, BadAmount},
            {"amount above the money range", {Plain(a, nMax + 1)}, BadAmount},
            {"plain amounts summing past the money range", {Plain(a, nMax), Plain(ForeignAddress(21), nMax)}, BadAmount},
            {"later recipient's address", {Plain(a, COIN), Plain("nonsense", COIN)}, BadAddress},
            {"repeated address", {Plain(a, COIN), Plain(a, 2 * COIN)}, RepeatedAddress},
            {"request next to a plain payee of its script", {Plain(a, COIN), Request({{ForeignScript(20), COIN}})}, SendOk},
            {"request paying nothing", {Request({{ForeignScript(20), 0}, {ForeignScript(21), 0}})}, BadAmount},
            {"request without outputs", {Request({})}, BadAmount},
            {"request output of 2^63", {Request({{ForeignScript(20), uint64_t(1) << 63}})}, BadAmount},
            {"request output taken as negative, sum positive",
             {Request({{ForeignScript(20), uint64_t(-COIN)}, {ForeignScript(21), 3 * COIN}})}, BadAmount},
            {"request outputs summing past the money range",
             {Request({{ForeignScript(20), uint64_t(nMax)}, {ForeignScript(21), uint64_t(nMax)}})}, BadAmount},
        };
        // Every case is tried, and the names of those that fail are listed.
        QStringList failed;
        for (const Case& c : cases)
            if (Prepare(model, c.recipients) != c.status) failed << c.name;

        // The balance of a coin-control selection.
        const COutPoint coin = fixture.FundOutputs({5 * COIN}, 1)[0];
        CCoinControl coinControl;
        // Restricting the send to one 5-coin output gives a balance known to the unit, which the
        // edge cases below need.
        coinControl.setSelectedOutpoints.insert(coin);
        const CAmount nSelected = model.balance(&coinControl);
        QCOMPARE(nSelected, 5 * COIN);
        // With 5 coins selected, a total of 5 passes the plain balance check and fails only once
        // the fee is added. A total of 5 coins plus one unit fails before that, with a different
        // status. Half the selection, 2.5 coins, leaves ample room for the fee.
        const Case balanceCases[] = {
            {"total exactly the balance", {Plain(a, nSelected)}, OverBalanceWithFee},
            {"one unit over the balance", {Plain(a, nSelected + 1)}, OverBalance},
            {"request over the balance", {Request({{ForeignScript(20), uint64_t(nSelected + 1)}})}, OverBalance},
            {"the whole balance with room for the fee", {Plain(a, nSelected / 2)}, SendOk},
        };
        for (const Case& c : balanceCases)
            if (Prepare(model, c.recipients, &coinControl) != c.status) failed << c.name;
        QCOMPARE(failed, QStringList());

        // The flag is set directly on the wallet, without encryption or a passphrase. An
        // affordable one-coin payment is used, so the flag is the only reason left to refuse.
        fixture.wallet->fUnlockAnonymizeOnly = true;
        QCOMPARE(Prepare(model, {Plain(a, COIN)}), StakingOnlyUnlocked);
        fixture.wallet->fUnlockAnonymizeOnly = false;
    }

    // A fee of exactly 10000 times the relay fee for the size passes; one
    // unit more is too high. The relay rate is so low that its fee is the
    // rate itself whatever the size, and the custom rate pays its fee for a
    // kilobyte, so both fees are known before the transaction is built.
    void feeLimit()
    {
        WalletModelFixture fixture(20);
        WalletModel model(fixture.wallet.get(), nullptr);
        // Declared ahead of the assignments below, because it records the current globals when it
        // is constructed.
        FeeSettings saved;
        // A relay rate of 3 puts the limit at 10000 * 3 = 30000, which the two fees in the loop
        // straddle.
        minRelayFeeRate = CFeeRate(3);
        fPayAtLeastCustomFee = true;
        // One coin is far above 30001 units, so the general fee cap cannot interfere with the
        // limit being tested.
        maxTxFee = COIN;
        for (const CAmount nFee : {CAmount(30000), CAmount(30001)}) {
            payTxFee = CFeeRate(nFee);
            PendingSend send({Plain(ForeignAddress(20), COIN)});
            const SendStatus status = model.prepareSend(send, nullptr).status;
            // The fee is compared before the status and for both rounds, so it must be readable
            // from the PendingSend even when the send is refused as too expensive.
            QCOMPARE(send.fee(), nFee);
            // Guards the assumption that the size does not matter: at a rate of 3 per 1000 bytes,
            // a 300-byte transaction gives 900 / 1000, less than one unit, so the relay fee stays
            // at its floor.
            QVERIFY(send.serializedSize() * 3 < 1000);
            QCOMPARE(status, nFee == 30000 ? SendOk : FeeTooHigh);
        }
    }

    // The instant limit (SPORK_5_MAX_VALUE, 1000 coins) holds for the first
    // recipient's flag only. A coin of exactly 1000 coins and the instant
    // fee leaves no change, so the built transaction pays exactly the limit.
    void instantLimit()
    {
        WalletModelFixture fixture(0);
        const COutPoint coin = fixture.FundOutputs({1000 * COIN + INSTANT_FEE})[0];
        WalletModel model(fixture.wallet.get(), nullptr);
        QSignalSpy messages(&model, &WalletModel::message);
        CCoinControl coinControl;
        coinControl.setSelectedOutpoints.insert(coin);
        const QString a = ForeignAddress(20);

        QCOMPARE(Prepare(model, {Plain(a, 1000 * COIN, true)}, &coinControl), SendOk);
        QCOMPARE(messages.count(), 0);
        // One unit more than the limit, and also one unit more than this coin can pay together
        // with the instant fee. The expected CreateFailed and the message show that the limit is
        // what gets reported, not the missing fee.
        QCOMPARE(Prepare(model, {Plain(a, 1000 * COIN + 1, true)}, &coinControl), CreateFailed);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages[0][0].toString(), QString("Send Coins"));
        QCOMPARE(messages[0][1].toString(), QString("VelorTX doesn't support sending values that high yet. "
                                                    "Transactions are currently limited to 1000 KLQ."));
        QCOMPARE(messages[0][2].toUInt(), unsigned(CUIInterface::MB_ERROR));
        // With change the built transaction pays more than the limit.
        CCoinControl bigCoin;
        // Output 1 of the funding transaction has to be worth more than 1000 coins here: 999 go to
        // the payee, and only the change lifts the built transaction over the limit.
        bigCoin.setSelectedOutpoints.insert(COutPoint(coin.hash, 1));
        QCOMPARE(Prepare(model, {Plain(a, 999 * COIN, true)}, &bigCoin), CreateFailed);
        QCOMPARE(messages.count(), 2);
        // The flag sits on the second recipient, so an amount that was refused above now passes
        // and the message count stays at 2.
        QCOMPARE(Prepare(model, {Plain(ForeignAddress(21), COIN), Plain(a, 1000 * COIN + 1, true)}), SendOk);
        QCOMPARE(messages.count(), 2);
    }

    void commitSend()
    {
        WalletModelFixture fixture(20);
        const QString renamed = ForeignAddress(21);
        // The entry exists before the send, with a purpose of its own. The checks at the end
        // expect the commit to replace the name and keep the purpose.
        fixture.wallet->SetAddressBook(CGorvaneAddress(renamed.toStdString()).Get(), "old", "refund");
        WalletModel model(fixture.wallet.get(), nullptr);
        QSignalSpy sent(&model, &WalletModel::coinsSent);

        SendCoinsRecipient alice = Plain(ForeignAddress(20), COIN);
        alice.label = "alice";
        alice.message = "for the bike";
        SendCoinsRecipient known = Plain(renamed, 2 * COIN);
        known.label = "new name";
        // This recipient has no address, only a request. Its message must not reach the order form
        // and its payee must not reach the address book.
        SendCoinsRecipient merchant = Request({{ForeignScript(22), uint64_t(3 * COIN)}});
        merchant.message = "not stored";
        std::string strRequest;
        QVERIFY(merchant.paymentRequest.serialize(&strRequest));
        const QList<SendCoinsRecipient> recipients{alice, known, merchant};

        // Staking only: refused before anything is stored.
        {
            // The wallet becomes staking-only between prepare and commit, so commitSend has to
            // test the state itself and cannot rely on what prepareSend found. The block also ends
            // this PendingSend before a fresh one is prepared.
            PendingSend send(recipients);
            QCOMPARE(model.prepareSend(send).status, SendOk);
            fixture.wallet->fUnlockAnonymizeOnly = true;
            QCOMPARE(model.commitSend(send).status, StakingOnlyUnlocked);
            fixture.wallet->fUnlockAnonymizeOnly = false;
            QCOMPARE(sent.count(), 0);
        }

        PendingSend send(recipients);
        QCOMPARE(model.prepareSend(send).status, SendOk);
        QCOMPARE(model.commitSend(send).status, SendOk);

        QCOMPARE(sent.count(), 3);
        const QByteArray bytes = sent[0][2].toByteArray();
        // The third signal argument is the serialized transaction. Reading it back and then
        // finding the stream empty shows that the bytes hold one whole transaction and nothing
        // more.
        CDataStream ss(bytes.data(), bytes.data() + bytes.size(), SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        CTransaction tx;
        ss >> tx;
        QVERIFY(ss.empty());
        // One signal is sent per recipient, in list order, and all three carry the same
        // transaction bytes. For the merchant the compared address is empty on both sides.
        for (int i = 0; i < 3; i++) {
            QCOMPARE(sent[i][0].value<CWallet*>(), fixture.wallet.get());
            QCOMPARE(sent[i][1].value<SendCoinsRecipient>().address, recipients[i].address);
            QCOMPARE(sent[i][2].toByteArray(), bytes);
        }

        // Both locks stay held to the end of the slot, because the iterator and the map references
        // below point straight into wallet data. cs_main is taken before cs_wallet.
        LOCK2(cs_main, fixture.wallet->cs_wallet);
        const auto it = fixture.wallet->mapWallet.find(tx.GetHash());
        QVERIFY(it != fixture.wallet->mapWallet.end());
        // The entries follow the order of the recipients: the first adds its message, the second
        // has none and adds nothing, the third adds its serialized request.
        const std::vector<std::pair<std::string, std::string>> orderForm{{"Message", "for the bike"},
                                                                          {"PaymentRequest", strRequest}};
        QVERIFY(it->second.vOrderForm == orderForm);
        QVERIFY(mempool.HasTx(tx.GetHash()));

        const auto& book = fixture.wallet->mapAddressBook;
        const auto entry = [&](const QString& address) { return book.find(CGorvaneAddress(address.toStdString()).Get()); };
        QVERIFY(entry(ForeignAddress(20)) != book.end());
        QCOMPARE(entry(ForeignAddress(20))->second.name, std::string("alice"));
        QCOMPARE(entry(ForeignAddress(20))->second.purpose, std::string("send"));
        QCOMPARE(entry(renamed)->second.name, std::string("new name"));
        QCOMPARE(entry(renamed)->second.purpose, std::string("refund"));
        QVERIFY(entry(ForeignAddress(22)) == book.end());
    }

    // What the end of a scope leaves, by the state found, the relock flag and
    // the user's answer to the passphrase request.
    void unlockScopes_data()
    {
        // The wallet states travel as plain int, so the enum needs no metatype. Values in a row
        // are streamed in column order, and QFETCH finds them by these names.
        QTest::addColumn<int>("found");
        QTest::addColumn<bool>("relock");
        QTest::addColumn<int>("answer"); // -1 cancel, 0 full unlock, 1 staking only
        QTest::addColumn<bool>("fAsked");
        QTest::addColumn<bool>("fValid");
        QTest::addColumn<int>("during");
        QTest::addColumn<int>("after");
        QTest::newRow("unencrypted") << int(Unencrypted) << true << 0 << false << true << int(Unencrypted)
                                     << int(Unencrypted);
        // Relock means a return to the state that was found, not a forced lock: a wallet already
        // unlocked stays so, and nobody is asked for a passphrase.
        QTest::newRow("unlocked, relock") << int(Unlocked) << true << 0 << false << true << int(Unlocked)
                                          << int(Unlocked);
        QTest::newRow("locked, relock") << int(Locked) << true << 0 << true << true << int(Unlocked) << int(Locked);
        QTest::newRow("locked, keep") << int(Locked) << false << 0 << true << true << int(Unlocked) << int(Unlocked);
        QTest::newRow("locked, cancelled") << int(Locked) << true << -1 << true << false << int(Locked) << int(Locked);
        QTest::newRow("locked, staking answer, relock")
            << int(Locked) << true << 1 << true << true << int(UnlockedForStakingOnly) << int(Locked);
        // The scope needs a full unlock, so a staking-only wallet is asked again. With relock it
        // falls back to staking only, not to Locked.
        QTest::newRow("staking only, relock") << int(UnlockedForStakingOnly) << true << 0 << true << true
                                              << int(Unlocked) << int(UnlockedForStakingOnly);
        QTest::newRow("staking only, keep") << int(UnlockedForStakingOnly) << false << 0 << true << true
                                            << int(Unlocked) << int(Unlocked);
        // The wallet is locked before the request goes out, so a cancelled request loses the
        // staking unlock: the state is Locked during and after the scope.
        QTest::newRow("staking only, cancelled") << int(UnlockedForStakingOnly) << true << -1 << true << false
                                                 << int(Locked) << int(Locked);
    }
    void unlockScopes()
    {
        QFETCH(int, found);
        QFETCH(bool, relock);
        QFETCH(int, answer);
        QFETCH(bool, fAsked);
        QFETCH(bool, fValid);
        QFETCH(int, during);
        QFETCH(int, after);
        WalletModelFixture fixture;
        if (found != Unencrypted) fixture.Encrypt();
        if (found == Unlocked) QVERIFY(fixture.Unlock(false));
        if (found == UnlockedForStakingOnly) QVERIFY(fixture.Unlock(true));
        WalletModel model(fixture.wallet.get(), nullptr);
        // Confirms that the fixture reached the row's starting state, including that encrypting
        // alone leaves the wallet locked.
        QCOMPARE(int(model.encryptionState()), found);

        int nAsked = 0;
        // The handler runs inside acquireUnlock, as a direct call, so the answer is in place
        // before the scope is returned. A failing check in the lambda leaves only the lambda,
        // though Qt Test still records the failure.
        connect(&model, &WalletModel::requireUnlock, [&] {
            ++nAsked;
            QCOMPARE(model.encryptionState(), Locked);
            if (answer >= 0) QVERIFY(fixture.Unlock(answer == 1));
        });
        {
            // The inner block sets the lifetime of the scope: its destructor runs at the closing
            // brace, before the final state is compared.
            const WalletUnlockScope scope = model.acquireUnlock(relock);
            QCOMPARE(nAsked, fAsked ? 1 : 0);
            QCOMPARE(scope.isValid(), fValid);
            // The flag comes back as it was passed, even when the request was cancelled or no
            // unlock was needed.
            QCOMPARE(scope.relocks(), relock);
            QCOMPARE(int(model.encryptionState()), during);
        }
        QCOMPARE(int(model.encryptionState()), after);
        // A relocked wallet holds no key in memory.
        if (after == Locked) QVERIFY(fixture.wallet->IsLocked());
        if (after == UnlockedForStakingOnly) QVERIFY(!fixture.wallet->IsLocked());
    }

    void receiveRequests()
    {
        WalletModelFixture fixture;
        WalletModel model(fixture.wallet.get(), nullptr);
        const std::string a = ForeignAddress(20).toStdString();
        const std::string b = ForeignAddress(21).toStdString();
        const CTxDestination destA = CGorvaneAddress(a).Get();
        fixture.wallet->SetAddressBook(destA, "", "receive");
        fixture.wallet->SetAddressBook(CGorvaneAddress(b).Get(), "", "receive");

        QVERIFY(model.storeReceiveRequest(a, 7, "seven"));
        QVERIFY(model.storeReceiveRequest(a, 0, "zero"));
        QVERIFY(model.storeReceiveRequest(b, 12, "twelve"));
        {
            LOCK(fixture.wallet->cs_wallet);
            // A request is kept as destination data under "rr" followed by its id. These two
            // entries probe the filter: "rr" without an id and an unrelated key must both be left
            // out of the reading.
            QVERIFY(fixture.wallet->StoreDestinationData(destA, "rr", "bare prefix"));
            QVERIFY(fixture.wallet->StoreDestinationData(destA, "note", "not a request"));
            std::string value;
            QVERIFY(fixture.wallet->GetDestData(destA, "rr7", &value));
            QCOMPARE(value, std::string("seven"));
        }
        std::vector<std::string> requests;
        model.readReceiveRequests(requests);
        // Within one address the keys sort as "rr0" before "rr7", whatever the order of storing.
        // Which address comes first depends on how the two destinations compare, hence the second
        // expectation.
        std::vector<std::string> expected{"zero", "seven", "twelve"};
        if (CGorvaneAddress(b).Get() < destA) expected = {"twelve", "zero", "seven"};
        QVERIFY(requests == expected);

        // Storing an empty string under an existing id removes that request, so two of the three
        // remain.
        QVERIFY(model.storeReceiveRequest(a, 7, ""));
        requests.clear();
        model.readReceiveRequests(requests);
        QCOMPARE(requests.size(), size_t(2));
        QVERIFY(std::find(requests.begin(), requests.end(), "seven") == requests.end());
    }

    // Change two hops deep is grouped under the address the coins came from;
    // a locked coin is listed, a locked index past the outputs is not.
    void coinsByAddressGroupsChange()
    {
        WalletModelFixture fixture(0);
        const COutPoint coin = fixture.FundOutputs({10 * COIN})[0];
        CWallet& wallet = *fixture.wallet;
        const auto newKeyScript = [&] {
            LOCK(wallet.cs_wallet);
            return ScriptForDestination(wallet.GenerateNewKey().GetID());
        };
        const CScript change1 = newKeyScript();
        const CScript change2 = newKeyScript();
        // Builds and signs a transaction with one input that pays 1 coin away at output 0 and puts
        // the change at output 1. The amounts leave no fee: 10 = 1 + 9 in the first hop and 9 = 1
        // + 8 in the second.
        const auto pay = [&](const COutPoint& prevout, const CScript& prevScript, const CScript& changeScript,
                             CAmount nChange) {
            CMutableTransaction mtx;
            mtx.vin.emplace_back(prevout);
            mtx.vout.emplace_back(COIN, ForeignScript(30));
            mtx.vout.emplace_back(nChange, changeScript);
            // The lambda has to return a transaction, so it cannot use QVERIFY, which returns
            // without a value; a failure is thrown instead.
            if (!SignSignature(wallet, prevScript, mtx, 0)) throw std::runtime_error("signing failed");
            return CTransaction(mtx);
        };
        const CTransaction tx1 = pay(coin, fixture.node.scriptPayee, change1, 9 * COIN);
        const CTransaction tx2 = pay(COutPoint(tx1.GetHash(), 1), change1, change2, 8 * COIN);
        // The parent is listed before the child, since tx2 spends output 1 of tx1.
        fixture.node.Extend(1, {tx1, tx2});
        fixture.node.Extend(1);

        WalletModel model(fixture.wallet.get(), nullptr);
        const QString source = QString::fromStdString(CGorvaneAddress(fixture.key.GetPubKey().GetID()).ToString());
        // Regroups on every call and returns the address whose group holds the outpoint, or an
        // empty string if no group does.
        const auto grouped = [&](const COutPoint& outpoint) {
            std::map<QString, std::vector<COutput>> groups;
            model.coinsByAddress(groups);
            QString owner;
            for (const auto& group : groups)
                for (const COutput& out : group.second)
                    if (out.pWalletTx->GetHash() == outpoint.hash && out.nOutputIndex == int(outpoint.n))
                        owner = group.first;
            return owner;
        };
        const COutPoint lastChange(tx2.GetHash(), 1);
        QCOMPARE(grouped(lastChange), source);

        model.lockOutput(lastChange);
        QVERIFY(model.isCoinLocked(lastChange.hash, lastChange.n));
        QCOMPARE(grouped(lastChange), source);
        // tx2 has only outputs 0 and 1. The lock on index 5 is accepted and counted in the list of
        // locked outputs, but the grouping has to skip it instead of reading beyond vout.
        const COutPoint pastEnd(tx2.GetHash(), 5);
        model.lockOutput(pastEnd);
        QCOMPARE(grouped(pastEnd), QString());
        std::vector<COutPoint> locked;
        model.listLockedOutputs(locked);
        QCOMPARE(locked.size(), size_t(2));

        std::vector<COutput> collected;
        // An outpoint of an unknown transaction is dropped without an error, while the locked coin
        // is still collected.
        model.collectOutputs({lastChange, COutPoint(uint256(99), 0)}, collected);
        QCOMPARE(collected.size(), size_t(1));
        QVERIFY(collected[0].fSpendable);
        QVERIFY(model.isOutputSpent(COutPoint(tx1.GetHash(), 1)));
        QVERIFY(!model.isOutputSpent(lastChange));
    }

    // Notices from a node thread arrive queued in the GUI thread; once the
    // model is gone its callbacks are gone too, so a later notice reaches
    // nothing.
    void walletSignalsEndWithTheModel()
    {
        WalletModelFixture fixture;
        CWallet& wallet = *fixture.wallet;
        // Adds up the listeners on six wallet signals. The total is compared with the one taken
        // before the model existed, not with zero, so other listeners do not matter.
        const auto slotCount = [&] {
            return wallet.KeyStoreStatusChanged.num_slots() + wallet.AddressBookChanged.num_slots() +
                   wallet.TransactionChanged.num_slots() + wallet.WalletProgress.num_slots() +
                   wallet.WatchOnlyChanged.num_slots() + wallet.MultiSigChanged.num_slots();
        };
        const size_t nSlotsBefore = slotCount();
        // Held by pointer so that the model can be destroyed in mid-test while the wallet lives
        // on.
        auto model = std::make_unique<WalletModel>(fixture.wallet.get(), nullptr);
        QSignalSpy progress(model.get(), &WalletModel::showProgress);
        QSignalSpy watchOnly(model.get(), &WalletModel::notifyWatchonlyChanged);
        // Joining the thread before the checks means that all three notices have been raised by
        // then. The spy still counts 0, which shows they are waiting in the queue and did not
        // touch the model from the foreign thread.
        std::thread([&] {
            wallet.WalletProgress("Rescanning...", 40);
            wallet.WatchOnlyChanged(true);
            wallet.SetAddressBook(CGorvaneAddress(ForeignAddress(20).toStdString()).Get(), "shop", "send");
        }).join();
        QCOMPARE(progress.count(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress[0][0].toString(), QString("Rescanning..."));
        QCOMPARE(progress[0][1].toInt(), 40);
        QCOMPARE(watchOnly.count(), 1);
        QVERIFY(model->haveWatchOnly());
        QCOMPARE(model->addressTableModel()->labelOf(ForeignAddress(20)), QString("shop"));
        QCOMPARE(model->addressTableModel()->rowOfAddress(ForeignAddress(20)), 0);

        // A notice posted but not yet delivered dies with the model.
        wallet.WalletProgress("Rescanning...", 50);
        // The notice of 50 is still queued at this point. The last processEvents must neither
        // deliver it nor the notice of 60 to the destroyed model.
        model.reset();
        QCOMPARE(slotCount(), nSlotsBefore);
        wallet.WalletProgress("Rescanning...", 60);
        QCoreApplication::processEvents();
    }

    // The poll re-checks on a new block or a transaction notice only, and
    // skips its tick, without waiting, while the node or the wallet is busy.
    void balancePoll()
    {
        WalletModelFixture fixture(0);
        const COutPoint coin = fixture.FundOutputs({10 * COIN})[0];
        WalletModel model(fixture.wallet.get(), nullptr);
        QSignalSpy balances(&model, &WalletModel::balanceChanged);
        // The first poll reports the balance; the second, with no new block or notice, stays
        // silent.
        model.pollBalanceChanged();
        QCOMPARE(balances.count(), 1);
        QCOMPARE(balances[0][0].value<CAmount>(), fixture.wallet->GetBalance());
        for (int i = 3; i < 6; i++)
            QCOMPARE(balances[0][i].value<CAmount>(), CAmount(0));
        model.pollBalanceChanged();
        QCOMPARE(balances.count(), 1);

        // All coins are the wallet's and blocks pay nothing past block 1 on
        // this chain: a payment away moves the balance.
        fixture.MineSpend(coin, {CTxOut(10 * COIN, ForeignScript(30))});
        // Each lock is held in turn while a new block is waiting to be noticed. A skipped tick
        // must not mark that block as seen, or the poll after the loop would have nothing to
        // report.
        for (CLockableSection* cs : {&cs_main, &fixture.wallet->cs_wallet}) {
            LockHeldElsewhere busy(*cs);
            model.pollBalanceChanged();
            QCOMPARE(balances.count(), 1);
        }
        model.pollBalanceChanged();
        QCOMPARE(balances.count(), 2);
        QCOMPARE(balances[1][0].value<CAmount>(), fixture.wallet->GetBalance());

        // A transaction notice forces one re-check; with nothing changed it
        // emits nothing. The notices come through the queued bridge.
        QCoreApplication::processEvents();
        model.pollBalanceChanged();
        QCOMPARE(balances.count(), 2);

        // A completed instant lock that moves no balance refreshes the
        // history's confirmations once, not on every later tick.
        QSignalSpy history(model.transactionTableModel(), &QAbstractItemModel::dataChanged);
        // A tick before any lock completes gives the baseline, so the refresh below can only come
        // from the counter.
        model.pollBalanceChanged();
        QCOMPARE(history.count(), 0);
        {
            // The counter is shared with the node's instant-lock code and is changed under its
            // lock, which is released before the poll runs.
            LOCK(cs_instantx);
            nCompletedTxLocks++;
        }
        model.pollBalanceChanged();
        QVERIFY(history.count() > 0);
        // How many dataChanged signals one refresh emits is left open; the test only requires that
        // later ticks add none.
        const int nRefreshes = history.count();
        model.pollBalanceChanged();
        model.pollBalanceChanged();
        QCOMPARE(history.count(), nRefreshes);
        QCOMPARE(balances.count(), 2);
    }
};

// Supplies main with an application object, which the queued deliveries need. The class is defined
// in a source file, so its generated moc code is included after it.
QTEST_MAIN(WalletModelTests)
#include <walletmodel_tests.moc>
