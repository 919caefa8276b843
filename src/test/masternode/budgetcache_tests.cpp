// Tests of "budget.dat": the empty file's bytes, a full store written and
// read back, the six read results, what start-up keeps of a loaded store,
// and the shutdown check that never overwrites a file whose frame is
// unknown.
#include "masternode/masternode-budget.h"

#include "consensus/chainparams.h"
#include "test/util/datadir_setup.h"
#include "test/util/script_keys.h"
#include "util/streams.h"

#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Each test runs with regtest selected and the global budgetManager empty. Files are produced in
// three ways: CBudgetCacheFile writes a real store, WriteFrame puts a chosen payload into a
// well-formed frame, and WriteBytes stores raw bytes without mending the checksum. Reading them
// back through DryRead and counting with ObjectCount shows both the result code and what became of
// the store.
class BudgetCacheTest : public DataDirTest
{
protected:
    BudgetCacheTest()
    {
        SelectNetwork(CBaseChainParams::REGTEST);
        budgetManager.Clear();
    }
    // budgetManager is a global, so objects left in it would reach the next test in the same
    // process.
    ~BudgetCacheTest() override { budgetManager.Clear(); }

    static boost::filesystem::path Path() { return CBudgetCacheFile().pathCacheFile; }

    // A file that cannot be opened gives an empty vector, because the stream iterator is then at
    // its end at once.
    static Bytes FileBytes()
    {
        std::ifstream file(Path().string(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    static void WriteBytes(const Bytes& vch)
    {
        // Truncation matters when the new bytes are shorter than the old file: a leftover tail
        // would otherwise be read as part of it.
        std::ofstream file(Path().string(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(vch.data()), vch.size());
    }

    // Fills a manager with one object in each of the eight maps.
    static void Fill(CBudgetManager& manager)
    {
        const CScript payee = PayToKeyHashScript(FixedKey(1).GetPubKey());
        CBudgetProposalBroadcast proposal("p", "https://example.org", 2, payee, 10 * COIN, 288, uint256(5));
        proposal.nTime = 1600000000;
        CBudgetVote vote(CTxIn(COutPoint(uint256(1), 0)), proposal.GetHash(), VOTE_YES);
        vote.nTime = 1600000001;
        CFinalizedBudgetBroadcast budget("b", 288, {CBudgetPayoutLine(proposal.GetHash(), payee, 10 * COIN)},
                                         uint256(6));
        CFinalizedBudgetVote budgetVote(CTxIn(COutPoint(uint256(2), 0)), budget.GetHash());
        budgetVote.nTime = 1600000002;

        LOCK(manager.cs);
        manager.mapSeenProposals[proposal.GetHash()] = proposal;
        manager.mapSeenProposalVotes[vote.GetHash()] = vote;
        manager.mapSeenFinalBudgets[budget.GetHash()] = budget;
        manager.mapSeenFinalBudgetVotes[budgetVote.GetHash()] = budgetVote;
        // The orphan maps are keyed by the hash of the object a vote waits for. 7 and 8 match no
        // stored object, so these entries stay separate from the votes attached below.
        manager.mapOrphanProposalVotes[uint256(7)] = vote;
        manager.mapOrphanFinalBudgetVotes[uint256(8)] = budgetVote;
        // The vote is attached after the assignment, so that copying the proposal cannot replace
        // the vote map. The budget below follows the same order.
        CBudgetProposal& stored = manager.mapProposals[proposal.GetHash()];
        stored = proposal;
        stored.mapVoterVotes[vote.vin.prevout.GetHash()] = vote;
        CFinalizedBudget& storedBudget = manager.mapFinalizedBudgets[budget.GetHash()];
        storedBudget = budget;
        storedBudget.mapVoterVotes[budgetVote.vin.prevout.GetHash()] = budgetVote;
    }

    // Counts map entries only. The votes inside mapVoterVotes are left out, so a filled manager
    // gives 8 and not 10.
    static size_t ObjectCount(const CBudgetManager& manager)
    {
        LOCK(manager.cs);
        return manager.mapProposals.size() + manager.mapFinalizedBudgets.size() + manager.mapSeenProposals.size() +
               manager.mapSeenProposalVotes.size() + manager.mapSeenFinalBudgets.size() +
               manager.mapSeenFinalBudgetVotes.size() + manager.mapOrphanProposalVotes.size() +
               manager.mapOrphanFinalBudgetVotes.size();
    }

    // With the flag set, all eight maps come back as written. ReadBudgetCache, used at start-up,
    // ends with the four seen maps empty instead.
    static CacheReadResult DryRead(CBudgetManager& manager) { return CBudgetCacheFile().Read(manager, true); }

    // A frame with a good checksum around the given magic and payload.
    static void WriteFrame(const std::string& strMagic, const std::function<void(CDataStream&)>& payload)
    {
        // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper only,
        // not the test that called it.
        ASSERT_TRUE(WriteCacheFile(Path(), strMagic, payload));
    }
};

} // namespace

TEST_F(BudgetCacheTest, AnEmptyStoreIsSixtyOneBytes)
{
    ASSERT_TRUE(CBudgetCacheFile().Write(budgetManager));
    const Bytes vch = FileBytes();
    // 1 length byte + 16 characters + 4 bytes of network magic + 8 map counts + 32 bytes of
    // checksum = 61.
    ASSERT_EQ(vch.size(), 61u);
    EXPECT_EQ(vch[0], 16);
    EXPECT_EQ(std::string(vch.begin() + 1, vch.begin() + 17), "MasternodeBudget");
    EXPECT_TRUE(std::equal(vch.begin() + 17, vch.begin() + 21, Params().MessageStart()));
    // An empty map is stored as its count alone, a single zero byte, and there are eight maps.
    EXPECT_EQ(Bytes(vch.begin() + 21, vch.begin() + 29), Bytes(8, 0));
}

TEST_F(BudgetCacheTest, AFullStoreReadsBackToTheSameBytes)
{
    CBudgetManager manager;
    Fill(manager);
    ASSERT_TRUE(CBudgetCacheFile().Write(manager));
    const Bytes vchFirst = FileBytes();

    CBudgetManager loaded;
    ASSERT_EQ(DryRead(loaded), ReadOk);
    EXPECT_EQ(ObjectCount(loaded), 8u);
    // Writing the loaded store again and comparing the files covers each stored field without
    // having to name it here.
    ASSERT_TRUE(CBudgetCacheFile().Write(loaded));
    EXPECT_EQ(FileBytes(), vchFirst);
    LOCK(loaded.cs);
    EXPECT_EQ(loaded.mapProposals.begin()->second.mapVoterVotes.size(), 1u);
    EXPECT_EQ(loaded.mapProposals.begin()->second.nTime, 1600000000);
}

TEST_F(BudgetCacheTest, ReadResults)
{
    CBudgetManager manager;
    // This case has to come first, since each later step leaves a file behind.
    EXPECT_EQ(DryRead(manager), ReadFileMissing);

    Fill(manager);
    ASSERT_TRUE(CBudgetCacheFile().Write(manager));
    const Bytes vchGood = FileBytes();

    // 31 bytes are one short of the checksum alone, so there is no frame to check at all.
    WriteBytes(Bytes(vchGood.begin(), vchGood.begin() + 31));
    EXPECT_EQ(DryRead(manager), ReadDataError);
    Bytes vchFlipped = vchGood;
    // Byte 40 lies behind the 21 bytes of magic text and network magic, so the header stays intact
    // and only the checksum can disagree.
    vchFlipped[40] ^= 1;
    WriteBytes(vchFlipped);
    EXPECT_EQ(DryRead(manager), ReadChecksumMismatch);
    EXPECT_EQ(ObjectCount(manager), 8u); // results 1 to 5 leave the store alone

    WriteFrame("MasternodeCache", [](CDataStream&) {});
    EXPECT_EQ(DryRead(manager), ReadBadMagicText);
    // The frame takes the network magic of the network selected while writing. Switching back
    // before the read makes that magic the only thing wrong with the file.
    SelectNetwork(CBaseChainParams::MAIN);
    WriteFrame("MasternodeBudget", [](CDataStream&) {});
    SelectNetwork(CBaseChainParams::REGTEST);
    EXPECT_EQ(DryRead(manager), ReadBadNetworkMagic);
    EXPECT_EQ(ObjectCount(manager), 8u);

    // A good checksum over maps that end early, or a name of 21 bytes:
    // the store is emptied.
    WriteFrame("MasternodeBudget", [](CDataStream& ss) { WriteCompactSize(ss, 0); });
    // The payload holds the count of the first map only, so reading the second runs out of data.
    EXPECT_EQ(DryRead(manager), ReadBadPayload);
    EXPECT_EQ(ObjectCount(manager), 0u);
    // The failed read emptied the manager. It is filled again so that the count of 0 below proves
    // a second clearing.
    Fill(manager);
    {
        LOCK(manager.cs);
        // Write accepts the long name, so the length limit is enforced while reading.
        manager.mapSeenProposals.begin()->second.strName = std::string(21, 'n');
    }
    ASSERT_TRUE(CBudgetCacheFile().Write(manager));
    EXPECT_EQ(DryRead(manager), ReadBadPayload);
    EXPECT_EQ(ObjectCount(manager), 0u);
}

TEST_F(BudgetCacheTest, StartUpKeepsObjectsAndOrphansButNotTheSeenMaps)
{
    CBudgetManager manager;
    Fill(manager);
    {
        LOCK(manager.cs);
        for (auto& entry : manager.mapProposals)
            for (auto& vote : entry.second.mapVoterVotes)
                vote.second.fSyncSent = true;
    }
    ASSERT_TRUE(CBudgetCacheFile().Write(manager));
    // Loads into the global budgetManager; the local manager only served to produce the file.
    EXPECT_EQ(ReadBudgetCache(), ReadOk);
    LOCK(budgetManager.cs);
    EXPECT_EQ(budgetManager.mapProposals.size(), 1u);
    EXPECT_EQ(budgetManager.mapFinalizedBudgets.size(), 1u);
    EXPECT_EQ(budgetManager.mapOrphanProposalVotes.size(), 1u);
    EXPECT_EQ(budgetManager.mapOrphanFinalBudgetVotes.size(), 1u);
    // The file held one entry in each seen map, so the empty maps show that start-up dropped them.
    EXPECT_TRUE(budgetManager.mapSeenProposals.empty());
    EXPECT_TRUE(budgetManager.mapSeenProposalVotes.empty());
    EXPECT_TRUE(budgetManager.mapSeenFinalBudgets.empty());
    EXPECT_TRUE(budgetManager.mapSeenFinalBudgetVotes.empty());
    // Without a chain the revalidation finds nothing valid.
    EXPECT_FALSE(budgetManager.mapProposals.begin()->second.fValid);
    // The flag was set before writing, yet it is clear after loading, so the vote counts as not
    // yet sent to peers.
    EXPECT_FALSE(budgetManager.mapProposals.begin()->second.mapVoterVotes.begin()->second.fSyncSent);
}

TEST_F(BudgetCacheTest, ShutdownLeavesAnUnknownFrameAndRewritesTheRest)
{
    Fill(budgetManager);
    SaveBudgetCache(); // missing: written
    CBudgetManager loaded;
    ASSERT_EQ(DryRead(loaded), ReadOk);
    EXPECT_EQ(ObjectCount(loaded), 8u);

    Bytes vchDamaged = FileBytes();
    // The flipped bit breaks the checksum. What the file holds is then unknown, and the save has
    // to leave it byte for byte as it is.
    vchDamaged[30] ^= 0x80;
    WriteBytes(vchDamaged);
    SaveBudgetCache();
    EXPECT_EQ(FileBytes(), vchDamaged);

    // Here the frame is good but the payload announces three entries and holds none. Such a file
    // is known to be a budget cache, so it is replaced.
    WriteFrame("MasternodeBudget", [](CDataStream& ss) { WriteCompactSize(ss, 3); });
    SaveBudgetCache();
    EXPECT_EQ(DryRead(loaded), ReadOk);
    // A bad payload empties the manager it is read into. Eight objects in the new file show that
    // the check before saving did not empty budgetManager.
    EXPECT_EQ(ObjectCount(loaded), 8u);
    EXPECT_FALSE(boost::filesystem::exists(Path().string() + ".tmp"));
}
