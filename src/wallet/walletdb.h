// The records of "wallet.dat": the handle with one operation per record kind,
// the value types the records carry (key metadata, accounts, accounting
// entries), the account listings and the renumbering of order positions,
// the background flush and the backup copy of the file.
#ifndef KLQ_WALLET_WALLETDB_H
#define KLQ_WALLET_WALLETDB_H

#include "consensus/amount.h"
#include "script/key.h"
#include "script/pubkey.h"
#include "script/script.h"
#include "util/serialize.h"
#include "util/uint256.h"
#include "wallet/db.h"

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CKeyPool;
class CMasterKey;
class CWallet;
class CWalletTx;
class uint160;
class uint256;
struct CBlockLocator;

// The result of the whole-file wallet operations.
enum WalletLoadStatus {
    WALLET_LOAD_OK,
    WALLET_LOAD_CORRUPT,
    WALLET_LOAD_NONCRITICAL_ERROR,
    WALLET_LOAD_TOO_NEW,
    WALLET_LOAD_FAILED,
    WALLET_LOAD_NEED_REWRITE,
};

// The longest account name and comment an accounting entry may hold when
// read (and so, when written).
static const size_t MAX_ACCOUNTING_STRING = 65536;

// Numbers the "acentry" records; only grows. Changed under cs_wallet.
extern uint64_t nAccountingEntryCounter;

// When a key was made (0: unknown).
class CKeyMetadata
{
public:
    static const int32_t CURRENT_VERSION = 1;
    int32_t nVersion;
    int64_t nCreateTime;

    CKeyMetadata() { SetNull(); }
    explicit CKeyMetadata(int64_t nCreateTimeIn) : nVersion(CURRENT_VERSION), nCreateTime(nCreateTimeIn) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        READWRITE(nVersion);
        READWRITE(nCreateTime);
    }

    void SetNull()
    {
        nVersion = CURRENT_VERSION;
        nCreateTime = 0;
    }
};

// An account's current receiving key.
class CAccount
{
public:
    CPubKey vchPubKey;

    CAccount() { SetNull(); }
    void SetNull() { vchPubKey = CPubKey(); }

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    inline void SerializationOp(Stream& s, Operation ser_action, int nSerType, int nSerVersion)
    {
        int32_t nVersion = nSerVersion;
        if (!(nSerType & SERTYPE_HASH)) READWRITE(nVersion);
        READWRITE(vchPubKey);
    }
};

// A move between accounts of one wallet, with no transaction on the chain.
// The order position travels as "n" in the value map, and the value map
// (with any bytes found after it) behind a 0x00 byte in the stored comment.
class CAccountingEntry
{
public:
    std::string strAccount;
    CAmount nAmount;
    int64_t nTime;
    std::string strOtherAccount;
    std::string strComment;
    std::map<std::string, std::string> mapValue;
    int64_t nOrderPos;
    uint64_t nEntryNumber;
    std::vector<char> vchExtra;

    CAccountingEntry() { SetNull(); }

    void SetNull()
    {
        strAccount.clear();
        nAmount = 0;
        nTime = 0;
        strOtherAccount.clear();
        strComment.clear();
        mapValue.clear();
        nOrderPos = -1;
        nEntryNumber = 0;
        vchExtra.clear();
    }

    // The comment as stored: the text (up to a 0x00 byte it may hold, which
    // could not be told from the separator), then 0x00, the value map with
    // "n" and the extra bytes when there is any of them.
    std::string StoredComment(int nSerType, int nSerVersion) const;

    template <typename Stream>
    void Serialize(Stream& s, int nSerType, int nSerVersion) const
    {
        const int32_t nVersion = nSerVersion;
        if (!(nSerType & SERTYPE_HASH)) ::Serialize(s, nVersion, nSerType, nSerVersion);
        ::Serialize(s, nAmount, nSerType, nSerVersion);
        ::Serialize(s, nTime, nSerType, nSerVersion);
        ::Serialize(s, strOtherAccount, nSerType, nSerVersion);
        ::Serialize(s, StoredComment(nSerType, nSerVersion), nSerType, nSerVersion);
        // What is written is what a reader gets back.
        CAccountingEntry& self = const_cast<CAccountingEntry&>(*this);
        self.strComment.erase(std::min(strComment.size(), strComment.find('\0')));
        self.mapValue.erase("n");
    }

    template <typename Stream>
    void Unserialize(Stream& s, int nSerType, int nSerVersion)
    {
        int32_t nVersion = 0;
        if (!(nSerType & SERTYPE_HASH)) ::Unserialize(s, nVersion, nSerType, nSerVersion);
        ::Unserialize(s, nAmount, nSerType, nSerVersion);
        ::Unserialize(s, nTime, nSerType, nSerVersion);
        BoundedString other(strOtherAccount, MAX_ACCOUNTING_STRING);
        ::Unserialize(s, other, nSerType, nSerVersion);
        BoundedString comment(strComment, MAX_ACCOUNTING_STRING);
        ::Unserialize(s, comment, nSerType, nSerVersion);
        SplitStoredComment(nSerType, nSerVersion);
    }

private:
    void SplitStoredComment(int nSerType, int nSerVersion);
};

// The order position kept as "n" in a value map: -1 when absent.
int64_t ReadOrderPos(const std::map<std::string, std::string>& mapValue);
void WriteOrderPos(int64_t nOrderPos, std::map<std::string, std::string>& mapValue);

// The type text of the record by which a salvage leaves the rescan it
// owes; its value is one byte, the character '1'.
static const char* const WALLET_RESCAN_PENDING = "rescanpending";

// What a salvage did: the backup it made ("" when none), the keys that
// the salvaged records refer to (pool, metadata, default key) but that no
// record holds, whether they hold encrypted keys but no master key, and,
// when it did not succeed, why.
struct CSalvageReport {
    std::string strBackup;
    unsigned int nKeysLost = 0;
    bool fMasterKeyLost = false;
    CSalvageFailure failure;
};

// A handle on the wallet file with one operation per record kind. Writers
// and erasers return true on success; most first raise
// nWalletDBUpdateCount. Readers return true only for a record that exists
// and decodes.
class CWalletDB : public CDB
{
public:
    explicit CWalletDB(const std::string& strFilename, const char* pszMode = "r+") : CDB(strFilename, pszMode) {}

    bool WriteName(const std::string& strAddress, const std::string& strName);
    bool EraseName(const std::string& strAddress);
    bool WritePurpose(const std::string& strAddress, const std::string& strPurpose);
    bool ErasePurpose(const std::string& strAddress);
    bool WriteDestData(const std::string& strAddress, const std::string& strKey, const std::string& strValue);
    bool EraseDestData(const std::string& strAddress, const std::string& strKey);

    bool WriteTx(const uint256& hash, const CWalletTx& wtx);
    bool EraseTx(const uint256& hash);

    // Under the next entry number, or under the given one.
    bool WriteAccountingEntry(const CAccountingEntry& acentry);
    bool WriteAccountingEntry(uint64_t nAccEntryNum, const CAccountingEntry& acentry);
    bool ReadAccount(const std::string& strAccount, CAccount& account);
    bool WriteAccount(const std::string& strAccount, const CAccount& account);

    // Add-only: false when the key already has metadata (then no "key").
    bool WriteKey(const CPubKey& vchPubKey, const CPrivKey& vchPrivKey, const CKeyMetadata& keyMeta);
    // Replaces the metadata, adds the "ckey" and drops the plain forms.
    bool WriteCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret,
                         const CKeyMetadata& keyMeta);
    bool WriteMasterKey(unsigned int nID, const CMasterKey& kMasterKey);
    bool WriteDefaultKey(const CPubKey& vchPubKey);

    bool ReadPool(int64_t nPool, CKeyPool& keypool);
    bool WritePool(int64_t nPool, const CKeyPool& keypool);
    bool ErasePool(int64_t nPool);

    bool WriteCScript(const uint160& hash, const CScript& redeemScript);
    bool WriteWatchOnly(const CScript& script);
    bool EraseWatchOnly(const CScript& script);
    bool WriteMultiSig(const CScript& script);
    bool EraseMultiSig(const CScript& script);

    bool WriteMinVersion(int nVersion);
    bool WriteOrderPosNext(int64_t nOrderPosNext);
    bool WriteBestBlock(const CBlockLocator& locator);
    bool ReadBestBlock(CBlockLocator& locator);
    bool WriteStakeSplitThreshold(uint64_t nStakeSplitThreshold);

    // A salvage leaves its file with the transactions it could read and a
    // record saying so: every start rescans from the first block until one
    // has done it and written what it found, and only then erases it. A
    // loader that does not know the record passes over it.
    bool IsRescanPending();
    bool EraseRescanPending();

    // One record per element, keyed by position; a shorter list leaves the
    // old records above it, so a caller replacing a list erases the old one
    // first. True only when every element succeeded.
    bool WriteMultiSend(const std::vector<std::pair<std::string, int>>& vMultiSend);
    bool EraseMultiSend(const std::vector<std::pair<std::string, int>>& vMultiSend);
    bool WriteMSettings(bool fMultiSendStake, bool fMultiSendMasternode, int nLastMultiSendHeight);
    bool WriteMSDisabledAddress(const std::vector<std::string>& vDisabledAddresses);
    bool EraseMSDisabledAddress(const std::vector<std::string>& vDisabledAddresses);
    bool WriteAutoCombineSettings(bool fEnable, int64_t nCombineThreshold);

    // Appends the entries of one account, or of all for "*", in the file's
    // key order. Throws std::runtime_error when the file cannot be scanned.
    void ListAccountCreditDebit(const std::string& strAccount, std::list<CAccountingEntry>& entries);
    int64_t SumAccountEntries(const std::string& strAccount);
    // Gives the wallet's transactions and the default account's entries
    // without an order position one, in time order, moving the others up.
    WalletLoadStatus RenumberTransactionOrder(CWallet* pwallet);

    // Fills the wallet from every record of the file. A key record that
    // fails makes the file corrupt; any other record only a non-critical
    // error (a "tx" also asks for a rescan). Repaired records, the file
    // version and missing order positions are written back after a clean
    // scan. A thread interruption passes through.
    WalletLoadStatus LoadWallet(CWallet* pwallet);
    // Every "tx" record decoded, in file order, without checks; nothing
    // enters the wallet.
    WalletLoadStatus ReadAllTransactions(CWallet* pwallet, std::vector<uint256>& vTxHash,
                                         std::vector<CWalletTx>& vWtx);
    // Erases every "tx" record; the erased transactions come back in vWtx.
    WalletLoadStatus EraseAllTransactions(CWallet* pwallet, std::vector<CWalletTx>& vWtx);

    // Moves a damaged file aside as "wallet.<time>.bak" and writes the
    // records a salvage finds in it, or only its key records (with the keys'
    // metadata and the rescan they owe), into a new
    // file under its name. False when the salvage found damage or a record
    // could not be written: the new file then holds what could be read, and
    // a marker beside it names the backup until a later salvage succeeds or
    // the user moves the backup away (see PendingSalvage). When nothing could
    // be read, or a file could not be written, the file keeps its name and no
    // backup is made. The report, when given, names the backup, counts the
    // keys that the salvaged records refer to but that no record holds, and
    // says why the salvage did not succeed.
    static bool Recover(CDBEnv& dbenv, const std::string& strFile, bool fOnlyKeys,
                        CSalvageReport* preport = nullptr);
    // All records: the recover function of CDBEnv::Verify.
    static bool Recover(CDBEnv& dbenv, const std::string& strFile);

    // A salvage of strFile that did not succeed: true, with its report, while
    // its backup is still in the data directory. A marker whose backup was
    // moved away is removed (the user takes the file as it is); its report is
    // still given, with the result false.
    static bool PendingSalvage(const CDBEnv& dbenv, const std::string& strFile, CSalvageReport& report);
    // Forgets the marker of a salvage that did not succeed.
    static void ClearPendingSalvage(const CDBEnv& dbenv, const std::string& strFile);

private:
    WalletLoadStatus LoadWalletRecords(CWallet* pwallet);
};

// What one load has seen so far.
class CWalletLoadTally
{
public:
    unsigned int nPlainKeys = 0;
    unsigned int nCryptedKeys = 0;
    unsigned int nKeysWithMetadata = 0;
    bool fHasCryptedKeys = false;
    // A transaction or accounting entry without an order position was seen.
    bool fOrderMissing = false;
    int nFileVersion = 0;
    // "tx" records repaired while read, to be written back.
    std::vector<uint256> vTxToRewrite;
    // The highest order position of a transaction or accounting entry read.
    int64_t nMaxOrderPos = -1;
    // The key of each "pool" entry, checked once every key is read.
    std::map<int64_t, CPubKey> mapPoolKeys;
    // Every key that a "keymeta", "defaultkey" or "acc" record names.
    std::map<CKeyID, CPubKey> mapReferencedKeys;
};

// The keys that the loaded records name (metadata, the default key, an
// account's key, a pool entry, a receiving address-book entry) but that
// the wallet does not hold: keys lost with their key records (a damaged
// file that was salvaged).
std::set<CKeyID> KeysWithoutRecord(const CWallet& wallet, const CWalletLoadTally& tally);

// Decodes one record into the wallet. strType is set as soon as it is read,
// so that a failure can be classed; strErr may be set also on success (a
// repaired record). False when the record was not taken.
bool ReadWalletRecord(CWallet* pwallet, CDataStream& ssKey, CDataStream& ssValue, CWalletLoadTally& tally,
                      std::string& strType, std::string& strErr);
// "key", "wkey", "mkey" and "ckey": records whose loss loses coins.
bool IsKeyRecordType(const std::string& strType);

// The body of the wallet's flush thread: detaches the wallet file once the
// update counter has stood still for two seconds and no handle is open.
void WalletFlushThread(const std::string& strFile);

// One turn of the flush thread at time nNow (seconds), for the thread and
// for tests that drive it with their own clock.
class CWalletFlushState
{
public:
    CWalletFlushState(const std::string& strFileIn, int64_t nNow);
    // True when this turn flushed the file.
    bool Tick(int64_t nNow);

private:
    std::string strFile;
    unsigned int nLastSeen;
    unsigned int nLastFlushed;
    int64_t nLastChangeTime;
};

// Whether a file written at strPath would be, or replace, a file of the
// wallet's database environment: the wallet file, "db.log", the log folder
// "database" or a file in it, or a region file "__db.*", also when reached
// through links, ".." or a hard link. The backup and the dump refuse such a
// destination: the environment would go on writing to a file unlinked or
// truncated under it.
bool IsWalletDatabaseFile(const CWallet& wallet, const std::string& strPath);

// The file a backup to strDest writes: strDest, or the wallet's file name
// inside it when it is a directory.
std::string WalletBackupTarget(const CWallet& wallet, const std::string& strDest);

// Copies the detached wallet file to strDest (a directory gets the wallet's
// file name appended), readable by its owner alone. False for a wallet
// without a file, a target that is the wallet file itself or exists and is
// not a regular file (both left untouched), or when any step of the copy
// fails.
bool CopyWalletFile(const CWallet& wallet, const std::string& strDest);

#endif // KLQ_WALLET_WALLETDB_H
