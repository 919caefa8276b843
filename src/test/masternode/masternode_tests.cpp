// Tests of masternode entries, pings and announcements: the entry's states,
// the block-hash cache, hashes, signed texts and wire forms, scores, the
// stored form, and building announcements.
#include "masternode/masternode.h"

#include "chain/main.h"
#include "script/base58.h"
#include "masternode/masternode-sync.h"
#include "test/util/masternode_setup.h"
#include "util/logging.h"
#include "util/strformat.h"
#include "util/streams.h"

#include <gtest/gtest.h>

#include <limits>


namespace {

using Bytes = std::vector<unsigned char>;

uint256 HashFromHex(const char* psz)
{
    uint256 hash;
    // SetHex reads the text as a number, most significant digit first, while the bytes are stored
    // least significant first. A short text is padded with leading zeros: "aa" gives 0xaa in the
    // first stored byte and zeros after it.
    hash.SetHex(psz);
    return hash;
}

// The serialization type matters for entries: the stored-form test passes SERTYPE_DISK both here
// and to the reading stream, and the two have to agree.
template <typename T>
Bytes WireForm(const T& obj, int nSerType = SERTYPE_NETWORK)
{
    CDataStream ss(nSerType, NODE_PROTOCOL_VERSION);
    ss << obj;
    return Bytes(ss.begin(), ss.end());
}

// Entries fork_height + 1 .. nTipHeight on a new branch of the active chain,
// made the tip.
CBlockIndex* SwitchToFork(int nForkHeight, int nTipHeight, uint64_t nTag)
{
    CBlockIndex* pprev = chainActive[nForkHeight];
    for (int h = nForkHeight + 1; h <= nTipHeight; h++) {
        // Each branch needs its own nTag so that its hashes differ from those of the other
        // branches at the same heights: tag 0x30000000 gives block 29 the hash Tag(0x3000001d). A
        // repeated tag would name an index entry that already belongs to another branch.
        CBlockIndex* pindex = InsertBlockIndex(TestPoolChain::Tag(nTag + h));
        pindex->pprev = pprev;
        pindex->nHeight = h;
        pindex->nTime = pprev->nTime + 60;
        // The skip pointer is derived from pprev and nHeight, so both must be set before this
        // call.
        pindex->BuildSkip();
        pprev = pindex;
    }
    // The tip may end up lower than before. If nTipHeight is not above nForkHeight, the loop adds
    // nothing and the fork block itself becomes the tip.
    chainActive.SetTip(pprev);
    return pprev;
}

} // namespace

using MasternodeEntryTest = MasternodeChainTest;

// Each row builds a new entry, forces a starting state and runs one Check. The ages sit on both
// sides of the limits: EXPIRED begins at exactly 7,200 s and REMOVE at exactly 7,800 s, so both
// bounds are inclusive.
TEST_F(MasternodeEntryTest, StatesFromPingsAndCollateral)
{
    const TestMasternodeKeys keys(1);
    const struct {
        const char* pszCase;
        int64_t nPingAge; // -1: no ping
        bool fCollateral;
        bool fSkipCollateralCheck;
        int nStateBefore;
        int nStateAfter;
    } cases[] = {
        {"no ping", -1, true, false, CMasternode::ENABLED, CMasternode::REMOVE},
        {"ping 7,199 s old", 7199, true, false, CMasternode::ENABLED, CMasternode::ENABLED},
        {"ping 7,200 s old", 7200, true, false, CMasternode::ENABLED, CMasternode::EXPIRED},
        {"ping 7,799 s old", 7799, true, false, CMasternode::ENABLED, CMasternode::EXPIRED},
        {"ping 7,800 s old", 7800, true, false, CMasternode::ENABLED, CMasternode::REMOVE},
        {"collateral spent", 60, false, false, CMasternode::ENABLED, CMasternode::VIN_SPENT},
        {"collateral check skipped", 60, false, true, CMasternode::ENABLED, CMasternode::ENABLED},
        {"VIN_SPENT is final", 60, true, false, CMasternode::VIN_SPENT, CMasternode::VIN_SPENT},
        {"expired entry with a fresh ping", 60, true, false, CMasternode::EXPIRED, CMasternode::ENABLED},
    };
    unsigned char n = 0;
    for (const auto& c : cases) {
        // Rows without collateral get an output that was never added. The row number keeps these
        // outputs apart: "collateral spent" is row 5 and uses Tag(905), the skipped check is row 6
        // and uses Tag(906).
        const CTxIn vin = c.fCollateral ? AddCollateral(keys, 10) : CTxIn(COutPoint(TestPoolChain::Tag(900 + n), 0));
        n++;
        // The -1 marker must not reach EntryOf as an age. Such a row is built with an ordinary 60
        // s ping, which the next line replaces with an empty one.
        CMasternode mn = EntryOf(keys, vin, c.nPingAge < 0 ? 60 : c.nPingAge);
        if (c.nPingAge < 0) mn.lastPing = CMasternodePing();
        mn.fSkipCollateralCheck = c.fSkipCollateralCheck;
        // The starting state matters for the last two rows. Both have a fresh ping and existing
        // collateral, yet VIN_SPENT stays while EXPIRED goes back to ENABLED.
        mn.activeState = c.nStateBefore;
        mn.Check();
        EXPECT_EQ(mn.activeState, c.nStateAfter) << c.pszCase;
        // The time of the check is recorded in every row, including the one whose final state is
        // left alone.
        EXPECT_EQ(mn.nLastChecked, nNow) << c.pszCase;
        // Whatever the state, the status text stays the same.
        EXPECT_EQ(mn.GetStatus(), "ENABLED") << c.pszCase;
    }
}

// POS_ERROR serves as a marker here. The entry has a fresh ping and real collateral, so a Check
// that evaluates it must turn the marker into ENABLED, and a marker that survives shows that the
// evaluation was skipped.
TEST_F(MasternodeEntryTest, ChecksAreThrottledAndNeverWaitForTheChain)
{
    const TestMasternodeKeys keys(1);
    CMasternode mn = EntryOf(keys, AddCollateral(keys, 10));
    mn.Check();
    ASSERT_EQ(mn.activeState, CMasternode::ENABLED);

    // An unforced check runs again once 5 s have passed: 4 s is too early, 5 s is enough. Force
    // ignores the interval, even at 0 s.
    const struct {
        int64_t nLater;
        bool fForce;
        bool fEvaluated;
    } cases[] = {{0, false, false}, {4, false, false}, {5, false, true}, {0, true, true}};
    for (const auto& c : cases) {
        // Resetting the last check to nNow makes the elapsed time exactly nLater, whatever the row
        // before did.
        mn.nLastChecked = nNow;
        mn.activeState = CMasternode::POS_ERROR;
        SetMockedTime(nNow + c.nLater);
        mn.Check(c.fForce);
        EXPECT_EQ(mn.activeState, c.fEvaluated ? CMasternode::ENABLED : CMasternode::POS_ERROR)
            << c.nLater << " s later, force " << c.fForce;
    }

    // The collateral test needs cs_main: while another thread holds it the
    // state stays as it was.
    mn.activeState = CMasternode::POS_ERROR;
    {
        OtherThreadHoldsMain holder;
        // The check is forced so that the 5 s interval cannot be the reason for the unchanged
        // state; that leaves the lock held by the other thread.
        mn.Check(true);
        EXPECT_EQ(mn.activeState, CMasternode::POS_ERROR);
    }
    // The same forced call succeeds once the holder has gone out of scope, so a check that missed
    // cs_main can simply be repeated later.
    mn.Check(true);
    EXPECT_EQ(mn.activeState, CMasternode::ENABLED);
}

// nLastChecked and nStatusCode belong to the object and not to the entry's data. A copy starts
// them at 0 and 1, and an assignment leaves the target's own values (55 and 3) in place, while
// other members such as nReserved3 are taken over.
TEST_F(MasternodeEntryTest, CopiesAndAssignmentKeepTheirOwnBookkeeping)
{
    const TestMasternodeKeys keys(1);
    CMasternode mn = EntryOf(keys, AddCollateral(keys, 10));
    mn.nLastChecked = 77;
    mn.nStatusCode = 5;
    mn.nReserved3 = 9;
    const CMasternode copy(mn);
    EXPECT_EQ(copy.nLastChecked, 0);
    EXPECT_EQ(copy.nStatusCode, 1);
    EXPECT_EQ(copy.nReserved3, 9);

    CMasternode target;
    target.nLastChecked = 55;
    target.nStatusCode = 3;
    target = mn;
    EXPECT_EQ(target.vin, mn.vin);
    EXPECT_EQ(target.lastPing, mn.lastPing);
    EXPECT_EQ(target.nReserved3, 9);
    EXPECT_EQ(target.nLastChecked, 55);
    EXPECT_EQ(target.nStatusCode, 3);

    // The text comes from nStatusCode, not from activeState, which is why the states test sees
    // "ENABLED" throughout: the code there keeps its default of 1. The values 7 and -1 check that
    // codes on either side of the known range give "UNKNOWN".
    const struct {
        int nCode;
        const char* pszStatus;
    } statuses[] = {{0, "PRE_ENABLED"}, {4, "REMOVE"}, {6, "POSE_BAN"}, {7, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (const auto& s : statuses) {
        target.nStatusCode = s.nCode;
        EXPECT_EQ(target.GetStatus(), s.pszStatus);
    }
}

TEST_F(MasternodeEntryTest, BlockHashLookups)
{
    // Tip 40: a height asks for the block one below it.
    const struct {
        // Height 0 stands for the tip's height, so it answers like 40 with block 39, while a
        // negative height gives the tip itself, block 40. Height 42 would need block 41, beyond
        // the tip. Height 1 would need block 0, which is refused.
        int nHeight;
        bool fFound;
        int nBlock;
    } cases[] = {
        {41, true, 40}, {40, true, 39}, {0, true, 39}, {2, true, 1}, {-5, true, 40}, {42, false, 0}, {1, false, 0},
    };
    for (const auto& c : cases) {
        uint256 hash;
        EXPECT_EQ(GetBlockHash(hash, c.nHeight), c.fFound) << c.nHeight;
        if (c.fFound) {
            EXPECT_EQ(hash, chainActive[c.nBlock]->GetBlockHash()) << c.nHeight;
        }
    }

    // These three calls put heights 30, 20 and 41 into the cache before the chain changes. Without
    // them the checks after the fork would only exercise fresh lookups.
    uint256 hash;
    ASSERT_TRUE(GetBlockHash(hash, 30));
    ASSERT_TRUE(GetBlockHash(hash, 20));
    ASSERT_TRUE(GetBlockHash(hash, 41));
    const uint256 hash19 = chainActive[19]->GetBlockHash();

    // A reorganisation from height 25 on: heights asked before answer from
    // the new chain, those below the fork keep their hash, and a height now
    // beyond the shorter chain fails.
    SwitchToFork(25, 35, 0x30000000);
    // The fork replaces blocks 26 to 35. Height 30 needs block 29, which is new; height 20 needs
    // block 19, which is shared; height 41 needs block 40, which no longer exists although its
    // hash was cached.
    EXPECT_TRUE(GetBlockHash(hash, 30));
    EXPECT_EQ(hash, chainActive[29]->GetBlockHash());
    EXPECT_NE(hash, TestPoolChain::Tag(0x10000000u + 29));
    EXPECT_TRUE(GetBlockHash(hash, 20));
    EXPECT_EQ(hash, hash19);
    EXPECT_FALSE(GetBlockHash(hash, 41));

    // Without cs_main only answers known to be on the chain are given.
    {
        // Height 30 was asked again after the fork, so its cached hash is known to match the
        // present chain. Height 33 has no cached answer, and height 0 cannot be turned into a real
        // height without reading the tip.
        OtherThreadHoldsMain holder;
        EXPECT_TRUE(GetBlockHash(hash, 30));
        EXPECT_EQ(hash, chainActive[29]->GetBlockHash());
        EXPECT_FALSE(GetBlockHash(hash, 33)) << "never asked";
        EXPECT_FALSE(GetBlockHash(hash, 0)) << "needs the tip";
    }
    // This fork leaves block 27 in place and replaces block 29, so the cached answer for height 30
    // is out of date. With cs_main taken it cannot be looked up again, and the call has to fail
    // instead of returning the old hash.
    SwitchToFork(27, 36, 0x40000000);
    {
        OtherThreadHoldsMain holder;
        EXPECT_FALSE(GetBlockHash(hash, 30)) << "cached before the last reorganisation";
    }
    EXPECT_TRUE(GetBlockHash(hash, 30));
    EXPECT_EQ(hash, TestPoolChain::Tag(0x40000000 + 29));
}

TEST_F(MasternodeEntryTest, ScoresForABlock)
{
    // Reference values computed outside this code base: the distance between
    // the double SHA-256 of (block hash, collateral hash + index) and the
    // double SHA-256 of the block hash.
    const uint256 blockHash = HashFromHex("7c9e0a1b2c3d4e5f60718293a4b5c6d7e8f90112233445566778899aabbccdd0");
    // The index is added to the collateral hash as a 256-bit number before hashing. In the last
    // row the hash ends in ...1111 and the index is 7, so the sum ends in ...1118.
    const struct {
        const char* pszHash;
        uint32_t n;
        const char* pszScore;
    } cases[] = {
        // The sum wraps to zero.
        {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", 1,
         "c2be9723be4b25c1544d5e16b1ea8e41c890677af526f966bf6b1ee7f1551300"},
        // The carry crosses a word.
        {"00000000000000000000000000000000000000000000000000000000ffffffff", 1,
         "ba7b700f4c4a23961a146d239ac8d54fb513a3f62447cad2aa458b001a6c79be"},
        {"1111111111111111111111111111111111111111111111111111111111111111", 7,
         "10c8b2fcb47ff958564846709ae68b14cb63b4764262094e1e5c5230dfbdc7fe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MasternodeScore(blockHash, COutPoint(HashFromHex(c.pszHash), c.n)).GetHex(), c.pszScore);

    // An entry's score is that of the block one below the height; entries
    // differing only in the output index score differently.
    const TestMasternodeKeys keys(1);
    const CTxIn vin = AddCollateral(keys, 10);
    CMasternode mn0 = EntryOf(keys, vin);
    CMasternode mn1 = EntryOf(keys, CTxIn(COutPoint(vin.prevout.hash, 1)));
    const uint256 score0 = mn0.CalculateScore(1, 30);
    EXPECT_EQ(score0, MasternodeScore(chainActive[29]->GetBlockHash(), vin.prevout));
    EXPECT_NE(score0, mn1.CalculateScore(1, 30));

    // Height 45 needs block 44, but the tip is 40. The failure is reported as a zero score plus a
    // log line, so a caller sees no separate error value.
    WithMasternodeLog([&] { EXPECT_EQ(mn0.CalculateScore(1, 45), uint256()); });
    EXPECT_TRUE(LogHas("CalculateScore ERROR - nHeight 45 - Returned 0\n"));
}

TEST(MasternodePing, HashSignedTextAndWireForm)
{
    const uint256 txid = HashFromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    const uint256 blockHash = HashFromHex("abababababababababababababababababababababababababababababababab");
    CMasternodePing mnp;
    mnp.vin = CTxIn(COutPoint(txid, 3));
    mnp.blockHash = blockHash;
    mnp.sigTime = 1700000000;
    mnp.vchSig.assign(65, 0x1b);

    // The signed text is the input's printed form, the block hash in hex and the time in decimal,
    // joined without separators. Any change to how an input prints would therefore invalidate
    // existing signatures.
    EXPECT_EQ(mnp.GetSignedText(), "CTxIn(COutPoint(" + txid.ToString() + ", 3), scriptSig=)" +
                                       blockHash.ToString() + "1700000000");
    CMasternodePing negative = mnp;
    negative.sigTime = -5;
    // The last 66 characters are the 64 hex digits of the block hash and the two characters of
    // "-5"; a negative time keeps its sign.
    EXPECT_EQ(negative.GetSignedText().substr(negative.GetSignedText().size() - 66), blockHash.ToString() + "-5");

    // The hash covers the input and the time, laid out as on the wire.
    Bytes vchHashed(txid.begin(), txid.end());
    // After the txid come the output index 3 in four bytes, a zero script length, the sequence
    // 0xffffffff and the time in eight bytes. The time is little-endian: 00 f1 53 65 is
    // 0x6553f100, or 1700000000.
    const Bytes vchRest = {3, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0x00, 0xf1, 0x53, 0x65, 0, 0, 0, 0};
    vchHashed.insert(vchHashed.end(), vchRest.begin(), vchRest.end());
    EXPECT_EQ(mnp.GetHash(), DoubleSha256(vchHashed.begin(), vchHashed.end()));

    const Bytes vch = WireForm(mnp);
    // The input takes 32 + 4 + 1 + 4 = 41 bytes, so the block hash fills bytes 41 to 72, the time
    // 73 to 80, and byte 81 is the signature's length.
    ASSERT_EQ(vch.size(), 32u + 4 + 1 + 4 + 32 + 8 + 1 + 65);
    EXPECT_EQ(Bytes(vch.begin() + 41, vch.begin() + 73), Bytes(blockHash.begin(), blockHash.end()));
    EXPECT_EQ(vch[81], 65);

    // Neither the block hash nor the signature enters the hash; equality
    // looks at the input and block hash only.
    CMasternodePing other = mnp;
    other.blockHash = txid;
    other.vchSig.clear();
    EXPECT_EQ(other.GetHash(), mnp.GetHash());
    EXPECT_NE(other, mnp);
    other = mnp;
    other.sigTime++;
    other.vchSig.clear();
    EXPECT_NE(other.GetHash(), mnp.GetHash());
    EXPECT_EQ(other, mnp);
    // Equality covers the whole input, not just the output it spends: a different scriptSig or
    // sequence number is enough to make two pings unequal.
    for (int i = 0; i < 2; i++) {
        other = mnp;
        if (i == 0) other.vin.scriptSig = CScript() << OP_1;
        if (i == 1) other.vin.nSequence = 7;
        EXPECT_NE(other, mnp) << i;
    }
    EXPECT_TRUE(CMasternodePing().IsEmpty());
    EXPECT_FALSE(mnp.IsEmpty());
}

TEST(MasternodeBroadcast, HashSignedTextAndWireForm)
{
    const TestMasternodeKeys keys(1);
    CMasternodeBroadcast mnb(CService("8.8.8.8:51478"), CTxIn(COutPoint(HashFromHex("aa"), 0)), keys.pubKeyCollateral,
                             keys.pubKeyMasternode, 70950);
    mnb.sigTime = 1700000000;
    mnb.vchSig.assign(65, 0x1c);
    // The keys enter the signed text as their raw bytes, not as hex, so the text is not printable
    // and may contain zero bytes.
    const std::string strCollateral(keys.pubKeyCollateral.begin(), keys.pubKeyCollateral.end());
    const std::string strMasternode(keys.pubKeyMasternode.begin(), keys.pubKeyMasternode.end());
    EXPECT_EQ(mnb.GetSignedText(), "8.8.8.8:51478" "1700000000" + strCollateral + strMasternode + "70950");
    // An unset key has no bytes and adds nothing to the text, not even a length.
    CMasternodeBroadcast noKeys = mnb;
    noKeys.pubKeyCollateralAddress = CPubKey();
    noKeys.pubKeyMasternode = CPubKey();
    EXPECT_EQ(noKeys.GetSignedText(), "8.8.8.8:51478" "1700000000" "70950");

    // The hash: the time, then the collateral key with its length.
    Bytes vchHashed = {0x00, 0xf1, 0x53, 0x65, 0, 0, 0, 0, 33};
    vchHashed.insert(vchHashed.end(), keys.pubKeyCollateral.begin(), keys.pubKeyCollateral.end());
    EXPECT_EQ(mnb.GetHash(), DoubleSha256(vchHashed.begin(), vchHashed.end()));
    // Two announcements with the same time and collateral key share one hash even if the address,
    // masternode key and signature differ. Code that looks up announcements by hash cannot tell
    // such variants apart.
    CMasternodeBroadcast other = mnb;
    other.vchSig.clear();
    other.addr = CService("9.9.9.9:1");
    other.pubKeyMasternode = keys.pubKeyCollateral;
    EXPECT_EQ(other.GetHash(), mnb.GetHash());
    other.sigTime++;
    EXPECT_NE(other.GetHash(), mnb.GetHash());

    // The wire form carries no state: a received one is ENABLED with the
    // other entry members at their defaults.
    mnb.activeState = CMasternode::EXPIRED;
    mnb.fSkipCollateralCheck = true;
    mnb.nReserved1 = 12;
    mnb.nReserved2 = 13;
    // The size checked below is 295 bytes: input 41, address and port 18, two keys of 34 with
    // their lengths, signature 66, time 8, version 4, ping 82 and a last 8 for nReserved1. The
    // empty ping is 41 + 32 + 8 + 1.
    const Bytes vch = WireForm(mnb);
    // The empty ping: its input, block hash, time and an empty signature.
    EXPECT_EQ(vch.size(), 41u + 18 + 34 + 34 + 66 + 8 + 4 + 82 + 8);
    CDataStream ss(vch, SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    CMasternodeBroadcast received;
    ss >> received;
    EXPECT_EQ(received.activeState, CMasternode::ENABLED);
    EXPECT_FALSE(received.fSkipCollateralCheck);
    // nReserved1 is the exception among the members set above: it travels with the announcement,
    // while nReserved2 comes back as 0.
    EXPECT_EQ(received.nReserved1, 12);
    EXPECT_EQ(received.nReserved2, 0);
    EXPECT_EQ(received.GetHash(), mnb.GetHash());
    EXPECT_EQ(received.addr, mnb.addr);
}

// The members get values unlike their defaults, so one that was not written or read would show up
// when the loaded entry is written again and the bytes are compared.
TEST_F(MasternodeEntryTest, StoredFormKeepsEveryStoredMember)
{
    const TestMasternodeKeys keys(1);
    CMasternode mn = EntryOf(keys, AddCollateral(keys, 10));
    mn.activeState = CMasternode::EXPIRED;
    mn.nCachedCollateralAge = 31;
    mn.nCachedCollateralAgeHeight = 32;
    mn.fSkipCollateralCheck = true;
    mn.fReserved = false;
    mn.nReserved1 = -1;
    mn.nReserved2 = 2;
    mn.nReserved3 = 3;
    mn.nLastChecked = 99;

    Bytes vch = WireForm(mn, SERTYPE_DISK);
    CDataStream ss(vch, SERTYPE_DISK, NODE_PROTOCOL_VERSION);
    CMasternode loaded;
    ss >> loaded;
    EXPECT_TRUE(ss.empty());
    EXPECT_EQ(WireForm(loaded, SERTYPE_DISK), vch);
    // The time of the last check is not stored: 99 was set, 0 comes back. An entry just loaded is
    // therefore not held back by the check interval.
    EXPECT_EQ(loaded.nLastChecked, 0);
    EXPECT_EQ(loaded.nStatusCode, 1);
    EXPECT_TRUE(loaded.fSkipCollateralCheck);

    // Any non-zero byte reads as true; the flag then skips the collateral
    // test (the collateral here does not exist).
    const size_t nFlag = vch.size() - 4 - 4 - 8 - 1 - 1;
    vch[nFlag] = 2;
    CDataStream ss2(vch, SERTYPE_DISK, NODE_PROTOCOL_VERSION);
    ss2 >> loaded;
    EXPECT_TRUE(loaded.fSkipCollateralCheck);
    loaded.vin = CTxIn(COutPoint(TestPoolChain::Tag(999), 0));
    loaded.activeState = CMasternode::EXPIRED;
    // The fresh ping lifts the entry out of EXPIRED. Without the flag, the missing collateral
    // would make it VIN_SPENT instead.
    loaded.Check(true);
    EXPECT_EQ(loaded.activeState, CMasternode::ENABLED);

    // The stored age grows with the chain; a damaged file's extremes are held
    // at the int bounds instead of overflowing.
    const int h = chainActive.Height();
    // The age is the stored age plus the blocks added since the stored height: 31 + (40 - 35) =
    // 36. In the second row 40 - nMin alone exceeds an int, so the sum needs a wider type before
    // it is clamped. The last row adds 0 and reaches nMax exactly.
    const int nMin = std::numeric_limits<int>::min(), nMax = std::numeric_limits<int>::max();
    struct {
        int nAge, nAgeHeight, nExpected;
    } rows[] = {{31, h - 5, 36}, {nMax, nMin, nMax}, {nMin, nMax, nMin}, {nMax, h, nMax}};
    for (const auto& row : rows) {
        loaded.nCachedCollateralAge = row.nAge;
        loaded.nCachedCollateralAgeHeight = row.nAgeHeight;
        EXPECT_EQ(loaded.GetCollateralAge(), row.nExpected) << row.nAge << " at " << row.nAgeHeight;
    }
}

namespace {

// A wallet that holds one collateral.
class TestCollateralWallet : public CCollateralWallet
{
public:
    // The test must set this before the wallet is asked, because requests are matched against it.
    CTxIn vin;
    TestMasternodeKeys keys{4};
    bool GetMasternodeVinAndKeys(CTxIn& vinRet, CPubKey& pubKeyRet, CKey& keyRet, const std::string& strTxHash,
                                 const std::string& strOutputIndex) override
    {
        // The request is compared as text, so the index must be in plain decimal: "0" matches,
        // "00" does not. On a mismatch the output parameters are left untouched.
        if (strTxHash != vin.prevout.hash.ToString() || strOutputIndex != std::to_string(vin.prevout.n)) return false;
        vinRet = vin;
        pubKeyRet = keys.pubKeyCollateral;
        keyRet = keys.keyCollateral;
        return true;
    }
};

} // namespace

TEST_F(MasternodeEntryTest, CreatingAnnouncements)
{
    TestCollateralWallet wallet;
    wallet.vin = AddCollateral(wallet.keys, 10);
    const std::string strTxHash = wallet.vin.prevout.hash.ToString();
    CGorvaneSecret secret;
    secret.SetKey(wallet.keys.keyMasternode);
    const std::string strKey = secret.ToString().c_str();

    CMasternodeBroadcast mnb;
    std::string strError;
    // Each row breaks one thing and leaves the other inputs valid, so the expected error can only
    // come from that step. The wallet's absence and a request for an output it does not hold give
    // the same kind of message.
    const struct {
        const char* pszCase;
        std::string strKey;
        std::string strIndex;
        bool fWallet;
        std::string strError;
    } failures[] = {
        {"undecodable key", "9notakey" + strKey.substr(8), "0", true, "Invalid masternode key"},
        {"no wallet", strKey, "0", false, "Could not allocate txin " + strTxHash + ":0 for masternode 8.8.8.8:51478"},
        {"other output", strKey, "1", true, "Could not allocate txin " + strTxHash + ":1 for masternode 8.8.8.8:51478"},
    };
    for (const auto& c : failures) {
        RegisterCollateralWallet(c.fWallet ? &wallet : nullptr);
        WithMasternodeLog([&] {
            EXPECT_FALSE(
                CMasternodeBroadcast::Create("8.8.8.8:51478", c.strKey, strTxHash, c.strIndex, strError, mnb, true))
                << c.pszCase;
        });
        EXPECT_EQ(strError, c.strError) << c.pszCase;
        EXPECT_TRUE(LogHas("CMasternodeBroadcast::Create -- " + c.strError + "\n")) << c.pszCase;
    }
    // The undecodable key keeps everything after the first eight characters of the real one, so
    // this one search covers the keys of all three failed attempts.
    EXPECT_FALSE(dataDir.ReadDebugLog().find(strKey.substr(8)) != std::string::npos) << "the key was logged";

    RegisterCollateralWallet(&wallet);
    ASSERT_TRUE(CMasternodeBroadcast::Create("8.8.8.8:51478", strKey, strTxHash, "0", strError, mnb, true));
    EXPECT_EQ(mnb.vin, wallet.vin);
    EXPECT_EQ(mnb.protocolVersion, 70950);
    EXPECT_EQ(mnb.sigTime, nNow);
    // The ping refers to the block 12 below the tip: 40 - 12 = 28.
    EXPECT_EQ(mnb.lastPing.blockHash, chainActive[28]->GetBlockHash());
    // Two different keys sign: the collateral key signs the announcement, the masternode key signs
    // the ping inside it.
    EXPECT_TRUE(masternodeSigner.VerifyMessage(wallet.keys.pubKeyCollateral, mnb.vchSig, mnb.GetSignedText(), strError));
    EXPECT_TRUE(masternodeSigner.VerifyMessage(wallet.keys.pubKeyMasternode, mnb.lastPing.vchSig,
                                               mnb.lastPing.GetSignedText(), strError));

    // Not offline, the chain must be recent.
    SetMockedTime(nNow + 3 * 3600);
    // The wallet is still registered and the other arguments have just succeeded, so the refusal
    // comes from the sync test that the last argument no longer skips.
    EXPECT_FALSE(CMasternodeBroadcast::Create("8.8.8.8:51478", strKey, strTxHash, "0", strError, mnb, false));
    EXPECT_EQ(strError, "Sync in progress. Must wait until sync is complete to start Masternode");
    // The wallet is a local object, so it must be unregistered before the test ends. The call
    // below takes its keys directly and needs no wallet.
    RegisterCollateralWallet(nullptr);

    // A chain of fewer than 13 blocks has no block 12 below the tip: the
    // ping, and with it the announcement, fails cleanly.
    chainActive.SetTip(chainActive[11]);
    // With the tip at 11 the ping would need block -1; a tip of 12 would be the lowest that works,
    // using block 0.
    EXPECT_FALSE(CMasternodeBroadcast::Create(wallet.vin, CService("8.8.8.8:51478"), wallet.keys.keyCollateral,
                                              wallet.keys.pubKeyCollateral, wallet.keys.keyMasternode,
                                              wallet.keys.pubKeyMasternode, strError, mnb));
    EXPECT_EQ(strError, "Failed to sign ping, masternode=" + strTxHash);
    // A failed call hands back an empty announcement, not a partly filled one that could be sent
    // by mistake.
    EXPECT_TRUE(mnb.vin.prevout.IsNull());
}
