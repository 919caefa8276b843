// Bloom filter bit positions, insertion, lookup and the relevance rules.
#include "net/bloom.h"

#include "consensus/transaction.h"
#include "crypto/murmurhash3.h"
#include "script/script.h"
#include "script/standard.h"
#include "util/check.h"
#include "util/streams.h"

#include <cmath>

namespace {

const double LN2SQUARED = 0.4804530139182014246671025263266649717305529515945455;
// Used with LN2SQUARED in the sizing formulas: bits = -n * ln(rate) / ln(2)^2, and functions =
// bits / n * ln(2).
const double LN2 = 0.6931471805599453094172321214581765680755001343602552;

// The 36 bytes an outpoint is tested as: its hash, then its index.
std::vector<unsigned char> OutPointBytes(const COutPoint& outpoint)
{
    // Insert and Contains both go through these bytes, so an outpoint added to the filter is later
    // tested in the same form.
    CDataStream stream(SERTYPE_NETWORK, 0);
    stream << outpoint;
    return std::vector<unsigned char>(stream.begin(), stream.end());
}

// Calls f with every non-empty data push of the script, in order, until f
// returns true; stops at the end or at a push cut off by the end.
template <typename F> bool AnyPush(const CScript& script, F f)
{
    CScript::const_iterator pc = script.begin();
    std::vector<unsigned char> vData;
    opcodetype opcode;
    while (pc < script.end()) {
        if (!script.ReadOp(pc, opcode, vData)) break;
        if (!vData.empty() && f(vData)) return true;
    }
    return false;
}

} // namespace

CTxBloomFilter::CTxBloomFilter(unsigned int nElements, double nFPRate, unsigned int nTweakIn, unsigned char nFlagsIn)
    : fAllSet(false), fAllClear(false), nTweak(nTweakIn), nFlags(nFlagsIn)
{
    // Zero elements would make the integer division for the hash function count below divide by
    // zero.
    KLQ_CHECK(nElements > 0);
    // A rate that gives no finite size (0, negative, not a number) gets the cap.
    double dBits = -1.0 / LN2SQUARED * nElements * std::log(nFPRate);
    // The negated comparison also catches not-a-number, for which every ordinary comparison is
    // false. A rate above 1 has a positive logarithm and gives a negative size, which the next
    // line raises to 0, since converting a negative double to unsigned is undefined.
    if (!(dBits < MAX_FILTER_BYTES * 8)) dBits = MAX_FILTER_BYTES * 8;
    if (dBits < 0) dBits = 0;
    // Rounds down to whole bytes: 10 elements at rate 0.01 need about 95.9 bits, so 95 / 8 gives
    // 11 bytes.
    vFilterData.resize(static_cast<unsigned int>(dBits) / 8);
    // The division is in integers: 88 bits for 10 elements give 8, times LN2 is 5.5, so 5
    // functions. With more elements than bits the count is 0, and Contains then finds no clear bit
    // and returns true.
    const double dFuncs = static_cast<double>(vFilterData.size() * 8 / nElements) * LN2;
    nHashFuncs = std::min(static_cast<unsigned int>(dFuncs), MAX_FILTER_HASH_FUNCS);
}

CTxBloomFilter::CTxBloomFilter() : fAllSet(true), fAllClear(false), nHashFuncs(0), nTweak(0), nFlags(0) {}

// Each nHashNum gives a different seed, with unsigned wrap-around, so one hash routine serves as
// many. The result is below the number of bits. Callers must rule out an empty vFilterData first,
// or the modulo divides by zero.
unsigned int CTxBloomFilter::BitPosition(unsigned int nHashNum, const std::vector<unsigned char>& vData) const
{
    return MurmurHash3(nHashNum * 0xFBA4C795u + nTweak, vData) % (vFilterData.size() * 8);
}

void CTxBloomFilter::Insert(const std::vector<unsigned char>& vKey)
{
    // Empty data has no bits to set; such a filter matches everything.
    if (fAllSet || vFilterData.empty()) return;
    for (unsigned int i = 0; i < nHashFuncs; i++) {
        const unsigned int nIndex = BitPosition(i, vKey);
        // The index splits into a byte and a bit within it: 13 is byte 1, bit 5.
        vFilterData[nIndex >> 3] |= static_cast<unsigned char>(1 << (7 & nIndex));
    }
    // Without this, Contains would go on answering false from its shortcut after a Clear.
    fAllClear = false;
}

void CTxBloomFilter::Insert(const COutPoint& outpoint)
{
    Insert(OutPointBytes(outpoint));
}

void CTxBloomFilter::Insert(const uint256& hash)
{
    Insert(std::vector<unsigned char>(hash.begin(), hash.end()));
}

bool CTxBloomFilter::Contains(const std::vector<unsigned char>& vKey) const
{
    if (fAllSet || vFilterData.empty()) return true;
    if (fAllClear) return false;
    for (unsigned int i = 0; i < nHashFuncs; i++) {
        const unsigned int nIndex = BitPosition(i, vKey);
        // One clear bit proves the key was never inserted; all bits set may be the chance result
        // of other keys.
        if (!(vFilterData[nIndex >> 3] & (1 << (7 & nIndex)))) return false;
    }
    return true;
}

bool CTxBloomFilter::Contains(const COutPoint& outpoint) const
{
    return Contains(OutPointBytes(outpoint));
}

bool CTxBloomFilter::Contains(const uint256& hash) const
{
    return Contains(std::vector<unsigned char>(hash.begin(), hash.end()));
}

void CTxBloomFilter::Clear()
{
    // The size, hash function count, tweak and flags stay, so the filter can be filled again.
    vFilterData.assign(vFilterData.size(), 0);
    fAllSet = false;
    fAllClear = true;
}

// The constructor keeps to these limits itself, but a deserialized filter carries whatever size
// and count the sender wrote.
bool CTxBloomFilter::IsWithinLimits() const
{
    return vFilterData.size() <= MAX_FILTER_BYTES && nHashFuncs <= MAX_FILTER_HASH_FUNCS;
}

// The two shortcuts are not serialized, so reading a filter leaves them stale. With no bytes both
// become true, and fAllSet wins because it is tested first.
void CTxBloomFilter::RefreshFullEmpty()
{
    bool fFull = true;
    bool fEmpty = true;
    for (unsigned char ch : vFilterData) {
        fFull &= ch == 0xff;
        fEmpty &= ch == 0;
    }
    fAllSet = fFull;
    fAllClear = fEmpty;
}

bool CTxBloomFilter::IsRelevantAndUpdate(const CTransaction& tx)
{
    if (fAllSet) return true;
    if (fAllClear) return false;

    const uint256& hash = tx.GetHash();
    bool fFound = Contains(hash);

    // Outputs are scanned, and the filter updated, even when the id matched.
    for (unsigned int i = 0; i < tx.vout.size(); i++) {
        const CScript& script = tx.vout[i].scriptPubKey;
        if (!AnyPush(script, [this](const std::vector<unsigned char>& vData) { return Contains(vData); })) continue;
        fFound = true;
        // The mask drops the higher flag bits. BLOOM_UPDATE_NONE and the value 3 fit neither
        // branch, so the output counts as a match but adds nothing.
        const unsigned char nUpdate = nFlags & BLOOM_UPDATE_MASK;
        if (nUpdate == BLOOM_UPDATE_ALL) {
            // The outpoint is in the filter at once, so later outputs and later transactions are
            // tested against the extended filter.
            Insert(COutPoint(hash, i));
        } else if (nUpdate == BLOOM_UPDATE_P2PUBKEY_ONLY) {
            OutputScriptType type;
            ScriptSolutions vSolutions;
            if (Solver(script, type, vSolutions) && (type == OUTPUT_PUBKEY || type == OUTPUT_MULTISIG))
                Insert(COutPoint(hash, i));
        }
    }
    if (fFound) return true;

    for (const CTxIn& txin : tx.vin) {
        // Catches a spend of an output whose outpoint was added above for an earlier transaction,
        // so funding transactions must be tested before those that spend them. Inputs never extend
        // the filter.
        if (Contains(txin.prevout)) return true;
        if (AnyPush(txin.scriptSig, [this](const std::vector<unsigned char>& vData) { return Contains(vData); }))
            return true;
    }
    return false;
}
