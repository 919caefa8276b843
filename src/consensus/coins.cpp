// Coins records and the coins views: the empty base view, the cache with its
// flush and merge rules, and the modification handle.
#include "consensus/coins.h"

#include "crypto/common.h"
#include "util/random.h"

#include <algorithm>
#include <atomic>

// Keeps a transaction's outputs as one record in which spent outputs are null, and stacks caches
// of such records over a backing view. Lookups go through FetchEntry, which pulls a missing record
// up from the view below; changes go through ModifyCoins, whose handle tidies the entry when it is
// destroyed. FlushToBackend hands the map to BatchWrite of the view below, where a cache uses the
// CHANGED and FRESH flags to decide what to take over, drop or erase. A handle must be gone before
// its cache is destroyed, receives a batch or gives out another handle.
void CCoins::FromTx(const CTransaction& tx, int nHeightIn)
{
    fFromCoinBase = tx.IsCoinBase();
    fFromCoinStake = tx.IsCoinStake();
    vout = tx.vout;
    nHeight = nHeightIn;
    nVersion = tx.nVersion;
    // OP_RETURN outputs can never be spent, so keeping them would stop the record from ever
    // becoming pruned.
    ClearUnspendable();
}

void CCoins::Clear()
{
    fFromCoinBase = false;
    fFromCoinStake = false;
    // Swapping with an empty vector releases the storage, which clear() would normally keep as
    // capacity.
    std::vector<CTxOut>().swap(vout);
    nHeight = 0;
    nVersion = 0;
}

void CCoins::Cleanup()
{
    // Only nulls at the end may go, because an output's position is its index: [A, null, B, null]
    // becomes [A, null, B].
    while (!vout.empty() && vout.back().IsNull())
        vout.pop_back();
    if (vout.empty()) std::vector<CTxOut>().swap(vout);
}

void CCoins::ClearUnspendable()
{
    for (CTxOut& txout : vout)
        if (!txout.scriptPubKey.empty() && txout.scriptPubKey[0] == OP_RETURN) txout.SetNull();
    Cleanup();
}

bool CCoins::IsPruned() const
{
    for (const CTxOut& txout : vout)
        if (!txout.IsNull()) return false;
    return true;
}

bool CCoins::SpendOutput(const COutPoint& out, CSpentOutputUndo& undo)
{
    // Only out.n is used, not out.hash: the caller must already have picked the record of the
    // right transaction.
    if (out.n >= vout.size() || vout[out.n].IsNull()) return false;
    undo = CSpentOutputUndo(vout[out.n]);
    vout[out.n].SetNull();
    Cleanup();
    // Cleanup has just run, so an empty list means that no unspent output is left.
    if (vout.empty()) {
        // The last spend carries what it takes to re-create the record.
        undo.nHeight = static_cast<unsigned int>(nHeight);
        undo.fCoinBase = fFromCoinBase;
        undo.fCoinStake = fFromCoinStake;
        undo.nVersion = nVersion;
    }
    return true;
}

bool CCoins::SpendOutputIndex(unsigned int nPos)
{
    CSpentOutputUndo undo;
    return SpendOutput(COutPoint(uint256(), nPos), undo);
}

// Bit i stands for output 2 + b * 8 + i, and bits past the end of vout stay 0. Outputs 0 and 1 are
// left out because the code number written ahead of the mask has its own flags for them.
unsigned char CCoins::MaskByte(unsigned int b) const
{
    unsigned char chAvail = 0;
    for (unsigned int i = 0; i < 8 && 2 + b * 8 + i < vout.size(); i++)
        if (!vout[2 + b * 8 + i].IsNull()) chAvail |= (1 << i);
    return chAvail;
}

// Adds to both counters, so callers start them at 0. Zero bytes after the last non-zero one are
// not counted. With only outputs 0 and 11 unspent, byte 0 (outputs 2 to 9) is zero and byte 1 is
// 0x02, which gives two bytes, one of them non-zero.
void CCoins::GetSpentMaskSize(unsigned int& nBytes, unsigned int& nNonzeroBytes) const
{
    unsigned int nLastUsedByte = 0;
    for (unsigned int b = 0; 2 + b * 8 < vout.size(); b++) {
        if (MaskByte(b) != 0) {
            nLastUsedByte = b + 1;
            nNonzeroBytes++;
        }
    }
    nBytes += nLastUsedByte;
}

// Has to add up to exactly what Serialize writes, so a change to the format must be made in both.
uint64_t CCoins::GetSerializeSize(int nSerType, int nSerVersion) const
{
    unsigned int nMaskSize = 0, nMaskCode = 0;
    GetSpentMaskSize(nMaskSize, nMaskCode);
    const bool fFirst = vout.size() > 0 && !vout[0].IsNull();
    const bool fSecond = vout.size() > 1 && !vout[1].IsNull();
    // When outputs 0 and 1 are both spent, an unpruned record has at least one non-zero mask byte,
    // so the count is stored less one. Outside a coinbase or coinstake, unspent outputs 0 and 11
    // give 16 * 1 + 4 = 20, and output 11 alone gives 16 * 0 = 0.
    const uint32_t nCode = 16 * (nMaskCode - (fFirst || fSecond ? 0 : 1)) + (fFromCoinBase ? 1 : 0) +
                           (fFromCoinStake ? 2 : 0) + (fFirst ? 4 : 0) + (fSecond ? 8 : 0);
    uint64_t nSize = GetSizeOfVersionVarInteger(nVersion) + GetSizeOfVarInteger<uint32_t>(nCode) + nMaskSize;
    for (const CTxOut& txout : vout)
        if (!txout.IsNull()) nSize += CCompressedOutput(txout).GetSerializeSize(nSerType, nSerVersion);
    nSize += GetSizeOfVarInteger<uint32_t>(static_cast<uint32_t>(nHeight));
    return nSize;
}

bool CCoinsView::ReadCoins(const uint256&, CCoins&) const { return false; }
bool CCoinsView::HasCoins(const uint256&) const { return false; }
uint256 CCoinsView::GetBestBlock() const { return uint256(); }
bool CCoinsView::BatchWrite(CCoinsMap&, const uint256&) { return false; }
bool CCoinsView::GetStats(CCoinsStatistics&) const { return false; }

// One random draw per process: a cache's salt is that secret with the cache's
// own number mixed in, so each cache still has a salt of its own that peers
// cannot know, without a call into the random generator per cache (block
// connection makes one cache per block).
CCoinsKeyHasher::CCoinsKeyHasher()
{
    static const uint256 saltProcess = GetRandomHash();
    static std::atomic<uint64_t> nCaches{0};
    salt = saltProcess;
    // Relaxed ordering is enough, as the counter only has to give distinct numbers and orders no
    // other data.
    WriteLE64(salt.begin(), ReadLE64(salt.begin()) ^ nCaches.fetch_add(1, std::memory_order_relaxed));
}

CCoinsViewCache::CCoinsViewCache(CCoinsView* baseIn) : CCoinsViewBacked(baseIn), hasModifier(false) {}

CCoinsViewCache::~CCoinsViewCache() { KLQ_CHECK(!hasModifier); }

// Fills the mutable map even from const lookups, so reading through a cache can add entries to it.
// A record the view below lacks leaves no entry behind, and the next lookup asks again.
CCoinsMap::iterator CCoinsViewCache::FetchEntry(const uint256& txid) const
{
    CCoinsMap::iterator it = mapCached.find(txid);
    if (it != mapCached.end()) return it;
    CCoins tmp;
    if (!pBacking->ReadCoins(txid, tmp)) return mapCached.end();
    CCoinsMap::iterator ret = mapCached.emplace(txid, CCoinsCacheEntry()).first;
    std::swap(tmp, ret->second.coins);
    if (ret->second.coins.IsPruned()) {
        // The view below has no unpruned record either.
        ret->second.flags = CCoinsCacheEntry::FRESH;
    }
    return ret;
}

bool CCoinsViewCache::ReadCoins(const uint256& txid, CCoins& coins) const
{
    const CCoinsMap::const_iterator it = FetchEntry(txid);
    if (it == mapCached.end()) return false;
    coins = it->second.coins;
    return true;
}

bool CCoinsViewCache::HasCoins(const uint256& txid) const
{
    const CCoinsMap::const_iterator it = FetchEntry(txid);
    // Pruned records count as absent; only Cleanup'd records are stored,
    // so an empty output list is the test.
    return it != mapCached.end() && !it->second.coins.vout.empty();
}

uint256 CCoinsViewCache::GetBestBlock() const
{
    // A null hash means not yet known; the view below is asked and the answer is remembered.
    if (!hashBestBlock) hashBestBlock = pBacking->GetBestBlock();
    return hashBestBlock;
}

void CCoinsViewCache::SetBestBlockHash(const uint256& hashBlock) { hashBestBlock = hashBlock; }

const CCoins* CCoinsViewCache::PeekCoins(const uint256& txid) const
{
    const CCoinsMap::const_iterator it = FetchEntry(txid);
    return it == mapCached.end() ? nullptr : &it->second.coins;
}

CCoinsModifier CCoinsViewCache::ModifyCoins(const uint256& txid)
{
    KLQ_CHECK(!hasModifier);
    // Emplacing first joins lookup and insertion in one step; ret.second tells whether the record
    // must still be read from below.
    const std::pair<CCoinsMap::iterator, bool> ret = mapCached.emplace(txid, CCoinsCacheEntry());
    if (ret.second) {
        if (!pBacking->ReadCoins(txid, ret.first->second.coins)) {
            ret.first->second.coins.Clear();
            ret.first->second.flags = CCoinsCacheEntry::CHANGED | CCoinsCacheEntry::FRESH;
        } else if (ret.first->second.coins.IsPruned()) {
            ret.first->second.flags = CCoinsCacheEntry::CHANGED | CCoinsCacheEntry::FRESH;
        } else {
            // The view below holds this record unpruned, so FRESH must stay off: if all outputs
            // get spent, the pruned entry has to survive until the flush to carry the deletion
            // down.
            ret.first->second.flags = CCoinsCacheEntry::CHANGED;
        }
    } else {
        // FRESH keeps its value, because a change made here does not alter what the view below
        // holds.
        ret.first->second.flags |= CCoinsCacheEntry::CHANGED;
    }
    return CCoinsModifier(*this, ret.first);
}

bool CCoinsViewCache::BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlockIn)
{
    KLQ_CHECK(!hasModifier);
    for (CCoinsMap::iterator it = mapCoins.begin(); it != mapCoins.end();) {
        // Entries without CHANGED were only read, so they are discarded with the map.
        if (it->second.flags & CCoinsCacheEntry::CHANGED) {
            CCoinsMap::iterator itUs = mapCached.find(it->first);
            if (itUs == mapCached.end()) {
                // Relies on the child having read through this cache, where FetchEntry keeps what
                // it finds below. A miss therefore means there is nothing below to update, and a
                // pruned record can be skipped.
                if (!it->second.coins.IsPruned()) {
                    // Absent here but unpruned in the child: the child must
                    // have created it.
                    KLQ_CHECK(it->second.flags & CCoinsCacheEntry::FRESH);
                    CCoinsCacheEntry& entry = mapCached[it->first];
                    entry.coins.swap(it->second.coins);
                    entry.flags = CCoinsCacheEntry::CHANGED | CCoinsCacheEntry::FRESH;
                }
            } else if ((itUs->second.flags & CCoinsCacheEntry::FRESH) && it->second.coins.IsPruned()) {
                // Never written below: nothing to erase there.
                mapCached.erase(itUs);
            } else {
                // Swapping avoids copying the outputs. The child's FRESH flag is not taken over,
                // because it describes this cache and not the view below it.
                itUs->second.coins.swap(it->second.coins);
                itUs->second.flags |= CCoinsCacheEntry::CHANGED;
            }
        }
        it = mapCoins.erase(it);
    }
    hashBestBlock = hashBlockIn;
    return true;
}

bool CCoinsViewCache::FlushToBackend()
{
    const bool fOk = pBacking->BatchWrite(mapCached, hashBestBlock);
    // The map is emptied whatever the result, so a false return does not leave the changes here
    // for another try.
    mapCached.clear();
    return fOk;
}

const CTxOut& CCoinsViewCache::GetOutputFor(const CTxIn& input) const
{
    const CCoins* coins = PeekCoins(input.prevout.hash);
    KLQ_CHECK(coins && coins->IsAvailable(input.prevout.n));
    return coins->vout[input.prevout.n];
}

CAmount CCoinsViewCache::SumInputValues(const CTransaction& tx) const
{
    // A coinbase input refers to no earlier output, so looking it up would fail the check in
    // GetOutputFor.
    if (tx.IsCoinBase()) return 0;
    CAmount nResult = 0;
    for (const CTxIn& txin : tx.vin)
        nResult += GetOutputFor(txin).nValue;
    return nResult;
}

bool CCoinsViewCache::HasAllInputs(const CTransaction& tx) const
{
    if (tx.IsCoinBase()) return true;
    for (const CTxIn& txin : tx.vin) {
        const CCoins* coins = PeekCoins(txin.prevout.hash);
        if (!coins || !coins->IsAvailable(txin.prevout.n)) return false;
    }
    return true;
}

double CCoinsViewCache::GetPriority(const CTransaction& tx, int nHeight) const
{
    if (tx.IsCoinBase() || tx.IsCoinStake()) return 0.0;
    double dResult = 0.0;
    for (const CTxIn& txin : tx.vin) {
        const CCoins* coins = PeekCoins(txin.prevout.hash);
        // The record itself must exist, whereas an output already spent within it is merely
        // skipped.
        KLQ_CHECK(coins);
        if (!coins->IsAvailable(txin.prevout.n)) continue;
        // Outputs created at nHeight or later have no age and add nothing. A value of 500 from
        // height 100 adds 500 * 10 = 5000 at height 110.
        if (coins->nHeight < nHeight)
            dResult += static_cast<double>(coins->vout[txin.prevout.n].nValue * (nHeight - coins->nHeight));
    }
    return tx.ComputePriorityFromInputs(dResult);
}

CCoinsModifier::CCoinsModifier(CCoinsViewCache& cacheIn, CCoinsMap::iterator itIn) : cache(cacheIn), it(itIn)
{
    KLQ_CHECK(!cache.hasModifier);
    cache.hasModifier = true;
}

CCoinsModifier::~CCoinsModifier()
{
    KLQ_CHECK(cache.hasModifier);
    cache.hasModifier = false;
    it->second.coins.Cleanup();
    // A FRESH entry that ends up pruned has no unpruned counterpart below, so it can vanish
    // without a flush. Erasing comes last because it invalidates the iterator.
    if ((it->second.flags & CCoinsCacheEntry::FRESH) && it->second.coins.IsPruned()) cache.mapCached.erase(it);
}
