// The wallet's passphrase operations: encrypting a plain wallet, unlocking
// it, and changing its passphrase, with the measured derivation rounds.
#include "wallet/wallet.h"

#include "chain/fatalerror.h"
#include "util/logging.h"
#include "util/random.h"
#include "util/utiltime.h"

#include <algorithm>
#include <climits>

int64_t (*pfnDeriveClockMilliseconds)() = GetTimeMilliseconds;

namespace {

// The rounds a run of nRounds suggests for 100 ms, in floating point so that
// neither a slow run nor a huge stored count truncates or wraps it.
double RoundsFor100ms(double nRounds, int64_t nMilliseconds)
{
    return nRounds * 100.0 / static_cast<double>(nMilliseconds);
}

unsigned int ClampRounds(double nRounds, unsigned int nFloor)
{
    if (!(nRounds >= nFloor))
        return nFloor;
    return static_cast<unsigned int>(std::min(nRounds, static_cast<double>(INT_MAX)));
}

// Milliseconds one derivation of nRounds takes; its result is not used.
int64_t TimeDerivation(const SecureString& strPassphrase, const CMasterKey& kMasterKey, unsigned int nRounds)
{
    CKeyCipher cipher;
    const int64_t nStart = pfnDeriveClockMilliseconds();
    cipher.DeriveFromPassphrase(strPassphrase, kMasterKey.vchSalt, nRounds, kMasterKey.nDeriveMethod);
    return pfnDeriveClockMilliseconds() - nStart;
}

} // namespace

unsigned int MeasureDeriveIterations(const SecureString& strPassphrase, const CMasterKey& kMasterKey,
                                     unsigned int nStartRounds)
{
    const int64_t nTrial = TimeDerivation(strPassphrase, kMasterKey, nStartRounds);
    if (nTrial <= 0)
        return WALLET_MIN_DERIVE_ITERATIONS;
    const unsigned int nEstimate = ClampRounds(RoundsFor100ms(nStartRounds, nTrial), 1);
    const int64_t nSecond = TimeDerivation(strPassphrase, kMasterKey, nEstimate);
    if (nSecond <= 0)
        return WALLET_MIN_DERIVE_ITERATIONS;
    return ClampRounds((nEstimate + RoundsFor100ms(nEstimate, nSecond)) / 2, WALLET_MIN_DERIVE_ITERATIONS);
}

bool CWallet::WriteMasterKeyRecord(CWalletDB& walletdb, unsigned int nID, const CMasterKey& kMasterKey)
{
    return walletdb.WriteMasterKey(nID, kMasterKey);
}

namespace {

// The master key under the passphrase: derive, then encrypt or decrypt.
bool EncryptMasterKey(const SecureString& strPassphrase, const CKeyingMaterial& vMasterKey, CMasterKey& kMasterKey)
{
    CKeyCipher cipher;
    return cipher.DeriveFromPassphrase(strPassphrase, kMasterKey.vchSalt, kMasterKey.nDeriveIterations,
                                       kMasterKey.nDeriveMethod) &&
           cipher.Encrypt(vMasterKey, kMasterKey.vchEncryptedKey);
}

} // namespace

void CWallet::EndEncryptionTransaction(bool fAbort)
{
    if (fAbort)
        pwalletdbEncryption->AbortTransaction();
    delete pwalletdbEncryption;
    pwalletdbEncryption = nullptr;
}

bool CWallet::EncryptWallet(const SecureString& strWalletPassphrase)
{
    if (IsEncrypted())
        return false;

    CKeyingMaterial vMasterKey(WALLET_CRYPTO_KEY_SIZE);
    AddRandomSeedPeriodic();
    GetRandBytes(vMasterKey.data(), WALLET_CRYPTO_KEY_SIZE);

    CMasterKey kMasterKey;
    AddRandomSeedPeriodic();
    kMasterKey.vchSalt.resize(WALLET_CRYPTO_SALT_SIZE);
    GetRandBytes(kMasterKey.vchSalt.data(), WALLET_CRYPTO_SALT_SIZE);
    kMasterKey.nDeriveIterations = MeasureDeriveIterations(strWalletPassphrase, kMasterKey,
                                                           WALLET_MIN_DERIVE_ITERATIONS);
    LogFormatted("Encrypting Wallet with an nDeriveIterations of %i\n", kMasterKey.nDeriveIterations);
    if (!EncryptMasterKey(strWalletPassphrase, vMasterKey, kMasterKey))
        return false;

    {
        LOCK(cs_wallet);
        if (fUseWalletFile) {
            KLQ_CHECK(pwalletdbEncryption == nullptr);
            pwalletdbEncryption = new CWalletDB(strWalletFileName);
        }
        const unsigned int nID = ++nMaxMasterKeyId;
        mapMasterKeys[nID] = kMasterKey;
        // Until the first key is converted the wallet can go back to plain:
        // nothing of the new master key stays when its record is not stored.
        auto forgetMasterKey = [&]() {
            mapMasterKeys.erase(nID);
            --nMaxMasterKeyId;
        };
        if (fUseWalletFile) {
            if (!pwalletdbEncryption->BeginTransaction()) {
                EndEncryptionTransaction(false);
                forgetMasterKey();
                return false;
            }
            if (!WriteMasterKeyRecord(*pwalletdbEncryption, nID, kMasterKey)) {
                EndEncryptionTransaction(true);
                forgetMasterKey();
                return ReportError("EncryptWallet : writing the master key failed; the wallet stays unencrypted");
            }
        }

        if (!EncryptAllKeys(vMasterKey)) {
            if (fUseWalletFile)
                EndEncryptionTransaction(true);
            // The keys in memory are half converted; the file still holds the
            // wallet as it was.
            FatalNodeError("EncryptWallet : encrypting the keys failed; the wallet file was left unencrypted");
            return false;
        }

        SetMinVersion(WALLET_FEATURE_CRYPT, pwalletdbEncryption, true);

        if (fUseWalletFile) {
            if (!pwalletdbEncryption->CommitTransaction()) {
                EndEncryptionTransaction(false);
                FatalNodeError("EncryptWallet : committing the encrypted keys failed; the wallet file was left "
                               "unencrypted");
                return false;
            }
            EndEncryptionTransaction(false);
        }

        // A new pool of keys that were never stored unencrypted; the old pool
        // keys stay ordinary keys.
        Lock();
        Unlock(strWalletPassphrase);
        if (!NewKeyPool())
            ReportError("EncryptWallet : the new key pool could not be stored in full");
        Lock();

        // The rewrite leaves no unencrypted key in free pages of the file.
        if (fUseWalletFile)
            CDB::Rewrite(strWalletFileName);
    }
    KeyStoreStatusChanged(this);
    return true;
}

bool CWallet::Unlock(const SecureString& strWalletPassphrase, bool fAnonymizeOnly)
{
    {
        LOCK(cs_wallet);
        if (!IsEncrypted()) {
            fUnlockAnonymizeOnly = fAnonymizeOnly;
            return true;
        }
        // Unlocked already: the same kind of unlock checks nothing, but a
        // change of kind (a staking-only unlock widened to a full one above
        // all) needs the passphrase.
        if (!IsLocked() && fUnlockAnonymizeOnly == fAnonymizeOnly)
            return true;
    }

    CKeyCipher cipher;
    CKeyingMaterial vMasterKey;
    LOCK(cs_wallet);
    for (const auto& entry : mapMasterKeys) {
        const CMasterKey& kMasterKey = entry.second;
        if (!cipher.DeriveFromPassphrase(strWalletPassphrase, kMasterKey.vchSalt, kMasterKey.nDeriveIterations,
                                         kMasterKey.nDeriveMethod))
            return false;
        if (!cipher.Decrypt(kMasterKey.vchEncryptedKey, vMasterKey))
            continue;
        if (CCryptoKeyStore::Unlock(vMasterKey)) {
            fUnlockAnonymizeOnly = fAnonymizeOnly;
            return true;
        }
    }
    return false;
}

bool CWallet::ChangeWalletPassphrase(const SecureString& strOldWalletPassphrase,
                                     const SecureString& strNewWalletPassphrase)
{
    const bool fWasLocked = IsLocked();

    LOCK(cs_wallet);
    Lock();

    CKeyCipher cipher;
    CKeyingMaterial vMasterKey;
    for (auto& entry : mapMasterKeys) {
        const CMasterKey& kOld = entry.second;
        if (!cipher.DeriveFromPassphrase(strOldWalletPassphrase, kOld.vchSalt, kOld.nDeriveIterations,
                                         kOld.nDeriveMethod) ||
            !cipher.Decrypt(kOld.vchEncryptedKey, vMasterKey))
            return false;
        if (!CCryptoKeyStore::Unlock(vMasterKey))
            continue;

        // The entry changes only once its new form is stored.
        CMasterKey kNew = kOld;
        kNew.nDeriveIterations = MeasureDeriveIterations(strNewWalletPassphrase, kNew, kOld.nDeriveIterations);
        LogFormatted("Wallet passphrase changed to an nDeriveIterations of %i\n", kNew.nDeriveIterations);
        bool fStored = EncryptMasterKey(strNewWalletPassphrase, vMasterKey, kNew);
        if (fStored && fUseWalletFile) {
            CWalletDB walletdb(strWalletFileName);
            fStored = WriteMasterKeyRecord(walletdb, entry.first, kNew);
        }
        if (!fStored) {
            // The old passphrase still opens the wallet, in memory and file.
            Lock();
            return false;
        }
        entry.second = kNew;
        if (fWasLocked)
            Lock();
        return true;
    }
    return false;
}
