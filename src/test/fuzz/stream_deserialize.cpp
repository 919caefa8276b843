// Fuzz target: hostile bytes read through the serialization rules from a
// CDataStream and a CBufferedFile. Reads may fail only with a stream failure;
// whatever reads cleanly must write back to the same bytes and size.
#include "util/serialize.h"
#include "util/streams.h"
#include "util/uint256.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

void Require(bool f)
{
    if (!f) std::abort();
}

// Reads a T, then checks that writing it back gives the consumed bytes and
// that the size counter agrees (for canonical encodings).
template <typename T>
void RoundTrip(CDataStream& ss, bool fCanonical)
{
    const CDataStream::vector_type vchBefore(ss.begin(), ss.end());
    T obj;
    ss >> obj;
    const size_t nConsumed = vchBefore.size() - ss.size();
    CDataStream ssOut(ss.GetType(), ss.GetVersion());
    ssOut << obj;
    Require(GetSerializeSize(obj, ss.GetType(), ss.GetVersion()) == ssOut.size());
    if (fCanonical) {
        Require(ssOut.size() == nConsumed);
        Require(std::equal(ssOut.begin(), ssOut.end(), vchBefore.begin()));
    }
}

void FuzzDataStream(uint8_t nSelector, const uint8_t* data, size_t size)
{
    CDataStream ss(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, SERTYPE_NETWORK,
                   70950);
    while (!ss.empty()) {
        switch (nSelector++ % 11) {
        case 0: {
            const size_t nBefore = ss.size();
            const uint64_t n = ReadCompactSize(ss);
            Require(n <= MAX_SIZE && GetSizeOfCompactSize(n) == nBefore - ss.size());
            break;
        }
        case 1: {
            const size_t nBefore = ss.size();
            const uint64_t n = ReadVarInteger(ss);
            Require(GetSizeOfVarInteger(n) == nBefore - ss.size());
            break;
        }
        case 2: RoundTrip<std::vector<unsigned char>>(ss, true); break;
        case 3: RoundTrip<std::vector<uint32_t>>(ss, true); break;
        case 4: RoundTrip<std::string>(ss, true); break;
        case 5: RoundTrip<std::vector<std::string>>(ss, true); break;
        case 6: RoundTrip<std::map<std::string, uint16_t>>(ss, false); break; // repeated keys drop out
        case 7: RoundTrip<std::set<uint64_t>>(ss, false); break;
        case 8: RoundTrip<std::pair<uint256, std::vector<int64_t>>>(ss, true); break;
        case 9: {
            std::string str;
            ss >> BoundedString(str, 40);
            Require(str.size() <= 40);
            break;
        }
        case 10: RoundTrip<std::vector<std::vector<unsigned char>>>(ss, true); break;
        }
    }
}

// Random reads, rewinds and scans over a small ring buffer.
void FuzzBufferedFile(const uint8_t* data, size_t size)
{
    if (size < 2) return;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) return;
    const uint64_t nBufSize = 2 + data[0] % 64;
    const uint64_t nRewind = data[1] % nBufSize;
    CBufferedFile bf(file, nBufSize, nRewind, SERTYPE_DISK, 3000000);
    for (size_t i = 2; i < size && !bf.AtEnd(); ++i) {
        const uint8_t op = data[i];
        const uint64_t nPos = bf.GetReadPosition();
        switch (op % 5) {
        case 0: {
            char buf[64];
            const size_t n = op / 5 % 64;
            bf.read(buf, n);
            Require(bf.GetReadPosition() == nPos + n);
            for (size_t j = 0; j < n; ++j)
                Require(static_cast<uint8_t>(buf[j]) == data[nPos + j]); // the file is the input itself
            break;
        }
        case 1: bf.SetReadPosition(nPos - std::min<uint64_t>(nPos, op / 5)); break;
        case 2: bf.SetReadPosition(nPos + op / 5); break;
        case 3: bf.SeekToByte(op); Require(data[bf.GetReadPosition()] == op); break;
        case 4: bf.SetReadLimit(nPos + op / 5); break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    try {
        if (data[0] == 0xff)
            FuzzBufferedFile(data + 1, size - 1);
        else
            FuzzDataStream(data[0], data + 1, size - 1);
    } catch (const std::ios_base::failure&) {
        // Hostile input is reported as a stream failure and nothing else.
    }
    return 0;
}
