// Opening connections: outbound peers by address or name, the slot and
// duplicate rules of the connection threads, one-shot seed connections, the
// listening sockets, and turning away peers of an obsolete protocol.
#ifndef KLQ_NETCONNECT_H
#define KLQ_NETCONNECT_H

#include "net/net.h"
#include "net/netbase.h"
#include "net/protocol.h"
#include "util/sync.h"

#include <deque>
#include <string>

// Outbound connection slots, and the share of the connection limit that
// inbound peers leave for them.
static const int MAX_OUTBOUND_CONNECTIONS = 16;

// The outbound-slot semaphore; null until networking first starts.
extern CCountingSemaphore* semOutbound;

// Destinations waiting for a one-time connection.
extern std::deque<std::string> vOneShots;
extern CLockableSection cs_vOneShots;

// Connects to pszDest (resolved with the network's port) or, without a name,
// to the address; a peer already connected at that address and port is
// returned instead. The result carries one reference for the caller.
CNode* ConnectToPeer(CAddress addrConnect, const char* pszDest = nullptr);

// Connects unless the target is ours, banned or already connected; the slot,
// when given, moves into the new peer. True when a new peer was connected.
bool OpenOutboundConnection(const CAddress& addrConnect, CSemaphoreSlot* grantOutbound = nullptr,
                            const char* pszDest = nullptr, bool fOneShot = false);

void AddOneShotConnection(const std::string& strDest);
// Tries the first queued destination when an outbound slot is free; a failed
// attempt puts it back at the end of the queue.
void OpenOneShotConnection();

// Creates a non-blocking listening socket on addrBind; on failure strError
// holds the text for the user.
bool BindListenPort(const CService& addrBind, std::string& strError, bool fWhitelisted = false);

// Sends "reject" and marks the peer for disconnection when its version is
// below nVersionRequired; true when it was turned away.
bool DisconnectOldProtocol(CNode* pnode, int nVersionRequired, const std::string& strLastCommand = "");

#endif // KLQ_NETCONNECT_H
