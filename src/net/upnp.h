// UPnP port mapping: the "upnp" thread that forwards the listening port on
// the local network's gateway, advertises the gateway's external address and
// renews the mapping until it is stopped.
#ifndef KLQ_UPNP_H
#define KLQ_UPNP_H

struct IGDdatas;
struct UPNPDev;
struct UPNPUrls;

// The UPnP library calls the port mapping makes, behind one interface so that
// another gateway client can stand in for the library.
class CUPnPLibrary
{
public:
    virtual ~CUPnPLibrary() = default;

    virtual struct UPNPDev* Discover(int nDelay, const char* pszMulticastIf, const char* pszMiniSsdpdSock,
                                     int nLocalPort, int nIPv6, unsigned char nTTL, int* pnError) = 0;
    virtual int GetValidIGD(struct UPNPDev* pDevList, struct UPNPUrls* pUrls, struct IGDdatas* pData,
                            char* pszLanAddr, int nLanAddrLen) = 0;
    virtual int GetExternalIPAddress(const char* pszControlUrl, const char* pszServiceType, char* pszExtIpAddr) = 0;
    virtual int AddPortMapping(const char* pszControlUrl, const char* pszServiceType, const char* pszExtPort,
                               const char* pszInPort, const char* pszInClient, const char* pszDesc,
                               const char* pszProto, const char* pszRemoteHost, const char* pszLeaseDuration) = 0;
    virtual int DeletePortMapping(const char* pszControlUrl, const char* pszServiceType, const char* pszExtPort,
                                  const char* pszProto, const char* pszRemoteHost) = 0;
    virtual const char* ErrorText(int nError) = 0;
    virtual void FreeDevList(struct UPNPDev* pDevList) = 0;
    virtual void FreeUrls(struct UPNPUrls* pUrls) = 0;
};

// Routes the port mapping through lib (null: the UPnP library itself). Set
// only while no port-mapping thread runs.
void SetUPnPLibrary(CUPnPLibrary* lib);

// Starts (or restarts) the "upnp" thread when fOn; otherwise stops it, which
// deletes the mapping. Calls are serialised by a lock of their own.
void StartPortMapping(bool fOn);

// The thread body; ends when no gateway is found, or by interruption after
// deleting the mapping.
void PortMappingThread();

#endif // KLQ_UPNP_H
