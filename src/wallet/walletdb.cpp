// The records of "wallet.dat", the account listings, the renumbering of order
// positions, the flush thread and the backup copy.
#include "wallet/walletdb.h"

#include "consensus/chain.h"
#include "util/hash.h"
#include "util/logging.h"
#include "util/threadutil.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "wallet/crypter.h"
#include "wallet/wallet.h"

#include <boost/filesystem/operations.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = boost::filesystem;

uint64_t nAccountingEntryCounter = 0;

int64_t ReadOrderPos(const std::map<std::string, std::string>& mapValue)
{
    auto it = mapValue.find("n");
    if (it == mapValue.end()) return -1;
    return ParseInt64Loose(it->second.c_str());
}

void WriteOrderPos(int64_t nOrderPos, std::map<std::string, std::string>& mapValue)
{
    if (nOrderPos == -1) return;
    mapValue["n"] = Int64ToString(nOrderPos);
}

std::string CAccountingEntry::StoredComment(int nSerType, int nSerVersion) const
{
    std::string strStored = strComment.substr(0, strComment.find('\0'));
    std::map<std::string, std::string> mapStored = mapValue;
    WriteOrderPos(nOrderPos, mapStored);
    if (mapStored.empty() && vchExtra.empty()) return strStored;
    CDataStream ss(nSerType, nSerVersion);
    ss << mapStored;
    strStored.push_back('\0');
    strStored.append(ss.begin(), ss.end());
    strStored.append(vchExtra.begin(), vchExtra.end());
    return strStored;
}

void CAccountingEntry::SplitStoredComment(int nSerType, int nSerVersion)
{
    mapValue.clear();
    vchExtra.clear();
    const size_t nSepPos = strComment.find('\0');
    if (nSepPos == std::string::npos) {
        nOrderPos = -1;
        return;
    }
    CDataStream ss(std::vector<char>(strComment.begin() + nSepPos + 1, strComment.end()), nSerType, nSerVersion);
    ss >> mapValue;
    vchExtra.assign(ss.begin(), ss.end());
    nOrderPos = ReadOrderPos(mapValue);
    strComment.erase(nSepPos);
    mapValue.erase("n");
}

//
// Single records.
//

bool CWalletDB::WriteName(const std::string& strAddress, const std::string& strName)
{
    nWalletDBUpdateCount++;
    return Write(std::make_pair(std::string("name"), strAddress), strName);
}

bool CWalletDB::EraseName(const std::string& strAddress)
{
    nWalletDBUpdateCount++;
    return Erase(std::make_pair(std::string("name"), strAddress));
}

bool CWalletDB::WritePurpose(const std::string& strAddress, const std::string& strPurpose)
{
    nWalletDBUpdateCount++;
    return Write(std::make_pair(std::string("purpose"), strAddress), strPurpose);
}

bool CWalletDB::ErasePurpose(const std::string& strAddress)
{
    nWalletDBUpdateCount++;
    return Erase(std::make_pair(std::string("purpose"), strAddress));
}

bool CWalletDB::WriteDestData(const std::string& strAddress, const std::string& strKey, const std::string& strValue)
{
    nWalletDBUpdateCount++;
    return Write(std::make_pair(std::string("destdata"), std::make_pair(strAddress, strKey)), strValue);
}

bool CWalletDB::EraseDestData(const std::string& strAddress, const std::string& strKey)
{
    nWalletDBUpdateCount++;
    return Erase(std::make_pair(std::string("destdata"), std::make_pair(strAddress, strKey)));
}

bool CWalletDB::WriteTx(const uint256& hash, const CWalletTx& wtx)
{
    nWalletDBUpdateCount++;
    return Write(std::make_pair(std::string("tx"), hash), wtx);
}

bool CWalletDB::EraseTx(const uint256& hash)
{
    nWalletDBUpdateCount++;
    return Erase(std::make_pair(std::string("tx"), hash));
}

bool CWalletDB::WriteAccountingEntry(const CAccountingEntry& acentry)
{
    return WriteAccountingEntry(++nAccountingEntryCounter, acentry);
}

bool CWalletDB::WriteAccountingEntry(uint64_t nAccEntryNum, const CAccountingEntry& acentry)
{
    // A string the reader would refuse is not stored at all.
    if (acentry.strOtherAccount.size() > MAX_ACCOUNTING_STRING ||
        acentry.StoredComment(SERTYPE_DISK, CLIENT_VERSION_NUMBER).size() > MAX_ACCOUNTING_STRING)
        return false;
    return Write(std::make_pair(std::string("acentry"), std::make_pair(acentry.strAccount, nAccEntryNum)), acentry);
}

bool CWalletDB::ReadAccount(const std::string& strAccount, CAccount& account)
{
    account.SetNull();
    return Read(std::make_pair(std::string("acc"), strAccount), account);
}

bool CWalletDB::WriteAccount(const std::string& strAccount, const CAccount& account)
{
    return Write(std::make_pair(std::string("acc"), strAccount), account);
}

bool CWalletDB::WriteKey(const CPubKey& vchPubKey, const CPrivKey& vchPrivKey, const CKeyMetadata& keyMeta)
{
    nWalletDBUpdateCount++;
    if (!Write(std::make_pair(std::string("keymeta"), vchPubKey), keyMeta, false)) return false;

    // The check hash binds the private key to its public key.
    CPrivKey vchKey;
    vchKey.reserve(vchPubKey.size() + vchPrivKey.size());
    vchKey.insert(vchKey.end(), vchPubKey.begin(), vchPubKey.end());
    vchKey.insert(vchKey.end(), vchPrivKey.begin(), vchPrivKey.end());
    const uint256 hashCheck = DoubleSha256(vchKey.begin(), vchKey.end());
    return Write(std::make_pair(std::string("key"), vchPubKey), std::make_pair(vchPrivKey, hashCheck), false);
}

bool CWalletDB::WriteCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret,
                                const CKeyMetadata& keyMeta)
{
    nWalletDBUpdateCount++;
    if (!Write(std::make_pair(std::string("keymeta"), vchPubKey), keyMeta)) return false;
    if (!Write(std::make_pair(std::string("ckey"), vchPubKey), vchCryptedSecret, false)) return false;
    Erase(std::make_pair(std::string("key"), vchPubKey));
    Erase(std::make_pair(std::string("wkey"), vchPubKey));
    return true;
}

bool CWalletDB::WriteMasterKey(unsigned int nID, const CMasterKey& kMasterKey)
{
    nWalletDBUpdateCount++;
    return Write(std::make_pair(std::string("mkey"), static_cast<uint32_t>(nID)), kMasterKey);
}

bool CWalletDB::WriteDefaultKey(const CPubKey& vchPubKey)
{
    nWalletDBUpdateCount++;
    return Write(std::string("defaultkey"), vchPubKey);
}

bool CWalletDB::ReadPool(int64_t nPool, CKeyPool& keypool)
{
    return Read(std::make_pair(std::string("pool"), nPool), keypool);
}

bool CWalletDB::WritePool(int64_t nPool, const CKeyPool& keypool)
{
    nWalletDBUpdateCount++;
    return Write(std::make_pair(std::string("pool"), nPool), keypool);
}

bool CWalletDB::ErasePool(int64_t nPool)
{
    nWalletDBUpdateCount++;
    return Erase(std::make_pair(std::string("pool"), nPool));
}

bool CWalletDB::WriteCScript(const uint160& hash, const CScript& redeemScript)
{
    nWalletDBUpdateCount++;
    return Write(std::make_pair(std::string("cscript"), hash), redeemScript, false);
}

bool CWalletDB::WriteWatchOnly(const CScript& script)
{
    nWalletDBUpdateCount++;
    return Write(std::make_pair(std::string("watchs"), script), '1');
}

bool CWalletDB::EraseWatchOnly(const CScript& script)
{
    nWalletDBUpdateCount++;
    return Erase(std::make_pair(std::string("watchs"), script));
}

bool CWalletDB::WriteMultiSig(const CScript& script)
{
    nWalletDBUpdateCount++;
    return Write(std::make_pair(std::string("multisig"), script), '1');
}

bool CWalletDB::EraseMultiSig(const CScript& script)
{
    nWalletDBUpdateCount++;
    return Erase(std::make_pair(std::string("multisig"), script));
}

bool CWalletDB::WriteMinVersion(int nVersion)
{
    return Write(std::string("minversion"), static_cast<int32_t>(nVersion));
}

bool CWalletDB::WriteOrderPosNext(int64_t nOrderPosNext)
{
    nWalletDBUpdateCount++;
    return Write(std::string("orderposnext"), nOrderPosNext);
}

bool CWalletDB::WriteBestBlock(const CBlockLocator& locator)
{
    nWalletDBUpdateCount++;
    return Write(std::string("bestblock"), locator);
}

bool CWalletDB::ReadBestBlock(CBlockLocator& locator)
{
    return Read(std::string("bestblock"), locator);
}

bool CWalletDB::IsRescanPending()
{
    return Exists(std::string(WALLET_RESCAN_PENDING));
}

bool CWalletDB::EraseRescanPending()
{
    nWalletDBUpdateCount++;
    return Erase(std::string(WALLET_RESCAN_PENDING));
}

bool CWalletDB::WriteStakeSplitThreshold(uint64_t nStakeSplitThreshold)
{
    nWalletDBUpdateCount++;
    return Write(std::string("stakeSplitThreshold"), nStakeSplitThreshold);
}

namespace {

// Writes (or, with a null value list, erases) the records typeText 0 .. n-1.
template <typename T>
bool WriteListRecords(CWalletDB& db, const char* pszType, const std::vector<T>& vItems, bool fErase)
{
    nWalletDBUpdateCount++;
    bool fOk = true;
    for (size_t i = 0; i < vItems.size(); i++) {
        const auto key = std::make_pair(std::string(pszType), static_cast<uint32_t>(i));
        if (!(fErase ? db.Erase(key) : db.Write(key, vItems[i]))) fOk = false;
    }
    return fOk;
}

} // namespace

bool CWalletDB::WriteMultiSend(const std::vector<std::pair<std::string, int>>& vMultiSend)
{
    return WriteListRecords(*this, "multisend", vMultiSend, false);
}

bool CWalletDB::EraseMultiSend(const std::vector<std::pair<std::string, int>>& vMultiSend)
{
    return WriteListRecords(*this, "multisend", vMultiSend, true);
}

bool CWalletDB::WriteMSettings(bool fMultiSendStake, bool fMultiSendMasternode, int nLastMultiSendHeight)
{
    nWalletDBUpdateCount++;
    return Write(std::string("msettingsv2"), std::make_pair(std::make_pair(fMultiSendStake, fMultiSendMasternode),
                                                            static_cast<int32_t>(nLastMultiSendHeight)));
}

bool CWalletDB::WriteMSDisabledAddress(const std::vector<std::string>& vDisabledAddresses)
{
    return WriteListRecords(*this, "mdisabled", vDisabledAddresses, false);
}

bool CWalletDB::EraseMSDisabledAddress(const std::vector<std::string>& vDisabledAddresses)
{
    return WriteListRecords(*this, "mdisabled", vDisabledAddresses, true);
}

bool CWalletDB::WriteAutoCombineSettings(bool fEnable, int64_t nCombineThreshold)
{
    nWalletDBUpdateCount++;
    return Write(std::string("autocombinesettings"), std::make_pair(fEnable, nCombineThreshold));
}

//
// Accounting entries and the order of transactions.
//

void CWalletDB::ListAccountCreditDebit(const std::string& strAccount, std::list<CAccountingEntry>& entries)
{
    const bool fAllAccounts = strAccount == "*";
    Dbc* pcursor = OpenCursor();
    if (pcursor == nullptr) throw std::runtime_error("CWalletDB::ListAccountCreditDebit() : cannot create DB cursor");
    CDBCursorScope cursorScope(pcursor);
    unsigned int fFlags = DB_SET_RANGE;
    while (true) {
        CDataStream ssKey(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        if (fFlags == DB_SET_RANGE)
            ssKey << std::make_pair(std::string("acentry"),
                                    std::make_pair(fAllAccounts ? std::string() : strAccount, uint64_t(0)));
        CDataStream ssValue(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        const int ret = ReadCursorRecord(pcursor, ssKey, ssValue, fFlags);
        fFlags = DB_NEXT;
        if (ret == DB_NOTFOUND) break;
        if (ret != 0) throw std::runtime_error("CWalletDB::ListAccountCreditDebit() : error scanning DB");

        std::string strType;
        ssKey >> strType;
        if (strType != "acentry") break;
        CAccountingEntry acentry;
        ssKey >> acentry.strAccount;
        if (!fAllAccounts && acentry.strAccount != strAccount) break;
        ssValue >> acentry;
        ssKey >> acentry.nEntryNumber;
        entries.push_back(acentry);
    }
}

int64_t CWalletDB::SumAccountEntries(const std::string& strAccount)
{
    std::list<CAccountingEntry> entries;
    ListAccountCreditDebit(strAccount, entries);
    int64_t nSum = 0;
    for (const CAccountingEntry& entry : entries)
        nSum += entry.nAmount;
    return nSum;
}

WalletLoadStatus CWalletDB::RenumberTransactionOrder(CWallet* pwallet)
{
    LOCK(pwallet->cs_wallet);
    // Transactions by receive time, then the default account's entries by
    // their time; equal times keep this order.
    typedef std::pair<CWalletTx*, CAccountingEntry*> TxPair;
    std::multimap<int64_t, TxPair> txByTime;
    for (auto& item : pwallet->mapWallet)
        txByTime.insert(std::make_pair(static_cast<int64_t>(item.second.nTimeReceived), TxPair(&item.second, nullptr)));
    std::list<CAccountingEntry> acentries;
    ListAccountCreditDebit("", acentries);
    for (CAccountingEntry& entry : acentries)
        txByTime.insert(std::make_pair(entry.nTime, TxPair(nullptr, &entry)));

    int64_t& nOrderPosNext = pwallet->nNextOrderPos;
    nOrderPosNext = 0;
    std::vector<int64_t> nOrderPosOffsets;
    for (auto& item : txByTime) {
        CWalletTx* const pwtx = item.second.first;
        CAccountingEntry* const pacentry = item.second.second;
        int64_t& nOrderPos = pwtx ? pwtx->nOrderPos : pacentry->nOrderPos;
        if (nOrderPos == -1) {
            nOrderPos = nOrderPosNext++;
            nOrderPosOffsets.push_back(nOrderPos);
        } else {
            // Each position handed out at or below this one moves it up.
            int64_t nOrderPosOff = 0;
            for (const int64_t nOffsetStart : nOrderPosOffsets)
                if (nOrderPos >= nOffsetStart) ++nOrderPosOff;
            nOrderPos += nOrderPosOff;
            nOrderPosNext = std::max(nOrderPosNext, nOrderPos + 1);
            if (nOrderPosOff == 0) continue;
        }
        const bool fWritten = pwtx ? WriteTx(pwtx->GetHash(), *pwtx)
                                   : WriteAccountingEntry(pacentry->nEntryNumber, *pacentry);
        if (!fWritten) return WALLET_LOAD_FAILED;
    }
    WriteOrderPosNext(nOrderPosNext);
    return WALLET_LOAD_OK;
}

//
// The flush thread.
//

CWalletFlushState::CWalletFlushState(const std::string& strFileIn, int64_t nNow)
    : strFile(strFileIn), nLastSeen(nWalletDBUpdateCount), nLastFlushed(nLastSeen), nLastChangeTime(nNow)
{
}

bool CWalletFlushState::Tick(int64_t nNow)
{
    const unsigned int nCount = nWalletDBUpdateCount;
    if (nCount != nLastSeen) {
        nLastSeen = nCount;
        nLastChangeTime = nNow;
    }
    if (nCount == nLastFlushed || nNow - nLastChangeTime <= 1) return false;

    TRY_LOCK(walletDbEnv.cs_dbEnv, lockDb);
    if (!lockDb) return false;
    int nRefCount = 0;
    for (const auto& entry : walletDbEnv.mapFileUseCount)
        nRefCount += entry.second;
    if (nRefCount != 0) return false;
    boost::this_thread::interruption_point();
    auto it = walletDbEnv.mapFileUseCount.find(strFile);
    if (it == walletDbEnv.mapFileUseCount.end()) return false;

    LogForCategory("db", "Flushing wallet.dat\n");
    nLastFlushed = nCount;
    const int64_t nStart = GetTimeMilliseconds();
    walletDbEnv.CloseDatabase(strFile);
    walletDbEnv.CheckpointFile(strFile);
    walletDbEnv.mapFileUseCount.erase(it);
    LogForCategory("db", "Flushed wallet.dat %dms\n", GetTimeMilliseconds() - nStart);
    return true;
}

void WalletFlushThread(const std::string& strFile)
{
    SetThreadName("KLQCOIN-wallet");
    static std::atomic<bool> fOneThread{false};
    if (fOneThread.exchange(true)) return;
    if (!GetOptionBool("-flushwallet", true)) return;

    CWalletFlushState state(strFile, GetTime());
    while (true) {
        SleepMilliseconds(500);
        state.Tick(GetTime());
    }
}

//
// The backup copy.
//

namespace {

// Copies the file at pathSource to pathDest, created or truncated with mode
// 0600; on failure strError says which step failed.
bool CopyFileOwnerOnly(const fs::path& pathSource, const fs::path& pathDest, std::string& strError)
{
    const int fdSource = open(pathSource.c_str(), O_RDONLY | O_CLOEXEC);
    if (fdSource < 0) {
        strError = FormatString("cannot open the wallet file: %s", strerror(errno));
        return false;
    }
    const int fdDest = open(pathDest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fdDest < 0) {
        strError = FormatString("cannot create the destination: %s", strerror(errno));
        close(fdSource);
        return false;
    }
    // An existing destination keeps its old mode through O_CREAT.
    bool fOk = fchmod(fdDest, S_IRUSR | S_IWUSR) == 0;
    if (!fOk) strError = FormatString("cannot restrict the destination's mode: %s", strerror(errno));
    std::vector<char> vchBuffer(1 << 16);
    while (fOk) {
        const ssize_t nRead = read(fdSource, vchBuffer.data(), vchBuffer.size());
        if (nRead == 0) break;
        if (nRead < 0) {
            if (errno == EINTR) continue;
            strError = FormatString("cannot read the wallet file: %s", strerror(errno));
            fOk = false;
            break;
        }
        for (ssize_t nDone = 0; nDone < nRead && fOk;) {
            const ssize_t nWritten = write(fdDest, vchBuffer.data() + nDone, static_cast<size_t>(nRead - nDone));
            if (nWritten < 0 && errno == EINTR) continue;
            if (nWritten <= 0) {
                strError = FormatString("cannot write the destination: %s", strerror(errno));
                fOk = false;
            } else {
                nDone += nWritten;
            }
        }
    }
    if (fOk && fsync(fdDest) != 0) {
        strError = FormatString("cannot flush the destination: %s", strerror(errno));
        fOk = false;
    }
    if (close(fdDest) != 0 && fOk) {
        strError = FormatString("cannot close the destination: %s", strerror(errno));
        fOk = false;
    }
    close(fdSource);
    // A partial copy would pass for a wallet.
    if (!fOk) unlink(pathDest.c_str());
    return fOk;
}

} // namespace

std::string WalletBackupTarget(const CWallet& wallet, const std::string& strDest)
{
    fs::path pathDest(strDest);
    if (fs::is_directory(pathDest)) pathDest /= wallet.strWalletFileName;
    return pathDest.string();
}

namespace {

bool IsSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

bool IsWalletDatabaseFile(const CWallet& wallet, const std::string& strPath)
{
    const fs::path pathHome = GetDataDirectory(true);
    const fs::path pathLogDir = pathHome / "database";
    struct stat stLogDir;
    const bool fLogDir = stat(pathLogDir.c_str(), &stLogDir) == 0;

    // A new file would be created in the folder named by the path, which is
    // the log folder when it resolves to it.
    const fs::path pathParent = fs::path(strPath).parent_path();
    struct stat st;
    if (fLogDir && stat(pathParent.empty() ? "." : pathParent.c_str(), &st) == 0 && IsSameFile(st, stLogDir))
        return true;
    // An existing file is compared by identity, so that links, ".." and hard
    // links all come to the same answer.
    struct stat stDest;
    if (stat(strPath.c_str(), &stDest) != 0) return false;
    std::vector<fs::path> vFiles = {pathHome / "db.log", pathLogDir};
    if (wallet.fUseWalletFile) vFiles.push_back(pathHome / wallet.strWalletFileName);
    boost::system::error_code ec;
    // The logs, and the region files of an environment that is not private.
    for (const fs::path& pathDir : {pathLogDir, pathHome}) {
        for (fs::directory_iterator it(pathDir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string strName = it->path().filename().string();
            if (pathDir == pathLogDir || strName.rfind("__db.", 0) == 0) vFiles.push_back(it->path());
        }
    }
    for (const fs::path& path : vFiles)
        if (stat(path.c_str(), &st) == 0 && IsSameFile(st, stDest)) return true;
    return false;
}

bool CopyWalletFile(const CWallet& wallet, const std::string& strDest)
{
    if (!wallet.fUseWalletFile) return false;
    const std::string& strFile = wallet.strWalletFileName;
    while (true) {
        {
            LOCK(walletDbEnv.cs_dbEnv);
            auto it = walletDbEnv.mapFileUseCount.find(strFile);
            if (it == walletDbEnv.mapFileUseCount.end() || it->second == 0) {
                walletDbEnv.CloseDatabase(strFile);
                walletDbEnv.CheckpointFile(strFile);
                walletDbEnv.mapFileUseCount.erase(strFile);

                const fs::path pathSource = GetDataDirectory(true) / strFile;
                const fs::path pathDest = WalletBackupTarget(wallet, strDest);
                std::string strError;
                struct stat st;
                // Truncating the target would truncate the live wallet or its
                // logs.
                if (IsWalletDatabaseFile(wallet, pathDest.string()))
                    strError = "the destination is a file of the wallet's database";
                else if (lstat(pathDest.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
                    strError = "the destination exists and is not a regular file";
                if (!strError.empty() || !CopyFileOwnerOnly(pathSource, pathDest, strError)) {
                    LogFormatted("error copying wallet.dat to %s - %s\n", pathDest.string(), strError);
                    return false;
                }
                LogFormatted("copied wallet.dat to %s\n", pathDest.string());
                return true;
            }
        }
        SleepMilliseconds(100);
    }
}
