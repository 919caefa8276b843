// The transaction model: outpoints, inputs, outputs, the immutable
// CTransaction with its cached id, and the editable CMutableTransaction. The
// one serialized form serves the network, the disk and the id hash.
#ifndef KLQ_TRANSACTION_H
#define KLQ_TRANSACTION_H

#include "consensus/amount.h"
#include "script/script.h"
#include "util/serialize.h"
#include "util/uint256.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// Serialization version of the id hashes; it does not change the bytes.
static const int TX_HASH_SER_VERSION = 70950;

// One output of an earlier transaction.
class COutPoint
{
public:
    uint256 hash;
    uint32_t n;

    COutPoint() { SetNull(); }
    COutPoint(const uint256& hashIn, uint32_t nIn) : hash(hashIn), n(nIn) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(hash);
        READWRITE(n);
    }

    void SetNull()
    {
        hash = uint256();
        n = static_cast<uint32_t>(-1);
    }
    bool IsNull() const { return !hash && n == static_cast<uint32_t>(-1); }

    // By hash as a number, then by index.
    friend bool operator<(const COutPoint& a, const COutPoint& b)
    {
        const int nCmp = a.hash.Compare(b.hash);
        return nCmp < 0 || (nCmp == 0 && a.n < b.n);
    }
    friend bool operator==(const COutPoint& a, const COutPoint& b) { return a.hash == b.hash && a.n == b.n; }
    friend bool operator!=(const COutPoint& a, const COutPoint& b) { return !(a == b); }

    // Double SHA-256 of the 36 serialized bytes.
    uint256 GetHash() const;
    // Whether this is the last output of a coinstake tx paying another
    // script than output 1 (a masternode payment rather than the stake).
    bool IsMasternodePaymentOutput(const class CTransaction& tx) const;

    std::string ToString() const;
    std::string ToCompactString() const;
};

// One input: the output it spends, the unlocking script and the sequence.
class CTxIn
{
public:
    COutPoint prevout;
    CScript scriptSig;
    uint32_t nSequence;

    CTxIn() { nSequence = std::numeric_limits<uint32_t>::max(); }
    explicit CTxIn(COutPoint prevoutIn, CScript scriptSigIn = CScript(),
                   uint32_t nSequenceIn = std::numeric_limits<uint32_t>::max());
    CTxIn(uint256 hashPrevTx, uint32_t nOut, CScript scriptSigIn = CScript(),
          uint32_t nSequenceIn = std::numeric_limits<uint32_t>::max());

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(prevout);
        READWRITE(scriptSig);
        READWRITE(nSequence);
    }

    bool IsFinal() const { return nSequence == std::numeric_limits<uint32_t>::max(); }

    friend bool operator==(const CTxIn& a, const CTxIn& b)
    {
        return a.prevout == b.prevout && a.scriptSig == b.scriptSig && a.nSequence == b.nSequence;
    }
    friend bool operator!=(const CTxIn& a, const CTxIn& b) { return !(a == b); }

    std::string ToString() const;
};

// One output: an amount and the locking script. Null (value -1) marks a
// spent output in coins records; empty (value 0, no script) opens a coinstake.
class CTxOut
{
public:
    CAmount nValue;
    CScript scriptPubKey;

    CTxOut() { SetNull(); }
    CTxOut(const CAmount& nValueIn, CScript scriptPubKeyIn);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(nValue);
        READWRITE(scriptPubKey);
    }

    void SetNull()
    {
        nValue = -1;
        scriptPubKey.clear();
    }
    bool IsNull() const { return nValue == -1; }

    void SetEmpty()
    {
        nValue = 0;
        scriptPubKey.clear();
    }
    bool IsEmpty() const { return nValue == 0 && scriptPubKey.empty(); }

    uint256 GetHash() const;

    // Three times the fee, at the given relay rate, of this output plus the
    // 148 bytes of a typical input that would spend it.
    CAmount GetDustThreshold(const CFeeRate& minRelayFeeRate) const;
    bool IsDust(const CFeeRate& minRelayFeeRate) const { return nValue < GetDustThreshold(minRelayFeeRate); }

    friend bool operator==(const CTxOut& a, const CTxOut& b)
    {
        return a.nValue == b.nValue && a.scriptPubKey == b.scriptPubKey;
    }
    friend bool operator!=(const CTxOut& a, const CTxOut& b) { return !(a == b); }

    std::string ToString() const;
};

struct CMutableTransaction;

// A transaction whose id is computed once: when built from a
// CMutableTransaction and after every read from a stream.
class CTransaction
{
private:
    uint256 hash;

public:
    static const int32_t CURRENT_VERSION = 1;

    int32_t nVersion;
    std::vector<CTxIn> vin;
    std::vector<CTxOut> vout;
    uint32_t nLockTime;

    // Version 1, nothing else, and a zero id.
    CTransaction();
    CTransaction(const CMutableTransaction& tx);
    CTransaction(const CTransaction& tx) = default;
    CTransaction& operator=(const CTransaction& tx);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(nVersion);
        READWRITE(vin);
        READWRITE(vout);
        READWRITE(nLockTime);
        if (ser_action.ForRead())
            RecomputeHash();
    }

    const uint256& GetHash() const { return hash; }
    // Computes the id from the current fields and stores it.
    void RecomputeHash();

    bool IsCoinBase() const { return vin.size() == 1 && vin[0].prevout.IsNull(); }
    bool IsCoinStake() const
    {
        return !vin.empty() && !vin[0].prevout.IsNull() && vout.size() >= 2 && vout[0].IsEmpty();
    }

    // Sum of the output values; throws std::runtime_error for a negative
    // value or a sum past the signed 64-bit range.
    CAmount GetValueOut() const;

    // The size (the serialized size when 0 is given) less, per input, the
    // first 110 bytes of its scriptSig plus 41, where that leaves something.
    unsigned int GetModifiedSize(unsigned int nTxSize = 0) const;
    // Input value-age sum over the modified size; 0 when that size is 0.
    double ComputePriorityFromInputs(double dPriorityInputs, unsigned int nTxSize = 0) const;

    friend bool operator==(const CTransaction& a, const CTransaction& b) { return a.hash == b.hash; }
    friend bool operator!=(const CTransaction& a, const CTransaction& b) { return a.hash != b.hash; }

    std::string ToString() const;
};

// A transaction being built or edited; its id is computed on every request.
struct CMutableTransaction
{
    int32_t nVersion;
    std::vector<CTxIn> vin;
    std::vector<CTxOut> vout;
    uint32_t nLockTime;

    CMutableTransaction();
    CMutableTransaction(const CTransaction& tx);

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(nVersion);
        READWRITE(vin);
        READWRITE(vout);
        READWRITE(nLockTime);
    }

    uint256 GetHash() const;

    std::string ToString() const;
};

#endif // KLQ_TRANSACTION_H
