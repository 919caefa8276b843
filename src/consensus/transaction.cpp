// Ids, value sums, sizes and text of outpoints, inputs, outputs and
// transactions.
#include "consensus/transaction.h"

#include "util/hash.h"
#include "util/strformat.h"
#include "util/utilstrencodings.h"

#include <algorithm>
#include <stdexcept>

uint256 COutPoint::GetHash() const
{
    return SerializeHash(*this, SERTYPE_HASH, TX_HASH_SER_VERSION);
}

bool COutPoint::IsMasternodePaymentOutput(const CTransaction& tx) const
{
    if (!tx.IsCoinStake())
        return false;
    if (n != tx.vout.size() - 1)
        return false;
    return tx.vout[1].scriptPubKey != tx.vout[n].scriptPubKey;
}

std::string COutPoint::ToString() const
{
    return FormatString("COutPoint(%s, %u)", hash.ToString(), n);
}

std::string COutPoint::ToCompactString() const
{
    return FormatString("%s-%u", hash.ToString(), n);
}

CTxIn::CTxIn(COutPoint prevoutIn, CScript scriptSigIn, uint32_t nSequenceIn)
    : prevout(prevoutIn), scriptSig(std::move(scriptSigIn)), nSequence(nSequenceIn)
{
}

CTxIn::CTxIn(uint256 hashPrevTx, uint32_t nOut, CScript scriptSigIn, uint32_t nSequenceIn)
    : prevout(hashPrevTx, nOut), scriptSig(std::move(scriptSigIn)), nSequence(nSequenceIn)
{
}

std::string CTxIn::ToString() const
{
    std::string str = "CTxIn(" + prevout.ToString();
    if (prevout.IsNull())
        str += FormatString(", coinbase %s", BytesToHex(scriptSig));
    else
        str += FormatString(", scriptSig=%s", scriptSig.ToString().substr(0, 24));
    if (nSequence != std::numeric_limits<uint32_t>::max())
        str += FormatString(", nSequence=%u", nSequence);
    str += ")";
    return str;
}

CTxOut::CTxOut(const CAmount& nValueIn, CScript scriptPubKeyIn)
    : nValue(nValueIn), scriptPubKey(std::move(scriptPubKeyIn))
{
}

uint256 CTxOut::GetHash() const
{
    return SerializeHash(*this, SERTYPE_HASH, TX_HASH_SER_VERSION);
}

CAmount CTxOut::GetDustThreshold(const CFeeRate& minRelayFeeRate) const
{
    const size_t nSize = ::GetSerializeSize(*this, SERTYPE_DISK, 0) + 148u;
    return 3 * minRelayFeeRate.FeeForSize(nSize);
}

std::string CTxOut::ToString() const
{
    return FormatString("CTxOut(nValue=%d.%08d, scriptPubKey=%s)", nValue / COIN, nValue % COIN,
                        scriptPubKey.ToString().substr(0, 30));
}

CTransaction::CTransaction() : hash(), nVersion(CURRENT_VERSION), vin(), vout(), nLockTime(0) {}

CTransaction::CTransaction(const CMutableTransaction& tx)
    : nVersion(tx.nVersion), vin(tx.vin), vout(tx.vout), nLockTime(tx.nLockTime)
{
    RecomputeHash();
}

CTransaction& CTransaction::operator=(const CTransaction& tx)
{
    nVersion = tx.nVersion;
    vin = tx.vin;
    vout = tx.vout;
    nLockTime = tx.nLockTime;
    hash = tx.hash;
    return *this;
}

void CTransaction::RecomputeHash()
{
    hash = SerializeHash(*this, SERTYPE_HASH, TX_HASH_SER_VERSION);
}

CAmount CTransaction::GetValueOut() const
{
    CAmount nValueOut = 0;
    for (const CTxOut& txout : vout) {
        if (txout.nValue < 0)
            throw std::runtime_error("CTransaction::GetValueOut() : value out of range : less than 0");
        if (txout.nValue > std::numeric_limits<CAmount>::max() - nValueOut)
            throw std::runtime_error("CTransaction::GetValueOut() : value out of range : wraps the int64_t boundary");
        nValueOut += txout.nValue;
    }
    return nValueOut;
}

unsigned int CTransaction::GetModifiedSize(unsigned int nTxSize) const
{
    if (nTxSize == 0)
        nTxSize = static_cast<unsigned int>(::GetSerializeSize(*this, SERTYPE_NETWORK, TX_HASH_SER_VERSION));
    for (const CTxIn& txin : vin) {
        const unsigned int nOffset = 41U + std::min(110U, static_cast<unsigned int>(txin.scriptSig.size()));
        if (nTxSize > nOffset)
            nTxSize -= nOffset;
    }
    return nTxSize;
}

double CTransaction::ComputePriorityFromInputs(double dPriorityInputs, unsigned int nTxSize) const
{
    nTxSize = GetModifiedSize(nTxSize);
    if (nTxSize == 0)
        return 0.0;
    return dPriorityInputs / nTxSize;
}

// The shared layout of both transaction texts after their head line.
template <typename Tx> static std::string TransactionBodyText(const Tx& tx)
{
    std::string str;
    for (const CTxIn& txin : tx.vin)
        str += "    " + txin.ToString() + "\n";
    for (const CTxOut& txout : tx.vout)
        str += "    " + txout.ToString() + "\n";
    return str;
}

std::string CTransaction::ToString() const
{
    return FormatString("CTransaction(hash=%s, ver=%d, vin.size=%u, vout.size=%u, nLockTime=%u)\n",
                        GetHash().ToString().substr(0, 10), nVersion, vin.size(), vout.size(), nLockTime) +
           TransactionBodyText(*this);
}

CMutableTransaction::CMutableTransaction() : nVersion(CTransaction::CURRENT_VERSION), nLockTime(0) {}

CMutableTransaction::CMutableTransaction(const CTransaction& tx)
    : nVersion(tx.nVersion), vin(tx.vin), vout(tx.vout), nLockTime(tx.nLockTime)
{
}

uint256 CMutableTransaction::GetHash() const
{
    return SerializeHash(*this, SERTYPE_HASH, TX_HASH_SER_VERSION);
}

std::string CMutableTransaction::ToString() const
{
    return FormatString("CMutableTransaction(ver=%d, vin.size=%u, vout.size=%u, nLockTime=%u)\n", nVersion, vin.size(),
                        vout.size(), nLockTime) +
           TransactionBodyText(*this);
}
