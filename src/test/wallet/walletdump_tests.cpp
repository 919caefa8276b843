// The wallet dump file: label and time encodings, the order and forms of the
// key lines, the file's rights and a write that fails midway, the import of
// hand-written lines, and the key commands through the dispatcher.
#include "wallet/walletdump.h"

#include "chain/main.h"
#include "rpc/rpcserver.h"
#include "script/base58.h"
#include "script/script.h"
#include "script/standard.h"
#include "test/util/rpc_call.h"
#include "test/util/script_keys.h"
#include "test/util/test_wallet.h"
#include "test/util/wallet_chain_setup.h"
#include "test/util/wallet_rpc_setup.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "wallet/rpcwallet.h"
#include "wallet/wallet.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file, so a caller
// that must tell the two apart has to check existence itself. Binary mode keeps the bytes as they
// are on disk.
std::string ReadWholeFile(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    std::ostringstream ss;
    ss << file.rdbuf();
    return ss.str();
}

// An empty line inside the text stays as an empty element, while the newline that ends the text
// adds none: "a\n\nb\n" gives the three elements "a", "" and "b". The line counts of the dump test
// rest on this.
std::vector<std::string> Lines(const std::string& str)
{
    std::vector<std::string> vLines;
    std::istringstream stream(str);
    for (std::string line; std::getline(stream, line);) vLines.push_back(line);
    return vLines;
}

// The encoded secret comes back as a SecureString, so its characters are copied by pointer and
// length into a std::string that the tests can join with other text.
std::string SecretText(const CKey& key)
{
    const SecureString str = CGorvaneSecret(key).ToString();
    return std::string(str.data(), str.size());
}

std::string AddressOf(const CKey& key)
{
    return CGorvaneAddress(key.GetPubKey().GetID()).ToString();
}

} // namespace

TEST(DumpStringTest, EncodesTheBytesThatWouldSplitALine)
{
    struct Case {
        std::string strPlain, strEncoded;
    };
    // These pairs hold in both directions. Bytes up to the space, the "%" itself and bytes from
    // 0x80 up become "%" and two lowercase hex digits; 0x7f stays as it is. The pair with the zero
    // byte gives its length of 2, since a string built from the bare literal would end at that
    // zero.
    const Case cases[] = {
        {"", ""},
        {"plain-text_1", "plain-text_1"},
        {"a b", "a%20b"},
        {"100%", "100%25"},
        {"\t\n", "%09%0a"},
        {std::string("\x00\x01", 2), "%00%01"},
        {"\x80\xff\xc3\xa9", "%80%ff%c3%a9"},
        {"\x7f~!", "\x7f~!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDumpString(c.strPlain), c.strEncoded);
        EXPECT_EQ(DecodeDumpString(c.strEncoded), c.strPlain) << c.strEncoded;
    }
    // A "%" among the last two characters is kept; digits of either case.
    const Case decoded[] = {{"%", "%"}, {"%4", "%4"}, {"ab%4", "ab%4"}, {"xA%", "x%41%"}, {"JJ", "%4A%4a"}};
    // These forms are only decoded, because encoding the plain text gives another spelling: "JJ"
    // encodes to itself, yet "%4A%4a" must still read as "JJ". In "x%41%" the first "%" has two
    // digits after it and becomes "A", and the last has none and stays.
    for (const Case& c : decoded) EXPECT_EQ(DecodeDumpString(c.strEncoded), c.strPlain) << c.strEncoded;
}

TEST(DumpTimeTest, FormatsAndParsesUtc)
{
    struct Case {
        int64_t nTime;
        std::string strText;
    };
    // The last time, 4102444800, is above 2147483647, so the row fails if either direction passes
    // through a signed 32-bit number.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1, "1970-01-01T00:00:01Z"},
        {1700000000, "2023-11-14T22:13:20Z"},
        {4102444800, "2100-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDumpTime(c.nTime), c.strText);
        EXPECT_EQ(ParseDumpTime(c.strText), c.nTime) << c.strText;
    }
    // A text that does not parse gives 0, which is also the true value of 1970-01-01T00:00:00Z, so
    // a caller cannot tell the two apart by the result. The bad texts include a space in place of
    // the "T" and a month 13.
    for (const char* psz : {"", "garbage", "2023-11-14 22:13:20", "2023-13-14T22:13:20Z", "label=x"})
        EXPECT_EQ(ParseDumpTime(psz), 0) << psz;
}

class WalletDumpTest : public WalletChainDiskTest
{
protected:
    void SetUp() override
    {
        WalletChainDiskTest::SetUp();
        strDir = GetDataDirectory(true).string();
    }

    // Stores the creation time in mapKeyMetadata first and then adds the key, both under one hold
    // of the wallet lock. The ASSERT in this helper returns from the helper only; the calling test
    // records the failure but runs on.
    void AddKeyAt(const CKey& k, int64_t nTime)
    {
        LOCK(wallet->cs_wallet);
        wallet->mapKeyMetadata[k.GetPubKey().GetID()] = CKeyMetadata(nTime);
        ASSERT_TRUE(wallet->AddKeyWithPubKey(k, k.GetPubKey()));
    }

    // Takes cs_main before cs_wallet, the same order as Import below. The chain lock is needed as
    // well as the wallet's because the dump's header describes the chain's tip.
    DumpResult Dump(const std::string& strPath)
    {
        LOCK2(cs_main, wallet->cs_wallet);
        return WriteWalletDump(*wallet, strPath);
    }

    // The target is a parameter so that a test can import into a second wallet, not just the
    // fixture's own. nTimeLimit is the start time reported when no imported key is older; its
    // default, 2000000000, lies in 2033, later than the key times in these tests, so the earliest
    // imported key decides nTimeBegin.
    DumpImportResult Import(CWallet& target, const std::string& strText, int64_t nTimeLimit = 2000000000)
    {
        std::istringstream stream(strText);
        LOCK2(cs_main, target.cs_wallet);
        return ImportWalletDump(target, stream, static_cast<int64_t>(strText.size()), nTimeLimit);
    }

    std::string strDir;
};

TEST_F(WalletDumpTest, KeyLinesInOrderWithTheirForms)
{
    // Keys 1 and 2 share a time: they follow their ids as 160-bit numbers.
    const CKey keyLate = FixedKey(1), keyA = FixedKey(2), keyB = FixedKey(3);
    AddKeyAt(key, 10);
    AddKeyAt(keyLate, 3000);
    AddKeyAt(keyA, 2000);
    AddKeyAt(keyB, 2000);
    wallet->SetAddressBook(keyLate.GetPubKey().GetID(), "a b%\t\xc3\xa9", "send");
    // An address-book entry with an empty name is not the same as no entry: keyA is expected as
    // "label=", while keyB, which gets no entry, is expected as "change=1".
    wallet->SetAddressBook(keyA.GetPubKey().GetID(), "", "receive");
    // The clock is fixed before the pool is filled, so the pool keys get the time 5000, which
    // prints as 01:23:20. That is later than the 3000 of keyLate, so their lines follow the four
    // keys added by hand. The "Created on" line shows the same time.
    SetMockedTime(5000);
    {
        LOCK(wallet->cs_wallet);
        ASSERT_TRUE(wallet->TopUpKeyPool(1));
    }
    // The pool's size is read from the wallet and not assumed to be the number asked for, and the
    // line count and the import count below are both worked out from it.
    std::set<CKeyID> setPool;
    wallet->GetAllReserveKeys(setPool);
    ASSERT_FALSE(setPool.empty());

    const std::string strPath = strDir + "/dump.txt";
    ASSERT_EQ(Dump(strPath), DumpResult::OK);
    const std::vector<std::string> vLines = Lines(ReadWholeFile(strPath));
    // Four header lines, an empty line, the four keys added above, one line for each pool key,
    // then an empty line and the end marker. With two pool keys that makes 13 lines: the added
    // keys at indexes 5 to 8 and the pool keys at 9 and 10.
    ASSERT_EQ(vLines.size(), 4 + 1 + 4 + setPool.size() + 2);
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // line is left unchecked.
    EXPECT_EQ(vLines[0].rfind("# Wallet dump created by KLQCOIN ", 0), 0u);
    EXPECT_EQ(vLines[1], "# * Created on 1970-01-01T01:23:20Z");
    EXPECT_EQ(vLines[2].rfind("# * Best block at time of backup was " + std::to_string(chainActive.Height()) + " (" + chainActive.Tip()->GetBlockHash().ToString() + "),", 0), 0u);
    EXPECT_EQ(vLines[3], "#   mined on " + FormatDumpTime(chainActive.Tip()->nTime));
    EXPECT_EQ(vLines[4], "");
    EXPECT_EQ(vLines[vLines.size() - 2], "");
    EXPECT_EQ(vLines.back(), "# End of dump");

    // keyA and keyB have the same time, so which of them comes first depends on their ids. The
    // expected order is computed with the id's own Compare instead of being written down.
    const bool fAFirst = keyA.GetPubKey().GetID().Compare(keyB.GetPubKey().GetID()) < 0;
    const CKey& keyFirst = fAFirst ? keyA : keyB;
    const CKey& keySecond = fAFirst ? keyB : keyA;
    auto line = [](const CKey& k, const std::string& strTime, const std::string& strMiddle) {
        return SecretText(k) + " " + strTime + " " + strMiddle + " # addr=" + AddressOf(k);
    };
    // Recognises keyA by its address in memory, which works because keyFirst, keySecond and this
    // parameter are all references. If any of them became a copy, both keys would be expected as
    // "change=1".
    auto form = [&](const CKey& k) { return &k == &keyA ? std::string("label=") : std::string("change=1"); };
    // The times are seconds since 1970: 10 prints as 00:00:10, 2000 as 00:33:20 and 3000 as
    // 00:50:00.
    EXPECT_EQ(vLines[5], line(key, "1970-01-01T00:00:10Z", "change=1"));
    EXPECT_EQ(vLines[6], line(keyFirst, "1970-01-01T00:33:20Z", form(keyFirst)));
    EXPECT_EQ(vLines[7], line(keySecond, "1970-01-01T00:33:20Z", form(keySecond)));
    EXPECT_EQ(vLines[8], line(keyLate, "1970-01-01T00:50:00Z", "label=a%20b%25%09%c3%a9"));
    // Only the time and the reserve mark are compared for pool keys; their secrets and their order
    // among themselves are left open.
    for (size_t i = 9; i < 9 + setPool.size(); i++) {
        EXPECT_NE(vLines[i].find(" 1970-01-01T01:23:20Z reserve=1 # addr="), std::string::npos) << vLines[i];
    }

    // Read back into a wallet of its own: the same keys, labels and times.
    { CWalletDB create("other.dat", "cr+"); }
    CWallet other("other.dat");
    const DumpImportResult imported = Import(other, ReadWholeFile(strPath));
    EXPECT_FALSE(imported.fSomeFailed);
    EXPECT_EQ(imported.nImported, static_cast<int>(4 + setPool.size()));
    // The earliest time among the imported lines, here that of the fixture's key, replaces the
    // much later default limit.
    EXPECT_EQ(imported.nTimeBegin, 10);
    LOCK(other.cs_wallet);
    for (const CKey& k : {key, keyLate, keyA, keyB}) EXPECT_TRUE(other.HaveKey(k.GetPubKey().GetID()));
    EXPECT_EQ(other.mapAddressBook[keyLate.GetPubKey().GetID()].name, "a b%\t\xc3\xa9");
    // An empty label in the dump still creates an entry on import. Absence is tested with count,
    // because operator[] on the map would insert the entry being looked for.
    EXPECT_EQ(other.mapAddressBook.count(keyA.GetPubKey().GetID()), 1u);
    EXPECT_EQ(other.mapAddressBook.count(key.GetPubKey().GetID()), 0u) << "change gets no entry";
    EXPECT_EQ(other.mapAddressBook.count(*setPool.begin()), 0u) << "nor a pool key";
    EXPECT_EQ(other.mapKeyMetadata[keyLate.GetPubKey().GetID()].nCreateTime, 3000);
}

TEST_F(WalletDumpTest, FileIsTheOwnersAloneAndAShortWriteFails)
{
    AddKeyAt(key, 10);
    const std::string strPath = strDir + "/dump.txt";
    {
        std::ofstream file(strPath);
        file << "an older file with a longer text than nothing\n";
    }
    // The old file is given a wider mode than the dump should have, so the 0600 checked below
    // cannot be left over from a file that was already private.
    chmod(strPath.c_str(), 0644);
    ASSERT_EQ(Dump(strPath), DumpResult::OK);
    struct stat st;
    ASSERT_EQ(stat(strPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadWholeFile(strPath).rfind("# Wallet dump created", 0), 0u) << "truncated, not appended to";

    EXPECT_EQ(Dump(strDir + "/missing/dump.txt"), DumpResult::CANNOT_OPEN);

    // The disk fills up after 100 bytes: the dump fails and leaves no file.
    struct rlimit limitOld;
    getrlimit(RLIMIT_FSIZE, &limitOld);
    // Only the soft limit is lowered. The hard limit keeps its old value, because a process
    // without privileges could not raise it again afterwards.
    const struct rlimit limitSmall = {100, limitOld.rlim_max};
    // By default, a write beyond the limit raises this signal and ends the process. With the
    // signal ignored, the write fails with an error that the dump can report.
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limitSmall);
    const DumpResult result = Dump(strDir + "/short.txt");
    // The limit applies to every file the process writes, so it is lifted right after the dump and
    // the result is checked only then.
    setrlimit(RLIMIT_FSIZE, &limitOld);
    EXPECT_EQ(result, DumpResult::WRITE_FAILED);
    EXPECT_FALSE(boost::filesystem::exists(strDir + "/short.txt"));
}

TEST_F(WalletDumpTest, DestinationIsReplacedOnlyWhenCompleteAndOnlyIfARegularFile)
{
    namespace fs = boost::filesystem;
    AddKeyAt(key, 10);
    // A failed write leaves an existing dump as it was, mode included, and
    // leaves no file of its own behind.
    const std::string strOld = strDir + "/old.txt";
    // The old text is longer than the 100-byte limit set below, so it has to be written before
    // that limit applies, and a cut or overwritten file could not compare equal to it.
    const std::string strOldText(300, 'x');
    std::ofstream(strOld) << strOldText;
    chmod(strOld.c_str(), 0644);
    struct rlimit limitOld;
    getrlimit(RLIMIT_FSIZE, &limitOld);
    const struct rlimit limitSmall = {100, limitOld.rlim_max};
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limitSmall);
    const DumpResult result = Dump(strOld);
    setrlimit(RLIMIT_FSIZE, &limitOld);
    EXPECT_EQ(result, DumpResult::WRITE_FAILED);
    EXPECT_EQ(ReadWholeFile(strOld), strOldText);
    struct stat st;
    ASSERT_EQ(stat(strOld.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    std::vector<std::string> vNames;
    // Other files may share the directory, so only names that begin with the destination's name
    // are collected. A leftover temporary such as "old.txt.tmp" would show up as a second element.
    for (const fs::directory_entry& entry : fs::directory_iterator(strDir))
        if (entry.path().filename().string().rfind("old.txt", 0) == 0) vNames.push_back(entry.path().filename().string());
    EXPECT_EQ(vNames, std::vector<std::string>{"old.txt"});

    // Existing names that are not regular files are refused untouched.
    fs::create_directories(strDir + "/adir");
    fs::create_directory_symlink(strDir + "/adir", strDir + "/dirlink");
    fs::create_symlink(strOld, strDir + "/filelink");
    for (const std::string strName : {"adir", "dirlink", "filelink"}) {
        SCOPED_TRACE(strName);
        EXPECT_EQ(Dump(strDir + "/" + strName), DumpResult::NOT_REGULAR);
        // symlink_status looks at the name itself and does not follow a link, so this checks that
        // the link is still there and not merely its target.
        EXPECT_TRUE(fs::exists(fs::symlink_status(strDir + "/" + strName)));
    }
    // Replacing the link with a finished dump would leave a regular file under this name, and
    // writing through it would change old.txt; this line and the next exclude both.
    EXPECT_TRUE(fs::is_symlink(strDir + "/filelink"));
    EXPECT_EQ(ReadWholeFile(strOld), strOldText);
    // The fault as found: a full device that was chmodded, then removed when
    // the write failed (a device node of one's own needs root).
    if (geteuid() == 0) {
        const std::string strDevice = strDir + "/full-device";
        ASSERT_EQ(mknod(strDevice.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
        // mknod applies the process's umask to the mode it is given, so the mode is set again here
        // to be exactly 0666 for the comparison below.
        ASSERT_EQ(chmod(strDevice.c_str(), 0666), 0);
        EXPECT_EQ(Dump(strDevice), DumpResult::NOT_REGULAR);
        ASSERT_EQ(lstat(strDevice.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0666u);
    }
}

TEST_F(WalletDumpTest, ImportReadsLabelsTimesAndOddLines)
{
    { CWalletDB create("other.dat", "cr+"); }
    CWallet other("other.dat");
    const CKey k1 = FixedKey(11), k2 = FixedKey(12), k3 = FixedKey(13), k4 = FixedKey(14), k5 = FixedKey(15);
    // On a key line the later of "label" and "change" decides: k1 has change and then a label and
    // gets an entry, k2 has them the other way round and gets none. Fields after the "#" are not
    // read, as k3 shows. The two lines without a valid key add nothing to the count of 5.
    const std::string strText = "# a comment\n"
                                "\n"
                                "not-a-key 2020-01-01T00:00:00Z label=x\n"
                                "onefield\n" +
                                SecretText(k1) + " 2020-01-01T00:00:00Z change=1 label=after%20change # addr=x\n" +
                                SecretText(k2) + " 2020-01-01T00:00:00Z label=before change=1\n" +
                                SecretText(k3) + " 2021-01-01T00:00:00Z reserve=1 # label=ignored\n" +
                                SecretText(k4) + " 2019-01-01T00:00:00Z  label=%4\n" +
                                SecretText(k5) + " 2022-01-01T00:00:00Z"; // no line end
    const DumpImportResult imported = Import(other, strText);
    EXPECT_EQ(imported.nImported, 5);
    // The earliest time belongs to k4, the fourth of the five keys, so the start is a minimum over
    // the lines and not the first line's time.
    EXPECT_EQ(imported.nTimeBegin, ParseDumpTime("2019-01-01T00:00:00Z"));
    {
        LOCK(other.cs_wallet);
        auto label = [&](const CKey& k) -> std::string {
            auto it = other.mapAddressBook.find(k.GetPubKey().GetID());
            return it == other.mapAddressBook.end() ? "<none>" : it->second.name;
        };
        EXPECT_EQ(label(k1), "after change");
        EXPECT_EQ(label(k2), "<none>");
        EXPECT_EQ(label(k3), "<none>");
        EXPECT_EQ(label(k4), "%4") << "two spaces give an empty field; the label still counts";
        EXPECT_EQ(label(k5), "") << "a line without a label field gets the empty label";
        EXPECT_EQ(other.mapKeyMetadata[k5.GetPubKey().GetID()].nCreateTime, ParseDumpTime("2022-01-01T00:00:00Z"));
    }

    // A held key is skipped and its time does not move the start; a time
    // that does not parse is 0.
    const CKey k6 = FixedKey(16);
    // The limit is 1234 here. k1 is already in the wallet, and k6 is new with an unreadable time,
    // which counts as 0, so the start drops to 0. In the next import nothing is new, and the limit
    // itself comes back.
    const DumpImportResult again =
        Import(other, SecretText(k1) + " 1990-01-01T00:00:00Z\n" + SecretText(k6) + " yesterday\n", 1234);
    EXPECT_EQ(again.nImported, 1);
    EXPECT_EQ(again.nTimeBegin, 0);
    const DumpImportResult held = Import(other, SecretText(k1) + " 1990-01-01T00:00:00Z\n", 1234);
    EXPECT_EQ(held.nImported, 0);
    EXPECT_EQ(held.nTimeBegin, 1234);
}

// The key commands through the dispatcher, on the loaded wallet.
class RPCDumpTest : public WalletDumpTest
{
protected:
    // The base fixture has to create the wallet before the commands can be pointed at it. TearDown
    // goes the other way: it detaches the commands first, so that they never refer to a wallet the
    // base has already torn down.
    void SetUp() override
    {
        WalletDumpTest::SetUp();
        LoadWalletForCommands(wallet.get());
    }
    void TearDown() override
    {
        LoadWalletForCommands(nullptr);
        WalletDumpTest::TearDown();
    }
};

TEST_F(RPCDumpTest, PrivateKeyExportAndItsErrors)
{
    const std::string strAddress = AddressOf(key);
    EXPECT_EQ(CallRPC("dumpprivkey", "[" + Quoted(strAddress) + "]").get_str(), SecretText(key));
    const std::string strScriptAddress = CGorvaneAddress(CScriptID(CScript() << OP_1)).ToString();
    const std::string strStranger = AddressOf(FixedKey(20));
    // Each row passes the check that stops the row before it: text that is no address, a valid
    // address of a script, and a key's address whose key this wallet does not hold.
    const RPCErrorCase cases[] = {
        {"[\"nonsense\"]", -5, "Invalid KLQ address"},
        {"[" + Quoted(strScriptAddress) + "]", -3, "Address does not refer to a key"},
        {"[" + Quoted(strStranger) + "]", -4, "Private key for address " + strStranger + " is not known"},
    };
    for (const RPCErrorCase& c : cases) {
        EXPECT_RPC_ERROR("dumpprivkey", c.strParams, c.nCode, c.strMessage);
        // Reuses the same parameters with a passphrase added. The substr drops the outer brackets,
        // so ["nonsense"] becomes ["nonsense", "pass"], and both commands must give the same code
        // and message.
        EXPECT_RPC_ERROR("bip38encrypt", "[" + c.strParams.substr(1, c.strParams.size() - 2) + ", \"pass\"]",
                         c.nCode, c.strMessage);
    }
    EXPECT_EQ(RPCUsageOf("dumpprivkey", "[]"), "dumpprivkey \"KLQaddress\"");
    EXPECT_RPC_ERROR("dumpwallet", "[" + Quoted(strDir + "/missing/dump.txt") + "]", -8, "Cannot open wallet dump file");
    EXPECT_RPC_ERROR("importwallet", "[" + Quoted(strDir + "/missing.txt") + "]", -8, "Cannot open wallet dump file");
    EXPECT_RPC_ERROR("dumpwallet", "[" + Quoted(strDir) + "]", -8,
                     "Cannot write wallet dump file: the destination exists and is not a regular file");
}

TEST_F(RPCDumpTest, ImportOfADirectoryIsRefusedWithoutARescan)
{
    node.Extend(3);
    { CWalletDB create("other.dat", "cr+"); }
    CWallet other("other.dat");
    LoadWalletForCommands(&other);
    // The wallet gets the key that the three new blocks pay, but without a rescan, so it holds no
    // transactions yet. A rescan started by the refused import would find those blocks and fail
    // the last check.
    ASSERT_TRUE(CallRPC("importprivkey", "[" + Quoted(SecretText(key)) + ", \"\", false]").isNull());
    ASSERT_TRUE(other.mapWallet.empty());
    boost::filesystem::create_directories(strDir + "/dumps");
    EXPECT_RPC_ERROR("importwallet", "[" + Quoted(strDir + "/dumps") + "]", -8, "Cannot open wallet dump file");
    EXPECT_TRUE(other.mapWallet.empty()) << "a rescan ran after the refused import";
    // The second wallet is local to the test, so the commands are pointed back at the fixture's
    // wallet before it is destroyed.
    LoadWalletForCommands(wallet.get());
}

TEST_F(RPCDumpTest, ImportsOfKeysAndWatchedAddresses)
{
    node.Extend(3);
    // A fresh wallet learns the chain's payee key and finds its coinbases.
    { CWalletDB create("other.dat", "cr+"); }
    CWallet other("other.dat");
    LoadWalletForCommands(&other);
    EXPECT_RPC_ERROR("importprivkey", "[\"nonsense\"]", -5, "Invalid private key encoding");
    EXPECT_TRUE(CallRPC("importprivkey", "[" + Quoted(SecretText(key)) + ", \"first\", false]").isNull());
    EXPECT_TRUE(other.mapWallet.empty()) << "no rescan asked";
    // A key imported this way comes with no creation time and is recorded with time 1, which also
    // moves the wallet's first key time back to 1.
    EXPECT_EQ(other.nFirstKeyTime, 1);
    EXPECT_EQ(other.mapKeyMetadata[key.GetPubKey().GetID()].nCreateTime, 1);
    // Held already: only the label changes (to the empty one when none).
    EXPECT_TRUE(CallRPC("importprivkey", "[" + Quoted(SecretText(key)) + "]").isNull());
    EXPECT_EQ(other.mapAddressBook[key.GetPubKey().GetID()].name, "");

    const CKey keyWatched = FixedKey(21);
    const std::string strWatched = AddressOf(keyWatched);
    EXPECT_RPC_ERROR("importaddress", "[\"nonsense\"]", -5, "Invalid KLQ address or script");
    // The wallet can already spend from this address, so it is refused as a watched one.
    EXPECT_RPC_ERROR("importaddress", "[" + Quoted(AddressOf(key)) + "]", -4,
                     "The wallet already contains the private key for this address or script");
    EXPECT_TRUE(CallRPC("importaddress", "[" + Quoted(strWatched) + ", \"watched\", false]").isNull());
    EXPECT_TRUE(other.IsWatchOnly(ScriptForDestination(keyWatched.GetPubKey().GetID())));
    EXPECT_EQ(other.mapAddressBook[keyWatched.GetPubKey().GetID()].name, "watched");
    const CScript scriptHex = CScript() << OP_1;
    // The script is given as hex instead of an address, with neither a label nor a rescan
    // argument, so the command falls back on its default and rescans.
    EXPECT_TRUE(CallRPC("importaddress", "[" + Quoted(BytesToHex(scriptHex.begin(), scriptHex.end())) + "]").isNull());
    EXPECT_TRUE(other.IsWatchOnly(scriptHex));
    // Its rescan finds the blocks that pay the payee key imported before.
    EXPECT_EQ(other.mapWallet.size(), 3u) << "blocks 1 to 3 pay the payee key";
    LoadWalletForCommands(wallet.get());
}

TEST_F(RPCDumpTest, Bip38EncryptThenDecryptIntoAnotherWallet)
{
    node.Extend(1);
    const UniValue encrypted = CallRPC("bip38encrypt", "[" + Quoted(AddressOf(key)) + ", \"secret words\"]");
    EXPECT_EQ(encrypted.getKeys(), (std::vector<std::string>{"Addess", "Encrypted Key"}));
    const std::string strEncrypted = find_value(encrypted, "Encrypted Key").get_str();

    { CWalletDB create("other.dat", "cr+"); }
    CWallet other("other.dat");
    LoadWalletForCommands(&other);
    // A wrong passphrase must leave nothing in the wallet; otherwise the correct attempt that
    // follows would be refused because the key is already held, as the last call of this test is.
    EXPECT_RPC_ERROR("bip38decrypt", "[" + Quoted(strEncrypted) + ", \"wrong words\"]", -4, "Failed To Decrypt");
    const UniValue decrypted = CallRPC("bip38decrypt", "[" + Quoted(strEncrypted) + ", \"secret words\"]");
    // This command returns the key's raw bytes as hex, unlike dumpprivkey, which returns the
    // encoded text that importprivkey takes.
    EXPECT_EQ(find_value(decrypted, "privatekey").get_str(), BytesToHex(key.begin(), key.end()));
    EXPECT_EQ(find_value(decrypted, "Address").get_str(), AddressOf(key));
    EXPECT_TRUE(other.HaveKey(key.GetPubKey().GetID()));
    EXPECT_FALSE(other.mapWallet.empty()) << "the decrypted key's coins are found";
    EXPECT_RPC_ERROR("bip38decrypt", "[" + Quoted(strEncrypted) + ", \"secret words\"]", -4, "Key already held by wallet");
    LoadWalletForCommands(wallet.get());
}
