// Double SHA-256, Hash160 and the hashing writer.
#include "util/hash.h"

#include "crypto/ripemd160.h"

#include <cstring>

namespace hash_detail {

uint256 DoubleSha256(const unsigned char* p1, size_t n1, const unsigned char* p2, size_t n2)
{
    uint256 result;
    if (n1 + n2 == 64) {
        // A merkle node or any other 64-byte input: the batched transform
        // skips the padding-block schedule and buffering.
        unsigned char buf[64];
        if (n1) std::memcpy(buf, p1, n1);
        if (n2) std::memcpy(buf + n1, p2, n2);
        DoubleSha256Batch64(result.begin(), buf, 1);
        return result;
    }
    unsigned char tmp[CSha256Hasher::OUTPUT_SIZE];
    CSha256Hasher hasher;
    hasher.Write(p1, n1).Write(p2, n2).Finalize(tmp);
    hasher.Reset().Write(tmp, sizeof(tmp)).Finalize(result.begin());
    return result;
}

uint160 Hash160(const unsigned char* p, size_t n)
{
    unsigned char tmp[CSha256Hasher::OUTPUT_SIZE];
    CSha256Hasher().Write(p, n).Finalize(tmp);
    uint160 result;
    CRipemd160Hasher().Write(tmp, sizeof(tmp)).Finalize(result.begin());
    return result;
}

} // namespace hash_detail

uint256 CHashingWriter::GetHash()
{
    unsigned char tmp[CSha256Hasher::OUTPUT_SIZE];
    hasher.Finalize(tmp);
    uint256 result;
    hasher.Reset().Write(tmp, sizeof(tmp)).Finalize(result.begin());
    return result;
}
