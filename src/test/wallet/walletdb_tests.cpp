// The records of "wallet.dat": the byte layout of every record kind and which
// writes count as changes; add-only keys; the list records; the stored forms
// of wallet transactions and accounting entries; account listings and the
// renumbering of order positions.
#include "consensus/chain.h"
#include "script/script.h"
#include "test/util/walletdb_setup.h"
#include "util/hash.h"
#include "wallet/crypter.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Compressed form, 33 bytes in all: 02 and 32 bytes of 11. Serialized, it gains the length byte 21
// (33), which is why the "defaultkey" value below reads "21" + PK_HEX.
const std::string PK_HEX = "02" + std::string(64, '1');
const CPubKey PK(HexToBytes(PK_HEX));
// Three bytes are no usable private key. The tests treat it as opaque data, stored as its length
// 03 followed by 300102.
const CPrivKey PRIV{0x30, 0x01, 0x02};

// Serializes a value with the disk type and returns the bytes as hex. Pairs and records are their
// members' bytes in sequence, so an expected key or value can be put together with +; int64_t(5),
// for example, gives 0500000000000000.
template <typename T>
std::string Hex(const T& value)
{
    CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    ss << value;
    return BytesToHex(ss.begin(), ss.end());
}

// Hex of a string in its stored form. It stands in the expected records at the same places where
// others use Hex of a std::string.
std::string S(const std::string& str) { return HexString(str); }

// Stored key to stored value, both as hex, so that a whole file can be compared with ==.
typedef std::map<std::string, std::string> RecordMap;

// gtest constructs a new fixture for each test and parameter, so the environment exists before the
// test body opens its first database and outlives the handles declared in the body.
class WalletDbTest : public ::testing::TestWithParam<WalletDbKind>
{
protected:
    WalletDbEnvironment environment{GetParam()};

    // The records of a file but its "version".
    static RecordMap Records(const std::string& strName)
    {
        // The "version" record is taken out so that expectations list just what a test wrote.
        // EveryRecordKindHasItsLayout checks that record by itself.
        RecordMap mapRecords = ReadRawRecords(strName);
        mapRecords.erase(S("version"));
        return mapRecords;
    }
};

// Every TEST_P of this fixture runs twice, once per environment kind, so an expectation has to
// hold for both.
INSTANTIATE_TEST_SUITE_P(Env, WalletDbTest, ::testing::Values(WalletDbKind::MOCK, WalletDbKind::DISK),
                         WalletDbKindName);

// A wallet transaction with every stored field set.
CWalletTx FullWalletTx()
{
    CMutableTransaction mtx;
    mtx.vin.push_back(CTxIn(uint256(std::string(64, 'a')), 1, CScript() << OP_1));
    mtx.vout.push_back(CTxOut(5, CScript() << OP_1));
    // No wallet is attached: the record holds no trace of the pointer, and a transaction read back
    // has a null one.
    CWalletTx wtx(nullptr, CTransaction(mtx));
    wtx.hashBlock = uint256(std::string(64, 'b'));
    wtx.vMerkleBranch = {uint256(std::string(64, 'c'))};
    wtx.nIndex = 2;
    wtx.mapValue["comment"] = "hi";
    wtx.vOrderForm = {{"a", "b"}};
    wtx.fTimeReceivedIsTxTime = 1;
    // Four different bytes make the byte order visible: the record holds them as 04030201.
    wtx.nTimeReceived = 0x01020304;
    wtx.nTimeSmart = 99;
    wtx.fFromMe = true;
    wtx.strFromAccount = "acct";
    wtx.nOrderPos = 7;
    return wtx;
}

// The order position is left at its default of -1, meaning none, and the entry number is chosen by
// the caller's write. The account name ends up in the record's key, the other strings in its
// value.
CAccountingEntry Entry(const std::string& strAccount, CAmount nAmount, int64_t nTime = 0)
{
    CAccountingEntry entry;
    entry.strAccount = strAccount;
    entry.nAmount = nAmount;
    entry.nTime = nTime;
    entry.strOtherAccount = "other";
    entry.strComment = "note";
    return entry;
}

} // namespace

// Runs one write function per case in a file of its own and compares the complete set of records,
// so a missing record, a wrong byte and an unexpected extra record all fail. It also measures how
// far the write moves nWalletDBUpdateCount.
TEST_P(WalletDbTest, EveryRecordKindHasItsLayout)
{
    const CWalletTx wtx = FullWalletTx();
    // In stored order: transaction, block hash, one branch hash, index 2, an empty vector of
    // earlier transactions, then a map of four. The map holds "comment" and three fields added for
    // storage, sorted by key: "fromaccount", "n" (the order position) and "timesmart". One order
    // form pair, the two time fields, fFromMe and a last flag byte follow.
    const std::string strTxValue = Hex(static_cast<const CTransaction&>(wtx)) + Hex(wtx.hashBlock) + "01" +
                                   Hex(wtx.vMerkleBranch[0]) + "02000000" + "00" + "04" + S("comment") + S("hi") +
                                   S("fromaccount") + S("acct") + S("n") + S("7") + S("timesmart") + S("99") + "01" +
                                   S("a") + S("b") + "01000000" + "04030201" + "01" + "00";
    // The check hash in a "key" value covers the raw public key bytes followed by the raw private
    // key bytes, without the length prefixes that the record itself has.
    std::vector<unsigned char> vchKeyAndPriv(PK.begin(), PK.end());
    vchKeyAndPriv.insert(vchKeyAndPriv.end(), PRIV.begin(), PRIV.end());
    const std::string strCheckHash = Hex(DoubleSha256(vchKeyAndPriv));
    // The fields not set here keep their defaults and are still part of the expected value, for
    // example a8610000, which is 25000 in little-endian order. Changing a default breaks the
    // "mkey" case.
    CMasterKey masterKey;
    masterKey.vchEncryptedKey = {1, 2};
    masterKey.vchSalt = {3};
    // The first byte decides the length of a public key, and 5 is no valid prefix. The key
    // therefore counts as empty and is stored as the single length byte 00.
    CPubKey pubkeyInvalid(PK);
    *const_cast<unsigned char*>(pubkeyInvalid.begin()) = 5;
    CKeyPool keypool(PK);
    keypool.nTime = 77;
    const uint160 scriptId(std::string(40, 'd'));
    const CScript script = CScript() << OP_1;
    CAccount account;
    account.vchPubKey = PK;
    const CAccountingEntry entry = Entry("acct", -5, 1000);
    const uint256 hashBlock(std::string(64, 'e'));

    // One write and its effect on the file. nCounted is the growth of nWalletDBUpdateCount, which
    // is not the number of records: "key" and "multisend" store two records each and count once,
    // while "acentry", "acc" and "minversion" count zero.
    struct Case {
        const char* pszName;
        std::function<bool(CWalletDB&)> write;
        RecordMap mapExpected;
        unsigned int nCounted;
    };
    // Integers are little-endian: c0c62d00 is the version 3000000, 48ee0000 is 61000 and 2c010000
    // is 300. Lists have one record per element with a 32-bit index in the key, so the second
    // "multisend" element is found under 01000000.
    const std::vector<Case> vCases = {
        {"name", [](CWalletDB& db) { return db.WriteName("addr", "label"); }, {{S("name") + S("addr"), S("label")}}, 1},
        {"purpose", [](CWalletDB& db) { return db.WritePurpose("addr", "send"); },
         {{S("purpose") + S("addr"), S("send")}}, 1},
        {"destdata", [](CWalletDB& db) { return db.WriteDestData("addr", "k", "v"); },
         {{S("destdata") + S("addr") + S("k"), S("v")}}, 1},
        {"tx", [&](CWalletDB& db) { return db.WriteTx(wtx.GetHash(), wtx); },
         {{S("tx") + Hex(wtx.GetHash()), strTxValue}}, 1},
        {"acentry", [&](CWalletDB& db) { return db.WriteAccountingEntry(3, entry); },
         {{S("acentry") + S("acct") + "0300000000000000",
           "c0c62d00" + Hex(int64_t(-5)) + Hex(int64_t(1000)) + S("other") + S("note")}},
         0},
        {"acc", [&](CWalletDB& db) { return db.WriteAccount("a", account); },
         {{S("acc") + S("a"), "c0c62d00" + Hex(PK)}}, 0},
        {"key", [](CWalletDB& db) { return db.WriteKey(PK, PRIV, CKeyMetadata(1234)); },
         {{S("keymeta") + Hex(PK), "01000000" + Hex(int64_t(1234))}, {S("key") + Hex(PK), "03300102" + strCheckHash}},
         1},
        {"ckey", [](CWalletDB& db) { return db.WriteCryptedKey(PK, {0xaa, 0xbb}, CKeyMetadata(5)); },
         {{S("keymeta") + Hex(PK), "01000000" + Hex(int64_t(5))}, {S("ckey") + Hex(PK), "02aabb"}}, 1},
        {"mkey", [&](CWalletDB& db) { return db.WriteMasterKey(1, masterKey); },
         {{S("mkey") + "01000000", "020102" "0103" "00000000" "a8610000" "00"}}, 1},
        {"defaultkey", [](CWalletDB& db) { return db.WriteDefaultKey(PK); }, {{S("defaultkey"), "21" + PK_HEX}}, 1},
        {"invalid defaultkey", [&](CWalletDB& db) { return db.WriteDefaultKey(pubkeyInvalid); },
         {{S("defaultkey"), "00"}}, 1},
        {"pool", [&](CWalletDB& db) { return db.WritePool(5, keypool); },
         {{S("pool") + Hex(int64_t(5)), "c0c62d00" + Hex(int64_t(77)) + Hex(PK)}}, 1},
        {"cscript", [&](CWalletDB& db) { return db.WriteCScript(scriptId, script); },
         {{S("cscript") + std::string(40, 'd'), "0151"}}, 1},
        {"watchs", [&](CWalletDB& db) { return db.WriteWatchOnly(script); }, {{S("watchs") + "0151", "31"}}, 1},
        {"multisig", [&](CWalletDB& db) { return db.WriteMultiSig(script); }, {{S("multisig") + "0151", "31"}}, 1},
        {"minversion", [](CWalletDB& db) { return db.WriteMinVersion(61000); }, {{S("minversion"), "48ee0000"}}, 0},
        {"orderposnext", [](CWalletDB& db) { return db.WriteOrderPosNext(9); },
         {{S("orderposnext"), Hex(int64_t(9))}}, 1},
        {"bestblock", [&](CWalletDB& db) { return db.WriteBestBlock(CBlockLocator({hashBlock})); },
         {{S("bestblock"), "c0c62d00" "01" + Hex(hashBlock)}}, 1},
        {"stakeSplitThreshold", [](CWalletDB& db) { return db.WriteStakeSplitThreshold(2000); },
         {{S("stakeSplitThreshold"), "d007000000000000"}}, 1},
        {"multisend", [](CWalletDB& db) { return db.WriteMultiSend({{"addr", 10}, {"b", 20}}); },
         {{S("multisend") + "00000000", S("addr") + "0a000000"}, {S("multisend") + "01000000", S("b") + "14000000"}},
         1},
        {"msettingsv2", [](CWalletDB& db) { return db.WriteMSettings(true, false, 300); },
         {{S("msettingsv2"), "0100" "2c010000"}}, 1},
        {"mdisabled", [](CWalletDB& db) { return db.WriteMSDisabledAddress({"x", "y"}); },
         {{S("mdisabled") + "00000000", S("x")}, {S("mdisabled") + "01000000", S("y")}}, 1},
        {"autocombinesettings", [](CWalletDB& db) { return db.WriteAutoCombineSettings(true, 50); },
         {{S("autocombinesettings"), "01" + Hex(int64_t(50))}}, 1},
    };
    int nFile = 0;
    for (const Case& test : vCases) {
        SCOPED_TRACE(test.pszName);
        // A file per case (w0.dat, w1.dat and so on) keeps the records of one case out of the
        // comparison of the next.
        const std::string strName = "w" + std::to_string(nFile++) + ".dat";
        {
            CWalletDB db(strName, "cr+");
            // Taken after the file is opened, so that whatever opening does to the counter stays
            // out of the difference.
            const unsigned int nBefore = nWalletDBUpdateCount;
            EXPECT_TRUE(test.write(db));
            EXPECT_EQ(nWalletDBUpdateCount - nBefore, test.nCounted);
        }
        EXPECT_EQ(Records(strName), test.mapExpected);
        // Creating the file has stored its version. at() throws if the record is absent, which
        // gtest reports as a failure.
        EXPECT_EQ(ReadRawRecords(strName).at(S("version")), "c0c62d00");
    }
}

// Writes through the typed functions and reads back through their counterparts, or through the
// generic Read where the test spells out the key itself.
TEST_P(WalletDbTest, ReadersReturnWhatWasWritten)
{
    CWalletDB db("wallet.dat", "cr+");
    CKeyPool keypool(PK);
    keypool.nTime = 77;
    ASSERT_TRUE(db.WritePool(5, keypool));
    CKeyPool keypoolRead;
    ASSERT_TRUE(db.ReadPool(5, keypoolRead));
    EXPECT_EQ(keypoolRead.nTime, 77);
    EXPECT_EQ(keypoolRead.vchPubKey, PK);
    EXPECT_FALSE(db.ReadPool(6, keypoolRead));

    CAccount account;
    account.vchPubKey = PK;
    ASSERT_TRUE(db.WriteAccount("a", account));
    CAccount accountRead;
    ASSERT_TRUE(db.ReadAccount("a", accountRead));
    EXPECT_EQ(accountRead.vchPubKey, PK);
    // A failed read leaves an invalid key.
    EXPECT_FALSE(db.ReadAccount("b", accountRead));
    // accountRead still held PK from reading "a", so an invalid key here means that the failed
    // read reset the object instead of leaving the old account in it.
    EXPECT_FALSE(accountRead.vchPubKey.IsValid());

    const CBlockLocator locator({uint256(std::string(64, 'e')), uint256(std::string(64, 'f'))});
    ASSERT_TRUE(db.WriteBestBlock(locator));
    CBlockLocator locatorRead;
    ASSERT_TRUE(db.ReadBestBlock(locatorRead));
    EXPECT_EQ(locatorRead.vHashes, locator.vHashes);

    // A "key" value also reads without its check hash.
    ASSERT_TRUE(db.WriteKey(PK, PRIV, CKeyMetadata(1)));
    std::pair<CPrivKey, uint256> keyValue;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("key"), PK), keyValue));
    EXPECT_EQ(keyValue.first, PRIV);
    CKeyMetadata meta;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("keymeta"), PK), meta));
    EXPECT_EQ(meta.nVersion, 1);
    EXPECT_EQ(meta.nCreateTime, 1);
    // Overwrites the value with the bare private key. Reading a pair then runs out of bytes at the
    // 32-byte hash and fails, while reading just the private key succeeds. A loader that accepts
    // both forms has to try them separately.
    ASSERT_TRUE(db.Write(std::make_pair(std::string("key"), PK), PRIV));
    EXPECT_FALSE(db.Read(std::make_pair(std::string("key"), PK), keyValue));
    CPrivKey privRead;
    EXPECT_TRUE(db.Read(std::make_pair(std::string("key"), PK), privRead));
    EXPECT_EQ(privRead, PRIV);
}

// Follows one public key through its plain and encrypted records. The steps build on each other:
// each starts from the records the previous one left behind.
TEST_P(WalletDbTest, KeysAreAddOnly)
{
    CWalletDB db("wallet.dat", "cr+");
    // Metadata already there: no key is written.
    ASSERT_TRUE(db.Write(std::make_pair(std::string("keymeta"), PK), CKeyMetadata(9)));
    // WriteKey gives up at the existing "keymeta" record, before it gets to the key itself.
    EXPECT_FALSE(db.WriteKey(PK, PRIV, CKeyMetadata(1)));
    EXPECT_FALSE(db.Exists(std::make_pair(std::string("key"), PK)));

    // An encrypted key replaces the metadata and drops the plain forms...
    ASSERT_TRUE(db.Write(std::make_pair(std::string("key"), PK), PRIV));
    // Both plain forms are planted with the generic Write, because WriteKey would refuse while
    // "keymeta" exists.
    ASSERT_TRUE(db.Write(std::make_pair(std::string("wkey"), PK), PRIV));
    EXPECT_TRUE(db.WriteCryptedKey(PK, {1}, CKeyMetadata(2)));
    EXPECT_FALSE(db.Exists(std::make_pair(std::string("key"), PK)));
    EXPECT_FALSE(db.Exists(std::make_pair(std::string("wkey"), PK)));

    // ...but is itself add-only; the metadata is replaced before that fails.
    ASSERT_TRUE(db.Write(std::make_pair(std::string("key"), PK), PRIV));
    // Fails because "ckey" already exists from the step before. By then the metadata has changed
    // from 2 to 3, so a false result does not mean that the file is untouched unless the caller
    // aborts a surrounding transaction.
    EXPECT_FALSE(db.WriteCryptedKey(PK, {2}, CKeyMetadata(3)));
    CKeyMetadata meta;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("keymeta"), PK), meta));
    EXPECT_EQ(meta.nCreateTime, 3);
    std::vector<unsigned char> vchSecret;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("ckey"), PK), vchSecret));
    EXPECT_EQ(vchSecret, std::vector<unsigned char>{1});
    // The plain record goes away only once the encrypted one has been stored. A refused write thus
    // leaves the plain key in place.
    EXPECT_TRUE(db.Exists(std::make_pair(std::string("key"), PK)));
}

// Erasing counts through the indexes 0 to size - 1 of the list it is given. A caller that passes a
// list shorter than the stored one leaves the tail behind.
TEST_P(WalletDbTest, ListRecordsEraseByTheGivenListsLength)
{
    {
        CWalletDB db("wallet.dat", "cr+");
        ASSERT_TRUE(db.WriteMultiSend({{"a", 1}, {"b", 2}, {"c", 3}}));
        ASSERT_TRUE(db.WriteMSDisabledAddress({"x", "y"}));
        // Only the indexes of the given list go, whatever their elements.
        EXPECT_TRUE(db.EraseMultiSend({{"zzz", 0}, {"zzz", 0}}));
        // An empty list erases nothing, yet each of the two calls still adds one to the counter.
        const unsigned int nBefore = nWalletDBUpdateCount;
        EXPECT_TRUE(db.EraseMultiSend({}));
        EXPECT_TRUE(db.EraseMSDisabledAddress({}));
        EXPECT_EQ(nWalletDBUpdateCount - nBefore, 2u);
        // Absent indexes count as erased.
        EXPECT_TRUE(db.EraseMSDisabledAddress({"x", "y", "z"}));
    }
    // Of the three "multisend" records the indexes 0 and 1 are gone although their elements never
    // matched; index 2 with "c" remains. Both "mdisabled" records are gone.
    EXPECT_EQ(Records("wallet.dat"), (RecordMap{{S("multisend") + "02000000", S("c") + "03000000"}}));
}

// Several members of a wallet transaction have no place of their own in the record and travel as
// text in mapValue. The test checks both directions and that the helper keys do not stay in the
// map.
TEST_P(WalletDbTest, WalletTransactionStoresItsFieldsInTheValueMap)
{
    CWalletDB db("wallet.dat", "cr+");
    CWalletTx wtx = FullWalletTx();
    // Reserved keys a caller put in are dropped after the write.
    wtx.mapValue["version"] = "1";
    wtx.mapValue["spent"] = "1";
    // A cached result that is not stored; it must be false in the object read back.
    wtx.fDebitCached = true;
    ASSERT_TRUE(db.WriteTx(wtx.GetHash(), wtx));
    // The write also takes its own helper keys "fromaccount", "n" and "timesmart" out of the
    // caller's map again.
    EXPECT_EQ(wtx.mapValue, (std::map<std::string, std::string>{{"comment", "hi"}}));

    CWalletTx wtxRead;
    ASSERT_TRUE(db.Read(std::make_pair(std::string("tx"), wtx.GetHash()), wtxRead));
    EXPECT_EQ(wtxRead.GetHash(), wtx.GetHash());
    EXPECT_EQ(wtxRead.hashBlock, wtx.hashBlock);
    EXPECT_EQ(wtxRead.vMerkleBranch, wtx.vMerkleBranch);
    EXPECT_EQ(wtxRead.nIndex, 2);
    EXPECT_EQ(wtxRead.mapValue, wtx.mapValue);
    EXPECT_EQ(wtxRead.vOrderForm, wtx.vOrderForm);
    EXPECT_EQ(wtxRead.fTimeReceivedIsTxTime, 1u);
    EXPECT_EQ(wtxRead.nTimeReceived, 0x01020304u);
    EXPECT_EQ(wtxRead.nTimeSmart, 99u);
    EXPECT_TRUE(wtxRead.fFromMe);
    EXPECT_EQ(wtxRead.strFromAccount, "acct");
    EXPECT_EQ(wtxRead.nOrderPos, 7);
    EXPECT_FALSE(wtxRead.fDebitCached);
    EXPECT_EQ(wtxRead.pwallet, nullptr);

    // Without order position and smart time only "fromaccount" is added;
    // stored "version" and "spent" do not come back.
    CWalletTx wtxPlain(nullptr, CTransaction(CMutableTransaction()));
    wtxPlain.mapValue["to"] = "x";
    const auto key = std::make_pair(std::string("tx"), wtxPlain.GetHash());
    ASSERT_TRUE(db.WriteTx(wtxPlain.GetHash(), wtxPlain));
    std::map<std::string, std::string> mapStored{{"fromaccount", ""}, {"to", "x"}};
    // The serialized map starts with its element count, here 2, so an additional "n" or
    // "timesmart" would change that byte and the search would fail. "fromaccount" is stored even
    // when it is empty.
    EXPECT_NE(ReadRawRecords("wallet.dat").at(Hex(key)).find(Hex(mapStored)), std::string::npos);
    mapStored["version"] = "3";
    mapStored["spent"] = "1";
    mapStored["n"] = "-5";
    wtxPlain.mapValue = mapStored;
    // Builds the value by hand in the stored order, since WriteTx would not store chosen values
    // for the reserved keys.
    CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    // The cast selects the base class's serialization, which gives just the leading part of the
    // record: transaction, block hash, branch and index.
    static_cast<const CChainLinkedTx&>(wtxPlain).Serialize(ss, SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    ss << std::vector<CChainLinkedTx>() << mapStored << wtxPlain.vOrderForm << uint32_t(0) << uint32_t(5) << false
       << true;
    ASSERT_TRUE(db.Write(key, RawBytes(ss.data(), ss.size())));
    ASSERT_TRUE(db.Read(key, wtxRead));
    EXPECT_EQ(wtxRead.mapValue, (std::map<std::string, std::string>{{"to", "x"}}));
    EXPECT_EQ(wtxRead.nOrderPos, -5);
    // wtxRead still held 99 from the first read. A record without "timesmart" has to set it back
    // to 0.
    EXPECT_EQ(wtxRead.nTimeSmart, 0u);
    EXPECT_EQ(wtxRead.nTimeReceived, 5u);
}

// An accounting entry has no field for its order position or value map. They are appended to the
// comment behind a 0x00 byte, and the reader splits them off again.
TEST_P(WalletDbTest, AccountingEntryCarriesItsMapInTheComment)
{
    CWalletDB db("wallet.dat", "cr+");
    const auto key = std::make_pair(std::string("acentry"), std::make_pair(std::string("a"), uint64_t(1)));
    // Everything ahead of the comment: version, amount, time and other account. The entry's own
    // account is in the key.
    const std::string strHead = "c0c62d00" + Hex(int64_t(-5)) + Hex(int64_t(0)) + S("other");
    struct Case {
        const char* pszName;
        std::function<void(CAccountingEntry&)> set;
        std::string strStoredComment;
    };
    // The first map case is "note", 0x00, one element, length 1, "n", length 1, "7": 10 bytes. The
    // explicit length keeps the constructor from stopping at the 0x00, and "7" is a separate
    // literal because \x017 would be read as one escape. Without position and map no 0x00 is
    // added.
    const std::vector<Case> vCases = {
        {"plain", [](CAccountingEntry&) {}, "note"},
        {"order position", [](CAccountingEntry& e) { e.nOrderPos = 7; }, std::string("note\0\x01\x01n\x01" "7", 10)},
        {"value map", [](CAccountingEntry& e) { e.mapValue["x"] = "y"; }, std::string("note\0\x01\x01x\x01y", 10)},
        // The text after a 0x00 in the comment could not be told from a map.
        {"comment with 0x00", [](CAccountingEntry& e) { e.strComment = std::string("no\0te", 5); }, "no"},
    };
    for (const Case& test : vCases) {
        SCOPED_TRACE(test.pszName);
        CAccountingEntry entry = Entry("a", -5);
        test.set(entry);
        // Copied before the write, to show afterwards that the "n" added for storage does not stay
        // in the caller's map.
        const std::map<std::string, std::string> mapValue = entry.mapValue;
        ASSERT_TRUE(db.WriteAccountingEntry(1, entry));
        EXPECT_EQ(ReadRawRecords("wallet.dat").at(Hex(key)), strHead + Hex(test.strStoredComment));
        CAccountingEntry entryRead;
        ASSERT_TRUE(db.Read(key, entryRead));
        // Compared with the entry as it is after the write. In the last case this holds because
        // the write also cuts the caller's comment to "no".
        EXPECT_EQ(entryRead.strComment, entry.strComment);
        EXPECT_EQ(entryRead.mapValue, mapValue);
        EXPECT_EQ(entryRead.nOrderPos, entry.nOrderPos);
        EXPECT_EQ(entry.mapValue, mapValue);
    }

    // Bytes after the map survive a read and a write unchanged.
    const std::string strStored = std::string("text\0\x01\x01n\x01" "3", 10) + "\xde\xad";
    CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    // The version is the one a new write stores, so the rewritten record can match this one byte
    // for byte.
    ss << int32_t(3000000) << int64_t(-5) << int64_t(0) << std::string("other") << strStored;
    ASSERT_TRUE(db.Write(key, RawBytes(ss.data(), ss.size())));
    const std::string strBefore = ReadRawRecords("wallet.dat").at(Hex(key));
    CAccountingEntry entryRead;
    ASSERT_TRUE(db.Read(key, entryRead));
    EXPECT_EQ(entryRead.strComment, "text");
    EXPECT_EQ(entryRead.nOrderPos, 3);
    EXPECT_TRUE(entryRead.mapValue.empty());
    // The two bytes behind the map are kept in vchExtra and appended again by the next write, so
    // data this code does not understand is not lost.
    EXPECT_EQ(entryRead.vchExtra, (std::vector<char>{'\xde', '\xad'}));
    ASSERT_TRUE(db.WriteAccountingEntry(1, entryRead));
    EXPECT_EQ(ReadRawRecords("wallet.dat").at(Hex(key)), strBefore);

    // Strings the reader would refuse are not written.
    CAccountingEntry entryLong = Entry("a", 1);
    entryLong.strComment = std::string(MAX_ACCOUNTING_STRING, 'c');
    EXPECT_TRUE(db.WriteAccountingEntry(2, entryLong));
    // Position 0 is a real position, unlike -1, so a map is appended. The comment alone just
    // fitted the limit; together with the map it exceeds it, and the write is refused.
    entryLong.nOrderPos = 0;
    EXPECT_FALSE(db.WriteAccountingEntry(3, entryLong));
    entryLong = Entry("a", 1);
    entryLong.strOtherAccount = std::string(MAX_ACCOUNTING_STRING + 1, 'o');
    EXPECT_FALSE(db.WriteAccountingEntry(4, entryLong));
}

TEST_P(WalletDbTest, AccountListingStopsAtAnotherAccount)
{
    CWalletDB db("wallet.dat", "cr+");
    std::list<CAccountingEntry> entries;
    db.ListAccountCreditDebit("*", entries);
    EXPECT_TRUE(entries.empty());

    // New entries take the numbers 1, 2, 3, 4.
    nAccountingEntryCounter = 0;
    ASSERT_TRUE(db.WriteAccountingEntry(Entry("a", 1)));
    ASSERT_TRUE(db.WriteAccountingEntry(Entry("ab", 10)));
    ASSERT_TRUE(db.WriteAccountingEntry(Entry("", 100)));
    ASSERT_TRUE(db.WriteAccountingEntry(Entry("b", 1000)));
    EXPECT_EQ(nAccountingEntryCounter, 4u);
    // Entry numbers are little-endian in the key: 256 sorts before 2.
    ASSERT_TRUE(db.WriteAccountingEntry(256, Entry("a", 2)));
    ASSERT_TRUE(db.WriteAccountingEntry(2, Entry("a", 4)));
    // A type name of the same length that sorts directly after "acentry". The listing of "*" runs
    // up to this record and has to stop there.
    db.Write(std::make_pair(std::string("acentrz"), std::string()), 0);

    struct Case {
        const char* pszAccount;
        std::vector<CAmount> vAmounts;
    };
    const std::vector<Case> vCases = {
        {"a", {2, 1, 4}},
        {"ab", {10}},
        {"", {100}},
        {"c", {}},
        // Names order by length first.
        {"*", {100, 2, 1, 4, 1000, 10}},
    };
    for (const Case& test : vCases) {
        SCOPED_TRACE(test.pszAccount);
        std::list<CAccountingEntry> listed;
        db.ListAccountCreditDebit(test.pszAccount, listed);
        std::vector<CAmount> vAmounts;
        CAmount nSum = 0;
        for (const CAccountingEntry& entry : listed) {
            vAmounts.push_back(entry.nAmount);
            nSum += entry.nAmount;
        }
        // Three amounts occur only in the case of account "a". Number and account are not in the
        // value, so this checks that the listing fills them in from the key.
        if (test.vAmounts.size() == 3) {
            EXPECT_EQ(listed.front().nEntryNumber, 256u);
            EXPECT_EQ(listed.front().strAccount, "a");
        }
        EXPECT_EQ(vAmounts, test.vAmounts);
        // The sum has to agree with the listing for the same argument, "*" included: 100 + 2 + 1 +
        // 4 + 1000 + 10 = 1117.
        EXPECT_EQ(db.SumAccountEntries(test.pszAccount), nSum);
    }
}

namespace {

// One transaction or accounting entry before and after renumbering. An nPos of -1 means that it
// has no position yet; fWritten tells whether its record is expected to be written.
struct RenumberItem {
    bool fTx;
    int64_t nPos;
    int64_t nTime;
    int64_t nPosAfter;
    bool fWritten;
};

} // namespace

// Transactions and entries share one sequence of positions. The test checks the new positions in
// memory and in the file, and that items whose position stays the same are not written.
TEST_P(WalletDbTest, RenumberingGivesPositionsInTimeOrder)
{
    struct Case {
        const char* pszName;
        std::vector<RenumberItem> vItems;
        int64_t nNextAfter;
    };
    // In "one inserted" the transaction of time 10 keeps 0, the entry of time 15 gets 1 and the
    // transaction of time 20 moves from 1 to 2, so the next free position is 3. With no items the
    // next position 0 is still stored.
    const std::vector<Case> vCases = {
        {"no positions", {{true, -1, 10, 0, true}, {true, -1, 20, 1, true}, {true, -1, 30, 2, true}}, 3},
        {"one inserted", {{true, 0, 10, 0, false}, {false, -1, 15, 1, true}, {true, 1, 20, 2, true}}, 3},
        {"first inserted", {{false, -1, 5, 0, true}, {true, 0, 10, 1, true}, {true, 1, 20, 2, true}}, 3},
        {"nothing", {}, 0},
    };
    int nFile = 0;
    for (const Case& test : vCases) {
        SCOPED_TRACE(test.pszName);
        const std::string strName = "r" + std::to_string(nFile++) + ".dat";
        CWallet wallet(strName);
        CWalletDB db(strName, "cr+");
        std::vector<uint256> vTxids;
        for (size_t i = 0; i < test.vItems.size(); i++) {
            const RenumberItem& item = test.vItems[i];
            if (item.fTx) {
                CMutableTransaction mtx;
                // The lock time is the only difference between these otherwise empty transactions.
                // Without it they would share one hash and overwrite each other in mapWallet.
                mtx.nLockTime = static_cast<uint32_t>(i);
                CWalletTx wtx(&wallet, CTransaction(mtx));
                wtx.nOrderPos = item.nPos;
                wtx.nTimeReceived = static_cast<uint32_t>(item.nTime);
                vTxids.push_back(wtx.GetHash());
                // Put into memory only. A "tx" record found in the file later can therefore only
                // come from the renumbering.
                wallet.mapWallet[wtx.GetHash()] = wtx;
            } else {
                CAccountingEntry entry = Entry("", 1, item.nTime);
                entry.nOrderPos = item.nPos;
                ASSERT_TRUE(db.WriteAccountingEntry(100 + i, entry));
                // A filler that keeps vTxids aligned with the indexes of vItems.
                vTxids.push_back(uint256());
            }
        }
        // A named account's entry is not renumbered.
        ASSERT_TRUE(db.WriteAccountingEntry(1, Entry("named", 1, 1)));
        const RecordMap mapBefore = Records(strName);
        ASSERT_EQ(db.RenumberTransactionOrder(&wallet), WALLET_LOAD_OK);
        EXPECT_EQ(wallet.nNextOrderPos, test.nNextAfter);
        // Starts at a value no case expects, so a read that left it alone would show.
        int64_t nNextStored = -1;
        ASSERT_TRUE(db.Read(std::string("orderposnext"), nNextStored));
        EXPECT_EQ(nNextStored, test.nNextAfter);

        const RecordMap mapAfter = Records(strName);
        for (size_t i = 0; i < test.vItems.size(); i++) {
            const RenumberItem& item = test.vItems[i];
            if (item.fTx) {
                EXPECT_EQ(wallet.mapWallet[vTxids[i]].nOrderPos, item.nPosAfter) << i;
                EXPECT_EQ(mapAfter.count(S("tx") + Hex(vTxids[i])), item.fWritten ? 1u : 0u) << i;
            } else {
                const auto key = std::make_pair(std::string("acentry"), std::make_pair(std::string(), uint64_t(100 + i)));
                CAccountingEntry entry;
                ASSERT_TRUE(db.Read(key, entry));
                EXPECT_EQ(entry.nOrderPos, item.nPosAfter) << i;
                // Entries were in the file before, so a write shows as a changed value rather than
                // as a new record.
                EXPECT_EQ(mapBefore.at(Hex(key)) != mapAfter.at(Hex(key)), item.fWritten) << i;
            }
        }
        std::list<CAccountingEntry> named;
        db.ListAccountCreditDebit("named", named);
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named.front().nOrderPos, -1);
    }
}
