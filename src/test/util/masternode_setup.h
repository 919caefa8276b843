// Masternode test fixtures: a masternode's keys and a 50,000-coin collateral
// on a test chain, pings and announcements signed at chosen times, and the
// manager, sync state and local identity emptied around each test.
#ifndef KLQ_TEST_UTIL_MASTERNODE_SETUP_H
#define KLQ_TEST_UTIL_MASTERNODE_SETUP_H

#include "consensus/chainparams.h"
#include "masternode/activemasternode.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternode.h"
#include "masternode/masternodeman.h"
#include "masternode/signer.h"
#include "net/net.h"
#include "test/util/chainstate_setup.h"
#include "test/util/lock_held.h"
#include "test/util/pool_setup.h"
#include "test/util/script_keys.h"
#include "util/logging.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>

inline void ResetMasternodeState()
{
    masternodeManager.Clear();
    masternodeSync.Reset();
    ClearBlockHashCache();
    {
        LOCK(activeMasternode.cs);
        activeMasternode.pubKeyMasternode = CPubKey();
        activeMasternode.vin = CTxIn();
        activeMasternode.service = CService();
        activeMasternode.status = LOCAL_MN_INITIAL;
        activeMasternode.strNotCapableReason.clear();
    }
    fRunMasternode = false;
    fLiteMode = false;
}

// Holds cs_main on another thread for the life of the object (at most a
// minute, so that a test that waits for it fails instead of hanging).
class OtherThreadHoldsMain : public LockHeldElsewhere
{
public:
    OtherThreadHoldsMain() : LockHeldElsewhere(cs_main, 60) {}
};

// The network form of a message's payload.
template <typename T>
std::vector<unsigned char> Payload(const T& obj)
{
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << obj;
    return std::vector<unsigned char>(ss.begin(), ss.end());
}

// Runs f on a new thread with the "masternode" log category (or the one
// given) on: a thread reads the categories once.
template <typename F>
void RunWithMasternodeLog(F f, const char* pszCategory = "masternode")
{
    fDebug = true;
    mapMultiOptions["-debug"] = {pszCategory};
    std::thread thread(f);
    thread.join();
    fDebug = false;
    mapMultiOptions.erase("-debug");
}

// Peers in the peer list that take relayed inventory and queue what is sent
// to them (they have no socket); removed and freed with the object.
class TestPeerList
{
public:
    TestPeerList() = default;
    TestPeerList(const TestPeerList&) = delete;
    TestPeerList& operator=(const TestPeerList&) = delete;
    ~TestPeerList()
    {
        // A peer's destructor takes cs_main, which ranks before cs_vNodes:
        // the peers are deleted after the list's lock is released.
        {
            LOCK(cs_vNodes);
            for (CNode* pnode : vPeers)
                vNodes.erase(std::remove(vNodes.begin(), vNodes.end(), pnode), vNodes.end());
        }
        for (CNode* pnode : vPeers)
            delete pnode;
    }

    CNode* Add(const std::string& strAddr)
    {
        CNode* pnode = new CNode(INVALID_SOCKET_HANDLE, CAddress(CService(strAddr), NODE_NETWORK), "", true);
        pnode->nVersion = NODE_PROTOCOL_VERSION;
        pnode->AddRef();
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
        vPeers.push_back(pnode);
        return pnode;
    }

    // The inventory queued for the peer since the last call.
    static std::vector<CInv> TakeInventory(CNode* pnode)
    {
        LOCK(pnode->cs_inventory);
        std::vector<CInv> vInv;
        vInv.swap(pnode->vInventoryToSend);
        pnode->setInventoryKnown.clear();
        return vInv;
    }

private:
    std::vector<CNode*> vPeers;
};

// The collateral and masternode keys of one masternode, told apart by n.
struct TestMasternodeKeys {
    CKey keyCollateral;
    CPubKey pubKeyCollateral;
    CKey keyMasternode;
    CPubKey pubKeyMasternode;

    explicit TestMasternodeKeys(unsigned char n)
        : keyCollateral(FixedKey(n, true, 0x31)), pubKeyCollateral(keyCollateral.GetPubKey()),
          keyMasternode(FixedKey(n, true, 0x32)), pubKeyMasternode(keyMasternode.GetPubKey())
    {
    }
};

// A ping signed at nTime without touching the clock.
inline CMasternodePing SignedPing(const CTxIn& vin, const uint256& blockHash, int64_t nTime, const CKey& key)
{
    CMasternodePing mnp;
    mnp.vin = vin;
    mnp.blockHash = blockHash;
    mnp.sigTime = nTime;
    std::string strError;
    EXPECT_TRUE(masternodeSigner.SignMessage(mnp.GetSignedText(), strError, mnp.vchSig, key));
    return mnp;
}

// An announcement signed at nTime with the collateral key, carrying ping.
inline CMasternodeBroadcast SignedBroadcast(const CTxIn& vin, const CService& addr, const TestMasternodeKeys& keys,
                                            int64_t nTime, const CMasternodePing& ping,
                                            int nProtocol = NODE_PROTOCOL_VERSION)
{
    CMasternodeBroadcast mnb(addr, vin, keys.pubKeyCollateral, keys.pubKeyMasternode, nProtocol);
    mnb.sigTime = nTime;
    mnb.lastPing = ping;
    std::string strError;
    EXPECT_TRUE(masternodeSigner.SignMessage(mnb.GetSignedText(), strError, mnb.vchSig, keys.keyCollateral));
    return mnb;
}

// A chain of coins on the unit-test network with the masternode state
// emptied and the signer's collateral script set; the clock is mocked a
// minute past the tip, so the chain counts as synchronised.
class MasternodeChainTest : public ChainStateTest
{
protected:
    std::unique_ptr<TestPoolChain> chain;
    int64_t nNow = 0;
    std::unique_ptr<TestPeerList> peers{new TestPeerList()};
    size_t nLogMark = 0;

    void SetUp() override
    {
        chain = std::make_unique<TestPoolChain>(40);
        ResetMasternodeState();
        EXPECT_TRUE(masternodeSigner.SetCollateralAddress(Params().MixingPoolDummyAddress()));
        nNow = chainActive.Tip()->nTime + 60;
        SetMockedTime(nNow);
    }
    void TearDown() override
    {
        ResetMasternodeState();
        peers.reset(new TestPeerList());
        chain.reset();
        SetMockedTime(0);
    }

    CNode* AddRelayPeer(const std::string& strAddr = "10.0.0.7:51478") { return peers->Add(strAddr); }
    static std::vector<CInv> TakeInventory(CNode* pnode) { return TestPeerList::TakeInventory(pnode); }

    // One more block on the active chain.
    void ExtendChain()
    {
        CBlockIndex* pprev = chainActive.Tip();
        CBlockIndex* pindex = InsertBlockIndex(TestPoolChain::Tag(0x10000000u + pprev->nHeight + 1));
        pindex->pprev = pprev;
        pindex->nHeight = pprev->nHeight + 1;
        pindex->nTime = pprev->nTime + 60;
        pindex->BuildSkip();
        chainActive.SetTip(pindex);
    }

    // What the debug log received since the last Mark.
    void Mark() { nLogMark = dataDir.ReadDebugLog().size(); }
    std::string Logged() const { return dataDir.ReadDebugLog().substr(nLogMark); }

    template <typename F>
    void WithMasternodeLog(F f)
    {
        RunWithMasternodeLog(f);
    }

    // A 50,000-coin output to the keys' collateral key at nHeight.
    CTxIn AddCollateral(const TestMasternodeKeys& keys, int nHeight, CAmount nValue = MASTERNODE_COLLATERAL)
    {
        const uint256 txid = chain->AddCoins(nValue, nHeight, 1, PayToKeyHashScript(keys.pubKeyCollateral));
        return CTxIn(COutPoint(txid, 0));
    }
    // The hash of the active-chain block nDepth below the tip.
    static uint256 BlockBelowTip(int nDepth) { return chainActive[chainActive.Height() - nDepth]->GetBlockHash(); }

    // An entry as an accepted announcement leaves it: its ping signed
    // nPingAge seconds ago naming the block 12 below the tip.
    CMasternode EntryOf(const TestMasternodeKeys& keys, const CTxIn& vin, int64_t nPingAge = 60,
                        const std::string& strAddr = "8.8.8.8:51478")
    {
        const CMasternodePing ping = SignedPing(vin, BlockBelowTip(12), nNow - nPingAge, keys.keyMasternode);
        return CMasternode(SignedBroadcast(vin, CService(strAddr), keys, nNow - nPingAge - 600, ping));
    }
};

#endif // KLQ_TEST_UTIL_MASTERNODE_SETUP_H
