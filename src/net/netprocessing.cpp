// The message dispatcher: the checks of each received message, the version
// handshake, the command table with the hand-off to the masternode, budget,
// payment, instant-transaction, spork and sync code, and the wiring of the
// validation side's handlers to the peer-event signals.
#include "net/messagehandler.h"
#include "net/netprocessing.h"

#include "chain/alert.h"
#include "chain/chaintip.h"
#include "chain/main.h"
#include "chain/sporkdb.h"
#include "consensus/chainparams.h"
#include "consensus/sporkvalues.h"
#include "consensus/validationstate.h"
#include "net/activeprotocol.h"
#include "net/addrman.h"
#include "net/netconnect.h"
#include "net/netmessages.h"
#include "net/peersync.h"
#include "net/timedata.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cstring>

bool fSporksRequested = false;

namespace {

// Longest user agent accepted in "version".
const unsigned int MAX_SUBVERSION_LENGTH = 256;
// A peer version of exactly this number means 300.
const int VERSION_STORED_AS_300 = 10300;

// While neither protocol spork is stored every peer is asked; once one is,
// only when nobody has been asked since start-up. Sent after our version:
// a peer refuses every message that comes before it.
void AskForSporks(CNode* pfrom)
{
    const bool fStoreHoldsSpork = pSporkStore && (pSporkStore->SporkExists(SPORK_14_NEW_PROTOCOL_ENFORCEMENT) ||
                                                  pSporkStore->SporkExists(SPORK_15_NEW_PROTOCOL_ENFORCEMENT_2));
    if (fStoreHoldsSpork && fSporksRequested) return;
    LogFormatted("asking peer for sporks\n");
    pfrom->QueueMessage("getsporks");
    fSporksRequested = true;
}

bool ProcessVersionMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv)
{
    if (pfrom->nVersion != 0) {
        QueueReject(pfrom, strCommand, REJECT_DUPLICATE, "Duplicate version message");
        Misbehaving(pfrom->id, 1);
        return false;
    }

    // Read into locals: the peer's fields are set only once the whole
    // message has been read, so a short one leaves the peer before the
    // handshake, where every other command costs it a point.
    int nVersion = 0;
    uint64_t nServices = 0;
    int64_t nTime = 0;
    CAddress addrMe;
    vRecv >> nVersion >> nServices >> nTime >> addrMe;
    pfrom->nVersion = nVersion; // what the protocol check reads
    if (DisconnectOldProtocol(pfrom, GetActiveProtocolVersion(), strCommand)) return false;
    pfrom->nVersion = 0;
    if (nVersion == VERSION_STORED_AS_300) nVersion = 300;

    // Optional fields: once one is missing, so are the later ones.
    CAddress addrFrom;
    uint64_t nNonce = 1;
    std::string strSubVer;
    int nStartingHeight = pfrom->nStartingHeight;
    unsigned char fRelay = 1;
    if (!vRecv.empty()) vRecv >> addrFrom >> nNonce;
    if (!vRecv.empty()) vRecv >> BoundedString(strSubVer, MAX_SUBVERSION_LENGTH);
    if (!vRecv.empty()) vRecv >> nStartingHeight;
    if (!vRecv.empty()) vRecv >> fRelay;

    pfrom->nVersion = nVersion;
    pfrom->nServices = nServices;
    {
        LOCK(pfrom->cs_handshake);
        pfrom->strSubVer = strSubVer;
        pfrom->cleanSubVer = StripUnsafeCharacters(strSubVer);
    }
    pfrom->nStartingHeight = nStartingHeight;
    pfrom->fRelayTxes = fRelay != 0;

    if (nNonce == nLocalHostNonce && nNonce > 1) {
        LogFormatted("connected to self at %s, disconnecting\n", pfrom->addr.ToString());
        pfrom->fDisconnect = true;
        return true;
    }

    {
        LOCK(pfrom->cs_handshake);
        pfrom->addrLocal = addrMe;
    }
    if (pfrom->fInbound) {
        if (addrMe.IsRoutable()) MarkLocalSeen(addrMe);
        // An outbound peer got ours when the connection was opened.
        pfrom->SendVersionMessage();
    }
    AskForSporks(pfrom);

    pfrom->fClient = !(pfrom->nServices & NODE_NETWORK);

    {
        LOCK(cs_main);
        CPeerSyncState* pstate = GetPeerSyncState(pfrom->id);
        if (pstate) {
            nPreferredSourceCount -= pstate->fPreferredSource;
            pstate->fPreferredSource =
                (!pfrom->fInbound || pfrom->fWhitelisted) && !pfrom->fClient && !pfrom->fOneShot;
            nPreferredSourceCount += pstate->fPreferredSource;
        }
    }

    {
        LOCK(pfrom->cs_vSend);
        pfrom->QueueMessage("verack");
        pfrom->ssSend.SetVersion(std::min(pfrom->nVersion.load(), NODE_PROTOCOL_VERSION));
    }

    if (!pfrom->fInbound) {
        if (fListen && !IsInitialSync()) {
            CAddress addr = GetAdvertisedAddress(&pfrom->addr);
            if (addr.IsRoutable()) {
                LogFormatted("ProcessMessages: advertizing address %s\n", addr.ToString());
                pfrom->QueueAddress(addr);
            } else if (IsPeerSeenAddressUsable(pfrom)) {
                addr.SetIP(pfrom->addrLocal);
                LogFormatted("ProcessMessages: advertizing address %s\n", addr.ToString());
                pfrom->QueueAddress(addr);
            }
        }
        if (pfrom->fOneShot || pfrom->nVersion >= ADDRESS_TIME_VERSION || addrman.size() < 1000) {
            pfrom->QueueMessage("getaddr");
            pfrom->fGetAddr = true;
        }
        addrman.Good(pfrom->addr, GetNetworkAdjustedTime());
    } else if (static_cast<const CNetAddr&>(pfrom->addr) == static_cast<const CNetAddr&>(addrFrom)) {
        addrman.Add(addrFrom, addrFrom);
        addrman.Good(addrFrom, GetNetworkAdjustedTime());
    }

    {
        LOCK(cs_mapAlerts);
        for (const auto& item : mapAlerts)
            RelayAlert(item.second, pfrom);
    }

    pfrom->fSuccessfullyConnected = true;

    LogFormatted("receive version message: %s: version %d, blocks=%d, us=%s, peer=%d%s\n", pfrom->cleanSubVer,
                 pfrom->nVersion, pfrom->nStartingHeight.load(), addrMe.ToString(), pfrom->id,
                 fLogIPs ? ", peeraddr=" + pfrom->addr.ToString() : std::string());

    AddPeerTimeSample(pfrom->addr, nTime);
    return true;
}

bool ProcessVerackMessage(CNode* pfrom)
{
    // The caller holds cs_vRecvMsg.
    pfrom->nRecvVersion = std::min(pfrom->nVersion.load(), NODE_PROTOCOL_VERSION);
    for (CIncomingMessage& msg : pfrom->vRecvMsg)
        msg.SetVersion(pfrom->nRecvVersion);

    if (pfrom->fNetworkNode) {
        LOCK(cs_main);
        CPeerSyncState* pstate = GetPeerSyncState(pfrom->id);
        if (pstate) pstate->fFullyConnected = true;
    }
    return true;
}

bool IsFilterCommand(const std::string& strCommand)
{
    return strCommand == "filterload" || strCommand == "filteradd" || strCommand == "filterclear";
}

// Offers a command that no core handler took to the masternode layer, which
// ignores commands that are not its own.
void HandOffToExtensions(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv)
{
    NetMessageHandler().ProcessMessage(pfrom, strCommand, vRecv);
}

// A parse failure: the peer is told and stays connected.
void ReportParseFailure(CNode* pfrom, const std::string& strCommand, unsigned int nMessageSize,
                        const std::ios_base::failure& e)
{
    QueueReject(pfrom, strCommand, REJECT_MALFORMED, "error parsing message");
    if (std::strstr(e.what(), "end of data")) {
        LogFormatted("ProcessMessages(%s, %u bytes): Exception '%s' caught, normally caused by a message being "
                     "shorter than its stated length\n",
                     StripUnsafeCharacters(strCommand), nMessageSize, e.what());
    } else if (std::strstr(e.what(), "size too large")) {
        LogFormatted("ProcessMessages(%s, %u bytes): Exception '%s' caught\n", StripUnsafeCharacters(strCommand),
                     nMessageSize, e.what());
    } else {
        ReportException(&e, "ProcessMessages()");
    }
}

} // namespace

bool ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, int64_t nTimeReceived)
{
    AddRandomSeedPeriodic();
    if (fDebug)
        LogFormatted("received: %s (%u bytes) peer=%d\n", StripUnsafeCharacters(strCommand), vRecv.size(), pfrom->id);

    if (mapOptions.count("-dropmessagestest") &&
        GetRandomBelow(static_cast<uint64_t>(GetOptionInt("-dropmessagestest", 0))) == 0) {
        LogFormatted("dropmessagestest DROPPING RECV MESSAGE\n");
        return true;
    }

    if (strCommand == "version") return ProcessVersionMessage(pfrom, strCommand, vRecv);
    if (pfrom->nVersion == 0) {
        // The handshake comes first.
        Misbehaving(pfrom->id, 1);
        return false;
    }

    if (strCommand == "verack") return ProcessVerackMessage(pfrom);
    if (strCommand == "addr") return ProcessAddrMessage(pfrom, vRecv);
    if (strCommand == "inv") return ProcessInvMessage(pfrom, vRecv);
    if (strCommand == "getdata") return ProcessGetDataMessage(pfrom, vRecv);
    if (strCommand == "getblocks" || strCommand == "getheaders") return ProcessGetBlocksMessage(pfrom, vRecv);
    if (strCommand == "tx") return ProcessTxMessage(pfrom, strCommand, vRecv);
    if (strCommand == "block" && !fImportingBlocks && !fReindexing)
        return ProcessBlockMessage(pfrom, strCommand, vRecv);
    if (strCommand == "getaddr" && pfrom->fInbound) return ProcessGetAddrMessage(pfrom);
    if (strCommand == "mempool") return ProcessMempoolMessage(pfrom);
    if (strCommand == "ping") return ProcessPingMessage(pfrom, vRecv);
    if (strCommand == "pong") return ProcessPongMessage(pfrom, vRecv, nTimeReceived);
    if (strCommand == "alert" && fProcessAlerts) return ProcessAlertMessage(pfrom, vRecv);
    if (IsFilterCommand(strCommand) && !(nLocalServices & NODE_BLOOM)) {
        LogFormatted("bloom message=%s\n", strCommand);
        Misbehaving(pfrom->id, 100);
        return true;
    }
    if (strCommand == "filterload") return ProcessFilterLoadMessage(pfrom, vRecv);
    if (strCommand == "filteradd") return ProcessFilterAddMessage(pfrom, vRecv);
    if (strCommand == "filterclear") return ProcessFilterClearMessage(pfrom);
    if (strCommand == "reject") return ProcessRejectMessage(pfrom, vRecv);

    HandOffToExtensions(pfrom, strCommand, vRecv);
    return true;
}

bool ProcessMessages(CNode* pfrom)
{
    // Earlier requests are answered before anything new is read.
    if (!pfrom->vRecvGetData.empty()) ProcessGetData(pfrom);
    if (!pfrom->vRecvGetData.empty()) return true;

    bool fOk = true;
    while (!pfrom->fDisconnect && !pfrom->vRecvMsg.empty()) {
        // Requests are not read while their answers cannot be sent.
        if (pfrom->nSendSize >= GetSendBufferLimit()) break;
        if (!pfrom->vRecvMsg.front().IsComplete()) break;

        // Taken off the queue before it is handled: a send error inside the
        // handler may empty the queue of this peer.
        CIncomingMessage msg(std::move(pfrom->vRecvMsg.front()));
        pfrom->vRecvMsg.pop_front();

        const CMessageHeader& hdr = msg.hdr;
        const std::string strCommand = hdr.GetCommand();
        if (std::memcmp(hdr.pchMessageStart, Params().MessageStart(), CMessageHeader::MESSAGE_START_SIZE) != 0) {
            LogFormatted("PROCESSMESSAGE: INVALID MESSAGESTART %s peer=%d\n", StripUnsafeCharacters(strCommand),
                         pfrom->id);
            fOk = false;
            break;
        }
        if (!hdr.IsValid()) {
            LogFormatted("PROCESSMESSAGE: ERRORS IN HEADER %s peer=%d\n", StripUnsafeCharacters(strCommand), pfrom->id);
            continue;
        }

        const unsigned int nMessageSize = hdr.nMessageSize;
        CDataStream& vRecv = msg.vRecv;
        const uint32_t nChecksum = ComputeMessageChecksum(vRecv.empty() ? nullptr : &vRecv[0], nMessageSize);
        if (nChecksum != hdr.nChecksum) {
            LogFormatted("ProcessMessages(%s, %u bytes): CHECKSUM ERROR nChecksum=%08x hdr.nChecksum=%08x\n",
                         StripUnsafeCharacters(strCommand), nMessageSize, nChecksum, hdr.nChecksum);
            continue;
        }

        bool fRet = false;
        try {
            fRet = ProcessMessage(pfrom, strCommand, vRecv, msg.nTime);
            boost::this_thread::interruption_point();
        } catch (const std::ios_base::failure& e) {
            ReportParseFailure(pfrom, strCommand, nMessageSize, e);
        } catch (const boost::thread_interrupted&) {
            throw;
        } catch (const std::exception& e) {
            ReportException(&e, "ProcessMessages()");
        } catch (...) {
            ReportException(nullptr, "ProcessMessages()");
        }
        if (!fRet)
            LogFormatted("ProcessMessage(%s, %u bytes) FAILED peer=%d\n", StripUnsafeCharacters(strCommand),
                         nMessageSize, pfrom->id);
        // One message per call keeps the thread fair between peers.
        break;
    }
    return fOk;
}

void ConnectPeerEventHandlers(CPeerEventSignals& signals)
{
    signals.GetHeight.connect(&QueryChainHeight);
    signals.ProcessMessages.connect(&ProcessMessages);
    signals.SendPeerMessages.connect(&SendPeerMessages);
    signals.OnPeerCreated.connect(&OnPeerCreated);
    signals.OnPeerDestroyed.connect(&OnPeerDestroyed);
}

void DisconnectPeerEventHandlers(CPeerEventSignals& signals)
{
    signals.GetHeight.disconnect(&QueryChainHeight);
    signals.ProcessMessages.disconnect(&ProcessMessages);
    signals.SendPeerMessages.disconnect(&SendPeerMessages);
    signals.OnPeerCreated.disconnect(&OnPeerCreated);
    signals.OnPeerDestroyed.disconnect(&OnPeerDestroyed);
}
