// The REST interface on the JSON-RPC port: transactions and blocks by hash
// as raw bytes, hex text or JSON, without credentials.
#include "rpc/rpchttpserver.h"

#include "chain/blockfiles.h"
#include "chain/main.h"
#include "consensus/block.h"
#include "consensus/chain.h"
#include "consensus/transaction.h"
#include "net/protocol.h"
#include "rpc/httpframing.h"
#include "rpc/rpcserver.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <boost/algorithm/string.hpp>

#include <ostream>
#include <vector>

namespace {

enum RESTFormat {
    RF_UNDEF,
    RF_BINARY,
    RF_HEX,
    RF_JSON,
};

const struct {
    RESTFormat rf;
    const char* pszName;
} vRESTFormats[] = {
    {RF_UNDEF, ""},
    {RF_BINARY, "bin"},
    {RF_HEX, "hex"},
    {RF_JSON, "json"},
};

// A failed request: answered with the status and the message, then closed.
struct RestErr {
    int nStatus;
    std::string strMessage;
};

typedef bool (*RESTHandlerFn)(AcceptedConnection* conn, const std::string& strReq,
                              const std::map<std::string, std::string>& mapHeaders, bool fKeepAlive);

} // namespace

// Splits the path at every "."; the second piece names the format.
static RESTFormat ParseRESTFormat(const std::string& strReq, std::vector<std::string>& vPieces)
{
    boost::split(vPieces, strReq, boost::is_any_of("."));
    if (vPieces.size() < 2) return RF_UNDEF;
    for (const auto& format : vRESTFormats)
        if (vPieces[1] == format.pszName) return format.rf;
    return RF_UNDEF;
}

static std::string RESTFormatList()
{
    std::string strList;
    for (const auto& format : vRESTFormats) {
        if (format.rf == RF_UNDEF) continue;
        if (!strList.empty()) strList += ", ";
        strList += std::string(".") + format.pszName;
    }
    return strList;
}

static bool ParseRESTHash(const std::string& strHash, uint256& hash)
{
    if (strHash.size() != 64 || !IsHexString(strHash)) return false;
    hash.SetHex(strHash);
    return true;
}

// Writes the serialized bytes in the requested form; the JSON text is built
// by the caller, which holds cs_main for it.
static void WriteRESTReply(AcceptedConnection* conn, RESTFormat rf, const CDataStream& ss,
                           const std::string& strJSON, bool fKeepAlive)
{
    std::ostream& stream = conn->GetStream();
    switch (rf) {
    case RF_BINARY:
        stream << BuildHTTPReplyHeader(HTTP_OK, fKeepAlive, ss.size(), "application/octet-stream");
        stream.write(reinterpret_cast<const char*>(ss.data()), static_cast<std::streamsize>(ss.size()));
        break;
    case RF_HEX:
        stream << BuildHTTPReply(HTTP_OK, BytesToHex(ss.begin(), ss.end()) + "\n", fKeepAlive, false, "text/plain");
        break;
    case RF_JSON:
        stream << BuildHTTPReply(HTTP_OK, strJSON, fKeepAlive, false, "application/json");
        break;
    case RF_UNDEF:
        throw RestErr{HTTP_NOT_FOUND, "output format not found (available: " + RESTFormatList() + ")"};
    }
    stream << std::flush;
}

static bool RESTGetTransaction(AcceptedConnection* conn, const std::string& strReq,
                               const std::map<std::string, std::string>&, bool fKeepAlive)
{
    std::vector<std::string> vPieces;
    const RESTFormat rf = ParseRESTFormat(strReq, vPieces);

    uint256 hash;
    if (!ParseRESTHash(vPieces[0], hash)) throw RestErr{HTTP_BAD_REQUEST, "Invalid hash: " + vPieces[0]};

    CTransaction tx;
    uint256 hashBlock;
    if (!GetTransaction(hash, tx, hashBlock, true)) throw RestErr{HTTP_NOT_FOUND, vPieces[0] + " not found"};

    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << tx;
    std::string strJSON;
    if (rf == RF_JSON) {
        // The block keys read the block index and the active chain.
        LOCK(cs_main);
        UniValue objTx(UniValue::VOBJ);
        TxAsJSON(tx, hashBlock, objTx);
        strJSON = objTx.write() + "\n";
    }
    WriteRESTReply(conn, rf, ss, strJSON, fKeepAlive);
    return true;
}

static bool RESTGetBlock(AcceptedConnection* conn, const std::string& strReq, bool fKeepAlive, bool fTxDetails)
{
    std::vector<std::string> vPieces;
    const RESTFormat rf = ParseRESTFormat(strReq, vPieces);

    uint256 hash;
    if (!ParseRESTHash(vPieces[0], hash)) throw RestErr{HTTP_BAD_REQUEST, "Invalid hash: " + vPieces[0]};

    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    std::string strJSON;
    {
        LOCK(cs_main);
        BlockMap::const_iterator it = mapBlockIndex.find(hash);
        if (it == mapBlockIndex.end() || !it->second) throw RestErr{HTTP_NOT_FOUND, vPieces[0] + " not found"};
        const CBlockIndex* pindex = it->second;
        CBlock block;
        if (!ReadBlockFromDisk(block, pindex)) throw RestErr{HTTP_NOT_FOUND, vPieces[0] + " not found"};
        ss << block;
        if (rf == RF_JSON) strJSON = BlockAsJSON(block, pindex, fTxDetails).write() + "\n";
    }
    WriteRESTReply(conn, rf, ss, strJSON, fKeepAlive);
    return true;
}

static bool RESTGetBlockNoTxDetails(AcceptedConnection* conn, const std::string& strReq,
                                    const std::map<std::string, std::string>&, bool fKeepAlive)
{
    return RESTGetBlock(conn, strReq, fKeepAlive, false);
}

static bool RESTGetBlockWithTxDetails(AcceptedConnection* conn, const std::string& strReq,
                                      const std::map<std::string, std::string>&, bool fKeepAlive)
{
    return RESTGetBlock(conn, strReq, fKeepAlive, true);
}

// "/rest/block/" is a prefix of "/rest/block/notxdetails/", so it comes later.
static const struct {
    const char* pszPrefix;
    RESTHandlerFn handler;
} vRESTRoutes[] = {
    {"/rest/tx/", RESTGetTransaction},
    {"/rest/block/notxdetails/", RESTGetBlockNoTxDetails},
    {"/rest/block/", RESTGetBlockWithTxDetails},
};

bool HandleRESTRequest(AcceptedConnection* conn, const std::string& strURI,
                       const std::map<std::string, std::string>& mapHeaders, bool fKeepAlive)
{
    try {
        std::string strStatus;
        if (GetRPCWarmupState(&strStatus))
            throw RestErr{HTTP_SERVICE_UNAVAILABLE, "Service temporarily unavailable: " + strStatus};

        for (const auto& route : vRESTRoutes) {
            const std::string strPrefix(route.pszPrefix);
            if (strURI.compare(0, strPrefix.size(), strPrefix) == 0)
                return route.handler(conn, strURI.substr(strPrefix.size()), mapHeaders, fKeepAlive);
        }
    } catch (const RestErr& err) {
        conn->GetStream() << BuildHTTPReply(err.nStatus, err.strMessage + "\r\n", false, false, "text/plain")
                          << std::flush;
        return false;
    }

    conn->GetStream() << BuildHTTPError(HTTP_NOT_FOUND, false) << std::flush;
    return false;
}
