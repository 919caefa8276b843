// The BIP 38 tool on a regression-test wallet: the passphrase alphabet and
// the encrypt tab's refusals, encrypting a wallet key and decrypting it back
// to the same key and address (compressed and fixture->uncompressed), a wrong
// passphrase that keeps the earlier result, importing a decrypted key, and
// the decrypted key kept by one dialog only: gone after an import, after
// Clear (from the edits' undo history too) and with the closed dialog, which
// deletes itself; and no copy of the key's hex given back to the heap unwiped
// by the decryption.
#include "qt/bip38tooldialog.h"

#include "qt/qvalidatedlineedit.h"
#include "script/base58.h"
#include "script/standard.h"
#include "test/qt/util/keytools_fixture.h"
#include "test/qt/util/mnemonics.h"
#include "test/qt/util/undo.h"
#include "util/utilstrencodings.h"
#include "wallet/bip38.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <malloc.h>

// While a needle is set, every block given back through operator delete is
// searched for it first: a secret found there was left in freed memory.
namespace
{
std::atomic<const char*> freedNeedle{nullptr};
std::atomic<bool> fNeedleFreed{false};

void SearchFreed(void* p) noexcept
{
    const char* needle = freedNeedle.load();
    if (!p || !needle) return;
    if (memmem(p, malloc_usable_size(p), needle, strlen(needle))) fNeedleFreed = true;
}
} // namespace

// Every scalar form that pairs with the operator delete below allocates
// with malloc too (libraries use the nothrow form), so that each block is
// freed the way it was allocated.
void* operator new(std::size_t n)
{
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept
{
    SearchFreed(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    SearchFreed(p);
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    SearchFreed(p);
    std::free(p);
}

namespace
{
using Dialog = Bip38ToolDialog;

const QString RED = "QLabel { color: red; }";
const QString GREEN = "QLabel { color: green; }";
const QString NOT_VALID = "Data Not Valid. Please try again.";

template <typename T> T* Get(Dialog& d, const char* name)
{
    T* widget = d.findChild<T*>(name);
    if (!widget) qFatal("no widget %s", name);
    return widget;
}
QLineEdit* Edit(Dialog& d, const char* name) { return Get<QLineEdit>(d, name); }
QString Status(Dialog& d, const char* name) { return Get<QLabel>(d, name)->text(); }

QString Address(const CKey& key)
{
    return QString::fromStdString(CGorvaneAddress(key.GetPubKey().GetID()).ToString());
}
QString Hex(const CKey& key) { return QString::fromStdString(BytesToHex(key.begin(), key.end())); }

QString Encrypt(Dialog& d, const QString& address, const QString& passphrase)
{
    Edit(d, "addressIn_ENC")->setText(address);
    Edit(d, "passphraseIn_ENC")->setText(passphrase);
    Get<QPushButton>(d, "encryptKeyButton_ENC")->click();
    return Edit(d, "encryptedKeyOut_ENC")->text();
}

void Decrypt(Dialog& d, const QString& encrypted, const QString& passphrase)
{
    Edit(d, "encryptedKeyIn_DEC")->setText(encrypted);
    Edit(d, "passphraseIn_DEC")->setText(passphrase);
    Get<QPushButton>(d, "decryptKeyButton_DEC")->click();
}

QString Import(Dialog& d)
{
    Get<QPushButton>(d, "importAddressButton_DEC")->click();
    return Status(d, "statusLabel_DEC");
}
} // namespace

class Bip38ToolDialogTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyToolsFixture> fixture;

    // The encrypted text of a key outside the wallet.
    static QString Encrypted(const CKey& key, const char* passphrase)
    {
        const CKeyingMaterial vchSecret(key.begin(), key.end());
        return QString::fromStdString(Bip38Encrypt(Address(key).toStdString(), SecureString(passphrase), vchSecret,
                                                   key.IsCompressed()));
    }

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

    // On each tab the fields start at one x.
    void fieldsLinedUpOnEachTab()
    {
        Dialog d;
        const struct
        {
            const char* tab;
            std::vector<const char*> fields;
        } tabs[] = {
            {"tabBip38Encrypt", {"addressIn_ENC", "passphraseIn_ENC", "encryptedKeyOut_ENC"}},
            {"tabBip38Decrypt", {"encryptedKeyIn_DEC", "passphraseIn_DEC", "decryptedKeyOut_DEC", "addressOut_DEC"}}};
        for (const auto& t : tabs) {
            QWidget* tab = Get<QWidget>(d, t.tab);
            Get<QTabWidget>(d, "tabWidget")->setCurrentWidget(tab);
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            QCoreApplication::processEvents();
            QStringList starts;
            QSet<int> xs;
            for (const char* name : t.fields) {
                const int x = Edit(d, name)->mapTo(tab, QPoint()).x();
                starts << QString("%1 at %2").arg(name).arg(x);
                xs.insert(x);
            }
            QVERIFY2(xs.size() == 1, qPrintable(starts.join(", ")));
        }
    }

    void passphraseAlphabet()
    {
        QString printable;
        for (char c = 0x21; c <= 0x7e; c++)
            printable += QChar(c);
        QString sorted = passphraseAllowedChars;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, printable);

        const QList<QPair<QString, QChar>> cases = {
            {QString(), QChar()},
            {passphraseAllowedChars, QChar()},
            {"pass word", ' '},
            {QString::fromUtf8("caf\xc3\xa9!"), QChar(0xe9)},
            {"tab\there", '\t'},
        };
        for (const auto& c : cases) {
            QChar offending;
            QCOMPARE(isValidPassphrase(c.first, offending), c.second.isNull());
            QCOMPARE(offending, c.second);
        }
    }

    void encryptRefusals_data()
    {
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("marked");
        const QString own = Address(fixture->key);
        // The offending character is named, a blank or a control character
        // by a word or its code.
        const QString allowed = " is not valid Allowed: 0-9,a-z,A-Z," + QString("\"@!#$%&'()*+,-./:;<=>?`{|}~^_[]\\");
        QTest::newRow("space") << "my pass" << own << "The entered passphrase is invalid. space" + allowed << false;
        QTest::newRow("accented letter") << QString::fromUtf8("caf\xc3\xa9") << own
                                         << QString::fromUtf8("The entered passphrase is invalid. \xc3\xa9") + allowed
                                         << false;
        QTest::newRow("tab") << "tab\there" << own << "The entered passphrase is invalid. U+0009" + allowed << false;
        QTest::newRow("not an address") << "p" << QString("KLQ0")
                                        << QString("The entered address is invalid. Please check the address and try again.")
                                        << false;
        QTest::newRow("script address")
            << "p" << QString::fromStdString(CGorvaneAddress(CScriptID(PayToKeyHashScript(fixture->key.GetPubKey()))).ToString())
            << QString("The entered address does not refer to a key. Please check the address and try again.") << true;
        QTest::newRow("key the wallet lacks") << "p" << Address(FixedKey(10))
                                              << QString("Private key for the entered address is not available.")
                                              << false;
    }
    void encryptRefusals()
    {
        QFETCH(QString, passphrase);
        QFETCH(QString, address);
        QFETCH(QString, status);
        QFETCH(bool, marked);
        Dialog d;
        d.setModel(fixture->model.get());
        QCOMPARE(Encrypt(d, address, passphrase), QString());
        QCOMPARE(Status(d, "statusLabel_ENC"), status);
        QCOMPARE(Get<QLabel>(d, "statusLabel_ENC")->styleSheet(), RED);
        QCOMPARE(Edit(d, "addressIn_ENC")->styleSheet().contains("#FF8080"), marked);
        QVERIFY(Edit(d, "passphraseIn_ENC")->text().isEmpty());
    }

    void encryptThenDecrypt_data()
    {
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<QString>("passphrase");
        QTest::newRow("compressed") << true << "Secret\"@1~";
        QTest::newRow("fixture->uncompressed, empty passphrase") << false << QString();
    }
    void encryptThenDecrypt()
    {
        QFETCH(bool, compressed);
        QFETCH(QString, passphrase);
        const CKey& key = compressed ? fixture->key : fixture->uncompressed;
        Dialog d;
        d.setModel(fixture->model.get());
        const QString encrypted = Encrypt(d, Address(key), passphrase);
        QCOMPARE(encrypted.size(), 58);
        QVERIFY(encrypted.startsWith("6P"));
        QVERIFY(Status(d, "statusLabel_ENC").isEmpty());
        QVERIFY(Edit(d, "passphraseIn_ENC")->text().isEmpty());

        // The passphrase check is the encrypt tab's only: a space decrypts.
        Decrypt(d, encrypted, passphrase);
        QCOMPARE(Edit(d, "addressOut_DEC")->text(), Address(key));
        QCOMPARE(Edit(d, "decryptedKeyOut_DEC")->text(), Hex(key));
        QVERIFY(Edit(d, "passphraseIn_DEC")->text().isEmpty());

        Decrypt(d, encrypted, passphrase + "x");
        QCOMPARE(Status(d, "statusLabel_DEC"), QString("Failed to decrypt. Please check the key and passphrase and try again."));
        QCOMPARE(Get<QLabel>(d, "statusLabel_DEC")->styleSheet(), RED);
        QCOMPARE(Edit(d, "addressOut_DEC")->text(), Address(key));
        QCOMPARE(Edit(d, "decryptedKeyOut_DEC")->text(), Hex(key));
    }

    void importAddsTheKeyOnce()
    {
        const CKey key = FixedKey(11, false);
        const CKeyID keyID = key.GetPubKey().GetID();
        const QString encrypted = Encrypted(key, "with space");
        Dialog d;
        d.setModel(fixture->model.get());
        QCOMPARE(Import(d), NOT_VALID);

        Decrypt(d, encrypted, "with space");
        QCOMPARE(Edit(d, "addressOut_DEC")->text(), Address(key));
        QCOMPARE(Import(d), QString("Successfully Added Private Key To Wallet"));
        QCOMPARE(Get<QLabel>(d, "statusLabel_DEC")->styleSheet(), GREEN);
        QVERIFY(fixture->wallet->HaveKey(keyID));
        {
            LOCK(fixture->wallet->cs_wallet);
            QCOMPARE(fixture->wallet->mapAddressBook[keyID].purpose, std::string("receive"));
            QCOMPARE(fixture->wallet->mapKeyMetadata[keyID].nCreateTime, int64_t(1));
        }
        // The key went with the import; the field that showed it is empty.
        QVERIFY(Edit(d, "decryptedKeyOut_DEC")->text().isEmpty());
        QCOMPARE(Import(d), NOT_VALID);

        // A key the wallet holds is not imported again.
        Decrypt(d, encrypted, "with space");
        QCOMPARE(Import(d), QString("Key Already Held By Wallet"));
    }

    void clearWipesTheKey()
    {
        const CKey key = FixedKey(12);
        Dialog d;
        d.setModel(fixture->model.get());
        Decrypt(d, Encrypted(key, "p"), "p");
        QCOMPARE(Edit(d, "decryptedKeyOut_DEC")->text(), Hex(key));
        QTest::keyClicks(Edit(d, "passphraseIn_DEC"), "typed secret");
        Get<QPushButton>(d, "clearButton_DEC")->click();
        for (const char* name : {"encryptedKeyIn_DEC", "passphraseIn_DEC", "decryptedKeyOut_DEC"})
            QVERIFY(Edit(d, name)->text().isEmpty());
        // Both were overwritten before they were emptied: undo brings back
        // neither the key's hex nor the typed passphrase.
        QVERIFY(!AfterUndo(Edit(d, "decryptedKeyOut_DEC")).contains(Hex(key)));
        QVERIFY(!AfterUndo(Edit(d, "passphraseIn_DEC")).contains("typed secret"));
        // The address stays; the key behind it does not.
        QCOMPARE(Edit(d, "addressOut_DEC")->text(), Address(key));
        QCOMPARE(Import(d), NOT_VALID);
        QVERIFY(!fixture->wallet->HaveKey(key.GetPubKey().GetID()));
    }

    // Decrypting leaves the key's hex only in the field that shows it: no
    // copy of it on the way is freed without being wiped.
    void decryptLeavesNoHexInFreedMemory()
    {
        const CKey key = FixedKey(14);
        const QString encrypted = Encrypted(key, "p");
        const std::string needle = Hex(key).toStdString();
        Dialog d;
        Edit(d, "encryptedKeyIn_DEC")->setText(encrypted);
        Edit(d, "passphraseIn_DEC")->setText("p");
        fNeedleFreed = false;
        freedNeedle = needle.c_str();
        Get<QPushButton>(d, "decryptKeyButton_DEC")->click();
        freedNeedle = nullptr;
        QCOMPARE(Edit(d, "decryptedKeyOut_DEC")->text(), Hex(key));
        QVERIFY(!fNeedleFreed);
    }

    void closingDeletesTheToolAndItsKey()
    {
        const CKey key = FixedKey(13);
        QPointer<Dialog> first = new Dialog;
        first->setModel(fixture->model.get());
        first->selectEncryptTab(true);
        QCOMPARE(Get<QTabWidget>(*first, "tabWidget")->currentIndex(), 0);
        first->selectDecryptTab(false);
        Decrypt(*first, Encrypted(key, "p"), "p");
        Edit(*first, "passphraseIn_ENC")->setText("typed");
        Edit(*first, "passphraseIn_DEC")->setText("typed");
        first->close();
        QVERIFY(first);
        for (const char* name : {"passphraseIn_ENC", "passphraseIn_DEC", "decryptedKeyOut_DEC"})
            QVERIFY(Edit(*first, name)->text().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);

        // A new tool knows nothing of the old one's key, even when told its
        // address.
        Dialog second;
        second.setModel(fixture->model.get());
        for (const char* name : {"addressIn_ENC", "passphraseIn_ENC", "encryptedKeyOut_ENC", "encryptedKeyIn_DEC",
                                 "passphraseIn_DEC", "decryptedKeyOut_DEC", "addressOut_DEC"})
            QVERIFY(Edit(second, name)->text().isEmpty());
        Edit(second, "addressOut_DEC")->setText(Address(key));
        QCOMPARE(Import(second), NOT_VALID);
        QVERIFY(!fixture->wallet->HaveKey(key.GetPubKey().GetID()));
    }
};

QTEST_MAIN(Bip38ToolDialogTests)
#include <bip38tooldialog_tests.moc> // generated by moc
