// The message signing dialog on a regression-test wallet: signatures of the
// wallet's compressed and fixture->uncompressed keys (88 base64 characters, the same
// twice, verified, refused after a one-character change of the text), the
// refusals of each tab with their colours and marked fields, verifying
// without a wallet model, and signatures that the node's signmessage and
// verifymessage commands accept from the dialog and the dialog from them.
#include "qt/signverifymessagedialog.h"

#include "qt/qvalidatedlineedit.h"
#include "rpc/rpcserver.h"
#include "script/base58.h"
#include "script/standard.h"
#include "test/qt/util/keytools_fixture.h"
#include "test/qt/util/mnemonics.h"
#include "test/util/wallet_rpc_setup.h"
#include "util/utilstrencodings.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace
{
using Dialog = SignVerifyMessageDialog;

// The tests compare these style sheets as whole strings, so even a change of spacing in the
// dialog's own text makes them fail.
const QString RED = "QLabel { color: red; }";
const QString GREEN = "QLabel { color: green; }";
// The leading space belongs to the text: the data rows append this to a first sentence that ends
// in a full stop.
const QString CHECK_ADDRESS = " Please check the address and try again.";
const QString CHECK_SIGNATURE = " Please check the signature and try again.";

// Finds a widget by object name and type at any depth below the dialog. A base class works as the
// type too, as with QLineEdit for signatureOut_SM. The callers use the pointer at once, so a
// missing name ends the whole run with qFatal instead of returning null.
template <typename T> T* Get(Dialog& d, const char* name)
{
    T* widget = d.findChild<T*>(name);
    if (!widget) qFatal("no widget %s", name);
    return widget;
}

QString Address(const CTxDestination& dest) { return QString::fromStdString(CGorvaneAddress(dest).ToString()); }

// Signs on the sign tab; the status label and the signature shown.
QString Sign(Dialog& d, const QString& address, const QString& message)
{
    // Fills the fields by object name, so it does not matter which tab is in front. Only the
    // signature is returned, empty after a refusal; callers read statusLabel_SM themselves.
    Get<QValidatedLineEdit>(d, "addressIn_SM")->setText(address);
    Get<QPlainTextEdit>(d, "messageIn_SM")->setPlainText(message);
    Get<QPushButton>(d, "signMessageButton_SM")->click();
    return Get<QLineEdit>(d, "signatureOut_SM")->text();
}

// Verifies on the verify tab; the status label's text.
QString Verify(Dialog& d, const QString& address, const QString& message, const QString& signature)
{
    // Clearing first removes the status and the marks of an earlier call, so what is read
    // afterwards comes from this click alone.
    Get<QPushButton>(d, "clearButton_VM")->click();
    Get<QValidatedLineEdit>(d, "addressIn_VM")->setText(address);
    Get<QPlainTextEdit>(d, "messageIn_VM")->setPlainText(message);
    Get<QValidatedLineEdit>(d, "signatureIn_VM")->setText(signature);
    Get<QPushButton>(d, "verifyMessageButton_VM")->click();
    return Get<QLabel>(d, "statusLabel_VM")->text();
}

// Recognises a marked field by the background colour in its own style sheet; a mark drawn in
// another way would go unnoticed here.
bool Marked(QLineEdit* edit) { return edit->styleSheet().contains("#FF8080"); }
} // namespace

// Qt Test runs the private slots in the order of their declaration, and all of them share one
// fixture. What a test does to the wallet therefore stays for the later ones, which is why the
// encrypting test has to remain at the end.
class SignVerifyMessageDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyToolsFixture> fixture;
    // Must differ from the keys in the fixture's wallet: its address is well formed and names a
    // key, but the wallet cannot sign for it.
    const CKey stranger = FixedKey(10);

private Q_SLOTS:
    void initTestCase()
    {
        fixture = std::make_unique<KeyToolsFixture>();
    }
    void cleanupTestCase() { fixture.reset(); }

    // No two entries that show together answer the same Alt letter.
    void mnemonicsAreUnique()
    {
        Dialog d;
        const QStringList clashes = mnemonics::WidgetClashes(&d);
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join("; ")));
    }

    void signAndVerify_data()
    {
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<QString>("message");
        QTest::newRow("compressed") << true << QString("I own this address.");
        QTest::newRow("uncompressed") << false << QString("I own this address.");
        QTest::newRow("empty message") << true << QString();
        // The literal is split before the "e" because a hex escape takes in every hex digit that
        // follows: unsplit, \x9f and the e would be read as one value too large for a char.
        QTest::newRow("lines and non-ASCII") << false << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e\n\tzwei Zeilen ");
    }
    void signAndVerify()
    {
        QFETCH(bool, compressed);
        QFETCH(QString, message);
        // A key ID is the hash of the serialized public key, so the compressed or uncompressed
        // form decides the address. The signature has to carry that form as well, or verifying
        // would arrive at a different address.
        const CKey& key = compressed ? fixture->key : fixture->uncompressed;
        const QString address = Address(key.GetPubKey().GetID());

        Dialog d;
        d.setModel(fixture->model.get());
        const QString signature = Sign(d, address, message);
        QLabel* status = Get<QLabel>(d, "statusLabel_SM");
        QCOMPARE(status->text(), QString("<nobr>Message signed.</nobr>"));
        QCOMPARE(status->styleSheet(), GREEN);
        // A compact signature has 65 bytes. Base64 turns each started group of three into four
        // characters: 65 = 21 * 3 + 2, so 22 groups give 88 characters, and the last group, with
        // two bytes, ends in a single '='.
        QCOMPARE(signature.size(), 88);
        QVERIFY(signature.endsWith('='));
        const std::vector<unsigned char> vchSig = Base64Decode(signature.toStdString().c_str());
        QCOMPARE(vchSig.size(), size_t(65));
        // The first byte is 27 plus a recovery number from 0 to 3, plus 4 for a compressed key.
        // Uncompressed keys thus give 27 to 30 and compressed ones 31 to 34.
        QCOMPARE(int(vchSig[0]) >= 31, compressed);
        // Holds only while the nonce is derived from the key and the message; with a random nonce
        // two signatures of the same text would differ.
        QCOMPARE(Sign(d, address, message), signature);

        QCOMPARE(Verify(d, address, message, signature), QString("<nobr>Message verified.</nobr>"));
        QCOMPARE(Get<QLabel>(d, "statusLabel_VM")->styleSheet(), GREEN);
        // One changed character recovers another key.
        const QString changed = message.isEmpty() ? QString("x") : QString(message).replace(0, 1, QChar('#'));
        QCOMPARE(Verify(d, address, changed, signature), QString("<nobr>Message verification failed.</nobr>"));
        QCOMPARE(Get<QLabel>(d, "statusLabel_VM")->styleSheet(), RED);
        // The right signature of another address.
        QCOMPARE(Verify(d, Address(stranger.GetPubKey().GetID()), message, signature),
                 QString("<nobr>Message verification failed.</nobr>"));
    }

    void signRefusals_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("marked");
        QTest::newRow("not an address") << QString("KLQnotanaddress") << "The entered address is invalid." + CHECK_ADDRESS
                                        << false;
        // The script pays to a key the wallet holds, yet the address carries the hash of the
        // script and not of the key. It is a valid address without a public key to compare a
        // signature with, and here the field is marked.
        QTest::newRow("script address") << Address(CScriptID(PayToKeyHashScript(fixture->key.GetPubKey())))
                                        << "The entered address does not refer to a key." + CHECK_ADDRESS << true;
        // Nothing is wrong with the address itself, so the field stays unmarked; only the private
        // key is absent.
        QTest::newRow("key the wallet lacks")
            << Address(stranger.GetPubKey().GetID()) << QString("Private key for the entered address is not available.")
            << false;
    }
    void signRefusals()
    {
        QFETCH(QString, address);
        QFETCH(QString, status);
        QFETCH(bool, marked);
        Dialog d;
        d.setModel(fixture->model.get());
        // A refusal takes an earlier signature away.
        QVERIFY(!Sign(d, Address(fixture->key.GetPubKey().GetID()), "m").isEmpty());
        // Sign does not empty the signature field beforehand, so it is the dialog that must have
        // removed the signature made just above.
        QCOMPARE(Sign(d, address, "m"), QString());
        QCOMPARE(Get<QLabel>(d, "statusLabel_SM")->text(), status);
        QCOMPARE(Get<QLabel>(d, "statusLabel_SM")->styleSheet(), RED);
        QCOMPARE(Marked(Get<QValidatedLineEdit>(d, "addressIn_SM")), marked);
    }

    void verifyRefusals_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("status");
        // Object name of the one field expected to be marked. An empty name equals neither field's
        // name, so the loop in verifyRefusals then expects both to be unmarked.
        QTest::addColumn<QString>("markedField");
        const QString own = Address(fixture->key.GetPubKey().GetID());
        // One byte less and one byte more than a signature's 65. The filler 0x21 is 33, which lies
        // within the 27 to 34 of a valid first byte, so it is the length that is wrong.
        const std::vector<unsigned char> v64(64, 0x21), v66(66, 0x21);
        // Both address rows also leave the signature empty, which would be refused too. The
        // expected status names the address, so the address has to be checked first.
        QTest::newRow("not an address") << QString("1111") << QString() << "The entered address is invalid." + CHECK_ADDRESS
                                        << QString();
        QTest::newRow("script address") << Address(CScriptID(PayToKeyHashScript(fixture->key.GetPubKey())))
                                        << QString() << "The entered address does not refer to a key." + CHECK_ADDRESS
                                        << QString("addressIn_VM");
        // Five characters cannot be complete base64, whose length is a multiple of four, so this
        // fails in decoding, before any key recovery.
        QTest::newRow("not base64") << own << QString("abcde")
                                    << "The signature could not be decoded." + CHECK_SIGNATURE << QString("signatureIn_VM");
        // An empty text decodes without error to zero bytes. It passes the decoding step and is
        // refused at key recovery, hence a different status from the row above.
        QTest::newRow("empty signature") << own << QString()
                                         << "The signature did not match the message digest." + CHECK_SIGNATURE
                                         << QString("signatureIn_VM");
        QTest::newRow("64 bytes") << own << QString::fromStdString(Base64Encode(v64.data(), v64.size()))
                                  << "The signature did not match the message digest." + CHECK_SIGNATURE
                                  << QString("signatureIn_VM");
        QTest::newRow("66 bytes") << own << QString::fromStdString(Base64Encode(v66.data(), v66.size()))
                                  << "The signature did not match the message digest." + CHECK_SIGNATURE
                                  << QString("signatureIn_VM");
    }
    void verifyRefusals()
    {
        QFETCH(QString, address);
        QFETCH(QString, signature);
        QFETCH(QString, status);
        QFETCH(QString, markedField);
        // No wallet model is needed to verify.
        Dialog d;
        QCOMPARE(Verify(d, address, "m", signature), status);
        QCOMPARE(Get<QLabel>(d, "statusLabel_VM")->styleSheet(), RED);
        for (const char* name : {"addressIn_VM", "signatureIn_VM"})
            QCOMPARE(Marked(Get<QValidatedLineEdit>(d, name)), markedField == name);
        // Verify relies on this button to start from a clean tab, so its effect is checked here
        // after a refusal has left a status and perhaps a mark.
        Get<QPushButton>(d, "clearButton_VM")->click();
        QVERIFY(!Marked(Get<QValidatedLineEdit>(d, "addressIn_VM")));
        QVERIFY(!Marked(Get<QValidatedLineEdit>(d, "signatureIn_VM")));
        QVERIFY(Get<QLabel>(d, "statusLabel_VM")->text().isEmpty());
    }

    void nodeCommandsAgree()
    {
        // The command table reports errors by throwing a UniValue, which Qt Test cannot print.
        // Catching it here turns it into an ordinary failure that shows the error's text.
        try {
            checkNodeCommands();
        } catch (const UniValue& error) {
            // The throw skipped the reset at the end of checkNodeCommands, so the wallet is
            // withdrawn here before the test fails.
            LoadWalletForCommands(nullptr);
            QFAIL(error.write().c_str());
        }
    }

private:
    // Kept out of the slots section, or Qt Test would also run it as a test of its own, without
    // the catch around it.
    void checkNodeCommands()
    {
        // Passes a plain pointer: the fixture goes on owning the wallet, so the registration must
        // not outlast it.
        LoadWalletForCommands(fixture->wallet.get());
        // The non-ASCII letter and the final line break make both sides prove that they sign the
        // same bytes. If the dialog trimmed the text or encoded it differently, verifymessage
        // would return false.
        const QString message = QString::fromUtf8("Pay 5 KLQ to Zo\xc3\xab\n");
        for (const CKey* key : {&fixture->key, &fixture->uncompressed}) {
            const std::string address = CGorvaneAddress(key->GetPubKey().GetID()).ToString();
            Dialog d;
            d.setModel(fixture->model.get());
            const QString signature = Sign(d, QString::fromStdString(address), message);

            UniValue verify(UniValue::VARR);
            // The parameters go by position: address, signature, message here, but address,
            // message for signmessage below.
            verify.push_back(address);
            verify.push_back(signature.toStdString());
            verify.push_back(message.toStdString());
            QVERIFY(rpcCommandTable.Execute("verifymessage", verify).get_bool());
            UniValue wrong(UniValue::VARR);
            wrong.push_back(address);
            wrong.push_back(signature.toStdString());
            // A single added full stop. The command must answer false for it and not throw, since
            // a throw would end in the catch of nodeCommandsAgree.
            wrong.push_back(message.toStdString() + ".");
            QVERIFY(!rpcCommandTable.Execute("verifymessage", wrong).get_bool());

            UniValue sign(UniValue::VARR);
            sign.push_back(address);
            sign.push_back(message.toStdString());
            const QString nodeSignature =
                QString::fromStdString(rpcCommandTable.Execute("signmessage", sign).get_str());
            // Equality can be asked for because signing is repeatable: the same key and the same
            // bytes give the same signature on either path.
            QCOMPARE(nodeSignature, signature);
            QCOMPARE(Verify(d, QString::fromStdString(address), message, nodeSignature),
                     QString("<nobr>Message verified.</nobr>"));
        }
        LoadWalletForCommands(nullptr);
    }

private Q_SLOTS:
    void fieldsAndStatuses()
    {
        Dialog d;
        d.selectVerifyTab(false);
        QCOMPARE(Get<QTabWidget>(d, "tabWidget")->currentIndex(), 1);
        // Without a model signing does nothing.
        d.selectSignTab(false);
        QCOMPARE(Sign(d, Address(fixture->key.GetPubKey().GetID()), "m"), QString());
        // The empty status tells this case from a refusal, which would also return no signature
        // but leave a red text.
        QVERIFY(Get<QLabel>(d, "statusLabel_SM")->text().isEmpty());

        d.setModel(fixture->model.get());
        d.setSignAddress(Address(fixture->key.GetPubKey().GetID()));
        // Writes back the address just read from the field. Had setSignAddress left it empty,
        // signing would be refused and the next check would fail.
        const QString signature = Sign(d, Get<QValidatedLineEdit>(d, "addressIn_SM")->text(), "m");
        QVERIFY(!signature.isEmpty());
        // A click into the signature selects it whole and clears the status.
        QLineEdit* out = Get<QLineEdit>(d, "signatureOut_SM");
        QTest::mouseClick(out, Qt::LeftButton);
        QCOMPARE(out->selectedText(), signature);
        QVERIFY(Get<QLabel>(d, "statusLabel_SM")->text().isEmpty());

        Get<QPushButton>(d, "clearButton_SM")->click();
        QVERIFY(Get<QValidatedLineEdit>(d, "addressIn_SM")->text().isEmpty());
        QVERIFY(Get<QPlainTextEdit>(d, "messageIn_SM")->toPlainText().isEmpty());
        QVERIFY(out->text().isEmpty());
    }

    // On both tabs the item right above the signature field is its label.
    void signatureFieldsAreLabelled()
    {
        Dialog d;
        const std::pair<const char*, const char*> tabs[] = {{"tabSignMessage", "signatureOut_SM"},
                                                            {"tabVerifyMessage", "signatureIn_VM"}};
        for (const auto& tab : tabs) {
            QLayout* layout = Get<QWidget>(d, tab.first)->layout();
            QWidget* field = Get<QWidget>(d, tab.second);
            int nField = -1;
            for (int i = 0; i < layout->count(); i++) {
                QLayoutItem* item = layout->itemAt(i);
                // The field may lie directly in the tab's layout or in a row nested one level
                // down, where indexOf gives -1 if it is absent. In both cases nField is the
                // position in the outer layout.
                if (item->widget() == field || (item->layout() && item->layout()->indexOf(field) >= 0)) nField = i;
            }
            // Refuses -1, field not found, and also 0, where no item stands above it and the index
            // nField - 1 below would be negative.
            QVERIFY2(nField > 0, tab.second);
            // Gives null when the item above is a spacer, a nested layout or another kind of
            // widget; the check that follows then names the field concerned.
            const QLabel* label = qobject_cast<QLabel*>(layout->itemAt(nField - 1)->widget());
            QVERIFY2(label, tab.second);
            QCOMPARE(label->text(), QString("Signature"));
        }
    }

    // Last: it leaves the wallet encrypted. First nobody answers the unlock
    // request, as when the passphrase dialog is cancelled; then it is
    // granted, and the wallet is locked again once the signature is made.
    void lockedWallet()
    {
        fixture->Encrypt();
        Dialog d;
        d.setModel(fixture->model.get());
        QCOMPARE(Sign(d, Address(fixture->key.GetPubKey().GetID()), "m"), QString());
        QCOMPARE(Get<QLabel>(d, "statusLabel_SM")->text(), QString("Wallet unlock was cancelled."));
        QCOMPARE(Get<QLabel>(d, "statusLabel_SM")->styleSheet(), RED);

        // An unlock granted for the signature ends with it.
        const QMetaObject::Connection grant =
            connect(fixture->model.get(), &WalletModel::requireUnlock, this, [this] { QVERIFY(fixture->Unlock(false)); });
        // Sender and receiver live in the same thread, so the lambda runs inside the emission and
        // the wallet is already unlocked when the dialog continues.
        const QString signature = Sign(d, Address(fixture->key.GetPubKey().GetID()), "m");
        // The model belongs to the fixture and outlives this test; without this, later unlock
        // requests would still be granted.
        disconnect(grant);
        QCOMPARE(signature.size(), 88);
        QVERIFY(fixture->wallet->IsLocked());
    }
};

// The macro creates the QApplication that widgets need. The moc output is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(SignVerifyMessageDialogTests)
#include <signverifymessagedialog_tests.moc> // generated by moc
