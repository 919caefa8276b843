// JSON-RPC objects and the cookie credential file.
#include "rpc/rpcprotocol.h"

#include "test/util/datadir_setup.h"
#include "util/logging.h"
#include "util/utilstrencodings.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace fs = boost::filesystem;

// Checks the exact text of JSON-RPC requests, replies and errors, the comparison of credentials,
// and the life of the cookie file that carries a generated credential. The first two are plain
// functions tested without set-up. The cookie tests run in a temporary data directory and follow
// the file through CreateRPCCookie, ReadRPCCookie and DeleteAuthCookie, which find it by
// GetRPCCookiePath, so network and options have to be set before those calls.
TEST(RPCProtocolTests, ObjectTexts)
{
    UniValue result(5);
    UniValue id(1);
    // Requests and replies end in a newline; the bare error object below does not.
    EXPECT_EQ(MakeRPCReplyText(result, NullUniValue, id), "{\"result\":5,\"error\":null,\"id\":1}\n");
    EXPECT_EQ(MakeRPCError(-32601, "Method not found").write(), "{\"code\":-32601,\"message\":\"Method not found\"}");
    EXPECT_EQ(MakeRPCRequestText("getinfo", UniValue(UniValue::VARR), id),
              "{\"method\":\"getinfo\",\"params\":[],\"id\":1}\n");

    // A reply with an error never carries the result.
    UniValue reply = MakeRPCReplyObject(UniValue("dropped"), MakeRPCError(-1, "boom"), UniValue("abc"));
    EXPECT_EQ(reply.write(), "{\"result\":null,\"error\":{\"code\":-1,\"message\":\"boom\"},\"id\":\"abc\"}");
}

TEST(RPCProtocolTests, CredentialsMatch)
{
    const std::string strExpected = "__cookie__:secret";
    EXPECT_TRUE(CredentialsMatch(strExpected, strExpected));
    // Near misses: empty, last letter changed, one short, the text twice, one long, and a trailing
    // zero byte. The doubled text catches a comparison that starts over at the end of the expected
    // one. The last needs the explicit length 18, 17 characters plus the zero, or the constructor
    // would stop at the zero.
    for (const std::string& strGiven :
         std::vector<std::string>{"", "__cookie__:secreT", "__cookie__:secre", "__cookie__:secret__cookie__:secret",
                                  "__cookie__:secretx", std::string("__cookie__:secret\0", 18)})
        EXPECT_FALSE(CredentialsMatch(strGiven, strExpected)) << strGiven;
    EXPECT_TRUE(CredentialsMatch("", ""));
    EXPECT_FALSE(CredentialsMatch("x", ""));
}

namespace {

// A fresh data directory on the main network, with the log on the console
// so that tests can read it.
class CookieTest : public ::testing::Test
{
protected:
    // Must stay above pathDataDir: members are initialised in order of declaration, and the path
    // is read from this one.
    TestDataDirectory dataDir{CBaseChainParams::MAIN};
    const fs::path pathDataDir = dataDir.Root();

    void SetUp() override { fPrintToConsole = true; }
    void TearDown() override { fPrintToConsole = false; }

    // Binary mode and no trimming, so stray line ends in the file would show.
    static std::string ReadFile(const fs::path& path)
    {
        std::ifstream file(path.string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
};

} // namespace

TEST_F(CookieTest, PathFollowsNetworkAndOption)
{
    EXPECT_EQ(GetRPCCookiePath(), fs::system_complete(pathDataDir) / ".cookie");

    SelectBaseParams(CBaseChainParams::TESTNET);
    // The data directory is remembered after its first use; without this the path would still be
    // that of the main network.
    ClearDataDirectoryCache();
    EXPECT_EQ(GetRPCCookiePath(), fs::system_complete(pathDataDir) / BaseParams().DataDir() / ".cookie");

    const fs::path pathAbsolute = pathDataDir / "elsewhere" / "my.cookie";
    // The directory is made first because CreateRPCCookie does not create it, as the missing
    // directory at the end shows.
    fs::create_directories(pathAbsolute.parent_path());
    mapOptions["-rpccookiefile"] = pathAbsolute.string();
    EXPECT_EQ(GetRPCCookiePath(), pathAbsolute);
    ASSERT_TRUE(CreateRPCCookie());
    EXPECT_TRUE(fs::exists(pathAbsolute));

    mapOptions["-rpccookiefile"] = "missing/dir/.cookie";
    EXPECT_FALSE(CreateRPCCookie());
}

TEST_F(CookieTest, ContentIsFreshSecretAndNeverLogged)
{
    std::string strCookie;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(CreateRPCCookie(&strCookie));
    const std::string strLog = testing::internal::GetCapturedStdout();

    const std::string strFile = ReadFile(GetRPCCookiePath());
    EXPECT_EQ(strFile, strCookie);
    // 11 characters of "__cookie__:" plus 44 of base64: 32 bytes make 11 groups of three, the last
    // padded, at 4 characters each.
    ASSERT_EQ(strFile.size(), 55u);
    EXPECT_EQ(strFile.substr(0, 11), "__cookie__:");
    EXPECT_EQ(strFile.find('\n'), std::string::npos);
    // Starts as true, so the check below passes only if the decoder really sets it to false.
    bool fInvalid = true;
    EXPECT_EQ(Base64Decode(strFile.substr(11).c_str(), &fInvalid).size(), 32u);
    EXPECT_FALSE(fInvalid);

    EXPECT_NE(strLog.find("Generated RPC authentication cookie"), std::string::npos);
    // The log may say that a cookie was made but must not contain the secret part.
    EXPECT_EQ(strLog.find(strFile.substr(11)), std::string::npos);

    std::string strSecond;
    ASSERT_TRUE(CreateRPCCookie(&strSecond));
    // A second call makes a new secret and replaces the file, leaving no temporary file behind.
    EXPECT_NE(strSecond, strCookie);
    EXPECT_EQ(ReadFile(GetRPCCookiePath()), strSecond);
    EXPECT_FALSE(fs::exists(GetRPCCookiePath().string() + ".tmp"));
}

TEST_F(CookieTest, FileIsOwnerOnlyWhateverTheUmask)
{
    // A permissive umask, and world-readable files left from an earlier run.
    const fs::path path = GetRPCCookiePath();
    // Opening an existing file keeps its old mode, so leftovers at 0644 under both names show that
    // the mode is not only set on creation.
    for (const std::string& strLeft : {path.string(), path.string() + ".tmp"}) {
        std::ofstream(strLeft) << "old";
        ::chmod(strLeft.c_str(), 0644);
    }
    // A umask of 0 removes no permission bits. The old mask is put back before any ASSERT can
    // leave the test.
    const mode_t oldMask = ::umask(0);
    const bool fCreated = CreateRPCCookie();
    ::umask(oldMask);
    ASSERT_TRUE(fCreated);

    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask 0777 drops the file type bits and keeps the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CookieTest, ReadTakesFirstLineAndLeavesOutputOnFailure)
{
    std::string strOut = "untouched";
    EXPECT_FALSE(ReadRPCCookie(&strOut));
    EXPECT_EQ(strOut, "untouched");

    std::ofstream(GetRPCCookiePath().string()) << "__cookie__:abc\r\nsecond line\n";
    ASSERT_TRUE(ReadRPCCookie(&strOut));
    // The line ends at the newline only, so the carriage return stays in the result.
    EXPECT_EQ(strOut, "__cookie__:abc\r");

    std::ofstream(GetRPCCookiePath().string(), std::ios::trunc).close();
    // An empty file counts as read: the result is true and the old text is replaced by an empty
    // one.
    ASSERT_TRUE(ReadRPCCookie(&strOut));
    EXPECT_EQ(strOut, "");
}

TEST_F(CookieTest, DeleteRemovesFileAndIgnoresMissingOne)
{
    ASSERT_TRUE(CreateRPCCookie());
    DeleteAuthCookie();
    EXPECT_FALSE(fs::exists(GetRPCCookiePath()));

    testing::internal::CaptureStdout();
    DeleteAuthCookie();
    // A missing file is the normal case and logs nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A directory in the file's place cannot be removed: logged, not thrown.
    fs::create_directories(GetRPCCookiePath() / "inner");
    // The entry "inner" matters: an empty directory could be removed like a file, one with content
    // cannot.
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(DeleteAuthCookie());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("DeleteAuthCookie: Unable to remove random auth cookie file"),
              std::string::npos);
}
