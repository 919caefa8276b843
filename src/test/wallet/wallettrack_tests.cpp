// Tests of how the wallet follows its transactions: merges, smart times,
// the notify command, conflicts and spends, rescans (with an unreadable
// block), re-acceptance into the pool and the rebroadcast timer.
#include "wallet/wallet.h"

#include "chain/blockfiles.h"
#include "chain/chaintip.h"
#include "chain/main.h"
#include "chain/txmempool.h"
#include "test/util/wallet_chain_setup.h"
#include "util/random.h"
#include "util/util.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace {

// No test here gives this key to the wallet, so a coinbase spend paid to it is a second
// transaction on the same input as the spend back to the wallet.
const CKey keyStranger = FixedKey(9);

// A file that does not exist yet reads as an empty string, not as an error, so a test may poll for
// it while another process is still about to create it.
std::string ReadFile(const boost::filesystem::path& path)
{
    std::ifstream file(path.string());
    std::ostringstream ss;
    ss << file.rdbuf();
    return ss.str();
}

} // namespace

// Records the wallet's transaction announcements on top of the shared chain fixture. The tests
// either feed records straight to the wallet through Add, let blocks and the pool reach it through
// its listeners, or detach those listeners so that the wallet misses what is mined.
class WalletTrackTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        WalletChainTest::SetUp();
        // The slot is tied to the wallet that exists at this point. A test that replaces it with
        // NewWallet() gets no entries in vChanges from the new one.
        wallet->TransactionChanged.connect([this](CWallet*, const uint256& hash, ChangeType status) {
            vChanges.emplace_back(hash, status);
        });
    }
    void TearDown() override
    {
        // The options are global: left in place, the command would run for the wallets of later
        // tests too.
        mapOptions.erase("-walletnotify");
        WalletChainTest::TearDown();
    }

    // A spend of the mature block-1 coinbase, back to the wallet unless
    // another script is given.
    CTransaction SpendFirstCoinbase(const CScript& scriptTo = CScript())
    {
        // Pays the full coinbase value, so without a fee. The caller must first mine enough blocks
        // for block 1's coinbase to mature, hence the Extend(17) at the start of the tests that
        // use this. Two calls with different scripts give a double spend.
        const CTransaction coinbase = CoinbaseAt(1);
        return Pay(TestChainNode::CoinsOf(coinbase),
                   {CTxOut(coinbase.vout[0].nValue, scriptTo.empty() ? node.scriptPayee : scriptTo)});
    }

    // Takes cs_main before the wallet's lock, the same order as the other places here that need
    // both. The record goes to the wallet alone, not to the pool.
    bool Add(const CWalletTx& wtx)
    {
        LOCK2(cs_main, wallet->cs_wallet);
        return wallet->AddToWallet(wtx);
    }

    // In order of arrival, one entry for each announcement.
    std::vector<std::pair<uint256, ChangeType>> vChanges;
};

TEST_F(WalletTrackTest, AddToWalletWritesNewsAndAnnouncesEveryCall)
{
    node.Extend(17);
    const CTransaction tx = SpendFirstCoinbase();
    const uint256 hash = tx.GetHash();
    // Drops what the mining above announced, so that entries 0 and 1 below belong to this
    // transaction.
    vChanges.clear();

    const unsigned int nBefore = nWalletDBUpdateCount;
    const int64_t nOrderPos = wallet->nNextOrderPos;
    ASSERT_TRUE(Add(CWalletTx(wallet.get(), tx)));
    // The order counter and the record.
    EXPECT_EQ(nWalletDBUpdateCount - nBefore, 2u);
    // Taken after the first add, so that the second is measured alone: it merges an identical
    // record, finds nothing to change and writes nothing, yet is still announced, as CT_UPDATED.
    const unsigned int nAfterFirst = nWalletDBUpdateCount;
    ASSERT_TRUE(Add(CWalletTx(wallet.get(), tx)));
    EXPECT_EQ(nWalletDBUpdateCount, nAfterFirst) << "nothing new is not written again";
    ASSERT_EQ(vChanges.size(), 2u);
    EXPECT_EQ(vChanges[0], std::make_pair(hash, CT_NEW));
    EXPECT_EQ(vChanges[1], std::make_pair(hash, CT_UPDATED));
    EXPECT_EQ(Wtx(hash).nOrderPos, nOrderPos);
    // Two adds moved the counter by one: a merge into a known record takes no new position.
    EXPECT_EQ(wallet->nNextOrderPos, nOrderPos + 1);

    // What later sightings may change, and what they never take back.
    CWalletTx wtxInBlock(wallet.get(), tx);
    // The wallet still listens, so its stored record learns of this block by itself. That is why
    // the first case below, which brings no block, finds nothing to write.
    const CBlock block = node.Extend(1, {tx});
    {
        LOCK(cs_main);
        // Fills in the block hash, the position and the branch for the last case, which copies
        // this whole record over the given one.
        wtxInBlock.SetMerkleBranch(block);
    }
    // given edits a fresh record before it is added; fWritten tells whether merging it must change
    // the stored one.
    struct Case {
        const char* name;
        std::function<void(CWalletTx&)> given;
        bool fWritten;
    };
    // The order matters, as the cases merge into one stored record. "Not from me again" shows that
    // a flag once set is not cleared, so it must follow "from me". "The real block and branch"
    // counts as a change only because the case before it replaced the stored block hash with 5.
    const Case cases[] = {
        {"no block, no merkle data, not from me", [](CWalletTx&) {}, false},
        {"from me", [](CWalletTx& w) { w.fFromMe = true; }, true},
        {"not from me again", [](CWalletTx& w) { w.fFromMe = false; }, false},
        {"another block, no merkle data", [](CWalletTx& w) { w.hashBlock = uint256(5); }, true},
        {"the real block and branch", [&](CWalletTx& w) { w = wtxInBlock; }, true},
    };
    for (const Case& c : cases) {
        CWalletTx wtxGiven(wallet.get(), tx);
        c.given(wtxGiven);
        const unsigned int nCount = nWalletDBUpdateCount;
        ASSERT_TRUE(Add(wtxGiven)) << c.name;
        // Compares for any change of the counter, not for a number of writes.
        EXPECT_EQ(nWalletDBUpdateCount != nCount, c.fWritten) << c.name;
    }
    const CWalletTx& wtx = Wtx(hash);
    EXPECT_TRUE(wtx.fFromMe);
    EXPECT_TRUE(wtx.hashBlock == block.GetHash());
    // Position 0 in the block is the coinbase.
    EXPECT_EQ(wtx.nIndex, 1);
    EXPECT_EQ(Depth(hash), 1);
    EXPECT_EQ(wtx.nOrderPos, nOrderPos) << "times and order stay those of the first sighting";
}

TEST_F(WalletTrackTest, NotifyCommandRunsOnEveryCall)
{
    node.Extend(17);
    const boost::filesystem::path pathOut = GetDataDirectory(true) / "notified";
    // Both places of %s are to be filled with the transaction id. The command appends, so two runs
    // leave two lines and a lost run shows as a missing one. The option is set after the mining,
    // so the coinbases above do not add lines.
    mapOptions["-walletnotify"] = "echo %s-%s >> " + pathOut.string();
    const CTransaction tx = SpendFirstCoinbase();
    ASSERT_TRUE(Add(CWalletTx(wallet.get(), tx)));
    ASSERT_TRUE(Add(CWalletTx(wallet.get(), tx)));
    const std::string strLine = tx.GetHash().GetHex() + "-" + tx.GetHash().GetHex() + "\n";
    // The command may finish after the call that started it, so the file is polled, for at most
    // 200 times 20 ms, or 4 seconds. The two lines are equal, so it does not matter which run
    // writes first.
    for (int i = 0; i < 200 && ReadFile(pathOut) != strLine + strLine; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadFile(pathOut), strLine + strLine);
}

TEST_F(WalletTrackTest, SmartTime)
{
    node.Extend(3);
    int64_t nBlockTime;
    uint256 hashBlock;
    {
        LOCK(cs_main);
        nBlockTime = chainActive[2]->nTime;
        hashBlock = chainActive[2]->GetBlockHash();
    }
    // nReceived is the clock at the time of the add, and nEarlierItem the smart time of an item
    // already in the wallet.
    struct Case {
        const char* name;
        int64_t nReceived;
        int64_t nEarlierItem; // 0: none
        bool fBlockKnown;
        int64_t nExpected;
    };
    // With B the block time, the result is the earlier of B and the receive time, raised to the
    // earlier item's time if that is later. Received at B - 1000 with an item at B - 800 gives B -
    // 800. An item at B - 600 is 400 s ahead of the receive time, over the 300 s allowed, so it is
    // ignored and B - 1000 stays. The raise may pass the block time: received at B - 100 with an
    // item at B + 100 gives B + 100.
    const Case cases[] = {
        {"received after the block", nBlockTime + 1000, 0, true, nBlockTime},
        {"received before the block", nBlockTime - 1000, 0, true, nBlockTime - 1000},
        {"an item later than the receive time", nBlockTime - 1000, nBlockTime - 800, true, nBlockTime - 800},
        {"an item after the block time", nBlockTime - 100, nBlockTime + 100, true, nBlockTime + 100},
        {"an item more than 300 s ahead", nBlockTime - 1000, nBlockTime - 600, true, nBlockTime - 1000},
        {"a block not in the index", nBlockTime + 1000, 0, false, nBlockTime + 1000},
    };
    // Counts on through the cases, so no two rewards are built with the same marker.
    int nMarker = 1;
    // The loop drops the fixture's wallet, so the listeners are detached before it goes.
    DetachAllValidationListeners();
    for (const Case& c : cases) {
        // A new wallet for each case, or the items of the case before would take part in its smart
        // time.
        wallet = NewWallet();
        SetMockedTime(c.nReceived);
        if (c.nEarlierItem != 0) {
            CWalletTx wtxEarlier(wallet.get(), RewardTx(false, COIN, node.scriptPayee, nMarker++));
            // Position 0 here and the counter at 1 below place this item before the transaction
            // under test. The true passed to AddToWallet marks a record being loaded, which keeps
            // the smart time set here instead of having it worked out anew.
            wtxEarlier.nOrderPos = 0;
            wtxEarlier.nTimeSmart = static_cast<uint32_t>(c.nEarlierItem);
            LOCK(wallet->cs_wallet);
            wallet->AddToWallet(wtxEarlier, true);
            wallet->nNextOrderPos = 1;
        }
        CWalletTx wtx(wallet.get(), RewardTx(false, COIN, node.scriptPayee, nMarker++));
        // No block has the hash 42, so for that case the lookup fails, the receive time stands and
        // the message checked after the loop is logged.
        wtx.hashBlock = c.fBlockKnown ? hashBlock : uint256(42);
        wtx.nIndex = 0;
        ASSERT_TRUE(Add(wtx)) << c.name;
        EXPECT_EQ(int64_t(Wtx(wtx.GetHash()).nTimeReceived), c.nReceived) << c.name;
        EXPECT_EQ(int64_t(Wtx(wtx.GetHash()).nTimeSmart), c.nExpected) << c.name;
    }
    EXPECT_NE(node.ReadDebugLog().find("AddToWallet() : found"), std::string::npos);
}

TEST_F(WalletTrackTest, ConflictsAndSpends)
{
    node.Extend(17);
    const CTransaction a = SpendFirstCoinbase();
    const CTransaction b = SpendFirstCoinbase(PayToKeyHashScript(keyStranger.GetPubKey()));
    // The first spend reaches the wallet by way of the pool, the second only through Add. So the
    // wallet knows both, but only the first is in the pool.
    ASSERT_TRUE(AcceptToPool(a));
    ASSERT_TRUE(Add(CWalletTx(wallet.get(), b)));
    const uint256 hashCoinbase = CoinbaseAt(1).GetHash();

    LOCK2(cs_main, wallet->cs_wallet);
    // A conflict is another wallet transaction spending the same input; the transaction itself is
    // left out of its own set.
    EXPECT_EQ(Wtx(a.GetHash()).FindConflicts(), std::set<uint256>{b.GetHash()});
    EXPECT_EQ(Wtx(b.GetHash()).FindConflicts(), std::set<uint256>{a.GetHash()});
    EXPECT_TRUE(Wtx(CoinbaseAt(2).GetHash()).FindConflicts().empty());
    EXPECT_TRUE(wallet->IsSpent(hashCoinbase, 0)) << "spent by a pool transaction";
    EXPECT_FALSE(wallet->IsSpent(hashCoinbase, 1)) << "no such output";
    // Removing the pool leaves both records in the wallet but takes away the only spender that
    // counted, so the coinbase is free again.
    mempool.RemoveAll();
    EXPECT_FALSE(wallet->IsSpent(hashCoinbase, 0)) << "both spenders out of chain and pool";
}

TEST_F(WalletTrackTest, RescanFindsWhatTheWalletMissed)
{
    // Without listeners the wallet sees none of the 20 blocks, which leaves them for the rescan to
    // find.
    DetachAllValidationListeners();
    node.Extend(20);
    ASSERT_TRUE(wallet->mapWallet.empty());
    std::vector<int> vProgress;
    wallet->WalletProgress.connect([&](const std::string&, int n) { vProgress.push_back(n); });

    const CBlockIndex* pindexGenesis;
    const CBlockIndex* pindex10;
    {
        LOCK(cs_main);
        pindexGenesis = chainActive.Genesis();
        pindex10 = chainActive[10];
    }
    // With no block to start from nothing is scanned, but the progress still runs from 0 to 100.
    EXPECT_EQ(wallet->RescanChain(nullptr), 0);
    EXPECT_EQ(vProgress, (std::vector<int>{0, 100}));

    // Keys made two hours after block 10 cannot be paid before it.
    wallet->nFirstKeyTime = pindex10->nTime + 7200;
    // The scan skips blocks more than 7200 s older than the first key. The key time is block 10's
    // time plus 7200, so block 10 is exactly at the limit and is read: blocks 10 to 20 make 11.
    EXPECT_EQ(wallet->RescanChain(pindexGenesis), 11);
    EXPECT_EQ(wallet->mapWallet.size(), 11u);
    // Zero lifts the time limit. The next scan reads all the blocks but counts only transactions
    // new to the wallet, those of blocks 1 to 9.
    wallet->nFirstKeyTime = 0;
    EXPECT_EQ(wallet->RescanChain(pindexGenesis), 9) << "the nine blocks before";
    EXPECT_EQ(wallet->RescanChain(pindexGenesis), 0) << "nothing new without the update flag";
    // With the update flag known transactions count too, so all 20 coinbases do.
    EXPECT_EQ(wallet->RescanChain(pindexGenesis, true), 20);
    EXPECT_EQ(vProgress.back(), 100);
}

TEST_F(WalletTrackTest, RescanStopsAtAnUnreadableBlock)
{
    DetachAllValidationListeners();
    node.Extend(8);
    // Flushes first, so that the byte is changed in a file that already holds the block.
    FlushChainStateNow();
    {
        // Spoil a byte of block 5's header in its file.
        LOCK(cs_main);
        const CBlockIndex* pindex = chainActive[5];
        // The position 0 serves only to name the file; the offset within it comes from nBlockPos
        // below.
        FILE* file = fopen(BlockFilePath(CBlockFilePos(pindex->nFile, 0), "blk").c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        // Byte 10 of the header lies behind the 4-byte version, inside the previous block's hash.
        // The block still parses, but its own hash no longer fits the index.
        fseek(file, pindex->nBlockPos + 10, SEEK_SET);
        const int ch = fgetc(file);
        // Reading moved the position on by one, so it is set back to the same byte. C also demands
        // a seek between a read and a write on one stream.
        fseek(file, pindex->nBlockPos + 10, SEEK_SET);
        // Flipping all eight bits changes the byte whatever its value.
        fputc(ch ^ 0xff, file);
        fclose(file);
    }
    const CBlockIndex* pindexGenesis;
    {
        LOCK(cs_main);
        pindexGenesis = chainActive.Genesis();
    }
    // The failure is reported as -1, not as the number found so far, though what was found before
    // stays in the wallet.
    EXPECT_EQ(wallet->RescanChain(pindexGenesis), -1);
    EXPECT_EQ(wallet->mapWallet.size(), 4u) << "blocks 1 to 4, nothing after the bad one";
    EXPECT_NE(node.ReadDebugLog().find("RescanChain: cannot read block 5"), std::string::npos);
}

TEST_F(WalletTrackTest, ReacceptOffersWhatLeftThePool)
{
    node.Extend(17);
    const CTransaction a = SpendFirstCoinbase();
    const CTransaction b = SpendFirstCoinbase(PayToKeyHashScript(keyStranger.GetPubKey()));
    // Adding to the wallet directly keeps both out of the pool, so that the call below has two
    // competing spends to offer.
    ASSERT_TRUE(Add(CWalletTx(wallet.get(), a)));
    ASSERT_TRUE(Add(CWalletTx(wallet.get(), b)));
    wallet->ReacceptWalletTransactions();
    // The first in id order gets in; its double spend is refused and kept.
    const bool fAFirst = a.GetHash() < b.GetHash();
    EXPECT_EQ(mempool.HasTx(a.GetHash()), fAFirst);
    EXPECT_EQ(mempool.HasTx(b.GetHash()), !fAFirst);
    EXPECT_EQ(wallet->mapWallet.count(fAFirst ? b.GetHash() : a.GetHash()), 1u);
    EXPECT_NE(node.ReadDebugLog().find("AcceptToMemoryPool : "), std::string::npos);
}

TEST_F(WalletTrackTest, RebroadcastTimer)
{
    node.Extend(17);
    // The clock in this test runs from here: the old transaction is received at this time, the
    // recent one 250 s later, and the block is mined 100 s after that. The old one is thus 350 s
    // older than the new tip and due for relay, the recent one is not.
    int64_t nNow = node.Tip()->nTime + 1000;
    SetMockedTime(nNow);
    const CTransaction old = SpendFirstCoinbase();
    ASSERT_TRUE(AcceptToPool(old));
    SetMockedTime(nNow += 250);
    // Received 250 s later, so only 100 s before the next tip.
    const CTransaction recent = Pay({TestChainNode::CoinsOf(old)[0]}, {CTxOut(old.vout[0].nValue - 100000, node.scriptPayee)});
    ASSERT_TRUE(AcceptToPool(recent));
    SetMockedTime(nNow += 100);
    node.Extend(1);
    // The block took only what Extend was given, so the old transaction is still unconfirmed and
    // can be relayed.
    ASSERT_TRUE(mempool.HasTx(old.GetHash()));

    // Returns only what this call added to the log. It takes cs_main itself, since without the
    // lock the resend may put off its work.
    auto Resend = [&] {
        const size_t nLogStart = node.ReadDebugLog().size();
        LOCK(cs_main);
        wallet->ResendWalletTransactions();
        return node.ReadDebugLog().substr(nLogStart);
    };
    EXPECT_EQ(Resend(), "") << "the first call only arms the timer";
    // The timer is set to a random moment in the next 1800 s, so the test can rely only on the
    // range.
    EXPECT_GE(wallet->nNextResendTime, nNow);
    EXPECT_LT(wallet->nNextResendTime, nNow + 1800);
    SetMockedTime(wallet->nNextResendTime - 1);
    EXPECT_EQ(Resend(), "") << "before the next time";
    // The armed time is below the old nNow + 1800, so this clock is past it whatever was drawn.
    SetMockedTime(nNow += 1800);
    const std::string strLog = Resend();
    EXPECT_NE(strLog.find("ResendWalletTransactions()"), std::string::npos);
    EXPECT_NE(strLog.find("Relaying wtx " + old.GetHash().ToString()), std::string::npos);
    EXPECT_EQ(strLog.find("Relaying wtx " + recent.GetHash().ToString()), std::string::npos);
    // Once more past any time the last run can have drawn, so the silence comes from the unchanged
    // tip, not from the timer.
    SetMockedTime(nNow += 1800);
    EXPECT_EQ(Resend(), "") << "no new tip since the last run";
}

// The resend looks up the block of each transaction in the block index for
// its depth. Its caller, the message handler, holds no chain lock, so while
// another thread holds cs_main and adds to the index (as a block arriving
// does) the resend leaves everything, its timer too, to a later call.
TEST_F(WalletTrackTest, ResendRunsOnlyUnderTheChainLock)
{
    node.Extend(17);
    int64_t nNow = node.Tip()->nTime + 1000;
    SetMockedTime(nNow);
    // One transaction in a block, whose depth is looked up, and one in the
    // pool, which is relayed.
    const CTransaction confirmed = SpendFirstCoinbase();
    node.Extend(1, {confirmed});
    const CTransaction tx = Pay({TestChainNode::CoinsOf(confirmed)[0]},
                                {CTxOut(confirmed.vout[0].nValue - 100000, node.scriptPayee)});
    ASSERT_TRUE(AcceptToPool(tx));
    // The pool transaction is now 400 s older than the next tip, which makes it due for relay.
    SetMockedTime(nNow += 400);
    node.Extend(1);
    // Unlike the helper of the test before, this one takes no lock, to call the resend as the
    // message handler does.
    auto Resend = [&] {
        const size_t nLogStart = node.ReadDebugLog().size();
        wallet->ResendWalletTransactions();
        return node.ReadDebugLog().substr(nLogStart);
    };
    EXPECT_EQ(Resend(), "") << "the first call only arms the timer";
    // Past the armed time, so only the lock held by the other thread can keep the next call from
    // relaying.
    SetMockedTime(nNow += 1800);
    const int64_t nNextResendTime = wallet->nNextResendTime;

    // Random hashes will not meet a real block's entry, so adding and erasing them leaves the true
    // index as it was.
    std::vector<uint256> vHashes;
    for (int i = 0; i < 64; i++)
        vHashes.push_back(GetRandomHash());
    // fHeld tells the test that the lock is taken, fDone tells the thread to let go of it.
    std::atomic<bool> fHeld{false}, fDone{false};
    std::thread chain([&] {
        // Held until the thread ends. The flag is checked only after a full round of adding and
        // erasing, so no null entry is left when the lock is released.
        LOCK(cs_main);
        fHeld = true;
        while (!fDone) {
            for (const uint256& hash : vHashes)
                mapBlockIndex.emplace(hash, nullptr);
            for (const uint256& hash : vHashes)
                mapBlockIndex.erase(hash);
        }
    });
    // Without this wait the resend could run before the thread has the lock, and would then relay.
    while (!fHeld)
        std::this_thread::yield();
    // The resend must return without waiting for cs_main: the thread lets go only after fDone is
    // set on the next line, so a blocking call would hang here.
    const std::string strBusy = Resend();
    fDone = true;
    chain.join();
    EXPECT_EQ(strBusy, "") << "relayed while another thread held cs_main";
    // An unchanged timer means the skipped run is still due, so the call below relays at once
    // without moving the clock.
    EXPECT_EQ(wallet->nNextResendTime, nNextResendTime);

    const std::string strLog = Resend();
    EXPECT_NE(strLog.find("Relaying wtx " + tx.GetHash().ToString()), std::string::npos) << strLog;
}

TEST_F(WalletTrackTest, ZapRescanAndRestoredMetadata)
{
    node.Extend(5);
    const uint256 hash = CoinbaseAt(3).GetHash();
    {
        LOCK(wallet->cs_wallet);
        // Changes the stored record by hand, with values that a rescan would not produce, so that
        // finding them later proves they were restored.
        CWalletTx& wtx = wallet->mapWallet.at(hash);
        wtx.mapValue["comment"] = "kept";
        wtx.strFromAccount = "acct";
        wtx.fFromMe = true;
        wtx.nTimeReceived = 1234;
        wtx.nTimeSmart = 1300;
        wtx.nOrderPos = 77;
        // The wallets made below read the file, so changes kept only in memory would be lost.
        ASSERT_TRUE(wtx.WriteToDisk());
    }
    DetachAllValidationListeners();

    std::vector<CWalletTx> vWtx;
    // Removes the transactions from the file and hands them back in vWtx with their metadata. The
    // keys stay, or the rescan below would find nothing.
    ASSERT_EQ(NewWallet()->EraseAllTransactions(vWtx), WALLET_LOAD_OK);
    EXPECT_EQ(vWtx.size(), 5u);
    for (const bool fRestore : {false, true}) {
        wallet = NewWallet();
        bool fFirstRun;
        ASSERT_EQ(wallet->LoadWallet(fFirstRun), WALLET_LOAD_OK);
        ASSERT_TRUE(wallet->mapWallet.empty()) << "zapped";
        const CBlockIndex* pindexGenesis;
        {
            LOCK(cs_main);
            pindexGenesis = chainActive.Genesis();
        }
        // The coinbases come back from the blocks, but with fresh metadata. Only the restoring
        // round then copies the old values over them.
        EXPECT_EQ(wallet->RescanChain(pindexGenesis, true), 5);
        if (fRestore) wallet->RestoreZappedMetadata(vWtx);
        // What the file holds after a restart.
        wallet = NewWallet();
        ASSERT_EQ(wallet->LoadWallet(fFirstRun), WALLET_LOAD_OK);
        const CWalletTx& wtx = Wtx(hash);
        EXPECT_EQ(wtx.mapValue.count("comment"), fRestore ? 1u : 0u);
        EXPECT_EQ(wtx.strFromAccount, fRestore ? "acct" : "");
        EXPECT_EQ(wtx.fFromMe, fRestore);
        // Compared as a truth value, so that one line serves both rounds without naming the fresh
        // value.
        EXPECT_EQ(wtx.nTimeReceived == 1234u, fRestore);
        EXPECT_EQ(wtx.nTimeSmart == 1300u, fRestore);
        EXPECT_EQ(wtx.nOrderPos == 77, fRestore);
        // The same in both rounds, as block 3 of 5 has 5 - 3 + 1 = 3 confirmations: the restore
        // must not disturb the link to the block.
        EXPECT_EQ(Depth(hash), 3);
        std::vector<CWalletTx> vAgain;
        // Empties the file again for the next round. The records go to a separate list, as vWtx
        // must keep the original metadata for the restore.
        ASSERT_EQ(NewWallet()->EraseAllTransactions(vAgain), WALLET_LOAD_OK);
    }
}
