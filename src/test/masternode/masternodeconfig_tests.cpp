// Tests of "masternode.conf": the file created when there is none, the
// lines it reads and refuses (without ever showing a key), and the output
// index conversion.
#include "masternode/masternodeconfig.h"

#include "script/base58.h"
#include "test/util/datadir_setup.h"
#include "util/logging.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace {

// Writes masternode.conf texts into a test data directory, reads them with CMasternodeConfFile and
// compares the entries, the count and the exact error text. Each case rewrites the file and uses a
// new reader, so nothing carries over between rows. KEY and TXID are shared so the tests can also
// search messages for them: neither may appear in an error, wherever it stands in a refused line.
const char* const KEY = "92Kx7mVEsWJ7qz5x8BPrBc6Dy9YbDVzYdE2zXUdQmMXNp5WqTPQ";
const char* const TXID = "2bcd3c84c84f87eaa86e4e56834c92927a07f9e18718810b92e0d0324456a67c";

class MasternodeConfTest : public DataDirTest
{
protected:
    boost::filesystem::path path;

    void SetUp() override
    {
        // Timestamps would precede each logged line and break the exact comparison in the index
        // test.
        fLogTimestamps = false;
        path = GetMasternodeConfigFilePath();
    }

    void Write(const std::string& strText) const
    {
        // Binary mode keeps "\r\n" as written, and truncation removes the text of the case before.
        std::ofstream file(path.string(), std::ios::binary | std::ios::trunc);
        file << strText;
    }
    std::string Read() const
    {
        std::ifstream file(path.string(), std::ios::binary);
        std::ostringstream ss;
        ss << file.rdbuf();
        return ss.str();
    }
};

} // namespace

TEST_F(MasternodeConfTest, AMissingFileIsCreatedWithItsExample)
{
    ASSERT_FALSE(boost::filesystem::exists(path));
    CMasternodeConfFile conf;
    std::string strError;
    EXPECT_TRUE(conf.Read(strError));
    EXPECT_TRUE(conf.vecEntries.empty());
    // GetCount is one less than the number of entries, so an empty list gives -1 and a single
    // entry gives 0.
    EXPECT_EQ(conf.GetCount(), -1);

    const std::string strText = Read();
    EXPECT_EQ(strText.size(), 264u);
    EXPECT_EQ(strText.substr(0, 25), "# Masternode config file\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. The file is meant to hold private keys, so only its owner
    // may read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The example has a key's length but is no key; read again, the file
    // adds nothing.
    std::istringstream ss(strText.substr(strText.rfind("# Example:")));
    std::string strHash, strAlias, strIp, strKey;
    // strHash is read twice to step over "#" and "Example:", which leaves the next three words for
    // the alias, the address and the key.
    ss >> strHash >> strHash >> strAlias >> strIp >> strKey;
    EXPECT_EQ(strKey.size(), 51u);
    CGorvaneSecret secret;
    EXPECT_FALSE(secret.SetString(strKey));
    // This time the file exists, so its text is parsed instead of created; comment lines alone
    // give no entries and no error.
    EXPECT_TRUE(conf.Read(strError));
    EXPECT_TRUE(conf.vecEntries.empty());
}

TEST_F(MasternodeConfTest, Lines)
{
    const std::string strEntry = std::string("mn1 127.0.0.2:62311 ") + KEY + " " + TXID + " 1";
    // A refused line is named by its number and the file, never quoted: a
    // key may stand in any of its words.
    const auto Refused = [this](int nLine) {
        return "Could not parse masternode.conf\nLine: " + std::to_string(nLine) + "\nFile: " + path.string();
    };
    const struct {
        const char* pszCase;
        std::string strText;
        bool fRead;
        std::vector<std::string> vAliases;
        std::string strError;
    } cases[] = {
        {"the example and an entry", std::string(MASTERNODE_CONF_DEFAULT_TEXT) + strEntry + "\n", true, {"mn1"}, ""},
        {"comments after blanks and a # inside a word",
         "  #mn2 1.2.3.4:5 k t 0\n" + strEntry + "\nmn2# 1.2.3.4:5 k t 0 extra words\n", true, {"mn1", "mn2#"}, ""},
        {"empty lines", "\n\n" + strEntry + "\n\n", true, {"mn1"}, ""},
        {"carriage returns", "# comment\r\n" + strEntry + "\r\n", true, {"mn1"}, ""},
        {"four words on line 5",
         std::string(MASTERNODE_CONF_DEFAULT_TEXT) + "\nmn2 127.0.0.3:62311 " + KEY + " " + TXID + "\n", false, {},
         Refused(5)},
        {"three words, the key last", "mn3 1.2.3.4:5 " + std::string(KEY) + "\n", false, {}, Refused(1)},
        {"the key as second word", strEntry + "\nmn4 " + KEY + "\n", false, {"mn1"}, Refused(2)},
        {"the key glued to the address", std::string("mn5 1.2.3.4:5") + KEY + " " + TXID + " 0\n", false, {},
         Refused(1)},
        {"only blanks", strEntry + "\n   \n", false, {"mn1"}, Refused(2)},
        {"an empty line written with a carriage return", strEntry + "\r\n\r\n", false, {"mn1"}, Refused(2)},
    };
    for (const auto& c : cases) {
        Write(c.strText);
        CMasternodeConfFile conf;
        std::string strError;
        EXPECT_EQ(conf.Read(strError), c.fRead) << c.pszCase;
        EXPECT_EQ(strError, c.strError) << c.pszCase;
        // Searched for separately from the exact comparison, so the rule still holds if an
        // expected text in the table is changed.
        EXPECT_EQ(strError.find(KEY), std::string::npos) << c.pszCase;
        EXPECT_EQ(strError.find(TXID), std::string::npos) << c.pszCase;
        std::vector<std::string> vAliases;
        for (const CMasternodeConfEntry& entry : conf.vecEntries) vAliases.push_back(entry.strAlias);
        EXPECT_EQ(vAliases, c.vAliases) << c.pszCase;
        EXPECT_EQ(conf.GetCount(), static_cast<int>(c.vAliases.size()) - 1) << c.pszCase;
    }

    Write(strEntry + "\n");
    CMasternodeConfFile conf;
    std::string strError;
    ASSERT_TRUE(conf.Read(strError));
    ASSERT_EQ(conf.vecEntries.size(), 1u);
    const CMasternodeConfEntry& entry = conf.vecEntries[0];
    // All fields are kept as text, the index included; it becomes a number only in
    // castOutputIndex.
    EXPECT_EQ(entry.strIp, "127.0.0.2:62311");
    EXPECT_EQ(entry.strPrivKey, KEY);
    EXPECT_EQ(entry.strTxHash, TXID);
    EXPECT_EQ(entry.strOutputIndex, "1");
}

TEST_F(MasternodeConfTest, OutputIndexConversion)
{
    // The conversion follows std::stoi: leading blanks are skipped and reading stops at the first
    // character that is not a digit, so "7x" gives 7. A true result says only that a number was
    // read, as "-1" shows. "99999999999" does not fit an int and fails like "abc" and the empty
    // text.
    const struct {
        const char* pszIndex;
        bool fConverts;
        int n;
    } cases[] = {
        {"1", true, 1},      {"01", true, 1},         {"7x", true, 7},         {"-1", true, -1}, {" 2", true, 2},
        {"abc", false, 42}, {"99999999999", false, 42}, {"", false, 42},
    };
    for (const auto& c : cases) {
        const CMasternodeConfEntry entry("mn", "1.2.3.4:5", KEY, TXID, c.pszIndex);
        // No row converts to 42, so finding it afterwards proves that a failed conversion left n
        // alone.
        int n = 42;
        // The log grows from row to row, so only the part after this size is compared.
        const size_t nLogBefore = dataDir.ReadDebugLog().size();
        EXPECT_EQ(entry.castOutputIndex(n), c.fConverts) << c.pszIndex;
        EXPECT_EQ(n, c.n) << c.pszIndex;
        const std::string strLogged = dataDir.ReadDebugLog().substr(nLogBefore);
        EXPECT_EQ(strLogged, c.fConverts ? "" : "castOutputIndex: stoi on getOutputIndex\n") << c.pszIndex;
    }
}
