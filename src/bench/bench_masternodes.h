// Listed masternodes for benchmarks: signed announcements of 50,000-coin
// collaterals on a test chain, added to the masternode list.
#ifndef KLQ_BENCH_BENCH_MASTERNODES_H
#define KLQ_BENCH_BENCH_MASTERNODES_H

#include "chain/main.h"
#include "masternode/masternodeman.h"
#include "masternode/signer.h"
#include "test/util/pool_setup.h"
#include "test/util/script_keys.h"
#include "util/version.h"

#include <vector>

// nCount entries whose pings name the block 12 below the tip, announced
// 1,000 s and pinged 600 s before nNow, all with the same two keys; returns
// their announcements.
inline std::vector<CMasternodeBroadcast> AddBenchMasternodes(TestPoolChain& chain, int nCount, int64_t nNow,
                                                             unsigned char chKeys)
{
    const CKey keyCollateral = FixedKey(chKeys, true, 0x31), keyMasternode = FixedKey(chKeys, true, 0x32);
    const CScript script = PayToKeyHashScript(keyCollateral.GetPubKey());
    const uint256 blockHash = chainActive[chainActive.Height() - 12]->GetBlockHash();
    std::string strError;
    std::vector<CMasternodeBroadcast> vAdded;
    for (int i = 0; i < nCount; i++) {
        const CTxIn vin(COutPoint(chain.AddCoins(MASTERNODE_COLLATERAL, 10, 1, script), 0));
        CMasternodeBroadcast mnb(CService("8.8.8.8:51478"), vin, keyCollateral.GetPubKey(), keyMasternode.GetPubKey(),
                                 NODE_PROTOCOL_VERSION);
        mnb.sigTime = nNow - 1000;
        mnb.lastPing.vin = vin;
        mnb.lastPing.blockHash = blockHash;
        mnb.lastPing.sigTime = nNow - 600;
        masternodeSigner.SignMessage(mnb.lastPing.GetSignedText(), strError, mnb.lastPing.vchSig, keyMasternode);
        masternodeSigner.SignMessage(mnb.GetSignedText(), strError, mnb.vchSig, keyCollateral);
        masternodeManager.Add(CMasternode(mnb));
        vAdded.push_back(mnb);
    }
    return vAdded;
}

#endif // KLQ_BENCH_BENCH_MASTERNODES_H
