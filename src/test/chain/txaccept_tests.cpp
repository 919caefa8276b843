// Memory-pool acceptance: every refusal with its record, the fee, priority,
// rate-limit and absurd-fee boundaries, the inputs-only form, the minimum
// relay fee and the confirmation counts through the pool and the locks.
#include "chain/txaccept.h"

#include "chain/masternodeinterface.h"
#include "chain/txmempool.h"
#include "chain/validationinterface.h"
#include "consensus/chainparams.h"
#include "consensus/validationstate.h"
#include "script/interpreter.h"
#include "test/util/block_fixtures.h"
#include "test/util/chainstate_setup.h"
#include "test/util/pool_setup.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The free-transaction limiters live for the whole process: every test
// starts far later than the last, so that their counts have decayed to 0.
int64_t NextMockTimeBase()
{
    // The base moves before it is returned, so the first test runs at 1,800,000,000 and each later
    // one 100,000,000 seconds on. At a decay of 599/600 a second nothing measurable is left of an
    // earlier count.
    static int64_t nBase = 1700000000;
    nBase += 100000000;
    return nBase;
}

// Keeps the hashes of transactions announced without a block, which is how a pool acceptance shows
// itself. Repeats are kept too, so comparing the whole vector also proves that a transaction was
// announced once.
class CountingListener : public CValidationInterface
{
public:
    std::vector<uint256> vSeen;
    void OnTransaction(const CTransaction& tx, const CBlock* pblock) override
    {
        if (!pblock) vSeen.push_back(tx.GetHash());
    }
};

// Instant locks as the masternode layer would report them: the outpoints
// locked to a transaction, and the transactions whose lock is complete.
class CTestInstantLocks : public CMasternodeInterface
{
public:
    // Filled by the tests directly. An entry becomes a conflict when a transaction other than the
    // one it names spends the outpoint.
    std::map<COutPoint, uint256> mapLocked;
    std::set<uint256> setComplete;

    // Stops at the first input locked to another transaction and writes hashLockOut just in that
    // case; on false the caller's value is left as it was.
    bool FindLockConflict(const CTransaction& tx, uint256& hashLockOut) override
    {
        for (const CTxIn& txin : tx.vin) {
            const auto it = mapLocked.find(txin.prevout);
            // A lock held by the transaction itself is no conflict, which
            // AlreadyInPoolAndOwnLockPass depends on.
            if (it != mapLocked.end() && it->second != tx.GetHash()) {
                hashLockOut = it->second;
                return true;
            }
        }
        return false;
    }
    // Independent of mapLocked: a test can complete a lock for a txid that has no locked outpoint,
    // and the reverse.
    bool HasCompleteLock(const uint256& txid) override { return setComplete.count(txid) > 0; }
};

// What one acceptance call left behind: its return value, the missing-inputs flag and the
// validation state. A refusal may leave the state valid, so fAccepted and state have to be checked
// separately.
struct Outcome {
    bool fAccepted;
    bool fMissing;
    CValidationState state;
};

class AcceptTest : public ChainStateTest
{
protected:
    // Must stay declared above chain, whose initializer reads it; members are initialized in the
    // order of declaration.
    const int nTipHeight = 300;
    TestPoolChain chain{nTipHeight};
    // googletest builds a new fixture for each test, so each test draws its own time base here.
    const int64_t nNow = NextMockTimeBase();

    CTestInstantLocks locks;

    AcceptTest()
    {
        SetMockedTime(nNow);
        // The registered pointer refers to a member of this fixture, so it must not outlive the
        // test.
        RegisterMasternodeInterface(&locks);
    }
    ~AcceptTest() override
    {
        // The destructor body runs before the members are destroyed, so the interface is
        // unregistered while locks still exists. The mocked time is then reset for whatever test
        // follows.
        RegisterMasternodeInterface(nullptr);
        SetMockedTime(0);
    }

    Outcome Accept(const CTransaction& tx, bool fLimitFree = true, bool fRejectInsaneFee = false,
                   bool ignoreFees = false)
    {
        Outcome out;
        // Starts as true so that a test expecting false proves that the call wrote the flag, even
        // for a refusal as early as that of a coinbase.
        out.fMissing = true;
        LOCK(cs_main);
        out.fAccepted =
            AcceptToMemoryPool(mempool, out.state, tx, fLimitFree, &out.fMissing, fRejectInsaneFee, ignoreFees);
        return out;
    }

    // The same wrapper around AcceptableInputs, with the flag preset in the same way. The
    // absurd-fee argument is left at its default.
    Outcome TestInputs(const CTransaction& tx, bool fLimitFree = true)
    {
        Outcome out;
        out.fMissing = true;
        LOCK(cs_main);
        out.fAccepted = AcceptableInputs(mempool, out.state, tx, fLimitFree, &out.fMissing);
        return out;
    }

    // An old coin of 10 coins: high priority.
    COutPoint OldCoin(CAmount nValue = 10 * COIN) { return COutPoint(chain.AddCoins(nValue, 10), 0); }

    // A spend of prevout (of nValueIn) paying fee(size) with one output, for
    // a size at which the signed transaction has exactly that size; the
    // lock time (a past height) varies the signature until one fits.
    CTransaction SpendPaying(const COutPoint& prevout, CAmount nValueIn, const std::function<CAmount(size_t)>& fee)
    {
        // The fee depends on the size, and the size on the signature, which depends on the outputs
        // and so on the fee. The loop breaks this circle by guessing a size, signing, and keeping
        // the result if the guess was right; at most 100 * 5 transactions are signed.
        for (uint32_t nLockTime = 0; nLockTime < 100; nLockTime++) {
            for (size_t nSize = 189; nSize <= 193; nSize++) {
                CMutableTransaction mtx;
                mtx.vin.emplace_back(prevout);
                // The amount takes 8 bytes whatever its value, so changing the fee moves the size
                // just through the new signature.
                mtx.vout.emplace_back(nValueIn - fee(nSize), chain.scriptKey);
                mtx.nLockTime = nLockTime;
                const CTransaction tx = chain.Sign(mtx, chain.key);
                if (::GetSerializeSize(tx, SERTYPE_NETWORK, 0) == nSize) return tx;
            }
        }
        // ADD_FAILURE marks the test as failed but does not stop it; the caller goes on with an
        // empty transaction.
        ADD_FAILURE() << "no size fits";
        return CTransaction();
    }
};

// A transaction with nMultisig bare 1-of-1 multisig outputs (20 legacy
// sig-ops each) and nKeyHash pay-to-key-hash outputs (1 each).
CTransaction SigOpsTx(const TestPoolChain& chain, const COutPoint& prevout, int nMultisig, int nKeyHash)
{
    // What the outputs don't use is the fee, so prevout must hold more than 10,000 base units for
    // each output. The sig-op total is 20 * nMultisig + nKeyHash: 400 and 1 give 8,001, 399 and 20
    // give 8,000.
    CMutableTransaction mtx;
    mtx.vin.emplace_back(prevout);
    const CScript multisig = CScript() << OP_1 << PubKeyBytes(chain.key.GetPubKey()) << OP_1 << OP_CHECKMULTISIG;
    for (int i = 0; i < nMultisig; i++)
        mtx.vout.emplace_back(10000, multisig);
    for (int i = 0; i < nKeyHash; i++)
        mtx.vout.emplace_back(10000, chain.scriptKey);
    return chain.Sign(mtx, chain.key);
}

TEST_F(AcceptTest, AcceptedTransactionEntersPoolAndIsAnnounced)
{
    CountingListener listener;
    AttachValidationListener(&listener);
    const COutPoint coin(chain.AddCoins(10 * COIN, 100), 0);
    const CTransaction tx = chain.Spend({coin}, 10 * COIN - 20000);
    const Outcome out = Accept(tx);
    // Detached before the first ASSERT, which returns from the test when it fails and would leave
    // a pointer to the dead local listener registered.
    DetachValidationListener(&listener);

    ASSERT_TRUE(out.fAccepted);
    EXPECT_FALSE(out.fMissing);
    EXPECT_EQ(listener.vSeen, std::vector<uint256>{tx.GetHash()});
    {
        // Released before the next Accept, which takes cs_main first.
        LOCK(mempool.cs);
        // The reference points into the pool's map, so it is used just while mempool.cs is held. A
        // missing transaction makes at() throw, which also fails the test.
        const CTxPoolEntry& entry = mempool.mapTx.at(tx.GetHash());
        EXPECT_EQ(entry.GetFeePaid(), 20000);
        EXPECT_EQ(entry.GetEntryHeight(), static_cast<unsigned int>(nTipHeight));
        EXPECT_EQ(entry.GetEntryTime(), nNow);
        // Value times age over size: the coin is from height 100 and the entry from height 300, so
        // its 10 coins count 200 times. The divisor is the entry's priority size, not the
        // serialized size.
        EXPECT_DOUBLE_EQ(entry.GetEntryPriority(), 10.0 * COIN * (nTipHeight - 100) / entry.GetPrioritySize());
    }

    // A child of the pool transaction finds its input through the pool.
    const CTransaction child = chain.Spend({COutPoint(tx.GetHash(), 0)}, 10 * COIN - 40000);
    // The parent's output holds 10 * COIN - 20000 and the child pays out 10 * COIN - 40000, so the
    // child's own fee is 20,000.
    EXPECT_TRUE(Accept(child).fAccepted);
}

// Every refusal: accepted or not, the record (reason, code, score) or none,
// and the missing-inputs flag.
TEST_F(AcceptTest, RefusalsAndTheirRecords)
{
    // One refusal. The transaction comes from a function, called in the loop below, because
    // several cases change the coins or the locks while building it. With an empty strReason the
    // code and score are not looked at.
    struct Case {
        const char* pszName;
        std::function<CTransaction()> make;
        std::string strReason; // empty: nothing recorded
        unsigned char nCode;
        int nScore;
        bool fMissing = false;
        bool fLimitFree = true;
    };
    // This coin is spent in the pool before the cases run, so that the double-spend case has
    // something to collide with.
    const COutPoint pooled = OldCoin();
    ASSERT_TRUE(Accept(chain.Spend({pooled}, 9 * COIN)).fAccepted);

    std::vector<Case> cases = {
        {"coinbase", [] { return MakeCoinbase(1); }, "coinbase", REJECT_INVALID, 100},
        {"coinstake",
         [&] {
             CMutableTransaction mtx;
             mtx.vin.emplace_back(OldCoin());
             mtx.vout.resize(2);
             // An empty first output behind a real input gives the shape of a coinstake. The
             // outputs also exceed the 10-coin input, yet the recorded reason is the coinstake
             // one.
             mtx.vout[0].SetEmpty();
             mtx.vout[1] = CTxOut(11 * COIN, chain.scriptKey);
             return chain.Sign(mtx, chain.key);
         },
         "coinstake", REJECT_INVALID, 100},
        {"no outputs",
         [&] {
             CMutableTransaction mtx;
             mtx.vin.emplace_back(OldCoin());
             return CTransaction(mtx);
         },
         "bad-txns-vout-empty", REJECT_INVALID, 10},
        {"version 2",
         [&] {
             CMutableTransaction mtx(chain.Spend({OldCoin()}, 9 * COIN));
             // The signature covers the version, so the transaction has to be signed again after
             // the change.
             mtx.nVersion = 2;
             return chain.Sign(mtx, chain.key);
         },
         "version", REJECT_NONSTANDARD, 0},
        {"dust output", [&] { return chain.Spend({OldCoin()}, 100); }, "dust", REJECT_NONSTANDARD, 0},
        {"non-standard input",
         [&] {
             CMutableTransaction mtx;
             // The coin's script is a bare OP_1, which needs no signature and matches no standard
             // template. The spend is refused for the kind of coin and leaves no record, just a
             // log line.
             mtx.vin.emplace_back(chain.AddCoins(COIN, 10, 1, CScript() << OP_1), 0);
             mtx.vout.emplace_back(COIN - 100000, chain.scriptKey);
             return CTransaction(mtx);
         },
         "", 0, 0},
        {"instant-lock conflict",
         [&] {
             const COutPoint coin = OldCoin();
             // The lock names a transaction other than the one returned here, so FindLockConflict
             // reports it. The entry stays in the map but harms no later case, as each of those
             // spends another coin.
             locks.mapLocked[coin] = TestPoolChain::Tag(424242);
             return chain.Spend({coin}, 9 * COIN);
         },
         "tx-lock-conflict", REJECT_INVALID, 0},
        {"double spend of a pool transaction", [&] { return chain.Spend({pooled}, 8 * COIN); }, "", 0, 0},
        {"spent output",
         [&] {
             const uint256 txid = chain.AddCoins(COIN, 10, 2);
             // The txid stays known and just its output 0 is emptied. That gives the recorded
             // spent refusal with fMissing false, while the unknown txid of the next case sets the
             // flag and records nothing.
             chain.tip->ModifyCoins(txid)->vout[0].SetNull();
             return chain.Spend({COutPoint(txid, 0)}, COIN / 2);
         },
         "bad-txns-inputs-spent", REJECT_DUPLICATE, 0},
        {"missing input", [&] { return chain.Spend({COutPoint(TestPoolChain::Tag(777), 0)}, COIN); }, "", 0, 0, true},
        {"already in the chain",
         [&] {
             const CTransaction tx = chain.Spend({OldCoin()}, 9 * COIN);
             // Enters the transaction's own outputs as coins at height 200 while its input is
             // still unspent, so it is recognised by its outputs and not by a spent input.
             chain.tip->ModifyCoins(tx.GetHash())->FromTx(tx, 200);
             return tx;
         },
         "", 0, 0},
        {"8001 sig-ops", [&] { return SigOpsTx(chain, OldCoin(100 * COIN), 400, 1); }, "bad-txns-too-many-sigops",
         REJECT_NONSTANDARD, 0},
        {"large and cheap",
         [&] {
             // 1450 outputs: about 49,500 bytes, beyond the free area.
             CMutableTransaction mtx;
             mtx.vin.emplace_back(OldCoin(100 * COIN));
             for (int i = 0; i < 1450; i++)
                 mtx.vout.emplace_back(10000, chain.scriptKey);
             // The last output takes all but 1,000 base units, which become the fee. The minimum
             // for about 49,500 bytes at 10,000 per 1,000 bytes is near 495,000.
             mtx.vout.emplace_back(100 * COIN - 1450 * 10000 - 1000, chain.scriptKey);
             return chain.Sign(mtx, chain.key);
         },
         "insufficient fee", REJECT_INSUFFICIENTFEE, 0},
        {"free and young",
         [&] { return chain.Spend({COutPoint(chain.AddCoins(COIN, nTipHeight), 0)}, COIN); }, "insufficient priority",
         REJECT_INSUFFICIENTFEE, 0, false, false},
        {"wrong signer",
         [&] {
             CMutableTransaction mtx;
             mtx.vin.emplace_back(OldCoin());
             mtx.vout.emplace_back(9 * COIN, chain.scriptKey);
             // Key 8 does not own the coin, so the script fails under the mandatory flags as well,
             // which costs the full score of 100. The undefined hash type in the next case breaks
             // just a policy flag and scores 0.
             return chain.Sign(mtx, FixedKey(8));
         },
         "mandatory-script-verify-flag-failed", REJECT_INVALID, 100},
        {"undefined hash type",
         [&] {
             CMutableTransaction mtx;
             mtx.vin.emplace_back(OldCoin());
             mtx.vout.emplace_back(9 * COIN, chain.scriptKey);
             return chain.Sign(mtx, chain.key, 5);
         },
         "non-mandatory-script-verify-flag", REJECT_NONSTANDARD, 0},
    };
    for (const Case& c : cases) {
        const CTransaction tx = c.make();
        const Outcome out = Accept(tx, c.fLimitFree);
        EXPECT_FALSE(out.fAccepted) << c.pszName;
        EXPECT_FALSE(mempool.HasTx(tx.GetHash())) << c.pszName;
        EXPECT_EQ(out.fMissing, c.fMissing) << c.pszName;
        int nScore = -1;
        // A refusal without a record must leave the state valid. The remaining checks are skipped
        // because there is no reason, code or score to compare.
        if (c.strReason.empty()) {
            EXPECT_TRUE(out.state.IsValid()) << c.pszName << ": " << out.state.GetRejectReason();
            continue;
        }
        ASSERT_TRUE(out.state.IsInvalidWithScore(nScore)) << c.pszName;
        // Compares the beginning alone, so a reason that carries further detail after the expected
        // text still matches.
        EXPECT_EQ(out.state.GetRejectReason().substr(0, c.strReason.size()), c.strReason) << c.pszName;
        EXPECT_EQ(out.state.GetRejectCode(), c.nCode) << c.pszName;
        EXPECT_EQ(nScore, c.nScore) << c.pszName;
    }
    // The log texts are matched to the character, and their punctuation varies between refusals:
    // some have one colon, some two, some a space before it. Tidying up a message breaks these
    // lines.
    EXPECT_TRUE(LogHas("ERROR: AcceptToMemoryPool: : coinbase as individual tx\n"));
    EXPECT_TRUE(LogHas("ERROR: AcceptToMemoryPool: coinstake as individual tx\n"));
    EXPECT_TRUE(LogHas("ERROR: AcceptToMemoryPool : nonstandard transaction: version\n"));
    EXPECT_TRUE(LogHas("ERROR: AcceptToMemoryPool: : nonstandard transaction input\n"));
    EXPECT_TRUE(LogHas("ERROR: AcceptToMemoryPool : conflicts with existing transaction lock: " +
                       TestPoolChain::Tag(424242).ToString() + "\n"));
    EXPECT_TRUE(LogHas("ERROR: AcceptToMemoryPool : inputs already spent\n"));
    EXPECT_TRUE(LogHas("> 8000\n"));
    EXPECT_TRUE(LogHas("ERROR: AcceptToMemoryPool: : ConnectInputs failed "));
}

TEST_F(AcceptTest, AlreadyInPoolAndOwnLockPass)
{
    const COutPoint coin = OldCoin();
    const CTransaction tx = chain.Spend({coin}, 9 * COIN);
    // The lock names the very transaction that spends the coin, so the first Accept passes. The
    // second is refused as already pooled and records nothing.
    locks.mapLocked[coin] = tx.GetHash();
    ASSERT_TRUE(Accept(tx).fAccepted);
    const Outcome again = Accept(tx);
    EXPECT_FALSE(again.fAccepted);
    EXPECT_TRUE(again.state.IsValid());
}

TEST_F(AcceptTest, SigOpLimitIsInclusive)
{
    // 399 * 20 + 20 = 8,000, exactly the limit; the case with 8,001 is in RefusalsAndTheirRecords.
    EXPECT_TRUE(Accept(SigOpsTx(chain, OldCoin(100 * COIN), 399, 20)).fAccepted);
}

TEST_F(AcceptTest, PriorityThresholdIsStrict)
{
    // One input and output paying to a key hash: 44 bytes count for
    // priority, and the coin is 100 blocks old at the next block, so that
    // 253,440,000 base units give exactly 576,000,000.
    const CAmount nValue = 253440000;
    // Height 201 is 100 blocks below the next block, 301. 253,440,000 * 100 / 44 = 576,000,000,
    // and one base unit more adds about 2.3, enough to pass.
    const COutPoint exact(chain.AddCoins(nValue, nTipHeight + 1 - 100), 0);
    const COutPoint above(chain.AddCoins(nValue + 1, nTipHeight + 1 - 100), 0);
    // Both spends pay out their whole input, so the fee is 0 and priority has to decide.
    const CTransaction txExact = chain.Spend({exact}, nValue);
    const CTransaction txAbove = chain.Spend({above}, nValue + 1);
    {
        CTxPoolEntry entry(txExact, 0, 0, 0, 0);
        // Guards the arithmetic above: if the size that counts for priority were no longer 44, the
        // values would miss the boundary without anyone noticing. The entry is built just to get
        // its serialized size.
        ASSERT_EQ(txExact.GetModifiedSize(static_cast<unsigned int>(entry.GetSerializedSize())), 44u);
    }
    // fLimitFree is false, so the rate limiter can't be the cause of a refusal.
    const Outcome outExact = Accept(txExact, false);
    EXPECT_FALSE(outExact.fAccepted);
    EXPECT_EQ(outExact.state.GetRejectReason(), "insufficient priority");
    EXPECT_TRUE(Accept(txAbove, false).fAccepted);

    // Without the priority rule the low-priority transaction goes too; and
    // ignoring fees skips it whatever the option says.
    const CTransaction txYoung = chain.Spend({COutPoint(chain.AddCoins(COIN, nTipHeight), 0)}, COIN);
    EXPECT_TRUE(Accept(txYoung, false, false, true).fAccepted);
    mapOptions["-relaypriority"] = "0";
    const CTransaction txYoung2 = chain.Spend({COutPoint(chain.AddCoins(COIN, nTipHeight), 0)}, COIN);
    EXPECT_TRUE(Accept(txYoung2, false).fAccepted);
}

TEST_F(AcceptTest, MinimumRelayFeeAndPrioritisation)
{
    const CTransaction tx = chain.Spend({OldCoin()}, 9 * COIN);
    // The free area ends just below 49,000 bytes. From there the whole size is charged, not the
    // excess: 49,000 bytes at 10,000 per 1,000 make 490,000.
    EXPECT_EQ(ComputeMinRelayFee(tx, 48999, true), 0);
    EXPECT_EQ(ComputeMinRelayFee(tx, 49000, true), 490000);
    EXPECT_EQ(ComputeMinRelayFee(tx, 200, false), 2000);
    // A size of 0 does not give a fee of 0 but the full rate for 1,000 bytes.
    EXPECT_EQ(ComputeMinRelayFee(tx, 0, false), 10000);
    // A fee delta of a single base unit is enough to waive the minimum.
    mempool.PrioritiseTransaction(tx.GetHash(), "t", 0.0, 1);
    EXPECT_EQ(ComputeMinRelayFee(tx, 49000, false), 0);
    // Takes back the fee delta of 1, so that the next result can come from the priority delta
    // alone.
    mempool.PrioritiseTransaction(tx.GetHash(), "t", 0.0, -1);
    mempool.PrioritiseTransaction(tx.GetHash(), "t", 1.0, 0);
    EXPECT_EQ(ComputeMinRelayFee(tx, 49000, false), 0);

    // A prioritised large transaction passes the fee minimum with a tiny fee;
    // the priority rule still compares the plain fee, and its coin is old.
    CMutableTransaction mtx;
    // Priority is divided by size, so a transaction of over 49,000 bytes needs a large and old
    // coin to clear the priority rule. This one has 1,000 coins from height 0.
    mtx.vin.emplace_back(COutPoint(chain.AddCoins(1000 * COIN, 0), 0));
    for (int i = 0; i < 1450; i++)
        mtx.vout.emplace_back(10000, chain.scriptKey);
    mtx.vout.emplace_back(1000 * COIN - 1450 * 10000 - 1000, chain.scriptKey);
    const CTransaction large = chain.Sign(mtx, chain.key);
    ASSERT_GE(::GetSerializeSize(large, SERTYPE_NETWORK, 0), 49000u);
    // The refusal does not use up the transaction: the same one is submitted again below once its
    // delta is set.
    EXPECT_EQ(Accept(large).state.GetRejectReason(), "insufficient fee");
    mempool.PrioritiseTransaction(large.GetHash(), "t", 0.0, 5);
    EXPECT_TRUE(Accept(large).fAccepted);
}

TEST_F(AcceptTest, AbsurdFeeBoundary)
{
    // For 190 bytes the relay fee is 1,900, so the limit is 19,000,000. It moves with the size,
    // which is why SpendPaying has to hit the size exactly.
    const auto nAbsurd = [](size_t nSize) { return 10000 * ::minRelayFeeRate.FeeForSize(nSize); };
    const CTransaction txAtLimit = SpendPaying(OldCoin(), 10 * COIN, nAbsurd);
    const CTransaction txAbove = SpendPaying(OldCoin(), 10 * COIN, [&](size_t n) { return nAbsurd(n) + 1; });
    EXPECT_TRUE(Accept(txAtLimit, true, true).fAccepted);
    const Outcome out = Accept(txAbove, true, true);
    EXPECT_FALSE(out.fAccepted);
    // This refusal leaves the state valid, so the log line is the one trace of its cause.
    EXPECT_TRUE(out.state.IsValid());
    EXPECT_TRUE(LogHas("ERROR: AcceptToMemoryPool: : insane fees " + txAbove.GetHash().ToString()));
    // Without the guard the same fee is fine.
    EXPECT_TRUE(Accept(txAbove, true, false).fAccepted);
}

TEST_F(AcceptTest, FreeTransactionsAreRateLimited)
{
    mapOptions["-limitfreerelay"] = "1"; // 10,000 bytes
    // Mirrors the limiter's own count. The mocked clock stands still during the loop, so nothing
    // decays and a plain sum is right.
    double dCount = 0;
    int nAccepted = 0;
    for (;;) {
        const CTransaction tx = chain.Spend({OldCoin()}, 10 * COIN);
        const Outcome out = Accept(tx);
        if (!out.fAccepted) {
            EXPECT_EQ(out.state.GetRejectReason(), "rate limited free transaction");
            EXPECT_EQ(out.state.GetRejectCode(), REJECT_INSUFFICIENTFEE);
            break;
        }
        // The limiter looks at the count before adding the new transaction, so the one that
        // crosses the limit still passes. With 190 bytes each, 52 make 9,880, the 53rd is accepted
        // and makes 10,070, and the 54th is refused.
        ASSERT_LT(dCount, 10000); // accepted only while below the limit
        dCount += ::GetSerializeSize(tx, SERTYPE_NETWORK, 0);
        nAccepted++;
    }
    EXPECT_GE(dCount, 10000);
    EXPECT_GT(nAccepted, 40);
    EXPECT_TRUE(LogHas("ERROR: AcceptToMemoryPool : free transaction rejected by rate limiter\n"));

    // Paying the relay fee is not limited; without the limit flag neither.
    EXPECT_TRUE(Accept(SpendPaying(OldCoin(), 10 * COIN, [](size_t n) { return ::minRelayFeeRate.FeeForSize(n); }))
                    .fAccepted);
    EXPECT_TRUE(Accept(chain.Spend({OldCoin()}, 10 * COIN), false).fAccepted);

    // The count decays by 599/600 a second: (599/600)^60 = 0.905 keeps
    // 12,000 bytes above the 10,000 a minute later, and (599/600)^600 = 0.368
    // leaves about 4,400 after ten minutes.
    mapOptions["-limitfreerelay"] = "2";
    // Under the doubled limit of 20,000 bytes the count can be driven past 12,000; under the old
    // one it would stop just above 10,000.
    while (dCount < 12000) {
        const CTransaction tx = chain.Spend({OldCoin()}, 10 * COIN);
        ASSERT_TRUE(Accept(tx).fAccepted);
        dCount += ::GetSerializeSize(tx, SERTYPE_NETWORK, 0);
    }
    mapOptions["-limitfreerelay"] = "1";
    // 12,000 * 0.905 is about 10,860, still above the restored limit of 10,000.
    SetMockedTime(nNow + 60);
    EXPECT_EQ(Accept(chain.Spend({OldCoin()}, 10 * COIN)).state.GetRejectReason(), "rate limited free transaction");
    SetMockedTime(nNow + 600);
    EXPECT_TRUE(Accept(chain.Spend({OldCoin()}, 10 * COIN)).fAccepted);

    // The inputs-only test keeps its own count.
    EXPECT_TRUE(TestInputs(chain.Spend({OldCoin()}, 10 * COIN)).fAccepted);

    mapOptions["-limitfreerelay"] = "0";
    // After 1,000,000 seconds the count is practically 0, yet the transaction is refused: a count
    // has to be below the limit, and none is below 0.
    SetMockedTime(nNow + 1000000);
    EXPECT_EQ(Accept(chain.Spend({OldCoin()}, 10 * COIN)).state.GetRejectReason(), "rate limited free transaction");
}

TEST_F(AcceptTest, InputsOnlyTestSkipsStandardnessStakesAndScripts)
{
    mapOptions["-relaypriority"] = "0";
    CMutableTransaction stake;
    stake.vin.emplace_back(OldCoin());
    stake.vout.resize(2);
    stake.vout[0].SetEmpty();
    stake.vout[1] = CTxOut(9 * COIN, chain.scriptKey);
    CMutableTransaction version2(chain.Spend({OldCoin()}, 9 * COIN));
    version2.nVersion = 2;
    CMutableTransaction unsigned_;
    unsigned_.vin.emplace_back(OldCoin());
    unsigned_.vout.emplace_back(9 * COIN, chain.scriptKey);
    // Accept refuses each of these three, as a coinstake, for its version and for its signature,
    // while AcceptableInputs takes them. Each pays one coin in fees, so the fee rules don't
    // interfere.
    for (const CTransaction& tx : {chain.Sign(stake, chain.key), chain.Sign(version2, chain.key),
                                   chain.Sign(unsigned_, FixedKey(9))}) {
        const Outcome out = TestInputs(tx, false);
        EXPECT_TRUE(out.fAccepted) << out.state.GetRejectReason();
        EXPECT_FALSE(mempool.HasTx(tx.GetHash()));
    }
    // The inputs-only form gives a verdict without storing anything, so the pool is still empty
    // after three acceptances.
    EXPECT_EQ(mempool.TxCount(), 0u);

    const Outcome coinbase = TestInputs(MakeCoinbase(3));
    EXPECT_EQ(coinbase.state.GetRejectReason(), "coinbase");
    EXPECT_TRUE(LogHas("ERROR: AcceptableInputs: : coinbase as individual tx\n"));
    const Outcome missing = TestInputs(chain.Spend({COutPoint(TestPoolChain::Tag(778), 0)}, COIN));
    EXPECT_TRUE(missing.fMissing);
}

TEST_F(AcceptTest, ConfirmationAgesThroughPoolAndLocks)
{
    // Age is tip - height + 1: at height 300 it is 1, and at height 291, the coin below, it is 10.
    const COutPoint confirmedAtTip(chain.AddCoins(COIN, nTipHeight), 0);
    const COutPoint old(chain.AddCoins(COIN, nTipHeight - 9), 0);
    const CTransaction pooled = chain.Spend({OldCoin()}, 9 * COIN);
    ASSERT_TRUE(Accept(pooled).fAccepted);

    EXPECT_EQ(GetInputConfirmationAge(CTxIn(confirmedAtTip)), 1);
    EXPECT_EQ(GetInputConfirmationAge(CTxIn(old)), 10);
    // The output is known through the pool but is in no block yet, so its age comes out negative.
    EXPECT_LT(GetInputConfirmationAge(CTxIn(COutPoint(pooled.GetHash(), 0))), 0);
    EXPECT_EQ(GetInputConfirmationAge(CTxIn(COutPoint(TestPoolChain::Tag(779), 0))), -1);

    // A complete lock counts as nVelorTXDepth confirmations (when its votes
    // complete a lock: test/masternode/instantx_tests.cpp).
    const uint256 txid = TestPoolChain::Tag(880);
    EXPECT_EQ(GetVelorTXConfirmations(txid), 0);
    // Without a complete lock the answer is -1, even though the input itself has one confirmation.
    EXPECT_EQ(GetInputConfirmationAgeWithLock(txid, CTxIn(confirmedAtTip)), -1);
    locks.setComplete.insert(txid);
    EXPECT_EQ(GetVelorTXConfirmations(txid), nVelorTXDepth);
    EXPECT_EQ(GetInputConfirmationAgeWithLock(txid, CTxIn(confirmedAtTip)), 1 + nVelorTXDepth);
    // The negative age of a pool output is not added to the lock's depth but counts as 0.
    EXPECT_EQ(GetInputConfirmationAgeWithLock(txid, CTxIn(COutPoint(pooled.GetHash(), 0))), nVelorTXDepth);
    EXPECT_EQ(GetInputConfirmationAgeWithLock(txid, CTxIn(old)), -1); // older than 5
}

} // namespace
