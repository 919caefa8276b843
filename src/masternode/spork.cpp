// Spork messages: signing and checking, the peer messages, the local
// update, the relay, loading the store and the block reconsideration.
#include "masternode/spork.h"

#include "chain/blockaccept.h"
#include "chain/chainactivation.h"
#include "chain/main.h"
#include "chain/sporkdb.h"
#include "consensus/chainparams.h"
#include "consensus/validationstate.h"
#include "masternode/signer.h"
#include "net/net.h"
#include "net/peersync.h"
#include "net/protocol.h"
#include "script/key.h"
#include "script/pubkey.h"
#include "util/logging.h"
#include "util/streams.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <ctime>
#include <vector>

std::map<uint256, CSporkPacket> mapReceivedSporks;
CSporkManager sporkManager;

namespace {

// Loaded values above this are times and are logged as dates too.
const int64_t LARGEST_QUANTITY_VALUE = 1000000;

// Makes the packet the spork's value and remembers it by hash. With
// fOnlyNewer, a packet no newer than the current one is refused: another
// thread may have accepted a newer one since the caller looked.
bool StoreSpork(const CSporkPacket& spork, bool fOnlyNewer)
{
    LOCK(cs_sporks);
    auto it = mapActiveSporks.find(spork.nSporkID);
    if (fOnlyNewer && it != mapActiveSporks.end() && it->second.nTimeSigned >= spork.nTimeSigned) return false;
    mapReceivedSporks[spork.GetHash()] = spork;
    mapActiveSporks[spork.nSporkID] = spork;
    return true;
}

// The value read as a local time in the platform's ctime form (ending in a
// line break); the number itself when the year is beyond what ctime shows.
std::string TimeTextOrNumber(int64_t nValue)
{
    const time_t nTime = static_cast<time_t>(nValue);
    char buf[64];
    if (ctime_r(&nTime, buf)) return buf;
    return std::to_string(nValue) + "\n";
}

void ProcessSporkMessage(CNode* pfrom, CDataStream& vRecv)
{
    CSporkPacket spork;
    vRecv >> spork;

    int nHeight = 0;
    {
        LOCK(cs_main);
        if (!chainActive.Tip()) return;
        nHeight = chainActive.Height();
    }
    if (SporkNameFromId(spork.nSporkID) == "Unknown") return;

    const uint256 hash = spork.GetHash();
    bool fKnown = false;
    int64_t nTimeKnown = 0;
    {
        LOCK(cs_sporks);
        auto it = mapActiveSporks.find(spork.nSporkID);
        fKnown = it != mapActiveSporks.end();
        if (fKnown) nTimeKnown = it->second.nTimeSigned;
    }
    if (fKnown) {
        if (nTimeKnown >= spork.nTimeSigned) {
            if (fDebug) LogFormatted("spork - seen %s block %d \n", hash.ToString(), nHeight);
            return;
        }
        if (fDebug) LogFormatted("spork - got updated spork %s block %d \n", hash.ToString(), nHeight);
    }

    LogFormatted("spork - new %s ID %d Time %d bestHeight %d\n", hash.ToString(), spork.nSporkID, spork.nValue,
                 nHeight);
    if (!sporkManager.CheckSignature(spork)) {
        LogFormatted("spork - invalid signature\n");
        Misbehaving(pfrom->id, 100);
        return;
    }

    if (!StoreSpork(spork, true)) return;
    sporkManager.Relay(spork);
    if (pSporkStore) pSporkStore->WriteSpork(spork.nSporkID, spork);
}

void SendActiveSporks(CNode* pfrom)
{
    std::vector<CSporkPacket> vSporks;
    {
        LOCK(cs_sporks);
        for (const auto& item : mapActiveSporks)
            vSporks.push_back(item.second);
    }
    for (const CSporkPacket& spork : vSporks)
        pfrom->QueueMessage("spork", spork);
}

} // namespace

bool CSporkManager::CheckSignature(const CSporkPacket& spork) const
{
    // A key whose length does not fit its first byte is invalid, and no
    // signature verifies against it.
    const CPubKey pubKey(HexToBytes(Params().SporkKey()));
    std::string strError;
    return masternodeSigner.VerifyMessage(pubKey, spork.vchSignature, spork.GetSignedText(), strError);
}

bool CSporkManager::Sign(CSporkPacket& spork) const
{
    const std::string strMessage = spork.GetSignedText();
    SecureString strKey;
    {
        LOCK(cs_sporks);
        strKey = strSigningKey;
    }
    std::string strError;
    CKey key;
    CPubKey pubKey;
    if (!masternodeSigner.SetKey(strKey, strError, key, pubKey)) {
        LogFormatted("CMasternodePayments::Sign - ERROR: Invalid masternodeprivkey: '%s'\n", strError);
        return false;
    }
    if (!masternodeSigner.SignMessage(strMessage, strError, spork.vchSignature, key)) {
        LogFormatted("CMasternodePayments::Sign - Sign message failed");
        return false;
    }
    if (!masternodeSigner.VerifyMessage(pubKey, spork.vchSignature, strMessage, strError)) {
        LogFormatted("CMasternodePayments::Sign - Verify message failed");
        return false;
    }
    return true;
}

bool CSporkManager::SetPrivKey(const SecureString& strPrivKey)
{
    {
        LOCK(cs_sporks);
        strSigningKey = strPrivKey;
    }
    CSporkPacket scratch;
    scratch.nSporkID = SPORK_2_VELORTX;
    scratch.nTimeSigned = GetTime();
    Sign(scratch);
    const bool fValid = CheckSignature(scratch);
    if (fValid) LogFormatted("CSporkManager::SetPrivKey - Successfully initialized as spork signer\n");
    return fValid;
}

bool CSporkManager::UpdateSpork(int nSporkID, int64_t nValue)
{
    CSporkPacket spork;
    spork.nSporkID = nSporkID;
    spork.nValue = nValue;
    spork.nTimeSigned = GetTime();
    if (!Sign(spork)) return false;
    // Stored before it is announced, so a peer's request for it finds it.
    StoreSpork(spork, false);
    Relay(spork);
    return true;
}

void CSporkManager::Relay(const CSporkPacket& spork) const
{
    BroadcastInventory(CInv(INV_SPORK, spork.GetHash()));
}

void CSporkManager::ProcessSpork(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv)
{
    if (fLiteMode) return;
    if (strCommand == "spork")
        ProcessSporkMessage(pfrom, vRecv);
    else if (strCommand == "getsporks")
        SendActiveSporks(pfrom);
}

bool HaveSeenSpork(const uint256& hash)
{
    LOCK(cs_sporks);
    return mapReceivedSporks.count(hash) > 0;
}

bool WriteSeenSpork(const uint256& hash, CDataStream& ss)
{
    CSporkPacket spork;
    {
        LOCK(cs_sporks);
        auto it = mapReceivedSporks.find(hash);
        if (it == mapReceivedSporks.end()) return false;
        spork = it->second;
    }
    ss << spork;
    return true;
}

void LoadSporksFromDB()
{
    for (int nSporkID = SPORK_START; nSporkID <= SPORK_END; nSporkID++) {
        const std::string strName = SporkNameFromId(nSporkID);
        if (strName == "Unknown") continue;
        CSporkPacket spork;
        if (!pSporkStore->ReadSpork(nSporkID, spork)) {
            LogFormatted("%s : no previous value for %s found in database\n", "LoadSporksFromDB", strName);
            continue;
        }
        StoreSpork(spork, false);
        const std::string strLoaded = SporkNameFromId(spork.nSporkID);
        if (spork.nValue <= LARGEST_QUANTITY_VALUE)
            LogFormatted("%s : loaded spork %s with value %d\n", "LoadSporksFromDB", strLoaded, spork.nValue);
        else
            LogFormatted("%s : loaded spork %s with value %d : %s", "LoadSporksFromDB", strLoaded, spork.nValue,
                         TimeTextOrNumber(spork.nValue));
    }
}

void ReprocessBlocks(int n)
{
    const int64_t nWindow = static_cast<int64_t>(n) * 300;
    std::vector<CBlockIndex*> vReconsider;
    {
        LOCK(cs_main);
        const int64_t nNow = GetTime();
        for (const auto& item : mapRejectedBlockTimes) {
            if (item.second <= nNow - nWindow) continue;
            auto mi = mapBlockIndex.find(item.first);
            if (mi == mapBlockIndex.end() || !mi->second) continue;
            LogFormatted("ReprocessBlocks - %s\n", item.first.ToString());
            vReconsider.push_back(mi->second);
        }
        // A replay cut short keeps its blocks as candidates; the activation
        // below takes the chain back either way.
        DisconnectBlocksAndReprocess(n);
    }
    CValidationState state;
    if (!ReconsiderBlocks(state, vReconsider)) ReportError("ReprocessBlocks() : %s", state.GetRejectReason());
}
