// Tests of the transaction model: the serialized form and the id, the
// coinbase and coinstake tests, value sums, modified sizes, outpoint order,
// dust and the text forms.
#include "consensus/transaction.h"

#include "test/util/script_asm.h"
#include "util/hash.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

namespace {

// Fills the 32 bytes in memory order with c, c + 1 and so on, so HashOf(0x10) is 10 11 ... 2f in
// memory. No two bytes are equal, which makes a reversed or shifted hash show up in a comparison.
uint256 HashOf(unsigned char c)
{
    uint256 h;
    for (unsigned char* p = h.begin(); p != h.end(); ++p)
        *p = c++;
    return h;
}

// One input has a script and a non-default sequence, the other an empty script and the default
// sequence; the outputs likewise pair a real script with an empty one. The lock time has four
// different bytes so that its byte order is visible. SerializedFormAndId spells out these values
// by hand, so a change here must be repeated there.
CMutableTransaction SampleTransaction()
{
    CMutableTransaction mtx;
    mtx.nVersion = 1;
    mtx.vin.emplace_back(HashOf(0x10), 3, AssembleScript("'sig' 'key'"), 0xfffffffe);
    mtx.vin.emplace_back(COutPoint(HashOf(0x40), 0), CScript());
    mtx.vout.emplace_back(5 * COIN,
                          AssembleScript("DUP HASH160 0x14" + std::string(40, 'e') + " EQUALVERIFY CHECKSIG"));
    mtx.vout.emplace_back(1, CScript());
    mtx.nLockTime = 0x01020304;
    return mtx;
}

// Gives the bytes as they are serialized. ToString() prints the number with its highest byte
// first, the reverse of this order, and would not fit into the expected hex strings.
std::string MemoryHex(const uint256& h)
{
    return BytesToHex(h.begin(), h.end());
}

// OP_NOP is a single byte, so the script is exactly n bytes long and the size sums in
// ModifiedSizeAndPriority can be done by hand.
CScript Filler(size_t n)
{
    CScript s;
    s.assign(n, OP_NOP);
    return s;
}

std::string SerializedHex(const CTransaction& tx)
{
    CDataStream ss(SERTYPE_NETWORK, TX_HASH_SER_VERSION);
    ss << tx;
    return BytesToHex(ss.begin(), ss.end());
}

} // namespace

TEST(TransactionTest, SerializedFormAndId)
{
    const CMutableTransaction mtx = SampleTransaction();
    const CTransaction tx(mtx);

    // The outpoint's index 3 is little-endian; 08 is the script length, covering two pushes of a
    // length byte 03 and three characters each; the sequence 0xfffffffe closes the input.
    std::string strIn0 = MemoryHex(HashOf(0x10)) + "03000000" +
                         "08"
                         "03736967"
                         "036b6579" +
                         "feffffff";
    std::string strIn1 = MemoryHex(HashOf(0x40)) + "00000000" + "00" + "ffffffff";
    // 5 * COIN = 500,000,000 = 0x1dcd6500, written as eight little-endian bytes. The script length
    // 0x19 = 25 is 3 opcode and push bytes, 20 hash bytes (40 hex digits) and 2 closing opcodes.
    std::string strOut0 = "0065cd1d00000000"
                          "19"
                          "76a914" +
                          std::string(40, 'e') + "88ac";
    std::string strOut1 = "0100000000000000"
                          "00";
    const std::string strExpected = "01000000"
                                    "02" +
                                    strIn0 + strIn1 + "02" + strOut0 + strOut1 + "04030201";
    EXPECT_EQ(SerializedHex(tx), strExpected);

    // The id is the double SHA-256 of exactly these bytes, for both forms.
    const std::vector<unsigned char> raw = HexToBytes(strExpected);
    EXPECT_EQ(tx.GetHash(), DoubleSha256(raw));
    EXPECT_EQ(mtx.GetHash(), tx.GetHash());

    // The computed size counter agrees with the bytes.
    EXPECT_EQ(::GetSerializeSize(tx, SERTYPE_NETWORK, TX_HASH_SER_VERSION), raw.size());

    // Reading computes the id; the round trip keeps every field.
    CDataStream ss(raw, SERTYPE_DISK, 3000000);
    // A default-constructed transaction has the zero id, so the matching id after the read can
    // only come from the read itself. The stream's type and version differ from those used for
    // writing, which shows that neither affects the format.
    CTransaction txRead;
    EXPECT_EQ(txRead.GetHash(), uint256());
    ss >> txRead;
    EXPECT_TRUE(ss.empty());
    EXPECT_EQ(txRead.GetHash(), tx.GetHash());
    EXPECT_EQ(txRead.vin, tx.vin);
    EXPECT_EQ(txRead.vout, tx.vout);
    EXPECT_EQ(txRead.nLockTime, tx.nLockTime);

    // A change of any field changes the id of the mutable form, not the
    // stored id of an immutable copy until it is recomputed.
    CMutableTransaction mtx2 = mtx;
    mtx2.vin[1].nSequence = 7;
    EXPECT_NE(mtx2.GetHash(), mtx.GetHash());
    // The copy takes over the stored id, and assigning to a field leaves that id stale. Code that
    // edits a CTransaction in place has to call RecomputeHash() before it relies on GetHash().
    CTransaction tx2 = tx;
    tx2.nLockTime = 0;
    EXPECT_EQ(tx2.GetHash(), tx.GetHash());
    tx2.RecomputeHash();
    EXPECT_NE(tx2.GetHash(), tx.GetHash());

    // Assignment takes the stored id along.
    CTransaction tx3;
    tx3 = tx2;
    EXPECT_EQ(tx3.GetHash(), tx2.GetHash());
    // The mutable form hashes its current fields, so this equality holds only because tx2 was
    // recomputed before it was assigned to tx3.
    EXPECT_EQ(CMutableTransaction(tx3).GetHash(), tx3.GetHash());

    // Truncated bytes fail to read.
    CDataStream ssShort(std::vector<unsigned char>(raw.begin(), raw.end() - 1), SERTYPE_NETWORK, 70950);
    // One byte is missing at the end, so the read gets as far as nLockTime and finds three of its
    // four bytes.
    CTransaction txShort;
    EXPECT_THROW(ssShort >> txShort, std::ios_base::failure);
}

TEST(TransactionTest, DefaultsAndHashes)
{
    const CTransaction tx;
    EXPECT_EQ(tx.nVersion, 1);
    EXPECT_TRUE(tx.vin.empty() && tx.vout.empty());
    EXPECT_EQ(tx.nLockTime, 0u);
    // The default constructor stores zero rather than the hash of the empty form. The mutable form
    // computes its hash on request, and converting from it computes the id too, so both of those
    // give the hash of the ten bytes below.
    EXPECT_EQ(tx.GetHash(), uint256());
    EXPECT_NE(CMutableTransaction().GetHash(), uint256());
    EXPECT_EQ(CTransaction(CMutableTransaction()).GetHash(), CMutableTransaction().GetHash());
    EXPECT_EQ(SerializedHex(tx), "01000000"
                                 "00"
                                 "00"
                                 "00000000");

    const COutPoint out(HashOf(1), 0x01020304);
    EXPECT_EQ(out.GetHash(), DoubleSha256(HexToBytes(MemoryHex(HashOf(1)) + "04030201")));
    // -1 is eight ff bytes in two's complement, followed by 00 for the empty script.
    const CTxOut txout(-1, CScript());
    EXPECT_EQ(txout.GetHash(), DoubleSha256(HexToBytes("ffffffffffffffff00")));

    // Null needs both the zero hash and the index 0xffffffff; the next two lines each break one
    // half.
    EXPECT_TRUE(COutPoint().IsNull());
    EXPECT_FALSE(COutPoint(uint256(), 0).IsNull());
    EXPECT_FALSE(COutPoint(HashOf(1), 0xffffffff).IsNull());
    EXPECT_TRUE(CTxIn().IsFinal());
    EXPECT_TRUE(CTxIn().prevout.IsNull());
    EXPECT_TRUE(CTxOut().IsNull());
    // Null and empty are separate states. Empty means value 0 with no script, which is what marks
    // the first output of a coinstake.
    EXPECT_FALSE(CTxOut().IsEmpty());
    CTxOut o(0, AssembleScript("1"));
    EXPECT_FALSE(o.IsEmpty());
    o.SetEmpty();
    EXPECT_TRUE(o.IsEmpty());
    o.SetNull();
    EXPECT_TRUE(o.IsNull() && o.scriptPubKey.empty());
}

// A coinbase has exactly one input, with a null outpoint, whatever its outputs. A coinstake needs
// a non-null first outpoint, at least two outputs and an empty first output. The rows each vary
// one of these conditions: a null second input does no harm, while a zero value with a script does
// not count as empty.
TEST(TransactionTest, CoinbaseAndCoinstake)
{
    const CTxIn inNull;
    const CTxIn inSpend(HashOf(9), 0);
    const CTxOut outEmpty(0, CScript());
    const CTxOut outPay(COIN, AssembleScript("1"));
    const CTxOut outZeroScript(0, AssembleScript("1"));
    const struct
    {
        std::vector<CTxIn> vin;
        std::vector<CTxOut> vout;
        bool fCoinBase, fCoinStake;
    } cases[] = {
        {{}, {}, false, false},
        {{}, {outEmpty, outPay}, false, false},
        {{inNull}, {}, true, false},
        {{inNull}, {outEmpty, outPay}, true, false},
        {{inNull, inSpend}, {outPay}, false, false},
        {{inSpend}, {outEmpty, outPay}, false, true},
        {{inSpend, inNull}, {outEmpty, outPay, outPay}, false, true},
        {{inSpend}, {outEmpty}, false, false},
        {{inSpend}, {outZeroScript, outPay}, false, false},
        {{inSpend}, {outPay, outEmpty}, false, false},
    };
    // The row number is printed on failure, as the rows have no names.
    int i = 0;
    for (const auto& c : cases) {
        CMutableTransaction mtx;
        mtx.vin = c.vin;
        mtx.vout = c.vout;
        const CTransaction tx(mtx);
        EXPECT_EQ(tx.IsCoinBase(), c.fCoinBase) << i;
        EXPECT_EQ(tx.IsCoinStake(), c.fCoinStake) << i;
        ++i;
    }
}

// The outpoint must name the last output of a coinstake with at least three outputs, and that
// output's script must differ from the staker's. HashOf(1) is not the transaction's id, yet one
// case succeeds: only the index is compared, and the caller has to pass the matching transaction.
TEST(TransactionTest, MasternodePaymentOutput)
{
    CMutableTransaction mtx;
    mtx.vin.emplace_back(HashOf(9), 0);
    mtx.vout.emplace_back(0, CScript());
    mtx.vout.emplace_back(COIN, AssembleScript("'staker' CHECKSIG"));
    EXPECT_FALSE(COutPoint(HashOf(1), 1).IsMasternodePaymentOutput(CTransaction(mtx))); // two outputs

    mtx.vout.emplace_back(COIN, AssembleScript("'staker' CHECKSIG"));
    EXPECT_FALSE(COutPoint(HashOf(1), 2).IsMasternodePaymentOutput(CTransaction(mtx))); // same script

    mtx.vout.back().scriptPubKey = AssembleScript("'masternode' CHECKSIG");
    const CTransaction tx(mtx);
    EXPECT_TRUE(COutPoint(HashOf(1), 2).IsMasternodePaymentOutput(tx));
    EXPECT_FALSE(COutPoint(HashOf(1), 1).IsMasternodePaymentOutput(tx)); // not the last output
    // Index 3 lies past the three outputs and gives false.
    EXPECT_FALSE(COutPoint(HashOf(1), 3).IsMasternodePaymentOutput(tx));

    mtx.vout[0].nValue = 1; // no longer a coinstake
    EXPECT_FALSE(COutPoint(HashOf(1), 2).IsMasternodePaymentOutput(CTransaction(mtx)));
}

TEST(TransactionTest, GetValueOut)
{
    CMutableTransaction mtx;
    EXPECT_EQ(CTransaction(mtx).GetValueOut(), 0);
    mtx.vout.emplace_back(3 * COIN, CScript());
    // The two values add up to exactly the largest CAmount, which is still accepted; the single
    // unit added next is the first to overflow.
    mtx.vout.emplace_back(std::numeric_limits<CAmount>::max() - 3 * COIN, CScript());
    EXPECT_EQ(CTransaction(mtx).GetValueOut(), std::numeric_limits<CAmount>::max());

    mtx.vout.emplace_back(1, CScript());
    // A try block is used instead of EXPECT_THROW because the message is compared as well.
    // ADD_FAILURE() is reached only if nothing was thrown.
    try {
        CTransaction(mtx).GetValueOut();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CTransaction::GetValueOut() : value out of range : wraps the int64_t boundary");
    }

    mtx.vout.clear();
    mtx.vout.emplace_back(COIN, CScript());
    // The sum would be COIN - 1, still positive, so the error must come from looking at the single
    // value and not at the total.
    mtx.vout.emplace_back(-1, CScript());
    try {
        CTransaction(mtx).GetValueOut();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CTransaction::GetValueOut() : value out of range : less than 0");
    }
}

// An input subtracts 41 plus its script size, the latter capped at 110, and only while the
// remaining size is greater than that offset. The 150-byte script therefore counts as 41 + 110 =
// 151 and the 10-byte script as 51.
TEST(TransactionTest, ModifiedSizeAndPriority)
{
    CMutableTransaction mtx;
    mtx.vin.emplace_back(HashOf(2), 0, Filler(150));
    const CTransaction tx(mtx);
    EXPECT_EQ(tx.GetModifiedSize(200), 49u); // 200 - (41 + 110)
    EXPECT_EQ(tx.GetModifiedSize(100), 100u);
    EXPECT_EQ(tx.GetModifiedSize(151), 151u); // not greater than the offset

    // 0 means the serialized size: 4 + 1 + (36 + 1 + 150 + 4) + 1 + 4 = 201.
    EXPECT_EQ(tx.GetModifiedSize(0), 201u - 151u);

    mtx.vin.emplace_back(HashOf(3), 0, Filler(10));
    const CTransaction tx2(mtx);
    EXPECT_EQ(tx2.GetModifiedSize(1000), 1000u - 151u - 51u);
    // After the first input 9 bytes remain, less than the second offset of 51, so they are kept
    // and the size cannot go below zero.
    EXPECT_EQ(tx2.GetModifiedSize(160), 160u - 151u); // second input no longer fits

    // The priority is divided by the modified size: 490 / (200 - 151) = 10.
    EXPECT_DOUBLE_EQ(tx.ComputePriorityFromInputs(490.0, 200), 10.0);
    // 151 is not greater than the first offset, but it is greater than 51: 490 / (151 - 51) = 4.9.
    EXPECT_DOUBLE_EQ(tx2.ComputePriorityFromInputs(490.0, 151), 4.9); // only the second input subtracts
    CTransaction txNoInputs;
    // Size 0 again stands for the serialized size, 10 bytes for a transaction without inputs and
    // outputs.
    EXPECT_DOUBLE_EQ(txNoInputs.ComputePriorityFromInputs(5.0, 0), 5.0 / 10);
}

TEST(TransactionTest, OutPointOrder)
{
    uint256 hLow, hHigh;
    hLow.SetHex("00000000000000000000000000000000000000000000000000000000000000ff");
    hHigh.SetHex("0100000000000000000000000000000000000000000000000000000000000000");
    // Numeric, not byte-wise: the high number has a zero first byte in memory.
    EXPECT_TRUE(COutPoint(hLow, 5) < COutPoint(hHigh, 0));
    EXPECT_FALSE(COutPoint(hHigh, 0) < COutPoint(hLow, 5));
    EXPECT_TRUE(COutPoint(hLow, 0) < COutPoint(hLow, 1));
    // The index compares as unsigned; as a signed number 0xffffffff would be -1 and sort first.
    EXPECT_TRUE(COutPoint(hLow, 0x7fffffff) < COutPoint(hLow, 0xffffffff));
    EXPECT_FALSE(COutPoint(hLow, 1) < COutPoint(hLow, 1));

    // The repeated outpoint is dropped because neither copy is less than the other, leaving three
    // entries with the largest index last.
    std::set<COutPoint> set{COutPoint(hLow, 2), COutPoint(hLow, 2), COutPoint(hLow, 0xffffffff), COutPoint(hLow, 0)};
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set.rbegin()->n, 0xffffffffu);
}

TEST(TransactionTest, Dust)
{
    // 34-byte pay-to-key-hash output + 148 = 182 bytes; at 10000 per kB the
    // fee is 1820 and the threshold three times that.
    const CTxOut out(5459, AssembleScript("DUP HASH160 0x14" + std::string(40, '0') + " EQUALVERIFY CHECKSIG"));
    const CFeeRate rate(10000);
    EXPECT_EQ(out.GetDustThreshold(rate), 5460);
    EXPECT_TRUE(out.IsDust(rate));
    // Dust is strictly below the threshold, so 5460 itself passes. With a zero rate the threshold
    // is 0, and even a value of 0 is not below it.
    EXPECT_FALSE(CTxOut(5460, out.scriptPubKey).IsDust(rate));
    EXPECT_FALSE(CTxOut(0, out.scriptPubKey).IsDust(CFeeRate(0)));
}

TEST(TransactionTest, TextForms)
{
    const uint256 h = HashOf(0xa0);
    const std::string strHash = h.ToString();
    EXPECT_EQ(COutPoint(h, 7).ToString(), "COutPoint(" + strHash + ", 7)");
    EXPECT_EQ(COutPoint(h, 7).ToCompactString(), strHash + "-7");

    // The script text is cut to 24 characters, here 12 of the 20 pushed bytes. The sequence is
    // printed because it is not the default 0xffffffff; the next case leaves it out.
    EXPECT_EQ(CTxIn(h, 1, AssembleScript("'aaaaaaaaaaaaaaaaaaaa' 'b'"), 0).ToString(),
              "CTxIn(COutPoint(" + strHash + ", 1), scriptSig=616161616161616161616161, nSequence=0)");
    EXPECT_EQ(CTxIn(h, 1, AssembleScript("1 2")).ToString(), "CTxIn(COutPoint(" + strHash + ", 1), scriptSig=1 2)");
    // A null outpoint switches to the coinbase form, which prints the raw script in full,
    // including the push byte 04.
    EXPECT_EQ(CTxIn(COutPoint(), AssembleScript("0x0401020304")).ToString(),
              "CTxIn(COutPoint(" + uint256().ToString() + ", 4294967295), coinbase 0401020304)");

    // The script text is cut to 30 characters: 18 for the two opcode names with their spaces, then
    // 12 digits of the hash.
    EXPECT_EQ(CTxOut(150000001, AssembleScript("DUP HASH160 0x14" + std::string(40, 'f') + " EQUALVERIFY CHECKSIG"))
                  .ToString(),
              "CTxOut(nValue=1.50000001, scriptPubKey=OP_DUP OP_HASH160 ffffffffffff)");

    CMutableTransaction mtx;
    mtx.vin.emplace_back(h, 1, AssembleScript("1 2"));
    mtx.vout.emplace_back(COIN, AssembleScript("3"));
    mtx.nLockTime = 9;
    const CTransaction tx(mtx);
    const std::string strBody =
        "    CTxIn(COutPoint(" + strHash + ", 1), scriptSig=1 2)\n" + "    CTxOut(nValue=1.00000000, scriptPubKey=3)\n";
    // The immutable form shows the first ten digits of its id; the mutable form prints no hash.
    // The indented input and output lines are the same for both.
    EXPECT_EQ(tx.ToString(), "CTransaction(hash=" + tx.GetHash().ToString().substr(0, 10) +
                                 ", ver=1, vin.size=1, vout.size=1, nLockTime=9)\n" + strBody);
    EXPECT_EQ(mtx.ToString(), "CMutableTransaction(ver=1, vin.size=1, vout.size=1, nLockTime=9)\n" + strBody);
}
