// Compact stored form of outputs: amounts packed by their trailing decimal
// zeros, and the pay-to-key-hash, pay-to-script-hash and pay-to-public-key
// scripts replaced by a type byte and their payload. Used by coins records
// and undo data; never sent to peers or hashed.
#ifndef KLQ_COMPRESSOR_H
#define KLQ_COMPRESSOR_H

#include "consensus/transaction.h"
#include "script/pubkey.h"
#include "script/script.h"
#include "util/serialize.h"
#include "util/uint256.h"

#include <cstdint>
#include <vector>

uint64_t PackAmount(uint64_t n);
uint64_t UnpackAmount(uint64_t x);

// Reads and writes a script in compressed form: a special type byte (0-5)
// and its payload, or VarLenInt(length + 6) and the bytes.
class CScriptCompressor
{
private:
    // Special types 0-5; a stored first value of 6 or more is a plain script.
    static const unsigned int nSpecialScripts = 6;

    CScript& script;

public:
    explicit CScriptCompressor(CScript& scriptIn) : script(scriptIn) {}

    static bool MatchKeyHash(const CScript& script, uint160& hash);
    static bool MatchScriptHash(const CScript& script, uint160& hash);
    static bool MatchPubKey(const CScript& script, CPubKey& pubkey);

    // The special form of script (21 or 33 bytes), or false.
    static bool Compress(const CScript& script, std::vector<unsigned char>& out);
    // The script a special type and payload stand for, or false.
    static bool Decompress(unsigned int nType, const std::vector<unsigned char>& in, CScript& script);
    static unsigned int SpecialPayloadSize(unsigned int nType);

    uint64_t GetSerializeSize(int nSerType, int nSerVersion) const;

    template <typename Stream>
    void Serialize(Stream& s, int nSerType, int nSerVersion) const
    {
        std::vector<unsigned char> compr;
        if (Compress(script, compr)) {
            // The type byte doubles as the VarLenInt of a value below 6.
            s.write(reinterpret_cast<const char*>(compr.data()), compr.size());
            return;
        }
        WriteVarInteger<Stream, uint32_t>(s, static_cast<uint32_t>(script.size() + nSpecialScripts));
        if (!script.empty()) s.write(reinterpret_cast<const char*>(script.data()), script.size());
    }

    template <typename Stream>
    void Unserialize(Stream& s, int nSerType, int nSerVersion)
    {
        const uint32_t nSize = ReadVarInteger<Stream, uint32_t>(s);
        script.clear();
        if (nSize < nSpecialScripts) {
            std::vector<unsigned char> vch(SpecialPayloadSize(static_cast<unsigned int>(nSize)));
            if (!vch.empty()) s.read(reinterpret_cast<char*>(vch.data()), vch.size());
            // A payload that does not decompress leaves the script empty.
            if (!Decompress(static_cast<unsigned int>(nSize), vch, script)) script.clear();
            return;
        }
        // Grown in bounded steps, so a corrupt length fails at the end of
        // the data instead of allocating it up front.
        const size_t nBytes = nSize - nSpecialScripts;
        size_t nRead = 0;
        while (nRead < nBytes) {
            const size_t nChunk = std::min<size_t>(nBytes - nRead, MAX_VECTOR_ALLOCATE);
            script.resize(nRead + nChunk);
            s.read(reinterpret_cast<char*>(script.data() + nRead), nChunk);
            nRead += nChunk;
        }
    }
};

// A transaction version as the disk formats write it: the variable-length
// steps on the signed value, so a negative version is one byte holding its
// low seven bits (and reads back as that positive number).
template <typename Stream>
void WriteVersionVarInteger(Stream& s, int32_t nVersion)
{
    if (nVersion < 0) {
        const unsigned char ch = static_cast<unsigned char>(nVersion & 0x7f);
        s.write(reinterpret_cast<const char*>(&ch), 1);
        return;
    }
    WriteVarInteger<Stream, uint32_t>(s, static_cast<uint32_t>(nVersion));
}

inline unsigned int GetSizeOfVersionVarInteger(int32_t nVersion)
{
    return nVersion < 0 ? 1 : GetSizeOfVarInteger<uint32_t>(static_cast<uint32_t>(nVersion));
}

template <typename Stream>
int32_t ReadVersionVarInteger(Stream& s)
{
    return static_cast<int32_t>(ReadVarInteger<Stream, uint32_t>(s));
}

// An output in compressed form: VarLenInt of the packed amount, then the
// compressed script.
class CCompressedOutput
{
private:
    CTxOut& txout;

public:
    explicit CCompressedOutput(CTxOut& txoutIn) : txout(txoutIn) {}
    explicit CCompressedOutput(const CTxOut& txoutIn) : txout(const_cast<CTxOut&>(txoutIn)) {}

    uint64_t GetSerializeSize(int nSerType, int nSerVersion) const
    {
        return GetSizeOfVarInteger<uint64_t>(PackAmount(static_cast<uint64_t>(txout.nValue))) +
               CScriptCompressor(txout.scriptPubKey).GetSerializeSize(nSerType, nSerVersion);
    }

    template <typename Stream>
    void Serialize(Stream& s, int nSerType, int nSerVersion) const
    {
        WriteVarInteger<Stream, uint64_t>(s, PackAmount(static_cast<uint64_t>(txout.nValue)));
        CScriptCompressor(txout.scriptPubKey).Serialize(s, nSerType, nSerVersion);
    }

    template <typename Stream>
    void Unserialize(Stream& s, int nSerType, int nSerVersion)
    {
        const uint64_t nPacked = ReadVarInteger<Stream, uint64_t>(s);
        const uint64_t nValue = UnpackAmount(nPacked);
        // PackAmount gives back every amount it unpacks to unless the
        // unpacking overflowed: such a record was not written here, and its
        // value could not be written back.
        if (PackAmount(nValue) != nPacked) ThrowStreamFailure("CCompressedOutput: packed amount out of range");
        txout.nValue = static_cast<CAmount>(nValue);
        CScriptCompressor(txout.scriptPubKey).Unserialize(s, nSerType, nSerVersion);
    }
};

#endif // KLQ_COMPRESSOR_H
