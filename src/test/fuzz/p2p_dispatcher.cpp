// Fuzz target: arbitrary messages from one peer to a node in memory (a
// regression-test chain with its genesis block in a scratch data directory).
// The first byte sets up the peer (handshake done, inbound, whitelisted,
// bloom service off); then each record is a command index, a 16-bit length
// and the payload, framed with a good checksum (or a spoilt one when the
// index's high bit is set), handed to the message handler as the message
// thread does and followed by a pass of the send loop. Nothing may crash,
// and once the peer is gone its sync records, in-flight blocks and orphan
// bookkeeping must be gone with it.
#include "chain/main.h"
#include "chain/txmempool.h"
#include "masternode/hooks.h"
#include "net/net.h"
#include "net/netprocessing.h"
#include "net/orphantx.h"
#include "net/peersync.h"
#include "net/protocol.h"
#include "test/fuzz/fuzz_node.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const COMMANDS[] = {
    "version",  "verack",     "addr",      "inv",       "getdata",  "getblocks", "getheaders", "tx",
    "block",    "getaddr",    "mempool",   "ping",      "pong",     "alert",     "filterload", "filteradd",
    "filterclear", "reject",  "notfound",  "headers",   "mnb",      "mnp",       "dseg",       "mnget",
    "mnw",      "ix",         "txlvote",   "spork",     "getsporks", "ssc",      "mprop",      "fbvote",
};
const size_t N_COMMANDS = sizeof(COMMANDS) / sizeof(COMMANDS[0]);

void CheckOrphanPool()
{
    size_t nLinks = 0;
    for (const auto& entry : mapOrphanTxByPrev) {
        Require(!entry.second.empty());
        nLinks += entry.second.size();
        for (const uint256& hash : entry.second)
            Require(mapOrphanTx.count(hash) == 1);
    }
    size_t nInputs = 0;
    for (const auto& entry : mapOrphanTx) {
        std::set<uint256> setPrev;
        for (const CTxIn& txin : entry.second.tx.vin)
            setPrev.insert(txin.prevout.hash);
        nInputs += setPrev.size();
    }
    Require(nLinks == nInputs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fInit = InitRegtestNodeInMemory(RegisterMasternodeHooks);
    (void)fInit;
    if (size == 0) return 0;

    const uint8_t nFlags = data[0];
    nLocalServices = (nFlags & 8) ? NODE_NETWORK : (NODE_NETWORK | NODE_BLOOM);

    int fds[2];
    Require(socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
    CNode* pnode = new CNode(fds[0], CAddress(CService("1.2.3.4:18444"), NODE_NETWORK), "", (nFlags & 2) != 0);
    pnode->AddRef();
    pnode->fWhitelisted = (nFlags & 4) != 0;
    pnode->fNetworkNode = !pnode->fInbound;
    if (nFlags & 1) {
        pnode->nVersion = NODE_PROTOCOL_VERSION;
        pnode->nRecvVersion = NODE_PROTOCOL_VERSION;
        pnode->fSuccessfullyConnected = true;
    }
    {
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    }

    size_t pos = 1;
    std::vector<unsigned char> vDrain(1 << 16);
    while (pos + 3 <= size && !pnode->fDisconnect) {
        const uint8_t nCommand = data[pos];
        const size_t nLen = std::min<size_t>(data[pos + 1] | (data[pos + 2] << 8), size - pos - 3);
        const unsigned char* pPayload = data + pos + 3;
        pos += 3 + nLen;

        CMessageHeader hdr(COMMANDS[(nCommand & 0x7F) % N_COMMANDS], nLen);
        hdr.nChecksum = ComputeMessageChecksum(reinterpret_cast<const char*>(pPayload), nLen);
        if (nCommand & 0x80) hdr.nChecksum ^= 1;
        CDataStream ss(SERTYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
        ss << hdr;
        ss.write(reinterpret_cast<const char*>(pPayload), nLen);

        {
            LOCK(pnode->cs_vRecvMsg);
            if (!pnode->AppendReceivedBytes(&ss[0], ss.size())) break;
            // As the message thread does: until the queue is worked off.
            for (int i = 0; i < 4 && !pnode->fDisconnect; i++)
                if (!ProcessMessages(pnode)) pnode->CloseConnection();
        }
        {
            LOCK(pnode->cs_vSend);
            SendPeerMessages(pnode, true);
        }
        while (recv(fds[1], vDrain.data(), vDrain.size(), MSG_DONTWAIT) > 0) {
        }
        LOCK(cs_main);
        CheckOrphanPool();
    }

    {
        LOCK(cs_vNodes);
        vNodes.clear();
    }
    delete pnode;
    close(fds[1]);

    {
        LOCK(cs_main);
        Require(mapPeerSyncState.empty());
        Require(mapInFlightBlocks.empty());
        Require(nValidatedInFlight == 0 && nPeersSyncing == 0 && nPreferredSourceCount == 0);
        Require(mapOrphanTx.empty());
        CheckOrphanPool();
        mempool.RemoveAll();
    }
    ClearBanList();
    {
        LOCK(cs_mapRelay);
        mapRelay.clear();
        vRelayExpiration.clear();
    }
    return 0;
}
