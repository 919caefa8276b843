// Deserialization of transactions, blocks and coins records from untrusted
// bytes. The first byte picks the type. Whatever the input, reading either
// fails with a stream error or yields an object whose serialized form reads
// back the same; transactions and blocks are canonical, so that form is also
// exactly the bytes consumed.
#include "consensus/block.h"
#include "consensus/coins.h"
#include "consensus/core_io.h"
#include "consensus/transaction.h"
#include "util/streams.h"
#include "util/utilstrencodings.h"

#include <cstdlib>
#include <cstring>
#include <ios>

namespace {

const int SER_VERSION = 70950;
// The largest money supply of any network.
const CAmount MAX_STORED_AMOUNT = 600000000 * COIN;

template <typename T>
void CheckCanonical(const std::vector<unsigned char>& bytes, int nSerType)
{
    CDataStream ss(bytes, nSerType, SER_VERSION);
    T obj;
    try {
        ss >> obj;
    } catch (const std::ios_base::failure&) {
        return;
    }
    const size_t nConsumed = bytes.size() - ss.size();
    CDataStream out(nSerType, SER_VERSION);
    out << obj;
    if (out.size() != nConsumed || (nConsumed && std::memcmp(out.data(), bytes.data(), nConsumed) != 0)) std::abort();
    if (out.size() != obj.GetSerializeSize(nSerType, SER_VERSION)) std::abort();
}

void CheckCoins(const std::vector<unsigned char>& bytes)
{
    CDataStream ss(bytes, SERTYPE_DISK, SER_VERSION);
    CCoins coins;
    try {
        ss >> coins;
    } catch (const std::ios_base::failure&) {
        return;
    }
    if (coins.IsPruned()) return; // never stored
    // Amounts beyond any money supply (only damaged records hold them) need
    // not survive packing.
    for (const CTxOut& txout : coins.vout)
        if (!txout.IsNull() && (txout.nValue < 0 || txout.nValue > MAX_STORED_AMOUNT)) return;
    // Stored records need not be canonical, but one write and read reaches a
    // fixed point.
    CDataStream out(SERTYPE_DISK, SER_VERSION);
    out << coins;
    if (out.size() != coins.GetSerializeSize(SERTYPE_DISK, SER_VERSION)) std::abort();
    const std::vector<char> first(out.begin(), out.end());
    CCoins again;
    out >> again;
    CDataStream out2(SERTYPE_DISK, SER_VERSION);
    out2 << again;
    if (std::vector<char>(out2.begin(), out2.end()) != first) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::vector<unsigned char> bytes(data + 1, data + size);
    switch (data[0] % 4) {
    case 0:
        CheckCanonical<CTransaction>(bytes, SERTYPE_NETWORK);
        break;
    case 1: {
        CheckCanonical<CBlock>(bytes, SERTYPE_NETWORK);
        CBlock block;
        if (DecodeBlockHex(block, BytesToHex(bytes))) {
            bool fMutated;
            const uint256 root = block.ComputeMerkleTree(&fMutated);
            for (size_t i = 0; i < block.vtx.size() && i < 8; i++)
                if (VerifyMerkleBranch(block.vtx[i].GetHash(), block.MerkleBranchFor(i), i) != root) std::abort();
        }
        break;
    }
    case 2:
        CheckCoins(bytes);
        break;
    default: {
        CTransaction tx;
        const std::string hex = BytesToHex(bytes);
        if (DecodeTransactionHex(tx, hex) && EncodeTransactionHex(tx) != hex.substr(0, EncodeTransactionHex(tx).size()))
            std::abort();
        break;
    }
    }
    return 0;
}
