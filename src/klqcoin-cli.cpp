// klqcoin-cli: sends one JSON-RPC request, built from the command line, to a
// running node over HTTP or HTTPS and prints the reply; the exit status is the
// server's error code.
#include "rpc/httpframing.h"
#include "rpc/rpcclient.h"
#include "rpc/rpcprotocol.h"
#include "util/chainparamsbase.h"
#include "util/clientversion.h"
#include "util/strformat.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"

#include <boost/asio/ip/address.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/iostreams/stream.hpp>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

static const char* const DEFAULT_RPCCONNECT = "127.0.0.1";

// No address of the server accepted the connection, or (under "-rpcwait") the
// server is still warming up: the only failures that "-rpcwait" retries.
class CConnectionFailed : public std::runtime_error
{
public:
    explicit CConnectionFailed(const std::string& msg) : std::runtime_error(msg) {}
};

std::string CliHelpMessage()
{
    std::string strUsage;
    strUsage += FormatHelpGroup("Options:");
    strUsage += FormatHelpOption("-?", "This help message");
    strUsage += FormatHelpOption("-conf=<file>", FormatString("Specify configuration file (default: %s)", "KLQCOIN.conf"));
    strUsage += FormatHelpOption("-datadir=<dir>", "Specify data directory");
    strUsage += FormatHelpOption("-testnet", "Use the test network");
    strUsage += FormatHelpOption("-regtest", "Enter regression test mode, which uses a special chain in which blocks can "
                                             "be solved instantly. This is intended for regression testing tools and app "
                                             "development.");
    strUsage += FormatHelpOption("-rpcconnect=<ip>",
                                 FormatString("Send commands to node running on <ip> (default: %s)", DEFAULT_RPCCONNECT));
    strUsage += FormatHelpOption("-rpcport=<port>", FormatString("Connect to JSON-RPC on <port> (default: %u or testnet: %u)",
                                          PortFromInt(NetworkBaseParams(CBaseChainParams::MAIN).RPCPort()),
                                          PortFromInt(NetworkBaseParams(CBaseChainParams::TESTNET).RPCPort())));
    strUsage += FormatHelpOption("-rpcwait", "Wait for RPC server to start");
    strUsage += FormatHelpOption("-rpcuser=<user>", "Username for JSON-RPC connections");
    strUsage += FormatHelpOption("-rpcpassword=<pw>", "Password for JSON-RPC connections");

    strUsage += FormatHelpGroup("SSL options: (see the Gorvane Wiki for SSL setup instructions)");
    strUsage += FormatHelpOption("-rpcssl", "Use OpenSSL (https) for JSON-RPC connections");
    strUsage += FormatHelpOption("-rpcsslcafile=<file>",
                                 "File of trusted certificates (PEM) that the server's certificate must chain to, a "
                                 "relative path taken inside the network's data directory (default: the system's trusted "
                                 "certificates)");
    strUsage += FormatHelpOption("-rpcsslnoverify",
                                 "Do not verify the server's certificate and name (insecure: anyone between client and "
                                 "server can read the credentials)");
    return strUsage;
}

bool AppInitRPC(int argc, char* argv[])
{
    ParseCommandLine(argc, argv);
    if (argc < 2 || mapOptions.count("-?") || mapOptions.count("-help") || mapOptions.count("-version")) {
        std::string strUsage = "KLQCOIN RPC client version " + GetFullVersionString() + "\n";
        if (!mapOptions.count("-version")) {
            strUsage += "\nUsage:\n"
                        "  KLQCOIN-cli [options] <command> [params]  Send command to KLQCOIN\n"
                        "  KLQCOIN-cli [options] help                List commands\n"
                        "  KLQCOIN-cli [options] help <command>      Get help for a command\n"
                        "\n" +
                        CliHelpMessage();
        }
        fprintf(stdout, "%s", strUsage.c_str());
        return false;
    }
    if (!ReadDataDirectoryConfiguration()) return false;
    if (!SelectBaseParamsFromArgs()) {
        fprintf(stderr, "Error: Invalid combination of -regtest and -testnet.\n");
        return false;
    }
    return true;
}

// "user:password" from the options, or the cookie file's first line when no
// password is set.
static std::string GetCredentials()
{
    if (!GetOptionString("-rpcpassword", "").empty())
        return GetOptionString("-rpcuser", "") + ":" + GetOptionString("-rpcpassword", "");
    std::string strCookie;
    if (!ReadRPCCookie(&strCookie)) {
        throw std::runtime_error(FormatString(
            "You must set rpcpassword=<password> in the configuration file:\n%s\n"
            "If the file does not exist, create it with owner-readable-only file permissions.",
            GetConfigFilePath().string()));
    }
    return strCookie;
}

static void WipeString(std::string& str)
{
    if (!str.empty())
        OPENSSL_cleanse(&str[0], str.size());
    str.clear();
}

// With verification, the server's certificate must chain to the given CA file
// (else the system's trusted certificates) and name the host the client
// connects to; the handshake fails before any credential is sent otherwise.
static bool ConfigureTLSVerification(boost::asio::ssl::context& context)
{
    if (GetOptionBool("-rpcsslnoverify", false))
        return false;
    boost::system::error_code ec;
    const std::string strCAFile = GetOptionString("-rpcsslcafile", "");
    if (!strCAFile.empty()) {
        boost::filesystem::path pathCA(strCAFile);
        if (!pathCA.has_root_directory())
            pathCA = GetDataDirectory(true) / pathCA;
        context.load_verify_file(pathCA.string(), ec);
        if (ec)
            throw std::runtime_error(FormatString("cannot load trusted certificates from %s: %s", pathCA.string(),
                                                  ec.message()));
    } else {
        context.set_default_verify_paths(ec);
        if (ec)
            throw std::runtime_error("cannot load the system's trusted certificates: " + ec.message());
    }
    context.set_verify_mode(boost::asio::ssl::verify_peer);
    return true;
}

// The name (SNI) the client asks for and, with verification, the host name or
// address that the certificate must carry.
static void SetTLSPeerName(SSL* ssl, const std::string& strHost, bool fVerify)
{
    boost::system::error_code ec;
    boost::asio::ip::make_address(strHost, ec);
    const bool fAddress = !ec;
    if (!fAddress)
        SSL_set_tlsext_host_name(ssl, strHost.c_str());
    if (!fVerify)
        return;
    const int nOk = fAddress ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), strHost.c_str())
                             : SSL_set1_host(ssl, strHost.c_str());
    if (nOk != 1)
        throw std::runtime_error("cannot check the server's certificate against the host " + strHost);
}

UniValue CallServer(const std::string& strMethod, const UniValue& params)
{
    const bool fUseSSL = GetOptionBool("-rpcssl", false);

    boost::asio::io_context io;
    boost::asio::ssl::context context(boost::asio::ssl::context::tls_client);
    context.set_options(boost::asio::ssl::context::no_sslv2 | boost::asio::ssl::context::no_sslv3);
    const bool fVerify = fUseSSL && ConfigureTLSVerification(context);
    SSLStream sslStream(io, context);
    SSLIOStreamDevice device(sslStream, fUseSSL);
    boost::iostreams::stream<SSLIOStreamDevice> stream(device);

    const std::string strPort = GetOptionString("-rpcport", IntToString(BaseParams().RPCPort()));
    const std::string strHost = GetOptionString("-rpcconnect", DEFAULT_RPCCONNECT);
    if (fUseSSL)
        SetTLSPeerName(sslStream.native_handle(), strHost, fVerify);
    if (!stream->ConnectToServer(strHost, strPort))
        throw CConnectionFailed("couldn't connect to server");

    std::string strCredentials = GetCredentials();
    std::map<std::string, std::string> mapRequestHeaders;
    mapRequestHeaders["Authorization"] = "Basic " + Base64Encode(strCredentials);
    WipeString(strCredentials);

    const std::string strRequest = MakeRPCRequestText(strMethod, params, UniValue(1));
    std::string strPost = BuildHTTPPost(strRequest, mapRequestHeaders);
    WipeString(mapRequestHeaders["Authorization"]);
    stream << strPost << std::flush;
    WipeString(strPost);

    if (fVerify) {
        const long nVerify = SSL_get_verify_result(sslStream.native_handle());
        if (nVerify != X509_V_OK)
            throw std::runtime_error(std::string("server certificate verification failed: ") +
                                     X509_verify_cert_error_string(nVerify));
    }

    int nProto = 0;
    const int nStatus = ParseHTTPStatusLine(stream, nProto);
    std::map<std::string, std::string> mapHeaders;
    std::string strReply;
    ReadHTTPHeadersAndBody(stream, mapHeaders, strReply, nProto, SIZE_MAX);

    if (nStatus == HTTP_UNAUTHORIZED)
        throw std::runtime_error("incorrect rpcuser or rpcpassword (authorization failed)");
    // 404 and 500 carry the node's JSON-RPC error replies.
    if (nStatus > HTTP_BAD_REQUEST && nStatus != HTTP_NOT_FOUND && nStatus != HTTP_INTERNAL_SERVER_ERROR)
        throw std::runtime_error(FormatString("server returned HTTP error %d", nStatus));
    if (strReply.empty())
        throw std::runtime_error("no response from server");

    UniValue valReply(UniValue::VSTR);
    if (!valReply.read(strReply))
        throw std::runtime_error("couldn't parse reply from server");
    const UniValue& reply = valReply.get_obj();
    if (reply.empty())
        throw std::runtime_error("expected reply to have result, error and id properties");
    return reply;
}

// The absolute value of a server error code, without overflow for the most
// negative code (the exit status keeps its low 8 bits).
static int ExitValueOfCode(int nCode)
{
    const int64_t nAbs = nCode < 0 ? -static_cast<int64_t>(nCode) : nCode;
    return static_cast<int>(static_cast<uint32_t>(nAbs));
}

int CommandLineRPC(int argc, char* argv[])
{
    std::string strPrint;
    int nRet = 0;
    try {
        // Skip the options; everything from the method on is the command.
        while (argc > 1 && argv[1][0] == '-') {
            argc--;
            argv++;
        }
        if (argc < 2)
            throw std::runtime_error("too few parameters");
        const std::string strMethod = argv[1];
        const std::vector<std::string> vstrParams(&argv[2], &argv[argc]);
        const UniValue params = ConvertRPCParams(strMethod, vstrParams);

        const bool fWait = GetOptionBool("-rpcwait", false);
        while (true) {
            try {
                const UniValue reply = CallServer(strMethod, params);
                const UniValue& result = find_value(reply, "result");
                const UniValue& error = find_value(reply, "error");
                if (!error.isNull()) {
                    const int nCode = find_value(error, "code").get_int();
                    if (fWait && nCode == RPCERR_IN_WARMUP)
                        throw CConnectionFailed("server in warmup");
                    strPrint = "error: " + error.write();
                    nRet = ExitValueOfCode(nCode);
                } else if (result.isNull()) {
                    strPrint = "";
                } else if (result.isStr()) {
                    strPrint = result.get_str();
                } else {
                    strPrint = result.write(2);
                }
                break;
            } catch (const CConnectionFailed&) {
                if (!fWait)
                    throw;
                SleepMilliseconds(1000);
            }
        }
    } catch (const std::exception& e) {
        strPrint = std::string("error: ") + e.what();
        nRet = 1;
    } catch (...) {
        ReportException(nullptr, "CommandLineRPC()");
        throw;
    }

    if (!strPrint.empty())
        fprintf(nRet == 0 ? stdout : stderr, "%s\n", strPrint.c_str());
    return nRet;
}

int main(int argc, char* argv[])
{
    SetupProcessLocale();
    try {
        if (!AppInitRPC(argc, argv))
            return 1;
    } catch (const std::exception& e) {
        ReportException(&e, "AppInitRPC()");
        return 1;
    } catch (...) {
        ReportException(nullptr, "AppInitRPC()");
        return 1;
    }

    int nRet = 1;
    try {
        nRet = CommandLineRPC(argc, argv);
    } catch (const std::exception& e) {
        ReportException(&e, "CommandLineRPC()");
    } catch (...) {
        ReportException(nullptr, "CommandLineRPC()");
    }
    return nRet;
}
