// Whether an output script belongs to a key store, and how: spendable with
// its private keys, followed as watch-only, or listed as multisignature.
#ifndef KLQ_WALLET_ISMINE_H
#define KLQ_WALLET_ISMINE_H

#include "script/script.h"
#include "script/standard.h"

#include <cstdint>
#include <vector>

class CKeyStore;

// Bits, so that kinds combine into a filter.
enum IsMineType {
    MINE_NONE = 0,
    MINE_WATCH_ONLY = 1,
    MINE_MULTISIG = 2,
    MINE_SPENDABLE = 4,
    MINE_ALL = MINE_WATCH_ONLY | MINE_SPENDABLE,
};

// An answer passes a filter when they share a bit.
typedef uint8_t IsMineFilter;

// The watch-only and multisignature sets are asked before the keys, so a
// script in one of them answers 1 or 2 even when its keys are held.
IsMineType IsMine(const CKeyStore& keystore, const CScript& scriptPubKey);
IsMineType IsMine(const CKeyStore& keystore, const CTxDestination& dest);

// How many of the serialized public keys the store has the key of.
unsigned int CountKeysHeld(const std::vector<std::vector<unsigned char>>& vPubKeys, const CKeyStore& keystore);

#endif // KLQ_WALLET_ISMINE_H
