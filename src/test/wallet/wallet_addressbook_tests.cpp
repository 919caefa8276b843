// Tests of what the wallet owns of a transaction (inputs, debits, credits,
// change) and of the address book with its purposes, signals and
// destination data, on a file-backed wallet in the in-memory and the on-disk
// database environment and on a wallet without a file.
#include "consensus/chainparams.h"
#include "script/base58.h"
#include "test/util/script_keys.h"
#include "test/util/wallet_setup.h"
#include "wallet/ismine.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

namespace {

// Changes the address book and destination data, then checks the result in three places: the
// wallet's maps, the records in its file, and the signals it sent. The fixture listens to
// AddressBookChanged and appends a Notice per signal, so tests can check count and order; the file
// is read through separate read-only handles. These tests run on both database kinds, while the
// plain tests use a wallet without a file. The last test asks what the wallet owns of a
// transaction with a spendable, a watched and a foreign output.
struct Notice {
    CTxDestination dest;
    std::string label;
    bool fMine;
    std::string purpose;
    ChangeType status;
};

class WalletAddressBookTest : public WalletFileTest
{
protected:
    void SetUp() override
    {
        WalletFileTest::SetUp();
        wallet.reset(new CWallet(WALLET_FILE));
        // The listener is connected before the test makes a change, so vNotices[0] belongs to the
        // first one.
        wallet->AddressBookChanged.connect([this](CWallet*, const CTxDestination& dest, const std::string& label,
                                                  bool fMine, const std::string& purpose, ChangeType status) {
            vNotices.push_back({dest, label, fMine, purpose, status});
        });
    }
    // The stored value of a record with a string key part.
    static bool ReadRecord(const std::string& strType, const std::string& strAddress, std::string& strValue)
    {
        // A handle of its own reads what is stored, independent of the wallet's maps.
        CWalletDB walletdb(WALLET_FILE, "r");
        return walletdb.Read(std::make_pair(strType, strAddress), strValue);
    }
    static bool ReadDestData(const std::string& strAddress, const std::string& strKey, std::string& strValue)
    {
        CWalletDB walletdb(WALLET_FILE, "r");
        // The record key is nested, the type first and then the pair of address and data key, so
        // one address can have several values.
        return walletdb.Read(std::make_pair(std::string("destdata"), std::make_pair(strAddress, strKey)), strValue);
    }

    std::vector<Notice> vNotices;
};

INSTANTIATE_TEST_SUITE_P(Env, WalletAddressBookTest, ::testing::Values(WalletDbKind::MOCK, WalletDbKind::DISK),
                         WalletDbKindName);

} // namespace

TEST_P(WalletAddressBookTest, LabelsAndPurposes)
{
    const CKey key = FixedKey(1);
    {
        // The key goes in before the first label, which is why the notices for this address report
        // it as the wallet's own.
        LOCK(wallet->cs_wallet);
        ASSERT_TRUE(wallet->AddKey(key));
    }
    const CTxDestination dest = key.GetPubKey().GetID();
    const std::string strAddress = CGorvaneAddress(dest).ToString();

    // No purpose: "unknown" in memory, no record; the notice says new.
    ASSERT_TRUE(wallet->SetAddressBook(dest, "label", ""));
    EXPECT_EQ(wallet->mapAddressBook.at(dest).purpose, "unknown");
    std::string strValue;
    EXPECT_FALSE(ReadRecord("purpose", strAddress, strValue));
    ASSERT_TRUE(ReadRecord("name", strAddress, strValue));
    EXPECT_EQ(strValue, "label");
    ASSERT_EQ(vNotices.size(), 1u);
    // The signal passes on the purpose as given, not the "unknown" kept in memory.
    EXPECT_EQ(vNotices[0].purpose, "");
    EXPECT_EQ(vNotices[0].status, CT_NEW);
    EXPECT_TRUE(vNotices[0].fMine);

    // A second call for the same destination renames the entry, and the purpose now gets its
    // record.
    ASSERT_TRUE(wallet->SetAddressBook(dest, "renamed", "receive"));
    ASSERT_EQ(vNotices.size(), 2u);
    EXPECT_EQ(vNotices[1].status, CT_UPDATED);
    EXPECT_EQ(vNotices[1].label, "renamed");
    ASSERT_TRUE(ReadRecord("purpose", strAddress, strValue));
    EXPECT_EQ(strValue, "receive");

    // Removal erases the destination data first and says deleted.
    {
        LOCK(wallet->cs_wallet);
        ASSERT_TRUE(wallet->StoreDestinationData(dest, "rr0", "request"));
    }
    // Proves the record was there, so that its absence after the removal means something.
    ASSERT_TRUE(ReadDestData(strAddress, "rr0", strValue));
    ASSERT_TRUE(wallet->RemoveAddressBookEntry(dest));
    EXPECT_FALSE(wallet->mapAddressBook.count(dest));
    EXPECT_FALSE(ReadDestData(strAddress, "rr0", strValue));
    EXPECT_FALSE(ReadRecord("name", strAddress, strValue));
    EXPECT_FALSE(ReadRecord("purpose", strAddress, strValue));
    ASSERT_EQ(vNotices.size(), 3u);
    EXPECT_EQ(vNotices[2].status, CT_DELETED);
    // A deletion carries neither the old label "renamed" nor the old purpose.
    EXPECT_EQ(vNotices[2].label, "");
    EXPECT_EQ(vNotices[2].purpose, "");

    // A stranger's address is not the wallet's.
    ASSERT_TRUE(wallet->SetAddressBook(FixedKey(2).GetPubKey().GetID(), "them", "send"));
    EXPECT_FALSE(vNotices.back().fMine);
}

TEST_P(WalletAddressBookTest, DestinationData)
{
    const CTxDestination dest = FixedKey(1).GetPubKey().GetID();
    const std::string strAddress = CGorvaneAddress(dest).ToString();
    LOCK(wallet->cs_wallet);
    ASSERT_TRUE(wallet->StoreDestinationData(dest, "k", "first"));
    // A second value replaces the first in memory as in the file.
    ASSERT_TRUE(wallet->StoreDestinationData(dest, "k", "second"));
    std::string strValue;
    ASSERT_TRUE(wallet->GetDestData(dest, "k", &strValue));
    EXPECT_EQ(strValue, "second");
    ASSERT_TRUE(ReadDestData(strAddress, "k", strValue));
    EXPECT_EQ(strValue, "second");
    // A null pointer asks only whether the value exists.
    EXPECT_TRUE(wallet->GetDestData(dest, "k", nullptr));

    // The loader's hook keeps a value it already has.
    ASSERT_TRUE(wallet->LoadDestData(dest, "k", "loaded"));
    ASSERT_TRUE(wallet->GetDestData(dest, "k", &strValue));
    EXPECT_EQ(strValue, "second");

    const unsigned int nBefore = nWalletDBUpdateCount;
    EXPECT_FALSE(wallet->EraseDestinationData(dest, "absent"));
    // The counter of database updates stands still, so erasing an absent key does not touch the
    // file.
    EXPECT_EQ(nWalletDBUpdateCount, nBefore);
    ASSERT_TRUE(wallet->EraseDestinationData(dest, "k"));
    EXPECT_FALSE(wallet->GetDestData(dest, "k", &strValue));
    EXPECT_FALSE(ReadDestData(strAddress, "k", strValue));
    EXPECT_FALSE(wallet->GetDestData(FixedKey(5).GetPubKey().GetID(), "k", &strValue));
    // Asking about an unknown destination must not create an entry for it in the book.
    EXPECT_FALSE(wallet->mapAddressBook.count(FixedKey(5).GetPubKey().GetID()));

    // Without an address there is nothing to file the record under, so the call is refused.
    EXPECT_FALSE(wallet->StoreDestinationData(CNoDestination(), "k", "v"));
}

TEST(WalletAddressBookMemoryTest, WalletWithoutFile)
{
    CWallet wallet;
    const CTxDestination dest = FixedKey(1).GetPubKey().GetID();
    // The book changes in memory; the two book operations say false.
    EXPECT_FALSE(wallet.SetAddressBook(dest, "l", "send"));
    EXPECT_EQ(wallet.mapAddressBook.at(dest).name, "l");
    LOCK(wallet.cs_wallet);
    // Unlike the book operations, storing and erasing destination data report success without a
    // file.
    EXPECT_TRUE(wallet.StoreDestinationData(dest, "k", "v"));
    EXPECT_TRUE(wallet.EraseDestinationData(dest, "k"));
    EXPECT_FALSE(wallet.RemoveAddressBookEntry(dest));
    EXPECT_FALSE(wallet.mapAddressBook.count(dest));
}

TEST(WalletOwnershipTest, InputsDebitsCreditsAndChange)
{
    SelectNetwork(CBaseChainParams::REGTEST); // for the money range
    CWallet wallet;
    const CKey mine = FixedKey(1), watched = FixedKey(2), stranger = FixedKey(3);
    LOCK(wallet.cs_wallet);
    ASSERT_TRUE(wallet.AddKey(mine));
    // The wallet knows this script but not its key, so the output can be watched and not spent.
    ASSERT_TRUE(wallet.AddWatchOnly(PayToKeyHashScript(watched.GetPubKey())));

    CMutableTransaction mtx;
    // The values 100, 200 and 300 differ, so a result taken from the wrong output shows in the
    // number.
    mtx.vout.push_back(CTxOut(100, PayToKeyHashScript(mine.GetPubKey())));
    mtx.vout.push_back(CTxOut(200, PayToKeyHashScript(watched.GetPubKey())));
    mtx.vout.push_back(CTxOut(300, PayToKeyHashScript(stranger.GetPubKey())));
    const CWalletTx wtx(&wallet, CTransaction(mtx));
    // An input names only the hash and index of what it spends, so the wallet must hold this
    // transaction to find the amount and the owner.
    wallet.mapWallet[wtx.GetHash()] = wtx;

    struct Case {
        COutPoint prevout;
        IsMineType mine;
        CAmount debitSpendable, debitWatch, debitAll;
    };
    // A debit is the value of the output being spent, counted only if its kind of ownership is in
    // the filter. Output 1 is watch-only: 0 for spendable, 200 for watch-only and 200 for both
    // together.
    const Case cases[] = {
        {COutPoint(wtx.GetHash(), 0), MINE_SPENDABLE, 100, 0, 100},
        {COutPoint(wtx.GetHash(), 1), MINE_WATCH_ONLY, 0, 200, 200},
        {COutPoint(wtx.GetHash(), 2), MINE_NONE, 0, 0, 0},
        {COutPoint(wtx.GetHash(), 3), MINE_NONE, 0, 0, 0}, // past the outputs
        {COutPoint(uint256(5), 0), MINE_NONE, 0, 0, 0},     // not in the wallet
    };
    for (const Case& c : cases) {
        const CTxIn txin(c.prevout);
        EXPECT_EQ(wallet.IsMine(txin), c.mine) << c.prevout.n;
        EXPECT_EQ(wallet.GetDebit(txin, MINE_SPENDABLE), c.debitSpendable) << c.prevout.n;
        EXPECT_EQ(wallet.GetDebit(txin, MINE_WATCH_ONLY), c.debitWatch) << c.prevout.n;
        EXPECT_EQ(wallet.GetDebit(txin, MINE_ALL), c.debitAll) << c.prevout.n;
    }

    // A credit is judged from the output itself, with no lookup of an earlier transaction.
    EXPECT_EQ(wallet.GetCredit(wtx.vout[0], MINE_SPENDABLE), 100);
    EXPECT_EQ(wallet.GetCredit(wtx.vout[1], MINE_SPENDABLE), 0);
    EXPECT_EQ(wallet.GetCredit(wtx.vout[1], MINE_ALL), 200);
    // A value outside the money range throws and is not counted as zero.
    EXPECT_THROW(wallet.GetCredit(CTxOut(-1, wtx.vout[0].scriptPubKey), MINE_ALL), std::runtime_error);

    // Change: the wallet's outputs without an address-book entry.
    EXPECT_TRUE(wallet.IsChange(wtx.vout[0]));
    // Watch-only outputs count as change as well.
    EXPECT_TRUE(wallet.IsChange(wtx.vout[1]));
    EXPECT_FALSE(wallet.IsChange(wtx.vout[2]));
    // The entry's existence decides, even with an empty label and no purpose. The return value is
    // false for want of a file and is not checked.
    wallet.SetAddressBook(mine.GetPubKey().GetID(), "", "");
    EXPECT_FALSE(wallet.IsChange(wtx.vout[0]));
    // A multisignature output of the wallet has no single address.
    const CScript multisig = BuildMultisigScript(1, {mine.GetPubKey()});
    // It counts as change even though the address of its only key is in the book by now.
    EXPECT_TRUE(wallet.IsChange(CTxOut(1, multisig)));
}
