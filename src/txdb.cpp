// The block-index database and the loading of the block index from it.
#include "txdb.h"

#include "block.h"
#include "chainparams.h"
#include "logging.h"
#include "main.h"
#include "pow.h"
#include "util.h"

#include <boost/thread/thread.hpp>

#include <memory>

static const char DB_BLOCK_INDEX = 'b';
static const char DB_BLOCK_FILES = 'f';
static const char DB_LAST_BLOCK = 'l';
static const char DB_REINDEX_FLAG = 'R';
static const char DB_FLAG = 'F';
static const char DB_TXINDEX = 't';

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

CBlockIndexDB::CBlockIndexDB(size_t nCacheSize, bool fMemory, bool fWipe)
    : CLevelDBHandle(GetDataDirectory(true) / "blocks" / "index", nCacheSize, fMemory, fWipe)
{
}

bool CBlockIndexDB::WriteBlockIndex(const CBlockIndexRecord& record)
{
    return Write(std::make_pair(DB_BLOCK_INDEX, record.ComputeBlockHash()), record);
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
    if (fReindexing) return Write(DB_REINDEX_FLAG, '1');
    return Erase(DB_REINDEX_FLAG);
}

bool CBlockIndexDB::ReadReindexing(bool& fReindexing)
{
    fReindexing = Exists(DB_REINDEX_FLAG);
    return true;
}

bool CBlockIndexDB::WriteTxIndex(const std::vector<std::pair<uint256, CTxFilePos>>& vPos)
{
    CLevelDBWriteBatch batch;
    for (const auto& entry : vPos)
        batch.Write(std::make_pair(DB_TXINDEX, entry.first), entry.second);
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
    if (!Read(std::make_pair(DB_FLAG, strName), ch)) return false;
    fValue = ch == '1';
    return true;
}

bool CBlockIndexDB::LoadBlockIndexGuts()
{
    std::unique_ptr<leveldb::Iterator> pcursor(NewIterator());

    CDataStream ssKeySet(LEVELDB_SER_TYPE, LEVELDB_SER_VERSION);
    ssKeySet << std::make_pair(DB_BLOCK_INDEX, uint256());
    pcursor->Seek(leveldb::Slice(ssKeySet.data(), ssKeySet.size()));

    const int nLastPowHeight = Params().LastProofOfWorkHeight();
    while (pcursor->Valid()) {
        boost::this_thread::interruption_point();
        try {
            const leveldb::Slice slKey = pcursor->key();
            CDataStream ssKey(slKey.data(), slKey.data() + slKey.size(), LEVELDB_SER_TYPE, LEVELDB_SER_VERSION);
            char chType;
            ssKey >> chType;
            if (chType != DB_BLOCK_INDEX) return true; // past the 'b' records

            const leveldb::Slice slValue = pcursor->value();
            CDataStream ssValue(slValue.data(), slValue.data() + slValue.size(), LEVELDB_SER_TYPE,
                                LEVELDB_SER_VERSION);
            CBlockIndexRecord record;
            ssValue >> record;

            // The key's hash bytes are not trusted: the entry goes under the
            // hash of its own header fields.
            const uint256 hash = record.ComputeBlockHash();
            CBlockIndex* pindexNew = InsertBlockIndex(hash);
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
            pindexNew->hashProofOfStake = uint256();

            if (pindexNew->nHeight <= nLastPowHeight && !CheckProofOfWork(hash, pindexNew->nBits))
                return ReportError("LoadBlockIndex() : CheckProofOfWork failed: %s", pindexNew->ToString());

            if (pindexNew->IsProofOfStake())
                setSeenStakes.insert(std::make_pair(pindexNew->prevoutStaked, pindexNew->nStakedTime));

            pcursor->Next();
        } catch (const std::exception& e) {
            return ReportError("%s : Deserialize or I/O error - %s", "LoadBlockIndexGuts", e.what());
        }
    }

    // An iterator also stops on a read error; only the end of the data is
    // success.
    const leveldb::Status status = pcursor->status();
    if (!status.ok()) {
        LogFormatted("LevelDB read failure: %s\n", status.ToString());
        HandleLevelDBError(status);
    }
    return true;
}
