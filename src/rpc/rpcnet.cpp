// Peer, connection and ban commands: what the node's peers and traffic look
// like, the list of peers it keeps connected, one-time connections,
// disconnection, and the ban list.
#include "rpc/rpcserver.h"

#include "chain/main.h"
#include "consensus/chainparams.h"
#include "net/net.h"
#include "net/netbase.h"
#include "net/netconnect.h"
#include "net/netthreads.h"
#include "net/peersync.h"
#include "net/protocol.h"
#include "net/timedata.h"
#include "rpc/rpcprotocol.h"
#include "rpc/rpcutil.h"
#include "util/clientversion.h"
#include "util/strformat.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Builds the list in two passes: copies of the peer data first, then one JSON object per copy. A
// peer may disconnect between the passes; it is still listed, from its copy, since no pointer to
// it is kept.
UniValue getpeerinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "getpeerinfo\n"
            "\nReturns data about each connected network node as a json array of objects.\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"id\": n,                   (numeric) Peer index\n"
            "    \"addr\":\"host:port\",      (string) The ip address and port of the peer\n"
            "    \"addrlocal\":\"ip:port\",   (string) local address\n"
            "    \"services\":\"xxxxxxxxxxxxxxxx\",   (string) The services offered\n"
            "    \"lastsend\": ttt,           (numeric) The time in seconds since epoch (Jan 1 1970 GMT) of the last "
            "send\n"
            "    \"lastrecv\": ttt,           (numeric) The time in seconds since epoch (Jan 1 1970 GMT) of the last "
            "receive\n"
            "    \"bytessent\": n,            (numeric) The total bytes sent\n"
            "    \"bytesrecv\": n,            (numeric) The total bytes received\n"
            "    \"conntime\": ttt,           (numeric) The connection time in seconds since epoch (Jan 1 1970 GMT)\n"
            "    \"pingtime\": n,             (numeric) ping time\n"
            "    \"pingwait\": n,             (numeric) ping wait\n"
            "    \"version\": v,              (numeric) The peer version, such as 70950\n"
            "    \"subver\": \"/KLQCOIN:3.0.0/\",  (string) The string version\n"
            "    \"inbound\": true|false,     (boolean) Inbound (true) or Outbound (false)\n"
            "    \"startingheight\": n,       (numeric) The starting height (block) of the peer\n"
            "    \"banscore\": n,             (numeric) The ban score\n"
            "    \"synced_headers\": n,       (numeric) The last header we have in common with this peer\n"
            "    \"synced_blocks\": n,        (numeric) The last block we have in common with this peer\n"
            "    \"inflight\": [\n"
            "       n,                        (numeric) The heights of blocks we're currently asking from this peer\n"
            "       ...\n"
            "    ],\n"
            "    \"whitelisted\": true|false  (boolean) Whether the peer is whitelisted\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getpeerinfo", "") + HelpExampleCurl("getpeerinfo", ""));

    // The snapshots are taken under the peer list's lock, which is released
    // before the sync state is read under cs_main: the two are never held
    // together here.
    std::vector<CPeerStats> vStats;
    {
        LOCK(cs_vNodes);
        // The room is reserved up front, so the vector does not reallocate and move its entries
        // while the peers are being copied under the lock.
        vStats.reserve(vNodes.size());
        for (const CNode* pnode : vNodes) {
            // The entry is created first and filled in place, which saves copying a finished
            // record.
            vStats.emplace_back();
            pnode->FillStats(vStats.back());
        }
    }

    UniValue ret(UniValue::VARR);
    for (const CPeerStats& stats : vStats) {
        CPeerSyncStats syncStats;
        // False when there is no sync state for this id, for example because the peer has gone
        // since the copy was made. The fields that depend on it are then left out and the others
        // are still reported.
        const bool fSyncStats = GetPeerSyncStats(stats.nodeid, syncStats);

        UniValue obj(UniValue::VOBJ);
        obj.pushKV("id", stats.nodeid);
        obj.pushKV("addr", stats.addrName);
        if (!stats.addrLocal.empty())
            obj.pushKV("addrlocal", stats.addrLocal);
        // Printed as 16 hex digits with leading zeros, so that flags above the range of a JSON
        // number in some clients survive: a value of 5 reads 0000000000000005.
        obj.pushKV("services", FormatString("%016x", stats.nServices));
        obj.pushKV("lastsend", stats.nLastSend);
        obj.pushKV("lastrecv", stats.nLastRecv);
        obj.pushKV("bytessent", stats.nSendBytes);
        obj.pushKV("bytesrecv", stats.nRecvBytes);
        obj.pushKV("conntime", stats.nTimeConnected);
        obj.pushKV("pingtime", stats.dPingTime);
        // Present only while the value is above zero, so a missing key means that there is no
        // waiting time to report.
        if (stats.dPingWait > 0.0)
            obj.pushKV("pingwait", stats.dPingWait);
        obj.pushKV("version", stats.nVersion);
        // This text was chosen by the remote peer, so characters outside the accepted set are
        // removed before it reaches consoles and logs.
        obj.pushKV("subver", StripUnsafeCharacters(stats.cleanSubVer));
        obj.pushKV("inbound", stats.fInbound);
        obj.pushKV("startingheight", stats.nStartingHeight);
        if (fSyncStats) {
            obj.pushKV("banscore", syncStats.nBanScore);
            obj.pushKV("synced_headers", syncStats.nBestAnnouncedHeight);
            obj.pushKV("synced_blocks", syncStats.nLastSharedHeight);
            // An empty array, and not a missing key, shows that no block is being requested from a
            // peer whose sync state is known.
            UniValue heights(UniValue::VARR);
            for (int nHeight : syncStats.vInFlightHeights)
                heights.push_back(nHeight);
            obj.pushKV("inflight", heights);
        }
        obj.pushKV("whitelisted", stats.fWhitelisted);
        ret.push_back(obj);
    }
    return ret;
}

// Two commands edit the list of added nodes and the third dials once without touching it. Editing
// the list opens or closes no connection in this function: removing a node leaves a present
// connection to it alone.
UniValue addnode(const UniValue& params, bool fHelp)
{
    // Stays empty unless there are exactly two arguments, so params[1] is not read out of range
    // and an incomplete call ends in the usage text below.
    std::string strCommand;
    if (params.size() == 2)
        strCommand = params[1].get_str();
    // An unknown command word is answered with the usage text as well, so that the code below can
    // treat everything that is neither onetry nor add as remove.
    if (fHelp || params.size() != 2 || (strCommand != "onetry" && strCommand != "add" && strCommand != "remove"))
        throw std::runtime_error(
            "addnode \"node\" \"add|remove|onetry\"\n"
            "\nAttempts add or remove a node from the addnode list.\n"
            "Or try a connection to a node once.\n"
            "\nArguments:\n"
            "1. \"node\"     (string, required) The node (see getpeerinfo for nodes)\n"
            "2. \"command\"  (string, required) 'add' to add a node to the list, 'remove' to remove a node from the "
            "list, 'onetry' to try a connection to the node once\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("addnode", "\"192.168.0.6:62311\" \"onetry\"") +
            HelpExampleCurl("addnode", "\"192.168.0.6:62311\", \"onetry\""));

    const std::string strNode = params[0].get_str();

    if (strCommand == "onetry") {
        // Blocks this caller only: the command holds no lock while it dials.
        // A failed attempt is not reported.
        OpenOutboundConnection(CAddress(), nullptr, strNode.c_str());
        return NullUniValue;
    }

    // Held from the search to the change: otherwise another thread could alter the vector and
    // leave the iterator invalid, or add the same name twice.
    LOCK(cs_vAddedNodes);
    auto it = std::find(vAddedNodes.begin(), vAddedNodes.end(), strNode);
    if (strCommand == "add") {
        if (it != vAddedNodes.end())
            throw MakeRPCError(RPCERR_NODE_ALREADY_ADDED, "Error: Node already added");
        vAddedNodes.push_back(strNode);
    } else {
        if (it == vAddedNodes.end())
            throw MakeRPCError(RPCERR_NODE_NOT_ADDED, "Error: Node has not been added.");
        // Removing one entry is enough, because the add branch lets no second one with the same
        // text in.
        vAddedNodes.erase(it);
    }
    return NullUniValue;
}

// Runs in stages so that no lock is held for long: copy the names, resolve them, then match the
// addresses with the connected peers. With dns false it stops after the first stage.
UniValue getaddednodeinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2)
        throw std::runtime_error(
            "getaddednodeinfo dns ( \"node\" )\n"
            "\nReturns information about the given added node, or all added nodes\n"
            "(note that onetry addnodes are not listed here)\n"
            "If dns is false, only a list of added nodes will be provided,\n"
            "otherwise connected information will also be available.\n"
            "\nArguments:\n"
            "1. dns        (boolean, required) If false, only a list of added nodes will be provided, otherwise "
            "connected information will also be available.\n"
            "2. \"node\"   (string, optional) If provided, return information about this specific node, otherwise "
            "all nodes are returned.\n"
            "\nResult:\n"
            "[\n"
            "  {\n"
            "    \"addednode\" : \"192.168.0.201\",   (string) The node ip address\n"
            "    \"connected\" : true|false,          (boolean) If connected\n"
            "    \"addresses\" : [\n"
            "       {\n"
            "         \"address\" : \"192.168.0.201:62311\",  (string) The KLQ server host and port\n"
            "         \"connected\" : \"outbound\"           (string) connection, inbound or outbound, or \"false\"\n"
            "       }\n"
            "       ,...\n"
            "     ]\n"
            "  }\n"
            "  ,...\n"
            "]\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getaddednodeinfo", "true") +
            HelpExampleCommandLine("getaddednodeinfo", "true \"192.168.0.201\"") +
            HelpExampleCurl("getaddednodeinfo", "true, \"192.168.0.201\""));

    const bool fDns = params[0].get_bool();

    // A private copy of the names, so the list may change during the slow part without affecting
    // this call.
    std::vector<std::string> vNames;
    {
        LOCK(cs_vAddedNodes);
        if (params.size() == 1) {
            // An empty list is no error here: the result is then an empty array.
            vNames = vAddedNodes;
        } else {
            const std::string& strNode = params[1].get_str();
            // A node that is connected but was not added is an error too, since the question is
            // about the added list and not about the peers.
            if (std::find(vAddedNodes.begin(), vAddedNodes.end(), strNode) == vAddedNodes.end())
                throw MakeRPCError(RPCERR_NODE_NOT_ADDED, "Error: Node has not been added.");
            vNames.push_back(strNode);
        }
    }

    UniValue ret(UniValue::VARR);
    // The short form touches neither the resolver nor the peer list, and its objects carry the
    // name alone.
    if (!fDns) {
        for (const std::string& strName : vNames) {
            UniValue obj(UniValue::VOBJ);
            obj.pushKV("addednode", strName);
            ret.push_back(obj);
        }
        return ret;
    }

    // Resolution may take seconds: no lock is held for it. Names that do
    // not resolve are reported at once, ahead of the others.
    std::vector<std::pair<std::string, std::vector<CService>>> vResolved;
    for (const std::string& strName : vNames) {
        std::vector<CService> vAddresses;
        // The default port of the active network is used for a name that gives none. A numeric
        // address passes through the same call.
        if (ResolveService(strName.c_str(), vAddresses, Params().DefaultPort(), fAllowNameLookup, 0)) {
            vResolved.emplace_back(strName, vAddresses);
            continue;
        }
        // An unresolved name has the same keys as the others, with an empty address array. For the
        // names A, B and C with B unresolved the result is ordered B, A, C, so callers should
        // match by name and not by position.
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("addednode", strName);
        obj.pushKV("connected", false);
        obj.pushKV("addresses", UniValue(UniValue::VARR));
        ret.push_back(obj);
    }

    // Kept to the end of the function: the peer pointers may be used only under it, and all names
    // are compared with the same set of peers. Resolution is over by now, so the hold is short.
    LOCK(cs_vNodes);
    for (const auto& entry : vResolved) {
        bool fConnected = false;
        UniValue addresses(UniValue::VARR);
        // One name can resolve to several addresses, and each gets its own object. The node counts
        // as connected as soon as one of them matches.
        for (const CService& addrNode : entry.second) {
            // A text and not a boolean, because the field has three values: false, inbound and
            // outbound. The connected field of the node itself is a real boolean.
            std::string strConnected = "false";
            for (const CNode* pnode : vNodes) {
                // The cast reduces the peer's address to its address and port, leaving out the
                // further fields of the address record. Both parts have to agree: the same host on
                // another port is no match.
                if (static_cast<const CService&>(pnode->addr) == addrNode) {
                    fConnected = true;
                    strConnected = pnode->fInbound ? "inbound" : "outbound";
                    // The first matching peer settles the direction, so a later connection with
                    // the same address and port would not change it.
                    break;
                }
            }
            UniValue node(UniValue::VOBJ);
            node.pushKV("address", addrNode.ToStringWithPort());
            node.pushKV("connected", strConnected);
            addresses.push_back(node);
        }
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("addednode", entry.first);
        obj.pushKV("connected", fConnected);
        obj.pushKV("addresses", addresses);
        ret.push_back(obj);
    }
    return ret;
}

// Counts the entries of the peer list, inbound and outbound together. A peer that has been told to
// close still counts until it has been taken off the list.
UniValue getconnectioncount(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("getconnectioncount\n"
                                 "\nReturns the number of connections to other nodes.\n"
                                 "\nResult:\n"
                                 "n          (numeric) The connection count\n"
                                 "\nExamples:\n" +
                                 HelpExampleCommandLine("getconnectioncount", "") +
                                 HelpExampleCurl("getconnectioncount", ""));

    LOCK(cs_vNodes);
    return static_cast<int>(vNodes.size());
}

// Just queues the request and returns at once, so the reply says nothing about the outcome. The
// times show up in getpeerinfo after the pings have been sent and answered.
UniValue ping(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("ping\n"
                                 "\nRequests that a ping be sent to all other nodes, to measure ping time.\n"
                                 "Results are provided in getpeerinfo, pingtime and pingwait fields are decimal "
                                 "seconds.\n"
                                 "Ping command is handled in queue with all other commands, so it measures "
                                 "processing backlog, not just network ping.\n"
                                 "\nExamples:\n" +
                                 HelpExampleCommandLine("ping", "") + HelpExampleCurl("ping", ""));

    LOCK(cs_vNodes);
    // A flag is set for each peer instead of sending from here, which leaves the network work to
    // the code that processes the peer and keeps the hold on the list short. Calling again before
    // the flag is used has no added effect.
    for (CNode* pnode : vNodes)
        pnode->fPingQueued = true;
    return NullUniValue;
}

// Closes one connection and changes neither the added nodes nor the bans. A node that is on the
// added list may thus be connected again; use addnode remove or setban to prevent that.
UniValue disconnectnode(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("disconnectnode \"node\" \n"
                                 "\nImmediately disconnects from the specified node.\n"
                                 "\nArguments:\n"
                                 "1. \"node\"     (string, required) The node (see getpeerinfo for nodes)\n"
                                 "\nExamples:\n" +
                                 HelpExampleCommandLine("disconnectnode", "\"192.168.0.6:62311\"") +
                                 HelpExampleCurl("disconnectnode", "\"192.168.0.6:62311\""));

    const std::string strNode = params[0].get_str();
    // The lookup and the close under one hold of the list's lock, so the
    // socket thread cannot free the peer in between.
    LOCK(cs_vNodes);
    // The pointer belongs to the peer list and must not be used after the lock has been released.
    CNode* pnode = FindPeer(strNode);
    if (!pnode)
        throw MakeRPCError(RPCERR_NODE_NOT_CONNECTED, "Node not found in connected nodes");
    // Marks the connection for closing; the peer object is retired later by the socket thread, so
    // it can still show in getpeerinfo for a moment.
    pnode->CloseConnection();
    return NullUniValue;
}

// Gives two counters and a time, meant to be polled: the difference between two replies gives a
// rate. If totalbytesrecv grows by 1000000 while timemillis grows by 10000, the node received
// 100000 bytes per second on average.
UniValue getnettotals(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() > 0)
        throw std::runtime_error(
            "getnettotals\n"
            "\nReturns information about network traffic, including bytes in, bytes out,\n"
            "and current time.\n"
            "\nResult:\n"
            "{\n"
            "  \"totalbytesrecv\": n,   (numeric) Total bytes received\n"
            "  \"totalbytessent\": n,   (numeric) Total bytes sent\n"
            "  \"timemillis\": t        (numeric) Total cpu time\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getnettotals", "") + HelpExampleCurl("getnettotals", ""));

    UniValue obj(UniValue::VOBJ);
    // The three values come from separate calls with no common lock, so traffic may pass between
    // one reading and the next.
    obj.pushKV("totalbytesrecv", GetBytesReceivedTotal());
    obj.pushKV("totalbytessent", GetBytesSentTotal());
    obj.pushKV("timemillis", GetTimeMilliseconds());
    return obj;
}

// Builds the networks array for getnetworkinfo, with one object per network in the order of the
// enum. It takes no lock itself.
static UniValue NetworksAsJSON()
{
    UniValue networks(UniValue::VARR);
    // Relies on the values from NET_IPV4 to NET_TOR being consecutive. A network added between
    // them is picked up by itself, one added after NET_TOR is not.
    for (int n = NET_IPV4; n <= NET_TOR; ++n) {
        const enum Network network = static_cast<enum Network>(n);
        // Declared inside the loop, so settings found for one network cannot carry over to the
        // next.
        proxyType proxy;
        // Both conditions are needed: a proxy must be set for this network and its address must be
        // usable. The two proxy fields below depend on this one flag and so cannot contradict each
        // other.
        const bool fProxy = GetProxy(network, proxy) && proxy.IsValid();
        UniValue obj(UniValue::VOBJ);
        obj.pushKV("name", GetNetworkName(network));
        obj.pushKV("limited", IsNetworkLimited(network));
        obj.pushKV("reachable", IsNetworkReachable(network));
        obj.pushKV("proxy", fProxy ? proxy.addrProxy.ToStringWithPort() : std::string());
        obj.pushKV("proxy_randomize_credentials", fProxy && proxy.fRandomizeCredentials);
        networks.push_back(obj);
    }
    return networks;
}

// Gathers the version data, the connection count, the state per network and the local addresses.
// Each lock is held for its own part alone and released before the next is taken, so this function
// imposes no lock order.
UniValue getnetworkinfo(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error(
            "getnetworkinfo\n"
            "Returns an object containing various state info regarding P2P networking.\n"
            "\nResult:\n"
            "{\n"
            "  \"version\": xxxxx,                      (numeric) the server version\n"
            "  \"subversion\": \"/KLQCOIN:x.x.x/\",     (string) the server subversion string\n"
            "  \"protocolversion\": xxxxx,              (numeric) the protocol version\n"
            "  \"localservices\": \"xxxxxxxxxxxxxxxx\", (string) the services we offer to the network\n"
            "  \"timeoffset\": xxxxx,                   (numeric) the time offset\n"
            "  \"connections\": xxxxx,                  (numeric) the number of connections\n"
            "  \"networks\": [                          (array) information per network\n"
            "  {\n"
            "    \"name\": \"xxx\",                     (string) network (ipv4, ipv6 or onion)\n"
            "    \"limited\": true|false,               (boolean) is the network limited using -onlynet?\n"
            "    \"reachable\": true|false,             (boolean) is the network reachable?\n"
            "    \"proxy\": \"host:port\"               (string) the proxy that is used for this network, or empty "
            "if none\n"
            "    \"proxy_randomize_credentials\": true|false  (boolean) whether the proxy gets random credentials\n"
            "  }\n"
            "  ,...\n"
            "  ],\n"
            "  \"relayfee\": x.xxxxxxxx,                (numeric) minimum relay fee for non-free transactions in "
            "KLQ/kb\n"
            "  \"localaddresses\": [                    (array) list of local addresses\n"
            "  {\n"
            "    \"address\": \"xxxx\",                 (string) network address\n"
            "    \"port\": xxx,                         (numeric) network port\n"
            "    \"score\": xxx                         (numeric) relative score\n"
            "  }\n"
            "  ,...\n"
            "  ]\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("getnetworkinfo", "") + HelpExampleCurl("getnetworkinfo", ""));

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("version", CLIENT_VERSION_NUMBER);
    // The empty vector means that no comments are added to the user agent.
    obj.pushKV("subversion", FormatUserAgent(strClientName, CLIENT_VERSION_NUMBER, std::vector<std::string>()));
    obj.pushKV("protocolversion", NODE_PROTOCOL_VERSION);
    // Sixteen hex digits, the same form as services in getpeerinfo, so the two can be compared as
    // text.
    obj.pushKV("localservices", FormatString("%016x", nLocalServices));
    obj.pushKV("timeoffset", GetNetworkTimeOffset());
    {
        LOCK(cs_vNodes);
        obj.pushKV("connections", static_cast<int>(vNodes.size()));
    }
    obj.pushKV("networks", NetworksAsJSON());
    // The fee for 1000 bytes, which expresses the rate per kilobyte.
    obj.pushKV("relayfee", AmountToJSON(minRelayFeeRate.FeeForSize(1000)));
    UniValue localAddresses(UniValue::VARR);
    {
        LOCK(cs_mapLocalHost);
        // The map's key is the address, while port and score sit in its value. If no local address
        // is known the array is empty.
        for (const auto& item : mapLocalHost) {
            UniValue rec(UniValue::VOBJ);
            rec.pushKV("address", item.first.ToString());
            rec.pushKV("port", item.second.nPort);
            rec.pushKV("score", item.second.nScore);
            localAddresses.push_back(rec);
        }
    }
    obj.pushKV("localaddresses", localAddresses);
    return obj;
}

// Handles single addresses and subnets along the same path, with fSubnet choosing the variant at
// each step. A failing step throws before the list is saved, so the stored list is written after a
// successful change only.
UniValue setban(const UniValue& params, bool fHelp)
{
    // Read as soon as a second argument exists, and empty otherwise, which makes the test below
    // show the usage text.
    std::string strCommand;
    if (params.size() >= 2)
        strCommand = params[1].get_str();
    if (fHelp || params.size() < 2 || (strCommand != "add" && strCommand != "remove"))
        throw std::runtime_error(
            "setban \"ip(/netmask)\" \"add|remove\" (bantime) (absolute)\n"
            "\nAttempts add or remove a IP/Subnet from the banned list.\n"
            "\nArguments:\n"
            "1. \"ip(/netmask)\" (string, required) The IP/Subnet (see getpeerinfo for nodes ip) with a optional "
            "netmask (default is /32 = single ip)\n"
            "2. \"command\"      (string, required) 'add' to add a IP/Subnet to the list, 'remove' to remove a "
            "IP/Subnet from the list\n"
            "3. \"bantime\"      (numeric, optional) time in seconds how long (or until when if [absolute] is set) "
            "the ip is banned (0 or empty means using the default time of 24h which can also be overwritten by the "
            "-bantime startup argument)\n"
            "4. \"absolute\"     (boolean, optional) If set, the bantime must be a absolute timestamp in seconds "
            "since epoch (Jan 1 1970 GMT)\n"
            "\nExamples:\n" +
            HelpExampleCommandLine("setban", "\"192.168.0.6\" \"add\" 86400") +
            HelpExampleCommandLine("setban", "\"192.168.0.0/24\" \"add\"") +
            HelpExampleCurl("setban", "\"192.168.0.6\", \"add\", 86400"));

    const std::string strTarget = params[0].get_str();
    const bool fSubnet = strTarget.find('/') != std::string::npos;
    // Just one of these two is filled, and the other keeps its default value. Every later use has
    // to go through fSubnet to pick the right one.
    CNetSubnet subNet;
    CNetAddr netAddr;
    if (fSubnet)
        subNet = CNetSubnet(strTarget, false);
    else
        netAddr = CNetAddr(strTarget, false);
    if (fSubnet ? !subNet.IsValid() : !netAddr.IsValid())
        throw MakeRPCError(RPCERR_NODE_ALREADY_ADDED, "Error: Invalid IP/Subnet");

    if (strCommand == "add") {
        // An existing ban is not extended or shortened: to change its length, remove it and add it
        // again.
        if (fSubnet ? IsAddressBanned(subNet) : IsAddressBanned(netAddr))
            throw MakeRPCError(RPCERR_NODE_ALREADY_ADDED, "Error: IP/Subnet already banned");

        // Zero stands for the default ban time, so a missing or null argument and an explicit 0 do
        // the same.
        int64_t nBanTime = 0;
        if (params.size() >= 3 && !params[2].isNull())
            nBanTime = params[2].get_int64();
        // Tells how the number is read. At time 1700000000, a relative 86400 and an absolute
        // 1700086400 both end the ban at 1700086400.
        bool fAbsolute = false;
        if (params.size() == 4)
            fAbsolute = params[3].get_bool();
        // A relative time is added to now: one that cannot be would wrap into
        // a ban that has already ended.
        if (!fAbsolute && nBanTime > std::numeric_limits<int64_t>::max() - GetTime())
            throw MakeRPCError(RPCERR_INVALID_PARAMETER, "Error: bantime out of range");

        // The ban is recorded before the connections are closed. In the opposite order a peer
        // could connect again in the gap, before the ban was known.
        if (fSubnet)
            Ban(subNet, BanReasonManuallyAdded, nBanTime, fAbsolute);
        else
            Ban(netAddr, BanReasonManuallyAdded, nBanTime, fAbsolute);

        // Marked only: the socket thread retires the peers on its next pass.
        LOCK(cs_vNodes);
        // The whole list is walked, because a subnet can match many peers and one address can have
        // several connections.
        for (CNode* pnode : vNodes) {
            // Seen as a bare network address, the peer has no port, so a ban on an address reaches
            // its connections on every port.
            const CNetAddr& addrPeer = pnode->addr;
            if (fSubnet ? subNet.Match(addrPeer) : addrPeer == netAddr)
                pnode->CloseConnection();
        }
    } else if (!(fSubnet ? Unban(subNet) : Unban(netAddr))) {
        // Reached when there was no such ban to lift. Nothing has changed then, and the save below
        // is skipped.
        throw MakeRPCError(RPCERR_MISC, "Error: Unban failed");
    }

    // Both commands come here after success. The peer list's lock ended with the add branch, so it
    // is not held while the list is being written.
    SaveBanList();
    return NullUniValue;
}

// Shows the entries with their times and reason, addresses and subnets alike. It changes nothing.
UniValue listbanned(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("listbanned\n"
                                 "\nList all banned IPs/Subnets.\n"
                                 "\nExamples:\n" +
                                 HelpExampleCommandLine("listbanned", "") + HelpExampleCurl("listbanned", ""));

    // GetBanList fills a local map, so the formatting below works on a snapshot that later bans do
    // not alter.
    BanMap banMap;
    GetBanList(banMap);

    UniValue bannedAddresses(UniValue::VARR);
    for (const auto& entry : banMap) {
        const CBanRecord& banEntry = entry.second;
        UniValue rec(UniValue::VOBJ);
        // The map's key is the banned range, so its text can be used to identify the entry.
        rec.pushKV("address", entry.first.ToString());
        rec.pushKV("banned_until", banEntry.nBanUntil);
        rec.pushKV("ban_created", banEntry.nCreateTime);
        // The starting value remains for a reason that is neither of the two tested below, so a
        // new kind of ban still gets a valid text until it is given its own.
        std::string strReason = "unknown";
        if (banEntry.banReason == BanReasonNodeMisbehaving)
            strReason = "node misbehabing";
        else if (banEntry.banReason == BanReasonManuallyAdded)
            strReason = "manually added";
        rec.pushKV("ban_reason", strReason);
        bannedAddresses.push_back(rec);
    }
    return bannedAddresses;
}

// Lifts all bans at once. Peers that were disconnected because of them are not dialled again from
// here.
UniValue clearbanned(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 0)
        throw std::runtime_error("clearbanned\n"
                                 "\nClear all banned IPs.\n"
                                 "\nExamples:\n" +
                                 HelpExampleCommandLine("clearbanned", "") + HelpExampleCurl("clearbanned", ""));

    // The list in memory is emptied first and then saved. Saving first would store the old
    // entries, and they could return after a restart.
    ClearBanList();
    SaveBanList();
    return NullUniValue;
}
