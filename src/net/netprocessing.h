// Processing of peer messages on the validation side: the dispatcher and
// version handshake, the answers to data requests, the send loop with the
// block-download scheduler, the known-inventory test, and the wiring of
// these handlers to the network layer's peer-event signals.
#ifndef KLQ_NETPROCESSING_H
#define KLQ_NETPROCESSING_H

#include "net/net.h"
#include "net/protocol.h"
#include "util/streams.h"

#include <cstdint>
#include <string>
#include <vector>

class CBlockIndex;

// Reject reasons are cut to this many characters.
static const unsigned int MAX_REJECT_REASON_LENGTH = 111;
// Reject code of a message that failed to parse.
static const unsigned char REJECT_MALFORMED = 0x01;
// Most items accepted in one "inv" or "getdata", and sent in one "inv".
static const unsigned int MAX_INV_ENTRIES = 50000;
// Peers above this version answer "ping" with a "pong" of the same nonce.
static const int PING_NONCE_VERSION = 60001;

// Block download.
static const int MAX_BLOCKS_IN_FLIGHT_PER_PEER = 16;
static const int DOWNLOAD_WINDOW_BLOCKS = 1024;
static const int64_t STALL_TIMEOUT_MICROS = 2000000;
static const int64_t PEER_PING_INTERVAL_MICROS = 120 * 1000000LL;

// Set once this node has asked a peer for its sporks; never cleared.
extern bool fSporksRequested;

// Answers the peer's pending data requests, then checks and handles at most
// one complete message of its receive queue. False only for a message with
// a foreign network magic: the caller then drops the connection. The caller
// holds the peer's cs_vRecvMsg.
bool ProcessMessages(CNode* pfrom);

// Handles one message; false when it was refused (the caller only logs it).
// nTimeReceived is when the message became complete, in microseconds. May
// throw stream failures from parsing.
bool ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv, int64_t nTimeReceived);

// Works off the peer's request queue: at most one block per call, nothing
// while its send buffer is full. Takes cs_main.
void ProcessGetData(CNode* pfrom);

// Whether an announced item is known here already (and need not be asked
// for). cs_main held.
bool HaveInventoryItem(const CInv& inv);

// Everything sent to a peer on the node's own initiative: pings, addresses,
// bans, rejects, the start of block sync, announcements, stall and time-out
// checks and the block and data requests. The caller holds the peer's
// cs_vSend. Always true.
bool SendPeerMessages(CNode* pto, bool fSendTrickle);

// Whether a send step since the last call found the wallet's resend due; the
// call clears it. The resend takes the wallet's lock, which is held around
// queueing to peers, so it is never asked for under a peer's cs_vSend.
bool TakeWalletResendDue();

// Chooses up to nCount blocks to request from the peer, appended to
// vBlocks; nodeStaller becomes the peer that holds up the download window
// when that is why nothing could be chosen. cs_main held.
void FindNextBlocksToDownload(NodeId nodeid, unsigned int nCount, std::vector<CBlockIndex*>& vBlocks,
                              NodeId& nodeStaller);

// The last common ancestor of two entries that share the genesis block.
CBlockIndex* LastCommonAncestor(CBlockIndex* pa, CBlockIndex* pb);

// Connects, or disconnects, the five handlers of the validation side.
void ConnectPeerEventHandlers(CPeerEventSignals& signals);
void DisconnectPeerEventHandlers(CPeerEventSignals& signals);

#endif // KLQ_NETPROCESSING_H
