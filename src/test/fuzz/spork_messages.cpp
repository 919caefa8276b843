// Fuzz target: "spork" and "getsporks" from one peer to the spork manager,
// on a chain with a tip and an in-memory spork store. The first byte picks
// the command, lite mode, and whether the packet read from the rest is first
// signed with the network's test key, so that accepted messages are reached
// too. Nothing may crash, and every active spork must be a known number
// whose message checks, is kept under its hash and in the store.
#include "chain/main.h"
#include "chain/sporkdb.h"
#include "consensus/chainparams.h"
#include "masternode/signer.h"
#include "masternode/spork.h"
#include "net/net.h"
#include "net/netprocessing.h"
#include "net/protocol.h"
#include "script/base58.h"
#include "test/fuzz/fuzz_scratch.h"
#include "test/util/regtest_signing_keys.h"
#include "util/streams.h"
#include "util/util.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <ios>
#include <vector>

namespace {

CKey Init()
{
    UseScratchDataDirectory(CBaseChainParams::REGTEST);
    static CBlockIndex tip;
    chainActive.SetTip(&tip);
    ConnectPeerEventHandlers(GetPeerEventSignals());
    CGorvaneSecret secret;
    Require(secret.SetString(REGTEST_SPORK_SECRET));
    return secret.GetKey();
}

// The payload with its leading packet signed by key; unchanged when no
// packet can be read from it.
std::vector<unsigned char> SignLeadingPacket(const std::vector<unsigned char>& vch, const CKey& key)
{
    CDataStream ss(vch, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    CSporkPacket spork;
    try {
        ss >> spork;
    } catch (const std::ios_base::failure&) {
        return vch;
    }
    std::string strError;
    Require(masternodeSigner.SignMessage(spork.GetSignedText(), strError, spork.vchSignature, key));
    CDataStream out(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    out << spork;
    out.write(ss.data(), ss.size());
    return std::vector<unsigned char>(out.begin(), out.end());
}

void CheckActiveSporks()
{
    LOCK(cs_sporks);
    for (const auto& item : mapActiveSporks) {
        const CSporkPacket& spork = item.second;
        Require(item.first == spork.nSporkID);
        Require(SporkNameFromId(spork.nSporkID) != "Unknown");
        Require(sporkManager.CheckSignature(spork));
        Require(mapReceivedSporks.count(spork.GetHash()) == 1);
        CSporkPacket stored;
        Require(pSporkStore->ReadSpork(spork.nSporkID, stored));
        Require(stored.GetHash() == spork.GetHash() && stored.vchSignature == spork.vchSignature);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const CKey key = Init();
    if (size == 0) return 0;
    const uint8_t nFlags = data[0];
    std::vector<unsigned char> vchPayload(data + 1, data + size);
    if (nFlags & 2) vchPayload = SignLeadingPacket(vchPayload, key);

    pSporkStore = new CSporkStore(0, true);
    int fds[2];
    Require(socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
    CNode* pnode = new CNode(fds[0], CAddress(CService("1.2.3.4:18444"), NODE_NETWORK), "", true);
    pnode->AddRef();
    pnode->nVersion = NODE_PROTOCOL_VERSION;
    {
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    }
    fLiteMode = (nFlags & 4) != 0;

    // Several messages in a row: the payload, then the same again, so that
    // repeats and replacements are reached.
    for (int i = 0; i < 2; i++) {
        CDataStream ss(vchPayload, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        try {
            sporkManager.ProcessSpork(pnode, (nFlags & 1) ? "getsporks" : "spork", ss);
        } catch (const std::ios_base::failure&) {
        }
        CheckActiveSporks();
    }
    if (fLiteMode) {
        LOCK(cs_sporks);
        Require(mapActiveSporks.empty());
    }

    {
        LOCK(cs_vNodes);
        vNodes.clear();
    }
    delete pnode;
    close(fds[1]);
    delete pSporkStore;
    pSporkStore = nullptr;
    fLiteMode = false;
    LOCK(cs_sporks);
    mapActiveSporks.clear();
    mapReceivedSporks.clear();
    return 0;
}
