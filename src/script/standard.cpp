// Template matching of output scripts, standardness and destinations.
#include "script/standard.h"

#include "util/hash.h"
#include "util/util.h"

#include <map>

// Classifies output scripts and converts between scripts and destinations. Solver names the kind
// of a script and extracts its variable parts as byte strings; the standardness check and both
// destination lookups call it first and then read those solutions by position. For multisig the
// order is m, the keys, n. BuildMultisigScript and ScriptForDestination go the other way, from
// keys or ids to a script. This limit is a mutable global that IsStandardOutputScript reads
// without a lock.
unsigned int nMaxNullDataBytes = DEFAULT_MAX_NULLDATA_BYTES;

// Hashes the serialized bytes, so the same program with a different push encoding gets another id.
CScriptID::CScriptID(const CScript& in) : uint160(Hash160(in.begin(), in.end())) {}

namespace {

// Iteration follows the numeric order of the type, not the order of insertion, and one type may
// own several templates.
typedef std::multimap<OutputScriptType, CScript> TemplateTable;

// Built on first use; the initialisation of a local static is thread-safe.
const TemplateTable& Templates()
{
    static const TemplateTable table = [] {
        TemplateTable t;
        t.insert(std::make_pair(OUTPUT_PUBKEY, CScript() << OP_TPL_PUBKEY << OP_CHECKSIG));
        t.insert(std::make_pair(OUTPUT_PUBKEYHASH, CScript() << OP_DUP << OP_HASH160 << OP_TPL_PUBKEYHASH
                                                             << OP_EQUALVERIFY << OP_CHECKSIG));
        t.insert(std::make_pair(OUTPUT_MULTISIG, CScript() << OP_TPL_SMALLINTEGER << OP_TPL_PUBKEYS
                                                           << OP_TPL_SMALLINTEGER << OP_CHECKMULTISIG));
        return t;
    }();
    return table;
}

// Only a size test: 33 is a compressed and 65 an uncompressed key, but 40 bytes pass too. Code
// that needs a real key must still ask CPubKey::IsValid.
bool IsPubKeySize(size_t n)
{
    return n >= 33 && n <= 65;
}

// Walks script and template in step; true when both end together.
bool MatchTemplate(const CScript& script, const CScript& tpl, ScriptSolutions& vSolutions)
{
    CScript::const_iterator pc1 = script.begin(), pc2 = tpl.begin();
    opcodetype opcode1, opcode2;
    std::vector<unsigned char> vch1, vch2;
    while (true) {
        if (pc1 == script.end() && pc2 == tpl.end())
            return true;
        if (!script.ReadOp(pc1, opcode1, vch1))
            return false;
        if (!tpl.ReadOp(pc2, opcode2, vch2))
            return false;

        // Takes a run of zero or more keys. The loop stops with the first operation that is not
        // key-sized already read into opcode1, so the template has to advance as well for the two
        // to be compared below.
        if (opcode2 == OP_TPL_PUBKEYS) {
            while (IsPubKeySize(vch1.size())) {
                vSolutions.push_back(vch1);
                if (!script.ReadOp(pc1, opcode1, vch1))
                    break;
            }
            if (!tpl.ReadOp(pc2, opcode2, vch2))
                return false;
        }

        if (opcode2 == OP_TPL_PUBKEY) {
            if (!IsPubKeySize(vch1.size()))
                return false;
            vSolutions.push_back(vch1);
        } else if (opcode2 == OP_TPL_PUBKEYHASH) {
            if (vch1.size() != 20)
                return false;
            vSolutions.push_back(vch1);
        } else if (opcode2 == OP_TPL_SMALLINTEGER) {
            // The range test comes before decoding. The number is stored as one byte even when it
            // is zero, so callers can read element [0] of it.
            if (opcode1 != OP_0 && (opcode1 < OP_1 || opcode1 > OP_16))
                return false;
            vSolutions.push_back(
                std::vector<unsigned char>(1, static_cast<unsigned char>(CScript::DecodeOP_N(opcode1))));
        } else if (opcode1 != opcode2 || vch1 != vch2) {
            return false;
        }
    }
}

} // namespace

const char* GetOutputScriptTypeName(OutputScriptType t)
{
    switch (t) {
    case OUTPUT_NONSTANDARD:
        return "nonstandard";
    case OUTPUT_PUBKEY:
        return "pubkey";
    case OUTPUT_PUBKEYHASH:
        return "pubkeyhash";
    case OUTPUT_SCRIPTHASH:
        return "scripthash";
    case OUTPUT_MULTISIG:
        return "multisig";
    case OUTPUT_NULLDATA:
        return "nulldata";
    }
    // Reached only by a value outside the enum. With no default label, a compiler can warn about
    // an enumerator that lacks a name.
    return nullptr;
}

bool Solver(const CScript& scriptPubKey, OutputScriptType& typeRet, ScriptSolutions& vSolutionsRet)
{
    const TemplateTable& templates = Templates();

    if (scriptPubKey.IsScriptHashOutput()) {
        // Bytes 0 and 1 are OP_HASH160 and the push length; the 20 bytes of the hash follow at 2
        // to 21.
        typeRet = OUTPUT_SCRIPTHASH;
        vSolutionsRet.assign(1, std::vector<unsigned char>(scriptPubKey.begin() + 2, scriptPubKey.begin() + 22));
        return true;
    }

    // The size limit of null data is a relay rule, applied elsewhere.
    if (scriptPubKey.size() >= 1 && scriptPubKey[0] == OP_RETURN && scriptPubKey.IsPushOnly(scriptPubKey.begin() + 1)) {
        typeRet = OUTPUT_NULLDATA;
        vSolutionsRet.clear();
        return true;
    }

    for (const auto& entry : templates) {
        // A failed match can leave partial results: a key followed by something other than
        // OP_CHECKSIG has already been pushed.
        vSolutionsRet.clear();
        if (!MatchTemplate(scriptPubKey, entry.second, vSolutionsRet))
            continue;
        typeRet = entry.first;
        // The template does not tie the numbers to the keys. For 2 A B C 3 there are five
        // solutions, and 5 - 2 equals n = 3. On a mismatch the type and solutions stay set, which
        // CombineSignatures uses.
        if (typeRet == OUTPUT_MULTISIG) {
            const unsigned int m = vSolutionsRet.front()[0];
            const unsigned int n = vSolutionsRet.back()[0];
            if (m < 1 || n < 1 || m > n || vSolutionsRet.size() - 2 != n)
                return false;
        }
        return true;
    }

    vSolutionsRet.clear();
    typeRet = OUTPUT_NONSTANDARD;
    return false;
}

int ExpectedScriptSigArgs(OutputScriptType t, const ScriptSolutions& vSolutions)
{
    switch (t) {
    case OUTPUT_PUBKEY:
        return 1;
    case OUTPUT_PUBKEYHASH:
        return 2;
    case OUTPUT_SCRIPTHASH:
        // The redeem script's own arguments are not counted.
        return 1;
    case OUTPUT_MULTISIG:
        if (vSolutions.empty() || vSolutions.front().empty())
            return -1;
        // One item more than m, for the extra one OP_CHECKMULTISIG consumes: 2-of-3 gives 3.
        return vSolutions.front()[0] + 1;
    case OUTPUT_NONSTANDARD:
    case OUTPUT_NULLDATA:
        break;
    }
    return -1;
}

bool IsStandardOutputScript(const CScript& scriptPubKey, OutputScriptType& whichType)
{
    ScriptSolutions vSolutions;
    if (!Solver(scriptPubKey, whichType, vSolutions))
        return false;

    if (whichType == OUTPUT_MULTISIG) {
        const unsigned int m = vSolutions.front()[0];
        const unsigned int n = vSolutions.back()[0];
        // Narrower than Solver: 3-of-4 is solved but refused here, with whichType still reporting
        // multisig.
        if (n < 1 || n > 3)
            return false;
        if (m < 1 || m > n)
            return false;
    } else if (whichType == OUTPUT_NULLDATA) {
        if (!GetOptionBool("-datacarrier", true))
            return false;
        // Measures the whole script, including OP_RETURN and the push opcodes, not just the data
        // carried.
        if (scriptPubKey.size() > nMaxNullDataBytes)
            return false;
    }
    return whichType != OUTPUT_NONSTANDARD;
}

CScript BuildMultisigScript(int nRequired, const std::vector<CPubKey>& keys)
{
    CScript script;
    // Solver recognises the result only if 1 <= nRequired <= number of keys <= 16.
    script << CScript::EncodeOP_N(nRequired);
    for (const CPubKey& key : keys)
        script << std::vector<unsigned char>(key.begin(), key.end());
    script << CScript::EncodeOP_N(static_cast<int>(keys.size())) << OP_CHECKMULTISIG;
    return script;
}

CScript ScriptForDestination(const CTxDestination& dest)
{
    CScript script;
    if (const CKeyID* keyID = std::get_if<CKeyID>(&dest)) {
        script << OP_DUP << OP_HASH160 << std::vector<unsigned char>(keyID->begin(), keyID->end()) << OP_EQUALVERIFY
               << OP_CHECKSIG;
    } else if (const CScriptID* scriptID = std::get_if<CScriptID>(&dest)) {
        script << OP_HASH160 << std::vector<unsigned char>(scriptID->begin(), scriptID->end()) << OP_EQUAL;
    }
    // Still empty if the destination holds neither kind of id.
    return script;
}

bool DestinationFromScript(const CScript& scriptPubKey, CTxDestination& addressRet)
{
    OutputScriptType whichType;
    ScriptSolutions vSolutions;
    if (!Solver(scriptPubKey, whichType, vSolutions))
        return false;

    if (whichType == OUTPUT_PUBKEY) {
        const CPubKey pubKey(vSolutions[0]);
        // Solver checked only the size of the key. A valid one is reported by its id, so passing
        // the result to ScriptForDestination gives a pubkeyhash script, not the original pubkey
        // form.
        if (!pubKey.IsValid())
            return false;
        addressRet = pubKey.GetID();
        return true;
    } else if (whichType == OUTPUT_PUBKEYHASH) {
        addressRet = CKeyID(uint160(vSolutions[0]));
        return true;
    } else if (whichType == OUTPUT_SCRIPTHASH) {
        addressRet = CScriptID(uint160(vSolutions[0]));
        return true;
    }
    // Multisig and null data have no single destination; addressRet is left as it was.
    return false;
}

bool DestinationsFromScript(const CScript& scriptPubKey, OutputScriptType& typeRet,
                            std::vector<CTxDestination>& addressRet, int& nRequiredRet)
{
    addressRet.clear();
    typeRet = OUTPUT_NONSTANDARD;
    ScriptSolutions vSolutions;
    if (!Solver(scriptPubKey, typeRet, vSolutions))
        return false;
    if (typeRet == OUTPUT_NULLDATA)
        return false;

    if (typeRet == OUTPUT_MULTISIG) {
        nRequiredRet = vSolutions.front()[0];
        for (size_t i = 1; i + 1 < vSolutions.size(); i++) {
            const CPubKey pubKey(vSolutions[i]);
            // Skipped keys do not lower nRequiredRet: 2-of-3 with one invalid key reports 2
            // required and two addresses.
            if (!pubKey.IsValid())
                continue;
            addressRet.push_back(pubKey.GetID());
        }
        return !addressRet.empty();
    }

    nRequiredRet = 1;
    CTxDestination address;
    if (!DestinationFromScript(scriptPubKey, address))
        return false;
    addressRet.push_back(address);
    return true;
}
