// The lowest peer protocol version the network currently accepts.
#ifndef KLQ_ACTIVEPROTOCOL_H
#define KLQ_ACTIVEPROTOCOL_H

// 70950 while the new-protocol enforcement spork is on, else 70949.
int GetActiveProtocolVersion();

#endif // KLQ_ACTIVEPROTOCOL_H
