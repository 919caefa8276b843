// UPnP port mapping through the gateway client library.
#include "net/upnp.h"

#include "net/net.h"
#include "net/netbase.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/threadutil.h"
#include "util/utiltime.h"

#include <boost/thread/thread.hpp>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace
{

// Multicast TTL of the discovery request: the library's usual default.
const unsigned char UPNP_DISCOVER_TTL = 2;
// The thread blocks in discovery while it waits for replies, so a stop asked for meanwhile has to
// wait for discovery to return.
const int UPNP_DISCOVER_DELAY_MS = 2000;
// The mapping is renewed this often.
const int64_t UPNP_REFRESH_MS = 20 * 60 * 1000;

// Hands each call to the miniupnpc function behind it, with arguments and results unchanged, so
// the result codes PortMappingThread tests are the library's own.
class CMiniUPnPLibrary : public CUPnPLibrary
{
public:
    struct UPNPDev* Discover(int nDelay, const char* pszMulticastIf, const char* pszMiniSsdpdSock, int nLocalPort,
                             int nIPv6, unsigned char nTTL, int* pnError) override
    {
        return upnpDiscover(nDelay, pszMulticastIf, pszMiniSsdpdSock, nLocalPort, nIPv6, nTTL, pnError);
    }
    int GetValidIGD(struct UPNPDev* pDevList, struct UPNPUrls* pUrls, struct IGDdatas* pData, char* pszLanAddr,
                    int nLanAddrLen) override
    {
        return UPNP_GetValidIGD(pDevList, pUrls, pData, pszLanAddr, nLanAddrLen);
    }
    int GetExternalIPAddress(const char* pszControlUrl, const char* pszServiceType, char* pszExtIpAddr) override
    {
        return UPNP_GetExternalIPAddress(pszControlUrl, pszServiceType, pszExtIpAddr);
    }
    int AddPortMapping(const char* pszControlUrl, const char* pszServiceType, const char* pszExtPort,
                       const char* pszInPort, const char* pszInClient, const char* pszDesc, const char* pszProto,
                       const char* pszRemoteHost, const char* pszLeaseDuration) override
    {
        return UPNP_AddPortMapping(pszControlUrl, pszServiceType, pszExtPort, pszInPort, pszInClient, pszDesc,
                                   pszProto, pszRemoteHost, pszLeaseDuration);
    }
    int DeletePortMapping(const char* pszControlUrl, const char* pszServiceType, const char* pszExtPort,
                          const char* pszProto, const char* pszRemoteHost) override
    {
        return UPNP_DeletePortMapping(pszControlUrl, pszServiceType, pszExtPort, pszProto, pszRemoteHost);
    }
    const char* ErrorText(int nError) override { return strupnperror(nError); }
    void FreeDevList(struct UPNPDev* pDevList) override { freeUPNPDevlist(pDevList); }
    void FreeUrls(struct UPNPUrls* pUrls) override { FreeUPNPUrls(pUrls); }
};

CMiniUPnPLibrary miniUPnPLibrary;
// Never null: SetUPnPLibrary turns a null argument back into the built-in library.
CUPnPLibrary* pUPnPLibrary = &miniUPnPLibrary;

// Guards portMappingThread; StartPortMapping holds it across both the stop and the start.
std::mutex cs_portMapping;
std::unique_ptr<boost::thread> portMappingThread;

// The caller holds cs_portMapping. The join returns only after the thread has deleted its mapping
// and freed its gateway data. A thread that already ended for want of a gateway is still held
// here, and its join returns at once.
void StopPortMappingThread()
{
    if (!portMappingThread) return;
    portMappingThread->interrupt();
    portMappingThread->join();
    portMappingThread.reset();
}

} // namespace

void SetUPnPLibrary(CUPnPLibrary* lib)
{
    pUPnPLibrary = lib ? lib : &miniUPnPLibrary;
}

void PortMappingThread()
{
    // Bound once, so the lists and URLs one library allocates are also freed through it.
    CUPnPLibrary& lib = *pUPnPLibrary;
    // Formatted once, so the deletion at the end names the same port as the mapping, even if the
    // listening port changes meanwhile.
    const std::string strPort = FormatString("%u", static_cast<unsigned int>(PortFromInt(GetListeningPort())));

    int nError = 0;
    // A null list, when no device answers, needs no check here: GetValidIGD then reports 0.
    struct UPNPDev* pDevList = lib.Discover(UPNP_DISCOVER_DELAY_MS, nullptr, nullptr, 0, 0, UPNP_DISCOVER_TTL, &nError);

    struct UPNPUrls urls;
    struct IGDdatas data;
    char szLanAddr[64];
    std::memset(&urls, 0, sizeof(urls));
    std::memset(&data, 0, sizeof(data));
    std::memset(szLanAddr, 0, sizeof(szLanAddr));
    const int nIGD = lib.GetValidIGD(pDevList, &urls, &data, szLanAddr, sizeof(szLanAddr));
    szLanAddr[sizeof(szLanAddr) - 1] = 0;

    // Only 1, a connected gateway, is accepted. Other nonzero results can still have filled urls,
    // so these are freed too, while 0 leaves nothing in them to free.
    if (nIGD != 1) {
        LogFormatted("No valid UPnP IGDs found\n");
        lib.FreeDevList(pDevList);
        if (nIGD != 0) lib.FreeUrls(&urls);
        return;
    }

    // The external address is only advertised, so a failure here is logged and the port is still
    // mapped.
    if (fDiscover) {
        char szExternalIp[40];
        std::memset(szExternalIp, 0, sizeof(szExternalIp));
        const int r = lib.GetExternalIPAddress(urls.controlURL, data.first.servicetype, szExternalIp);
        szExternalIp[sizeof(szExternalIp) - 1] = 0;
        if (r != 0) {
            LogFormatted("UPnP: GetExternalIPAddress() returned %d\n", r);
        } else if (szExternalIp[0]) {
            LogFormatted("UPnP: ExternalIPAddress = %s\n", szExternalIp);
            AddLocal(CNetAddr(szExternalIp), LOCAL_UPNP);
        } else {
            LogFormatted("UPnP: GetExternalIPAddress failed.\n");
        }
    }

    const std::string strDesc = "KLQCOIN " + GetFullVersionString();
    try {
        // Only an exception leaves this loop. A failed mapping is logged and tried again after the
        // next sleep, 1,200,000 ms later.
        while (true) {
            // External and internal port are the same. The null remote host admits any peer, and
            // lease "0" asks for a mapping without expiry, so a stop has to delete it explicitly.
            const int r = lib.AddPortMapping(urls.controlURL, data.first.servicetype, strPort.c_str(), strPort.c_str(),
                                             szLanAddr, strDesc.c_str(), "TCP", nullptr, "0");
            if (r != 0)
                LogFormatted("AddPortMapping(%s, %s, %s) failed with code %d (%s)\n", strPort, strPort, szLanAddr, r,
                             lib.ErrorText(r));
            else
                LogFormatted("UPnP Port Mapping successful.\n");
            SleepMilliseconds(UPNP_REFRESH_MS);
        }
    } catch (const boost::thread_interrupted&) {
        // The deletion still needs urls and data, so it comes before the frees. Its result is only
        // logged, and the cleanup goes on after a failure.
        const int r = lib.DeletePortMapping(urls.controlURL, data.first.servicetype, strPort.c_str(), "TCP", nullptr);
        LogFormatted("UPNP_DeletePortMapping() returned : %d\n", r);
        lib.FreeDevList(pDevList);
        lib.FreeUrls(&urls);
        // Passes the interruption on to the thread's caller, so the stop is not taken for a normal
        // return.
        throw;
    }
}

void StartPortMapping(bool fOn)
{
    std::lock_guard<std::mutex> lock(cs_portMapping);
    // Stops first even when fOn is true: the old thread deletes its mapping before the new one
    // adds its own, which would otherwise be removed with it.
    StopPortMappingThread();
    if (fOn)
        portMappingThread.reset(new boost::thread([] { RunNamedThread("upnp", PortMappingThread); }));
}
