// Tests of the transaction tool's signing: every hash type, partial
// multisignature inputs merged over two runs, SINGLE without a matching
// output, inputs without a previous output, and the built program itself,
// each result checked with the script interpreter.
#include "txcommands.h"

#include "consensus/chainparams.h"
#include "consensus/core_io.h"
#include "consensus/transaction.h"
#include "script/base58.h"
#include "script/interpreter.h"
#include "script/keystore.h"
#include "script/standard.h"
#include "test/util/script_keys.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Command strings are applied to a transaction as the tool would do it, and the resulting input
// scripts are run through VerifyScript. The "set=" commands leave keys and previous outputs in the
// global registers, where a later "sign=" finds them, so inputs, outputs and registers must be in
// place before signing. Registers outlive a single Apply call, which the two-run multisig test
// uses, and the fixture clears them around each test. The last test starts the real program in a
// child process and checks what it prints.
class TxCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before any address or secret is encoded, because their Base58 prefixes belong
        // to the selected network.
        SelectNetwork(CBaseChainParams::MAIN);
        registers.clear();
    }
    void TearDown() override { registers.clear(); }
};

// The text leaves SecureString's own storage for a plain std::string, since the commands are
// joined from ordinary strings.
std::string Secret(const CKey& key)
{
    const SecureString str = CGorvaneSecret(key).ToString();
    return std::string(str.begin(), str.end());
}

std::string Hex(const CScript& script) { return BytesToHex(script.begin(), script.end()); }

// c must be a hex digit. 64 of them make 32 equal bytes, 'a' giving 0xaa throughout, so the text
// reads the same in either byte order.
std::string TxidText(unsigned char c) { return std::string(64, static_cast<char>(c)); }

// A "prevtxs" element; an empty redeem script is left out.
std::string PrevOut(const std::string& strTxid, int nOut, const CScript& scriptPubKey, const CScript& redeem = CScript())
{
    // Nothing is escaped, which works because the strings put in are hex. The output index goes in
    // as a JSON number, without quotes.
    std::string str = "{\"txid\":\"" + strTxid + "\",\"vout\":" + std::to_string(nOut) + ",\"scriptPubKey\":\"" +
                      Hex(scriptPubKey) + "\"";
    if (!redeem.empty()) str += ",\"redeemScript\":\"" + Hex(redeem) + "\"";
    return str + "}";
}

// Applies "key=value" commands in order, as the program does.
void Apply(CMutableTransaction& tx, const std::vector<std::string>& vCommands)
{
    for (const std::string& strArg : vCommands) {
        // Splits at the first '=', so a value may contain more of them. Without one, the whole
        // argument is the command and the value is empty; the npos test is needed because npos + 1
        // wraps to 0 and would pass the whole argument as the value.
        const size_t nEq = strArg.find('=');
        ApplyTxCommand(tx, strArg.substr(0, nEq), nEq == std::string::npos ? "" : strArg.substr(nEq + 1));
    }
}

// nIn must be a valid input index. The checker works from tx as it is now, so a change to signed
// parts after signing makes this false.
bool Verifies(const CMutableTransaction& tx, unsigned int nIn, const CScript& scriptPubKey)
{
    ScriptError err;
    return VerifyScript(tx.vin[nIn].scriptSig, scriptPubKey, STANDARD_SCRIPT_FLAGS,
                        MutableTransactionSignatureChecker(&tx, nIn), &err);
}

// The hash-type byte at the end of the first push of a signature script.
int FirstPushHashType(const CScript& scriptSig)
{
    CScript::const_iterator pc = scriptSig.begin();
    opcodetype op;
    std::vector<unsigned char> vch;
    // Returns -1 for an empty or unreadable script and for a first opcode that pushes no data, so
    // back() is not called on an empty vector. In a pay-to-key-hash input the first push is the
    // signature, whose last byte is the hash type.
    if (!scriptSig.ReadOp(pc, op, vch) || vch.empty()) return -1;
    return vch.back();
}

} // namespace

TEST_F(TxCommandsTest, EveryHashTypeSignsPayToKeyHashInputsThatVerify)
{
    // ANYONECANPAY is the 0x80 bit added to the base type, so SINGLE gives 3 | 0x80 = 0x83. An
    // empty flag text means ALL.
    const struct {
        const char* pszFlags;
        int nHashType;
    } cases[] = {
        {"", 1},
        {"ALL", 1},
        {"NONE", 2},
        {"SINGLE", 3},
        {"ALL|ANYONECANPAY", 0x81},
        {"NONE|ANYONECANPAY", 0x82},
        {"SINGLE|ANYONECANPAY", 0x83},
    };
    const CKey keyA = FixedKey(1), keyB = FixedKey(2, false);
    const CScript scriptA = PayToKeyHashScript(keyA.GetPubKey());
    const CScript scriptB = PayToKeyHashScript(keyB.GetPubKey());
    const std::string strAddr = CGorvaneAddress(keyA.GetPubKey().GetID()).ToString();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszFlags);
        // The fixture clears registers around the whole test, not between passes of this loop, so
        // each case does it here.
        registers.clear();
        CMutableTransaction tx;
        // Two outputs for two inputs, so under SINGLE each input has the output at its own index.
        // The indexes 0 and 7 must match those in prevtxs, or signing would not find the output
        // being spent.
        Apply(tx, {"in=" + TxidText('a') + ":0", "in=" + TxidText('b') + ":7", "outaddr=1.25:" + strAddr,
                   "outaddr=0.5:" + strAddr, "set=privatekeys:[\"" + Secret(keyA) + "\",\"" + Secret(keyB) + "\"]",
                   "set=prevtxs:[" + PrevOut(TxidText('a'), 0, scriptA) + "," + PrevOut(TxidText('b'), 7, scriptB) + "]",
                   std::string("sign=") + c.pszFlags});
        ASSERT_EQ(tx.vin.size(), 2u);
        EXPECT_TRUE(Verifies(tx, 0, scriptA));
        EXPECT_TRUE(Verifies(tx, 1, scriptB));
        EXPECT_EQ(FirstPushHashType(tx.vin[0].scriptSig), c.nHashType);
        // Signed for another output script, the input does not verify.
        EXPECT_FALSE(Verifies(tx, 0, scriptB));
    }
}

TEST_F(TxCommandsTest, InputsWithoutPreviousOutputOrKeyStayAsTheyWere)
{
    const CKey key = FixedKey(3), keyOther = FixedKey(4);
    const CScript script = PayToKeyHashScript(key.GetPubKey());
    const CScript scriptOther = PayToKeyHashScript(keyOther.GetPubKey());
    CMutableTransaction tx;
    Apply(tx, {"in=" + TxidText('c') + ":0", "in=" + TxidText('d') + ":1", "in=" + TxidText('e') + ":2",
               "outscript=1:"});
    // A script that is not empty tells "left alone" apart from "cleared" for input 1.
    const CScript scriptKept = CScript() << OP_1 << OP_2;
    tx.vin[1].scriptSig = scriptKept;

    // Input 1's previous output is not given; input 2's key is not given.
    Apply(tx, {"set=privatekeys:{\"k\":\"" + Secret(key) + "\"}",
               "set=prevtxs:[" + PrevOut(TxidText('c'), 0, script) + "," + PrevOut(TxidText('e'), 2, scriptOther) + "]",
               "sign=ALL"});
    EXPECT_TRUE(Verifies(tx, 0, script));
    EXPECT_EQ(tx.vin[1].scriptSig, scriptKept);
    EXPECT_FALSE(Verifies(tx, 2, scriptOther));
    EXPECT_TRUE(tx.vin[2].scriptSig.empty());
}

TEST_F(TxCommandsTest, SingleSignsOnlyInputsThatHaveTheirOutput)
{
    const CKey key = FixedKey(5);
    const CScript script = PayToKeyHashScript(key.GetPubKey());
    CMutableTransaction tx;
    // Two inputs but one output. Input 1 has its key and previous output, so the lack of an output
    // at index 1 is what keeps it unsigned.
    Apply(tx, {"in=" + TxidText('a') + ":0", "in=" + TxidText('a') + ":1", "outscript=2:",
               "set=privatekeys:[\"" + Secret(key) + "\"]",
               "set=prevtxs:[" + PrevOut(TxidText('a'), 0, script) + "," + PrevOut(TxidText('a'), 1, script) + "]",
               "sign=SINGLE"});
    EXPECT_TRUE(Verifies(tx, 0, script));
    EXPECT_TRUE(tx.vin[1].scriptSig.empty());
}

TEST_F(TxCommandsTest, MultisigSignaturesOfTwoRunsAreMerged)
{
    const CKey keyA = FixedKey(6), keyB = FixedKey(7);
    // Needs both signatures, so the run with keyA alone must leave an input that does not verify
    // yet.
    const CScript redeem = BuildMultisigScript(2, {keyA.GetPubKey(), keyB.GetPubKey()});
    const CScript scriptPubKey = PayToScriptHashScript(redeem);
    const std::string strPrevtxs = "set=prevtxs:[" + PrevOut(TxidText('f'), 3, scriptPubKey, redeem) + "]";

    CMutableTransaction tx;
    Apply(tx, {"in=" + TxidText('f') + ":3", "outscript=1:", strPrevtxs, "set=privatekeys:[\"" + Secret(keyA) + "\"]",
               "sign=ALL"});
    EXPECT_FALSE(Verifies(tx, 0, scriptPubKey));
    const CScript scriptHalf = tx.vin[0].scriptSig;

    // The second party signs with its own key only; the first signature stays.
    Apply(tx, {"set=privatekeys:[\"" + Secret(keyB) + "\"]", "sign=ALL"});
    EXPECT_TRUE(Verifies(tx, 0, scriptPubKey));
    EXPECT_NE(tx.vin[0].scriptSig, scriptHalf);

    // Without its redeem script the input cannot be signed at all.
    registers.clear();
    CMutableTransaction txBare;
    Apply(txBare, {"in=" + TxidText('f') + ":3", "outscript=1:",
                   "set=prevtxs:[" + PrevOut(TxidText('f'), 3, scriptPubKey) + "]",
                   "set=privatekeys:[\"" + Secret(keyA) + "\",\"" + Secret(keyB) + "\"]", "sign=ALL"});
    EXPECT_FALSE(Verifies(txBare, 0, scriptPubKey));
}

TEST_F(TxCommandsTest, ZeroSecretIsRefusedWithoutEndingTheProcess)
{
    // A well-formed secret text whose 32 bytes are zero: no key.
    std::vector<unsigned char> vch = Params().Base58Prefix(CChainParams::SECRET_KEY);
    // resize keeps the prefix and appends 32 zero bytes; the 1 after them is the compressed-key
    // marker. Encoding adds a correct checksum, so the text decodes and the refusal is about the
    // key itself.
    vch.resize(vch.size() + 32, 0);
    vch.push_back(1);
    CMutableTransaction tx;
    try {
        // The error may come from either the "set=" or the "sign=" command; the catch covers both.
        Apply(tx, {"set=privatekeys:[\"" + EncodeBase58WithChecksum(vch) + "\"]", "set=prevtxs:[]", "sign="});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "privatekey not valid");
    }
}

// The built program, run as a user would: its signed output verifies.
TEST_F(TxCommandsTest, ProgramOutputVerifiesWithTheInterpreter)
{
    const CKey key = FixedKey(8);
    const CScript script = PayToKeyHashScript(key.GetPubKey());
    const std::string strAddr = CGorvaneAddress(key.GetPubKey().GetID()).ToString();
    // The arguments go straight to execv with no shell between, so quotes and brackets need no
    // escaping. The first element is also the path to run.
    const std::vector<std::string> vArgs{KLQ_TX_TOOL_PATH,
                                         "-create",
                                         "in=" + TxidText('9') + ":1",
                                         "outaddr=0.999:" + strAddr,
                                         "set=privatekeys:[\"" + Secret(key) + "\"]",
                                         "set=prevtxs:[" + PrevOut(TxidText('9'), 1, script) + "]",
                                         "sign=ALL"};

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Standard output becomes the pipe's write end. Both original descriptors can then be
        // closed, leaving that one copy as the child's writer.
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        // The pointers refer to strings owned by vArgs, which stays alive until execv replaces the
        // process. The list must end with a null pointer.
        for (const std::string& s : vArgs)
            argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached when execv fails. _exit skips exit handlers and stdio flushing, so the child
        // does not repeat the test runner's buffered output, and 127 fails the status check in the
        // parent.
        _exit(127);
    }
    // While the parent held its own write end open, read would not report end of file and the loop
    // below would hang.
    close(fds[1]);
    std::string strOut;
    char buf[4096];
    ssize_t n;
    // Drains the pipe before waiting. In the other order, a child blocked on a full pipe and a
    // parent in waitpid would wait for each other.
    while ((n = read(fds[0], buf, sizeof(buf))) > 0)
        strOut.append(buf, n);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    ASSERT_FALSE(strOut.empty());
    // One newline is expected at the end and is cut off before decoding, so the rest must be pure
    // hex.
    ASSERT_EQ(strOut.back(), '\n');
    CTransaction txSigned;
    ASSERT_TRUE(DecodeTransactionHex(txSigned, strOut.substr(0, strOut.size() - 1)));
    const CMutableTransaction tx(txSigned);
    ASSERT_EQ(tx.vin.size(), 1u);
    // 0.999 coins at 100,000,000 units each.
    EXPECT_EQ(tx.vout[0].nValue, 99900000);
    for (unsigned int i = 0; i < tx.vin.size(); i++)
        EXPECT_TRUE(Verifies(tx, i, script));
}
