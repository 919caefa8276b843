// The block-index database and the loading of the block index from it.
#include "chain/txdb.h"

#include "chain/main.h"
#include "consensus/block.h"
#include "consensus/chainparams.h"
#include "consensus/pow.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/util.h"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

#include <memory>

// One-byte prefixes keep the record kinds apart within a database. The coins and best-block
// records belong to the chainstate database, the rest to the block-index database. They are part
// of the stored format: changing a letter makes existing records unreachable.
static const char DB_COINS = 'c';
static const char DB_BEST_BLOCK = 'B';
static const char DB_BLOCK_INDEX = 'b';
static const char DB_BLOCK_FILES = 'f';
static const char DB_LAST_BLOCK = 'l';
static const char DB_REINDEX_FLAG = 'R';
static const char DB_FLAG = 'F';
static const char DB_TXINDEX = 't';

// A stream over the bytes of a key or value met by an iterator.
static CDataStream SliceStream(const leveldb::Slice& slice)
{
    return CDataStream(slice.data(), slice.data() + slice.size(), LEVELDB_SER_TYPE, LEVELDB_SER_VERSION);
}

CCoinsViewDB::CCoinsViewDB(size_t nCacheSize, bool fMemory, bool fWipe)
    : db(GetDataDirectory(true) / "chainstate", nCacheSize, fMemory, fWipe)
{
}

// One record holds all the remaining outputs of a transaction, so the key needs only the prefix
// and the txid.
bool CCoinsViewDB::ReadCoins(const uint256& txid, CCoins& coins) const
{
    return db.Read(std::make_pair(DB_COINS, txid), coins);
}

bool CCoinsViewDB::HasCoins(const uint256& txid) const
{
    return db.Exists(std::make_pair(DB_COINS, txid));
}

uint256 CCoinsViewDB::GetBestBlock() const
{
    uint256 hashBestBlock;
    // A database without this record, such as a new one, reports the null hash.
    if (!db.Read(DB_BEST_BLOCK, hashBestBlock)) return uint256();
    return hashBestBlock;
}

// Turns the changed cache entries into one LevelDB batch, which is applied as a whole. The coins
// and the best-block hash therefore move together, and a crash cannot leave one ahead of the
// other.
bool CCoinsViewDB::BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock)
{
    CLevelDBWriteBatch batch;
    size_t nCount = 0;
    size_t nChanged = 0;
    for (CCoinsMap::iterator it = mapCoins.begin(); it != mapCoins.end();) {
        if (it->second.flags & CCoinsCacheEntry::CHANGED) {
            // A transaction with no outputs left is deleted instead of stored, which keeps the
            // database down to unspent coins.
            if (it->second.coins.IsPruned())
                batch.Erase(std::make_pair(DB_COINS, it->first));
            else
                batch.Write(std::make_pair(DB_COINS, it->first), it->second.coins);
            nChanged++;
        }
        nCount++;
        // Entries are dropped as they are visited, so memory is released while the batch grows and
        // the caller's map is empty afterwards, whatever the write returns. erase hands back the
        // next iterator, hence no increment in the loop header.
        it = mapCoins.erase(it);
    }
    // A null hash leaves the stored best block as it was.
    if (!!hashBlock) batch.Write(DB_BEST_BLOCK, hashBlock);

    LogForCategory("coindb", "Committing %u changed transactions (out of %u) to coin database...\n",
                   static_cast<unsigned int>(nChanged), static_cast<unsigned int>(nCount));
    return db.WriteBatch(batch);
}

// Walks the whole database once, summing totals and feeding each coin to a running hash. The order
// and encoding of what is fed decide hashSerialized, so any change here makes the result
// incomparable with earlier ones.
bool CCoinsViewDB::GetStats(CCoinsStatistics& stats) const
{
    std::unique_ptr<leveldb::Iterator> pcursor(db.NewIterator());
    pcursor->SeekToFirst();

    CHashingWriter ss(SERTYPE_HASH, TX_HASH_SER_VERSION);
    stats.hashBestBlock = GetBestBlock();
    ss << stats.hashBestBlock;
    CAmount nTotalAmount = 0;
    while (pcursor->Valid()) {
        // Lets a thread interruption, as at shutdown, end this long scan. It stands outside the
        // try block, so it is not reported as a read error.
        boost::this_thread::interruption_point();
        try {
            CDataStream ssKey = SliceStream(pcursor->key());
            char chType;
            ssKey >> chType;
            // The scan starts at the first key rather than at the coin prefix, so records of other
            // kinds are met and skipped.
            if (chType == DB_COINS) {
                CDataStream ssValue = SliceStream(pcursor->value());
                CCoins coins;
                ssValue >> coins;
                uint256 txid;
                // The type byte has already been consumed, so what remains of the key is the txid.
                ssKey >> txid;
                ss << txid;
                ss << VARINT(coins.nVersion);
                ss << (coins.fFromCoinBase ? 'c' : 'n');
                ss << VARINT(coins.nHeight);
                stats.nTransactions++;
                for (unsigned int i = 0; i < coins.vout.size(); i++) {
                    const CTxOut& out = coins.vout[i];
                    // Spent outputs remain as null placeholders to keep the later positions right;
                    // they are neither counted nor hashed.
                    if (out.IsNull()) continue;
                    stats.nTxOuts++;
                    // Positions are hashed from 1 because 0 ends the list below: unspent outputs 0
                    // and 2 are written as 1 and 3, then 0.
                    ss << VARINT(i + 1);
                    ss << out;
                    // Unsigned, so that damaged values cannot overflow.
                    nTotalAmount =
                        static_cast<CAmount>(static_cast<uint64_t>(nTotalAmount) + static_cast<uint64_t>(out.nValue));
                }
                // 32 bytes for the txid plus the stored value; the prefix byte is left out.
                stats.nBytesSerialized += 32 + pcursor->value().size();
                ss << VARINT(0u);
            }
            pcursor->Next();
        } catch (const std::exception& e) {
            return ReportError("%s : Deserialize or I/O error - %s", "GetStats", e.what());
        }
    }
    // An iterator also stops on a read error; only the end of the data is
    // success.
    HandleLevelDBReadFailure(pcursor->status());

    {
        // Locked only for the map lookup, so the long scan does not hold up the chain. A best
        // block missing from the index gives height -1.
        LOCK(cs_main);
        BlockMap::const_iterator it = mapBlockIndex.find(stats.hashBestBlock);
        stats.nHeight = (it != mapBlockIndex.end() && it->second) ? it->second->nHeight : -1;
    }
    stats.hashSerialized = ss.GetHash();
    stats.nTotalAmount = nTotalAmount;
    return true;
}

// Rebuilds the header from its six stored fields and hashes that. WriteBlockIndex uses the result
// as the key and LoadBlockIndexGuts as the identity of the entry, so both agree by construction.
uint256 CBlockIndexRecord::ComputeBlockHash() const
{
    CBlockHeader header;
    header.nVersion = nVersion;
    header.hashPrevBlock = hashPrev;
    header.hashMerkleRoot = hashMerkleRoot;
    header.nTime = nTime;
    header.nBits = nBits;
    header.nNonce = nNonce;
    return header.GetHash();
}

// A data directory that holds block files has an index to lose: a missing
// one is never replaced by an empty one, only rebuilt by a reindex.
static bool HasBlockFiles()
{
    // With an error code passed in, exists does not throw; a failed query counts as no block
    // files.
    boost::system::error_code ec;
    return boost::filesystem::exists(GetDataDirectory(true) / "blocks" / "blk00000.dat", ec);
}

CBlockIndexDB::CBlockIndexDB(size_t nCacheSize, bool fMemory, bool fWipe)
    : CLevelDBHandle(GetDataDirectory(true) / "blocks" / "index", nCacheSize, fMemory, fWipe,
                     fMemory || fWipe || !HasBlockFiles())
{
}

bool CBlockIndexDB::WriteBlockIndex(const CBlockIndexRecord& record)
{
    return Write(std::make_pair(DB_BLOCK_INDEX, record.ComputeBlockHash()), record);
}

// Commits file records, the last file number and index records in one batch, so the index does not
// refer to file data that was not recorded with it. fSync is handed on to the write.
bool CBlockIndexDB::WriteBlockIndexBatch(const Batch& write, bool fSync)
{
    CLevelDBWriteBatch batch;
    for (const auto& file : write.vFileInfo)
        batch.Write(std::make_pair(DB_BLOCK_FILES, file.first), file.second);
    // The number is written only when the batch says it carries one; otherwise the stored value
    // stays.
    if (write.fLastFile) batch.Write(DB_LAST_BLOCK, write.nLastFile);
    // Here the caller supplies each record's hash as the key, unlike WriteBlockIndex, which
    // computes it.
    for (const auto& record : write.vRecords)
        batch.Write(std::make_pair(DB_BLOCK_INDEX, record.first), record.second);
    // A database exception becomes a plain false, so callers have one kind of failure to handle.
    try {
        return WriteBatch(batch, fSync);
    } catch (const leveldb_error&) {
        // HandleLevelDBError has logged the status.
        return false;
    }
}

bool CBlockIndexDB::WriteBlockFileInfo(int nFile, const CBlockFileInfo& info)
{
    return Write(std::make_pair(DB_BLOCK_FILES, nFile), info);
}

bool CBlockIndexDB::ReadBlockFileInfo(int nFile, CBlockFileInfo& info)
{
    return Read(std::make_pair(DB_BLOCK_FILES, nFile), info);
}

bool CBlockIndexDB::WriteLastBlockFile(int nFile)
{
    return Write(DB_LAST_BLOCK, nFile);
}

bool CBlockIndexDB::ReadLastBlockFile(int& nFile)
{
    return Read(DB_LAST_BLOCK, nFile);
}

bool CBlockIndexDB::WriteReindexing(bool fReindexing)
{
    // The presence of the record is the flag. ReadReindexing tests only that it exists, so
    // clearing it means erasing it, not storing another value.
    if (fReindexing) return Write(DB_REINDEX_FLAG, '1');
    return Erase(DB_REINDEX_FLAG);
}

// The return value is true in either case; the answer is in fReindexing.
bool CBlockIndexDB::ReadReindexing(bool& fReindexing)
{
    fReindexing = Exists(DB_REINDEX_FLAG);
    return true;
}

// Only queues the entries. Nothing reaches the disk until the owner of the batch writes it, so
// they can be committed together with other changes.
void CBlockIndexDB::AddTxIndex(CLevelDBWriteBatch& batch, const std::vector<std::pair<uint256, CTxFilePos>>& vPos)
{
    for (const auto& entry : vPos)
        batch.Write(std::make_pair(DB_TXINDEX, entry.first), entry.second);
}

bool CBlockIndexDB::WriteTxIndex(const std::vector<std::pair<uint256, CTxFilePos>>& vPos)
{
    CLevelDBWriteBatch batch;
    AddTxIndex(batch, vPos);
    return WriteBatch(batch);
}

bool CBlockIndexDB::ReadTxIndex(const uint256& txid, CTxFilePos& pos)
{
    return Read(std::make_pair(DB_TXINDEX, txid), pos);
}

bool CBlockIndexDB::WriteFlag(const std::string& strName, bool fValue)
{
    return Write(std::make_pair(DB_FLAG, strName), fValue ? '1' : '0');
}

bool CBlockIndexDB::ReadFlag(const std::string& strName, bool& fValue)
{
    char ch;
    // When the flag was never stored, fValue keeps the caller's value, so a default can be set
    // beforehand.
    if (!Read(std::make_pair(DB_FLAG, strName), ch)) return false;
    fValue = ch == '1';
    return true;
}

// Rebuilds the in-memory block index from the stored records. Failed proof of work or a record
// that cannot be decoded returns false, and entries inserted before that point stay in the map.
bool CBlockIndexDB::LoadBlockIndexGuts()
{
    std::unique_ptr<leveldb::Iterator> pcursor(NewIterator());

    CDataStream ssKeySet(LEVELDB_SER_TYPE, LEVELDB_SER_VERSION);
    // The null hash is the smallest possible one, so seeking to this key lands on the first block
    // record.
    ssKeySet << std::make_pair(DB_BLOCK_INDEX, uint256());
    pcursor->Seek(leveldb::Slice(ssKeySet.data(), ssKeySet.size()));

    const int nLastPowHeight = Params().LastProofOfWorkHeight();
    while (pcursor->Valid()) {
        boost::this_thread::interruption_point();
        try {
            CDataStream ssKey = SliceStream(pcursor->key());
            char chType;
            ssKey >> chType;
            // Keys are sorted, so the first one with another prefix shows that all block records
            // have been read.
            if (chType != DB_BLOCK_INDEX) return true; // past the 'b' records

            CDataStream ssValue = SliceStream(pcursor->value());
            CBlockIndexRecord record;
            ssValue >> record;

            // The key's hash bytes are not trusted: the entry goes under the
            // hash of its own header fields.
            const uint256 hash = record.ComputeBlockHash();
            CBlockIndex* pindexNew = InsertBlockIndex(hash);
            // Records arrive in key order, not by height, so the previous block may not have been
            // read yet. The pointer is linked now, and that entry's fields are filled in when its
            // own record comes up.
            pindexNew->pprev = InsertBlockIndex(record.hashPrev);
            pindexNew->nHeight = record.nHeight;
            pindexNew->nFile = record.nFile;
            pindexNew->nBlockPos = record.nBlockPos;
            pindexNew->nRevPos = record.nRevPos;
            pindexNew->nVersion = record.nVersion;
            pindexNew->hashMerkleRoot = record.hashMerkleRoot;
            pindexNew->nTime = record.nTime;
            pindexNew->nBits = record.nBits;
            pindexNew->nNonce = record.nNonce;
            pindexNew->nStatus = record.nStatus;
            pindexNew->nTx = record.nTx;
            pindexNew->nMinted = record.nMinted;
            pindexNew->nSupplyTotal = record.nSupplyTotal;
            pindexNew->nIndexFlags = record.nIndexFlags;
            pindexNew->nModifier = record.nModifier;
            pindexNew->prevoutStaked = record.prevoutStaked;
            pindexNew->nStakedTime = record.nStakedTime;
            // Set to null here instead of being taken from the record.
            pindexNew->hashProofOfStake = uint256();

            // Work is checked up to and including the last proof-of-work height; later blocks skip
            // this test.
            if (pindexNew->nHeight <= nLastPowHeight && !CheckProofOfWork(hash, pindexNew->nBits))
                return ReportError("LoadBlockIndex() : CheckProofOfWork failed: %s", pindexNew->ToString());

            // Refills the set of seen stakes, keyed by staked output and time, which lives in
            // memory and would otherwise start without the stakes of stored blocks.
            if (pindexNew->IsProofOfStake())
                setSeenStakes.insert(std::make_pair(pindexNew->prevoutStaked, pindexNew->nStakedTime));

            pcursor->Next();
        } catch (const std::exception& e) {
            return ReportError("%s : Deserialize or I/O error - %s", "LoadBlockIndexGuts", e.what());
        }
    }

    // An iterator also stops on a read error; only the end of the data is
    // success.
    HandleLevelDBReadFailure(pcursor->status());
    return true;
}
