// Tests of "mncache.dat": every read result, the size of an empty cache,
// what the shutdown step rewrites and what it leaves, a write that fails,
// and the cleaning of a loaded list.
#include "masternode/masternodeman.h"

#include "test/util/masternode_setup.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <sys/stat.h>

namespace {

using Bytes = std::vector<unsigned char>;

class MasternodeCacheTest : public MasternodeChainTest
{
protected:
    // One set of keys serves every entry; the entries differ by their collateral input.
    const TestMasternodeKeys keys{1};
    boost::filesystem::path path;

    void SetUp() override
    {
        MasternodeChainTest::SetUp();
        // Taken from the cache class itself, so the tests read, damage and block the very file
        // that the code under test uses.
        path = CMasternodeCacheFile().pathCacheFile;
    }

    // Returns an empty vector when the file can't be opened, so a missing file and an empty one
    // look the same here.
    Bytes ReadFile() const
    {
        std::ifstream file(path.string(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    void WriteFile(const Bytes& vch) const
    {
        std::ofstream file(path.string(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(vch.data()), vch.size());
    }
    // The frame around a payload, checksum included.
    static Bytes Frame(const std::string& strMagic, const unsigned char* pchNetwork, const Bytes& vchPayload)
    {
        // Layout: the magic text with its length prefix, four network bytes, the payload without a
        // length, then the 32-byte double SHA-256 of everything before it. The hash must be
        // computed before it is appended, as it doesn't cover itself.
        CDataStream ss(CACHE_FILE_SER_TYPE, CACHE_FILE_SER_VERSION);
        ss << strMagic;
        ss.write(reinterpret_cast<const char*>(pchNetwork), 4);
        ss.write(reinterpret_cast<const char*>(vchPayload.data()), vchPayload.size());
        const uint256 hash = DoubleSha256(ss.begin(), ss.end());
        ss << hash;
        return Bytes(ss.begin(), ss.end());
    }
    // Fills the list and five maps, so that a round trip compares real content. The request times
    // lie ahead of the mocked clock, so a cleaning load has no reason to drop them. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    void AddEntries()
    {
        for (int i = 0; i < 3; i++) {
            const CTxIn vin = AddCollateral(keys, 10);
            const CMasternode mn = EntryOf(keys, vin);
            ASSERT_TRUE(masternodeManager.Add(mn));
            const CMasternodeBroadcast mnb(mn);
            LOCK(masternodeManager.cs);
            masternodeManager.mapSeenBroadcasts.emplace(mnb.GetHash(), mnb);
            masternodeManager.mapSeenPings.emplace(mn.lastPing.GetHash(), mn.lastPing);
            masternodeManager.mapOwnEntryRequests[vin.prevout] = nNow + 100;
        }
        LOCK(masternodeManager.cs);
        masternodeManager.mapPeerListRequests[CNetAddr("8.8.8.8")] = nNow + 10800;
        masternodeManager.mapOwnListRequests[CNetAddr("8.8.4.4")] = nNow + 10800;
    }
    // Serialises with the type and version of the cache file, which lets two managers be compared
    // by their whole stored state.
    static Bytes ManagerBytes(const CMasternodeMan& man)
    {
        CDataStream ss(CACHE_FILE_SER_TYPE, CACHE_FILE_SER_VERSION);
        ss << man;
        return Bytes(ss.begin(), ss.end());
    }
};

} // namespace

TEST_F(MasternodeCacheTest, AnEmptyListWritesTheFrameAndSixEmptyCounts)
{
    ASSERT_TRUE(CMasternodeCacheFile().Write(masternodeManager));
    const Bytes vch = ReadFile();
    // 58 = 1 length byte + 15 characters of magic + 4 network bytes + 6 one-byte counts + 32 bytes
    // of checksum.
    ASSERT_EQ(vch.size(), 58u);
    EXPECT_EQ(vch, Frame("MasternodeCache", Params().MessageStart(), Bytes(6, 0)));
    // The write goes through a ".tmp" file beside the cache, which must be gone after a success.
    EXPECT_FALSE(boost::filesystem::exists(path.string() + ".tmp"));
}

TEST_F(MasternodeCacheTest, ReadResults)
{
    AddEntries();
    ASSERT_TRUE(CMasternodeCacheFile().Write(masternodeManager));
    const Bytes vchGood = ReadFile();
    // Cuts off the 20 bytes of magic and network in front and the 32-byte checksum at the end,
    // leaving a payload that can be framed again.
    const Bytes vchPayload(vchGood.begin() + 20, vchGood.end() - 32);
    const unsigned char pchOtherNetwork[4] = {0x01, 0x02, 0x03, 0x04};

    Bytes vchFlipped = vchGood;
    // The stored checksum stays as it was, so it no longer matches the changed content.
    vchFlipped[vchFlipped.size() / 2] ^= 0x10;
    Bytes vchExtra = vchPayload;
    vchExtra.insert(vchExtra.end(), {1, 2, 3});
    // Cases built with Frame() carry a checksum that fits their content, so the result comes from
    // the defect the case names and not from a checksum mismatch. Bytes(31, 7) is one byte shorter
    // than the checksum alone. The three extra bytes are covered by the checksum and are ignored
    // by the reader.
    const struct {
        const char* pszCase;
        Bytes vchFile; // empty: no file
        CacheReadResult nResult;
        bool fLoaded;
        const char* pszError;
    } cases[] = {
        {"no file", {}, ReadFileMissing, false, "ERROR: Read : Failed to open file "},
        {"shorter than a checksum", Bytes(31, 7), ReadDataError, false,
         "ERROR: Read : Deserialize or I/O error - CAutoFile::read : end of file"},
        {"one byte flipped", vchFlipped, ReadChecksumMismatch, false, "ERROR: Read : Checksum mismatch, data corrupted"},
        {"the payment cache's magic", Frame("MasternodePayments", Params().MessageStart(), vchPayload),
         ReadBadMagicText, false, "ERROR: Read : Invalid masternode cache magic message"},
        {"another network", Frame("MasternodeCache", pchOtherNetwork, vchPayload), ReadBadNetworkMagic, false,
         "ERROR: Read : Invalid network magic number"},
        {"payload cut short", Frame("MasternodeCache", Params().MessageStart(), Bytes(vchPayload.begin(), vchPayload.end() - 40)),
         ReadBadPayload, false, "ERROR: Read : Deserialize or I/O error - CDataStream::read() : end of data"},
        {"bytes after the payload", Frame("MasternodeCache", Params().MessageStart(), vchExtra), ReadOk, true, ""},
        {"the file as written", vchGood, ReadOk, true, ""},
    };
    const Bytes vchExpected = ManagerBytes(masternodeManager);
    for (const auto& c : cases) {
        boost::system::error_code ec;
        // Clears what the case before left behind; otherwise the "no file" case could find a file.
        boost::filesystem::remove(path, ec);
        if (!c.vchFile.empty()) WriteFile(c.vchFile);
        // The target holds something before: a failed frame leaves it as
        // it was, a failed payload empties it.
        CMasternodeMan man;
        {
            LOCK(man.cs);
            // This request is a marker that the saved state doesn't contain. It survives if the
            // target was left alone, and a successful load has to replace it, not merge with it,
            // for the bytes to match.
            man.mapOwnListRequests[CNetAddr("1.2.3.4")] = 5;
        }
        Mark();
        EXPECT_EQ(CMasternodeCacheFile().Read(man, true), c.nResult) << c.pszCase;
        if (c.fLoaded) {
            EXPECT_EQ(ManagerBytes(man), vchExpected) << c.pszCase;
        } else {
            EXPECT_EQ(man.mapOwnListRequests.size(), c.nResult == ReadBadPayload ? 0u : 1u) << c.pszCase;
            EXPECT_EQ(man.size(), 0) << c.pszCase;
        }
        EXPECT_NE(Logged().find(c.pszError), std::string::npos) << c.pszCase;
    }
}

TEST_F(MasternodeCacheTest, ShutdownRewritesOnlyWhatItCanTrust)
{
    AddEntries();
    ASSERT_TRUE(CMasternodeCacheFile().Write(masternodeManager));
    const Bytes vchGood = ReadFile();
    const Bytes vchPayload(vchGood.begin() + 20, vchGood.end() - 32);
    Bytes vchFlipped = vchGood;
    // Offset 25 lies behind the 20 bytes of magic and network, so the damage is in the payload and
    // both of those still read correctly.
    vchFlipped[25] ^= 1;
    const unsigned char pchOtherNetwork[4] = {9, 9, 9, 9};
    // A missing file, or one whose frame is right but whose payload can't be read, is written
    // anew. If the length, checksum, magic or network is wrong, the file must stay byte for byte
    // as it was.
    const struct {
        const char* pszCase;
        Bytes vchFile;
        bool fRewritten;
    } cases[] = {
        {"missing", {}, true},
        {"damaged payload behind a good frame",
         Frame("MasternodeCache", Params().MessageStart(), Bytes(vchPayload.begin(), vchPayload.begin() + 10)), true},
        {"truncated", Bytes(vchGood.begin(), vchGood.begin() + 30), false},
        {"one byte flipped", vchFlipped, false},
        {"another program's magic", Frame("MasternodePayments", Params().MessageStart(), vchPayload), false},
        {"another network", Frame("MasternodeCache", pchOtherNetwork, vchPayload), false},
    };
    for (const auto& c : cases) {
        boost::system::error_code ec;
        boost::filesystem::remove(path, ec);
        if (!c.vchFile.empty()) WriteFile(c.vchFile);
        // Saves the global manager, which doesn't change during the loop, so every rewrite must
        // give exactly vchGood.
        SaveMasternodeCache();
        EXPECT_EQ(ReadFile(), c.fRewritten ? vchGood : c.vchFile) << c.pszCase;
    }
}

TEST_F(MasternodeCacheTest, AFailedWriteLeavesTheOldFileWhole)
{
    AddEntries();
    ASSERT_TRUE(CMasternodeCacheFile().Write(masternodeManager));
    const Bytes vchGood = ReadFile();
    // A directory where the temporary file would go makes the write fail.
    boost::filesystem::create_directory(path.string() + ".tmp");
    Mark();
    // With the manager emptied, a write that went through after all would leave a file without
    // entries, which differs from vchGood.
    masternodeManager.Clear();
    EXPECT_FALSE(CMasternodeCacheFile().Write(masternodeManager));
    EXPECT_NE(Logged().find("ERROR: Write : Failed to open file " + path.string() + ".tmp"), std::string::npos);
    EXPECT_EQ(ReadFile(), vchGood);
    CMasternodeMan man;
    EXPECT_EQ(CMasternodeCacheFile().Read(man, true), ReadOk);
    EXPECT_EQ(man.size(), 3);
}

TEST_F(MasternodeCacheTest, LoadingCleansTheList)
{
    AddEntries();
    const CTxIn vinExpired = AddCollateral(keys, 10);
    // The third argument gives this entry the age at which the start-up load drops it; the three
    // from AddEntries() go without it and stay.
    ASSERT_TRUE(masternodeManager.Add(EntryOf(keys, vinExpired, 7300)));
    const CTxIn vinSpent = AddCollateral(keys, 10);
    ASSERT_TRUE(masternodeManager.Add(EntryOf(keys, vinSpent)));
    {
        LOCK(masternodeManager.cs);
        masternodeManager.Find(vinSpent)->activeState = CMasternode::VIN_SPENT;
        // Overwrites the time set by AddEntries() with one already past, so this request is
        // dropped on loading, while the peer's request at nNow + 10800 stays.
        masternodeManager.mapOwnListRequests[CNetAddr("8.8.4.4")] = nNow - 1;
    }
    ASSERT_TRUE(CMasternodeCacheFile().Write(masternodeManager));
    // Emptied so that whatever the manager holds after the start-up load has come from the file.
    masternodeManager.Clear();

    // A dry run keeps everything; the start-up load drops what has expired.
    CMasternodeMan man;
    EXPECT_EQ(CMasternodeCacheFile().Read(man, true), ReadOk);
    EXPECT_EQ(man.size(), 5);
    EXPECT_EQ(ReadMasternodeCache(), ReadOk);
    // Five entries were saved; the expired one and the spent one go, which leaves 3.
    EXPECT_EQ(masternodeManager.size(), 3);
    LOCK(masternodeManager.cs);
    EXPECT_EQ(masternodeManager.Find(vinExpired), nullptr);
    EXPECT_EQ(masternodeManager.Find(vinSpent), nullptr);
    EXPECT_TRUE(masternodeManager.mapOwnListRequests.empty());
    EXPECT_EQ(masternodeManager.mapPeerListRequests.size(), 1u);
}
