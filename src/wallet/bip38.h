// Passphrase-protected private keys in the published BIP38 form: encryption
// of the kind without EC multiplication, decryption of both kinds, and the
// steps of the EC-multiplied kind.
#ifndef KLQ_WALLET_BIP38_H
#define KLQ_WALLET_BIP38_H

#include "script/pubkey.h"
#include "util/allocators.h"

#include <string>
#include <vector>

// The first 4 bytes of the double SHA-256 of an address text, as 8 lower-case
// hex digits.
std::string Bip38AddressHash(const std::string& strAddress);

// The 58-character text of the 32-byte secret (big-endian, as CKey holds it)
// encrypted under the passphrase's bytes, for the given address text (the
// caller gives the key's own address). Empty for a secret that is not 32
// bytes.
std::string Bip38Encrypt(const std::string& strAddress, const SecureString& strPassphrase,
                         const CKeyingMaterial& vchSecret, bool fCompressed);

// The secret and its compression from an encrypted-key text of either kind.
// False for text that is not a 43-byte record of a known kind, for a wrong
// passphrase and for a key whose address on this network does not hash to
// the record's address hash. The check bytes are not verified.
bool Bip38Decrypt(const SecureString& strPassphrase, const std::string& strEncryptedKey, CKeyingMaterial& vchSecret,
                  bool& fCompressed);

// Steps of the EC-multiplied kind, as the standard names them.
// scrypt(passphrase, ownersalt, 16384, 8, 8) to 32 bytes.
CKeyingMaterial Bip38ComputePassfactor(const SecureString& strPassphrase, const std::vector<unsigned char>& vchOwnerSalt);
// SHA256d(prefactor || ownerentropy).
CKeyingMaterial Bip38PassfactorFromPrefactor(const std::vector<unsigned char>& vchOwnerEntropy,
                                             const CKeyingMaterial& vchPrefactor);
// scrypt(passpoint, addresshash || ownerentropy, 1024, 1, 1) to 64 bytes.
CKeyingMaterial Bip38DeriveEcKey(const std::vector<unsigned char>& vchAddressHash,
                                 const std::vector<unsigned char>& vchOwnerEntropy, const CPubKey& passpoint);
// SHA256d(seedb).
CKeyingMaterial Bip38ComputeFactorB(const CKeyingMaterial& vchSeedB);

#endif // KLQ_WALLET_BIP38_H
