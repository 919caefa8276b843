// The wallet's keys: generation with creation times, the key-store overrides
// that also store each change in the wallet file, the loader's hooks that do
// not, the key pool, and the creation times the key dump reports.
#include "wallet/wallet.h"

#include "chain/main.h"
#include "script/base58.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/shutdown.h"
#include "util/strformat.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utiltime.h"
#include "wallet/ismine.h"

#include <climits>
#include <stdexcept>

CPubKey CWallet::GenerateNewKey()
{
    LOCK(cs_wallet);
    const bool fCompressed = CanSupportFeature(WALLET_FEATURE_COMPRESSED_PUBKEY);

    CKey secret;
    AddRandomSeedPeriodic();
    secret.GenerateNew(fCompressed);
    if (fCompressed)
        SetMinVersion(WALLET_FEATURE_COMPRESSED_PUBKEY);

    const CPubKey pubkey = secret.GetPubKey();
    KLQ_CHECK(secret.VerifyPubKey(pubkey));

    const int64_t nCreationTime = GetTime();
    mapKeyMetadata[pubkey.GetID()] = CKeyMetadata(nCreationTime);
    if (!nFirstKeyTime || nCreationTime < nFirstKeyTime)
        nFirstKeyTime = nCreationTime;

    if (!AddKeyWithPubKey(secret, pubkey))
        throw std::runtime_error("CWallet::GenerateNewKey() : AddKey failed");
    return pubkey;
}

CWalletDB* CWallet::KeyRecordHandle() const
{
    return pwalletdbEncryption ? pwalletdbEncryption : pwalletdbKeyBatch;
}

namespace {

// The given handle, or one opened for this write.
template <typename F>
bool WithHandle(CWalletDB* pwalletdb, const std::string& strFile, F write)
{
    if (pwalletdb)
        return write(*pwalletdb);
    CWalletDB walletdb(strFile);
    return write(walletdb);
}

} // namespace

bool CWallet::AddKeyWithPubKey(const CKey& secret, const CPubKey& pubkey)
{
    LOCK(cs_wallet);
    if (!CCryptoKeyStore::AddKeyWithPubKey(secret, pubkey))
        return false;

    // A key that arrives for a watched address makes it spendable.
    const CScript script = ScriptForDestination(pubkey.GetID());
    if (IsWatchOnly(script))
        RemoveWatchOnly(script);

    // An encrypted key was stored by AddCryptedKey already.
    if (!fUseWalletFile || IsEncrypted())
        return true;
    const CKeyMetadata& meta = mapKeyMetadata[pubkey.GetID()];
    return WithHandle(KeyRecordHandle(), strWalletFileName,
                      [&](CWalletDB& walletdb) { return walletdb.WriteKey(pubkey, secret.GetPrivKey(), meta); });
}

bool CWallet::AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret)
{
    if (!CCryptoKeyStore::AddCryptedKey(vchPubKey, vchCryptedSecret))
        return false;
    if (!fUseWalletFile)
        return true;
    LOCK(cs_wallet);
    const CKeyMetadata& meta = mapKeyMetadata[vchPubKey.GetID()];
    return WithHandle(KeyRecordHandle(), strWalletFileName, [&](CWalletDB& walletdb) {
        return walletdb.WriteCryptedKey(vchPubKey, vchCryptedSecret, meta);
    });
}

bool CWallet::AddCScript(const CScript& redeemScript)
{
    if (!CCryptoKeyStore::AddCScript(redeemScript))
        return false;
    if (!fUseWalletFile)
        return true;
    return CWalletDB(strWalletFileName).WriteCScript(Hash160(redeemScript.begin(), redeemScript.end()), redeemScript);
}

bool CWallet::AddWatchOnly(const CScript& dest)
{
    if (!CCryptoKeyStore::AddWatchOnly(dest))
        return false;
    nFirstKeyTime = 1; // No birth date is known for a watched script.
    WatchOnlyChanged(true);
    if (!fUseWalletFile)
        return true;
    return CWalletDB(strWalletFileName).WriteWatchOnly(dest);
}

bool CWallet::RemoveWatchOnly(const CScript& dest)
{
    if (!CCryptoKeyStore::RemoveWatchOnly(dest))
        return false;
    if (!HasAnyWatchOnly())
        WatchOnlyChanged(false);
    if (!fUseWalletFile)
        return true;
    return CWalletDB(strWalletFileName).EraseWatchOnly(dest);
}

bool CWallet::AddMultiSig(const CScript& dest)
{
    if (!CCryptoKeyStore::AddMultiSig(dest))
        return false;
    nFirstKeyTime = 1;
    MultiSigChanged(true);
    if (!fUseWalletFile)
        return true;
    return CWalletDB(strWalletFileName).WriteMultiSig(dest);
}

bool CWallet::RemoveMultiSig(const CScript& dest)
{
    if (!CCryptoKeyStore::RemoveMultiSig(dest))
        return false;
    if (!HasAnyMultiSig())
        MultiSigChanged(false);
    if (!fUseWalletFile)
        return true;
    return CWalletDB(strWalletFileName).EraseMultiSig(dest);
}

bool CWallet::LoadKey(const CKey& key, const CPubKey& pubkey)
{
    return CCryptoKeyStore::AddKeyWithPubKey(key, pubkey);
}

bool CWallet::LoadCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret)
{
    return CCryptoKeyStore::AddCryptedKey(vchPubKey, vchCryptedSecret);
}

bool CWallet::LoadKeyMetadata(const CPubKey& pubkey, const CKeyMetadata& meta)
{
    if (meta.nCreateTime && (!nFirstKeyTime || meta.nCreateTime < nFirstKeyTime))
        nFirstKeyTime = meta.nCreateTime;
    mapKeyMetadata[pubkey.GetID()] = meta;
    return true;
}

bool CWallet::LoadCScript(const CScript& redeemScript)
{
    // A script that could never be redeemed is skipped, so loading goes on.
    if (redeemScript.size() > MAX_STACK_ELEMENT_BYTES) {
        const std::string strAddress = CGorvaneAddress(CScriptID(redeemScript)).ToString();
        LogFormatted("%s: Warning: This wallet contains a redeemScript of size %i which exceeds maximum size %i "
                     "thus can never be redeemed. Do not use address %s.\n",
                     "LoadCScript", redeemScript.size(), MAX_STACK_ELEMENT_BYTES, strAddress);
        return true;
    }
    return CCryptoKeyStore::AddCScript(redeemScript);
}

bool CWallet::LoadWatchOnly(const CScript& dest)
{
    return CCryptoKeyStore::AddWatchOnly(dest);
}

bool CWallet::LoadMultiSig(const CScript& dest)
{
    return CCryptoKeyStore::AddMultiSig(dest);
}

namespace {

// "-keypool", negative values counting as 0.
unsigned int KeyPoolSizeOption()
{
    return static_cast<unsigned int>(
        std::min<int64_t>(std::max<int64_t>(GetOptionInt("-keypool", DEFAULT_KEYPOOL_SIZE), 0), MAX_KEYPOOL_SIZE));
}

} // namespace

void CPoolKeyIndex::Set(int64_t nIndex, const CKeyID& keyid)
{
    Erase(nIndex);
    mapKeys[nIndex] = keyid;
    mapIndexes[keyid] = nIndex;
}

void CPoolKeyIndex::Erase(int64_t nIndex)
{
    const auto it = mapKeys.find(nIndex);
    if (it == mapKeys.end())
        return;
    const auto jt = mapIndexes.find(it->second);
    if (jt != mapIndexes.end() && jt->second == nIndex)
        mapIndexes.erase(jt);
    mapKeys.erase(it);
}

void CPoolKeyIndex::Clear()
{
    mapKeys.clear();
    mapIndexes.clear();
}

int64_t CPoolKeyIndex::Find(const CKeyID& keyid) const
{
    const auto it = mapIndexes.find(keyid);
    return it == mapIndexes.end() ? -1 : it->second;
}

int64_t CWallet::NextPoolIndex() const
{
    AssertLockHeld(cs_wallet);
    int64_t nTop = setKeyPool.empty() ? 0 : *setKeyPool.rbegin();
    if (!setKeyPoolReserved.empty())
        nTop = std::max(nTop, *setKeyPoolReserved.rbegin());
    return nTop + 1;
}

void CWallet::DropPoolEntry(int64_t nIndex, bool fEraseRecord)
{
    AssertLockHeld(cs_wallet);
    setKeyPool.erase(nIndex);
    setKeyPoolReserved.erase(nIndex);
    setKeyPoolReservedUsed.erase(nIndex);
    poolKeys.Erase(nIndex);
    if (fEraseRecord && fUseWalletFile)
        CWalletDB(strWalletFileName).ErasePool(nIndex);
}

bool CWallet::NewKeyPool()
{
    LOCK(cs_wallet);
    CWalletDB walletdb(strWalletFileName);
    CKeyBatchScope batch(*this, walletdb);
    for (int64_t nIndex : setKeyPool) {
        walletdb.ErasePool(nIndex);
        poolKeys.Erase(nIndex);
    }
    setKeyPool.clear();

    if (IsLocked())
        return false;

    // Numbered from 1, or above the reserved entries, which keep theirs.
    const int64_t nFirst = NextPoolIndex();
    const int64_t nKeys = KeyPoolSizeOption();
    for (int64_t i = nFirst; i < nFirst + nKeys; i++) {
        // Only an index whose record is stored enters the pool, so the pool
        // after a restart is the pool now.
        const CPubKey pubkey = GenerateNewKey();
        if (!walletdb.WritePool(i, CKeyPool(pubkey)))
            return ReportError("CWallet::NewKeyPool : writing pool key %d failed", i);
        setKeyPool.insert(i);
        poolKeys.Set(i, pubkey.GetID());
    }
    LogFormatted("CWallet::NewKeyPool wrote %d new keys\n", nKeys);
    return true;
}

CWallet::PoolFill CWallet::AddPoolKeys(unsigned int nTarget, int64_t nUntilMilliseconds, PoolFillProgress& progress)
{
    AssertLockHeld(cs_wallet);
    if (IsLocked())
        return PoolFill::STOPPED;

    CWalletDB walletdb(strWalletFileName);
    CKeyBatchScope batch(*this, walletdb);
    const uint64_t nFull = static_cast<uint64_t>(nTarget) + 1;
    if (!progress.fStarted) {
        progress.fStarted = true;
        progress.nNeeded = setKeyPool.size() < nFull ? nFull - setKeyPool.size() : 0;
    }
    while (setKeyPool.size() < nFull) {
        // A long refill gives way to a shutdown; the keys made so far stay.
        if (IsShutdownRequested()) {
            LogFormatted("keypool refill stopped by shutdown at size=%u\n", setKeyPool.size());
            return PoolFill::STOPPED;
        }
        if (nUntilMilliseconds != 0 && GetTimeMilliseconds() >= nUntilMilliseconds)
            return PoolFill::MORE;
        // A reserved index may be above every available one: it is never
        // given to a new key, whose record its holder's commit would erase.
        const int64_t nEnd = NextPoolIndex();
        const CPubKey pubkey = GenerateNewKey();
        if (!walletdb.WritePool(nEnd, CKeyPool(pubkey)))
            throw std::runtime_error("TopUpKeyPool() : writing generated key failed");
        setKeyPool.insert(nEnd);
        poolKeys.Set(nEnd, pubkey.GetID());
        LogForCategory("db", "keypool added key %d, size=%u\n", nEnd, setKeyPool.size());
        // Shown, and logged, once per whole percent. Keys taken from the
        // pool between batches are made up for past 100, which stays.
        progress.nAdded++;
        const float fProgress =
            progress.nAdded >= progress.nNeeded
                ? 100.0f
                : 100.0f * static_cast<float>(progress.nAdded) / static_cast<float>(progress.nNeeded);
        if (static_cast<int>(fProgress) != progress.nLastPercent) {
            progress.nLastPercent = static_cast<int>(fProgress);
            uiSignals.InitProgressMessage(FormatString(TranslateString("Loading wallet... (%3.2f %%)"), fProgress));
        }
    }
    return PoolFill::FULL;
}

bool CWallet::TopUpKeyPool(unsigned int nSize)
{
    LOCK(cs_wallet);
    PoolFillProgress progress;
    return AddPoolKeys(nSize ? nSize : KeyPoolSizeOption(), 0, progress) == PoolFill::FULL;
}

namespace {

// A batch of the refill, and the pause after it: longer than the 50 ms in
// which the RPC dispatcher polls for the locks, so that every call waiting
// for them gets its turn.
constexpr int64_t REFILL_BATCH_MILLISECONDS = 250;
constexpr int64_t REFILL_PAUSE_MILLISECONDS = 60;

} // namespace

bool CWallet::RefillKeyPool(unsigned int nSize)
{
    const unsigned int nTarget = nSize ? nSize : KeyPoolSizeOption();
    PoolFillProgress progress;
    while (true) {
        PoolFill fill;
        {
            LOCK(cs_wallet);
            fill = AddPoolKeys(nTarget, GetTimeMilliseconds() + REFILL_BATCH_MILLISECONDS, progress);
        }
        if (fill != PoolFill::MORE) return fill == PoolFill::FULL;
        SleepMilliseconds(REFILL_PAUSE_MILLISECONDS);
    }
}

void CWallet::ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPool& keypool)
{
    nIndex = -1;
    keypool.vchPubKey = CPubKey();
    LOCK(cs_wallet);
    // Entries from this index on are written by this call's top-ups.
    const int64_t nFirstWritten = NextPoolIndex();
    while (true) {
        if (!IsLocked())
            TopUpKeyPool();
        if (setKeyPool.empty())
            return;

        const int64_t nCandidate = *setKeyPool.begin();
        CKeyPool entry;
        const char* pszBad = nullptr;
        bool fUsed = false;
        if (!CWalletDB(strWalletFileName).ReadPool(nCandidate, entry)) {
            pszBad = "its record cannot be read";
        } else if (!HaveKey(entry.vchPubKey.GetID())) {
            pszBad = "the wallet does not hold its key";
        } else if (mapAddressBook.count(entry.vchPubKey.GetID())) {
            pszBad = "the address book names its key";
            fUsed = true;
        }
        if (pszBad == nullptr) {
            KLQ_CHECK(entry.vchPubKey.IsValid());
            setKeyPool.erase(nCandidate);
            setKeyPoolReserved.insert(nCandidate);
            poolKeys.Set(nCandidate, entry.vchPubKey.GetID());
            nIndex = nCandidate;
            keypool = entry;
            LogFormatted("keypool reserve %d\n", nIndex);
            return;
        }

        // A bad entry leaves the pool, and the next one is taken: put back,
        // it would fail every later reservation. A used key's record goes;
        // an unreadable or lost key's record is left to the salvage's rules.
        DropPoolEntry(nCandidate, fUsed);
        LogFormatted("keypool entry %d leaves the pool: %s\n", nCandidate, pszBad);
        // A key this call wrote that cannot be read back: the file fails
        // its writes, and the call fails once instead of going on.
        if (nCandidate >= nFirstWritten)
            throw std::runtime_error("ReserveKeyFromKeyPool() : read failed");
    }
}

void CWallet::ReturnPoolKey(int64_t nIndex)
{
    {
        LOCK(cs_wallet);
        // Only a held reservation comes back; a used one leaves the pool.
        if (!setKeyPoolReserved.count(nIndex))
            return;
        if (setKeyPoolReservedUsed.count(nIndex)) {
            DropPoolEntry(nIndex, true);
            LogFormatted("keypool keep %d: used while reserved\n", nIndex);
            return;
        }
        setKeyPoolReserved.erase(nIndex);
        setKeyPool.insert(nIndex);
    }
    LogFormatted("keypool return %d\n", nIndex);
}

void CWallet::RemovePoolKey(int64_t nIndex)
{
    {
        LOCK(cs_wallet);
        DropPoolEntry(nIndex, true);
    }
    LogFormatted("keypool keep %d\n", nIndex);
}

void CWallet::MarkPoolKeyUsed(const CKeyID& keyid)
{
    AssertLockHeld(cs_wallet);
    const int64_t nIndex = poolKeys.Find(keyid);
    if (nIndex == -1)
        return;
    if (setKeyPoolReserved.count(nIndex)) {
        setKeyPoolReservedUsed.insert(nIndex);
        return;
    }
    DropPoolEntry(nIndex, true);
    LogFormatted("keypool entry %d is used; it leaves the pool\n", nIndex);
}

bool CWallet::TakeKeyFromPool(CPubKey& result)
{
    LOCK(cs_wallet);
    int64_t nIndex = 0;
    CKeyPool keypool;
    ReserveKeyFromKeyPool(nIndex, keypool);
    if (nIndex == -1) {
        if (IsLocked())
            return false;
        result = GenerateNewKey();
        return true;
    }
    RemovePoolKey(nIndex);
    result = keypool.vchPubKey;
    return true;
}

int64_t CWallet::GetOldestPoolKeyTime()
{
    int64_t nIndex = 0;
    CKeyPool keypool;
    ReserveKeyFromKeyPool(nIndex, keypool);
    if (nIndex == -1)
        return GetTime();
    ReturnPoolKey(nIndex);
    return keypool.nTime;
}

void CWallet::GetAllReserveKeys(std::set<CKeyID>& setAddress) const
{
    setAddress.clear();
    CWalletDB walletdb(strWalletFileName);
    LOCK2(cs_main, cs_wallet);
    for (int64_t nIndex : setKeyPool) {
        CKeyPool keypool;
        if (!walletdb.ReadPool(nIndex, keypool))
            throw std::runtime_error("GetAllReserveKeyHashes() : read failed");
        KLQ_CHECK(keypool.vchPubKey.IsValid());
        const CKeyID keyID = keypool.vchPubKey.GetID();
        if (!HaveKey(keyID))
            throw std::runtime_error("GetAllReserveKeyHashes() : unknown key in key pool");
        setAddress.insert(keyID);
    }
}

namespace {

// The key ids of the store that an output script pays, through redeem
// scripts the store holds.
void KeysTouchedBy(const CKeyStore& keystore, const CScript& script, std::vector<CKeyID>& vKeys)
{
    OutputScriptType type;
    std::vector<CTxDestination> vDest;
    int nRequired;
    if (!DestinationsFromScript(script, type, vDest, nRequired))
        return;
    for (const CTxDestination& dest : vDest) {
        if (const CKeyID* keyID = std::get_if<CKeyID>(&dest)) {
            if (keystore.HaveKey(*keyID))
                vKeys.push_back(*keyID);
        } else if (const CScriptID* scriptID = std::get_if<CScriptID>(&dest)) {
            CScript subscript;
            if (keystore.GetScript(*scriptID, subscript))
                KeysTouchedBy(keystore, subscript, vKeys);
        }
    }
}

} // namespace

void CWallet::MarkPoolKeysPaidBy(const CTransaction& tx)
{
    AssertLockHeld(cs_wallet);
    std::vector<CKeyID> vKeys;
    for (const CTxOut& txout : tx.vout)
        KeysTouchedBy(*this, txout.scriptPubKey, vKeys);
    for (const CKeyID& keyid : vKeys)
        MarkPoolKeyUsed(keyid);
}

void CWallet::MarkUsedPoolKeys()
{
    LOCK(cs_wallet);
    for (const auto& entry : mapWallet)
        MarkPoolKeysPaidBy(entry.second);
    for (const auto& entry : mapAddressBook) {
        if (const CKeyID* keyid = std::get_if<CKeyID>(&entry.first))
            MarkPoolKeyUsed(*keyid);
    }
}

void CWallet::GetKeyCreationTimes(std::map<CKeyID, int64_t>& mapKeyBirth) const
{
    mapKeyBirth.clear();
    for (const auto& entry : mapKeyMetadata) {
        if (entry.second.nCreateTime)
            mapKeyBirth[entry.first] = entry.second.nCreateTime;
    }

    // Keys without a time get the block of the first confirmed output that
    // pays them, or at most the block 144 below the tip.
    const CBlockIndex* pindexFloor = chainActive[std::max(0, chainActive.Height() - 144)];
    std::map<CKeyID, const CBlockIndex*> mapKeyFirstBlock;
    std::set<CKeyID> setKeys;
    GetKeyIDs(setKeys);
    for (const CKeyID& keyid : setKeys) {
        if (!mapKeyBirth.count(keyid))
            mapKeyFirstBlock[keyid] = pindexFloor;
    }
    if (mapKeyFirstBlock.empty())
        return;

    std::vector<CKeyID> vAffected;
    for (const auto& entry : mapWallet) {
        const CWalletTx& wtx = entry.second;
        const auto blit = mapBlockIndex.find(wtx.hashBlock);
        if (blit == mapBlockIndex.end() || !chainActive.Contains(blit->second))
            continue;
        const int nHeight = blit->second->nHeight;
        for (const CTxOut& txout : wtx.vout) {
            vAffected.clear();
            KeysTouchedBy(*this, txout.scriptPubKey, vAffected);
            for (const CKeyID& keyid : vAffected) {
                const auto rit = mapKeyFirstBlock.find(keyid);
                if (rit != mapKeyFirstBlock.end() && rit->second && nHeight < rit->second->nHeight)
                    rit->second = blit->second;
            }
        }
    }
    for (const auto& entry : mapKeyFirstBlock) {
        if (entry.second)
            mapKeyBirth[entry.first] = static_cast<int64_t>(entry.second->nTime) - 7200;
    }
}

void CWallet::ShareSpenderMetadata(std::pair<TxSpends::iterator, TxSpends::iterator> range)
{
    // The source is the spender with the lowest order position, compared as
    // 32-bit numbers as the stored form has always done.
    int nMinOrderPos = INT_MAX;
    const CWalletTx* pSource = nullptr;
    for (auto it = range.first; it != range.second; ++it) {
        const auto mi = mapWallet.find(it->second);
        if (mi == mapWallet.end())
            continue;
        const int nOrderPos = static_cast<int>(mi->second.nOrderPos);
        if (nOrderPos < nMinOrderPos) {
            nMinOrderPos = nOrderPos;
            pSource = &mi->second;
        }
    }
    if (!pSource)
        return;
    for (auto it = range.first; it != range.second; ++it) {
        const auto mi = mapWallet.find(it->second);
        if (mi == mapWallet.end() || &mi->second == pSource)
            continue;
        CWalletTx& target = mi->second;
        target.mapValue = pSource->mapValue;
        target.vOrderForm = pSource->vOrderForm;
        target.nTimeSmart = pSource->nTimeSmart;
        target.fFromMe = pSource->fFromMe;
        target.strFromAccount = pSource->strFromAccount;
    }
}
