// Script and amount compression for stored outputs.
#include "consensus/compressor.h"

#include <algorithm>

// Shortens common output scripts to a type byte and a 20- or 32-byte payload, and packs amounts so
// that round values become small numbers. Compress tries the three matchers in turn, and
// Decompress rebuilds the full script from type and payload. The two must change together, as must
// PackAmount and UnpackAmount, or data already stored would no longer read back the same.
bool CScriptCompressor::MatchKeyHash(const CScript& script, uint160& hash)
{
    // Each fixed byte has to match, since only the hash is kept and Decompress restores the rest
    // from constants.
    if (script.size() == 25 && script[0] == OP_DUP && script[1] == OP_HASH160 && script[2] == 20 &&
        script[23] == OP_EQUALVERIFY && script[24] == OP_CHECKSIG) {
        std::copy(script.begin() + 3, script.begin() + 23, hash.begin());
        return true;
    }
    return false;
}

bool CScriptCompressor::MatchScriptHash(const CScript& script, uint160& hash)
{
    if (script.size() == 23 && script[0] == OP_HASH160 && script[1] == 20 && script[22] == OP_EQUAL) {
        std::copy(script.begin() + 2, script.begin() + 22, hash.begin());
        return true;
    }
    return false;
}

bool CScriptCompressor::MatchPubKey(const CScript& script, CPubKey& pubkey)
{
    // No curve test is needed here: prefix and X are stored as they are, and Decompress copies
    // them back without computing Y.
    if (script.size() == 35 && script[0] == 33 && script[34] == OP_CHECKSIG && (script[1] == 0x02 || script[1] == 0x03)) {
        pubkey.Set(script.begin() + 1, script.begin() + 34);
        return true;
    }
    if (script.size() == 67 && script[0] == 65 && script[66] == OP_CHECKSIG && script[1] == 0x04) {
        pubkey.Set(script.begin() + 1, script.begin() + 66);
        // An uncompressed key off the curve could not be rebuilt from its X.
        return pubkey.IsValidOnCurve();
    }
    return false;
}

bool CScriptCompressor::Compress(const CScript& script, std::vector<unsigned char>& out)
{
    uint160 hash;
    if (MatchKeyHash(script, hash)) {
        out.resize(21);
        out[0] = 0x00;
        std::copy(hash.begin(), hash.end(), out.begin() + 1);
        return true;
    }
    if (MatchScriptHash(script, hash)) {
        out.resize(21);
        out[0] = 0x01;
        std::copy(hash.begin(), hash.end(), out.begin() + 1);
        return true;
    }
    CPubKey pubkey;
    if (MatchPubKey(script, pubkey)) {
        out.resize(33);
        std::copy(pubkey.begin() + 1, pubkey.begin() + 33, out.begin() + 1);
        if (pubkey[0] == 0x02 || pubkey[0] == 0x03) {
            out[0] = pubkey[0];
        } else {
            // Uncompressed: the parity of Y picks type 4 or 5.
            out[0] = 0x04 | (pubkey[64] & 0x01);
        }
        return true;
    }
    return false;
}

unsigned int CScriptCompressor::SpecialPayloadSize(unsigned int nType)
{
    if (nType == 0 || nType == 1) return 20;
    if (nType >= 2 && nType <= 5) return 32;
    return 0;
}

bool CScriptCompressor::Decompress(unsigned int nType, const std::vector<unsigned char>& in, CScript& script)
{
    // The size test comes first because the copies below read 20 or 32 bytes without looking at
    // the length again.
    if (nType > 5 || in.size() < SpecialPayloadSize(nType)) return false;
    switch (nType) {
    case 0x00:
        script.resize(25);
        script[0] = OP_DUP;
        script[1] = OP_HASH160;
        script[2] = 20;
        std::copy(in.begin(), in.begin() + 20, script.begin() + 3);
        script[23] = OP_EQUALVERIFY;
        script[24] = OP_CHECKSIG;
        return true;
    case 0x01:
        script.resize(23);
        script[0] = OP_HASH160;
        script[1] = 20;
        std::copy(in.begin(), in.begin() + 20, script.begin() + 2);
        script[22] = OP_EQUAL;
        return true;
    case 0x02:
    case 0x03:
        script.resize(35);
        script[0] = 33;
        script[1] = static_cast<unsigned char>(nType);
        std::copy(in.begin(), in.begin() + 32, script.begin() + 2);
        script[34] = OP_CHECKSIG;
        return true;
    default: {
        unsigned char vch[33];
        // Only types 4 and 5 get here. Subtracting 2 gives the compressed-key prefix 0x02 or 0x03,
        // whose parity lets the full key be recovered from X.
        vch[0] = static_cast<unsigned char>(nType - 2);
        std::copy(in.begin(), in.begin() + 32, vch + 1);
        CPubKey pubkey(vch, vch + 33);
        if (!pubkey.Decompress()) return false;
        script.resize(67);
        script[0] = 65;
        std::copy(pubkey.begin(), pubkey.end(), script.begin() + 1);
        script[66] = OP_CHECKSIG;
        return true;
    }
    }
}

uint64_t CScriptCompressor::GetSerializeSize(int, int) const
{
    std::vector<unsigned char> compr;
    if (Compress(script, compr)) return compr.size();
    // The length is shifted up by nSpecialScripts, which leaves the lowest values of this prefix
    // to the special types.
    return GetSizeOfVarInteger<uint32_t>(static_cast<uint32_t>(script.size() + nSpecialScripts)) + script.size();
}

// Amounts usually end in decimal zeros: the count of those (at most 9) goes
// into the lowest decimal digit of the packed value, and for fewer than nine
// the last non-zero digit is folded in without its zero case.
uint64_t PackAmount(uint64_t n)
{
    // Zero needs its own code: the loop below would strip nine zeros from it and n - 1 would then
    // wrap around. Other amounts give at least 1.
    if (n == 0) return 0;
    int e = 0;
    while (((n % 10) == 0) && e < 9) {
        n /= 10;
        e++;
    }
    if (e < 9) {
        // The loop stopped at a non-zero digit, so d is 1 to 9 and d - 1 fits in base 9. For 1230,
        // e is 1, d is 3 and n becomes 12, giving 1 + (12 * 9 + 2) * 10 + 1 = 1102.
        const int d = static_cast<int>(n % 10);
        n /= 10;
        return 1 + (n * 9 + d - 1) * 10 + e;
    }
    // With nine zeros removed the last digit may be zero, so n is kept whole: 25000000000 leaves
    // 25 and packs to 1 + 24 * 10 + 9 = 250.
    return 1 + (n - 1) * 10 + 9;
}

uint64_t UnpackAmount(uint64_t x)
{
    if (x == 0) return 0;
    x--;
    int e = static_cast<int>(x % 10);
    x /= 10;
    uint64_t n = 0;
    if (e < 9) {
        // Undoes the folding: 1102 less one is 1101, so e is 1 and x is 110; 110 % 9 + 1 gives
        // digit 3, 110 / 9 gives 12, and 123 with one zero is 1230.
        const int d = static_cast<int>(x % 9) + 1;
        x /= 9;
        n = x * 10 + d;
    } else {
        n = x + 1;
    }
    while (e) {
        n *= 10;
        e--;
    }
    return n;
}
