// The option help of the node programs and the licence text shown with the
// version.
#include "node/init.h"

#include "chain/main.h"
#include "consensus/amount.h"
#include "consensus/chainparams.h"
#include "net/netbase.h"
#include "util/clientversion.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utilmoneystr.h"
#include "util/utilstrencodings.h"
#include "wallet/wallet.h"

#include <thread>

// Shorthands: _ translates, H formats one entry.
static std::string _(const char* psz)
{
    // The English text itself is what gets looked up, so rewording a message also changes what a
    // translation has to match.
    return TranslateString(psz);
}

// The option is shown exactly as the user must type it and is not translated. Any translation and
// filling of placeholders in the message has to be finished before the call, since neither is done
// here.
static std::string H(const std::string& strOption, const std::string& strMessage)
{
    return FormatHelpOption(strOption, strMessage);
}

static std::string G(const char* pszHeading)
{
    return FormatHelpGroup(_(pszHeading));
}

// A translated sentence followed by the translated "on startup".
static std::string OnStartup(const char* pszSentence)
{
    // Sentence and suffix are looked up separately: "Upgrade wallet to latest format" becomes
    // "Upgrade wallet to latest format on startup". Pass the sentence without a full stop, which
    // would otherwise end up in the middle of the line.
    return _(pszSentence) + " " + _("on startup");
}

// "-help-debug" is read afresh before each block of debugging entries.
static bool ShowDebug()
{
    // Answers false when the option was not given, so the options have to be parsed before the
    // help is built. Otherwise the debugging entries stay hidden even from a user who asked for
    // them.
    return GetOptionBool("-help-debug", false);
}

// Gives a rate as the amount per 1000 bytes that the help quotes: the rate is asked for the fee of
// 1000 bytes, and that amount is formatted as text.
static std::string Fee(const CFeeRate& rate)
{
    return FormatAmountText(rate.FeeForSize(1000));
}

// Builds the whole option list as one string and returns it; nothing is printed here. Entries
// appear in the order of the calls and belong to the last heading added before them, so moving a
// line across a G call moves the option to another group. The mode decides about the entries that
// suit only one of the programs: -daemon, -windowtitle and the qt debug category.
std::string BuildOptionsHelp(HelpMode mode)
{
    // The main network is requested by name instead of using the selected one, so the defaults
    // taken from it read the same whether or not -testnet is given.
    const CChainParams& mainParams = Params(CBaseChainParams::MAIN);
    // The cast has to come before the negation in the -par entry: negating the unsigned result of
    // hardware_concurrency would wrap round to a huge number. The standard allows a result of 0
    // when the count is unknown; the lower bound passed to that entry is then 0.
    const int nCores = static_cast<int>(std::thread::hardware_concurrency());
    // The flag becomes 1 or 0 because the two entries that print it, -checkblockindex and
    // -checkmempool, use a numeric placeholder. They share one value, in keeping with the help
    // text saying that the first option also sets the second.
    const unsigned int nMainChecks = mainParams.DefaultConsistencyChecks() ? 1 : 0;
    std::string s;

    s += G("Options:");
    s += H("-?", _("This help message"));
    s += H("-version", _("Print version and exit"));
    // The %s is addressed to the reader, who writes it in the command. The text therefore goes to
    // H without FormatString, which would take it for a placeholder that has no argument. The same
    // holds for -blocknotify and -walletnotify.
    s += H("-alertnotify=<cmd>",
           _("Execute command when a relevant alert is received or we see a really long fork (%s in cmd is replaced by "
             "message)"));
    // The text is translated with its placeholder still in it and the value is filled in
    // afterwards. The other way round, the lookup would be for a sentence that already contains
    // the number. Where a default is a literal, like this 1, nothing links it to the code that
    // reads the option, so a changed default has to be entered here as well.
    s += H("-alerts", FormatString(_("Receive and display P2P network alerts (default: %u)"), 1));
    s += H("-blocknotify=<cmd>", _("Execute command when the best block changes (%s in cmd is replaced by block hash)"));
    s += H("-checkblocks=<n>", FormatString(_("How many blocks to check at startup (default: %u, 0 = all)"), 500));
    s += H("-checklevel=<n>", FormatString(_("How thorough the block verification of -checkblocks is (0-4, default: %u)"), 3));
    s += H("-conf=<file>", FormatString(_("Specify configuration file (default: %s)"), "KLQCOIN.conf"));
    if (mode == HMM_KLQCOIND) s += H("-daemon", _("Run in the background as a daemon and accept commands"));
    s += H("-datadir=<dir>", _("Specify data directory"));
    // The arguments fill the placeholders from left to right: minimum 4, maximum 4096, default
    // 100. A translation with plain placeholders has to keep that order, or the help would show,
    // for instance, the default as the minimum.
    s += H("-dbcache=<n>", FormatString(_("Set database cache size in megabytes (%d to %d, default: %d)"), 4, 4096, 100));
    s += H("-loadblock=<file>", OnStartup("Imports blocks from external blk000??.dat file"));
    // Unlike the literal defaults nearby, this one is read from the main network parameters and so
    // follows a change made there.
    s += H("-maxreorg=<n>", FormatString(_("Set the Maximum reorg depth (default: %u)"), mainParams.MaxReorgDepth()));
    s += H("-maxorphantx=<n>", FormatString(_("Keep at most <n> unconnectable transactions in memory (default: %u)"), 100));
    // The lower bound depends on the machine that shows the help: with 8 cores the first argument
    // is -8, the value that leaves 8 cores free. The upper bound of 16 is the same everywhere.
    s += H("-par=<n>", FormatString(_("Set the number of script verification threads (%u to %d, 0 = auto, <0 = leave "
                                      "that many cores free, default: %d)"),
                                    -nCores, 16, 0));
    s += H("-pid=<file>", FormatString(_("Specify pid file (default: %s)"), "KLQCOINd.pid"));
    s += H("-reindex", OnStartup("Rebuild block chain index from current blk000??.dat files"));
    s += H("-resync", OnStartup("Delete blockchain folders and resync from scratch"));
    s += H("-sysperms", _("Create new files with system default permissions, instead of umask 077 (only effective "
                          "with disabled wallet functionality)"));
    s += H("-txindex", FormatString(_("Maintain a full transaction index, used by the getrawtransaction rpc call "
                                      "(default: %u)"),
                                    DEFAULT_TXINDEX));
    s += H("-forcestart", OnStartup("Attempt to force blockchain corruption recovery"));

    s += G("Connection options:");
    s += H("-addnode=<ip>", _("Add a node to connect to and attempt to keep the connection open"));
    s += H("-banscore=<n>", FormatString(_("Threshold for disconnecting misbehaving peers (default: %u)"), 100));
    // The unit is seconds: 86400 is 24 * 60 * 60, one day.
    s += H("-bantime=<n>",
           FormatString(_("Number of seconds to keep misbehaving peers from reconnecting (default: %u)"), 86400));
    s += H("-bind=<addr>", _("Bind to given address and always listen on it. Use [host]:port notation for IPv6"));
    s += H("-connect=<ip>", _("Connect only to the specified node(s)"));
    // This default depends on other options, so it is put in words inside the translated sentence
    // and needs no placeholder. -dnsseed, -listen and -shrinkdebugfile do the same.
    s += H("-discover", _("Discover own IP address (default: 1 when listening and no -externalip)"));
    s += H("-dns", _("Allow DNS lookups for -addnode, -seednode and -connect") + " " + _("(default: 1)"));
    s += H("-dnsseed", _("Query for peer addresses via DNS lookup, if low on addresses (default: 1 unless -connect)"));
    s += H("-externalip=<ip>", _("Specify your own public address"));
    s += H("-forcednsseed", FormatString(_("Always query for peer addresses via DNS lookup (default: %u)"), 0));
    s += H("-listen", _("Accept connections from outside (default: 1 if no -proxy or -connect)"));
    s += H("-listenonion", FormatString(_("Automatically create Tor hidden service (default: %d)"), 1));
    s += H("-maxconnections=<n>", FormatString(_("Maintain at most <n> connections to peers (default: %u)"), 125));
    // The option counts thousands of bytes, so the default of 5000 means 5000 * 1000 = 5,000,000
    // bytes for each connection. With the 125 connections that -maxconnections gives as its
    // default, the receive buffers can add up to 625,000,000 bytes. -maxsendbuffer uses the same
    // unit, and its 1000 means 1,000,000 bytes per connection.
    s += H("-maxreceivebuffer=<n>",
           FormatString(_("Maximum per-connection receive buffer, <n>*1000 bytes (default: %u)"), 5000));
    s += H("-maxsendbuffer=<n>", FormatString(_("Maximum per-connection send buffer, <n>*1000 bytes (default: %u)"), 1000));
    // The default is the name of another option, not an address: the entry ends in "(default:
    // -proxy)", telling the user that the general proxy applies when this option is absent.
    s += H("-onion=<ip:port>",
           FormatString(_("Use separate SOCKS5 proxy to reach peers via Tor hidden services (default: %s)"), "-proxy"));
    s += H("-onlynet=<net>", _("Only connect to nodes in network <net> (ipv4, ipv6 or onion)"));
    s += H("-permitbaremultisig", FormatString(_("Relay non-P2SH multisig (default: %u)"), 1));
    s += H("-peerbloomfilters", FormatString(_("Support filtering of blocks and transaction with bloom filters "
                                               "(default: %u)"),
                                             1));
    // The ports the node really uses: the low 16 bits of the network values.
    s += H("-port=<port>", FormatString(_("Listen for connections on <port> (default: %u or testnet: %u)"),
                                        mainParams.GetDefaultPort(), Params(CBaseChainParams::TESTNET).GetDefaultPort()));
    s += H("-proxy=<ip:port>", _("Connect through SOCKS5 proxy"));
    s += H("-proxyrandomize",
           FormatString(_("Randomize credentials for every proxy connection. This enables Tor stream isolation "
                          "(default: %u)"),
                        1));
    s += H("-seednode=<ip>", _("Connect to a node to retrieve peer addresses, and disconnect"));
    s += H("-timeout=<n>", FormatString(_("Specify connection timeout in milliseconds (minimum: 1, default: %d)"), 5000));
    s += H("-torcontrol=<ip>:<port>",
           FormatString(_("Tor control port to use if onion listening enabled (default: %s)"), "127.0.0.1:9051"));
    s += H("-torpassword=<pass>", _("Tor control port password (default: empty)"));
    s += H("-upnp", FormatString(_("Use UPnP to map the listening port (default: %u)"), 0));
    s += H("-whitebind=<addr>",
           _("Bind to given address and whitelist peers connecting to it. Use [host]:port notation for IPv6"));
    s += H("-whitelist=<netmask>",
           _("Whitelist peers connecting from the given netmask or IP address. Can be specified multiple times.") +
               " " +
               _("Whitelisted peers cannot be DoS banned and their transactions are always relayed, even if they are "
                 "already in the mempool, useful e.g. for a gateway"));

    s += G("Wallet options:");
    s += H("-createwalletbackups=<n>",
           FormatString(_("Number of automatic wallet backups (default: %u)"), 10));
    s += H("-disablewallet", _("Do not load the wallet and disable wallet RPC calls"));
    s += H("-keypool=<n>", FormatString(_("Set key pool size to <n> (default: %u)"), 100));
    // Without braces the condition covers just the one statement that follows. A second debugging
    // entry added at this place needs braces, or it would be shown to everyone.
    if (ShowDebug())
        s += H("-mintxfee=<amt>", FormatString(_("Fees (in KLQ/Kb) smaller than this are considered zero fee for "
                                                 "transaction creation (default: %s)"),
                                               Fee(walletMinTxFee)));
    // The figure is the value payTxFee holds while the help is being built. The same goes for
    // walletMinTxFee, maxTxFee, minRelayFeeRate and nVelorTXDepth: code that changes one of them
    // before this call also changes the default shown.
    s += H("-paytxfee=<amt>",
           FormatString(_("Fee (in KLQ/kB) to add to transactions you send (default: %s)"), Fee(payTxFee.load())));
    s += H("-rescan", OnStartup("Rescan the block chain for missing wallet transactions"));
    s += H("-salvagewallet", OnStartup("Attempt to recover private keys from a corrupt wallet.dat"));
    s += H("-sendfreetransactions",
           FormatString(_("Send transactions as zero-fee transactions if possible (default: %u)"), 0));
    s += H("-spendzeroconfchange",
           FormatString(_("Spend unconfirmed change when sending transactions (default: %u)"), 1));
    s += H("-disablesystemnotifications",
           FormatString(_("Disable OS notifications for incoming transactions (default: %u)"), 0));
    s += H("-txconfirmtarget=<n>",
           FormatString(_("If paytxfee is not set, include enough fee so transactions begin confirmation on average "
                          "within n blocks (default: %u)"),
                        1));
    // maxTxFee is a total for one transaction and not a rate per 1000 bytes, so it is formatted
    // directly and does not go through Fee.
    s += H("-maxtxfee=<amt>", FormatString(_("Maximum total fees to use in a single wallet transaction, setting too low "
                                             "may abort large transactions (default: %s)"),
                                           FormatAmountText(maxTxFee)));
    s += H("-upgradewallet", OnStartup("Upgrade wallet to latest format"));
    s += H("-wallet=<file>",
           _("Specify wallet file (within data directory)") + " " + FormatString(_("(default: %s)"), "wallet.dat"));
    s += H("-walletnotify=<cmd>", _("Execute command when a wallet transaction changes (%s in cmd is replaced by TxID)"));
    if (mode == HMM_KLQCOIN_QT) s += H("-windowtitle=<name>", _("Wallet window title"));
    // The words "on startup" are already part of this sentence, so OnStartup is not used; it would
    // add them a second time.
    s += H("-zapwallettxes=<mode>",
           _("Delete all wallet transactions and only recover those parts of the blockchain through -rescan on "
             "startup") +
               " " +
               _("(1 = keep tx meta data e.g. account owner and payment request information, 2 = drop tx meta data)"));

    s += G("ZeroMQ notification options:");
    s += H("-zmqpubhashblock=<address>", _("Enable publish hash block in <address>"));
    s += H("-zmqpubhashtx=<address>", _("Enable publish hash transaction in <address>"));
    s += H("-zmqpubhashtxlock=<address>", _("Enable publish hash transaction (locked via VelorTX) in <address>"));
    s += H("-zmqpubrawblock=<address>", _("Enable publish raw block in <address>"));
    s += H("-zmqpubrawtx=<address>", _("Enable publish raw transaction in <address>"));
    s += H("-zmqpubrawtxlock=<address>", _("Enable publish raw transaction (locked via VelorTX) in <address>"));

    // The heading stands outside the condition because the group also has entries for everyone,
    // such as -debug and -gen. The debugging entries come in several blocks between them, so the
    // order of the list is the same with and without -help-debug.
    s += G("Debugging/Testing options:");
    if (ShowDebug()) {
        s += H("-checkblockindex",
               FormatString("Do a full consistency check for mapBlockIndex, setBlockIndexCandidates, chainActive and "
                            "mapBlocksUnlinked occasionally. Also sets -checkmempool (default: %u)",
                            nMainChecks));
        s += H("-checkmempool=<n>", FormatString("Run checks every <n> transactions (default: %u)", nMainChecks));
        s += H("-checkpoints", FormatString(_("Only accept block chain matching built-in checkpoints (default: %u)"), 1));
        s += H("-dblogsize=<n>",
               FormatString(_("Flush database activity from memory pool to disk log every <n> megabytes (default: %u)"),
                            100));
        s += H("-disablesafemode", FormatString(_("Disable safemode, override a real safe mode event (default: %u)"), 0));
        s += H("-testsafemode", FormatString(_("Force safe mode (default: %u)"), 0));
        s += H("-dropmessagestest=<n>", _("Randomly drop 1 of every <n> network messages"));
        s += H("-fuzzmessagestest=<n>", _("Randomly fuzz 1 of every <n> network messages"));
        s += H("-flushwallet", FormatString(_("Run a thread to flush wallet periodically (default: %u)"), 1));
        s += H("-maxreorg", FormatString(_("Use a custom max chain reorganization depth (default: %u)"), 100));
        s += H("-stopafterblockimport", FormatString(_("Stop running after importing blocks from disk (default: %u)"), 0));
        s += H("-sporkkey=<privkey>", _("Enable spork administration functionality with the appropriate private key."));
    }
    // Users type these names as they stand, so the list is not translated. It is joined to the
    // -debug entry after FormatString has run, which keeps its characters from being read as
    // placeholders.
    std::string strCategories = "addrman, alert, bench, coindb, db, lock, rand, rpc, selectcoins, tor, mempool, net, "
                                "proxy, KLQCOIN, (velortx, masternode, mnpayments, mnbudget)";
    // Has to come before the -debug entry, which copies the list and adds the full stop. For the
    // graphical program the list then ends in "mnbudget), qt."
    if (mode == HMM_KLQCOIN_QT) strCategories += ", qt";
    s += H("-debug=<category>",
           FormatString(_("Output debugging information (default: %u, supplying <category> is optional)"), 0) + ". " +
               _("If <category> is not supplied, output all debugging information.") + _("<category> can be:") + " " +
               strCategories + ".");
    if (ShowDebug()) s += H("-nodebug", "Turn off debugging messages, same as -debug=0");
    s += H("-gen", FormatString(_("Generate coins (default: %u)"), 0));
    s += H("-genproclimit=<n>",
           FormatString(_("Set the number of threads for coin generation if enabled (-1 = all cores, default: %d)"), 1));
    // Must remain outside the ShowDebug conditions: a user who has not given the option could not
    // learn from the help that it exists.
    s += H("-help-debug", _("Show all debugging options (usage: --help -help-debug)"));
    s += H("-logips", FormatString(_("Include IP addresses in debug output (default: %u)"), 0));
    s += H("-logtimestamps", FormatString(_("Prepend debug output with timestamp (default: %u)"), 1));
    if (ShowDebug()) {
        // The unit is again thousands of bytes: 15 means 15 * 1000 = 15,000 bytes of free
        // transactions per minute.
        s += H("-limitfreerelay=<n>",
               FormatString(_("Continuously rate-limit free transactions to <n>*1000 bytes per minute (default:%u)"),
                            15));
        s += H("-relaypriority",
               FormatString(_("Require high priority for relaying free or low-fee transactions (default:%u)"), 1));
        s += H("-maxsigcachesize=<n>", FormatString(_("Limit size of signature cache to <n> entries (default: %u)"),
                                                    50000));
    }
    s += H("-minrelaytxfee=<amt>", FormatString(_("Fees (in KLQ/Kb) smaller than this are considered zero fee for "
                                                  "relaying (default: %s)"),
                                                Fee(minRelayFeeRate)));
    s += H("-printtoconsole", FormatString(_("Send trace/debug info to console instead of debug.log file (default: %u)"),
                                           0));
    if (ShowDebug()) {
        s += H("-printpriority",
               FormatString(_("Log transaction priority and fee per kB when mining blocks (default: %u)"), 0));
        s += H("-privdb", FormatString(_("Sets the DB_PRIVATE flag in the wallet db environment (default: %u)"), 1));
        s += H("-regtest", _("Enter regression test mode, which uses a special chain in which blocks can be solved "
                             "instantly.") +
                               " " + _("This is intended for regression testing tools and app development.") + " " +
                               _("In this mode -genproclimit controls how many blocks are generated immediately."));
    }
    s += H("-shrinkdebugfile", _("Shrink debug.log file on client startup (default: 1 when no -debug)"));
    s += H("-testnet", _("Use the test network"));
    s += H("-litemode=<n>",
           FormatString(_("Disable all KLQCOIN specific functionality (Masternodes, VelorTX, Budgeting) (0-1, "
                          "default: %u)"),
                        0));

    s += G("Staking options:");
    s += H("-staking=<n>", FormatString(_("Enable staking functionality (0-1, default: %u)"), 1));
    s += H("-reservebalance=<amt>",
           _("Keep the specified amount available for spending at all times (default: 0)"));
    if (ShowDebug()) {
        s += H("-printstakemodifier", _("Display the stake modifier calculations in the debug.log file."));
        s += H("-printcoinstake", _("Display verbose coin stake messages in the debug.log file."));
    }

    s += G("Masternode options:");
    s += H("-masternode=<n>", FormatString(_("Enable the client to act as a masternode (0-1, default: %u)"), 0));
    s += H("-mnconf=<file>", FormatString(_("Specify masternode configuration file (default: %s)"), "masternode.conf"));
    s += H("-mnconflock=<n>", FormatString(_("Lock masternodes from masternode configuration file (default: %u)"), 1));
    // Only a placeholder is printed. The configured key is not read here and so does not appear in
    // the help, and the same is true of -sporkkey, -torpassword and -rpcpassword.
    s += H("-masternodeprivkey=<n>", _("Set the masternode private key"));
    s += H("-masternodeaddr=<n>",
           FormatString(_("Set external address:port to get to this masternode (example: %s)"), "128.127.106.235:62311"));
    s += H("-budgetvotemode=<mode>", _("Change automatic finalized budget voting behavior. mode=auto: Vote for only "
                                       "exact finalized budget match to my generated budget. (string, default: auto)"));

    s += G("VelorTX options:");
    // The default is passed as the word "true" to a %s because the text calls the option a bool,
    // while -staking and -masternode show theirs as 0 or 1.
    s += H("-enablevelortx=<n>", FormatString(_("Enable VelorTX, show confirmations for locked transactions (bool, "
                                                "default: %s)"),
                                              "true"));
    s += H("-velortxdepth=<n>",
           FormatString(_("Show N confirmations for a successfully locked transaction (0-9999, default: %u)"),
                        nVelorTXDepth));

    s += G("Node relay options:");
    s += H("-datacarrier", FormatString(_("Relay and mine data carrier transactions (default: %u)"), 1));
    s += H("-datacarriersize", FormatString(_("Maximum size of data in data carrier transactions we relay and mine "
                                              "(default: %u)"),
                                            83));
    if (ShowDebug())
        s += H("-blockversion=<n>", "Override block version to test forking scenarios");

    s += G("Block creation options:");
    s += H("-blockminsize=<n>", FormatString(_("Set minimum block size in bytes (default: %u)"), 0));
    s += H("-blockmaxsize=<n>", FormatString(_("Set maximum block size in bytes (default: %d)"), 750000));
    s += H("-blockprioritysize=<n>",
           FormatString(_("Set maximum size of high-priority/low-fee transactions in bytes (default: %d)"), 50000));

    s += G("RPC server options:");
    s += H("-server", _("Accept command line and JSON-RPC commands"));
    s += H("-rest", FormatString(_("Accept public REST requests (default: %u)"), 0));
    s += H("-rpcbind=<addr>", _("Bind to given address to listen for JSON-RPC connections. Use [host]:port notation "
                                "for IPv6. This option can be specified multiple times (default: bind to all "
                                "interfaces)"));
    s += H("-rpccookiefile=<loc>", _("Location of the auth cookie (default: data dir)"));
    s += H("-rpcuser=<user>", _("Username for JSON-RPC connections"));
    s += H("-rpcpassword=<pw>", _("Password for JSON-RPC connections (put it in the configuration file: on the "
                                  "command line every local user can read it)"));
    // Both networks are named explicitly, so both ports are shown whichever network is selected.
    // The values come from NetworkBaseParams, not from the chain parameters used for -port, and
    // pass through PortFromInt before they are printed.
    s += H("-rpcport=<port>",
           FormatString(_("Listen for JSON-RPC connections on <port> (default: %u or testnet: %u)"),
                        PortFromInt(NetworkBaseParams(CBaseChainParams::MAIN).RPCPort()),
                        PortFromInt(NetworkBaseParams(CBaseChainParams::TESTNET).RPCPort())));
    s += H("-rpcallowip=<ip>", _("Allow JSON-RPC connections from specified source. Valid for <ip> are a single IP "
                                 "(e.g. 1.2.3.4), a network/netmask (e.g. 1.2.3.4/255.255.255.0) or a network/CIDR "
                                 "(e.g. 1.2.3.4/24). This option can be specified multiple times"));
    s += H("-rpcthreads=<n>", FormatString(_("Set the number of threads to service RPC calls (default: %d)"), 4));
    s += H("-rpckeepalive", FormatString(_("RPC support for HTTP persistent connections (default: %d)"), 1));

    s += G("RPC SSL options: (see the Gorvane Wiki for SSL setup instructions)");
    s += H("-rpcssl", _("Use OpenSSL (https) for JSON-RPC connections"));
    s += H("-rpcsslcertificatechainfile=<file.cert>",
           FormatString(_("Server certificate file (default: %s)"), "server.cert"));
    s += H("-rpcsslprivatekeyfile=<file.pem>", FormatString(_("Server private key (default: %s)"), "server.pem"));
    s += H("-rpcsslciphers=<ciphers>",
           FormatString(_("Acceptable ciphers (default: %s)"), "TLSv1.2+HIGH:TLSv1+HIGH:!SSLv2:!aNULL:!eNULL:!3DES:@STRENGTH"));
    return s;
}

// Wraps each paragraph on its own and adds the blank lines outside WrapParagraph, so that the
// wrapping cannot run one paragraph into the next. The text ends with a newline of its own.
std::string BuildLicenceText()
{
    // The years are inserted before the wrapping so that the line length is measured on the final
    // text. Inserted afterwards, a long value could push the line past the width of 79.
    return WrapParagraph(FormatString(_("Copyright (C) %s The KLQCOIN developers"), COPYRIGHT_YEARS), 79, 0) + "\n\n" +
           WrapParagraph(_(" "), 79, 0) + "\n\n" +
           WrapParagraph(_("This is experimental software. Distributed under the MIT software license, see the "
                           "accompanying file COPYING or <https://opensource.org/licenses/MIT>."),
                         79, 0) +
           "\n\n" +
           WrapParagraph(_("This product includes software developed by the OpenSSL Project for use in the OpenSSL "
                           "Toolkit <https://www.openssl.org/>, cryptographic software written by the OpenSSL "
                           "authors and UPnP software written by the miniupnpc authors."),
                         79, 0) +
           "\n";
}
