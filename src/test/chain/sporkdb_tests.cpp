// Tests of the spork store's records: their bytes, replacement, and records
// that are missing or cut short.
#include "chain/sporkdb.h"

#include "consensus/sporkvalues.h"
#include "test/util/datadir_setup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The signature is filler, 65 copies of the low byte of nTimeSigned, so packets with different
// times also differ in their signature bytes.
CSporkPacket Packet(int32_t nSporkID, int64_t nValue, int64_t nTimeSigned)
{
    CSporkPacket spork;
    spork.nSporkID = nSporkID;
    spork.nValue = nValue;
    spork.nTimeSigned = nTimeSigned;
    spork.vchSignature.assign(65, static_cast<unsigned char>(nTimeSigned));
    return spork;
}

// Every record of the store as raw key and value bytes.
std::vector<std::pair<Bytes, Bytes>> Records(const CSporkStore& store)
{
    std::vector<std::pair<Bytes, Bytes>> v;
    std::unique_ptr<leveldb::Iterator> it(store.NewIterator());
    // A LevelDB slice is valid only until the iterator moves, so key and value are copied out at
    // each step.
    for (it->SeekToFirst(); it->Valid(); it->Next())
        v.emplace_back(Bytes(it->key().data(), it->key().data() + it->key().size()),
                       Bytes(it->value().data(), it->value().data() + it->value().size()));
    return v;
}

} // namespace

TEST(SporkStore, RecordsAreTheNumberAndTheWireForm)
{
    TestDataDirectory dataDir;
    CSporkStore store(0, true);
    EXPECT_TRUE(store.WriteSpork(10001, Packet(10001, 4070908800, 1)));
    // Same number, new value: this must replace the first record, hence the single record expected
    // below.
    EXPECT_TRUE(store.WriteSpork(10001, Packet(10001, -1, 2)));
    const auto vRecords = Records(store);
    ASSERT_EQ(vRecords.size(), 1u);
    // The key is 10001 = 0x2711 as four little-endian bytes.
    EXPECT_EQ(vRecords[0].first, (Bytes{0x11, 0x27, 0x00, 0x00}));
    const Bytes& vchValue = vRecords[0].second;
    // 4 (number) + 8 (value) + 8 (time) + 1 (signature length) + 65 (signature) = 86.
    ASSERT_EQ(vchValue.size(), 86u);
    EXPECT_EQ(Bytes(vchValue.begin(), vchValue.begin() + 21),
              (Bytes{0x11, 0x27, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 2, 0, 0, 0, 0, 0, 0, 0, 65}));

    CSporkPacket spork;
    ASSERT_TRUE(store.ReadSpork(10001, spork));
    EXPECT_EQ(spork.nValue, -1);
    EXPECT_EQ(spork.nTimeSigned, 2);
    EXPECT_EQ(spork.vchSignature, Bytes(65, 2));
    // Must come before the batch below, which stores a record under 10002.
    EXPECT_FALSE(store.ReadSpork(10002, spork));
    EXPECT_FALSE(store.SporkExists(10002));

    // A value cut short is present but unreadable.
    CLevelDBWriteBatch batch;
    // 30 bytes hold the 21 checked above and 9 of the signature's 65, so reading runs out inside
    // the signature.
    const Bytes vchCut(vchValue.begin(), vchValue.begin() + 30);
    batch.Write(int32_t(10002), RawBytes(vchCut.data(), vchCut.size()));
    store.WriteBatch(batch);
    EXPECT_TRUE(store.SporkExists(10002));
    EXPECT_FALSE(store.ReadSpork(10002, spork));
}

TEST(SporkStore, KeptOnDiskAcrossReopening)
{
    TestDataDirectory dataDir;
    {
        // The inner scope destroys this store before the next one opens, as LevelDB locks its
        // directory against a second open.
        CSporkStore store(0);
        store.WriteSpork(10004, Packet(10004, 500, 3));
    }
    CSporkStore store(0);
    CSporkPacket spork;
    ASSERT_TRUE(store.ReadSpork(10004, spork));
    EXPECT_EQ(spork.nValue, 500);
    EXPECT_TRUE(boost::filesystem::exists(GetDataDirectory(true) / "sporks"));
}
