// Fuzz target: an alert through CAlert::ProcessAlert. The first byte says
// whether the rest, as payload, is signed with the network's test alert key
// (so that the payload's parsing is reached) or split into a signature
// (length in the second byte) and a payload. Nothing may crash, a payload
// that does not parse may only end in the stream's failure, and an accepted
// alert is stored, in force, and its body reads back to itself.
#include "chain/alert.h"
#include "consensus/chainparams.h"
#include "net/protocol.h"
#include "script/key.h"
#include "test/fuzz/fuzz_scratch.h"
#include "test/util/regtest_signing_keys.h"
#include "util/hash.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <cstdint>
#include <ios>
#include <vector>

namespace {

CKey Init()
{
    UseScratchDataDirectory(CBaseChainParams::REGTEST);
    // A fixed clock, so that alerts are in force or not the same way each run.
    SetMockedTime(1700000000);
    const std::vector<unsigned char> vch = HexToBytes(REGTEST_ALERT_SECRET_HEX);
    CKey key;
    key.Set(vch.begin(), vch.end(), false);
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const CKey key = Init();
    if (size == 0) return 0;
    CAlert alert;
    if (data[0] & 1) {
        alert.vchPayload.assign(data + 1, data + size);
        Require(key.Sign(DoubleSha256(alert.vchPayload), alert.vchSignature));
    } else if (size >= 2) {
        const size_t nSig = std::min<size_t>(data[1], size - 2);
        alert.vchSignature.assign(data + 2, data + 2 + nSig);
        alert.vchPayload.assign(data + 2 + nSig, data + size);
    }

    bool fAccepted = false;
    try {
        fAccepted = alert.ProcessAlert(false);
    } catch (const std::ios_base::failure&) {
        Require(data[0] & 1);
    }
    if (fAccepted) {
        Require(alert.IsInForce());
        const CAlert stored = CAlert::FindAlert(alert.GetHash());
        Require(!stored.IsNull());
        Require(stored.vchPayload == alert.vchPayload);
        // The parsed body written again reads back to itself (sets may
        // have collapsed repeats, so it need not equal the payload).
        CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        ss << static_cast<const CAlertBody&>(alert);
        const std::vector<unsigned char> vchBody(ss.begin(), ss.end());
        CAlertBody body;
        body.Unserialize(ss, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        Require(ss.empty());
        CDataStream ss2(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        ss2 << body;
        Require(std::vector<unsigned char>(ss2.begin(), ss2.end()) == vchBody);
    }
    LOCK(cs_mapAlerts);
    if (mapAlerts.size() > 64) mapAlerts.clear();
    return 0;
}
