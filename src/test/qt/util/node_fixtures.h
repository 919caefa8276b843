// Node state for the GUI's model tests: a node lock held by another thread,
// peers in the node's peer list without sockets, and an active chain of bare
// block-index entries.
#ifndef KLQ_TEST_QT_UTIL_NODE_FIXTURES_H
#define KLQ_TEST_QT_UTIL_NODE_FIXTURES_H

#include "chain/main.h"
#include "net/net.h"
#include "test/util/lock_held.h"
#include "util/sync.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Peers appended to vNodes (no socket), removed and freed with the object.
class TestPeers
{
public:
    TestPeers() = default;
    TestPeers(const TestPeers&) = delete;
    TestPeers& operator=(const TestPeers&) = delete;
    ~TestPeers()
    {
        while (!vPeers.empty())
            Remove(vPeers.back());
    }

    CNode* Add(const std::string& strAddrName, const std::string& strSubVer = "", int64_t nPingUsec = 0,
               bool fInbound = true)
    {
        CNode* pnode = new CNode(INVALID_SOCKET_HANDLE, CAddress(CService("127.0.0.1", 62311), NODE_NETWORK), strAddrName, fInbound);
        pnode->cleanSubVer = strSubVer;
        pnode->nPingUsecTime = nPingUsec;
        pnode->AddRef();
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
        vPeers.push_back(pnode);
        return pnode;
    }

    void Remove(CNode* pnode)
    {
        {
            LOCK(cs_vNodes);
            vNodes.erase(std::remove(vNodes.begin(), vNodes.end(), pnode), vNodes.end());
        }
        vPeers.erase(std::remove(vPeers.begin(), vPeers.end(), pnode), vPeers.end());
        delete pnode;
    }

private:
    std::vector<CNode*> vPeers;
};

// An active chain of bare index entries (height and time only); the chain
// is emptied again when the object ends.
class TestActiveChain
{
public:
    TestActiveChain() = default;
    TestActiveChain(const TestActiveChain&) = delete;
    TestActiveChain& operator=(const TestActiveChain&) = delete;
    ~TestActiveChain()
    {
        LOCK(cs_main);
        chainActive.SetTip(nullptr);
    }

    // Extends the chain to nHeight; the block at height h has time nTimeBase + h.
    void ExtendTo(int nHeight, uint32_t nTimeBase = 1500000000)
    {
        LOCK(cs_main);
        while (static_cast<int>(vEntries.size()) <= nHeight) {
            std::unique_ptr<CBlockIndex> pindex(new CBlockIndex());
            pindex->nHeight = static_cast<int>(vEntries.size());
            pindex->nTime = nTimeBase + pindex->nHeight;
            pindex->pprev = vEntries.empty() ? nullptr : vEntries.back().get();
            vEntries.push_back(std::move(pindex));
        }
        chainActive.SetTip(vEntries[nHeight].get());
    }

private:
    std::vector<std::unique_ptr<CBlockIndex>> vEntries;
};

#endif // KLQ_TEST_QT_UTIL_NODE_FIXTURES_H
