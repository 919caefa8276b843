// Loading "wallet.dat": the decoder of one record, the scan of the whole
// file with its load status, the reading and erasing of every transaction
// record, and the salvage of a damaged file into a new one.
#include "wallet/walletdb.h"

#include "chain/txcheck.h"
#include "consensus/chain.h"
#include "consensus/validationstate.h"
#include "script/base58.h"
#include "script/key.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/strformat.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "wallet/crypter.h"
#include "wallet/ismine.h"
#include "wallet/wallet.h"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/exceptions.hpp>
#include <boost/thread/thread.hpp>

#include <openssl/crypto.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <fstream>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

bool IsKeyRecordType(const std::string& strType)
{
    return strType == "key" || strType == "wkey" || strType == "mkey" || strType == "ckey";
}

// A "tx" record: a transaction that passes the context-free checks under its
// own id. Flag fields of some old versions are repaired and the record is
// marked to be written back.
static bool ReadTransactionRecord(CWallet* pwallet, CDataStream& ssKey, CDataStream& ssValue,
                                  CWalletLoadTally& tally, std::string& strErr)
{
    uint256 hash;
    ssKey >> hash;
    CWalletTx wtx;
    ssValue >> wtx;
    CValidationState state;
    if (!(CheckTransaction(wtx, state) && wtx.GetHash() == hash && state.IsValid())) return false;

    if (wtx.fTimeReceivedIsTxTime >= 31404 && wtx.fTimeReceivedIsTxTime <= 31703) {
        if (!ssValue.empty()) {
            char fTmp;
            char fUnused;
            ssValue >> fTmp >> fUnused >> wtx.strFromAccount;
            strErr = FormatString("LoadWallet() upgrading tx ver=%d %d '%s' %s", wtx.fTimeReceivedIsTxTime,
                                  static_cast<int>(fTmp), wtx.strFromAccount, hash.ToString());
            wtx.fTimeReceivedIsTxTime = static_cast<uint32_t>(fTmp);
        } else {
            strErr = FormatString("LoadWallet() repairing tx ver=%d %s", wtx.fTimeReceivedIsTxTime, hash.ToString());
            wtx.fTimeReceivedIsTxTime = 0;
        }
        tally.vTxToRewrite.push_back(hash);
    }
    if (wtx.nOrderPos == -1) tally.fOrderMissing = true;
    tally.nMaxOrderPos = std::max(tally.nMaxOrderPos, wtx.nOrderPos);
    pwallet->AddToWallet(wtx, true);
    return true;
}

// A "key" or "wkey" record. A stored check hash over the public and private
// key stands for the slower signature check of the pair.
static bool ReadPlainKeyRecord(CWallet* pwallet, const std::string& strType, CDataStream& ssKey,
                               CDataStream& ssValue, CWalletLoadTally& tally, std::string& strErr)
{
    CPubKey vchPubKey;
    ssKey >> vchPubKey;
    if (!vchPubKey.IsValid()) {
        strErr = "Error reading wallet database: CPubKey corrupt";
        return false;
    }
    CPrivKey pkey;
    if (strType == "key") {
        tally.nPlainKeys++;
        ssValue >> pkey;
    } else {
        CWalletKeyRecord wkey;
        ssValue >> wkey;
        pkey = wkey.vchPrivKey;
    }
    uint256 hash;
    try {
        ssValue >> hash;
    } catch (const std::exception&) {
        // Written without a check hash.
    }
    bool fSkipCheck = false;
    if (hash != 0) {
        if (DoubleSha256(vchPubKey.begin(), vchPubKey.end(), pkey.begin(), pkey.end()) != hash) {
            strErr = "Error reading wallet database: CPubKey/CPrivKey corrupt";
            return false;
        }
        fSkipCheck = true;
    }
    CKey key;
    if (!key.Load(pkey, vchPubKey, fSkipCheck)) {
        strErr = "Error reading wallet database: CPrivKey corrupt";
        return false;
    }
    // Into memory only: the wallet's own add would write it back.
    if (!pwallet->LoadKey(key, vchPubKey)) {
        strErr = "Error reading wallet database: LoadKey failed";
        return false;
    }
    return true;
}

// The records that hold keys, scripts and key metadata.
static bool ReadKeyStoreRecord(CWallet* pwallet, const std::string& strType, CDataStream& ssKey,
                               CDataStream& ssValue, CWalletLoadTally& tally, std::string& strErr)
{
    if (strType == "key" || strType == "wkey") return ReadPlainKeyRecord(pwallet, strType, ssKey, ssValue, tally, strErr);
    if (strType == "watchs" || strType == "multisig") {
        CScript script;
        ssKey >> script;
        char fYes;
        ssValue >> fYes;
        if (fYes == '1') {
            if (strType == "watchs")
                pwallet->LoadWatchOnly(script);
            else
                pwallet->LoadMultiSig(script);
        }
        // Scripts carry no creation time: a rescan must start at the first
        // block.
        pwallet->nFirstKeyTime = 1;
    } else if (strType == "mkey") {
        unsigned int nID;
        ssKey >> nID;
        CMasterKey kMasterKey;
        ssValue >> kMasterKey;
        if (pwallet->mapMasterKeys.count(nID)) {
            strErr = FormatString("Error reading wallet database: duplicate CMasterKey id %u", nID);
            return false;
        }
        pwallet->mapMasterKeys[nID] = kMasterKey;
        if (pwallet->nMaxMasterKeyId < nID) pwallet->nMaxMasterKeyId = nID;
    } else if (strType == "ckey") {
        std::vector<unsigned char> vchPubKey;
        ssKey >> vchPubKey;
        std::vector<unsigned char> vchCryptedSecret;
        ssValue >> vchCryptedSecret;
        tally.nCryptedKeys++;
        if (!pwallet->LoadCryptedKey(CPubKey(vchPubKey), vchCryptedSecret)) {
            strErr = "Error reading wallet database: LoadCryptedKey failed";
            return false;
        }
        tally.fHasCryptedKeys = true;
    } else if (strType == "keymeta") {
        CPubKey vchPubKey;
        ssKey >> vchPubKey;
        CKeyMetadata keyMeta;
        ssValue >> keyMeta;
        tally.nKeysWithMetadata++;
        tally.mapReferencedKeys[vchPubKey.GetID()] = vchPubKey;
        pwallet->LoadKeyMetadata(vchPubKey, keyMeta);
        if (pwallet->nFirstKeyTime == 0 || keyMeta.nCreateTime < pwallet->nFirstKeyTime)
            pwallet->nFirstKeyTime = keyMeta.nCreateTime;
    } else if (strType == "defaultkey") {
        ssValue >> pwallet->vchDefaultPubKey;
        if (pwallet->vchDefaultPubKey.IsValid())
            tally.mapReferencedKeys[pwallet->vchDefaultPubKey.GetID()] = pwallet->vchDefaultPubKey;
    } else if (strType == "pool") {
        int64_t nIndex;
        ssKey >> nIndex;
        CKeyPool keypool;
        ssValue >> keypool;
        pwallet->setKeyPool.insert(nIndex);
        // A pool key without metadata was made when it entered the pool.
        const CKeyID keyid = keypool.vchPubKey.GetID();
        pwallet->poolKeys.Set(nIndex, keyid);
        tally.mapPoolKeys[nIndex] = keypool.vchPubKey;
        if (pwallet->mapKeyMetadata.count(keyid) == 0) pwallet->mapKeyMetadata[keyid] = CKeyMetadata(keypool.nTime);
    } else if (strType == "cscript") {
        uint160 hash;
        ssKey >> hash;
        CScript script;
        ssValue >> script;
        if (!pwallet->LoadCScript(script)) {
            strErr = "Error reading wallet database: LoadCScript failed";
            return false;
        }
    }
    return true;
}

// The wallet's settings: versions, counters, staking, MultiSend, combining.
static void ReadSettingRecord(CWallet* pwallet, const std::string& strType, CDataStream& ssKey,
                              CDataStream& ssValue, CWalletLoadTally& tally)
{
    if (strType == "version") {
        ssValue >> tally.nFileVersion;
        if (tally.nFileVersion == 10300) tally.nFileVersion = 300;
    } else if (strType == "orderposnext") {
        ssValue >> pwallet->nNextOrderPos;
    } else if (strType == "stakeSplitThreshold") {
        ssValue >> pwallet->nStakeSplitThreshold;
    } else if (strType == "multisend") {
        unsigned int nIndex;
        ssKey >> nIndex;
        std::pair<std::string, int32_t> entry;
        ssValue >> entry;
        if (CGorvaneAddress(entry.first).IsValid()) pwallet->vMultiSendEntries.push_back(entry);
    } else if (strType == "msettingsv2") {
        std::pair<std::pair<bool, bool>, int32_t> settings;
        ssValue >> settings;
        pwallet->fMultiSendOnStake = settings.first.first;
        pwallet->fMultiSendOnMasternodeReward = settings.first.second;
        pwallet->nMultiSendLastHeight = settings.second;
    } else if (strType == "mdisabled") {
        std::string strDisabledAddress;
        ssValue >> strDisabledAddress;
        pwallet->vMultiSendDisabledAddresses.push_back(strDisabledAddress);
    } else if (strType == "autocombinesettings") {
        std::pair<bool, int64_t> settings;
        ssValue >> settings;
        pwallet->fAutoCombineEnabled = settings.first;
        pwallet->nAutoCombineThreshold = settings.second;
    }
}

static bool IsSettingRecordType(const std::string& strType)
{
    return strType == "version" || strType == "orderposnext" || strType == "stakeSplitThreshold" ||
           strType == "multisend" || strType == "msettingsv2" || strType == "mdisabled" ||
           strType == "autocombinesettings";
}

// The destination of an address-book record's address. One that does not
// decode (a damaged key, or another network's address) is no entry: loaded,
// it would stand in the address book as no destination, which no command
// can show as an address or edit.
static bool DecodeRecordAddress(const std::string& strType, const std::string& strAddress, CTxDestination& dest,
                                std::string& strErr)
{
    const CGorvaneAddress address(strAddress);
    if (!address.IsValid()) {
        strErr = FormatString("Error reading wallet database: a %s record of an address that does not decode", strType);
        return false;
    }
    dest = address.Get();
    return true;
}

bool ReadWalletRecord(CWallet* pwallet, CDataStream& ssKey, CDataStream& ssValue, CWalletLoadTally& tally,
                      std::string& strType, std::string& strErr)
{
    try {
        ssKey >> strType;
        if (strType == "name" || strType == "purpose") {
            std::string strAddress;
            ssKey >> strAddress;
            CTxDestination dest;
            if (!DecodeRecordAddress(strType, strAddress, dest, strErr)) return false;
            std::string strField;
            ssValue >> strField;
            CAddressBookData& data = pwallet->mapAddressBook[dest];
            (strType == "name" ? data.name : data.purpose) = strField;
        } else if (strType == "acc") {
            // The account's receiving key, one of the wallet's own.
            std::string strAccount;
            CAccount account;
            ssKey >> strAccount;
            ssValue >> account;
            if (account.vchPubKey.IsValid()) tally.mapReferencedKeys[account.vchPubKey.GetID()] = account.vchPubKey;
        } else if (strType == "tx") {
            return ReadTransactionRecord(pwallet, ssKey, ssValue, tally, strErr);
        } else if (strType == "acentry") {
            std::string strAccount;
            ssKey >> strAccount;
            uint64_t nNumber;
            ssKey >> nNumber;
            if (nNumber > nAccountingEntryCounter) nAccountingEntryCounter = nNumber;
            // Entries are only decoded until one without an order position
            // is found: the renumbering then reads them all.
            if (!tally.fOrderMissing) {
                CAccountingEntry acentry;
                ssValue >> acentry;
                if (acentry.nOrderPos == -1) tally.fOrderMissing = true;
                tally.nMaxOrderPos = std::max(tally.nMaxOrderPos, acentry.nOrderPos);
            }
        } else if (strType == "destdata") {
            std::string strAddress;
            std::string strKey;
            std::string strValue;
            ssKey >> strAddress >> strKey;
            ssValue >> strValue;
            CTxDestination dest;
            if (!DecodeRecordAddress(strType, strAddress, dest, strErr)) return false;
            if (!pwallet->LoadDestData(dest, strKey, strValue)) {
                strErr = "Error reading wallet database: LoadDestData failed";
                return false;
            }
        } else if (IsSettingRecordType(strType)) {
            ReadSettingRecord(pwallet, strType, ssKey, ssValue, tally);
        } else {
            return ReadKeyStoreRecord(pwallet, strType, ssKey, ssValue, tally, strErr);
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Reads "minversion"; false when the file needs a newer client.
static bool ReadMinVersion(CWalletDB& walletdb, CWallet* pwallet)
{
    int nMinVersion = 0;
    if (!walletdb.Read(std::string("minversion"), nMinVersion)) return true;
    if (nMinVersion > CLIENT_VERSION_NUMBER) return false;
    pwallet->nWalletVersion = nMinVersion;
    if (pwallet->nWalletMaxVersion < nMinVersion) pwallet->nWalletMaxVersion = nMinVersion;
    return true;
}

// Walks every record of the file with visit(key stream, value stream).
// WALLET_LOAD_OK at the end of the file, WALLET_LOAD_CORRUPT when the cursor
// fails.
template <typename Visit>
static WalletLoadStatus ScanRecords(CWalletDB& walletdb, Visit visit)
{
    Dbc* pcursor = walletdb.OpenCursor();
    if (pcursor == nullptr) {
        LogFormatted("Error getting wallet database cursor\n");
        return WALLET_LOAD_CORRUPT;
    }
    CDBCursorScope cursorScope(pcursor);
    while (true) {
        // A long load gives way to a shutdown.
        boost::this_thread::interruption_point();
        CDataStream ssKey(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        CDataStream ssValue(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        const int ret = walletdb.ReadCursorRecord(pcursor, ssKey, ssValue);
        if (ret == DB_NOTFOUND) return WALLET_LOAD_OK;
        if (ret != 0) {
            LogFormatted("Error reading next record from wallet database\n");
            return WALLET_LOAD_CORRUPT;
        }
        visit(ssKey, ssValue);
    }
}

WalletLoadStatus CWalletDB::LoadWallet(CWallet* pwallet)
{
    // A record that cannot be decoded gives a status, never an exception:
    // the rewrites after the scan decode records too.
    try {
        return LoadWalletRecords(pwallet);
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (const std::exception& e) {
        LogFormatted("CWalletDB::LoadWallet: %s\n", e.what());
        return WALLET_LOAD_CORRUPT;
    }
}

std::set<CKeyID> KeysWithoutRecord(const CWallet& wallet, const CWalletLoadTally& tally)
{
    LOCK(wallet.cs_wallet);
    std::set<CKeyID> setLost;
    for (const auto& entry : tally.mapReferencedKeys)
        if (!wallet.HaveKey(entry.first)) setLost.insert(entry.first);
    for (const auto& entry : tally.mapPoolKeys)
        if (!wallet.HaveKey(entry.second.GetID())) setLost.insert(entry.second.GetID());
    // The address book's receiving addresses are the wallet's own: a key
    // address among them that the wallet neither holds nor watches lost its
    // key.
    for (const auto& entry : wallet.mapAddressBook) {
        const CKeyID* pkeyid = std::get_if<CKeyID>(&entry.first);
        if (pkeyid != nullptr && (entry.second.purpose == "receive" || entry.second.purpose == "refund") &&
            IsMine(wallet, entry.first) == MINE_NONE)
            setLost.insert(*pkeyid);
    }
    return setLost;
}

// One log line per lost key, with its address: where the user finds which
// addresses are no longer the wallet's.
static void LogKeysWithoutRecord(const char* pszWhat, const std::set<CKeyID>& setLost)
{
    for (const CKeyID& keyid : setLost)
        LogFormatted("%s: the key of %s is lost\n", pszWhat, CGorvaneAddress(keyid).ToString());
}

// Encrypted keys came, but no master key that loads: no passphrase can
// open them.
static bool IsMasterKeyMissing(const CWallet& wallet, const CWalletLoadTally& tally)
{
    LOCK(wallet.cs_wallet);
    return tally.fHasCryptedKeys && wallet.mapMasterKeys.empty();
}

// A salvage can lose a key record while its pool entry survives; every
// reservation reaching that entry would fail (and again after each start),
// so the entry leaves the pool, which tops up past it. Its record stays and
// is overwritten when the pool reaches its index again.
static void DropPoolEntriesWithoutKey(CWallet* pwallet, const CWalletLoadTally& tally)
{
    LOCK(pwallet->cs_wallet);
    for (const auto& entry : tally.mapPoolKeys) {
        if (pwallet->HaveKey(entry.second.GetID())) continue;
        pwallet->setKeyPool.erase(entry.first);
        pwallet->poolKeys.Erase(entry.first);
        LogFormatted("Key pool entry %d names a key the wallet does not hold; it leaves the pool\n", entry.first);
    }
}

WalletLoadStatus CWalletDB::LoadWalletRecords(CWallet* pwallet)
{
    pwallet->vchDefaultPubKey = CPubKey();
    CWalletLoadTally tally;
    bool fKeyRecordFailed = false;
    bool fOtherRecordFailed = false;
    try {
        LOCK(pwallet->cs_wallet);
        if (!ReadMinVersion(*this, pwallet)) return WALLET_LOAD_TOO_NEW;
        const WalletLoadStatus nScan = ScanRecords(*this, [&](CDataStream& ssKey, CDataStream& ssValue) {
            std::string strType;
            std::string strErr;
            if (!ReadWalletRecord(pwallet, ssKey, ssValue, tally, strType, strErr)) {
                // Every error is logged before the status is decided.
                if (IsKeyRecordType(strType)) {
                    fKeyRecordFailed = true;
                } else {
                    fOtherRecordFailed = true;
                    if (strType == "tx") SoftSetBoolOption("-rescan", true);
                }
            }
            if (!strErr.empty()) LogFormatted("%s\n", strErr);
        });
        if (nScan != WALLET_LOAD_OK) return nScan;
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (...) {
        return WALLET_LOAD_CORRUPT;
    }
    DropPoolEntriesWithoutKey(pwallet, tally);
    pwallet->setKeysUnreadable = KeysWithoutRecord(*pwallet, tally);
    if (!pwallet->setKeysUnreadable.empty()) {
        LogFormatted("%u keys named by the wallet's records have no key record\n",
                     static_cast<unsigned int>(pwallet->setKeysUnreadable.size()));
        LogKeysWithoutRecord("Wallet", pwallet->setKeysUnreadable);
    }
    pwallet->fMasterKeyMissing = IsMasterKeyMissing(*pwallet, tally);
    if (pwallet->fMasterKeyMissing)
        LogFormatted("The wallet's records hold %u encrypted keys but no master key\n", tally.nCryptedKeys);

    // A damaged wallet is never upgraded or rewritten.
    if (fKeyRecordFailed) return WALLET_LOAD_CORRUPT;
    if (fOtherRecordFailed) return WALLET_LOAD_NONCRITICAL_ERROR;

    LogFormatted("nFileVersion = %d\n", tally.nFileVersion);
    LogFormatted("Keys: %u plaintext, %u encrypted, %u w/ metadata, %u total\n", tally.nPlainKeys, tally.nCryptedKeys,
                 tally.nKeysWithMetadata, tally.nPlainKeys + tally.nCryptedKeys);
    // Keys without a creation time: the rescan must start at the first block.
    if (tally.nPlainKeys + tally.nCryptedKeys != tally.nKeysWithMetadata) pwallet->nFirstKeyTime = 1;

    for (const uint256& hash : tally.vTxToRewrite) {
        auto it = pwallet->mapWallet.find(hash);
        if (it != pwallet->mapWallet.end()) WriteTx(hash, it->second);
    }
    // Encrypted wallets of these versions hold pool keys written before the
    // encryption, in the clear.
    if (tally.fHasCryptedKeys && (tally.nFileVersion == 40000 || tally.nFileVersion == 50000))
        return WALLET_LOAD_NEED_REWRITE;
    if (tally.nFileVersion < CLIENT_VERSION_NUMBER) Write(std::string("version"), CLIENT_VERSION_NUMBER);
    if (tally.fOrderMissing) return RenumberTransactionOrder(pwallet);
    return WALLET_LOAD_OK;
}

WalletLoadStatus CWalletDB::ReadAllTransactions(CWallet* pwallet, std::vector<uint256>& vTxHash,
                                                std::vector<CWalletTx>& vWtx)
{
    pwallet->vchDefaultPubKey = CPubKey();
    try {
        LOCK(pwallet->cs_wallet);
        if (!ReadMinVersion(*this, pwallet)) return WALLET_LOAD_TOO_NEW;
        return ScanRecords(*this, [&](CDataStream& ssKey, CDataStream& ssValue) {
            std::string strType;
            ssKey >> strType;
            if (strType != "tx") return;
            uint256 hash;
            ssKey >> hash;
            CWalletTx wtx;
            ssValue >> wtx;
            vTxHash.push_back(hash);
            vWtx.push_back(wtx);
        });
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (...) {
        return WALLET_LOAD_CORRUPT;
    }
}

WalletLoadStatus CWalletDB::EraseAllTransactions(CWallet* pwallet, std::vector<CWalletTx>& vWtx)
{
    std::vector<uint256> vTxHash;
    const WalletLoadStatus nStatus = ReadAllTransactions(pwallet, vTxHash, vWtx);
    if (nStatus != WALLET_LOAD_OK) return nStatus;
    for (const uint256& hash : vTxHash)
        if (!EraseTx(hash)) return WALLET_LOAD_CORRUPT;
    return WALLET_LOAD_OK;
}

//
// Salvage.
//

// "wallet.<seconds>.bak" with the first time from now whose name is free in
// the data directory, so that no earlier backup is ever overwritten.
static std::string FreeBackupName(const CDBEnv& dbenv)
{
    int64_t nTime = GetTime();
    std::string strName = FormatString("wallet.%d.bak", nTime);
    while (boost::filesystem::exists(boost::filesystem::path(dbenv.strHomeDir) / strName))
        strName = FormatString("wallet.%d.bak", ++nTime);
    return strName;
}

// The record kinds that the loader reads, and those it passes over but a
// wallet writes.
static bool IsWalletRecordType(const std::string& strType)
{
    static const std::set<std::string> setTypes = {
        "name", "purpose", "destdata", "tx", "acentry", "acc", "key", "wkey", "ckey", "keymeta", "mkey", "defaultkey",
        "pool", "cscript", "watchs", "multisig", "version", "minversion", "orderposnext", "bestblock",
        "stakeSplitThreshold", "multisend", "msettingsv2", "mdisabled", "autocombinesettings", WALLET_RESCAN_PENDING};
    return setTypes.count(strType) > 0;
}

// The kinds a wallet erases in place: the erased record's bytes stay in the
// unused space of its page, where the aggressive pass of a salvage finds it
// whole, as if it were live. (Key records are erased only where encryption
// replaces them, and the file is rewritten then, so that none is left.)
static bool IsErasedInPlace(const std::string& strType)
{
    static const std::set<std::string> setTypes = {"name",     "purpose",   "destdata", "tx",
                                                   "pool",     "watchs",    "multisig", "multisend",
                                                   "mdisabled", WALLET_RESCAN_PENDING};
    return setTypes.count(strType) > 0;
}

// One salvaged record as the salvage's rules see it, from one decoding of
// it into a memory-only wallet of its own, so that no other record bears on
// it.
struct CSalvagedRecord {
    // What a record holds or names of a key.
    enum class KeyRole {
        NONE,
        HOLDS,   // "key", "wkey", "ckey": the key itself
        NAMES,   // "keymeta", "defaultkey", "acc", "pool": its public key
        ADDRESS, // "name", "purpose", "destdata" of a key's address
    };

    const CDBKeyValPair* pRow = nullptr;
    // Found by the plain pass, among the items the pages hold; otherwise
    // only the aggressive pass found it, in the pages' unused space.
    bool fInPages = false;
    std::string strType;
    // The loader takes it, and what it said of it.
    bool fLoads = false;
    std::string strErr;
    // It loads, is of a kind a wallet writes, and its key and value decode
    // to their last byte. The unused space of a page also holds fragments:
    // the head of an item whose tail later items overwrote, or a key next to
    // another item's value.
    bool fWhole = false;
    KeyRole role = KeyRole::NONE;
    CKeyID keyid;
    CPubKey pubkey;    // HOLDS and NAMES
    int64_t nTime = 0; // "pool": the entry's time
    // "tx", "acentry": the order position; "orderposnext": the counter.
    int64_t nOrderPos = -1;
    bool fCounter = false;
};

static CSalvagedRecord DecodeSalvagedRecord(const CDBKeyValPair& row, bool fInPages)
{
    CSalvagedRecord rec;
    rec.pRow = &row;
    rec.fInPages = fInPages;
    CWallet wallet;
    CWalletLoadTally tally;
    CDataStream ssKey(row.first, SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    CDataStream ssValue(row.second, SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    LOCK(wallet.cs_wallet);
    rec.fLoads = ReadWalletRecord(&wallet, ssKey, ssValue, tally, rec.strType, rec.strErr);
    if (!rec.fLoads) return rec;
    try {
        // What the loader reads elsewhere, or leaves unread.
        if (rec.strType == "bestblock") {
            CBlockLocator locator;
            ssValue >> locator;
        } else if (rec.strType == "minversion") {
            int32_t nVersion;
            ssValue >> nVersion;
        } else if (rec.strType == "mdisabled") {
            uint32_t nIndex;
            ssKey >> nIndex;
        } else if (rec.strType == WALLET_RESCAN_PENDING) {
            char fPending;
            ssValue >> fPending;
        }
        rec.fWhole = IsWalletRecordType(rec.strType) && ssKey.empty() && ssValue.empty();
    } catch (const std::exception&) {
    }

    std::set<CKeyID> setHeld;
    wallet.GetKeyIDs(setHeld);
    if (!setHeld.empty()) {
        rec.role = CSalvagedRecord::KeyRole::HOLDS;
        rec.keyid = *setHeld.begin();
        wallet.GetPubKey(rec.keyid, rec.pubkey);
    } else if (!tally.mapReferencedKeys.empty()) {
        rec.role = CSalvagedRecord::KeyRole::NAMES;
        std::tie(rec.keyid, rec.pubkey) = *tally.mapReferencedKeys.begin();
    } else if (!tally.mapPoolKeys.empty()) {
        rec.role = CSalvagedRecord::KeyRole::NAMES;
        rec.pubkey = tally.mapPoolKeys.begin()->second;
        rec.keyid = rec.pubkey.GetID();
        rec.nTime = wallet.mapKeyMetadata[rec.keyid].nCreateTime;
    } else if (!wallet.mapAddressBook.empty()) {
        const CKeyID* pkeyid = std::get_if<CKeyID>(&wallet.mapAddressBook.begin()->first);
        if (pkeyid != nullptr) {
            rec.role = CSalvagedRecord::KeyRole::ADDRESS;
            rec.keyid = *pkeyid;
        }
    }
    rec.nOrderPos = tally.nMaxOrderPos;
    if (rec.strType == "orderposnext") {
        rec.fCounter = true;
        rec.nOrderPos = wallet.nNextOrderPos;
    }
    return rec;
}

// Why a salvaged record is not written.
enum class SalvageVerdict {
    WRITE,
    UNREADABLE, // the pages hold it, but it does not load
    NOT_LIVE,   // only the unused space holds it, and its kind is erased in place
    FRAGMENT,   // only the unused space holds it, and it is no whole record
};

// Every rule that decides whether one record goes into a rebuilt file.
// setKnownKeys: the keys that the pages' records hold or name, and that
// whole key records hold.
static SalvageVerdict JudgeSalvagedRecord(const CSalvagedRecord& rec, const std::set<CKeyID>& setKnownKeys)
{
    if (rec.fInPages) {
        // A key record that does not load is written all the same: the
        // file then fails to load, as damaged, and a salvage of its keys
        // leaves that record out.
        if (!rec.fLoads && !IsKeyRecordType(rec.strType)) return SalvageVerdict::UNREADABLE;
        return SalvageVerdict::WRITE;
    }
    if (!rec.fWhole) return SalvageVerdict::FRAGMENT;
    // An erased record and a live one whose page was lost look alike there:
    // neither is evidence of a live record, and an erased pool entry would
    // hand its key out again.
    if (IsErasedInPlace(rec.strType)) return SalvageVerdict::NOT_LIVE;
    // A name of a key that nothing else knows is a fragment's: counted as
    // lost, it would be a key the wallet never had.
    if (rec.role == CSalvagedRecord::KeyRole::NAMES && setKnownKeys.count(rec.keyid) == 0)
        return SalvageVerdict::FRAGMENT;
    return SalvageVerdict::WRITE;
}

// The records a rebuilt file receives: pointers into what the salvage
// found, and the records it makes.
struct CSalvagePlan {
    std::vector<const CSalvagedRecord*> vFound;
    std::deque<CDBKeyValPair> dqMade;

    std::vector<const CDBKeyValPair*> Rows() const
    {
        std::vector<const CDBKeyValPair*> vRows;
        for (const CSalvagedRecord* rec : vFound) vRows.push_back(rec->pRow);
        for (const CDBKeyValPair& row : dqMade) vRows.push_back(&row);
        return vRows;
    }
};

template <typename K, typename V>
static CDBKeyValPair MakeRecord(const K& key, const V& value)
{
    CDataStream ssKey(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    ssKey << key;
    CDataStream ssValue(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    ssValue << value;
    return CDBKeyValPair(std::vector<unsigned char>(ssKey.begin(), ssKey.end()),
                         std::vector<unsigned char>(ssValue.begin(), ssValue.end()));
}

// The keys that the records name but none holds, found over the records
// exactly as every later load of a file holding them finds them.
static std::set<CKeyID> KeysLostIn(const std::vector<const CDBKeyValPair*>& vRows, bool& fMasterKeyLost)
{
    CWallet wallet;
    CWalletLoadTally tally;
    {
        LOCK(wallet.cs_wallet);
        for (const CDBKeyValPair* row : vRows) {
            CDataStream ssKey(row->first, SERTYPE_DISK, CLIENT_VERSION_NUMBER);
            CDataStream ssValue(row->second, SERTYPE_DISK, CLIENT_VERSION_NUMBER);
            std::string strType;
            std::string strErr;
            ReadWalletRecord(&wallet, ssKey, ssValue, tally, strType, strErr);
        }
    }
    fMasterKeyLost = IsMasterKeyMissing(wallet, tally);
    return KeysWithoutRecord(wallet, tally);
}

// Puts the order counter above every order position the records hold,
// where the salvage found an older counter or none: a new transaction is
// then the newest.
static void RaiseOrderCounter(CSalvagePlan& plan)
{
    int64_t nMaxPos = -1;
    int64_t nCounter = -1;
    auto itCounter = plan.vFound.end();
    for (auto it = plan.vFound.begin(); it != plan.vFound.end(); ++it) {
        if ((*it)->fCounter) {
            nCounter = (*it)->nOrderPos;
            itCounter = it;
        } else {
            nMaxPos = std::max(nMaxPos, (*it)->nOrderPos);
        }
    }
    if (nMaxPos < 0 || nCounter > nMaxPos) return;
    LogFormatted("Salvage: the order counter raised from %d to %d\n", nCounter, nMaxPos + 1);
    if (itCounter != plan.vFound.end()) plan.vFound.erase(itCounter);
    plan.dqMade.push_back(MakeRecord(std::string("orderposnext"), static_cast<int64_t>(nMaxPos + 1)));
}

// What goes into the rebuilt file, in salvage order: every record the
// rules let through, or in keys-only mode the key records that load and
// the keys' metadata. Either way a key whose key record is lost stays
// named by what the file keeps, so that every load counts it: a pool entry
// of such a key (which no reservation must reach) gives way to its
// metadata, and in keys-only mode the metadata comes from the records that
// name the key, or its receiving address-book entry stays.
static CSalvagePlan PlanSalvage(const std::vector<CSalvagedRecord>& vRecords, bool fOnlyKeys)
{
    std::set<CKeyID> setKnownKeys;
    for (const CSalvagedRecord& rec : vRecords)
        if (rec.role != CSalvagedRecord::KeyRole::NONE && (rec.fInPages || (rec.fWhole && rec.role == CSalvagedRecord::KeyRole::HOLDS)))
            setKnownKeys.insert(rec.keyid);

    CSalvagePlan live;
    std::set<std::vector<unsigned char>> setKeys;
    unsigned int nUnreadable = 0, nNotLive = 0, nFragments = 0;
    for (const CSalvagedRecord& rec : vRecords) {
        switch (JudgeSalvagedRecord(rec, setKnownKeys)) {
        case SalvageVerdict::WRITE:
            if (setKeys.insert(rec.pRow->first).second) live.vFound.push_back(&rec);
            break;
        case SalvageVerdict::UNREADABLE:
            nUnreadable++;
            break;
        case SalvageVerdict::NOT_LIVE:
            nNotLive++;
            break;
        case SalvageVerdict::FRAGMENT:
            nFragments++;
            break;
        }
    }
    if (nUnreadable > 0) LogFormatted("Salvage: %u records that do not decode left out\n", nUnreadable);
    if (nNotLive > 0)
        LogFormatted("Salvage: %u records found only in unused page space left out, as erased records of their "
                     "kinds stay there\n",
                     nNotLive);
    if (nFragments > 0) LogFormatted("Salvage: %u fragments of stale records left out\n", nFragments);

    bool fMasterKeyLost;
    const std::set<CKeyID> setLost = KeysLostIn(live.Rows(), fMasterKeyLost);
    std::set<CKeyID> setWithMeta;
    for (const CSalvagedRecord* rec : live.vFound)
        if (rec->strType == "keymeta") setWithMeta.insert(rec->keyid);
    auto isLost = [&setLost](const CSalvagedRecord* rec) {
        return rec->role != CSalvagedRecord::KeyRole::NONE && setLost.count(rec->keyid) > 0;
    };

    // Metadata for the lost keys whose public key a record gives, with the
    // pool entry's time or none known: in a keys-only file for every such
    // key, otherwise where a pool entry alone names it.
    CSalvagePlan plan;
    for (const CSalvagedRecord* rec : live.vFound) {
        if (rec->role != CSalvagedRecord::KeyRole::NAMES || !isLost(rec) || setWithMeta.count(rec->keyid)) continue;
        if (!fOnlyKeys && rec->strType != "pool") continue;
        setWithMeta.insert(rec->keyid);
        plan.dqMade.push_back(
            MakeRecord(std::make_pair(std::string("keymeta"), rec->pubkey), CKeyMetadata(rec->nTime)));
    }
    for (const CSalvagedRecord* rec : live.vFound) {
        if (rec->strType == "pool" && isLost(rec)) continue;
        if (fOnlyKeys) {
            const bool fKeyRecord = IsKeyRecordType(rec->strType);
            if (fKeyRecord && !rec->fLoads)
                LogFormatted("WARNING: CWalletDB::Recover skipping %s: %s\n", rec->strType, rec->strErr);
            // The address is all that names a lost key whose public key no
            // record gives.
            const bool fNamesLostKey = (rec->strType == "name" || rec->strType == "purpose") && isLost(rec) &&
                                       setWithMeta.count(rec->keyid) == 0;
            if (!(fKeyRecord && rec->fLoads) && rec->strType != "keymeta" && !fNamesLostKey) continue;
        }
        plan.vFound.push_back(rec);
    }
    if (!fOnlyKeys) RaiseOrderCounter(plan);
    return plan;
}

// Writes the records into the new file within ptxn (when there is one): 0,
// or the Berkeley DB code of the first record that could not be written.
static int WriteSalvagedRecords(Db& dbCopy, DbTxn* ptxn, const std::vector<const CDBKeyValPair*>& vRows)
{
    int nFirstError = 0;
    for (const CDBKeyValPair* row : vRows) {
        Dbt datKey(const_cast<unsigned char*>(row->first.data()), static_cast<uint32_t>(row->first.size()));
        Dbt datValue(const_cast<unsigned char*>(row->second.data()), static_cast<uint32_t>(row->second.size()));
        const int ret = dbCopy.put(ptxn, &datKey, &datValue, DB_NOOVERWRITE);
        if (ret != 0 && ret != DB_KEYEXIST && nFirstError == 0) nFirstError = ret;
        RewriteStep("salvage record written");
    }
    return nFirstError;
}

static void CleanseRecords(std::vector<CDBKeyValPair>& vRecords)
{
    for (CDBKeyValPair& row : vRecords) {
        OPENSSL_cleanse(row.first.data(), row.first.size());
        OPENSSL_cleanse(row.second.data(), row.second.size());
    }
}

// The marker of a salvage that did not succeed lies beside the wallet file:
// one line with the backup's name, one with the count of keys lost.
static boost::filesystem::path SalvageMarkerPath(const CDBEnv& dbenv, const std::string& strFile)
{
    return boost::filesystem::path(dbenv.strHomeDir) / (strFile + ".salvage");
}

// Written to a new file, flushed and renamed into place, so that a marker
// is whole or absent: 0, or the errno of the first step that failed.
static int WriteSalvageMarker(const CDBEnv& dbenv, const std::string& strFile, const CSalvageReport& report)
{
    const boost::filesystem::path pathMarker = SalvageMarkerPath(dbenv, strFile);
    const std::string strTemp = pathMarker.string() + ".new";
    const std::string strText = FormatString("%s\n%u\n", report.strBackup, report.nKeysLost);
    FILE* file = fopen(strTemp.c_str(), "w");
    if (file == nullptr) return errno;
    int nErr = 0;
    auto step = [&nErr](bool fDone) {
        if (!fDone && nErr == 0) nErr = errno != 0 ? errno : EIO;
    };
    errno = 0;
    step(fwrite(strText.data(), 1, strText.size(), file) == strText.size());
    step(fflush(file) == 0);
    step(fsync(fileno(file)) == 0);
    step(fclose(file) == 0);
    if (nErr == 0) step(rename(strTemp.c_str(), pathMarker.c_str()) == 0);
    if (nErr != 0) {
        remove(strTemp.c_str());
        return nErr;
    }
    // The rename itself must survive a power loss.
    const int fdDir = open(dbenv.strHomeDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir >= 0) {
        fsync(fdDir);
        close(fdDir);
    }
    return 0;
}

bool CWalletDB::PendingSalvage(const CDBEnv& dbenv, const std::string& strFile, CSalvageReport& report)
{
    report = CSalvageReport();
    const boost::filesystem::path pathMarker = SalvageMarkerPath(dbenv, strFile);
    std::ifstream file(pathMarker.string());
    if (!file.is_open()) return false;
    std::getline(file, report.strBackup);
    std::string strCount;
    std::getline(file, strCount);
    report.nKeysLost = static_cast<unsigned int>(std::strtoul(strCount.c_str(), nullptr, 10));
    file.close();
    // A marker that does not name a plain file name of the data directory
    // cannot be checked: it stays, and so does the refusal.
    if (report.strBackup.empty() || report.strBackup.find('/') != std::string::npos) {
        report.strBackup = pathMarker.filename().string();
        return true;
    }
    // Only a backup that is surely gone counts as moved away.
    struct stat st;
    const boost::filesystem::path pathBackup = boost::filesystem::path(dbenv.strHomeDir) / report.strBackup;
    if (lstat(pathBackup.c_str(), &st) == 0 || errno != ENOENT) return true;
    LogFormatted("The salvage backup %s was moved away; %s is used as it is\n", report.strBackup, strFile);
    ClearPendingSalvage(dbenv, strFile);
    return false;
}

void CWalletDB::ClearPendingSalvage(const CDBEnv& dbenv, const std::string& strFile)
{
    boost::system::error_code ec;
    if (boost::filesystem::remove(SalvageMarkerPath(dbenv, strFile), ec))
        LogFormatted("Removed the salvage marker of %s\n", strFile);
}

// Moves the file aside, creates the new file and writes the salvaged records,
// all in ptxn when there is one; false when a step failed, ptxn then aborted,
// which puts the damaged file back. A failure, of the rebuild or of a record
// it could not write, is told in failure.
static bool RebuildWithin(CDBEnv& dbenv, DbTxn* ptxn, const std::string& strFile, const std::string& strBackup,
                          const std::vector<CDBKeyValPair>& vSalvaged, const std::vector<const CDBKeyValPair*>& vRows,
                          CSalvageFailure& failure)
{
    const boost::filesystem::path pathFile = boost::filesystem::path(dbenv.strHomeDir) / strFile;
    auto abort = [ptxn] {
        if (ptxn != nullptr) ptxn->abort();
        return false;
    };
    int ret = dbenv.env->dbrename(ptxn, strFile.c_str(), nullptr, strBackup.c_str(), ptxn ? 0 : DB_AUTO_COMMIT);
    if (ret != 0) {
        LogFormatted("Failed to rename %s to %s: %s\n", strFile, strBackup, DbEnv::strerror(ret));
        failure = CSalvageFailure(CSalvageFailure::WRITE_FAILED, pathFile.string(), DbEnv::strerror(ret));
        return abort();
    }
    LogFormatted("Renamed %s to %s\n", strFile, strBackup);
    RewriteStep("salvage renamed");
    LogFormatted("Salvage(aggressive) found %u records\n", static_cast<unsigned int>(vSalvaged.size()));
    Db dbCopy(dbenv.env.get(), 0);
    ret = dbenv.OpenDatabase(dbCopy, strFile, DB_CREATE, ptxn);
    if (ret != 0) {
        LogFormatted("Cannot create database file %s: %s\n", strFile, DbEnv::strerror(ret));
        failure = CSalvageFailure(CSalvageFailure::WRITE_FAILED, pathFile.string(), DbEnv::strerror(ret));
        dbCopy.close(0);
        return abort();
    }
    RewriteStep("salvage created");
    int nWriteError = WriteSalvagedRecords(dbCopy, ptxn, vRows);
    // A commit that fails ends the transaction as an abort does.
    ret = ptxn == nullptr ? 0 : ptxn->commit(0);
    RewriteStep("salvage committed");
    if (ret != 0) {
        LogFormatted("Cannot commit the salvaged records of %s: %s\n", strFile, DbEnv::strerror(ret));
        failure = CSalvageFailure(CSalvageFailure::WRITE_FAILED, pathFile.string(), DbEnv::strerror(ret));
    }
    const int nClose = dbCopy.close(0);
    if (nWriteError == 0) nWriteError = nClose;
    if (ret == 0 && nWriteError != 0) {
        LogFormatted("Not every salvaged record could be written into %s: %s\n", strFile,
                     DbEnv::strerror(nWriteError));
        failure = CSalvageFailure(CSalvageFailure::RECORDS_NOT_WRITTEN, pathFile.string(),
                                  DbEnv::strerror(nWriteError));
    }
    return ret == 0;
}

bool CWalletDB::Recover(CDBEnv& dbenv, const std::string& strFile, bool fOnlyKeys, CSalvageReport* preport)
{
    LOCK(dbenv.cs_dbEnv);
    // The records are read where the file lies. Its move to the backup name,
    // the new file and its records are then one transaction: a process killed
    // before the commit finds the damaged file back under its name after the
    // restart's recovery, never an empty name where that start would create
    // a new wallet without a word. (A verify cannot run inside: it waits for
    // the rename's lock.)
    CSalvageReport report;
    if (preport == nullptr) preport = &report;
    *preport = CSalvageReport();
    std::vector<CDBKeyValPair> vSalvaged;
    size_t nFound = 0;
    const bool fSalvaged = dbenv.Salvage(strFile, true, vSalvaged, &nFound, &preport->failure);
    // Nothing salvaged: the damaged file keeps its name (a new wallet must
    // never take its place unasked) and there is nothing to rebuild. Unless
    // the salvage could not do its work, nothing in it could be read.
    const boost::filesystem::path pathFile = boost::filesystem::path(dbenv.strHomeDir) / strFile;
    if (vSalvaged.empty()) {
        LogFormatted("Salvage(aggressive) found no records in %s; it keeps its name.\n", strFile);
        if (preport->failure.cause == CSalvageFailure::NONE)
            preport->failure = CSalvageFailure(CSalvageFailure::NOTHING_READ, pathFile.string());
        return false;
    }
    preport->strBackup = FreeBackupName(dbenv);
    std::vector<CSalvagedRecord> vRecords;
    vRecords.reserve(vSalvaged.size());
    for (size_t i = 0; i < vSalvaged.size(); i++) vRecords.push_back(DecodeSalvagedRecord(vSalvaged[i], i < nFound));
    CSalvagePlan plan = PlanSalvage(vRecords, fOnlyKeys);
    // The file holds what the salvage could read, not what the chain holds:
    // transactions lost with a page, or left out as erased, and in keys-only
    // mode all of them. It comes with the rescan that finds them again, in
    // the same transaction, so that no start can load the file without it
    // and the wallet agrees with the chain before it takes commands.
    plan.dqMade.push_back(MakeRecord(std::string(WALLET_RESCAN_PENDING), '1'));
    const std::vector<const CDBKeyValPair*> vRows = plan.Rows();
    const std::set<CKeyID> setLost = KeysLostIn(vRows, preport->fMasterKeyLost);
    preport->nKeysLost = static_cast<unsigned int>(setLost.size());
    if (preport->nKeysLost > 0) {
        LogFormatted("Salvage of %s: %u keys could not be read\n", strFile, preport->nKeysLost);
        LogKeysWithoutRecord("Salvage", setLost);
    }
    if (preport->fMasterKeyLost)
        LogFormatted("Salvage of %s: its encrypted keys are left without a master key\n", strFile);
    // The marker is in place before the file leaves its name: whatever
    // happens next, no later start takes a partial file for the whole one.
    const int nMarkerError = WriteSalvageMarker(dbenv, strFile, *preport);
    if (nMarkerError != 0) {
        const std::string strMarker = SalvageMarkerPath(dbenv, strFile).string();
        LogFormatted("Cannot write the salvage marker %s: %s; %s keeps its name\n", strMarker,
                     strerror(nMarkerError), strFile);
        preport->failure = CSalvageFailure(CSalvageFailure::WRITE_FAILED, strMarker, strerror(nMarkerError));
        CleanseRecords(vSalvaged);
        preport->strBackup.clear();
        return false;
    }
    DbTxn* ptxn = dbenv.BeginTransaction();
    const bool fRebuilt =
        RebuildWithin(dbenv, ptxn, strFile, preport->strBackup, vSalvaged, vRows, preport->failure);
    const bool fWritten = preport->failure.cause == CSalvageFailure::NONE;
    CleanseRecords(vSalvaged);
    // The new file is made whole on disk now: a start that stops before any
    // handle opens it must not leave its records in logs that a clean
    // shutdown removes.
    if (fRebuilt) dbenv.CheckpointFile(strFile);
    const bool fOk = fRebuilt && fSalvaged && fWritten;
    if (fRebuilt && fWritten && !fSalvaged)
        preport->failure = CSalvageFailure(CSalvageFailure::RECORDS_LOST, pathFile.string());
    // The marker stays while a backup of a salvage that lost something
    // exists; a whole salvage, or a rebuild undone, needs none.
    struct stat st;
    const boost::filesystem::path pathBackup = boost::filesystem::path(dbenv.strHomeDir) / preport->strBackup;
    const bool fBackupExists = lstat(pathBackup.c_str(), &st) == 0 || errno != ENOENT;
    if (fOk || !fBackupExists) {
        ClearPendingSalvage(dbenv, strFile);
        if (!fBackupExists) preport->strBackup.clear();
    }
    return fOk;
}

bool CWalletDB::Recover(CDBEnv& dbenv, const std::string& strFile)
{
    return Recover(dbenv, strFile, false);
}
