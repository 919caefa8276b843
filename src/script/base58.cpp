// Base58 conversion by repeated multiply-and-carry over a digit buffer sized
// once from the input, the checksum form, prefixed payloads and secrets.
// The routines are templates over their buffers so that secrets run through
// them entirely in locked, wiped memory.
#include "script/base58.h"

#include "util/check.h"
#include "util/hash.h"
#include "util/utilstrencodings.h"

#include <cstring>

namespace {

// Longer digit runs are refused: no key or address text comes near, and
// the conversion is quadratic in the length.
const size_t MAX_BASE58_DIGITS = 5000;

// The position in this string is the digit value: '1' is 0 and 'z' is 57. EncodeInto indexes it
// directly and digitMap is built from it, so both directions depend on this one order.
const char* const pszBase58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Digit value of each byte, -1 outside the alphabet.
struct CBase58DigitMap
{
    // Explicitly signed, because plain char may be unsigned and could then never hold the -1
    // marker.
    signed char map[256];
    CBase58DigitMap()
    {
        // memset writes the byte 0xff everywhere, which reads back as -1 in a signed char.
        std::memset(map, -1, sizeof(map));
        for (int i = 0; i < 58; i++)
            map[static_cast<unsigned char>(pszBase58[i])] = static_cast<signed char>(i);
    }
};
const CBase58DigitMap digitMap;

typedef std::vector<unsigned char, secure_allocator<unsigned char>> secure_bytes;

// digits = digits * nFrom + nValue, the digits in base nTo, most significant
// first. Only the last nUsed digits can be non-zero; it grows as needed.
template <typename Digits>
void MultiplyAdd(Digits& digits, size_t& nUsed, unsigned int nValue, unsigned int nFrom, unsigned int nTo)
{
    // Starting the carry at nValue does the addition in the same pass as the multiplication.
    // Example for the bytes 01 00 into base 58: the first leaves the digit 1; the second gives 256
    // * 1 = 256, so 256 % 58 = 24 is stored and the carry 4 becomes a new digit. The digits 4, 24
    // are the text "5R".
    unsigned int carry = nValue;
    size_t i = 0;
    // Both conditions are needed: a zero carry must not stop the pass while higher used digits are
    // still unmultiplied, and a carry past nUsed must open new digits.
    for (auto it = digits.rbegin(); (carry != 0 || i < nUsed) && it != digits.rend(); ++it, ++i) {
        // With bases 256 and 58 this sum is at most 256 * 57 + 255 = 14847, and 58 * 255 + 57
        // gives the same in the other direction, so unsigned int cannot overflow.
        carry += nFrom * (*it);
        *it = static_cast<unsigned char>(carry % nTo);
        carry /= nTo;
    }
    // The buffers are sized so that the number always fits.
    KLQ_CHECK(carry == 0);
    nUsed = i;
}

template <typename Digits, typename Text>
void EncodeInto(const unsigned char* pbegin, const unsigned char* pend, Text& str)
{
    // Leading zero bytes add nothing to the number and would be lost in the conversion, so they
    // are counted here and written as '1' characters later.
    size_t nZeroes = 0;
    while (pbegin != pend && *pbegin == 0) {
        pbegin++;
        nZeroes++;
    }
    // log(256) / log(58) is below 1.38.
    const size_t nSize = static_cast<size_t>(pend - pbegin) * 138 / 100 + 1;
    // The + 1 makes up for the integer division: 25 bytes give 25 * 138 / 100 = 34, hence 35
    // digits.
    Digits b58(nSize, 0);
    size_t nUsed = 0; // digits at the end of the buffer that can be non-zero
    for (; pbegin != pend; ++pbegin)
        MultiplyAdd(b58, nUsed, *pbegin, 256, 58);
    // Everything before the last nUsed digits is still zero. For empty or all-zero input nUsed
    // stays 0, the iterator starts at the end and only the '1' characters come out.
    auto it = b58.begin() + (nSize - nUsed);
    while (it != b58.end() && *it == 0)
        ++it;
    // Reserving the exact length keeps push_back from reallocating, so no partial copies of the
    // text are left behind while it grows.
    str.reserve(nZeroes + static_cast<size_t>(b58.end() - it));
    for (size_t i = 0; i < nZeroes; i++)
        str.push_back('1');
    for (; it != b58.end(); ++it)
        str.push_back(pszBase58[*it]);
}

// Works in its own buffer and assigns vchRet only after the whole text has been accepted, which is
// how a refused text leaves the caller's vector as it was.
template <typename Bytes, typename Out> bool DecodeInto(const char* psz, Out& vchRet)
{
    while (*psz && IsSpaceClassic(*psz))
        psz++;
    size_t nZeroes = 0;
    while (*psz == '1') {
        nZeroes++;
        psz++;
    }
    // The run is measured before any conversion, both to bound the quadratic work and to size the
    // buffer once.
    size_t nDigits = 0;
    while (psz[nDigits] && !IsSpaceClassic(psz[nDigits]))
        nDigits++;
    if (nDigits > MAX_BASE58_DIGITS)
        return false;
    // log(58) / log(256) is below 0.733.
    const size_t nSize = nDigits * 733 / 1000 + 1;
    // For 34 digits this is 34 * 733 / 1000 + 1 = 25 bytes.
    Bytes b256(nSize, 0);
    size_t nUsed = 0;
    while (*psz && !IsSpaceClassic(*psz)) {
        // The cast matters: where char is signed, a byte above 127 would otherwise be a negative
        // index.
        const int nDigit = digitMap.map[static_cast<unsigned char>(*psz)];
        if (nDigit < 0)
            return false;
        MultiplyAdd(b256, nUsed, static_cast<unsigned int>(nDigit), 58, 256);
        psz++;
    }
    while (IsSpaceClassic(*psz))
        psz++;
    // Anything but the terminator here means digits resumed after white space: in "2 3" the
    // conversion stops at the space and this test then meets the '3'.
    if (*psz != 0)
        return false;
    auto it = b256.begin() + (nSize - nUsed);
    while (it != b256.end() && *it == 0)
        ++it;
    // assign drops the old content and puts back one zero byte for each leading '1'; the
    // significant bytes follow.
    vchRet.assign(nZeroes, 0x00);
    vchRet.insert(vchRet.end(), it, b256.end());
    return true;
}

template <typename Bytes> void AppendChecksum(Bytes& vch)
{
    // Hashed before the insertion below, so the checksum covers only the data.
    uint256 hash = DoubleSha256(vch.begin(), vch.end());
    vch.insert(vch.end(), hash.begin(), hash.begin() + 4);
    // The hash is derived from bytes that may be secret, so it is wiped as well.
    OPENSSL_cleanse(hash.begin(), hash.size());
}

// Checks and removes the 4-byte checksum; empties vch on failure.
template <typename Bytes> bool StripChecksum(Bytes& vch)
{
    // Without this test end() - 4 would lie before the start of the buffer. Exactly 4 bytes pass
    // it and are compared with the hash of no data.
    if (vch.size() < 4) {
        vch.clear();
        return false;
    }
    uint256 hash = DoubleSha256(vch.begin(), vch.end() - 4);
    const bool fMatch = std::memcmp(hash.begin(), &vch[vch.size() - 4], 4) == 0;
    OPENSSL_cleanse(hash.begin(), hash.size());
    if (!fMatch) {
        vch.clear();
        return false;
    }
    vch.resize(vch.size() - 4);
    return true;
}

// The text forms go on through c_str(), which would end at the first NUL and silently ignore
// whatever follows it.
bool HasEmbeddedNul(const std::string& str)
{
    return str.find('\0') != std::string::npos;
}

} // namespace

std::string EncodeBase58(const unsigned char* pbegin, const unsigned char* pend)
{
    std::string str;
    EncodeInto<std::vector<unsigned char>>(pbegin, pend, str);
    return str;
}

std::string EncodeBase58(const std::vector<unsigned char>& vch)
{
    return EncodeBase58(vch.data(), vch.data() + vch.size());
}

bool DecodeBase58(const char* psz, std::vector<unsigned char>& vchRet)
{
    return DecodeInto<std::vector<unsigned char>>(psz, vchRet);
}

bool DecodeBase58(const std::string& str, std::vector<unsigned char>& vchRet)
{
    if (HasEmbeddedNul(str))
        return false;
    return DecodeBase58(str.c_str(), vchRet);
}

std::string DecodeBase58ToHex(const char* psz)
{
    // Used for encrypted keys: the bytes stay in wiped memory.
    secure_bytes vch;
    if (!DecodeInto<secure_bytes>(psz, vch))
        return std::string();
    return BytesToHex(vch.begin(), vch.end());
}

std::string EncodeBase58WithChecksum(const std::vector<unsigned char>& vchIn)
{
    // A copy, since the checksum is appended in place and the input is const.
    std::vector<unsigned char> vch(vchIn);
    AppendChecksum(vch);
    return EncodeBase58(vch);
}

bool DecodeBase58WithChecksum(const char* psz, std::vector<unsigned char>& vchRet)
{
    if (!DecodeBase58(psz, vchRet)) {
        // DecodeBase58 leaves vchRet alone on failure, so it has to be emptied here.
        vchRet.clear();
        return false;
    }
    return StripChecksum(vchRet);
}

bool DecodeBase58WithChecksum(const std::string& str, std::vector<unsigned char>& vchRet)
{
    if (HasEmbeddedNul(str)) {
        vchRet.clear();
        return false;
    }
    return DecodeBase58WithChecksum(str.c_str(), vchRet);
}

// Copies nSize bytes from pdata. The source must not lie inside this object's own vchData, which
// assign overwrites.
void CBase58Payload::SetPrefixAndPayload(const std::vector<unsigned char>& vchPrefixIn, const void* pdata, size_t nSize)
{
    vchPrefix = vchPrefixIn;
    const unsigned char* p = static_cast<const unsigned char*>(pdata);
    vchData.assign(p, p + nSize);
}

void CBase58Payload::SetPrefixAndPayload(const std::vector<unsigned char>& vchPrefixIn, const unsigned char* pbegin,
                                         const unsigned char* pend)
{
    SetPrefixAndPayload(vchPrefixIn, pbegin, static_cast<size_t>(pend - pbegin));
}

bool CBase58Payload::SetString(const char* psz, unsigned int nPrefixBytes)
{
    // The decoded bytes may be a secret: they never leave locked memory.
    secure_bytes vchTemp;
    // The order counts: StripChecksum shortens vchTemp before its size is compared with
    // nPrefixBytes. With 25 decoded bytes 21 remain, which the default of one prefix byte splits
    // into 1 and 20.
    const bool fOk = DecodeInto<secure_bytes>(psz, vchTemp) && StripChecksum(vchTemp) && vchTemp.size() >= nPrefixBytes;
    if (!fOk) {
        vchPrefix.clear();
        vchData.clear();
        return false;
    }
    vchPrefix.assign(vchTemp.begin(), vchTemp.begin() + nPrefixBytes);
    vchData.assign(vchTemp.begin() + nPrefixBytes, vchTemp.end());
    return true;
}

bool CBase58Payload::SetString(const std::string& str)
{
    // The other overload is not reached in this case, so both fields are emptied here.
    if (HasEmbeddedNul(str)) {
        vchPrefix.clear();
        vchData.clear();
        return false;
    }
    return SetString(str.c_str());
}

// Not virtual and built in ordinary vectors; CGorvaneSecret declares its own ToString over secure
// buffers, and the static type of the object decides which one runs.
std::string CBase58Payload::ToString() const
{
    std::vector<unsigned char> vch(vchPrefix);
    vch.insert(vch.end(), vchData.begin(), vchData.end());
    return EncodeBase58WithChecksum(vch);
}

int CBase58Payload::CompareTo(const CBase58Payload& b58) const
{
    if (vchPrefix < b58.vchPrefix)
        return -1;
    if (b58.vchPrefix < vchPrefix)
        return 1;
    if (std::lexicographical_compare(vchData.begin(), vchData.end(), b58.vchData.begin(), b58.vchData.end()))
        return -1;
    if (std::lexicographical_compare(b58.vchData.begin(), b58.vchData.end(), vchData.begin(), vchData.end()))
        return 1;
    return 0;
}

bool CGorvaneAddress::Set(const CKeyID& id)
{
    // The prefix comes from the currently selected network, so the same id gives different text
    // when the networks' prefixes differ.
    SetPrefixAndPayload(Params().Base58Prefix(CChainParams::PUBKEY_ADDRESS), id.begin(), id.end());
    return true;
}

bool CGorvaneAddress::Set(const CScriptID& id)
{
    SetPrefixAndPayload(Params().Base58Prefix(CChainParams::SCRIPT_ADDRESS), id.begin(), id.end());
    return true;
}

bool CGorvaneAddress::Set(const CTxDestination& dest)
{
    if (const CKeyID* keyID = std::get_if<CKeyID>(&dest))
        return Set(*keyID);
    if (const CScriptID* scriptID = std::get_if<CScriptID>(&dest))
        return Set(*scriptID);
    return false;
}

bool CGorvaneAddress::IsValid() const
{
    return IsValid(Params());
}

bool CGorvaneAddress::IsValid(const CChainParams& params) const
{
    const bool fCorrectSize = vchData.size() == 20;
    const bool fKnownPrefix = vchPrefix == params.Base58Prefix(CChainParams::PUBKEY_ADDRESS) ||
                              vchPrefix == params.Base58Prefix(CChainParams::SCRIPT_ADDRESS);
    return fCorrectSize && fKnownPrefix;
}

CTxDestination CGorvaneAddress::Get() const
{
    // The validity test also guarantees the 20 bytes that memcpy reads below.
    if (!IsValid())
        return CNoDestination();
    uint160 id;
    std::memcpy(id.begin(), vchData.data(), 20);
    if (vchPrefix == Params().Base58Prefix(CChainParams::PUBKEY_ADDRESS))
        return CKeyID(id);
    if (vchPrefix == Params().Base58Prefix(CChainParams::SCRIPT_ADDRESS))
        return CScriptID(id);
    return CNoDestination();
}

bool CGorvaneAddress::GetKeyID(CKeyID& keyID) const
{
    // IsValid accepts script addresses too, so the prefix is tested again; keyID is written only
    // on success.
    if (!IsValid() || vchPrefix != Params().Base58Prefix(CChainParams::PUBKEY_ADDRESS))
        return false;
    uint160 id;
    std::memcpy(id.begin(), vchData.data(), 20);
    keyID = CKeyID(id);
    return true;
}

bool CGorvaneAddress::IsScriptAddress() const
{
    return IsValid() && vchPrefix == Params().Base58Prefix(CChainParams::SCRIPT_ADDRESS);
}

void CGorvaneSecret::SetKey(const CKey& key)
{
    KLQ_CHECK(key.IsValid());
    SetPrefixAndPayload(Params().Base58Prefix(CChainParams::SECRET_KEY), key.begin(), key.end());
    // The marker makes the payload 33 bytes; GetKey and IsValid both look for it at index 32.
    if (key.IsCompressed())
        vchData.push_back(1);
}

CKey CGorvaneSecret::GetKey() const
{
    KLQ_CHECK(vchData.size() >= 32);
    CKey ret;
    // The size is tested first, so index 32 is read only when that byte exists.
    ret.Set(vchData.begin(), vchData.begin() + 32, vchData.size() > 32 && vchData[32] == 1);
    return ret;
}

bool CGorvaneSecret::IsValid() const
{
    const bool fExpectedFormat = vchData.size() == 32 || (vchData.size() == 33 && vchData[32] == 1);
    const bool fCorrectPrefix = vchPrefix == Params().Base58Prefix(CChainParams::SECRET_KEY);
    return fExpectedFormat && fCorrectPrefix;
}

bool CGorvaneSecret::SetString(const char* pszSecret)
{
    // A text that decodes but is not a key returns false with its parsed bytes still held; only a
    // failed decode empties the fields.
    return CBase58Payload::SetString(pszSecret) && IsValid();
}

bool CGorvaneSecret::SetString(const std::string& strSecret)
{
    return CBase58Payload::SetString(strSecret) && IsValid();
}

SecureString CGorvaneSecret::ToString() const
{
    // Prefix, payload, checksum and digits all go through secure buffers here, which is why the
    // base class version is not reused.
    secure_bytes vch(vchPrefix.begin(), vchPrefix.end());
    vch.insert(vch.end(), vchData.begin(), vchData.end());
    AppendChecksum(vch);
    SecureString str;
    EncodeInto<secure_bytes>(vch.data(), vch.data() + vch.size(), str);
    return str;
}
