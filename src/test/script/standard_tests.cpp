// Tests of the standard templates: what the solver recognises and extracts,
// relay standardness, multisig scripts, and destinations.
#include "script/standard.h"

#include "script/key.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Scripts are put together byte by byte, handed to the solver and the destination functions, and
// the results are compared with values written out by hand. Push encodes one data item, Script
// joins the encoded parts, and Filled makes key- or hash-sized data, so malformed scripts are as
// easy to write as good ones. The standardness checks also read two process-wide settings, the
// "-datacarrier" option and nMaxNullDataBytes. The fixture puts both back after each test, so the
// tests do not depend on their order.
typedef std::vector<unsigned char> Bytes;

// Lets CScript choose the length prefix, so the result is longer than the data: 20 bytes become
// 21, and 81 bytes become 83 because that length needs OP_PUSHDATA1 and a length byte.
Bytes Push(const Bytes& data)
{
    CScript s;
    s << data;
    return Bytes(s.begin(), s.end());
}

// Joins the parts raw and adds no prefixes. Data must go through Push first, or its bytes would be
// read as opcodes; the cut-push case relies on exactly that.
CScript Script(std::initializer_list<Bytes> parts)
{
    CScript s;
    for (const Bytes& p : parts)
        s.insert(s.end(), p.begin(), p.end());
    return s;
}

// The first byte is set apart because it is the header byte when the result is used as a public
// key. With n of 0 the vector stays empty and there is no v[0] to write.
Bytes Filled(size_t n, unsigned char first)
{
    Bytes v(n, 0x5A);
    if (n)
        v[0] = first;
    return v;
}

class StandardTest : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ends a test early, so changed settings do not reach the next test.
    void TearDown() override
    {
        mapOptions.erase("-datacarrier");
        nMaxNullDataBytes = DEFAULT_MAX_NULLDATA_BYTES;
    }
};

} // namespace

TEST_F(StandardTest, SolverAndStandardness)
{
    // The lengths matter here, since the solver cases tell keys apart from other data by push
    // size. key34 fits neither the 33-byte nor the 65-byte key form, yet it still passes as a
    // multisig key below.
    const Bytes key33 = Filled(33, 0x02), key65 = Filled(65, 0x04), key34 = Filled(34, 0x03);
    const Bytes hash20 = Filled(20, 0x11);
    const Bytes CHECKSIG{OP_CHECKSIG}, CHECKMULTISIG{OP_CHECKMULTISIG};
    const Bytes N1{OP_1}, N2{OP_2}, N3{OP_3}, N4{OP_4};
    // fSolved, type and fStandard are separate because they can disagree. A multisig with bad
    // counts is not solved but still reports OUTPUT_MULTISIG and its items, while 1-of-4 is solved
    // but not standard.
    struct Case
    {
        const char* pszName;
        CScript script;
        bool fSolved;
        OutputScriptType type;
        ScriptSolutions solutions;
        bool fStandard;
    };
    // The cases sit on both sides of each limit. Single keys of 33 and 65 bytes pass, 32 and 66
    // fail. An 80-byte null data push makes an 83-byte script (1 opcode, 2 prefix bytes, 80 data)
    // and is standard; 81 bytes make 84 and are not. In the cut push, 0x05 announces five bytes
    // but one follows. Multisig solutions hold m, the keys in script order, then n.
    const Case cases[] = {
        {"pubkey 33", Script({Push(key33), CHECKSIG}), true, OUTPUT_PUBKEY, {key33}, true},
        {"pubkey 65", Script({Push(key65), CHECKSIG}), true, OUTPUT_PUBKEY, {key65}, true},
        {"pubkey 32", Script({Push(Filled(32, 0x02)), CHECKSIG}), false, OUTPUT_NONSTANDARD, {}, false},
        {"pubkey 66", Script({Push(Filled(66, 0x04)), CHECKSIG}), false, OUTPUT_NONSTANDARD, {}, false},
        {"pubkeyhash",
         Script({{OP_DUP, OP_HASH160}, Push(hash20), {OP_EQUALVERIFY, OP_CHECKSIG}}),
         true,
         OUTPUT_PUBKEYHASH,
         {hash20},
         true},
        {"pubkeyhash of 19",
         Script({{OP_DUP, OP_HASH160}, Push(Filled(19, 1)), {OP_EQUALVERIFY, OP_CHECKSIG}}),
         false,
         OUTPUT_NONSTANDARD,
         {},
         false},
        {"pubkeyhash with a trailing op",
         Script({{OP_DUP, OP_HASH160}, Push(hash20), {OP_EQUALVERIFY, OP_CHECKSIG, OP_NOP}}),
         false,
         OUTPUT_NONSTANDARD,
         {},
         false},
        {"scripthash", Script({{OP_HASH160}, Push(hash20), {OP_EQUAL}}), true, OUTPUT_SCRIPTHASH, {hash20}, true},
        {"return", Script({{OP_RETURN}}), true, OUTPUT_NULLDATA, {}, true},
        {"return push", Script({{OP_RETURN}, Push({0xFF})}), true, OUTPUT_NULLDATA, {}, true},
        {"return 80 bytes", Script({{OP_RETURN}, Push(Filled(80, 0))}), true, OUTPUT_NULLDATA, {}, true},
        {"return 81 bytes", Script({{OP_RETURN}, Push(Filled(81, 0))}), true, OUTPUT_NULLDATA, {}, false},
        {"return nop", Script({{OP_RETURN, OP_NOP}}), false, OUTPUT_NONSTANDARD, {}, false},
        {"return cut push", Script({{OP_RETURN, 0x05, 0x01}}), false, OUTPUT_NONSTANDARD, {}, false},
        {"1-of-2",
         Script({N1, Push(key33), Push(key65), N2, CHECKMULTISIG}),
         true,
         OUTPUT_MULTISIG,
         {{1}, key33, key65, {2}},
         true},
        {"3-of-3",
         Script({N3, Push(key33), Push(key33), Push(key33), N3, CHECKMULTISIG}),
         true,
         OUTPUT_MULTISIG,
         {{3}, key33, key33, key33, {3}},
         true},
        {"1-of-4",
         Script({N1, Push(key33), Push(key33), Push(key33), Push(key33), N4, CHECKMULTISIG}),
         true,
         OUTPUT_MULTISIG,
         {{1}, key33, key33, key33, key33, {4}},
         false},
        {"34-byte keys",
         Script({N1, Push(key34), Push(key34), N2, CHECKMULTISIG}),
         true,
         OUTPUT_MULTISIG,
         {{1}, key34, key34, {2}},
         true},
        {"m above n", Script({N2, Push(key33), N1, CHECKMULTISIG}), false, OUTPUT_MULTISIG, {{2}, key33, {1}}, false},
        {"m zero", Script({{OP_0}, Push(key33), N1, CHECKMULTISIG}), false, OUTPUT_MULTISIG, {{0}, key33, {1}}, false},
        {"n not the key count",
         Script({N1, Push(key33), Push(key33), N3, CHECKMULTISIG}),
         false,
         OUTPUT_MULTISIG,
         {{1}, key33, key33, {3}},
         false},
        {"no keys", Script({N1, N1, CHECKMULTISIG}), false, OUTPUT_MULTISIG, {{1}, {1}}, false},
        {"multisig with a 20-byte push",
         Script({N1, Push(hash20), N1, CHECKMULTISIG}),
         false,
         OUTPUT_NONSTANDARD,
         {},
         false},
        {"empty", CScript(), false, OUTPUT_NONSTANDARD, {}, false},
    };
    for (const Case& c : cases) {
        // Both outputs start with leftover values, so a solver that returned early without
        // resetting them would fail the nonstandard cases, which expect OUTPUT_NONSTANDARD and an
        // empty list.
        OutputScriptType type = OUTPUT_NULLDATA;
        ScriptSolutions solutions{{0x99}};
        EXPECT_EQ(Solver(c.script, type, solutions), c.fSolved) << c.pszName;
        EXPECT_EQ(type, c.type) << c.pszName;
        EXPECT_EQ(solutions, c.solutions) << c.pszName;
        OutputScriptType typeStd;
        EXPECT_EQ(IsStandardOutputScript(c.script, typeStd), c.fStandard) << c.pszName;
    }

    // Null data obeys "-datacarrier" and the configured size limit.
    const CScript script84 = Script({{OP_RETURN}, Push(Filled(81, 0))});
    // 1 byte for OP_RETURN, 2 for the push prefix and 81 of data. The limit set next is compared
    // with this whole size, not with the data alone.
    ASSERT_EQ(script84.size(), 84u);
    OutputScriptType type;
    nMaxNullDataBytes = 84;
    EXPECT_TRUE(IsStandardOutputScript(script84, type));
    // Even a bare OP_RETURN, well under the size limit, is refused once the option is off. The
    // type is still reported, so a caller can see which template was turned down.
    mapOptions["-datacarrier"] = "0";
    EXPECT_FALSE(IsStandardOutputScript(Script({{OP_RETURN}}), type));
    EXPECT_EQ(type, OUTPUT_NULLDATA);
}

TEST_F(StandardTest, ExpectedArgumentsAndTypeNames)
{
    // Counts the items an input script must supply: a signature for a pubkey, a signature and key
    // for a key hash, the serialized script for a script hash.
    EXPECT_EQ(ExpectedScriptSigArgs(OUTPUT_PUBKEY, {}), 1);
    EXPECT_EQ(ExpectedScriptSigArgs(OUTPUT_PUBKEYHASH, {}), 2);
    EXPECT_EQ(ExpectedScriptSigArgs(OUTPUT_SCRIPTHASH, {}), 1);
    // m is read from the first solution, and one more item is added for the extra element that
    // OP_CHECKMULTISIG pops: 2 + 1 = 3. With no solutions, or an empty first one, there is no m to
    // read and the result is -1.
    EXPECT_EQ(ExpectedScriptSigArgs(OUTPUT_MULTISIG, {{2}, Bytes(33), Bytes(33), {2}}), 3);
    EXPECT_EQ(ExpectedScriptSigArgs(OUTPUT_MULTISIG, {}), -1);
    EXPECT_EQ(ExpectedScriptSigArgs(OUTPUT_MULTISIG, {Bytes()}), -1);
    EXPECT_EQ(ExpectedScriptSigArgs(OUTPUT_NULLDATA, {}), -1);
    EXPECT_EQ(ExpectedScriptSigArgs(OUTPUT_NONSTANDARD, {}), -1);

    // The order must follow the enum's values, since the loop index is cast to the type. The value
    // just past the last name gives a null pointer.
    const char* names[] = {"nonstandard", "pubkey", "pubkeyhash", "scripthash", "multisig", "nulldata"};
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(GetOutputScriptTypeName(static_cast<OutputScriptType>(i)), names[i]);
    EXPECT_EQ(GetOutputScriptTypeName(static_cast<OutputScriptType>(6)), nullptr);
}

TEST_F(StandardTest, MultisigScripts)
{
    CKey key1, key2;
    key1.GenerateNew(true);
    key2.GenerateNew(false);
    const CPubKey pub1 = key1.GetPubKey(), pub2 = key2.GetPubKey();
    // Just m is passed in; the closing OP_2 comes from the number of keys.
    const CScript script = BuildMultisigScript(2, {pub1, pub2});
    EXPECT_EQ(script, Script({{OP_2},
                              Push(Bytes(pub1.begin(), pub1.end())),
                              Push(Bytes(pub2.begin(), pub2.end())),
                              {OP_2, OP_CHECKMULTISIG}}));
    OutputScriptType type;
    ScriptSolutions solutions;
    ASSERT_TRUE(Solver(script, type, solutions));
    EXPECT_EQ(type, OUTPUT_MULTISIG);

    // An invalid key pushes an empty item.
    EXPECT_EQ(BuildMultisigScript(1, {CPubKey()}), Script({{OP_1, 0x00, OP_1, OP_CHECKMULTISIG}}));

    std::vector<CTxDestination> dests;
    int nRequired = 0;
    ASSERT_TRUE(DestinationsFromScript(script, type, dests, nRequired));
    EXPECT_EQ(nRequired, 2);
    EXPECT_EQ(dests, (std::vector<CTxDestination>{pub1.GetID(), pub2.GetID()}));

    // A key with a bad header byte is left out.
    Bytes bad(pub1.begin(), pub1.end());
    // The length is unchanged, so the solver still accepts the push as a key, and the header byte
    // is what rules it out later.
    bad[0] = 0x05;
    const CScript scriptBad =
        Script({{OP_1}, Push(bad), Push(Bytes(pub2.begin(), pub2.end())), {OP_2, OP_CHECKMULTISIG}});
    ASSERT_TRUE(DestinationsFromScript(scriptBad, type, dests, nRequired));
    EXPECT_EQ(nRequired, 1);
    EXPECT_EQ(dests, std::vector<CTxDestination>{pub2.GetID()});
    // With no valid key at all there is no destination.
    const CScript scriptNone = Script({{OP_1}, Push(bad), {OP_1, OP_CHECKMULTISIG}});
    // dests still holds pub2's ID from the call before, so the empty check below shows that a
    // failed call clears the list.
    EXPECT_FALSE(DestinationsFromScript(scriptNone, type, dests, nRequired));
    EXPECT_TRUE(dests.empty());
    CTxDestination dest;
    // The single-destination form refuses multisig, even a script that the list form has just
    // resolved.
    EXPECT_FALSE(DestinationFromScript(script, dest));
}

TEST_F(StandardTest, DestinationsAndTheirScripts)
{
    CKey key;
    key.GenerateNew(true);
    const CPubKey pubkey = key.GetPubKey();
    const CKeyID keyID = pubkey.GetID();
    const CScript redeem = BuildMultisigScript(1, {pubkey});
    const CScriptID scriptID(redeem);
    EXPECT_EQ(scriptID, CScriptID(Hash160(redeem.begin(), redeem.end())));

    const CScript p2pkh = ScriptForDestination(keyID);
    // 76 a9 14 is OP_DUP, OP_HASH160 and a 20-byte push; 88 ac is OP_EQUALVERIFY, OP_CHECKSIG.
    // That makes 25 bytes, against 23 for the script-hash form below.
    EXPECT_EQ(BytesToHex(p2pkh), "76a914" + BytesToHex(keyID.begin(), keyID.end()) + "88ac");
    const CScript p2sh = ScriptForDestination(scriptID);
    EXPECT_EQ(BytesToHex(p2sh), "a914" + BytesToHex(scriptID.begin(), scriptID.end()) + "87");
    EXPECT_TRUE(ScriptForDestination(CNoDestination()).empty());

    CTxDestination dest;
    ASSERT_TRUE(DestinationFromScript(p2pkh, dest));
    EXPECT_EQ(dest, CTxDestination(keyID));
    ASSERT_TRUE(DestinationFromScript(p2sh, dest));
    EXPECT_EQ(dest, CTxDestination(scriptID));
    // Paying to the key itself resolves to the same key ID as paying to its hash. dest holds
    // scriptID at this point, so the comparison proves it was written.
    const CScript p2pk = Script({Push(Bytes(pubkey.begin(), pubkey.end())), {OP_CHECKSIG}});
    ASSERT_TRUE(DestinationFromScript(p2pk, dest));
    EXPECT_EQ(dest, CTxDestination(keyID));

    // A pubkey output whose key has no valid header has no destination.
    const CTxDestination kept = dest;
    EXPECT_FALSE(DestinationFromScript(Script({Push(Filled(33, 0x05)), {OP_CHECKSIG}}), dest));
    EXPECT_FALSE(DestinationFromScript(Script({{OP_RETURN}}), dest));
    EXPECT_EQ(dest, kept);

    OutputScriptType type;
    std::vector<CTxDestination> dests;
    int nRequired = 0;
    ASSERT_TRUE(DestinationsFromScript(p2sh, type, dests, nRequired));
    EXPECT_EQ(type, OUTPUT_SCRIPTHASH);
    // A script hash counts as one destination needing one signer, whatever m the hashed script
    // asks for, as the output carries just the hash.
    EXPECT_EQ(nRequired, 1);
    EXPECT_EQ(dests, std::vector<CTxDestination>{scriptID});
    EXPECT_FALSE(DestinationsFromScript(Script({{OP_RETURN}}), type, dests, nRequired));
    EXPECT_EQ(type, OUTPUT_NULLDATA);
}
