// The eleven-stage block-header hash. Each stage runs once with its own
// context on the stack; nothing is allocated or kept between calls.
#include "util/hashchain11.h"

#include "crypto/blake512.h"
#include "crypto/bmw512.h"
#include "crypto/cubehash512.h"
#include "crypto/echo512.h"
#include "crypto/groestl512.h"
#include "crypto/jh512.h"
#include "crypto/keccak512.h"
#include "crypto/luffa512.h"
#include "crypto/shavite512.h"
#include "crypto/simd512.h"
#include "crypto/skein512.h"

#include <cstring>

namespace {

// Init, one Update with [in, in + len), Close into out.
template <typename Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, const unsigned char*, size_t),
          void (*Close)(Ctx*, unsigned char*)>
inline void Stage(const unsigned char* in, size_t len, unsigned char* out)
{
    Ctx ctx;
    Init(&ctx);
    Update(&ctx, in, len);
    Close(&ctx, out);
}

} // namespace

uint256 HashChain11(const unsigned char* first, const unsigned char* last)
{
    // The first stage gets a valid pointer even for an empty range.
    const unsigned char empty = 0;
    const unsigned char* data = first != last ? first : &empty;
    const size_t len = static_cast<size_t>(last - first);

    unsigned char d[11][64];
    Stage<Blake512Context, Blake512Init, Blake512Update, Blake512Close>(data, len, d[0]);
    Stage<Bmw512Context, Bmw512Init, Bmw512Update, Bmw512Close>(d[0], 64, d[1]);
    Stage<Groestl512Context, Groestl512Init, Groestl512Update, Groestl512Close>(d[1], 64, d[2]);
    Stage<Skein512Context, Skein512Init, Skein512Update, Skein512Close>(d[2], 64, d[3]);
    Stage<Jh512Context, Jh512Init, Jh512Update, Jh512Close>(d[3], 64, d[4]);
    Stage<Keccak512Context, Keccak512Init, Keccak512Update, Keccak512Close>(d[4], 64, d[5]);
    Stage<Luffa512Context, Luffa512Init, Luffa512Update, Luffa512Close>(d[5], 64, d[6]);
    Stage<CubeHash512Context, CubeHash512Init, CubeHash512Update, CubeHash512Close>(d[6], 64, d[7]);
    Stage<Shavite512Context, Shavite512Init, Shavite512Update, Shavite512Close>(d[7], 64, d[8]);
    Stage<Simd512Context, Simd512Init, Simd512Update, Simd512Close>(d[8], 64, d[9]);
    Stage<Echo512Context, Echo512Init, Echo512Update, Echo512Close>(d[9], 64, d[10]);

    // Bytes 0 to 31 of the last digest, byte 0 the least significant.
    uint256 result;
    std::memcpy(result.begin(), d[10], result.size());
    return result;
}
