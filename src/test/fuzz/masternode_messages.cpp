// Fuzz target: "mnb", "mnp", "dseg" and "ssc" from one peer to the
// masternode manager and the sync state, on a chain of coins with one
// 50,000-coin collateral. The first byte picks the command, lite mode,
// whether the leading announcement or ping is first made to name the
// collateral at a recent time and signed with its keys (so that accepted
// messages are reached), and whether the collateral's entry is listed
// first. Nothing may crash; the list never holds two entries of one
// collateral, every listed and seen announcement is signed by its
// collateral key, seen items sit under their own hash, and the table of
// failed messages stays bounded.
#include "chain/blockfiles.h"
#include "chain/main.h"
#include "consensus/pow.h"
#include "consensus/chainparams.h"
#include "masternode/masternode-sync.h"
#include "masternode/masternodeman.h"
#include "masternode/signer.h"
#include "net/net.h"
#include "net/netprocessing.h"
#include "test/fuzz/fuzz_peer.h"
#include "test/fuzz/fuzz_scratch.h"
#include "test/util/pool_setup.h"
#include "test/util/script_keys.h"
#include "util/streams.h"
#include "util/utiltime.h"

#include <cstdint>
#include <ios>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Setup {
    std::unique_ptr<TestPoolChain> chain;
    CKey keyCollateral, keyMasternode;
    CTxIn vin;
    int64_t nNow = 0;

    Setup()
    {
        UseScratchDataDirectory(CBaseChainParams::REGTEST);
        chain = std::make_unique<TestPoolChain>(40);
        // No transaction index: the collateral is found in its block.
        fTransactionIndex = false;
        Require(masternodeSigner.SetCollateralAddress(Params().MixingPoolDummyAddress()));
        keyCollateral = FixedKey(1, true, 0x31);
        keyMasternode = FixedKey(1, true, 0x32);
        vin = CTxIn(COutPoint(StoreFundingBlock(), 0));
        nNow = chainActive.Tip()->nTime + 60;
        SetMockedTime(nNow);
        ConnectPeerEventHandlers(GetPeerEventSignals());
    }

    // The collateral's transaction in a block stored at height 10, which
    // replaces that entry of the chain, and its coins in the tip, so that
    // the collateral can be looked up as the node looks it up.
    uint256 StoreFundingBlock()
    {
        CMutableTransaction mtxCoinbase;
        mtxCoinbase.vin.resize(1);
        mtxCoinbase.vout.emplace_back(0, CScript() << OP_1);
        CMutableTransaction mtxFunding;
        mtxFunding.vin.emplace_back(COutPoint(TestPoolChain::Tag(77), 0));
        mtxFunding.vout.emplace_back(MASTERNODE_COLLATERAL, PayToKeyHashScript(keyCollateral.GetPubKey()));
        const CTransaction txFunding(mtxFunding);

        CBlock block;
        block.nVersion = 4;
        block.hashPrevBlock = chainActive[9]->GetBlockHash();
        block.nTime = chainActive[10]->nTime;
        block.nBits = 0x207fffff;
        block.vtx = {CTransaction(mtxCoinbase), txFunding};
        block.hashMerkleRoot = block.ComputeMerkleTree();
        while (!CheckProofOfWork(block.GetHash(), block.nBits)) block.nNonce++;
        boost::filesystem::create_directories(GetDataDirectory() / "blocks");
        CBlockFilePos pos(0, 0);
        Require(WriteBlockToDisk(block, pos));

        CBlockIndex* pindex = InsertBlockIndex(block.GetHash());
        pindex->pprev = chainActive[9];
        pindex->nHeight = 10;
        pindex->nTime = block.nTime;
        pindex->nFile = pos.nFile;
        pindex->nBlockPos = pos.nPos;
        pindex->nStatus |= BLOCK_HAVE_DATA;
        chainActive[11]->pprev = pindex;
        CBlockIndex* pindexTip = chainActive.Tip();
        chainActive.SetTip(pindex);
        chainActive.SetTip(pindexTip);

        CCoinsModifier coins = chain->tip->ModifyCoins(txFunding.GetHash());
        coins->nHeight = 10;
        coins->nVersion = 1;
        coins->vout = txFunding.vout;
        return txFunding.GetHash();
    }

    // A recent time and block taken from fuzzed values.
    int64_t RecentTime(int64_t nFuzz) const { return nNow - static_cast<int64_t>(static_cast<uint64_t>(nFuzz) % 8000); }
    uint256 RecentBlock(int64_t nFuzz) const
    {
        return chainActive[chainActive.Height() - static_cast<int>(static_cast<uint64_t>(nFuzz) % 30)]->GetBlockHash();
    }
    void SignPing(CMasternodePing& mnp) const
    {
        mnp.vin = vin;
        mnp.blockHash = RecentBlock(mnp.sigTime);
        mnp.sigTime = RecentTime(mnp.sigTime);
        std::string strError;
        Require(masternodeSigner.SignMessage(mnp.GetSignedText(), strError, mnp.vchSig, keyMasternode));
    }
    void SignBroadcast(CMasternodeBroadcast& mnb) const
    {
        mnb.vin.prevout = vin.prevout;
        mnb.pubKeyCollateralAddress = keyCollateral.GetPubKey();
        mnb.pubKeyMasternode = keyMasternode.GetPubKey();
        mnb.sigTime = RecentTime(mnb.sigTime);
        SignPing(mnb.lastPing);
        std::string strError;
        Require(masternodeSigner.SignMessage(mnb.GetSignedText(), strError, mnb.vchSig, keyCollateral));
    }
};

bool SignedByCollateralKey(const CMasternode& mn)
{
    std::string strError;
    return masternodeSigner.VerifyMessage(mn.pubKeyCollateralAddress, mn.vchSig,
                                          CMasternodeBroadcast(mn).GetSignedText(), strError);
}

void CheckManager()
{
    LOCK(masternodeManager.cs);
    std::set<COutPoint> setCollaterals;
    for (const CMasternode& mn : masternodeManager.vMasternodeEntries) {
        Require(setCollaterals.insert(mn.vin.prevout).second);
        Require(SignedByCollateralKey(mn));
    }
    for (const auto& item : masternodeManager.mapSeenBroadcasts) {
        Require(item.first == item.second.GetHash());
        Require(SignedByCollateralKey(item.second));
    }
    for (const auto& item : masternodeManager.mapSeenPings)
        Require(item.first == item.second.GetHash());
    Require(masternodeManager.mapRejectedMessages.size() <= MASTERNODE_MAX_REJECTED);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Setup setup;
    if (size == 0) return 0;
    static const char* const pszCommands[] = {"mnb", "mnp", "dseg", "ssc"};
    const uint8_t nFlags = data[0];
    const std::string strCommand = pszCommands[nFlags & 3];
    Bytes vchPayload(data + 1, data + size);
    if (nFlags & 8) {
        if (strCommand == "mnb")
            vchPayload = ChangeLeading<CMasternodeBroadcast>(vchPayload, [](CMasternodeBroadcast& mnb) { setup.SignBroadcast(mnb); });
        if (strCommand == "mnp")
            vchPayload = ChangeLeading<CMasternodePing>(vchPayload, [](CMasternodePing& mnp) { setup.SignPing(mnp); });
    }

    masternodeManager.Clear();
    masternodeSync.Reset();
    if (nFlags & 16) {
        // Signed 7,200 s ago with a ping of 7,000 s ago: still enabled, and
        // open to a new ping.
        CMasternodeBroadcast mnb;
        mnb.addr = CService("8.8.8.8:18444");
        mnb.sigTime = 7200;
        mnb.lastPing.sigTime = 7000;
        setup.SignBroadcast(mnb);
        Require(masternodeManager.Add(CMasternode(mnb)));
    }
    masternodeSync.RequestedMasternodeAssets = (nFlags >> 5) & 3;
    fLiteMode = (nFlags & 4) != 0;
    const int nListed = masternodeManager.size();

    const CFuzzPeer peer;
    CNode* pnode = peer.pnode;
    // The message twice, so that repeats are reached.
    for (int i = 0; i < 2; i++) {
        CDataStream ss(vchPayload, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        try {
            masternodeManager.ProcessMessage(pnode, strCommand, ss);
            masternodeSync.ProcessMessage(pnode, strCommand, ss);
        } catch (const std::ios_base::failure&) {
        }
        CheckManager();
    }
    if (fLiteMode) {
        LOCK(masternodeManager.cs);
        Require(masternodeManager.size() == nListed);
        Require(masternodeManager.mapSeenBroadcasts.empty() && masternodeManager.mapSeenPings.empty());
    }

    fLiteMode = false;
    return 0;
}
