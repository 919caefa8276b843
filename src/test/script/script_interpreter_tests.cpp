// Tests of the script interpreter: the table of evaluation cases in
// data/script_eval_cases.txt, the limits, the script code handed to the
// signature checker, the encoding predicates, pay-to-script-hash
// verification and signature hashing for every hash type.
#include "script/interpreter.h"

#include "test/util/script_asm.h"
#include "util/hash.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Accepts a signature whose byte before the hash type equals the key's last
// byte, and remembers each script code it was shown.
class FakeChecker : public BaseSignatureChecker
{
public:
    // Mutable because CheckSig is const in the base class, yet has to record. Entries stand in
    // call order, one for each check made.
    mutable std::vector<CScript> vScriptCodes;

    bool CheckSig(const valtype& vchSig, const valtype& vchPubKey, const CScript& scriptCode) const override
    {
        // Recorded before the comparison, so a check that fails leaves its script code here too.
        vScriptCodes.push_back(scriptCode);
        // The size test comes first because an empty signature would make size() - 2 wrap around.
        // SIG:01:01 ends in the bytes 01 01 and KEY:01 ends in 01, so the two match; SIG:02:01
        // with KEY:01 does not. No hashing or curve arithmetic takes part.
        return vchSig.size() >= 2 && !vchPubKey.empty() && vchSig[vchSig.size() - 2] == vchPubKey.back();
    }
};

// Lets CScript choose the push opcode for the data, then writes opcode and data together as one
// raw 0x word. The nine bytes of SIG:01:01 thus become a word that starts with 0x09.
std::string PushHex(const std::string& strDataHex)
{
    CScript s;
    s << HexToBytes(strDataHex);
    return "0x" + BytesToHex(s);
}

// Puts nothing between the copies, so a caller that repeats script words has to include the space,
// as in "NOP ". A count of zero gives an empty string.
std::string Repeat(const std::string& str, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += str;
    return out;
}

// Expands the signature and key words of the case table into raw pushes.
std::string ExpandTokens(const std::string& strText)
{
    // Splits at white space and joins again with single spaces, so a quoted string with a run of
    // blanks inside would not survive unchanged. Words that match no pattern pass through as they
    // are.
    std::istringstream in(strText);
    std::string w, out;
    while (in >> w) {
        std::vector<std::string> parts;
        std::stringstream ws(w);
        std::string part;
        while (std::getline(ws, part, ':'))
            parts.push_back(part);
        // SIG:s:t becomes 30 06 02 01 01 02 01 s t, strict DER with R = 1 and the single byte s as
        // S, followed by hash type t. HIGHSIG carries a 32-byte S of 7f, thirty ff and s, which
        // lies above half the group order; its sequence length 0x25 is 3 bytes for R plus 34 for
        // S. KEY is 33 bytes long, UKEY and HKEY 65. In each of them the chosen byte sits where
        // FakeChecker looks for it.
        if (parts.size() == 3 && parts[0] == "SIG")
            w = PushHex("30060201010201" + parts[1] + parts[2]);
        else if (parts.size() == 3 && parts[0] == "HIGHSIG")
            w = PushHex("3025020101"
                        "0220"
                        "7f" +
                        Repeat("ff", 30) + parts[1] + parts[2]);
        else if (parts.size() == 2 && parts[0] == "KEY")
            w = PushHex("02" + Repeat("11", 31) + parts[1]);
        else if (parts.size() == 2 && parts[0] == "UKEY")
            w = PushHex("04" + Repeat("11", 63) + parts[1]);
        else if (parts.size() == 2 && parts[0] == "HKEY")
            w = PushHex("06" + Repeat("11", 63) + parts[1]);
        out += w + " ";
    }
    return out;
}

// For text that may hold SIG or KEY words; tests without such words call AssembleScript directly.
CScript Script(const std::string& strText)
{
    return AssembleScript(ExpandTokens(strText));
}

// Ors together the flags of a comma-separated list, so "P2SH,LOW_S" sets both. Names are not
// trimmed: a blank after the comma makes the name unknown. An empty string gives 0.
unsigned int ParseFlags(const std::string& strFlags)
{
    static const std::map<std::string, unsigned int> mapFlags = {
        {"NONE", SCRIPT_FLAG_NONE},
        {"P2SH", SCRIPT_FLAG_P2SH},
        {"STRICT_ENCODING", SCRIPT_FLAG_STRICT_ENCODING},
        {"DER_SIGNATURES", SCRIPT_FLAG_DER_SIGNATURES},
        {"LOW_S", SCRIPT_FLAG_LOW_S},
        {"NULL_DUMMY", SCRIPT_FLAG_NULL_DUMMY},
        {"SIG_PUSH_ONLY", SCRIPT_FLAG_SIG_PUSH_ONLY},
        {"MINIMAL_DATA", SCRIPT_FLAG_MINIMAL_DATA},
        {"DISCOURAGE_NOPS", SCRIPT_FLAG_DISCOURAGE_NOPS},
        {"STANDARD", STANDARD_SCRIPT_FLAGS},
        {"MANDATORY", MANDATORY_SCRIPT_FLAGS},
    };
    unsigned int flags = 0;
    std::stringstream ss(strFlags);
    std::string name;
    while (std::getline(ss, name, ',')) {
        const auto it = mapFlags.find(name);
        // Throwing keeps a misspelt flag from being dropped silently, which would run the case
        // under weaker rules than its line says.
        if (it == mapFlags.end())
            throw std::runtime_error("unknown flag " + name);
        flags |= it->second;
    }
    return flags;
}

// The map holds no entry for SE_ERROR_COUNT, which CaseTable relies on when it uses that value as
// its "not set" mark.
ScriptError ParseError(const std::string& strName)
{
    static const std::map<std::string, ScriptError> mapErrors = {
        {"OK", SE_OK},
        {"UNKNOWN", SE_UNKNOWN},
        {"EVAL_FALSE", SE_EVAL_FALSE},
        {"OP_RETURN", SE_OP_RETURN},
        {"SCRIPT_SIZE", SE_SCRIPT_SIZE},
        {"PUSH_SIZE", SE_PUSH_SIZE},
        {"OP_COUNT", SE_OP_COUNT},
        {"STACK_SIZE", SE_STACK_SIZE},
        {"SIG_COUNT", SE_SIG_COUNT},
        {"PUBKEY_COUNT", SE_PUBKEY_COUNT},
        {"VERIFY", SE_VERIFY},
        {"EQUALVERIFY", SE_EQUALVERIFY},
        {"CHECKMULTISIGVERIFY", SE_CHECKMULTISIGVERIFY},
        {"CHECKSIGVERIFY", SE_CHECKSIGVERIFY},
        {"NUMEQUALVERIFY", SE_NUMEQUALVERIFY},
        {"BAD_OPCODE", SE_BAD_OPCODE},
        {"DISABLED_OPCODE", SE_DISABLED_OPCODE},
        {"STACK_OPERATION", SE_STACK_OPERATION},
        {"ALTSTACK_OPERATION", SE_ALTSTACK_OPERATION},
        {"UNBALANCED_IF", SE_UNBALANCED_IF},
        {"SIG_HASH_TYPE", SE_SIG_HASH_TYPE},
        {"SIG_DER", SE_SIG_DER},
        {"PUSH_NOT_MINIMAL", SE_PUSH_NOT_MINIMAL},
        {"SIG_NOT_PUSH_ONLY", SE_SIG_NOT_PUSH_ONLY},
        {"SIG_HIGH_S", SE_SIG_HIGH_S},
        {"DUMMY_NOT_ZERO", SE_DUMMY_NOT_ZERO},
        {"PUBKEY_TYPE", SE_PUBKEY_TYPE},
        {"UPGRADABLE_NOP", SE_UPGRADABLE_NOP},
    };
    const auto it = mapErrors.find(strName);
    if (it == mapErrors.end())
        throw std::runtime_error("unknown error name " + strName);
    return it->second;
}

// Strips spaces and tabs only. Once the first search has found a character, the search from the
// end must find one too, so the length cannot wrap: "  ab " has b = 2 and last position 3, which
// gives length 2.
std::string Trim(const std::string& str)
{
    const size_t b = str.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    return str.substr(b, str.find_last_not_of(" \t") - b + 1);
}

// Gives a braced list a type, since EXPECT_EQ cannot deduce one from bare braces. Each inner list
// holds the bytes of one element, so {{2}, {3}} is two elements of one byte each.
std::vector<valtype> Stack(std::initializer_list<valtype> values)
{
    return std::vector<valtype>(values);
}

} // namespace

// Each line of the table reads scriptSig | scriptPubKey | flags | expected error. The scripts go
// through Script, so they may use the SIG and KEY words, and FakeChecker then decides which
// signatures match.
TEST(ScriptInterpreterTest, CaseTable)
{
    std::ifstream file(std::string(KLQ_TEST_DATA_DIR) + "/script_eval_cases.txt");
    ASSERT_TRUE(file.good());
    std::string strLine;
    int nLine = 0, nCases = 0;
    while (std::getline(file, strLine)) {
        ++nLine;
        // The empty test has to stand first, because it guards the look at the first character.
        if (Trim(strLine).empty() || Trim(strLine)[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream ss(strLine);
        std::string field;
        // The bar has no escape, so it cannot occur inside a script. An empty scriptSig is written
        // as nothing before the first bar and still counts as a field.
        while (std::getline(ss, field, '|'))
            fields.push_back(Trim(field));
        // A fatal assertion, because the lines below index all four fields. It ends the whole test
        // at the first malformed line.
        ASSERT_EQ(fields.size(), 4u) << "line " << nLine;

        const CScript scriptSig = Script(fields[0]);
        const CScript scriptPubKey = Script(fields[1]);
        const unsigned int flags = ParseFlags(fields[2]);
        const ScriptError expected = ParseError(fields[3]);

        FakeChecker checker;
        // Starts at a value that no table line can expect, so a VerifyScript that returned without
        // setting the error would fail the comparison below.
        ScriptError err = SE_ERROR_COUNT;
        const bool fOk = VerifyScript(scriptSig, scriptPubKey, flags, checker, &err);
        EXPECT_EQ(fOk, expected == SE_OK) << "line " << nLine << ": " << strLine;
        EXPECT_EQ(err, expected) << "line " << nLine << ": " << strLine << " got " << ScriptErrorText(err);
        ++nCases;
    }
    // Without a lower bound, a table that was cut short or had become all comments would pass
    // without testing much.
    EXPECT_GT(nCases, 200);
}

TEST(ScriptInterpreterTest, ScriptSizeLimit)
{
    // 19 blocks of a 500-byte push and a DROP, then a 421-byte push: 10000 bytes.
    CScript script;
    // A 500-byte push takes 3 more bytes for its opcode and length, and DROP one: 504 bytes a
    // block, 9576 for 19 blocks. The last push adds 424. The DROPs keep the stack short and, at 19
    // operations, stay far below the operation limit, so size is the one limit in play.
    for (int i = 0; i < 19; ++i)
        script << valtype(500, 1) << OP_DROP;
    script << valtype(421, 1);
    ASSERT_EQ(script.size(), MAX_SCRIPT_BYTES);
    std::vector<valtype> stack;
    ScriptError err;
    EXPECT_TRUE(EvalScript(stack, script, 0, BaseSignatureChecker(), &err));
    EXPECT_EQ(err, SE_OK);

    // One byte more fails before any operation runs.
    CScript tooBig;
    // OP_RETURN at the front supplies the extra byte and also serves as a probe: had the script
    // started to run, the error would be SE_OP_RETURN.
    tooBig << OP_RETURN;
    tooBig.insert(tooBig.end(), script.begin(), script.end());
    // A known element to start with, so that the comparison after the failure can show the stack
    // was not touched.
    stack = Stack({{7}});
    EXPECT_FALSE(EvalScript(stack, tooBig, 0, BaseSignatureChecker(), &err));
    EXPECT_EQ(err, SE_SCRIPT_SIZE);
    EXPECT_EQ(stack, Stack({{7}}));
}

TEST(ScriptInterpreterTest, OperationCountLimit)
{
    // The limit is 201 counted operations. IF, 199 NOPs and ENDIF make exactly 201. In the
    // multisig rows 180 NOPs, CHECKMULTISIG itself and its 20 keys also make 201, so the run gets
    // as far as finding the keys missing from the stack; one more NOP trips the count before that.
    const struct
    {
        std::string strScript;
        ScriptError expected;
    } cases[] = {
        {Repeat("NOP ", 201) + "1", SE_OK},
        {Repeat("NOP ", 202) + "1", SE_OP_COUNT},
        // Counted in branches that are not executed; IF and ENDIF count too.
        {"0 IF " + Repeat("NOP ", 199) + "ENDIF 1", SE_OK},
        {"0 IF " + Repeat("NOP ", 200) + "ENDIF 1", SE_OP_COUNT},
        // Pushes, small numbers and RESERVED are not counted.
        {Repeat("NOP ", 199) + Repeat("1 -1 16 'abcde' 0x0180 ", 100) + "0 IF RESERVED ENDIF", SE_OK},
        {Repeat("NOP ", 200) + Repeat("1 -1 16 'abcde' 0x0180 ", 100) + "0 IF RESERVED ENDIF", SE_OP_COUNT},
        // Multisig adds its key count once it is read.
        {Repeat("NOP ", 180) + "0 20 CHECKMULTISIG", SE_STACK_OPERATION},
        {Repeat("NOP ", 181) + "0 20 CHECKMULTISIG", SE_OP_COUNT},
    };
    for (const auto& c : cases) {
        std::vector<valtype> stack;
        ScriptError err;
        // EvalScript does not judge the final top element. One row that expects SE_OK ends with
        // the byte 0x80, a negative zero, on top.
        EXPECT_EQ(EvalScript(stack, AssembleScript(c.strScript), 0, BaseSignatureChecker(), &err), c.expected == SE_OK);
        EXPECT_EQ(err, c.expected) << c.strScript.substr(0, 60) << "...";
    }
}

TEST(ScriptInterpreterTest, StackSizeLimit)
{
    // The limit is 1000 elements over both stacks. After 999 pushes, two moves to the alt stack
    // leave the sum at 999, and the last push brings it to 1000. 998 elements have room for the
    // two that 2DUP adds, but not for the three of 3DUP.
    const struct
    {
        std::string strScript;
        ScriptError expected;
    } cases[] = {
        {Repeat("0 ", 999) + "1", SE_OK},
        {Repeat("0 ", 1000) + "1", SE_STACK_SIZE},
        // Both stacks count together.
        {Repeat("1 ", 999) + "TOALTSTACK TOALTSTACK 1", SE_OK},
        {Repeat("1 ", 1000) + "TOALTSTACK TOALTSTACK 1", SE_STACK_SIZE},
        {Repeat("1 ", 998) + "2DUP", SE_OK},
        {Repeat("1 ", 998) + "3DUP", SE_STACK_SIZE},
    };
    for (const auto& c : cases) {
        std::vector<valtype> stack;
        ScriptError err;
        EXPECT_EQ(EvalScript(stack, AssembleScript(c.strScript), 0, BaseSignatureChecker(), &err), c.expected == SE_OK);
        // Shows the end of the script, as that is where most rows differ. The subtraction needs a
        // script text of at least 30 characters; a shorter one would wrap around and make substr
        // throw.
        EXPECT_EQ(err, c.expected) << c.strScript.substr(c.strScript.size() - 30);
    }
}

TEST(ScriptInterpreterTest, StackIsKeptAtFailureAndFedIn)
{
    // The stack given in is the starting stack and is left as the run ended.
    std::vector<valtype> stack = Stack({{2}, {3}});
    ScriptError err;
    EXPECT_TRUE(EvalScript(stack, AssembleScript("ADD"), 0, BaseSignatureChecker(), &err));
    EXPECT_EQ(stack, Stack({{5}}));

    stack = Stack({{1}});
    // The pushes made before RETURN stay on the stack, above the element given in, and the 4
    // behind it is not reached.
    EXPECT_FALSE(EvalScript(stack, AssembleScript("2 3 RETURN 4"), 0, BaseSignatureChecker(), &err));
    EXPECT_EQ(err, SE_OP_RETURN);
    EXPECT_EQ(stack, Stack({{1}, {2}, {3}}));

    // Without an error pointer the result alone reports.
    stack.clear();
    // DROP has nothing to drop on the cleared stack. This call and the next leave out the error
    // argument, so they also cover its default.
    EXPECT_FALSE(EvalScript(stack, AssembleScript("DROP"), 0, BaseSignatureChecker()));
    EXPECT_TRUE(EvalScript(stack, AssembleScript("1"), 0, BaseSignatureChecker()));

    // A base checker fails every signature; scripts that check none pass.
    stack.clear();
    // The base checker refuses the signature, CHECKSIG pushes false and NOT turns that into true.
    // The signature and key must be well formed here, because the standard flags would otherwise
    // stop the run with an encoding error before the checker's answer counts.
    EXPECT_TRUE(EvalScript(stack, Script("SIG:01:01 KEY:01 CHECKSIG NOT"), STANDARD_SCRIPT_FLAGS,
                           BaseSignatureChecker(), &err));
    EXPECT_EQ(err, SE_OK);

    stack.clear();
    // Written out instead of using EXPECT_THROW, which checks the type of the exception but not
    // its text. ADD_FAILURE is reached only if nothing was thrown.
    try {
        popstack(stack);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "popstack() : stack empty");
    }
}

TEST(ScriptInterpreterTest, ScriptCodeSeenByChecker)
{
    // strCodes lists the expected script codes in call order, separated by bars. The multisig row
    // has two because each of its two signatures meets its matching key at the first try; a
    // mismatch on the way would add another entry.
    const struct
    {
        std::string strSig, strPubKey, strCodes;
    } cases[] = {
        // The signature's own pushes are removed, at operation boundaries only.
        {"SIG:01:01", "KEY:01 CHECKSIG", "KEY:01 CHECKSIG"},
        {"", "SIG:01:01 KEY:01 2DUP 2DROP CHECKSIG SIG:01:01 DROP", "KEY:01 2DUP 2DROP CHECKSIG DROP"},
        // Code starts after the last executed separator.
        {"SIG:01:01", "1 DROP CODESEPARATOR KEY:01 CHECKSIG", "KEY:01 CHECKSIG"},
        {"SIG:01:01", "0 IF CODESEPARATOR ENDIF KEY:01 CHECKSIG", "0 IF CODESEPARATOR ENDIF KEY:01 CHECKSIG"},
        {"SIG:01:01 SIG:01:01", "KEY:01 CHECKSIGVERIFY CODESEPARATOR KEY:01 CHECKSIG",
         "KEY:01 CHECKSIGVERIFY CODESEPARATOR KEY:01 CHECKSIG|KEY:01 CHECKSIG"},
        // An empty signature removes every OP_0 that starts an operation.
        {"0", "0 DROP KEY:00 CHECKSIG NOT", "DROP KEY:00 CHECKSIG NOT"},
        // Multisig removes the pushes of all its signatures.
        {"0 SIG:01:01 SIG:02:01", "2 KEY:01 KEY:02 2 CHECKMULTISIG SIG:01:01 SIG:02:01 2DROP",
         "2 KEY:01 KEY:02 2 CHECKMULTISIG 2DROP|2 KEY:01 KEY:02 2 CHECKMULTISIG 2DROP"},
    };
    for (const auto& c : cases) {
        FakeChecker checker;
        ScriptError err;
        // Flags of 0 keep encoding rules out of the way, so even the empty signature reaches the
        // checker.
        EXPECT_TRUE(VerifyScript(Script(c.strSig), Script(c.strPubKey), 0, checker, &err))
            << c.strPubKey << ": " << ScriptErrorText(err);
        std::string strSeen;
        // Joining the codes with bars lets one string comparison cover their number, order and
        // bytes.
        for (const CScript& code : checker.vScriptCodes)
            strSeen += (strSeen.empty() ? "" : "|") + BytesToHex(code);
        std::string strExpected;
        std::stringstream ss(c.strCodes);
        std::string part;
        while (std::getline(ss, part, '|'))
            strExpected += (strExpected.empty() ? "" : "|") + BytesToHex(Script(part));
        EXPECT_EQ(strSeen, strExpected) << c.strPubKey;
    }
}

TEST(ScriptInterpreterTest, EncodingPredicates)
{
    // The three predicates are judged separately. The hash type is read from the last byte alone,
    // so a malformed signature can still have a defined one, while HasLowS is false for whatever
    // is not strict DER. The long rows stand on the boundary: an S ending in 20a0 is half the
    // group order rounded down and the highest that passes, one more is high, and an S of zero is
    // not low either.
    const struct
    {
        std::string strSig;
        bool fDer, fLowS, fDefinedType;
    } sigs[] = {
        {"30060201010201"
         "0101",
         true, true, true},
        {"30060201010201"
         "0181",
         true, true, true},
        {"30060201010201"
         "0104",
         true, true, false},
        {"30060201010201"
         "0100",
         true, true, false},
        {"", false, false, false},
        {"3006020101020101", false, false, true}, // 8 bytes
        {"31060201010201"
         "0101",
         false, false, true}, // not a sequence
        {"30070201010201"
         "0101",
         false, false, true}, // sequence length
        {"30060301010201"
         "0101",
         false, false, true}, // R not an integer
        {"30060200020201"
         "0101",
         false, false, true}, // R empty
        {"30060201810201"
         "0101",
         false, false, true}, // R negative
        {"3007020200010201"
         "0101",
         false, false, true}, // R padded without need
        {"3007020200810201"
         "0101",
         true, true, true}, // R padded for its sign
        {"30060201010301"
         "0101",
         false, false, true}, // S not an integer
        {"30060201010201"
         "8101",
         false, false, true}, // S negative
        {"3007020101020200"
         "0101",
         false, false, true}, // S padded without need
        {"30060201010201"
         "0001",
         true, false, true}, // S zero
        {"3025020101"
         "0220"
         "7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0"
         "01",
         true, true, true},
        {"3025020101"
         "0220"
         "7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a1"
         "01",
         true, false, true},
        {"3026020101"
         "022100"
         "ffffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0"
         "01",
         true, false, true},
    };
    for (const auto& c : sigs) {
        const valtype sig = HexToBytes(c.strSig);
        EXPECT_EQ(IsStrictDerSignature(sig), c.fDer) << c.strSig;
        EXPECT_EQ(HasLowS(sig), c.fLowS) << c.strSig;
        EXPECT_EQ(HasDefinedHashType(sig), c.fDefinedType) << c.strSig;
    }
    // 73 bytes is the longest strict signature.
    const valtype sig73 = HexToBytes("3046"
                                     "022100"
                                     "8" +
                                     Repeat("1", 63) +
                                     "022100"
                                     "8" +
                                     Repeat("1", 63) + "01");
    // Each integer is 32 bytes with its top bit set, so it needs a zero in front: 2 + 33 bytes,
    // twice, makes the sequence length 70 (0x46). Two header bytes and the hash type bring the
    // total to 73.
    ASSERT_EQ(sig73.size(), 73u);
    EXPECT_TRUE(IsStrictDerSignature(sig73));
    valtype sig74 = sig73;
    // Inserted before the last byte, so the hash type keeps its place at the end.
    sig74.insert(sig74.end() - 1, 0);
    EXPECT_FALSE(IsStrictDerSignature(sig74));

    // Header byte and length must agree. The hybrid headers 06 and 07 are refused here even at 65
    // bytes, although CPubKey itself treats such keys as valid.
    const struct
    {
        std::string strKey;
        bool fKnown;
    } keys[] = {
        {"02" + Repeat("11", 32), true},  {"03" + Repeat("11", 32), true},
        {"04" + Repeat("11", 64), true},  {"06" + Repeat("11", 64), false},
        {"07" + Repeat("11", 64), false}, {"05" + Repeat("11", 32), false},
        {"02" + Repeat("11", 64), false}, {"04" + Repeat("11", 32), false},
        {"02" + Repeat("11", 31), false}, {"", false},
    };
    for (const auto& c : keys)
        EXPECT_EQ(IsKnownPubKeyEncoding(HexToBytes(c.strKey)), c.fKnown) << c.strKey;

    // Each row pushes nSize bytes of chFill with the given opcode; opcodes 1 and 75 are direct
    // pushes whose value is the length. Single bytes 0x01 to 0x10 and 0x81 have opcodes of their
    // own, so pushing them as data is not minimal, whereas 0x80 has none. The larger sizes stand
    // on both sides of the points where the next longer push form becomes necessary.
    const struct
    {
        size_t nSize;
        unsigned char chFill;
        opcodetype opcode;
        bool fMinimal;
    } pushes[] = {
        {0, 0, OP_0, true},
        {0, 0, OP_PUSHDATA1, false},
        {1, 0x00, static_cast<opcodetype>(1), true},
        {1, 0x01, static_cast<opcodetype>(1), false},
        {1, 0x10, static_cast<opcodetype>(1), false},
        {1, 0x11, static_cast<opcodetype>(1), true},
        {1, 0x81, static_cast<opcodetype>(1), false},
        {1, 0x80, static_cast<opcodetype>(1), true},
        {75, 0x11, static_cast<opcodetype>(75), true},
        {75, 0x11, OP_PUSHDATA1, false},
        {76, 0x11, OP_PUSHDATA1, true},
        {255, 0x11, OP_PUSHDATA1, true},
        {255, 0x11, OP_PUSHDATA2, false},
        {256, 0x11, OP_PUSHDATA2, true},
        {520, 0x11, OP_PUSHDATA2, true},
        {520, 0x11, OP_PUSHDATA4, false},
    };
    for (const auto& c : pushes)
        EXPECT_EQ(IsMinimalPush(valtype(c.nSize, c.chFill), c.opcode), c.fMinimal) << c.nSize << " " << c.opcode;

    // Zero is false in any length, and so is negative zero, where 0x80 is the last byte. In {0x80,
    // 0} the 0x80 is not last, so it is no sign bit but part of the number 128, which is true.
    EXPECT_FALSE(StackValueToBool({}));
    EXPECT_FALSE(StackValueToBool({0, 0, 0x80}));
    EXPECT_TRUE(StackValueToBool({0x80, 0}));
    EXPECT_TRUE(StackValueToBool({0, 0x81}));
}

// Values without a text fall back to that of SE_UNKNOWN. The loop at the end uses this to catch an
// error code that was added without a text.
TEST(ScriptInterpreterTest, ErrorTexts)
{
    EXPECT_STREQ(ScriptErrorText(SE_OK), "No error");
    EXPECT_STREQ(ScriptErrorText(SE_UNKNOWN), "unknown error");
    EXPECT_STREQ(ScriptErrorText(SE_EVAL_FALSE),
                 "Script evaluated without error but finished with a false/empty top stack element");
    EXPECT_STREQ(ScriptErrorText(SE_PUBKEY_TYPE), "Public key is neither compressed or uncompressed");
    EXPECT_STREQ(ScriptErrorText(SE_UPGRADABLE_NOP), "NOPx reserved for soft-fork upgrades");
    EXPECT_STREQ(ScriptErrorText(SE_ERROR_COUNT), "unknown error");
    EXPECT_STREQ(ScriptErrorText(static_cast<ScriptError>(1000)), "unknown error");
    // Every code from 2 to 27 has a text of its own.
    for (int i = 2; i < SE_ERROR_COUNT; ++i)
        EXPECT_STRNE(ScriptErrorText(static_cast<ScriptError>(i)), "unknown error") << i;
}

TEST(ScriptInterpreterTest, PayToScriptHash)
{
    // Takes one number from the scriptSig: 2 gives 2 + 1 = 3 and succeeds, 5 gives 6 and leaves
    // false, and with no number ADD fails for want of a second operand.
    const CScript redeem = AssembleScript("1 ADD 3 EQUAL");
    const uint160 hash = Hash160(redeem.begin(), redeem.end());
    CScript p2sh;
    p2sh << OP_HASH160 << valtype(hash.begin(), hash.end()) << OP_EQUAL;
    // The rows below depend on this: for an output not recognised as this pattern,
    // SCRIPT_FLAG_P2SH would not run the redeem script at all.
    ASSERT_TRUE(p2sh.IsScriptHashOutput());
    // Held as plain bytes so that << writes the redeem script as one push of data.
    const valtype vchRedeem(redeem.begin(), redeem.end());

    // Builds strBefore, the push of the redeem script, then strAfter. The redeem script has to end
    // up on top of the stack, since that is the element the output hashes; DUP DROP after it keeps
    // it there and so breaks nothing but the push-only rule.
    auto sig = [&](const std::string& strBefore, const std::string& strAfter) {
        CScript s = AssembleScript(strBefore);
        s << vchRedeem;
        const CScript tail = AssembleScript(strAfter);
        // Inserted byte by byte, because << with a byte vector would turn the operations into one
        // more push.
        s.insert(s.end(), tail.begin(), tail.end());
        return s;
    };

    const struct
    {
        CScript scriptSig;
        CScript scriptPubKey;
        unsigned int flags;
        ScriptError expected;
    } cases[] = {
        {sig("2", ""), p2sh, SCRIPT_FLAG_P2SH, SE_OK},
        {sig("2", ""), p2sh, 0, SE_OK},
        // Without the flag only the hash comparison judges the spend.
        {sig("5", ""), p2sh, SCRIPT_FLAG_P2SH, SE_EVAL_FALSE},
        {sig("5", ""), p2sh, 0, SE_OK},
        {sig("", ""), p2sh, SCRIPT_FLAG_P2SH, SE_STACK_OPERATION},
        // A non-push scriptSig is refused under the flag alone.
        {sig("2", "DUP DROP"), p2sh, SCRIPT_FLAG_P2SH, SE_SIG_NOT_PUSH_ONLY},
        {sig("2", "DUP DROP"), p2sh, 0, SE_OK},
        {sig("2 NOP", ""), p2sh, SCRIPT_FLAG_P2SH, SE_SIG_NOT_PUSH_ONLY},
        {sig("2", ""), p2sh, SCRIPT_FLAG_P2SH | SCRIPT_FLAG_SIG_PUSH_ONLY, SE_OK},
        // The wrong script for the hash.
        {AssembleScript("2 'other'"), p2sh, SCRIPT_FLAG_P2SH, SE_EVAL_FALSE},
        // The flag changes nothing for other outputs.
        {AssembleScript("1 NOP"), AssembleScript("1 EQUAL"), SCRIPT_FLAG_P2SH, SE_OK},
    };
    int i = 0;
    for (const auto& c : cases) {
        ScriptError err;
        // The base checker is enough, as none of these scripts checks a signature.
        EXPECT_EQ(VerifyScript(c.scriptSig, c.scriptPubKey, c.flags, BaseSignatureChecker(), &err), c.expected == SE_OK)
            << i;
        EXPECT_EQ(err, c.expected) << i << " " << ScriptErrorText(err);
        ++i;
    }

    // The redeem script's own errors and its empty result.
    for (const auto& [strRedeem, expected] : std::vector<std::pair<std::string, ScriptError>>{
             {"RETURN", SE_OP_RETURN}, {"DROP", SE_EVAL_FALSE}, {"1 NOP2", SE_UPGRADABLE_NOP}}) {
        const CScript r = AssembleScript(strRedeem);
        const uint160 h = Hash160(r.begin(), r.end());
        CScript out;
        out << OP_HASH160 << valtype(h.begin(), h.end()) << OP_EQUAL;
        // This 1 lies below the redeem script and is what the redeem script starts with. DROP
        // removes it and leaves an empty stack, which counts as false.
        CScript in = AssembleScript("1");
        in << valtype(r.begin(), r.end());
        ScriptError err;
        EXPECT_FALSE(
            VerifyScript(in, out, SCRIPT_FLAG_P2SH | SCRIPT_FLAG_DISCOURAGE_NOPS, BaseSignatureChecker(), &err));
        EXPECT_EQ(err, expected) << strRedeem;
        // The same spend passes without SCRIPT_FLAG_P2SH, since the redeem script is then only
        // data to be hashed. Even NOP2 goes unnoticed, because it is never executed.
        EXPECT_TRUE(VerifyScript(in, out, SCRIPT_FLAG_DISCOURAGE_NOPS, BaseSignatureChecker(), &err)) << strRedeem;
    }
}

//
// Signature hashing.
//

namespace {

// Fills the hash with bytes counting up from c in memory order. The starts 0x01, 0x21 and 0x41 lie
// 32 apart, so the three previous hashes share no byte and a mix-up of inputs changes the result.
uint256 HashOf(unsigned char c)
{
    uint256 h;
    for (unsigned char* p = h.begin(); p != h.end(); ++p)
        *p = c++;
    return h;
}

// Four bytes, lowest first, as integers are serialized: Le32(0x81) is "81000000".
std::string Le32(uint32_t n)
{
    unsigned char b[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                          static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    return BytesToHex(b, b + 4);
}

// Three inputs and three outputs; input 1 is signed.
CTransaction SighashTransaction(size_t nOutputs = 3)
{
    CMutableTransaction mtx;
    // The first two inputs carry scripts of their own, which must not show up in the signed data,
    // and the three sequence numbers differ so that keeping, zeroing or swapping one can be told
    // apart.
    mtx.vin.emplace_back(HashOf(0x01), 0, AssembleScript("'aa'"), 0xffffffff);
    mtx.vin.emplace_back(HashOf(0x21), 1, AssembleScript("'bb'"), 5);
    mtx.vin.emplace_back(HashOf(0x41), 2, CScript(), 0xfffffffe);
    // Output i pays i + 1 coins to a script of the single opcode for i + 1, so every output is
    // distinct.
    for (size_t i = 0; i < nOutputs; ++i)
        mtx.vout.emplace_back((i + 1) * COIN, AssembleScript(std::to_string(i + 1)));
    mtx.nLockTime = 7;
    return CTransaction(mtx);
}

} // namespace

TEST(ScriptInterpreterTest, SigHashEveryType)
{
    // Spells out by hand the bytes to be hashed and compares double hashes, so the expected values
    // do not depend on the transaction serialization code.
    const CTransaction tx = SighashTransaction();
    const CScript scriptCode = AssembleScript("DUP DROP 1");

    auto hexHash = [](unsigned char c) {
        const uint256 h = HashOf(c);
        return BytesToHex(h.begin(), h.end());
    };
    const std::string in0 = hexHash(0x01) + "00000000", in1 = hexHash(0x21) + "01000000",
                      in2 = hexHash(0x41) + "02000000";
    // A script is written with its length first: 03, then 76 75 51 for DUP, DROP and 1. The empty
    // script is the single length byte 00.
    const std::string code = "03767551", empty = "00";
    const std::string seq0 = "ffffffff", seq1 = "05000000", seq2 = "feffffff", zero = "00000000";
    // An output is its value in 8 little-endian bytes and then its script. One coin is 100000000
    // or 0x05f5e100, hence 00e1f505 and four zero bytes. outNull stands for a blanked output, with
    // value -1 and an empty script.
    const std::string out0 = "00e1f50500000000"
                             "0151",
                      out1 = "00c2eb0b00000000"
                             "0152",
                      out2 = "00a3e11100000000"
                             "0153",
                      outNull = "ffffffffffffffff"
                                "00";
    const std::string ver = "01000000", lock = "07000000";

    // The signed input carries the script code where its own script would be, and the other inputs
    // carry an empty script.
    const std::string allIns = "03" + in0 + empty + seq0 + in1 + code + seq1 + in2 + empty + seq2;
    // For NONE and SINGLE the other inputs also lose their sequence number, while the signed one
    // keeps its 5.
    const std::string zeroSeqIns = "03" + in0 + empty + zero + in1 + code + seq1 + in2 + empty + zero;
    const std::string oneIn = "01" + in1 + code + seq1;
    // SINGLE cuts the outputs after the one at the signed index. With input 1 signed that leaves
    // two, and the one in front is blanked, not dropped, so the signed output keeps its position.
    const std::string allOuts = "03" + out0 + out1 + out2, noOuts = "00", singleOuts = "02" + outNull + out1;

    // Bit 0x80 reduces the inputs to the signed one and works independently of the base type. So
    // 0xc2 is NONE with one input, and 0xff has base 0x1f, which counts as ALL, again with one
    // input.
    const struct
    {
        int nHashType;
        std::string strIns, strOuts;
    } cases[] = {
        {0x01, allIns, allOuts},
        {0x02, zeroSeqIns, noOuts},
        {0x03, zeroSeqIns, singleOuts},
        {0x81, oneIn, allOuts},
        {0x82, oneIn, noOuts},
        {0x83, oneIn, singleOuts},
        // Other base types hash like ALL; only the bits 0x1f choose the base.
        {0x00, allIns, allOuts},
        {0x04, allIns, allOuts},
        {0x1f, allIns, allOuts},
        {0x21, allIns, allOuts},
        {0x22, zeroSeqIns, noOuts},
        {0x43, zeroSeqIns, singleOuts},
        {0xc2, oneIn, noOuts},
        {0xff, oneIn, allOuts},
    };
    // The transaction still being built hashes alike.
    const CMutableTransaction mtx(tx);
    for (const auto& c : cases) {
        // The hash type goes in whole, as four bytes. Types 0x01 and 0x21 therefore sign the same
        // inputs and outputs and still give different hashes.
        const std::string strPreimage = ver + c.strIns + c.strOuts + lock + Le32(c.nHashType);
        EXPECT_EQ(ComputeSigHash(scriptCode, tx, 1, c.nHashType), DoubleSha256(HexToBytes(strPreimage)))
            << std::hex << c.nHashType;
        EXPECT_EQ(ComputeSigHash(scriptCode, mtx, 1, c.nHashType), DoubleSha256(HexToBytes(strPreimage)))
            << std::hex << c.nHashType;
    }
}

TEST(ScriptInterpreterTest, SigHashOutOfRangeGivesOne)
{
    const uint256 one(1);
    // Three inputs but two outputs: index 3 is past the last input for every type, while index 2
    // is a real input that has no output to match.
    const CTransaction tx = SighashTransaction(2);
    const CScript scriptCode = AssembleScript("1");
    for (int nHashType : {0x01, 0x02, 0x03, 0x81, 0x82, 0x83, 0x43, 0x00})
        EXPECT_EQ(ComputeSigHash(scriptCode, tx, 3, nHashType), one) << nHashType;
    // Input 2 has no output 2: SINGLE gives one, ALL and NONE hash normally.
    for (int nHashType : {0x03, 0x83, 0x43, 0x23})
        EXPECT_EQ(ComputeSigHash(scriptCode, tx, 2, nHashType), one) << nHashType;
    // These types do not tie the input to an output of the same index, so the missing output does
    // not matter to them.
    for (int nHashType : {0x01, 0x02, 0x81, 0x82})
        EXPECT_NE(ComputeSigHash(scriptCode, tx, 2, nHashType), one) << nHashType;
    // Pins down that the result is the number one, whose set byte is the lowest, and not a hash
    // that starts with 01.
    EXPECT_EQ(one.GetHex(), "0000000000000000000000000000000000000000000000000000000000000001");
}

TEST(ScriptInterpreterTest, SigHashScriptCode)
{
    // All cases use hash type 0x81, which leaves only the signed input in the preimage. What
    // varies is then just the script code between in1 and tail, where tail begins with that
    // input's sequence number.
    const CTransaction tx = SighashTransaction();
    const std::string in1 = [] {
        const uint256 h = HashOf(0x21);
        return BytesToHex(h.begin(), h.end()) + "01000000";
    }();
    const std::string tail = "05000000"
                             "03"
                             "00e1f50500000000"
                             "0151"
                             "00c2eb0b00000000"
                             "0152"
                             "00a3e11100000000"
                             "0153"
                             "07000000" +
                             Le32(0x81);
    // strWritten is the announced length followed by the bytes written. Separators found by the
    // walk are taken off the length: five bytes with two separators announce 3. In 51 4d 01 ab,
    // the ab is read as the second length byte, so all four bytes are written. In 51 4c 05 ab 52,
    // the push asks for five bytes and two remain, so the walk ends after its length byte: 5
    // announced, three written.
    const struct
    {
        std::string strCode, strWritten;
    } cases[] = {
        {"", "00"},
        {"CODESEPARATOR", "00"},
        {"1 CODESEPARATOR 2 CODESEPARATOR 3", "03515253"},
        {"CODESEPARATOR CODESEPARATOR 1", "0151"},
        // A cut-off push ends the walk after its opcode: fewer bytes than
        // the length announces.
        {"0x4d01", "024d"},
        {"CODESEPARATOR 0x4d01", "024d"},
        // Separators after a failed read are not counted, and the failed
        // read here consumes them as length bytes.
        {"1 0x4d01 CODESEPARATOR", "04514d01ab"},
        {"1 0x4c05 CODESEPARATOR 2", "05514c05"},
    };
    for (const auto& c : cases) {
        // Transaction version 1, then an input count of one, the signed input's previous output,
        // the script code under test and the fixed rest.
        const std::string strPreimage = "01000000"
                                        "01" +
                                        in1 + c.strWritten + tail;
        EXPECT_EQ(ComputeSigHash(AssembleScript(c.strCode), tx, 1, 0x81), DoubleSha256(HexToBytes(strPreimage)))
            << c.strCode;
    }
}
