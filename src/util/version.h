// The peer protocol's version numbers. Serialization of network and hashed
// forms reads them at every layer, so they sit below the peer-to-peer code.
#ifndef KLQ_VERSION_H
#define KLQ_VERSION_H

// The node's own protocol version, and the highest used with any peer.
static const int NODE_PROTOCOL_VERSION = 70950;
// The version of every stream of a connection until the handshake ends.
static const int INITIAL_PROTOCOL_VERSION = 209;
// From this version on, addresses carry their time stamp.
static const int ADDRESS_TIME_VERSION = 31402;

#endif // KLQ_VERSION_H
