// Groestl-512: table-driven rounds of P and Q, the compression
// P(h ^ m) ^ Q(m) ^ h, buffered absorb, padding and the output transformation.
#include "crypto/groestl512.h"

#include "crypto/block_feed.h"
#include "crypto/common.h"

#include <cstring>

namespace {

constexpr size_t BLOCK = 128;

// T0[x] holds, from the least significant byte up, 2, 7, 5, 3, 5, 4, 3, 2
// times S(x) in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr uint64_t GROESTL512_T0[256] = {
    0xc6a597f4a5f432c6ULL, 0xf884eb9784976ff8ULL, 0xee99c7b099b05eeeULL, 0xf68df78c8d8c7af6ULL,
    0xff0de5170d17e8ffULL, 0xd6bdb7dcbddc0ad6ULL, 0xdeb1a7c8b1c816deULL, 0x915439fc54fc6d91ULL,
    0x6050c0f050f09060ULL, 0x0203040503050702ULL, 0xcea987e0a9e02eceULL, 0x567dac877d87d156ULL,
    0xe719d52b192bcce7ULL, 0xb56271a662a613b5ULL, 0x4de69a31e6317c4dULL, 0xec9ac3b59ab559ecULL,
    0x8f4505cf45cf408fULL, 0x1f9d3ebc9dbca31fULL, 0x894009c040c04989ULL, 0xfa87ef92879268faULL,
    0xef15c53f153fd0efULL, 0xb2eb7f26eb2694b2ULL, 0x8ec90740c940ce8eULL, 0xfb0bed1d0b1de6fbULL,
    0x41ec822fec2f6e41ULL, 0xb3677da967a91ab3ULL, 0x5ffdbe1cfd1c435fULL, 0x45ea8a25ea256045ULL,
    0x23bf46dabfdaf923ULL, 0x53f7a602f7025153ULL, 0xe496d3a196a145e4ULL, 0x9b5b2ded5bed769bULL,
    0x75c2ea5dc25d2875ULL, 0xe11cd9241c24c5e1ULL, 0x3dae7ae9aee9d43dULL, 0x4c6a98be6abef24cULL,
    0x6c5ad8ee5aee826cULL, 0x7e41fcc341c3bd7eULL, 0xf502f1060206f3f5ULL, 0x834f1dd14fd15283ULL,
    0x685cd0e45ce48c68ULL, 0x51f4a207f4075651ULL, 0xd134b95c345c8dd1ULL, 0xf908e9180818e1f9ULL,
    0xe293dfae93ae4ce2ULL, 0xab734d9573953eabULL, 0x6253c4f553f59762ULL, 0x2a3f54413f416b2aULL,
    0x080c10140c141c08ULL, 0x955231f652f66395ULL, 0x46658caf65afe946ULL, 0x9d5e21e25ee27f9dULL,
    0x3028607828784830ULL, 0x37a16ef8a1f8cf37ULL, 0x0a0f14110f111b0aULL, 0x2fb55ec4b5c4eb2fULL,
    0x0e091c1b091b150eULL, 0x2436485a365a7e24ULL, 0x1b9b36b69bb6ad1bULL, 0xdf3da5473d4798dfULL,
    0xcd26816a266aa7cdULL, 0x4e699cbb69bbf54eULL, 0x7fcdfe4ccd4c337fULL, 0xea9fcfba9fba50eaULL,
    0x121b242d1b2d3f12ULL, 0x1d9e3ab99eb9a41dULL, 0x5874b09c749cc458ULL, 0x342e68722e724634ULL,
    0x362d6c772d774136ULL, 0xdcb2a3cdb2cd11dcULL, 0xb4ee7329ee299db4ULL, 0x5bfbb616fb164d5bULL,
    0xa4f65301f601a5a4ULL, 0x764decd74dd7a176ULL, 0xb76175a361a314b7ULL, 0x7dcefa49ce49347dULL,
    0x527ba48d7b8ddf52ULL, 0xdd3ea1423e429fddULL, 0x5e71bc937193cd5eULL, 0x139726a297a2b113ULL,
    0xa6f55704f504a2a6ULL, 0xb96869b868b801b9ULL, 0x0000000000000000ULL, 0xc12c99742c74b5c1ULL,
    0x406080a060a0e040ULL, 0xe31fdd211f21c2e3ULL, 0x79c8f243c8433a79ULL, 0xb6ed772ced2c9ab6ULL,
    0xd4beb3d9bed90dd4ULL, 0x8d4601ca46ca478dULL, 0x67d9ce70d9701767ULL, 0x724be4dd4bddaf72ULL,
    0x94de3379de79ed94ULL, 0x98d42b67d467ff98ULL, 0xb0e87b23e82393b0ULL, 0x854a11de4ade5b85ULL,
    0xbb6b6dbd6bbd06bbULL, 0xc52a917e2a7ebbc5ULL, 0x4fe59e34e5347b4fULL, 0xed16c13a163ad7edULL,
    0x86c51754c554d286ULL, 0x9ad72f62d762f89aULL, 0x6655ccff55ff9966ULL, 0x119422a794a7b611ULL,
    0x8acf0f4acf4ac08aULL, 0xe910c9301030d9e9ULL, 0x0406080a060a0e04ULL, 0xfe81e798819866feULL,
    0xa0f05b0bf00baba0ULL, 0x7844f0cc44ccb478ULL, 0x25ba4ad5bad5f025ULL, 0x4be3963ee33e754bULL,
    0xa2f35f0ef30eaca2ULL, 0x5dfeba19fe19445dULL, 0x80c01b5bc05bdb80ULL, 0x058a0a858a858005ULL,
    0x3fad7eecadecd33fULL, 0x21bc42dfbcdffe21ULL, 0x7048e0d848d8a870ULL, 0xf104f90c040cfdf1ULL,
    0x63dfc67adf7a1963ULL, 0x77c1ee58c1582f77ULL, 0xaf75459f759f30afULL, 0x426384a563a5e742ULL,
    0x2030405030507020ULL, 0xe51ad12e1a2ecbe5ULL, 0xfd0ee1120e12effdULL, 0xbf6d65b76db708bfULL,
    0x814c19d44cd45581ULL, 0x1814303c143c2418ULL, 0x26354c5f355f7926ULL, 0xc32f9d712f71b2c3ULL,
    0xbee16738e13886beULL, 0x35a26afda2fdc835ULL, 0x88cc0b4fcc4fc788ULL, 0x2e395c4b394b652eULL,
    0x93573df957f96a93ULL, 0x55f2aa0df20d5855ULL, 0xfc82e39d829d61fcULL, 0x7a47f4c947c9b37aULL,
    0xc8ac8befacef27c8ULL, 0xbae76f32e73288baULL, 0x322b647d2b7d4f32ULL, 0xe695d7a495a442e6ULL,
    0xc0a09bfba0fb3bc0ULL, 0x199832b398b3aa19ULL, 0x9ed12768d168f69eULL, 0xa37f5d817f8122a3ULL,
    0x446688aa66aaee44ULL, 0x547ea8827e82d654ULL, 0x3bab76e6abe6dd3bULL, 0x0b83169e839e950bULL,
    0x8cca0345ca45c98cULL, 0xc729957b297bbcc7ULL, 0x6bd3d66ed36e056bULL, 0x283c50443c446c28ULL,
    0xa779558b798b2ca7ULL, 0xbce2633de23d81bcULL, 0x161d2c271d273116ULL, 0xad76419a769a37adULL,
    0xdb3bad4d3b4d96dbULL, 0x6456c8fa56fa9e64ULL, 0x744ee8d24ed2a674ULL, 0x141e28221e223614ULL,
    0x92db3f76db76e492ULL, 0x0c0a181e0a1e120cULL, 0x486c90b46cb4fc48ULL, 0xb8e46b37e4378fb8ULL,
    0x9f5d25e75de7789fULL, 0xbd6e61b26eb20fbdULL, 0x43ef862aef2a6943ULL, 0xc4a693f1a6f135c4ULL,
    0x39a872e3a8e3da39ULL, 0x31a462f7a4f7c631ULL, 0xd337bd5937598ad3ULL, 0xf28bff868b8674f2ULL,
    0xd532b156325683d5ULL, 0x8b430dc543c54e8bULL, 0x6e59dceb59eb856eULL, 0xdab7afc2b7c218daULL,
    0x018c028f8c8f8e01ULL, 0xb16479ac64ac1db1ULL, 0x9cd2236dd26df19cULL, 0x49e0923be03b7249ULL,
    0xd8b4abc7b4c71fd8ULL, 0xacfa4315fa15b9acULL, 0xf307fd090709faf3ULL, 0xcf25856f256fa0cfULL,
    0xcaaf8feaafea20caULL, 0xf48ef3898e897df4ULL, 0x47e98e20e9206747ULL, 0x1018202818283810ULL,
    0x6fd5de64d5640b6fULL, 0xf088fb83888373f0ULL, 0x4a6f94b16fb1fb4aULL, 0x5c72b8967296ca5cULL,
    0x3824706c246c5438ULL, 0x57f1ae08f1085f57ULL, 0x73c7e652c7522173ULL, 0x975135f351f36497ULL,
    0xcb238d652365aecbULL, 0xa17c59847c8425a1ULL, 0xe89ccbbf9cbf57e8ULL, 0x3e217c6321635d3eULL,
    0x96dd377cdd7cea96ULL, 0x61dcc27fdc7f1e61ULL, 0x0d861a9186919c0dULL, 0x0f851e9485949b0fULL,
    0xe090dbab90ab4be0ULL, 0x7c42f8c642c6ba7cULL, 0x71c4e257c4572671ULL, 0xccaa83e5aae529ccULL,
    0x90d83b73d873e390ULL, 0x06050c0f050f0906ULL, 0xf701f5030103f4f7ULL, 0x1c12383612362a1cULL,
    0xc2a39ffea3fe3cc2ULL, 0x6a5fd4e15fe18b6aULL, 0xaef94710f910beaeULL, 0x69d0d26bd06b0269ULL,
    0x17912ea891a8bf17ULL, 0x995829e858e87199ULL, 0x3a2774692769533aULL, 0x27b94ed0b9d0f727ULL,
    0xd938a948384891d9ULL, 0xeb13cd351335deebULL, 0x2bb356ceb3cee52bULL, 0x2233445533557722ULL,
    0xd2bbbfd6bbd604d2ULL, 0xa9704990709039a9ULL, 0x07890e8089808707ULL, 0x33a766f2a7f2c133ULL,
    0x2db65ac1b6c1ec2dULL, 0x3c22786622665a3cULL, 0x15922aad92adb815ULL, 0xc92089602060a9c9ULL,
    0x874915db49db5c87ULL, 0xaaff4f1aff1ab0aaULL, 0x5078a0887888d850ULL, 0xa57a518e7a8e2ba5ULL,
    0x038f068a8f8a8903ULL, 0x59f8b213f8134a59ULL, 0x0980129b809b9209ULL, 0x1a1734391739231aULL,
    0x65daca75da751065ULL, 0xd731b553315384d7ULL, 0x84c61351c651d584ULL, 0xd0b8bbd3b8d303d0ULL,
    0x82c31f5ec35edc82ULL, 0x29b052cbb0cbe229ULL, 0x5a77b4997799c35aULL, 0x1e113c3311332d1eULL,
    0x7bcbf646cb463d7bULL, 0xa8fc4b1ffc1fb7a8ULL, 0x6dd6da61d6610c6dULL, 0x2c3a584e3a4e622cULL,
};

// Table k is T0 rotated left by 8k bits: the image of S(x) in row k.
constexpr Groestl512Tables MakeTables()
{
    Groestl512Tables r{};
    for (int x = 0; x < 256; ++x) {
        r.t[0][x] = GROESTL512_T0[x];
        for (int k = 1; k < 8; ++k) r.t[k][x] = (GROESTL512_T0[x] << (8 * k)) | (GROESTL512_T0[x] >> (64 - 8 * k));
    }
    return r;
}

} // namespace

extern constexpr Groestl512Tables GROESTL512_TABLES = MakeTables();

namespace {

// Row shifts: column c of a round's output takes its row-k byte from input
// column (c + shift_k) mod 16.
constexpr int SHIFT_P[8] = {0, 1, 2, 3, 4, 5, 6, 11};
constexpr int SHIFT_Q[8] = {1, 3, 5, 11, 0, 2, 4, 6};

template <bool IsQ, int C>
__attribute__((always_inline)) inline uint64_t Column(const uint64_t* x)
{
    constexpr const int* s = IsQ ? SHIFT_Q : SHIFT_P;
    const auto& t = GROESTL512_TABLES.t;
    return t[0][x[(C + s[0]) & 15] & 0xff] ^ t[1][(x[(C + s[1]) & 15] >> 8) & 0xff] ^
           t[2][(x[(C + s[2]) & 15] >> 16) & 0xff] ^ t[3][(x[(C + s[3]) & 15] >> 24) & 0xff] ^
           t[4][(x[(C + s[4]) & 15] >> 32) & 0xff] ^ t[5][(x[(C + s[5]) & 15] >> 40) & 0xff] ^
           t[6][(x[(C + s[6]) & 15] >> 48) & 0xff] ^ t[7][x[(C + s[7]) & 15] >> 56];
}

// One round r of P or Q from in to out: AddRoundConstant, then SubBytes,
// ShiftBytes and MixBytes by lookup. All output columns are computed from
// the round's input before any is stored.
template <bool IsQ>
__attribute__((always_inline)) inline void Round(const uint64_t* in, uint64_t* out, uint64_t r)
{
    uint64_t x[16];
    for (int c = 0; c < 16; ++c) {
        const uint64_t rc = (static_cast<uint64_t>(c) << 4) ^ r;
        x[c] = IsQ ? in[c] ^ ~(rc << 56) : in[c] ^ rc;
    }
    out[0] = Column<IsQ, 0>(x);
    out[1] = Column<IsQ, 1>(x);
    out[2] = Column<IsQ, 2>(x);
    out[3] = Column<IsQ, 3>(x);
    out[4] = Column<IsQ, 4>(x);
    out[5] = Column<IsQ, 5>(x);
    out[6] = Column<IsQ, 6>(x);
    out[7] = Column<IsQ, 7>(x);
    out[8] = Column<IsQ, 8>(x);
    out[9] = Column<IsQ, 9>(x);
    out[10] = Column<IsQ, 10>(x);
    out[11] = Column<IsQ, 11>(x);
    out[12] = Column<IsQ, 12>(x);
    out[13] = Column<IsQ, 13>(x);
    out[14] = Column<IsQ, 14>(x);
    out[15] = Column<IsQ, 15>(x);
}

// The 14 rounds of P or Q in place, two per pass.
template <bool IsQ>
void Permute(uint64_t* s)
{
    uint64_t t[16];
    for (uint64_t r = 0; r < 14; r += 2) {
        Round<IsQ>(s, t, r);
        Round<IsQ>(t, s, r + 1);
    }
}

void Compress(uint64_t* h, const unsigned char* block)
{
    uint64_t g[16], m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = ReadLE64(block + 8 * i);
        g[i] = h[i] ^ m[i];
    }
    Permute<false>(g);
    Permute<true>(m);
    for (int i = 0; i < 16; ++i) h[i] ^= g[i] ^ m[i];
}

} // namespace

void Groestl512Init(Groestl512Context* ctx)
{
    std::memset(ctx->buf, 0, sizeof(ctx->buf));
    ctx->fill = 0;
    std::memset(ctx->h, 0, sizeof(ctx->h));
    // 512 as a big-endian number in the last 8 state bytes: byte 126 is 0x02.
    ctx->h[15] = uint64_t{0x02} << 48;
    ctx->count = 0;
}

void Groestl512Update(Groestl512Context* ctx, const unsigned char* data, size_t len)
{
    size_t fill = ctx->fill;
    if (len < BLOCK - fill) {
        if (len) std::memcpy(ctx->buf + fill, data, len);
        ctx->fill = fill + len;
        return;
    }
    uint64_t h[16];
    std::memcpy(h, ctx->h, sizeof(h));
    uint64_t count = ctx->count;
    fill = FeedBlocks<BLOCK>(ctx->buf, fill, data, len, [&](const unsigned char* block) {
        Compress(h, block);
        ++count;
    });
    std::memcpy(ctx->h, h, sizeof(h));
    ctx->count = count;
    ctx->fill = fill;
}

void Groestl512CloseExtraBits(Groestl512Context* ctx, unsigned ub, unsigned n, unsigned char* out)
{
    // The top n bits of ub, a 1 bit, zero bits; then zero bytes and the total
    // number of blocks, big-endian, filling one block or, from fill 120 on, two.
    unsigned char pad[2 * BLOCK - 120];
    const unsigned z = 0x80u >> n;
    const size_t fill = ctx->fill;
    const size_t padLen = fill < 120 ? BLOCK - fill : 2 * BLOCK - fill;
    pad[0] = static_cast<unsigned char>((ub & (0u - z)) | z);
    std::memset(pad + 1, 0, padLen - 9);
    WriteBE64(pad + padLen - 8, ctx->count + (fill < 120 ? 1 : 2));
    Groestl512Update(ctx, pad, padLen);

    uint64_t x[16];
    std::memcpy(x, ctx->h, sizeof(x));
    Permute<false>(x);
    for (int i = 8; i < 16; ++i) WriteLE64(out + 8 * (i - 8), x[i] ^ ctx->h[i]);
    Groestl512Init(ctx);
}

void Groestl512Close(Groestl512Context* ctx, unsigned char* out)
{
    Groestl512CloseExtraBits(ctx, 0, 0, out);
}
