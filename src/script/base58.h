// Base58 text (the alphabet without 0, O, I and l), base58 with a 4-byte
// double-SHA-256 checksum, prefixed payloads (CBase58Payload), addresses
// (CGorvaneAddress) and the private-key text CGorvaneSecret.
#ifndef KLQ_BASE58_H
#define KLQ_BASE58_H

#include "consensus/chainparams.h"
#include "script/key.h"
#include "script/standard.h"
#include "util/allocators.h"

#include <string>
#include <vector>

// Each leading zero byte becomes "1"; the rest is the big-endian number in
// base 58. The empty string encodes to the empty text.
std::string EncodeBase58(const unsigned char* pbegin, const unsigned char* pend);
std::string EncodeBase58(const std::vector<unsigned char>& vch);

// White space is allowed before and after the digits, never among them.
// False (vchRet unchanged) for any other character and for more than 5000
// digits. A text object with an
// embedded NUL is refused rather than read up to the NUL.
bool DecodeBase58(const char* psz, std::vector<unsigned char>& vchRet);
bool DecodeBase58(const std::string& str, std::vector<unsigned char>& vchRet);

// The decoded bytes as lower-case hex; empty when the text does not decode.
std::string DecodeBase58ToHex(const char* psz);

// Base58 of the data followed by the first 4 bytes of its double SHA-256.
std::string EncodeBase58WithChecksum(const std::vector<unsigned char>& vchIn);
// False, with vchRet emptied, for a text that does not decode, is shorter
// than the checksum or whose checksum does not match.
bool DecodeBase58WithChecksum(const char* psz, std::vector<unsigned char>& vchRet);
bool DecodeBase58WithChecksum(const std::string& str, std::vector<unsigned char>& vchRet);

// Prefix (version) bytes and a payload, shown as base58 with checksum of
// both. The payload buffer is wiped whenever it is released.
class CBase58Payload
{
protected:
    std::vector<unsigned char> vchPrefix;
    typedef std::vector<unsigned char, WipeOnFreeAllocator<unsigned char>> payload_vector;
    payload_vector vchData;

public:
    CBase58Payload() = default;

    void SetPrefixAndPayload(const std::vector<unsigned char>& vchPrefixIn, const void* pdata, size_t nSize);
    void SetPrefixAndPayload(const std::vector<unsigned char>& vchPrefixIn, const unsigned char* pbegin,
                             const unsigned char* pend);

    // Splits the decoded bytes into nPrefixBytes of prefix and the payload;
    // on failure both are emptied.
    bool SetString(const char* psz, unsigned int nPrefixBytes = 1);
    bool SetString(const std::string& str);

    std::string ToString() const;

    // Prefix first, then payload, each as unsigned bytes in order.
    int CompareTo(const CBase58Payload& b58) const;

    bool operator==(const CBase58Payload& b58) const { return CompareTo(b58) == 0; }
    bool operator!=(const CBase58Payload& b58) const { return CompareTo(b58) != 0; }
    bool operator<=(const CBase58Payload& b58) const { return CompareTo(b58) <= 0; }
    bool operator>=(const CBase58Payload& b58) const { return CompareTo(b58) >= 0; }
    bool operator<(const CBase58Payload& b58) const { return CompareTo(b58) < 0; }
    bool operator>(const CBase58Payload& b58) const { return CompareTo(b58) > 0; }
};

// A key-hash or script-hash destination as text: the network's pubkey- or
// script-address prefix and the 20-byte id.
class CGorvaneAddress : public CBase58Payload
{
public:
    CGorvaneAddress() = default;
    CGorvaneAddress(const CTxDestination& dest) { Set(dest); }
    // Parsed but not validated; IsValid tells.
    CGorvaneAddress(const std::string& strAddress) { SetString(strAddress); }
    CGorvaneAddress(const char* pszAddress) { SetString(pszAddress); }

    bool Set(const CKeyID& id);
    bool Set(const CScriptID& id);
    // False, leaving the address unchanged, for CNoDestination.
    bool Set(const CTxDestination& dest);

    // A 20-byte payload behind one of the two address prefixes.
    bool IsValid() const;
    bool IsValid(const CChainParams& params) const;

    // CNoDestination for an invalid address.
    CTxDestination Get() const;
    bool GetKeyID(CKeyID& keyID) const;
    bool IsScriptAddress() const;
};

// A private key as text: the secret-key prefix, the 32 secret bytes, and
// 0x01 when the public key is compressed. Its text is built only in locked,
// wiped memory.
class CGorvaneSecret : public CBase58Payload
{
public:
    CGorvaneSecret() = default;
    explicit CGorvaneSecret(const CKey& key) { SetKey(key); }

    // A valid key is a precondition.
    void SetKey(const CKey& key);
    // A payload of at least 32 bytes is a precondition (callers test
    // IsValid first); a secret out of range gives an invalid key.
    CKey GetKey() const;
    bool IsValid() const;
    bool SetString(const char* pszSecret);
    bool SetString(const std::string& strSecret);

    SecureString ToString() const;
};

#endif // KLQ_BASE58_H
