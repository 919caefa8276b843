// Deserialization of what peers send inside payloads: the first input byte
// picks the type and stream form, the rest is read as it. A value that reads
// must serialize back to exactly the bytes it came from (where the form is
// canonical) and its text, classification and matching helpers must run.
#include "consensus/chainparams.h"
#include "consensus/transaction.h"
#include "net/bloom.h"
#include "net/merkleblock.h"
#include "net/netbase.h"
#include "net/protocol.h"
#include "util/streams.h"

#include <cstdlib>
#include <ios>
#include <string>

namespace {

void Check(bool f)
{
    if (!f) std::abort();
}

// Reads a T from the stream; on success checks that writing it again with the
// same type and version gives the consumed bytes (any non-zero flag byte
// reads as true, so with fFlagLast the last byte only has to agree on that).
template <typename T> bool ReadBack(const std::string& strIn, int nType, int nVersion, T& obj, bool fFlagLast = false)
{
    CDataStream ss(strIn.data(), strIn.data() + strIn.size(), nType, nVersion);
    try {
        ss >> obj;
    } catch (const std::ios_base::failure&) {
        return false;
    }
    const size_t nConsumed = strIn.size() - ss.size();
    CDataStream out(nType, nVersion);
    out << obj;
    const std::string strOut = out.str();
    Check(strOut.size() == nConsumed);
    if (fFlagLast) {
        Check(strOut.compare(0, nConsumed - 1, strIn, 0, nConsumed - 1) == 0);
        Check((strOut[nConsumed - 1] != 0) == (strIn[nConsumed - 1] != 0));
    } else {
        Check(strOut == strIn.substr(0, nConsumed));
    }
    return true;
}

void Exercise(const CNetAddr& addr)
{
    addr.ToString();
    addr.GetAddressGroup();
    addr.GetReachabilityScore(nullptr);
    addr.GetReachabilityScore(&addr);
    Check(addr.GetNetwork() == NET_UNROUTABLE || addr.IsRoutable());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fSelected = (SelectNetwork(CBaseChainParams::UNITTEST), true);
    (void)fSelected;
    if (size == 0) return 0;
    const std::string strIn(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 10) {
    case 0:
    case 1:
    case 2: {
        // An address inside "version", inside "addr", and in a hash.
        const int nType = data[0] % 10 == 2 ? SERTYPE_HASH : SERTYPE_NETWORK;
        const int nVersion = data[0] % 10 == 0 ? INITIAL_PROTOCOL_VERSION : NODE_PROTOCOL_VERSION;
        CAddress addr;
        if (ReadBack(strIn, nType, nVersion, addr)) {
            Exercise(addr);
            static_cast<const CService&>(addr).ToString();
            Check(addr.nLastTry == 0);
        }
        break;
    }
    case 3: {
        // On disk the stored version is read, then written as the stream's.
        CDataStream ss(strIn.data(), strIn.data() + strIn.size(), SERTYPE_DISK, NODE_PROTOCOL_VERSION);
        CAddress addr;
        try {
            ss >> addr;
            Exercise(addr);
        } catch (const std::ios_base::failure&) {
        }
        break;
    }
    case 4: {
        CInv inv;
        if (ReadBack(strIn, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION, inv)) {
            Check(std::string(inv.GetCommand()).size() > 0);
            inv.ToString();
            Check(inv.IsKnownType() == (inv.type >= 1 && inv.type <= 15));
        }
        break;
    }
    case 5: {
        CMessageHeader hdr;
        if (ReadBack(strIn, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION, hdr)) {
            Check(hdr.GetCommand().size() <= CMessageHeader::COMMAND_SIZE);
            hdr.IsValid();
        }
        break;
    }
    case 6: {
        CNetSubnet subnet;
        if (ReadBack(strIn, SERTYPE_DISK, NODE_PROTOCOL_VERSION, subnet, true)) {
            subnet.ToString();
            CService service;
            if (ReadBack(strIn.substr(std::min<size_t>(strIn.size(), 33)), SERTYPE_NETWORK, 0, service))
                subnet.Match(service);
        }
        break;
    }
    case 7: {
        // Texts a user or a peer's name can give: parsed without lookups.
        const std::string strText = strIn.substr(0, strIn.find('\0'));
        CNetSubnet subnet(strText);
        CService service(strText, 62311);
        int port = 0;
        std::string host;
        SplitHostAndPort(strText, port, host);
        Check(port >= 0 && port <= 65535);
        if (subnet.IsValid()) subnet.ToString();
        Exercise(service);
        break;
    }
    case 8: {
        // A "filterload" payload, then a transaction tested against it.
        CDataStream ss(strIn.data(), strIn.data() + strIn.size(), SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
        CTxBloomFilter filter;
        try {
            ss >> filter;
        } catch (const std::ios_base::failure&) {
            break;
        }
        // The node refuses a filter beyond the limits before using it.
        if (!filter.IsWithinLimits()) break;
        filter.RefreshFullEmpty();
        CTransaction tx;
        try {
            ss >> tx;
        } catch (const std::ios_base::failure&) {
        }
        const bool fRelevant = filter.IsRelevantAndUpdate(tx);
        // An update only adds: what matched still matches.
        if (fRelevant) Check(filter.IsRelevantAndUpdate(tx));
        filter.Contains(tx.GetHash());
        break;
    }
    case 9: {
        // A "merkleblock" proof: it either fails as a whole or gives a root
        // and at most one match per transaction.
        CMerkleProofTree proof;
        if (!ReadBack(strIn, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION, proof)) break;
        std::vector<uint256> vMatch;
        const uint256 hashRoot = proof.VerifyAndExtract(vMatch);
        if (hashRoot == uint256()) Check(vMatch.empty());
        break;
    }
    }
    return 0;
}
