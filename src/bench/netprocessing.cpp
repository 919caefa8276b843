// Speed of peer message processing on a node with a 24-block chain: a ping
// through the checks, dispatch and pong; a "getblocks" answered with the
// inventory of the chain; and a "getdata" for a block answered from the
// block files. The peer sits on a socket pair whose other end is drained.
#include "chain/main.h"
#include "net/net.h"
#include "net/netprocessing.h"
#include "net/protocol.h"
#include "test/util/chain_setup.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const int BENCH_CHAIN_BLOCKS = 24;

struct BenchPeerNode {
    TestChainNode node;
    CNode* pnode = nullptr;
    int fdRemote = -1;
    std::vector<char> vDrain = std::vector<char>(1 << 20);

    BenchPeerNode()
    {
        node.Start();
        node.Extend(BENCH_CHAIN_BLOCKS);
        ConnectPeerEventHandlers(GetPeerEventSignals());
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
        fdRemote = fds[1];
        pnode = new CNode(fds[0], CAddress(CService("10.9.9.9:18444"), NODE_NETWORK), "", true);
        pnode->nVersion = NODE_PROTOCOL_VERSION;
        pnode->nRecvVersion = NODE_PROTOCOL_VERSION;
    }
    ~BenchPeerNode()
    {
        delete pnode;
        close(fdRemote);
        DisconnectPeerEventHandlers(GetPeerEventSignals());
    }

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

BenchPeerNode& GetBenchNode()
{
    static std::unique_ptr<BenchPeerNode> pnode(new BenchPeerNode());
    return *pnode;
}

void DispatchPing(benchmark::State& state)
{
    BenchPeerNode& bench = GetBenchNode();
    const std::vector<char> vFrame = Frame("ping", uint64_t(42));
    for (auto _ : state)
        bench.Handle(vFrame);
    state.SetItemsProcessed(state.iterations());
}

void AnswerGetBlocks(benchmark::State& state)
{
    BenchPeerNode& bench = GetBenchNode();
    const std::vector<char> vFrame = Frame("getblocks", CBlockLocator(), uint256());
    for (auto _ : state)
        bench.Handle(vFrame);
    state.SetItemsProcessed(state.iterations() * BENCH_CHAIN_BLOCKS);
}

void AnswerGetDataBlock(benchmark::State& state)
{
    BenchPeerNode& bench = GetBenchNode();
    uint256 hash;
    {
        LOCK(cs_main);
        hash = chainActive[BENCH_CHAIN_BLOCKS / 2]->GetBlockHash();
    }
    const std::vector<char> vFrame = Frame("getdata", std::vector<CInv>{CInv(INV_BLOCK, hash)});
    for (auto _ : state)
        bench.Handle(vFrame);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(DispatchPing);
BENCHMARK(AnswerGetBlocks);
BENCHMARK(AnswerGetDataBlock);
