// Helpers of the message fuzz targets: a payload whose leading object is
// changed before it is sent, and one inbound peer in the peer list for the
// life of the object.
#ifndef KLQ_TEST_FUZZ_FUZZ_PEER_H
#define KLQ_TEST_FUZZ_FUZZ_PEER_H

#include "net/net.h"
#include "util/streams.h"
#include "util/version.h"

#include <ios>
#include <vector>

// The payload with its leading object changed; unchanged when none can be
// read from it.
template <typename T, typename Change>
std::vector<unsigned char> ChangeLeading(const std::vector<unsigned char>& vch, Change change)
{
    CDataStream ss(vch, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    T obj;
    try {
        ss >> obj;
    } catch (const std::ios_base::failure&) {
        return vch;
    }
    change(obj);
    CDataStream out(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    out << obj;
    out.write(ss.data(), ss.size());
    return std::vector<unsigned char>(out.begin(), out.end());
}

class CFuzzPeer
{
public:
    CNode* const pnode;

    CFuzzPeer() : pnode(new CNode(INVALID_SOCKET_HANDLE, CAddress(CService("1.2.3.4:18444"), NODE_NETWORK), "", true))
    {
        pnode->AddRef();
        pnode->nVersion = NODE_PROTOCOL_VERSION;
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    }
    ~CFuzzPeer()
    {
        {
            LOCK(cs_vNodes);
            vNodes.clear();
        }
        delete pnode;
    }
    CFuzzPeer(const CFuzzPeer&) = delete;
    CFuzzPeer& operator=(const CFuzzPeer&) = delete;
};

#endif // KLQ_TEST_FUZZ_FUZZ_PEER_H
