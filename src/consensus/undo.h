// The undo record of one spent output: the output and, for the last spend of
// a transaction, the facts needed to re-create its coins record.
#ifndef KLQ_UNDO_H
#define KLQ_UNDO_H

#include "consensus/compressor.h"
#include "consensus/transaction.h"
#include "util/serialize.h"

// Stores a code number holding the height and both flags, then the version only when the height is
// nonzero, then the output in compressed form. GetSerializeSize, Serialize and Unserialize each
// spell out this layout, so a change to one must be made in all three.
class CSpentOutputUndo
{
public:
    CTxOut txout;
    bool fCoinBase;
    bool fCoinStake;
    // 0 when the entry carries no metadata.
    unsigned int nHeight;
    int nVersion;

    CSpentOutputUndo() : txout(), fCoinBase(false), fCoinStake(false), nHeight(0), nVersion(0) {}
    CSpentOutputUndo(const CTxOut& txoutIn, bool fCoinBaseIn = false, bool fCoinStakeIn = false,
                     unsigned int nHeightIn = 0, int nVersionIn = 0)
        : txout(txoutIn), fCoinBase(fCoinBaseIn), fCoinStake(fCoinStakeIn), nHeight(nHeightIn), nVersion(nVersionIn)
    {
    }

    uint64_t GetSerializeSize(int nSerType, int nSerVersion) const
    {
        return GetSizeOfVarInteger<uint32_t>(Code()) + (nHeight > 0 ? GetSizeOfVersionVarInteger(nVersion) : 0) +
               CCompressedOutput(txout).GetSerializeSize(nSerType, nSerVersion);
    }

    template <typename Stream>
    void Serialize(Stream& s, int nSerType, int nSerVersion) const
    {
        WriteVarInteger<Stream, uint32_t>(s, Code());
        if (nHeight > 0) WriteVersionVarInteger(s, nVersion);
        CCompressedOutput(txout).Serialize(s, nSerType, nSerVersion);
    }

    template <typename Stream>
    void Unserialize(Stream& s, int nSerType, int nSerVersion)
    {
        const uint32_t nCode = ReadVarInteger<Stream, uint32_t>(s);
        nHeight = nCode / 4;
        fCoinBase = nCode & 2;
        fCoinStake = nCode & 1;
        // Height 0 means no version was written; reading one here would consume bytes of the
        // output.
        nVersion = nHeight > 0 ? ReadVersionVarInteger(s) : 0;
        CCompressedOutput(txout).Unserialize(s, nSerType, nSerVersion);
    }

private:
    // Height 100 from a coinbase gives 100 * 4 + 2 = 402, and Unserialize gets back 402 / 4 = 100
    // with bit 1 set. Heights must stay below 2^30 for the product to fit 32 bits.
    uint32_t Code() const { return nHeight * 4 + (fCoinBase ? 2 : 0) + (fCoinStake ? 1 : 0); }
};

#endif // KLQ_UNDO_H
