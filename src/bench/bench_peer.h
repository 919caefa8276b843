// A peer of a benchmark's node on a socket pair whose other end is drained,
// and framed messages to hand it.
#ifndef KLQ_BENCH_BENCH_PEER_H
#define KLQ_BENCH_BENCH_PEER_H

#include "net/net.h"
#include "net/netprocessing.h"
#include "net/protocol.h"
#include "util/streams.h"

#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

class BenchPeer
{
public:
    BenchPeer()
    {
        ConnectPeerEventHandlers(GetPeerEventSignals());
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
        fdRemote = fds[1];
        pnode = new CNode(fds[0], CAddress(CService("10.9.9.9:18444"), NODE_NETWORK), "", true);
        pnode->nVersion = NODE_PROTOCOL_VERSION;
        pnode->nRecvVersion = NODE_PROTOCOL_VERSION;
    }
    ~BenchPeer()
    {
        delete pnode;
        close(fdRemote);
        DisconnectPeerEventHandlers(GetPeerEventSignals());
    }
    BenchPeer(const BenchPeer&) = delete;
    BenchPeer& operator=(const BenchPeer&) = delete;

    // Delivers one framed message, processes it and drains the answer.
    void Handle(const std::vector<char>& vFrame)
    {
        {
            LOCK(pnode->cs_vRecvMsg);
            pnode->AppendReceivedBytes(vFrame.data(), vFrame.size());
            ProcessMessages(pnode);
            // A queued data request is answered before the next message.
            while (!pnode->vRecvGetData.empty())
                ProcessMessages(pnode);
        }
        while (recv(fdRemote, vDrain.data(), vDrain.size(), MSG_DONTWAIT) > 0) {
        }
    }

    CNode* pnode = nullptr;

private:
    int fdRemote = -1;
    std::vector<char> vDrain = std::vector<char>(1 << 20);
};

template <typename... Args>
std::vector<char> Frame(const char* pszCommand, const Args&... args)
{
    CDataStream ssPayload(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ((ssPayload << args), ...);
    CMessageHeader hdr(pszCommand, ssPayload.size());
    hdr.nChecksum = ComputeMessageChecksum(ssPayload.empty() ? nullptr : &ssPayload[0], ssPayload.size());
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << hdr;
    std::vector<char> vch(ss.begin(), ss.end());
    vch.insert(vch.end(), ssPayload.begin(), ssPayload.end());
    return vch;
}

#endif // KLQ_BENCH_BENCH_PEER_H
