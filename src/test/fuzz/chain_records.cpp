// Records of the block-index database and the undo files from outside (a
// damaged or foreign data directory): block-index entries, transaction
// positions, block-file statistics and block undo data. Whatever reads
// writes a form that reads back to the same form.
#include "chain/blockfiles.h"
#include "chain/txdb.h"
#include "test/fuzz/fuzz_scratch.h"
#include "util/clientversion.h"
#include "util/streams.h"

#include <cstdint>
#include <cstdlib>
#include <ios>
#include <string>
#include <vector>

namespace {

template <typename T>
bool ReadBack(const std::vector<unsigned char>& vch, T& obj)
{
    CDataStream ss(vch, SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    try {
        ss >> obj;
    } catch (const std::ios_base::failure&) {
        return false;
    }
    return true;
}

template <typename T>
std::string Written(const T& obj)
{
    CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    ss << obj;
    return ss.str();
}

// The written form of what was read reads back and writes the same again.
template <typename T>
void CheckStable(const std::vector<unsigned char>& vch)
{
    T obj;
    if (!ReadBack(vch, obj)) return;
    const std::string strOnce = Written(obj);
    T again;
    Require(ReadBack(std::vector<unsigned char>(strOnce.begin(), strOnce.end()), again));
    Require(Written(again) == strOnce);
}

void CheckIndexRecord(const std::vector<unsigned char>& vch)
{
    CBlockIndexRecord record;
    if (!ReadBack(vch, record)) return;
    // A proof-of-work entry stores no stake.
    Require(record.IsProofOfStake() || (record.prevoutStaked.IsNull() && record.nStakedTime == 0));
    record.ComputeBlockHash();
    CheckStable<CBlockIndexRecord>(vch);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::vector<unsigned char> vch(data + 1, data + size);
    switch (data[0] % 4) {
    case 0:
        CheckIndexRecord(vch);
        break;
    case 1:
        CheckStable<CBlockUndo>(vch);
        break;
    case 2:
        CheckStable<CTxFilePos>(vch);
        break;
    case 3:
        CheckStable<CBlockFileInfo>(vch);
        break;
    }
    return 0;
}
