// Base parameters of each network (RPC port, data subdirectory, identity) and
// their selection. The command-line client, the data-directory code and the
// logger need only these, so they can be selected without the chain parameters.
#ifndef KLQ_CHAINPARAMSBASE_H
#define KLQ_CHAINPARAMSBASE_H

#include <cstdint>
#include <string>

// Ports live in 16 bits on the wire and in sockets; a wider configured value
// (the test networks' ports do not fit) contributes its low 16 bits.
inline uint16_t PortFromInt(int nPort)
{
    return static_cast<uint16_t>(static_cast<unsigned int>(nPort) & 0xFFFF);
}

class CBaseChainParams
{
public:
    // Stored and compared as integers by other code: keep the values.
    enum Network {
        MAIN = 0,
        TESTNET = 1,
        REGTEST = 2,
        UNITTEST = 3,
        NETWORK_COUNT = 4, // also the answer for an invalid option combination
    };

    CBaseChainParams(int nRPCPortIn, const std::string& strDataDirIn, Network networkIn)
        : nRPCPort(nRPCPortIn), strDataDir(strDataDirIn), networkID(networkIn)
    {
    }

    // A copy of other's values with another network and data subdirectory.
    CBaseChainParams(const CBaseChainParams& other, Network networkIn, const std::string& strDataDirIn)
        : CBaseChainParams(other)
    {
        networkID = networkIn;
        strDataDir = strDataDirIn;
    }

    // Plain integer: the test port does not fit 16 bits; users of it as a port
    // number take its low 16 bits.
    int RPCPort() const { return nRPCPort; }
    // Subdirectory of the data directory; empty for the main network.
    const std::string& DataDir() const { return strDataDir; }
    Network NetworkID() const { return networkID; }

private:
    int nRPCPort;
    std::string strDataDir;
    Network networkID;
};

// The selected network's base parameters; aborts when none is selected.
const CBaseChainParams& BaseParams();

// The base parameters of any network, selected or not; other values abort.
const CBaseChainParams& NetworkBaseParams(CBaseChainParams::Network network);

// Selects a network; a value outside MAIN..UNITTEST aborts.
void SelectBaseParams(CBaseChainParams::Network network);

// Whether SelectBaseParams has run.
bool AreBaseParamsSelected();

#endif // KLQ_CHAINPARAMSBASE_H
