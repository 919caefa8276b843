// The unspent outputs of one transaction (CCoins) with its compact stored
// form, the coins-view interface, the forwarding view, and the cache view
// with its entry flags, flush rules and modification handle.
#ifndef KLQ_COINS_H
#define KLQ_COINS_H

#include "consensus/compressor.h"
#include "consensus/transaction.h"
#include "consensus/undo.h"
#include "util/check.h"
#include "util/serialize.h"
#include "util/uint256.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class CCoins
{
public:
    bool fFromCoinBase;
    bool fFromCoinStake;
    // By output index; a spent output is null. Never ends in a null output
    // after Cleanup.
    std::vector<CTxOut> vout;
    int nHeight;
    int nVersion;

    CCoins() : fFromCoinBase(false), fFromCoinStake(false), nHeight(0), nVersion(0) {}
    CCoins(const CTransaction& tx, int nHeightIn) { FromTx(tx, nHeightIn); }

    void FromTx(const CTransaction& tx, int nHeightIn);
    void swap(CCoins& to)
    {
        std::swap(to.fFromCoinBase, fFromCoinBase);
        std::swap(to.fFromCoinStake, fFromCoinStake);
        to.vout.swap(vout);
        std::swap(to.nHeight, nHeight);
        std::swap(to.nVersion, nVersion);
    }
    void Clear();
    // Drops null outputs from the end, releasing the storage when none remain.
    void Cleanup();
    // Makes every output whose script starts with OP_RETURN null.
    void ClearUnspendable();

    bool IsAvailable(unsigned int nPos) const { return nPos < vout.size() && !vout[nPos].IsNull(); }
    bool IsPruned() const;

    // Moves output out.n into undo (with the record's metadata when it was
    // the last unspent one); false when it is absent or already spent.
    bool SpendOutput(const COutPoint& out, CSpentOutputUndo& undo);
    bool SpendOutputIndex(unsigned int nPos);

    // Bytes of the availability mask and how many of them are non-zero.
    void GetSpentMaskSize(unsigned int& nBytes, unsigned int& nNonzeroBytes) const;

    friend bool operator==(const CCoins& a, const CCoins& b)
    {
        // Pruned records are equal whatever their metadata.
        if (a.IsPruned() && b.IsPruned()) return true;
        return a.fFromCoinBase == b.fFromCoinBase && a.fFromCoinStake == b.fFromCoinStake && a.nHeight == b.nHeight &&
               a.nVersion == b.nVersion && a.vout == b.vout;
    }
    friend bool operator!=(const CCoins& a, const CCoins& b) { return !(a == b); }

    uint64_t GetSerializeSize(int nSerType, int nSerVersion) const;

    template <typename Stream>
    void Serialize(Stream& s, int nSerType, int nSerVersion) const
    {
        unsigned int nMaskSize = 0, nMaskCode = 0;
        GetSpentMaskSize(nMaskSize, nMaskCode);
        const bool fFirst = vout.size() > 0 && !vout[0].IsNull();
        const bool fSecond = vout.size() > 1 && !vout[1].IsNull();
        KLQ_CHECK(fFirst || fSecond || nMaskCode);
        const uint32_t nCode = 16 * (nMaskCode - (fFirst || fSecond ? 0 : 1)) + (fFromCoinBase ? 1 : 0) +
                               (fFromCoinStake ? 2 : 0) + (fFirst ? 4 : 0) + (fSecond ? 8 : 0);
        WriteVersionVarInteger(s, nVersion);
        WriteVarInteger<Stream, uint32_t>(s, nCode);
        for (unsigned int b = 0; b < nMaskSize; b++) {
            const unsigned char chAvail = MaskByte(b);
            s.write(reinterpret_cast<const char*>(&chAvail), 1);
        }
        for (const CTxOut& txout : vout)
            if (!txout.IsNull()) CCompressedOutput(txout).Serialize(s, nSerType, nSerVersion);
        WriteVarInteger<Stream, uint32_t>(s, static_cast<uint32_t>(nHeight));
    }

    template <typename Stream>
    void Unserialize(Stream& s, int nSerType, int nSerVersion)
    {
        nVersion = ReadVersionVarInteger(s);
        const uint32_t nCode = ReadVarInteger<Stream, uint32_t>(s);
        fFromCoinBase = nCode & 1;
        fFromCoinStake = nCode & 2;
        std::vector<bool> vAvail(2, false);
        vAvail[0] = (nCode & 4) != 0;
        vAvail[1] = (nCode & 8) != 0;
        unsigned int nMaskCode = (nCode / 16) + ((nCode & 12) != 0 ? 0 : 1);
        // Zero mask bytes between the non-zero ones stand for eight absent
        // outputs each; the count of outputs grows only as data arrives.
        while (nMaskCode > 0) {
            unsigned char chAvail = 0;
            s.read(reinterpret_cast<char*>(&chAvail), 1);
            for (unsigned int p = 0; p < 8; p++)
                vAvail.push_back((chAvail & (1 << p)) != 0);
            if (chAvail != 0) nMaskCode--;
        }
        vout.assign(vAvail.size(), CTxOut());
        for (size_t i = 0; i < vAvail.size(); i++)
            if (vAvail[i]) CCompressedOutput(vout[i]).Unserialize(s, nSerType, nSerVersion);
        nHeight = static_cast<int>(ReadVarInteger<Stream, uint32_t>(s));
        Cleanup();
    }

private:
    unsigned char MaskByte(unsigned int b) const;
};

// Hashes transaction ids with a per-cache random salt, so that peers cannot
// choose ids that all fall into one bucket.
class CCoinsKeyHasher
{
private:
    uint256 salt;

public:
    CCoinsKeyHasher();
    size_t operator()(const uint256& key) const { return static_cast<size_t>(key.GetSaltedHash(salt)); }
};

struct CCoinsCacheEntry {
    CCoins coins;
    unsigned char flags;

    enum Flags {
        CHANGED = 1, // differs from the view below; written on flush
        FRESH = 2,   // the view below has no unpruned record: a pruned entry can be dropped
    };

    CCoinsCacheEntry() : coins(), flags(0) {}
};

typedef std::unordered_map<uint256, CCoinsCacheEntry, CCoinsKeyHasher> CCoinsMap;

// Totals over the whole coins set, gathered by the database view.
struct CCoinsStatistics {
    int nHeight;
    uint256 hashBestBlock;
    uint64_t nTransactions;
    uint64_t nTxOuts;
    uint64_t nBytesSerialized;
    uint256 hashSerialized;
    CAmount nTotalAmount;

    CCoinsStatistics() : nHeight(0), nTransactions(0), nTxOuts(0), nBytesSerialized(0), nTotalAmount(0) {}
};

// A view of the coins set. The base answers as an empty view that refuses
// writes.
class CCoinsView
{
public:
    virtual bool ReadCoins(const uint256& txid, CCoins& coins) const;
    virtual bool HasCoins(const uint256& txid) const;
    virtual uint256 GetBestBlock() const;
    // Takes over the entries (the map is consumed) and the best-block hash.
    virtual bool BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock);
    virtual bool GetStats(CCoinsStatistics& stats) const;
    virtual ~CCoinsView() {}
};

// Forwards every operation to the view below (not owned).
class CCoinsViewBacked : public CCoinsView
{
protected:
    CCoinsView* pBacking;

public:
    explicit CCoinsViewBacked(CCoinsView* viewIn) : pBacking(viewIn) {}
    bool ReadCoins(const uint256& txid, CCoins& coins) const override { return pBacking->ReadCoins(txid, coins); }
    bool HasCoins(const uint256& txid) const override { return pBacking->HasCoins(txid); }
    uint256 GetBestBlock() const override { return pBacking->GetBestBlock(); }
    bool BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock) override
    {
        return pBacking->BatchWrite(mapCoins, hashBlock);
    }
    bool GetStats(CCoinsStatistics& stats) const override { return pBacking->GetStats(stats); }
    void SetBackingView(CCoinsView& viewIn) { pBacking = &viewIn; }
};

class CCoinsViewCache;

// Write access to one cache entry. At most one lives per cache; on release
// the entry is cleaned up, and dropped when it is fresh and now pruned.
class CCoinsModifier
{
private:
    CCoinsViewCache& cache;
    CCoinsMap::iterator it;

    CCoinsModifier(CCoinsViewCache& cacheIn, CCoinsMap::iterator itIn);
    friend class CCoinsViewCache;

public:
    CCoinsModifier(const CCoinsModifier&) = delete;
    CCoinsModifier& operator=(const CCoinsModifier&) = delete;
    ~CCoinsModifier();

    CCoins* operator->() { return &it->second.coins; }
    CCoins& operator*() { return it->second.coins; }
};

// A cache over another view; changes stay here until flushed into it.
class CCoinsViewCache : public CCoinsViewBacked
{
protected:
    bool hasModifier;
    mutable uint256 hashBestBlock;
    mutable CCoinsMap mapCached;

    CCoinsMap::iterator FetchEntry(const uint256& txid) const;

public:
    explicit CCoinsViewCache(CCoinsView* baseIn);
    ~CCoinsViewCache() override;

    bool ReadCoins(const uint256& txid, CCoins& coins) const override;
    bool HasCoins(const uint256& txid) const override;
    uint256 GetBestBlock() const override;
    bool BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock) override;

    void SetBestBlockHash(const uint256& hashBlock);

    // The cached record, or null; valid until the entry is modified, erased
    // or flushed.
    const CCoins* PeekCoins(const uint256& txid) const;

    // Write access to the record of txid (created empty when none exists).
    CCoinsModifier ModifyCoins(const uint256& txid);

    // Writes everything into the view below and empties this cache.
    bool FlushToBackend();

    unsigned int CountCachedEntries() const { return static_cast<unsigned int>(mapCached.size()); }

    // The output an input spends; the caller has checked HasAllInputs.
    const CTxOut& GetOutputFor(const CTxIn& input) const;

    // Total value of the inputs; 0 for a coinbase.
    CAmount SumInputValues(const CTransaction& tx) const;

    // Whether every output the inputs spend is available.
    bool HasAllInputs(const CTransaction& tx) const;

    // Input value times age at nHeight over the modified size.
    double GetPriority(const CTransaction& tx, int nHeight) const;

    friend class CCoinsModifier;
};

#endif // KLQ_COINS_H
