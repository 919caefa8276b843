// Tests of the UPnP port mapping against a scripted gateway client standing
// in for the library, so that nothing is sent to the network.
#include "net/net.h"
#include "net/upnp.h"
#include "test/util/net_setup.h"
#include "util/clientversion.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// Optional C strings may be null, and building a std::string from null is undefined, so null is
// turned into visible text that the expected call lists can match.
std::string Text(const char* psz)
{
    return psz ? psz : "(null)";
}

// Each override that takes part in the call sequence records its name and arguments as one line of
// text, then gives the scripted result. The calls arrive on the mapping thread while the test
// reads from its own, so m guards vCalls. The result fields have no lock and must be set before
// StartPortMapping(true).
class FakeGateway : public CUPnPLibrary
{
public:
    int nIGDResult = 1;
    int nExternalResult = 0;
    std::string strExternalIp = "1.2.3.4";
    int nAddResult = 0;

    struct UPNPDev* Discover(int nDelay, const char* pszMulticastIf, const char* pszMiniSsdpdSock, int nLocalPort,
                             int nIPv6, unsigned char nTTL, int* pnError) override
    {
        *pnError = 0;
        Record(FormatString("Discover %d %s %s %d %d %d", nDelay, Text(pszMulticastIf), Text(pszMiniSsdpdSock),
                            nLocalPort, nIPv6, nTTL));
        // The list is a member of the fake, so FreeDevList has nothing to release. Later calls
        // record whether they got this same pointer back, as 1 or 0.
        return &device;
    }
    int GetValidIGD(struct UPNPDev* pDevList, struct UPNPUrls* pUrls, struct IGDdatas* pData, char* pszLanAddr,
                    int nLanAddrLen) override
    {
        Record(FormatString("GetValidIGD %d %d", pDevList == &device, nLanAddrLen));
        // Like the library, nothing is filled in when no device was found.
        if (nIGDResult == 0) return 0;
        // Allocated with strdup because FreeUrls releases it with free. Results 2 and 3 reach this
        // line too, so they also need a FreeUrls call.
        pUrls->controlURL = strdup("http://192.168.1.1:5000/ctl");
        std::strcpy(pData->first.servicetype, "urn:schemas-upnp-org:service:WANIPConnection:1");
        std::strcpy(pszLanAddr, "192.168.1.20");
        return nIGDResult;
    }
    int GetExternalIPAddress(const char* pszControlUrl, const char* pszServiceType, char* pszExtIpAddr) override
    {
        Record(FormatString("GetExternalIPAddress %s %s", pszControlUrl, pszServiceType));
        // The address is copied even when the scripted result is an error. No buffer size is
        // passed in, so strExternalIp has to stay as short as a textual IP address.
        std::strcpy(pszExtIpAddr, strExternalIp.c_str());
        return nExternalResult;
    }
    int AddPortMapping(const char* pszControlUrl, const char* pszServiceType, const char* pszExtPort,
                       const char* pszInPort, const char* pszInClient, const char* pszDesc, const char* pszProto,
                       const char* pszRemoteHost, const char* pszLeaseDuration) override
    {
        Record(FormatString("AddPortMapping %s %s %s %s %s [%s] %s %s %s", pszControlUrl, pszServiceType, pszExtPort,
                            pszInPort, pszInClient, pszDesc, pszProto, Text(pszRemoteHost), pszLeaseDuration));
        return nAddResult;
    }
    int DeletePortMapping(const char* pszControlUrl, const char* pszServiceType, const char* pszExtPort,
                          const char* pszProto, const char* pszRemoteHost) override
    {
        Record(FormatString("DeletePortMapping %s %s %s %s %s", pszControlUrl, pszServiceType, pszExtPort, pszProto,
                            Text(pszRemoteHost)));
        return 0;
    }
    const char* ErrorText(int) override { return "Fake failure"; }
    void FreeDevList(struct UPNPDev* pDevList) override { Record(FormatString("FreeDevList %d", pDevList == &device)); }
    void FreeUrls(struct UPNPUrls* pUrls) override
    {
        Record("FreeUrls");
        free(pUrls->controlURL);
        // Clearing the pointer makes a repeated call free null, which does nothing.
        pUrls->controlURL = nullptr;
    }

    // Waits until a call starting with strPrefix was made.
    bool WaitFor(const std::string& strPrefix)
    {
        std::unique_lock<std::mutex> lock(m);
        // The predicate is tested before sleeping, so a call recorded before the wait began still
        // counts. It uses IndexOf_ because m is already held here and a std::mutex cannot be
        // locked twice by one thread. After 10 seconds without a match the result is false.
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return IndexOf_(strPrefix) >= 0; });
    }
    int IndexOf(const std::string& strPrefix)
    {
        std::lock_guard<std::mutex> lock(m);
        return IndexOf_(strPrefix);
    }
    std::vector<std::string> Calls()
    {
        // The copy is made under the lock, so the caller can compare it while the thread goes on
        // recording.
        std::lock_guard<std::mutex> lock(m);
        return vCalls;
    }

private:
    struct UPNPDev device = {};
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> vCalls;

    void Record(const std::string& str)
    {
        std::lock_guard<std::mutex> lock(m);
        vCalls.push_back(str);
        cv.notify_all();
    }
    // Expects m to be held. Gives the position of the first call with the prefix, or -1; a match
    // further inside a call does not count, since rfind with position 0 only looks at the start.
    int IndexOf_(const std::string& strPrefix) const
    {
        for (size_t i = 0; i < vCalls.size(); i++)
            if (vCalls[i].rfind(strPrefix, 0) == 0) return static_cast<int>(i);
        return -1;
    }
};

class UPnPTest : public NetTest
{
protected:
    FakeGateway gateway;

    void SetUp() override
    {
        NetTest::SetUp();
        SetUPnPLibrary(&gateway);
        // 162311 - 2 * 65536 = 31239, so the expected port also shows that the option is cut down
        // to 16 bits.
        mapOptions["-port"] = "162311"; // the low 16 bits are 31239
        // Remembers where the log ends now, so that Logged() returns only what the test itself
        // adds.
        nLogStart = dataDir.ReadDebugLog().size();
    }
    void TearDown() override
    {
        // Stopping comes first because a running thread still calls into gateway, which is then
        // unregistered.
        StartPortMapping(false);
        SetUPnPLibrary(nullptr);
        NetTest::TearDown();
    }
    std::string Logged() const { return dataDir.ReadDebugLog().substr(nLogStart); }

    size_t nLogStart = 0;
};

// The control URL and service type filled in by GetValidIGD, joined by a space just as the fake
// records them.
const char* const CONTROL = "http://192.168.1.1:5000/ctl urn:schemas-upnp-org:service:WANIPConnection:1";

} // namespace

TEST_F(UPnPTest, MapsThePortAdvertisesTheGatewayAddressAndDeletesAtStop)
{
    StartPortMapping(true);
    ASSERT_TRUE(gateway.WaitFor("AddPortMapping"));
    // The full call list below includes the cleanup calls, so this relies on the stop returning
    // only once the thread has finished.
    StartPortMapping(false);

    const std::vector<std::string> vExpected = {
        "Discover 2000 (null) (null) 0 0 2",
        "GetValidIGD 1 64",
        std::string("GetExternalIPAddress ") + CONTROL,
        std::string("AddPortMapping ") + CONTROL + " 31239 31239 192.168.1.20 [KLQCOIN " + GetFullVersionString() +
            "] TCP (null) 0",
        std::string("DeletePortMapping ") + CONTROL + " 31239 TCP (null)",
        "FreeDevList 1",
        "FreeUrls",
    };
    EXPECT_EQ(gateway.Calls(), vExpected);
    // The address stays advertised after the mapping was deleted.
    EXPECT_EQ(GetLocalScore(CService("1.2.3.4", 31239)), LOCAL_UPNP);
    {
        LOCK(cs_mapLocalHost);
        EXPECT_EQ(mapLocalHost[CNetAddr("1.2.3.4")].nPort, 31239);
    }

    const std::string strLog = Logged();
    EXPECT_NE(strLog.find("UPnP: ExternalIPAddress = 1.2.3.4\n"), std::string::npos);
    EXPECT_NE(strLog.find("UPnP Port Mapping successful.\n"), std::string::npos);
    EXPECT_NE(strLog.find("UPNP_DeletePortMapping() returned : 0\n"), std::string::npos);
    EXPECT_NE(strLog.find("upnp thread interrupt\n"), std::string::npos);
}

// Whatever happens to the external address, the port is still mapped and later deleted; only the
// advertising is left out.
TEST_F(UPnPTest, ExternalAddressOutcomes)
{
    struct {
        const char* pszName;
        bool fDiscoverOn;
        int nResult;
        const char* pszAddress;
        const char* pszLogged;
        bool fAdded;
    } cases[] = {
        {"discovery off", false, 0, "1.2.3.4", nullptr, false},
        {"query fails", true, 501, "", "UPnP: GetExternalIPAddress() returned 501\n", false},
        {"empty address", true, 0, "", "UPnP: GetExternalIPAddress failed.\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A new fake for each case starts with an empty call list, so an earlier case cannot
        // satisfy the wait or the checks.
        FakeGateway fake;
        fake.nExternalResult = c.nResult;
        fake.strExternalIp = c.pszAddress;
        SetUPnPLibrary(&fake);
        fDiscover = c.fDiscoverOn;
        nLogStart = dataDir.ReadDebugLog().size();

        StartPortMapping(true);
        // The address query comes before the mapping, so once this call is seen, a missing query
        // means it was skipped and not just late.
        ASSERT_TRUE(fake.WaitFor("AddPortMapping"));
        StartPortMapping(false);
        EXPECT_EQ(fake.IndexOf("GetExternalIPAddress") >= 0, c.fDiscoverOn);
        if (c.pszLogged) {
            EXPECT_NE(Logged().find(c.pszLogged), std::string::npos) << Logged();
        }
        EXPECT_GE(fake.IndexOf("DeletePortMapping"), 0);
        LOCK(cs_mapLocalHost);
        EXPECT_TRUE(mapLocalHost.empty());
    }
    // The last fake is gone by now, and TearDown still calls StartPortMapping(false), so the
    // fixture's gateway is registered again.
    SetUPnPLibrary(&gateway);
}

TEST_F(UPnPTest, WithoutAUsableGatewayTheThreadEnds)
{
    for (int nResult : {0, 2, 3}) {
        SCOPED_TRACE(nResult);
        FakeGateway fake;
        fake.nIGDResult = nResult;
        SetUPnPLibrary(&fake);
        nLogStart = dataDir.ReadDebugLog().size();
        StartPortMapping(true);
        // AddPortMapping is never reached here, so the wait is for the first cleanup call instead.
        ASSERT_TRUE(fake.WaitFor("FreeDevList"));
        StartPortMapping(false);

        std::vector<std::string> vExpected = {"Discover 2000 (null) (null) 0 0 2", "GetValidIGD 1 64", "FreeDevList 1"};
        // Result 0 leaves the URLs unfilled, so only the device list is freed. With 2 or 3 the
        // URLs were filled in and must be freed as well, giving four calls instead of three.
        if (nResult != 0) vExpected.push_back("FreeUrls");
        EXPECT_EQ(fake.Calls(), vExpected);
        EXPECT_NE(Logged().find("No valid UPnP IGDs found\n"), std::string::npos);
        // The thread logs its own exit here, unlike the interrupt logged when a working mapping is
        // stopped.
        EXPECT_NE(Logged().find("upnp thread exit\n"), std::string::npos);
    }
    SetUPnPLibrary(&gateway);
}

TEST_F(UPnPTest, FailedMappingIsLoggedWithTheLibraryText)
{
    gateway.nAddResult = 718;
    StartPortMapping(true);
    ASSERT_TRUE(gateway.WaitFor("AddPortMapping"));
    // The call is recorded before its result is returned and logged, so the log is read only after
    // the thread was stopped.
    StartPortMapping(false);
    EXPECT_NE(Logged().find("AddPortMapping(31239, 31239, 192.168.1.20) failed with code 718 (Fake failure)\n"),
              std::string::npos)
        << Logged();
}

TEST_F(UPnPTest, StartingAgainRestartsAndStoppingTwiceIsHarmless)
{
    // With no thread running, a stop makes no library calls at all.
    StartPortMapping(false);
    EXPECT_TRUE(gateway.Calls().empty());

    StartPortMapping(true);
    ASSERT_TRUE(gateway.WaitFor("AddPortMapping"));
    StartPortMapping(true);
    ASSERT_TRUE(gateway.WaitFor("DeletePortMapping"));
    StartPortMapping(false);
    StartPortMapping(false);

    std::vector<std::string> vKinds;
    // Keeps only the name: "FreeDevList 1" becomes "FreeDevList". "FreeUrls" has no space, so find
    // gives npos and substr keeps the whole string.
    for (const std::string& str : gateway.Calls())
        vKinds.push_back(str.substr(0, str.find(' ')));
    // The old thread removed its mapping before the new one discovered.
    const std::vector<std::string> vExpected = {
        "Discover", "GetValidIGD", "GetExternalIPAddress", "AddPortMapping", "DeletePortMapping", "FreeDevList",
        "FreeUrls", "Discover",    "GetValidIGD",          "GetExternalIPAddress", "AddPortMapping",
        "DeletePortMapping", "FreeDevList", "FreeUrls"};
    EXPECT_EQ(vKinds, vExpected);
}
