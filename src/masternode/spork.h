// The spork manager: signing and checking spork messages with the network's
// spork key, the "spork" and "getsporks" messages, the local update, the
// relay, the loading of the spork store and the block reconsideration that
// the instant-transaction code asks for.
#ifndef KLQ_MASTERNODE_SPORK_H
#define KLQ_MASTERNODE_SPORK_H

#include "consensus/sporkvalues.h"
#include "util/allocators.h"
#include "util/uint256.h"

#include <cstdint>
#include <map>
#include <string>

class CDataStream;
class CNode;

// Spork hash to every message accepted, made or loaded since start-up;
// entries are never removed. Under cs_sporks.
extern std::map<uint256, CSporkPacket> mapReceivedSporks;

class CSporkManager
{
private:
    // The signing key in import form, empty without "-sporkkey"; in locked,
    // wiped memory and never logged. Under cs_sporks.
    SecureString strSigningKey;

public:
    // The spork table's lookups; they read none of the manager's state.
    int SporkIdFromName(const std::string& strName) const { return ::SporkIdFromName(strName); }
    std::string SporkNameFromId(int nSporkID) const { return ::SporkNameFromId(nSporkID); }

    // Whether the packet was signed with the network's spork key.
    bool CheckSignature(const CSporkPacket& spork) const;
    // Fills the packet's signature with the signing key; false (logged)
    // when there is no valid key or the signature does not check.
    bool Sign(CSporkPacket& spork) const;
    // Installs the signing key (kept even when it fails) and tests it by
    // signing a scratch packet; true when that signature checks.
    bool SetPrivKey(const SecureString& strPrivKey);

    // Signs the value with the current time, relays it and makes it the
    // spork's value; the spork store is not written. False, with nothing
    // changed, when it cannot be signed.
    bool UpdateSpork(int nSporkID, int64_t nValue);
    // Announces the packet to the peers as inventory.
    void Relay(const CSporkPacket& spork) const;

    // Handles "spork" and "getsporks"; ignores every other command. A short
    // "spork" payload throws the stream's failure to the caller.
    void ProcessSpork(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv);
};

extern CSporkManager sporkManager;

// Whether a spork message (INV_SPORK) with this hash is known.
bool HaveSeenSpork(const uint256& hash);
// Appends the network form of that spork message to ss; false when unknown.
bool WriteSeenSpork(const uint256& hash, CDataStream& ss);

// Fills the spork maps from the spork store (pSporkStore), number by number;
// relays and writes nothing.
void LoadSporksFromDB();

// Replays the last n + 1 blocks and reconsiders the blocks that the
// instant-lock filter refused in the last n x 300 seconds, then activates
// the best chain; when that fails, the refused blocks stay invalid and the
// chain returns to its best valid tip. Takes cs_main; the caller must not
// hold it.
void ReprocessBlocks(int n);

#endif // KLQ_MASTERNODE_SPORK_H
