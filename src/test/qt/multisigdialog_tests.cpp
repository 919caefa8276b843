// The multisignature dialog on two file-backed wallets of one regression-
// test chain: the rows of each tab and their limits, address creation with
// its redeem text and refusals, the import in the other wallet with the
// rescan's progress, the spend built from the coin-control selection with
// its size-bound fee, the two owners' signatures, one commit and the guards
// around the commit button.
#include "qt/multisigdialog.h"

#include "chain/txmempool.h"
#include "consensus/core_io.h"
#include "qt/coincontroldialog.h"
#include "qt/gorvaneamountfield.h"
#include "qt/qvalidatedlineedit.h"
#include "qt/walletmodel.h"
#include "script/base58.h"
#include "script/standard.h"
#include "test/qt/util/walletmodel_fixture.h"
#include "test/qt/util/mnemonics.h"
#include "util/utilstrencodings.h"
#include "wallet/coincontrol.h"
#include "wallet/ismine.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::string HexOf(const CKey& key)
{
    const CPubKey pubkey = key.GetPubKey();
    return BytesToHex(std::vector<unsigned char>(pubkey.begin(), pubkey.end()));
}
QString SecretOf(const CKey& key)
{
    const SecureString secret = CGorvaneSecret(key).ToString();
    return QString::fromUtf8(secret.data(), static_cast<int>(secret.size()));
}
std::string AddressOf(const CKey& key)
{
    return CGorvaneAddress(key.GetPubKey().GetID()).ToString();
}

CScript MultisigScript(int m, const std::vector<CKey>& keys)
{
    CScript script;
    script << CScript::EncodeOP_N(m);
    for (const CKey& key : keys) {
        const CPubKey pubkey = key.GetPubKey();
        script << std::vector<unsigned char>(pubkey.begin(), pubkey.end());
    }
    return script << CScript::EncodeOP_N(static_cast<int>(keys.size())) << OP_CHECKMULTISIG;
}

// Wallet A is the fixture's (key 7, paid by the chain); wallet B holds key
// 8; key 9 belongs to nobody.
class Fixture : public WalletModelFixture
{
public:
    Fixture() : WalletModelFixture(16)
    {
        {
            CWalletDB create("wallet2.dat", "cr+");
        }
        walletB = std::make_unique<CWallet>("wallet2.dat");
        {
            LOCK(walletB->cs_wallet);
            walletB->CCryptoKeyStore::AddKeyWithPubKey(keyB, keyB.GetPubKey());
        }
        AttachValidationListener(walletB.get());
        pwalletMain = wallet.get();
        modelA = std::make_unique<WalletModel>(wallet.get(), nullptr);
        modelB = std::make_unique<WalletModel>(walletB.get(), nullptr);
        CoinControlDialog::sharedSelection->setSelectedOutpoints.clear();
    }
    ~Fixture()
    {
        CoinControlDialog::sharedSelection->setSelectedOutpoints.clear();
        pwalletMain = nullptr;
        DetachAllValidationListeners();
        modelA.reset();
        modelB.reset();
        walletB.reset();
    }

    // The 2-of-3 script of keys 7, 8 and 9 funded with 5 coins in output 0
    // of a transaction in a block; output 1 pays the test key.
    CTransaction FundMultisig()
    {
        const COutPoint coin = FundOutputs({10 * COIN}, 1)[0];
        spentCoin = coin;
        return MineSpend(coin, {CTxOut(5 * COIN, PayToScriptHashScript(redeem)), CTxOut(5 * COIN, node.scriptPayee)});
    }

    const CKey keyB = FixedKey(8);
    const CKey keyC = FixedKey(9);
    const CScript redeem = MultisigScript(2, {key, keyB, keyC});
    COutPoint spentCoin;
    std::unique_ptr<CWallet> walletB;
    std::unique_ptr<WalletModel> modelA;
    std::unique_ptr<WalletModel> modelB;
};

struct Form
{
    explicit Form(MultisigDialog& d) : d(d) {}
    MultisigDialog& d;

    template <typename T = QWidget>
    T* get(const char* name)
    {
        T* widget = d.findChild<T*>(name);
        if (!widget) qFatal("no widget %s", name);
        return widget;
    }
    void click(const char* name) { get<QPushButton>(name)->click(); }
    QString text(const char* name) { return get<QTextEdit>(name)->toPlainText(); }
    QString style(const char* name) { return get<QTextEdit>(name)->styleSheet(); }
    // Whether the field paints its text red; a style sheet for another kind
    // of widget would leave it grey.
    bool red(const char* name)
    {
        const QImage image = get<QTextEdit>(name)->grab().toImage();
        for (int y = 0; y < image.height(); y++)
            for (int x = 0; x < image.width(); x++) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 150 && c.green() < 100 && c.blue() < 100) return true;
            }
        return false;
    }
    QLayout* list(const char* name) { return d.findChild<QLayout*>(name); }
    std::vector<QWidget*> frames(const char* listName)
    {
        std::vector<QWidget*> v;
        QLayout* l = list(listName);
        for (int i = 0; i < l->count(); i++)
            v.push_back(l->itemAt(i)->widget());
        return v;
    }
    QStringList labels(const char* listName, const char* labelName)
    {
        QStringList v;
        for (QWidget* frame : frames(listName))
            v << frame->findChild<QLabel*>(labelName)->text();
        return v;
    }
    template <typename T = QLineEdit>
    T* field(const char* listName, size_t row, const char* name)
    {
        return frames(listName).at(row)->findChild<T*>(name);
    }

    // The keys in the address frames, with as many frames as keys.
    void enterKeys(int m, const std::vector<std::string>& keys)
    {
        while (list("addressList")->count() < static_cast<int>(keys.size()))
            click("addAddressButton");
        get<QSpinBox>("enterMSpinbox")->setValue(m);
        for (size_t i = 0; i < frames("addressList").size(); i++)
            field<QValidatedLineEdit>("addressList", i, "address")
                ->setText(i < keys.size() ? QString::fromStdString(keys[i]) : QString());
    }
    void create(int m, const std::vector<std::string>& keys)
    {
        enterKeys(m, keys);
        click("addMultisigButton");
    }
    void setDestination(size_t row, const std::string& address, CAmount amount)
    {
        field<QValidatedLineEdit>("destinationsList", row, "destinationAddress")
            ->setText(QString::fromStdString(address));
        field<GorvaneAmountField>("destinationsList", row, "destinationAmount")->setValue(amount);
    }
    void addRawInput(const COutPoint& outpoint)
    {
        click("addInputButton");
        const size_t row = frames("inputsList").size() - 1;
        field("inputsList", row, "txInputId")->setText(QString::fromStdString(outpoint.hash.GetHex()));
        field<QSpinBox>("inputsList", row, "txInputVout")->setValue(static_cast<int>(outpoint.n));
    }
    void sign(const QString& hex)
    {
        get<QLineEdit>("transactionHex")->setText(hex);
        click("signButton");
    }
    bool commitEnabled() { return get<QPushButton>("commitButton")->isEnabled(); }
    CTransaction built()
    {
        CTransaction tx;
        if (!DecodeTransactionHex(tx, get<QLineEdit>("transactionHex")->text().toStdString())) qFatal("no hex");
        return tx;
    }
    // The hex after the report's last "Tx Hex:".
    QString reportedHex()
    {
        const QString report = text("signButtonStatus");
        return report.mid(report.lastIndexOf("Tx Hex:") + 7).trimmed();
    }
};

// The 2-of-3 address created in the form's wallet, funded, and a spend of
// its coin through the selection built; the spend's hex.
QString BuildSpend(Fixture& f, Form& ui)
{
    ui.create(2, {AddressOf(f.key), HexOf(f.keyB), HexOf(f.keyC)});
    const CTransaction funding = f.FundMultisig();
    CoinControlDialog::sharedSelection->setSelectedOutpoints = {COutPoint(funding.GetHash(), 0)};
    ui.setDestination(0, AddressOf(FixedKey(30)), COIN);
    ui.click("createButton");
    return ui.get<QLineEdit>("transactionHex")->text();
}

const QString RED_EDIT = "QTextEdit{ color: red }";

// A valid address of the active network that is as wide as one can be in
// the font: past its first character, as many of its characters as the
// checksum leaves free are one of the font's widest address characters.
QString WidestAddress(const QFont& font)
{
    const QFontMetrics metrics(font);
    std::string alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::stable_sort(alphabet.begin(), alphabet.end(), [&metrics](char a, char b) {
        return metrics.horizontalAdvance(QLatin1Char(a)) > metrics.horizontalAdvance(QLatin1Char(b));
    });
    const std::string real = AddressOf(FixedKey(30));
    for (const char widest : alphabet) {
        std::vector<unsigned char> payload;
        if (!DecodeBase58(real.substr(0, 1) + std::string(real.size() - 1, widest), payload) || payload.size() != 25)
            continue;
        payload.resize(21);
        const std::string address = EncodeBase58WithChecksum(payload);
        if (CGorvaneAddress(address).IsValid() && address.size() == real.size() && address[0] == real[0])
            return QString::fromStdString(address);
    }
    qFatal("no widest address");
    return QString();
}

// The width a line edit has for its text: its contents less its text
// margins and the two pixels a line edit keeps on each side.
int TextRoom(const QLineEdit* edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * 2;
}
} // namespace

class MultisigDialogTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // No two entries that show together answer the same Alt letter.
    void mnemonicsAreUnique()
    {
        MultisigDialog d;
        const QStringList clashes = mnemonics::WidgetClashes(&d);
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join("; ")));
    }

    void framesNumberingAndLimits()
    {
        MultisigDialog d;
        Form ui(d);
        d.showTab(2);
        QCOMPARE(ui.get<QTabWidget>("multisigTabWidget")->currentIndex(), 2);
        QCOMPARE(ui.labels("addressList", "addressLabel"), QStringList({"Address / Key 1:", "Address / Key 2:"}));
        QCOMPARE(ui.labels("destinationsList", "destinationAddressLabel"), QStringList({"1. Address: "}));
        QVERIFY(ui.get<QScrollArea>("txInputsScrollArea")->isHidden());
        QVERIFY(ui.get<QScrollArea>("keyScrollArea")->isHidden());
        QVERIFY(!ui.commitEnabled());

        // Deleting the first of two frames and adding one gives two "2"s.
        ui.frames("addressList")[0]->findChild<QPushButton*>("addressDeleteButton")->click();
        ui.click("addAddressButton");
        QCOMPARE(ui.labels("addressList", "addressLabel"), QStringList({"Address / Key 2:", "Address / Key 2:"}));

        for (int i = 0; i < 20; i++)
            ui.click("addAddressButton");
        QCOMPARE(ui.list("addressList")->count(), 15);
        QCOMPARE(ui.text("addMultisigStatus"), QString("Maximum possible addresses reached. (16)"));
        QVERIFY(ui.red("addMultisigStatus"));
        ui.frames("addressList")[3]->findChild<QPushButton*>("addressDeleteButton")->click();
        ui.click("addAddressButton");
        QCOMPARE(ui.list("addressList")->count(), 15);
        QCOMPARE(ui.labels("addressList", "addressLabel").last(), QString("Address / Key 15:"));

        for (int i = 0; i < 16; i++)
            ui.click("addPrivKeyButton");
        QCOMPARE(ui.list("keyList")->count(), 15);
        QCOMPARE(ui.text("signButtonStatus"), QString("Maximum (15)"));
        QCOMPARE(ui.field("keyList", 0, "key")->echoMode(), QLineEdit::Password);
        while (ui.list("keyList")->count() > 0)
            ui.frames("keyList")[0]->findChild<QPushButton*>("keyDeleteButton")->click();
        QVERIFY(ui.get<QScrollArea>("keyScrollArea")->isHidden());

        ui.click("addInputButton");
        ui.click("addInputButton");
        QVERIFY(!ui.get<QScrollArea>("txInputsScrollArea")->isHidden());
        QCOMPARE(ui.labels("inputsList", "txInputIdLabel"), QStringList({"1. Tx Hash: ", "2. Tx Hash: "}));
        QCOMPARE(ui.field<QSpinBox>("inputsList", 0, "txInputVout")->maximum(), 99);
    }

    // Opened at its own size, which fits a 1366x768 screen, the dialog shows
    // a whole address of the widest characters in every address field:
    // the signers' rows of the first tab (all fifteen of them, with the
    // scroll bar they bring) and the destination rows of the second.
    void wholeAddressesFitTheFields()
    {
        Fixture f;
        MultisigDialog d;
        Form ui(d);
        ui.click("addDestinationButton");
        const struct
        {
            int tab;
            const char* list;
            const char* field;
            int rows;
        } fields[] = {{0, "addressList", "address", 2},
                      {1, "destinationsList", "destinationAddress", 2},
                      {0, "addressList", "address", 15}};
        for (const auto& c : fields) {
            while (ui.list(c.list)->count() < c.rows)
                ui.click("addAddressButton");
            d.showTab(c.tab);
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            QCoreApplication::processEvents();
            QVERIFY2(d.width() <= 1366 && d.height() <= 768,
                     qPrintable(QString("%1 x %2").arg(d.width()).arg(d.height())));
            for (int row = 0; row < c.rows; row++) {
                QLineEdit* edit = ui.field<QLineEdit>(c.list, static_cast<size_t>(row), c.field);
                const QString address = WidestAddress(edit->font());
                const QByteArray name = QByteArray(c.field) + " " + QByteArray::number(row + 1) + " of " +
                                        QByteArray::number(c.rows) + ": " + QByteArray::number(TextRoom(edit)) +
                                        " pixels for " +
                                        QByteArray::number(QFontMetrics(edit->font()).horizontalAdvance(address));
                QVERIFY2(TextRoom(edit) >= QFontMetrics(edit->font()).horizontalAdvance(address), name);
                // Nor does the field reach past what its scroll area shows.
                QWidget* viewport = edit->parentWidget()->parentWidget()->parentWidget();
                QVERIFY2(edit->mapTo(viewport, edit->rect().topRight()).x() < viewport->width(), name);
            }
        }
    }

    void creationAndRefusals()
    {
        Fixture f;
        MultisigDialog d;
        d.setModel(f.modelA.get());
        Form ui(d);
        const CScript shAddress = PayToScriptHashScript(f.redeem);
        const std::string scriptAddress = CGorvaneAddress(CScriptID(f.redeem)).ToString();
        std::vector<std::string> uncompressed;
        for (int i = 0; i < 8; i++)
            uncompressed.push_back(HexOf(FixedKey(static_cast<unsigned char>(40 + i), false)));
        const struct
        {
            int m;
            std::vector<std::string> keys;
            QString text;
        } refused[] = {
            {2, {HexOf(f.keyB)}, "not enough keys supplied (got 1 keys, but need at least 2 to redeem)"},
            {1, {}, "a Multisignature address must require at least one key to redeem"},
            {16,
             {HexOf(f.keyB), HexOf(f.keyC)},
             "not enough keys supplied (got 2 keys, but need at least 16 to redeem)"},
            {1, {"02abc"}, " Invalid public key: 02abc"},
            {1,
             {HexOf(f.keyB).substr(0, 64)},
             " Invalid public key: " + QString::fromStdString(HexOf(f.keyB).substr(0, 64))},
            {1,
             {"05" + HexOf(f.keyB).substr(2)},
             " Invalid public key: 05" + QString::fromStdString(HexOf(f.keyB).substr(2))},
            {1, {scriptAddress}, QString::fromStdString(scriptAddress) + " does not refer to a key"},
            {1, {AddressOf(f.keyB)}, QString::fromStdString("no full public key for address " + AddressOf(f.keyB))},
            {1, {AddressOf(f.key)}, "The wallet already contains this script"},
            // Eight uncompressed keys make 531 bytes, over the script limit.
            {1, uncompressed, "Failure: address invalid or already exists"},
        };
        for (const auto& c : refused) {
            ui.create(c.m, c.keys);
            QCOMPARE(ui.text("addMultisigStatus"), c.text);
            QVERIFY(ui.red("addMultisigStatus"));
        }

        // Fifteen compressed keys make 513 bytes and are accepted.
        std::vector<std::string> fifteen;
        for (int i = 0; i < 15; i++)
            fifteen.push_back(HexOf(FixedKey(static_cast<unsigned char>(60 + i))));
        ui.create(15, fifteen);
        QVERIFY2(ui.text("addMultisigStatus").startsWith("Multisignature address "),
                 qPrintable(ui.text("addMultisigStatus")));

        // 2 of 3: the wallet's own address stands for its public key.
        ui.get<QLineEdit>("multisigAddressLabel")->setText("shared");
        ui.create(2, {AddressOf(f.key), HexOf(f.keyB), HexOf(f.keyC)});
        QCOMPARE(ui.text("addMultisigStatus"),
                 QString::fromStdString("Multisignature address " + scriptAddress +
                                        " has been added to the wallet.\nSend the redeem below for other owners to "
                                        "import:\n2 " +
                                        HexOf(f.key) + " " + HexOf(f.keyB) + " " + HexOf(f.keyC) +
                                        " 3 OP_CHECKMULTISIG"));
        QVERIFY(!ui.red("addMultisigStatus"));
        QCOMPARE(IsMine(*f.wallet, shAddress), MINE_MULTISIG);
        {
            LOCK(f.wallet->cs_wallet);
            const auto entry = f.wallet->mapAddressBook.find(CScriptID(f.redeem));
            QVERIFY(entry != f.wallet->mapAddressBook.end());
            QCOMPARE(entry->second.name, std::string("shared"));
            QCOMPARE(entry->second.purpose, std::string("receive"));
        }
    }

    void importRefusesTextsWithoutCountOrKeys()
    {
        Fixture f;
        MultisigDialog d;
        d.setModel(f.modelB.get());
        Form ui(d);
        QSignalSpy progress(f.modelB.get(), &WalletModel::showProgress);
        const std::string keys = HexOf(f.key) + " " + HexOf(f.keyB);
        // An m that wraps to 2 in an int must not make the 2-of-2 address.
        const CScript wrapped = MultisigScript(2, {f.key, f.keyB});
        const QString notRedeem = "This is not a redeem: it must give the number of signatures required, the keys, "
                                  "the number of keys and OP_CHECKMULTISIG, separated by single spaces.";
        for (const std::string& text :
             {std::string("2"), std::string("2 ") + HexOf(f.key), "two " + keys + " 2 OP_CHECKMULTISIG",
              "4294967298 " + keys + " 2 OP_CHECKMULTISIG"}) {
            ui.get<QLineEdit>("importRedeem")->setText(QString::fromStdString(text));
            ui.click("importAddressButton");
            QCOMPARE(ui.text("addMultisigStatus"), notRedeem);
            QVERIFY(ui.red("addMultisigStatus"));
        }
        ui.get<QLineEdit>("importRedeem")->clear();
        ui.click("importAddressButton");
        QCOMPARE(ui.text("addMultisigStatus"), QString("Import box empty!"));
        CScript found;
        QVERIFY(!f.walletB->GetScript(CScriptID(wrapped), found));
        QVERIFY(!f.walletB->HasAnyMultiSig());
        QCoreApplication::processEvents();
        QCOMPARE(progress.count(), 0);

        // Sixteen keys and a non-positive m are refused by the checks of
        // creation, and the rescan still follows.
        std::string sixteen = "1";
        for (int i = 0; i < 16; i++)
            sixteen += " " + HexOf(FixedKey(static_cast<unsigned char>(60 + i)));
        for (const std::string& text : {sixteen + " 16 OP_CHECKMULTISIG", "-1 " + keys + " 2 OP_CHECKMULTISIG"}) {
            ui.get<QLineEdit>("importRedeem")->setText(QString::fromStdString(text));
            ui.click("importAddressButton");
            QVERIFY(ui.text("addMultisigStatus") != notRedeem);
            QVERIFY(ui.red("addMultisigStatus"));
        }
        QVERIFY(ui.text("addMultisigStatus").startsWith("a Multisignature address must require"));
        QVERIFY(progress.count() > 0);
    }

    void twoOwnersSignAndCommitOnce()
    {
        Fixture f;
        MultisigDialog a;
        a.setModel(f.modelA.get());
        Form uiA(a);
        uiA.create(2, {AddressOf(f.key), HexOf(f.keyB), HexOf(f.keyC)});
        const QString status = uiA.text("addMultisigStatus");
        const QString redeemText = status.mid(status.lastIndexOf('\n') + 1);
        const CTransaction funding = f.FundMultisig();
        const COutPoint multisigCoin(funding.GetHash(), 0);

        // The other owner imports; the rescan's progress reaches the GUI
        // while it runs, and it finds the funding transaction.
        MultisigDialog b;
        b.setModel(f.modelB.get());
        Form uiB(b);
        QSignalSpy progress(f.modelB.get(), &WalletModel::showProgress);
        uiB.get<QLineEdit>("multisigAddressLabel")->setText("from A");
        uiB.get<QLineEdit>("importRedeem")->setText(redeemText);
        uiB.click("importAddressButton");
        QVERIFY2(uiB.text("addMultisigStatus").startsWith("Multisignature address "),
                 qPrintable(uiB.text("addMultisigStatus")));
        QVERIFY(progress.count() >= 2);
        QCOMPARE(progress.first().at(0).toString(), QString("Rescanning..."));
        QCOMPARE(progress.last().at(1).toInt(), 100);
        QVERIFY(b.isEnabled());
        {
            LOCK2(cs_main, f.walletB->cs_wallet);
            QVERIFY(f.walletB->GetWalletTx(funding.GetHash()) != nullptr);
        }

        // The spend of the selected coin: one input with the placeholder
        // signatures reckons 2,369 bytes, so 23,690 base units of fee.
        CoinControlDialog::sharedSelection->setSelectedOutpoints = {multisigCoin};
        uiA.click("addInputButton"); // an empty raw row is ignored with a selection
        const std::string payee = AddressOf(FixedKey(30));
        uiA.setDestination(0, payee, COIN);
        uiA.click("createButton");
        QVERIFY2(uiA.text("createButtonStatus")
                     .startsWith("Transaction has successfully created with a fee of 0.0002369.\n"),
                 qPrintable(uiA.text("createButtonStatus")));
        const CTransaction unsigned_ = uiA.built();
        QCOMPARE(unsigned_.vin.size(), size_t(1));
        QCOMPARE(unsigned_.vin[0].prevout, multisigCoin);
        QVERIFY(unsigned_.vin[0].scriptSig.empty());
        QCOMPARE(unsigned_.vout.size(), size_t(2));
        for (const CTxOut& out : unsigned_.vout) {
            if (out.scriptPubKey == PayToScriptHashScript(f.redeem))
                QCOMPARE(out.nValue, 4 * COIN - 23690);
            else
                QCOMPARE(out.nValue, COIN);
        }

        // An unsigned working transaction is not published, even when the
        // commit slot is reached.
        QVERIFY(!uiA.commitEnabled());
        QMetaObject::invokeMethod(&a, "commitMultisigTx");
        QVERIFY(uiA.text("signButtonStatus").startsWith("Transaction rejected"));
        {
            LOCK2(cs_main, f.wallet->cs_wallet);
            QVERIFY(f.wallet->GetWalletTx(unsigned_.GetHash()) == nullptr);
        }

        uiA.click("signButton");
        QVERIFY2(uiA.text("signButtonStatus").startsWith("Complete: false.\n"),
                 qPrintable(uiA.text("signButtonStatus")));
        QVERIFY(!uiA.commitEnabled());
        const QString halfSigned = uiA.reportedHex();

        uiB.sign(halfSigned);
        const QString report = uiB.text("signButtonStatus");
        QVERIFY2(report.startsWith("Complete: true!\n"), qPrintable(report));
        QVERIFY(uiB.commitEnabled());
        CTransaction complete;
        QVERIFY(DecodeTransactionHex(complete, uiB.reportedHex().toStdString()));
        QVERIFY(report.contains("\nTx Id:\n" + QString::fromStdString(complete.GetHash().GetHex()) + "\nTx Hex:\n"));

        uiB.click("commitButton");
        QCOMPARE(uiB.text("signButtonStatus"), "Transaction has been successfully published with transaction ID:\n " +
                                                   QString::fromStdString(complete.GetHash().GetHex()));
        QVERIFY(!uiB.commitEnabled());
        QVERIFY(mempool.HasTx(complete.GetHash()));

        // Signing again finds it complete; the second commit is refused.
        uiB.sign(QString::fromStdString(EncodeTransactionHex(complete)));
        QCOMPARE(uiB.text("signButtonStatus"),
                 QString("This transaction is ready to commit. \nThe commit button in now enabled."));
        QVERIFY(uiB.commitEnabled());
        uiB.click("commitButton");
        QCOMPARE(uiB.text("signButtonStatus"), QString("Transaction rejected - Failed to commit"));

        // A failed sign or a new build takes the approval away.
        uiB.sign(QString::fromStdString(EncodeTransactionHex(complete)));
        QVERIFY(uiB.commitEnabled());
        uiB.sign("00zz");
        QCOMPARE(uiB.text("signButtonStatus"), QString("Failed to decode transaction hex!"));
        QCOMPARE(uiB.style("signButtonStatus"), RED_EDIT);
        QVERIFY(!uiB.commitEnabled());
        uiB.sign(QString::fromStdString(EncodeTransactionHex(complete)));
        QVERIFY(uiB.commitEnabled());
        CoinControlDialog::sharedSelection->setSelectedOutpoints.clear();
        uiB.addRawInput(multisigCoin);
        uiB.setDestination(0, payee, COIN);
        uiB.click("createButton");
        // The coin is spent by the pool's transaction now; the failed build
        // empties the working transaction.
        QCOMPARE(uiB.text("createButtonStatus"), QString("Coins unavailable (unconfirmed/spent)"));
        QVERIFY(!uiB.commitEnabled());
    }

    void buildRefusesInputsWithoutValue()
    {
        Fixture f;
        MultisigDialog a;
        a.setModel(f.modelA.get());
        Form ui(a);
        ui.create(2, {AddressOf(f.key), HexOf(f.keyB), HexOf(f.keyC)});
        const CTransaction funding = f.FundMultisig();
        const COutPoint coin(funding.GetHash(), 0);
        ui.setDestination(0, AddressOf(FixedKey(30)), COIN);
        ui.addRawInput(coin);
        ui.click("createButton");
        QVERIFY(ui.text("createButtonStatus").startsWith("Transaction has successfully created"));

        // A second input whose value cannot be counted fails the build.
        uint256 unknownHash;
        unknownHash.SetHex("ab");
        const COutPoint unknownFirst(unknownHash, 0);
        const COutPoint bad[] = {unknownFirst, COutPoint(funding.GetHash(), 5), f.spentCoin};
        for (const COutPoint& second : bad) {
            ui.addRawInput(second);
            ui.click("createButton");
            QVERIFY2(ui.text("createButtonStatus").startsWith("Coins unavailable (unconfirmed/spent): input 2 ("),
                     qPrintable(ui.text("createButtonStatus")));
            QCOMPARE(ui.style("createButtonStatus"), RED_EDIT);
            ui.frames("inputsList")[1]->findChild<QPushButton*>("inputDeleteButton")->click();
        }
        // A second input of another script (the funding's output to the
        // test key) is refused as well.
        ui.addRawInput(COutPoint(funding.GetHash(), 1));
        ui.click("createButton");
        QCOMPARE(ui.text("createButtonStatus"),
                 QString("Address mismatch! Inputs must originate from the same multisignature address."));
        QCOMPARE(ui.style("createButtonStatus"), RED_EDIT);
        ui.frames("inputsList")[1]->findChild<QPushButton*>("inputDeleteButton")->click();
        // An unknown first input gives the plain text.
        ui.frames("inputsList")[0]->findChild<QPushButton*>("inputDeleteButton")->click();
        ui.addRawInput(unknownFirst);
        ui.click("createButton");
        QCOMPARE(ui.text("createButtonStatus"), QString("Coins unavailable (unconfirmed/spent)"));
        // An input without a transaction hash is refused, in red.
        ui.field("inputsList", 0, "txInputId")->clear();
        ui.click("createButton");
        QCOMPARE(ui.text("createButtonStatus"), QString("Invalid Tx Hash."));
        QVERIFY(ui.red("createButtonStatus"));

        // Inputs worth exactly the destination and the fee do not cover it.
        ui.frames("inputsList")[0]->findChild<QPushButton*>("inputDeleteButton")->click();
        ui.addRawInput(coin);
        ui.setDestination(0, AddressOf(FixedKey(30)), 5 * COIN - 23690);
        ui.click("createButton");
        QCOMPARE(ui.text("createButtonStatus"), QString("Not enough KLQ provided to cover fee"));
        ui.setDestination(0, AddressOf(FixedKey(30)), 5 * COIN + 1);
        ui.click("createButton");
        QCOMPARE(ui.text("createButtonStatus"),
                 QString("Not enough KLQ provided as input to complete transaction (including fee)."));

        // A bad destination is only marked; the status stays.
        ui.click("addDestinationButton");
        ui.setDestination(1, "not-an-address", COIN);
        ui.click("createButton");
        QCOMPARE(ui.text("createButtonStatus"),
                 QString("Not enough KLQ provided as input to complete transaction (including fee)."));
        QVERIFY(ui.field<QValidatedLineEdit>("destinationsList", 1, "destinationAddress")
                    ->styleSheet()
                    .contains("#FF8080"));
    }

    void lockedWalletAsksAndLocksAgain()
    {
        Fixture f;
        MultisigDialog a;
        a.setModel(f.modelA.get());
        Form ui(a);
        const QString hex = BuildSpend(f, ui);
        f.Encrypt();
        QVERIFY(f.wallet->IsLocked());

        // Nobody answers the request: the wallet stays locked.
        ui.sign(hex);
        QCOMPARE(ui.text("signButtonStatus"),
                 QString("Error: Your wallet is locked. Please enter the wallet passphrase first."));

        // Unlocked for staking only, the wallet asks for the passphrase and
        // goes back to staking only after signing.
        QVERIFY(f.Unlock(true));
        int nAsked = 0;
        QObject::connect(f.modelA.get(), &WalletModel::requireUnlock, [&] {
            nAsked++;
            f.Unlock(false);
        });
        ui.sign(hex);
        QCOMPARE(nAsked, 1);
        QVERIFY2(ui.text("signButtonStatus").startsWith("Complete: false."), qPrintable(ui.text("signButtonStatus")));
        QCOMPARE(f.modelA->encryptionState(), UnlockedForStakingOnly);
    }

    void pastedKeysAreWipedAndInputlessTransactionsRefused()
    {
        Fixture f;
        MultisigDialog a;
        a.setModel(f.modelA.get());
        Form ui(a);
        const QString hex = BuildSpend(f, ui);

        // An empty row fails the press even beside a good key; both rows
        // are emptied.
        ui.click("addPrivKeyButton");
        ui.click("addPrivKeyButton");
        ui.field("keyList", 0, "key")->setText(SecretOf(f.keyB));
        ui.sign(hex);
        QCOMPARE(ui.text("signButtonStatus"), QString("Invalid private key"));
        QVERIFY(ui.field("keyList", 0, "key")->text().isEmpty());

        // The pasted keys of two owners complete it; the rows keep nothing.
        ui.field("keyList", 0, "key")->setText(SecretOf(f.keyB));
        ui.field("keyList", 1, "key")->setText(SecretOf(f.keyC));
        ui.sign(hex);
        QVERIFY2(ui.text("signButtonStatus").startsWith("Complete: true!"), qPrintable(ui.text("signButtonStatus")));
        QVERIFY(ui.field("keyList", 0, "key")->text().isEmpty());
        QVERIFY(ui.field("keyList", 1, "key")->text().isEmpty());
        QVERIFY(ui.commitEnabled());
        // A new build replaces the approved transaction.
        ui.click("createButton");
        QVERIFY(ui.text("createButtonStatus").startsWith("Transaction has successfully created"));
        QVERIFY(!ui.commitEnabled());

        // A transaction without inputs is never ready to commit: the wallet
        // would record it, since it pays the wallet.
        MultisigDialog fresh;
        fresh.setModel(f.modelA.get());
        Form uiFresh(fresh);
        CMutableTransaction empty;
        empty.vout.emplace_back(COIN, f.node.scriptPayee);
        uiFresh.sign(QString::fromStdString(EncodeTransactionHex(CTransaction(empty))));
        QCOMPARE(uiFresh.text("signButtonStatus"), QString("The transaction has no inputs to sign."));
        QVERIFY(!uiFresh.commitEnabled());
        QMetaObject::invokeMethod(&fresh, "commitMultisigTx");
        QVERIFY(uiFresh.text("signButtonStatus").startsWith("Transaction rejected"));
        {
            LOCK2(cs_main, f.wallet->cs_wallet);
            QVERIFY(f.wallet->GetWalletTx(CTransaction(empty).GetHash()) == nullptr);
        }
    }
};

QTEST_MAIN(MultisigDialogTests)
#include <multisigdialog_tests.moc>
