// Tests of the Tor control client: reply parsing, the key file, and the
// whole command sequence against a fake control port on loopback that speaks
// the protocol subset the client uses.
#include "crypto/hmac_sha256.h"
#include "net/net.h"
#include "net/netbase.h"
#include "net/torcontrol.h"
#include "test/util/net_threads_setup.h"
#include "util/random.h"
#include "util/utilstrencodings.h"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

#include <event2/event.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace
{

const std::string SERVER_KEY = "Tor safe cookie authentication server-to-controller hash";
const std::string CLIENT_KEY = "Tor safe cookie authentication controller-to-server hash";
const char* const SERVICE_ID = "abcdefghijklmnop";
const char* const NEW_KEY = "RSA1024:c2VjcmV0LW9uaW9uLWtleQ==";

std::vector<uint8_t> Hmac(const std::string& strKey, const std::vector<uint8_t>& vchData)
{
    CHmacSha256 hmac(reinterpret_cast<const unsigned char*>(strKey.data()), strKey.size());
    hmac.Write(vchData.data(), vchData.size());
    std::vector<uint8_t> vch(32);
    hmac.Finalize(vch.data());
    return vch;
}

// A control port on 127.0.0.1 served by one thread, one connection at a
// time. It answers PROTOCOLINFO, AUTHCHALLENGE, AUTHENTICATE and ADD_ONION
// as configured and records every command line.
class FakeControlPort
{
public:
    // Behaviour; set before the client connects.
    std::string strMethods = "NULL";
    std::string strCookieFile;
    std::vector<uint8_t> vchCookie;
    std::string strExpectedPassword; // the quoted text AUTHENTICATE must carry
    bool fCorruptServerHash = false;
    std::vector<std::string> vAddOnionReply; // replaces the normal answer
    std::atomic<int> nCloseOnAccept{0};      // connections closed at once
    std::atomic<int> nSilentConnections{0};  // closed after one unanswered command
    std::atomic<bool> fDropNow{false};       // closes the current connection
    std::function<void(int)> rawScript;      // replaces the protocol

    FakeControlPort()
    {
        Bind(0);
        thread = std::thread([this] { Run(); });
    }
    ~FakeControlPort()
    {
        fStop = true;
        thread.join();
        if (fdListen >= 0) close(fdListen);
    }

    std::string Target() const { return FormatString("127.0.0.1:%u", nPort); }
    void SetListening(bool f) { fWantListening = f; }

    std::vector<std::string> Commands()
    {
        std::lock_guard<std::mutex> lock(m);
        return vCommands;
    }
    bool Received(const std::string& strPrefix)
    {
        for (const std::string& str : Commands())
            if (str.rfind(strPrefix, 0) == 0) return true;
        return false;
    }
    int Connections() const { return nConnections; }

private:
    int fdListen = -1;
    uint16_t nPort = 0;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fWantListening{true};
    std::atomic<int> nConnections{0};
    std::mutex m;
    std::vector<std::string> vCommands;
    std::vector<uint8_t> vchClientHash;
    std::thread thread;

    void Bind(uint16_t nPortWanted) { fdListen = ListenLoopback(nPortWanted, nPort); }

    void Run()
    {
        while (!fStop) {
            if (!fWantListening && fdListen >= 0) {
                close(fdListen);
                fdListen = -1;
            } else if (fWantListening && fdListen < 0) {
                Bind(nPort);
            }
            if (fdListen < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            struct pollfd pfd = {fdListen, POLLIN, 0};
            if (poll(&pfd, 1, 20) <= 0) continue;
            const int fd = accept(fdListen, nullptr, nullptr);
            if (fd < 0) continue;
            nConnections++;
            if (nCloseOnAccept > 0) {
                nCloseOnAccept--;
                close(fd);
                continue;
            }
            if (rawScript)
                rawScript(fd);
            else
                Serve(fd);
            close(fd);
        }
    }

    void Send(int fd, const std::string& str) { send(fd, str.data(), str.size(), MSG_NOSIGNAL); }

    void Serve(int fd)
    {
        const bool fSilent = nSilentConnections > 0;
        if (fSilent) nSilentConnections--;
        std::string strBuffer;
        while (!fStop) {
            if (fDropNow.exchange(false)) return;
            struct pollfd pfd = {fd, POLLIN, 0};
            if (poll(&pfd, 1, 20) <= 0) continue;
            char buf[4096];
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n <= 0) return;
            strBuffer.append(buf, n);
            size_t nEnd;
            while ((nEnd = strBuffer.find("\r\n")) != std::string::npos) {
                const std::string strLine = strBuffer.substr(0, nEnd);
                strBuffer.erase(0, nEnd + 2);
                {
                    std::lock_guard<std::mutex> lock(m);
                    vCommands.push_back(strLine);
                }
                if (fSilent) return;
                Answer(fd, strLine);
            }
        }
    }

    void Answer(int fd, const std::string& strLine)
    {
        if (strLine == "PROTOCOLINFO 1") {
            std::string strAuth = "250-AUTH METHODS=" + strMethods;
            if (!strCookieFile.empty()) strAuth += " COOKIEFILE=\"" + strCookieFile + "\"";
            Send(fd, "250-PROTOCOLINFO 1\r\n" + strAuth + "\r\n250-VERSION Tor=\"0.4.8.10\"\r\n250 OK\r\n");
        } else if (strLine.rfind("AUTHCHALLENGE SAFECOOKIE ", 0) == 0) {
            const std::vector<uint8_t> vchClientNonce = HexToBytes(strLine.substr(25));
            std::vector<uint8_t> vchServerNonce(32);
            GetRandBytes(vchServerNonce.data(), 32);
            std::vector<uint8_t> vchMessage = vchCookie;
            vchMessage.insert(vchMessage.end(), vchClientNonce.begin(), vchClientNonce.end());
            vchMessage.insert(vchMessage.end(), vchServerNonce.begin(), vchServerNonce.end());
            std::vector<uint8_t> vchServerHash = Hmac(SERVER_KEY, vchMessage);
            vchClientHash = Hmac(CLIENT_KEY, vchMessage);
            if (fCorruptServerHash) vchServerHash[0] ^= 1;
            Send(fd, "250 AUTHCHALLENGE SERVERHASH=" + BytesToHex(vchServerHash) +
                         " SERVERNONCE=" + BytesToHex(vchServerNonce) + "\r\n");
        } else if (strLine.rfind("AUTHENTICATE", 0) == 0) {
            std::string strExpected = "AUTHENTICATE";
            if (!vchClientHash.empty())
                strExpected += " " + BytesToHex(vchClientHash);
            else if (!strExpectedPassword.empty())
                strExpected += " " + strExpectedPassword;
            Send(fd, strLine == strExpected ? "250 OK\r\n" : "515 Authentication failed\r\n");
        } else if (strLine.rfind("ADD_ONION ", 0) == 0) {
            std::string strReply;
            for (const std::string& str : vAddOnionReply)
                strReply += str + "\r\n";
            if (strReply.empty()) {
                strReply = FormatString("250-ServiceID=%s\r\n", SERVICE_ID);
                if (strLine.rfind("ADD_ONION NEW:", 0) == 0) strReply += FormatString("250-PrivateKey=%s\r\n", NEW_KEY);
                strReply += "250 OK\r\n";
            }
            Send(fd, strReply);
        } else {
            Send(fd, "510 Unrecognized command \"" + strLine + "\"\r\n");
        }
    }
};

class TorControlTest : public NetTest
{
protected:
    struct event_base* base = nullptr;

    void SetUp() override
    {
        NetTest::SetUp();
        base = event_base_new();
        mapOptions["-port"] = "162311"; // the low 16 bits are 31239
        nLogStart = dataDir.ReadDebugLog().size();
    }
    void TearDown() override
    {
        event_base_free(base);
        NetTest::TearDown();
    }

    // Runs the event loop until pred holds or the time is up.
    bool Pump(const std::function<bool()>& pred, int nTimeoutMs = 8000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            event_base_loop(base, EVLOOP_NONBLOCK);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    bool PumpUntilLogged(const std::string& str, int nTimeoutMs = 8000)
    {
        return Pump([&] { return Logged().find(str) != std::string::npos; }, nTimeoutMs);
    }

    std::string Logged() const { return dataDir.ReadDebugLog().substr(nLogStart); }
    boost::filesystem::path KeyPath() const { return GetDataDirectory(true) / "onion_private_key"; }
    static CService Onion() { return CService(std::string(SERVICE_ID) + ".onion", 31239); }

    size_t nLogStart = 0;
};

void WriteFile(const boost::filesystem::path& path, const std::string& str)
{
    std::ofstream file(path.string(), std::ios::binary | std::ios::trunc);
    file << str;
}

std::string ReadFile(const boost::filesystem::path& path)
{
    std::ifstream file(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

//
// Parsing.
//

TEST(TorReplyParsing, SplitReplyLine)
{
    EXPECT_EQ(SplitReplyLine("AUTH METHODS=NULL"), std::make_pair(std::string("AUTH"), std::string("METHODS=NULL")));
    EXPECT_EQ(SplitReplyLine("AUTH"), std::make_pair(std::string("AUTH"), std::string()));
    EXPECT_EQ(SplitReplyLine("AUTH "), std::make_pair(std::string("AUTH"), std::string()));
    EXPECT_EQ(SplitReplyLine("A  B"), std::make_pair(std::string("A"), std::string(" B")));
}

TEST(TorReplyParsing, ParseReplyMapping)
{
    typedef std::map<std::string, std::string> M;
    struct {
        std::string strIn;
        M expected;
    } cases[] = {
        {"METHODS=NULL,HASHEDPASSWORD", {{"METHODS", "NULL,HASHEDPASSWORD"}}},
        {"A=1 B=\"x y\" Z C=3", {{"A", "1"}, {"B", "x y"}}},
        {"A=1 B=\"x y\" Z", {}}, // the text ends right after a key
        {"KEY=\"never closed", {}},
        {"A=1 KEY", {}},
        {"A=x=y", {{"A", "x=y"}}},
        {"A=1 A=2", {{"A", "2"}}},
        {"A=", {{"A", ""}}},
        {"COOKIEFILE=\"/home/x y/\\\"c\\\\ookie\\\"\"", {{"COOKIEFILE", "/home/x y/\"c\\ookie\""}}},
        // Escapes inside quotes.
        {"V=\"a\\tb\"", {{"V", "a\tb"}}},
        {"V=\"\\n\\r\"", {{"V", "\n\r"}}},
        {"V=\"\\101\"", {{"V", "A"}}},
        {"V=\"\\477\"", {{"V", "\x27" "7"}}},
        {"V=\"\\08\"", {{"V", std::string("\0" "8", 2)}}},
        {"V=\"\\q\"", {{"V", "q"}}},
        {"V=\"\\\\\"", {{"V", "\\"}}},
        {"V=\\n", {{"V", "\\n"}}}, // unquoted values keep their backslashes
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseReplyMapping(c.strIn), c.expected) << c.strIn;
}

TEST(TorReplyParsing, PasswordQuoting)
{
    struct {
        const char* pszPassword;
        bool fOk;
        const char* pszQuoted;
    } cases[] = {
        {"plain", true, "\"plain\""},
        {"a\"b", true, "\"a\\\"b\""},
        {"back\\slash\\", true, "\"back\\\\slash\\\\\""},
        {"", true, "\"\""},
        {"line\nbreak", false, ""},
        {"carriage\rreturn", false, ""},
    };
    for (const auto& c : cases) {
        std::string strQuoted;
        ASSERT_EQ(QuoteTorPassword(c.pszPassword, strQuoted), c.fOk) << c.pszPassword;
        if (c.fOk) {
            EXPECT_EQ(strQuoted, c.pszQuoted);
            // The control protocol's own unquoting gives the password back.
            EXPECT_EQ(ParseReplyMapping("P=" + strQuoted).at("P"), c.pszPassword);
        }
    }
}

TEST(TorReplyParsing, CookieHashCoversCookieThenBothNonces)
{
    std::vector<uint8_t> vchCookie(32, 1), vchClient(32, 2), vchServer(32, 3);
    std::vector<uint8_t> vchAll = vchCookie;
    vchAll.insert(vchAll.end(), vchClient.begin(), vchClient.end());
    vchAll.insert(vchAll.end(), vchServer.begin(), vchServer.end());
    EXPECT_EQ(ComputeCookieHash(SERVER_KEY, vchCookie, vchClient, vchServer), Hmac(SERVER_KEY, vchAll));
    EXPECT_NE(ComputeCookieHash(SERVER_KEY, vchCookie, vchServer, vchClient), Hmac(SERVER_KEY, vchAll));
}

//
// Files.
//

TEST_F(TorControlTest, KeyFileIsOwnerOnlyAndReplacedWhole)
{
    const boost::filesystem::path path = KeyPath();
    const mode_t oldMask = umask(0);
    // An old world-readable file and a leftover temporary file.
    WriteFile(path, "old key that is longer than the new one");
    chmod(path.string().c_str(), 0644);
    WriteFile(path.string() + ".new", "stale");
    chmod((path.string() + ".new").c_str(), 0666);

    EXPECT_TRUE(WriteFileBytes(path, std::vector<uint8_t>{'k', 'e', 'y'}));
    umask(oldMask);
    struct stat st;
    ASSERT_EQ(stat(path.string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(path), "key");
    EXPECT_FALSE(boost::filesystem::exists(path.string() + ".new"));

    EXPECT_FALSE(WriteFileBytes(GetDataDirectory(true) / "missing-dir" / "f", {1}));
}

TEST_F(TorControlTest, ReadFileBytesStopsOneChunkPastTheLimit)
{
    const boost::filesystem::path path = GetDataDirectory(true) / "bytes";
    WriteFile(path, std::string(300, 'x'));
    EXPECT_EQ(ReadFileBytes(path).second.size(), 300u);
    EXPECT_EQ(ReadFileBytes(path, 32).second.size(), 128u);
    WriteFile(path, "");
    const auto empty = ReadFileBytes(path, 32);
    EXPECT_TRUE(empty.first);
    EXPECT_TRUE(empty.second.empty());
    EXPECT_FALSE(ReadFileBytes(GetDataDirectory(true) / "absent").first);
}

//
// The line protocol.
//

TEST_F(TorControlTest, RepliesAreAssembledAndAsyncEventsKeepTheQueue)
{
    FakeControlPort port;
    port.rawScript = [](int fd) {
        char buf[256];
        if (recv(fd, buf, sizeof(buf), 0) <= 0) return;
        const std::string str = "650 CIRC 1 BUILT\r\n"
                                "250\r\n" // a bare code: dropped
                                "250-PROTOCOLINFO 1\r\n"
                                "250-AUTH METHODS=COOKIE,SAFECOOKIE COOKIEFILE=\"/x/control_auth_cookie\"\n"
                                "250-VERSION Tor=\"0.4.8.10\"\r\n"
                                "250 OK\r\n"
                                "251 unexpected\r\n";
        send(fd, str.data(), str.size(), MSG_NOSIGNAL);
        struct pollfd pfd = {fd, POLLIN, 0};
        poll(&pfd, 1, 2000);
    };
    TorControlConnection conn(base);
    std::vector<TorControlReply> vReplies, vAsync;
    conn.asyncHandler.connect([&](TorControlConnection&, const TorControlReply& r) { vAsync.push_back(r); });
    bool fConnected = false;
    ASSERT_TRUE(conn.Open(
        port.Target(), [&](TorControlConnection&) { fConnected = true; }, [](TorControlConnection&) {}));
    ASSERT_TRUE(Pump([&] { return fConnected; }));
    ASSERT_TRUE(conn.SendCommand("PROTOCOLINFO 1", [&](TorControlConnection&, const TorControlReply& r) {
        vReplies.push_back(r);
    }));
    fDebug = true;
    mapMultiOptions["-debug"] = {"tor"};
    // The categories are read once per thread: pump from a fresh one.
    std::thread([&] { Pump([&] { return Logged().find("unexpected sync reply 251") != std::string::npos; }); }).join();
    fDebug = false;
    mapMultiOptions.erase("-debug");

    ASSERT_EQ(vAsync.size(), 1u);
    EXPECT_EQ(vAsync[0].nCode, 650);
    EXPECT_EQ(vAsync[0].vLines, std::vector<std::string>{"CIRC 1 BUILT"});
    ASSERT_EQ(vReplies.size(), 1u);
    EXPECT_EQ(vReplies[0].nCode, 250);
    EXPECT_EQ(vReplies[0].vLines, (std::vector<std::string>{
                                      "PROTOCOLINFO 1",
                                      "AUTH METHODS=COOKIE,SAFECOOKIE COOKIEFILE=\"/x/control_auth_cookie\"",
                                      "VERSION Tor=\"0.4.8.10\"", "OK"}));
    EXPECT_NE(Logged().find("tor: Received unexpected sync reply 251\n"), std::string::npos);
}

TEST_F(TorControlTest, OverlongLineClosesWithoutTheDisconnectHandler)
{
    for (size_t nBytes : {size_t{100000}, size_t{100001}}) {
        SCOPED_TRACE(nBytes);
        FakeControlPort port;
        std::atomic<int> nState{-2}; // -1 still open, 0 closed by the client
        port.rawScript = [&](int fd) {
            const std::string str(nBytes, 'a');
            send(fd, str.data(), str.size(), MSG_NOSIGNAL);
            struct pollfd pfd = {fd, POLLIN, 0};
            char ch;
            nState = poll(&pfd, 1, 1500) > 0 && recv(fd, &ch, 1, 0) == 0 ? 0 : -1;
        };
        TorControlConnection conn(base);
        bool fDisconnected = false;
        ASSERT_TRUE(conn.Open(
            port.Target(), [](TorControlConnection&) {}, [&](TorControlConnection&) { fDisconnected = true; }));
        ASSERT_TRUE(Pump([&] { return nState != -2; }));
        EXPECT_EQ(nState, nBytes > 100000 ? 0 : -1);
        // Closed by the client itself, the disconnect handler stays quiet.
        if (nBytes > 100000) {
            EXPECT_FALSE(fDisconnected);
        }
        EXPECT_EQ(Logged().find("tor: Disconnecting because MAX_LINE_LENGTH exceeded\n") != std::string::npos,
                  nBytes > 100000);
    }
}

TEST_F(TorControlTest, CommandsNeedAConnection)
{
    TorControlConnection conn(base);
    EXPECT_FALSE(conn.SendCommand("PROTOCOLINFO 1", [](TorControlConnection&, const TorControlReply&) {}));
    EXPECT_FALSE(conn.Open(
        "not-an-address", [](TorControlConnection&) {}, [](TorControlConnection&) {}));
    EXPECT_NE(Logged().find("tor: Error parsing socket address not-an-address\n"), std::string::npos);
}

//
// The controller against the fake control port.
//

TEST_F(TorControlTest, SafeCookiePublishesTheServiceAndCachesItsKey)
{
    FakeControlPort port;
    port.strMethods = "COOKIE,SAFECOOKIE";
    port.vchCookie.resize(32);
    GetRandBytes(port.vchCookie.data(), 32);
    port.strCookieFile = (GetDataDirectory(true) / "control_auth_cookie").string();
    WriteFile(port.strCookieFile, std::string(port.vchCookie.begin(), port.vchCookie.end()));
    SetNetworkLimited(NET_TOR);

    {
        TorController ctl(base, port.Target());
        ASSERT_TRUE(Pump([&] { return ctl.GetService().IsValid(); })) << Logged();
        EXPECT_EQ(ctl.GetService(), Onion());
        EXPECT_TRUE(IsLocalAddress(Onion()));
        EXPECT_EQ(GetLocalScore(Onion()), LOCAL_MANUAL);

        const std::vector<std::string> vCommands = port.Commands();
        ASSERT_EQ(vCommands.size(), 4u);
        EXPECT_EQ(vCommands[0], "PROTOCOLINFO 1");
        EXPECT_EQ(vCommands[1].size(), std::string("AUTHCHALLENGE SAFECOOKIE ").size() + 64);
        EXPECT_EQ(vCommands[2].size(), std::string("AUTHENTICATE ").size() + 64);
        EXPECT_EQ(vCommands[3], "ADD_ONION NEW:RSA1024 Port=31239,127.0.0.1:31239");

        // Onion peers are reached through this Tor's SOCKS port.
        proxyType proxy;
        ASSERT_TRUE(GetProxy(NET_TOR, proxy));
        EXPECT_EQ(proxy.addrProxy, CService("127.0.0.1", 9050));
        EXPECT_FALSE(proxy.fRandomizeCredentials);
        EXPECT_FALSE(IsNetworkLimited(NET_TOR));

        struct stat st;
        ASSERT_EQ(stat(KeyPath().string().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(ReadFile(KeyPath()), NEW_KEY);
        EXPECT_EQ(Logged().find("c2VjcmV0LW9uaW9uLWtleQ"), std::string::npos);
        EXPECT_NE(Logged().find("tor: Got service ID abcdefghijklmnop, advertising service abcdefghijklmnop.onion:31239\n"),
                  std::string::npos);
    }
    EXPECT_FALSE(IsLocalAddress(Onion()));

    // After a restart the cached key publishes the same address.
    {
        TorController ctl(base, port.Target());
        ASSERT_TRUE(Pump([&] { return ctl.GetService().IsValid(); }));
        EXPECT_EQ(port.Commands().back(), std::string("ADD_ONION ") + NEW_KEY + " Port=31239,127.0.0.1:31239");
        EXPECT_EQ(ReadFile(KeyPath()), NEW_KEY);
    }
}

TEST_F(TorControlTest, AuthenticationChoices)
{
    struct {
        const char* pszName;
        const char* pszMethods;
        std::string strPassword;
        const char* pszSent; // the AUTHENTICATE line, or null when none goes out
        const char* pszLogged;
    } cases[] = {
        {"null", "NULL", "", "AUTHENTICATE", nullptr},
        {"password with quote and backslash", "HASHEDPASSWORD,SAFECOOKIE", "a\"b\\c", "AUTHENTICATE \"a\\\"b\\\\c\"",
         nullptr},
        {"password with a line break", "HASHEDPASSWORD", "p4ss\r\nSIGNAL HALT", nullptr,
         "tor: Password provided with -torpassword contains a line break; not sending it\n"},
        {"password without the method", "NULL,SAFECOOKIE", "secret", nullptr,
         "tor: Password provided with -torpassword, but HASHEDPASSWORD authentication is not available\n"},
        {"password method without password", "HASHEDPASSWORD", "", nullptr,
         "tor: The only supported authentication mechanism left is password, but no password provided with "
         "-torpassword\n"},
        {"nothing usable", "COOKIE", "", nullptr, "tor: No supported authentication method\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        FakeControlPort port;
        port.strMethods = c.pszMethods;
        if (c.pszSent && strlen(c.pszSent) > 13) port.strExpectedPassword = c.pszSent + 13;
        mapOptions["-torpassword"] = c.strPassword;
        if (c.strPassword.empty()) mapOptions.erase("-torpassword");
        nLogStart = dataDir.ReadDebugLog().size();

        TorController ctl(base, port.Target());
        if (c.pszSent) {
            ASSERT_TRUE(Pump([&] { return port.Received("ADD_ONION"); })) << Logged();
            const std::vector<std::string> vCommands = port.Commands();
            EXPECT_EQ(vCommands[1], c.pszSent);
        } else {
            ASSERT_TRUE(PumpUntilLogged(c.pszLogged)) << Logged();
            EXPECT_FALSE(port.Received("AUTHENTICATE"));
        }
        if (!c.strPassword.empty()) {
            std::string strFirstLine = c.strPassword.substr(0, c.strPassword.find_first_of("\r\n"));
            EXPECT_EQ(Logged().find(strFirstLine), std::string::npos);
        }
    }
}

TEST_F(TorControlTest, CookieProblemsStopTheSequence)
{
    struct {
        const char* pszName;
        int nCookieBytes; // -1: no file
        bool fCorruptServerHash;
        const char* pszLogged;
    } cases[] = {
        {"missing cookie", -1, false, "could not be opened (check permissions)\n"},
        {"empty cookie", 0, false, "is not exactly 32 bytes, as the control protocol requires\n"},
        {"long cookie", 33, false, "is not exactly 32 bytes, as the control protocol requires\n"},
        {"forged server hash", 32, true, "does not match expected ServerHash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        FakeControlPort port;
        port.strMethods = "SAFECOOKIE";
        port.strCookieFile = (GetDataDirectory(true) / "cookie").string();
        boost::filesystem::remove(port.strCookieFile);
        if (c.nCookieBytes >= 0) {
            port.vchCookie.assign(c.nCookieBytes, 7);
            WriteFile(port.strCookieFile, std::string(port.vchCookie.begin(), port.vchCookie.end()));
        }
        port.fCorruptServerHash = c.fCorruptServerHash;
        nLogStart = dataDir.ReadDebugLog().size();

        TorController ctl(base, port.Target());
        ASSERT_TRUE(PumpUntilLogged(c.pszLogged)) << Logged();
        EXPECT_FALSE(port.Received("AUTHENTICATE"));
        EXPECT_EQ(port.Received("AUTHCHALLENGE"), c.nCookieBytes == 32);
    }
}

TEST_F(TorControlTest, OnionProxyIsSetOnlyWithoutOnionOption)
{
    for (bool fOnionOption : {true, false}) {
        SCOPED_TRACE(fOnionOption);
        SetProxy(NET_TOR, proxyType(CService("127.0.0.1", 7777)));
        if (fOnionOption) mapOptions["-onion"] = "127.0.0.1:7777";
        else mapOptions.erase("-onion");
        FakeControlPort port;
        TorController ctl(base, port.Target());
        ASSERT_TRUE(Pump([&] { return ctl.GetService().IsValid(); }));
        proxyType proxy;
        ASSERT_TRUE(GetProxy(NET_TOR, proxy));
        EXPECT_EQ(proxy.addrProxy.GetPort(), fOnionOption ? 7777 : 9050);
    }
}

TEST_F(TorControlTest, AddOnionFailures)
{
    struct {
        std::vector<std::string> vReply;
        const char* pszLogged;
    } cases[] = {
        {{"510 Unrecognized command \"ADD_ONION\""},
         "tor: Add onion failed with unrecognized command (You probably need to upgrade Tor)\n"},
        {{"550 Failed"}, "tor: Add onion failed; error code 550\n"},
        {{"250-PrivateKey=RSA1024:bGVha2VkLXNlY3JldA==", "250 OK"}, "tor: Error parsing ADD_ONION parameters:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszLogged);
        FakeControlPort port;
        port.vAddOnionReply = c.vReply;
        nLogStart = dataDir.ReadDebugLog().size();
        TorController ctl(base, port.Target());
        ASSERT_TRUE(PumpUntilLogged(c.pszLogged));
        // Give the error lines that follow a moment to be written.
        Pump([] { return false; }, 100);
        EXPECT_FALSE(ctl.GetService().IsValid());
        EXPECT_FALSE(boost::filesystem::exists(KeyPath()));
        // The secret key of a reply without a service id never reaches the log.
        EXPECT_EQ(Logged().find("bGVha2VkLXNlY3JldA"), std::string::npos) << Logged();
    }
    EXPECT_NE(Logged().find("    PrivateKey(redacted)\n"), std::string::npos) << Logged();
}

TEST_F(TorControlTest, ReconnectDelayGrowsUntilAConnectionSucceeds)
{
    FakeControlPort port;
    port.nCloseOnAccept = 1;
    TorController ctl(base, port.Target());
    EXPECT_FLOAT_EQ(ctl.GetReconnectDelay(), 1.0f);

    // Connected, then dropped: the next attempt is 1 s away.
    ASSERT_TRUE(Pump([&] { return ctl.GetReconnectDelay() > 1.0f; }));
    EXPECT_FLOAT_EQ(ctl.GetReconnectDelay(), 1.5f);
    port.SetListening(false);

    // The attempt is refused: the one after waits 1.5 s.
    ASSERT_TRUE(Pump([&] { return ctl.GetReconnectDelay() > 1.5f; }));
    EXPECT_FLOAT_EQ(ctl.GetReconnectDelay(), 2.25f);
    EXPECT_EQ(port.Connections(), 1);
    port.SetListening(true);

    // That one succeeds: the delay starts over and the service is published.
    ASSERT_TRUE(Pump([&] { return ctl.GetService().IsValid(); }));
    EXPECT_FLOAT_EQ(ctl.GetReconnectDelay(), 1.0f);
    EXPECT_EQ(port.Connections(), 2);
}

TEST_F(TorControlTest, RepliesAfterAReconnectGoToTheNewCommands)
{
    // The first connection takes PROTOCOLINFO and drops without answering.
    FakeControlPort port;
    port.nSilentConnections = 1;
    TorController ctl(base, port.Target());
    ASSERT_TRUE(Pump([&] { return ctl.GetService().IsValid(); })) << Logged();
    EXPECT_EQ(port.Connections(), 2);
    EXPECT_EQ(Logged().find("No supported authentication method"), std::string::npos);
}

TEST_F(TorControlTest, ServiceIsWithdrawnWhenTheControlPortDrops)
{
    FakeControlPort port;
    TorController ctl(base, port.Target());
    ASSERT_TRUE(Pump([&] { return ctl.GetService().IsValid(); }));
    EXPECT_TRUE(IsLocalAddress(Onion()));
    port.SetListening(false);
    port.fDropNow = true;
    ASSERT_TRUE(Pump([&] { return !ctl.GetService().IsValid(); }));
    EXPECT_FALSE(IsLocalAddress(Onion()));
}

TEST_F(TorControlTest, ThreadStartsPublishesAndStops)
{
    FakeControlPort port;
    mapOptions["-torcontrol"] = port.Target();
    boost::thread_group group;
    StartTorControl(group);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!IsLocalAddress(Onion()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(IsLocalAddress(Onion()));
    InterruptTorControl();
    StopTorControl();
    EXPECT_FALSE(IsLocalAddress(Onion()));
    EXPECT_NE(Logged().find("torcontrol thread start\n"), std::string::npos);
    EXPECT_NE(Logged().find("tor: Thread interrupt\n"), std::string::npos);
    EXPECT_NE(Logged().find("torcontrol thread exit\n"), std::string::npos);

    // Stopped right after the start, before the loop may even run.
    StartTorControl(group);
    InterruptTorControl();
    StopTorControl();

    // A target that does not parse leaves the loop nothing to wait for.
    mapOptions["-torcontrol"] = "not-an-address";
    StartTorControl(group);
    StopTorControl();
    EXPECT_NE(Logged().find("tor: Error parsing socket address not-an-address\n"), std::string::npos);
    EXPECT_NE(Logged().find("tor: Initiating connection to Tor control port not-an-address failed\n"),
              std::string::npos);
    EXPECT_EQ(group.size(), 0u);
}
