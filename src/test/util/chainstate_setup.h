// A data directory on the unit-test network with empty chain-state globals,
// for tests of the block files, the block index and the databases. The
// block index entries it leaves behind are deleted at the end.
#ifndef KLQ_TEST_UTIL_CHAINSTATE_SETUP_H
#define KLQ_TEST_UTIL_CHAINSTATE_SETUP_H

#include "chain/blockfiles.h"
#include "chain/chainload.h"
#include "chain/leveldbwrapper.h"
#include "chain/main.h"
#include "consensus/chainparams.h"
#include "test/util/datadir_setup.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fstream>

#include <memory>
#include <string>

// Frees the block index with every pointer into it (the tip, the best
// header) and forgets the block files.
inline void ResetChainStateGlobals()
{
    ClearBlockIndex();
    LOCK(cs_LastBlockFile);
    vBlockFileInfo.clear();
    nLastBlockFile = 0;
    setDirtyBlockFileInfo.clear();
}

class ChainStateTest : public ::testing::Test
{
protected:
    TestDataDirectory dataDir{CBaseChainParams::UNITTEST};

    ChainStateTest()
    {
        SelectNetwork(CBaseChainParams::UNITTEST);
        ResetChainStateGlobals();
    }
    ~ChainStateTest() override { ResetChainStateGlobals(); }

    // Whether the debug log holds the text.
    bool LogHas(const std::string& strText) const { return dataDir.ReadDebugLog().find(strText) != std::string::npos; }
};

// The stored bytes of a key, or "<absent>".
template <typename K>
std::string RawValue(const CLevelDBHandle& db, const K& key)
{
    CDataStream ssKey(LEVELDB_SER_TYPE, LEVELDB_SER_VERSION);
    ssKey << key;
    std::unique_ptr<leveldb::Iterator> it(db.NewIterator());
    it->Seek(leveldb::Slice(ssKey.data(), ssKey.size()));
    if (!it->Valid() || it->key() != leveldb::Slice(ssKey.data(), ssKey.size())) return "<absent>";
    return it->value().ToString();
}

// Bytes given as text, stored as they are.
inline RawBytes Raw(const std::string& str)
{
    return RawBytes(str.data(), str.size());
}

// Overwrites eight bytes inside the first block of every table file of the
// closed database at path, so that reading those blocks fails their
// checksums; returns the number of files damaged.
inline size_t DamageTableFiles(const boost::filesystem::path& path)
{
    size_t nDamaged = 0;
    for (boost::filesystem::directory_iterator it(path); it != boost::filesystem::directory_iterator(); ++it) {
        if (it->path().extension() != ".ldb") continue;
        std::fstream file(it->path().string(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(100);
        file.write("\xff\xff\xff\xff\xff\xff\xff\xff", 8);
        nDamaged++;
    }
    return nDamaged;
}

#endif // KLQ_TEST_UTIL_CHAINSTATE_SETUP_H
