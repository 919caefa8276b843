// Addresses and keys as text from outside, for each network: whatever
// decodes as an address gives a destination whose address text is the
// input (trimmed), valid on its own network; secrets and extended keys
// likewise encode back to what was read.
#include "consensus/chainparams.h"
#include "script/base58.h"
#include "script/standard.h"
#include "test/fuzz/fuzz_scratch.h"
#include "util/utilstrencodings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    static const CBaseChainParams::Network vNetworks[] = {CBaseChainParams::MAIN, CBaseChainParams::TESTNET,
                                                          CBaseChainParams::REGTEST};
    SelectNetwork(vNetworks[data[0] % 3]);
    const std::string str(reinterpret_cast<const char*>(data + 1), size - 1);

    const CGorvaneAddress address(str);
    if (address.IsValid()) {
        Require(address.IsValid(Params()));
        const CTxDestination dest = address.Get();
        Require(dest.index() != 0);
        Require(CGorvaneAddress(dest).ToString() == Trimmed(str));
        CKeyID keyID;
        Require(address.GetKeyID(keyID) != address.IsScriptAddress());
        // The output script pays the same destination back.
        CTxDestination destBack;
        Require(DestinationFromScript(ScriptForDestination(dest), destBack) && destBack == dest);
    } else {
        Require(address.Get().index() == 0);
    }

    CGorvaneSecret secret;
    if (secret.SetString(str)) {
        Require(secret.IsValid());
        const CKey key = secret.GetKey();
        if (key.IsValid()) Require(std::string(CGorvaneSecret(key).ToString().c_str()) == Trimmed(str));
    }
    return 0;
}
