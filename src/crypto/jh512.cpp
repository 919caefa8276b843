// JH-512: the compression F8 around a bit-sliced E8, with the precomputed
// initial state of the 512-bit member.
//
// Bit-sliced layout: the state is eight 128-bit rows (row j = bytes 16j to
// 16j+15, words 2j and 2j+1). Rows 2q and 2q+1 hold bit plane q of the 4-bit
// elements (plane 0 most significant); the even row holds the first element
// of each pair the linear layer combines, the odd row the second. With this
// layout the permutation layer of round r amounts to swapping adjacent groups
// of 2^(r mod 7) bits in the odd rows, the remaining motion being a rotation
// of the element index that returns to the identity every seven rounds, so
// after 42 rounds the state is back in byte order. The round constants below
// are stored with that rotation already applied.
#include "crypto/jh512.h"

#include "crypto/block_feed.h"
#include "crypto/common.h"

#include <cstring>

// clang-format off
const uint64_t JH512_ROUND_CONSTANTS[168] = {
    0x67F815DFA2DED572ULL, 0x571523B70A15847BULL, 0xF6875A4D90D6AB81ULL, 0x402BD1C3C54F9F4EULL,
    0x9CFA455CE03A98EAULL, 0x9A99B26699D2C503ULL, 0x8A53BBF2B4960266ULL, 0x31A2DB881A1456B5ULL,
    0xDB0E199A5C5AA303ULL, 0x1044C1870AB23F40ULL, 0x1D959E848019051CULL, 0xDCCDE75EADEB336FULL,
    0x416BBF029213BA10ULL, 0xD027BBF7156578DCULL, 0x5078AA3739812C0AULL, 0xD3910041D2BF1A3FULL,
    0x907ECCF60D5A2D42ULL, 0xCE97C0929C9F62DDULL, 0xAC442BC70BA75C18ULL, 0x23FCC663D665DFD1ULL,
    0x1AB8E09E036C6E97ULL, 0xA8EC6C447E450521ULL, 0xFA618E5DBB03F1EEULL, 0x97818394B29796FDULL,
    0x2F3003DB37858E4AULL, 0x956A9FFB2D8D672AULL, 0x6C69B8F88173FE8AULL, 0x14427FC04672C78AULL,
    0xC45EC7BD8F15F4C5ULL, 0x80BB118FA76F4475ULL, 0xBC88E4AEB775DE52ULL, 0xF4A3A6981E00B882ULL,
    0x1563A3A9338FF48EULL, 0x89F9B7D524565FAAULL, 0xFDE05A7C20EDF1B6ULL, 0x362C42065AE9CA36ULL,
    0x3D98FE4E433529CEULL, 0xA74B9A7374F93A53ULL, 0x86814E6F591FF5D0ULL, 0x9F5AD8AF81AD9D0EULL,
    0x6A6234EE670605A7ULL, 0x2717B96EBE280B8BULL, 0x3F1080C626077447ULL, 0x7B487EC66F7EA0E0ULL,
    0xC0A4F84AA50A550DULL, 0x9EF18E979FE7E391ULL, 0xD48D605081727686ULL, 0x62B0E5F3415A9E7EULL,
    0x7A205440EC1F9FFCULL, 0x84C9F4CE001AE4E3ULL, 0xD895FA9DF594D74FULL, 0xA554C324117E2E55ULL,
    0x286EFEBD2872DF5BULL, 0xB2C4A50FE27FF578ULL, 0x2ED349EEEF7C8905ULL, 0x7F5928EB85937E44ULL,
    0x4A3124B337695F70ULL, 0x65E4D61DF128865EULL, 0xE720B95104771BC7ULL, 0x8A87D423E843FE74ULL,
    0xF2947692A3E8297DULL, 0xC1D9309B097ACBDDULL, 0xE01BDC5BFB301B1DULL, 0xBF829CF24F4924DAULL,
    0xFFBF70B431BAE7A4ULL, 0x48BCF8DE0544320DULL, 0x39D3BB5332FCAE3BULL, 0xA08B29E0C1C39F45ULL,
    0x0F09AEF7FD05C9E5ULL, 0x34F1904212347094ULL, 0x95ED44E301B771A2ULL, 0x4A982F4F368E3BE9ULL,
    0x15F66CA0631D4088ULL, 0xFFAF52874B44C147ULL, 0x30C60AE2F14ABB7EULL, 0xE68C6ECCC5B67046ULL,
    0x00CA4FBD56A4D5A4ULL, 0xAE183EC84B849DDAULL, 0xADD1643045CE5773ULL, 0x67255C1468CEA6E8ULL,
    0x16E10ECBF28CDAA3ULL, 0x9A99949A5806E933ULL, 0x7B846FC220B2601FULL, 0x1885D1A07FACCED1ULL,
    0xD319DD8DA15B5932ULL, 0x46B4A5AAC01C9A50ULL, 0xBA6B04E467633D9FULL, 0x7EEE560BAB19CAF6ULL,
    0x742128A9EA79B11FULL, 0xEE51363B35F7BDE9ULL, 0x76D350755AAC571DULL, 0x01707DA3FEC2463AULL,
    0x42D8A498AFC135F7ULL, 0x79676B9E20ECED78ULL, 0xA8DB3AEA15638341ULL, 0x832C83324D3BC3FAULL,
    0xF347271C1F3B40A7ULL, 0x9A762DB734F04059ULL, 0xFD4F21D26C4E3EE7ULL, 0xEF5957DC398DFDB8ULL,
    0xDAEB492B490C9B8DULL, 0x0D70F36849D7A25BULL, 0x84558D7AD0AE3B7DULL, 0x658EF8E4F0E9A5F5ULL,
    0x533B1036F4A2B8A0ULL, 0x5AEC3E759E07A80CULL, 0x4F88E85692946891ULL, 0x4CBCBAF8555CB05BULL,
    0x7B9487F3993BBBE3ULL, 0x5D1C6B72D6F4DA75ULL, 0x6DB334DC28ACAE64ULL, 0x71DB28B850A5346CULL,
    0x2A518D10F2E261F8ULL, 0xFC75DD593364DBE3ULL, 0xA23FCE43F1BCAC1CULL, 0xB043E8023CD1BB67ULL,
    0x75A12988CA5B0A33ULL, 0x5C5316B44D19347FULL, 0x1E4D790EC3943B92ULL, 0x3FAFEEB6D7757479ULL,
    0x21391ABEF7D4A8EAULL, 0x5127234C097EF45CULL, 0xD23C32BA5324A326ULL, 0xADD5A66D4A17A344ULL,
    0x08C9F2AFA63E1DB5ULL, 0x563C6B91983D5983ULL, 0x4D608672A17CF84CULL, 0xF6C76E08CC3EE246ULL,
    0x5E76BCB1B333982FULL, 0x2AE6C4EFA566D62BULL, 0x36D4C1BEE8B6F406ULL, 0x6321EFBC1582EE74ULL,
    0x69C953F40D4EC1FDULL, 0x26585806C45A7DA7ULL, 0x16FAE0061614C17EULL, 0x3F9D63283DAF907EULL,
    0x0CD29B00E3F2C9D2ULL, 0x300CD4B730CEAA5FULL, 0x9832E0F216512A74ULL, 0x9AF8CEE3D830EB0DULL,
    0x9279F1B57B9EC54BULL, 0xD36886046EE651FFULL, 0x316796E6574D239BULL, 0x05750A17F3A6E6CCULL,
    0xCE6C3213D98176B1ULL, 0x62A205F88452173CULL, 0x47154778B3CB2BF4ULL, 0x486A9323825446FFULL,
    0x65655E4E0758DF38ULL, 0x8E5086FC897CFCF2ULL, 0x86CA0BD0442E7031ULL, 0x4E477830A20940F0ULL,
    0x8338F7D139EEA065ULL, 0xBD3A2CE437E95EF7ULL, 0x6FF8130126B29721ULL, 0xE7DE9FEFD1ED44A3ULL,
    0xD992257615DFA08BULL, 0xBE42DC12F6F7853CULL, 0x7EB027AB7CECA7D8ULL, 0xDEA83EAADA7D8D53ULL,
    0xD86902BD93CE25AAULL, 0xF908731AFD43F65AULL, 0xA5194A17DAEF5FC0ULL, 0x6A21FD4C33664D97ULL,
    0x701541DB3198B435ULL, 0x9B54CDEDBB0F1EEAULL, 0x72409751A163D09AULL, 0xE26F4791BF9D75F6ULL,
};
// clang-format on

namespace {

// H(0) of JH-512: E8 of the state holding the digest size 512 in its first
// two bytes.
// clang-format off
const uint64_t JH512_IV[16] = {
    0x17AA003E964BD16FULL, 0x43D5157A052E6A63ULL, 0x0BEF970C8D5E228AULL, 0x61C3B3F2591234E9ULL,
    0x1E806F53C1A01D89ULL, 0x806D2BEA6B05A92AULL, 0xA6BA7520DBCC8E58ULL, 0xF73BF8BA763A0FA9ULL,
    0x694AE34105E66901ULL, 0x5AE66F2E8E8AB546ULL, 0x243C84C1D0A74710ULL, 0x99C15A2DB1716E3BULL,
    0x56F8B19DECF657CFULL, 0x56B116577C8806A7ULL, 0xFB1785E6DFFCC2E3ULL, 0x4BDD8CCC78465A54ULL,
};
// clang-format on

// A 128-bit row as two 64-bit words; every operation below works on the
// two words alike, which the compiler maps to one vector register.
typedef uint64_t Row __attribute__((vector_size(16)));

// The S-box layer on the four planes: S1 where the constant bit is 1, S0
// where it is 0.
#define JH_SBOX(m0, m1, m2, m3, c)                                                                                     \
    do {                                                                                                               \
        Row t_;                                                                                                        \
        m3 = ~m3;                                                                                                      \
        m0 ^= ~m2 & (c);                                                                                               \
        t_ = (c) ^ (m0 & m1);                                                                                          \
        m0 ^= m2 & m3;                                                                                                 \
        m3 ^= ~m1 & m2;                                                                                                \
        m1 ^= m0 & m2;                                                                                                 \
        m2 ^= m0 & ~m3;                                                                                                \
        m0 ^= m1 | m3;                                                                                                 \
        m3 ^= m1 & m2;                                                                                                 \
        m1 ^= t_ & m0;                                                                                                 \
        m2 ^= t_;                                                                                                      \
    } while (0)

// The linear layer: element pairs (A, B) become (5A + 2B, 2A + B) over
// GF(2^4) modulo x^4 + x + 1, planes a0/b0 most significant.
#define JH_LINEAR(a0, a1, a2, a3, b0, b1, b2, b3)                                                                      \
    do {                                                                                                               \
        b0 ^= a1;                                                                                                      \
        b1 ^= a2;                                                                                                      \
        b2 ^= a3 ^ a0;                                                                                                 \
        b3 ^= a0;                                                                                                      \
        a0 ^= b1;                                                                                                      \
        a1 ^= b2;                                                                                                      \
        a2 ^= b3 ^ b0;                                                                                                 \
        a3 ^= b0;                                                                                                      \
    } while (0)

// The permutation layer: swap adjacent groups of 2^k bits in the odd rows.
#define JH_SWAP_BITS(x, m, n) x = (((x) & (m)) << (n)) | (((x) >> (n)) & (m))
// The mask picks the low group of each pair, which moves up by n while the high group comes down.
// With n = 4 a byte 0xB1 becomes 0x10 | 0x0B = 0x1B. The shifts act on the two 64-bit words
// separately, so this form serves groups of up to 32 bits. It changes o0 to o3 by name, so it can
// expand only where those locals exist, and it leaves the even rows alone.
#define JH_SWAP_IN_WORDS(mask, n)                                                                                      \
    do {                                                                                                               \
        const Row m_ = {mask, mask};                                                                                   \
        JH_SWAP_BITS(o0, m_, n);                                                                                       \
        JH_SWAP_BITS(o1, m_, n);                                                                                       \
        JH_SWAP_BITS(o2, m_, n);                                                                                       \
        JH_SWAP_BITS(o3, m_, n);                                                                                       \
    } while (0)
// Counted from the lowest bit, each mask must repeat n ones and n zeros for its shift n; a mask
// that does not fit its shift would lose bits. JH_SWAP0 turns the bit pair 01 into 10, JH_SWAP1
// turns 0011 into 1100.
#define JH_SWAP0 JH_SWAP_IN_WORDS(0x5555555555555555ULL, 1)
#define JH_SWAP1 JH_SWAP_IN_WORDS(0x3333333333333333ULL, 2)
#define JH_SWAP2 JH_SWAP_IN_WORDS(0x0F0F0F0F0F0F0F0FULL, 4)
#define JH_SWAP3 JH_SWAP_IN_WORDS(0x00FF00FF00FF00FFULL, 8)
#define JH_SWAP4 JH_SWAP_IN_WORDS(0x0000FFFF0000FFFFULL, 16)
// The largest group that still fits inside a word: the two 32-bit halves of each 64-bit word trade
// places.
#define JH_SWAP5 JH_SWAP_IN_WORDS(0x00000000FFFFFFFFULL, 32)
// Groups of 64 bits are whole words, which a shift within a word cannot exchange, so the index
// list 1, 0 reverses the two words of each odd row instead.
#define JH_SWAP6                                                                                                       \
    do {                                                                                                               \
        o0 = __builtin_shufflevector(o0, o0, 1, 0);                                                                    \
        o1 = __builtin_shufflevector(o1, o1, 1, 0);                                                                    \
        o2 = __builtin_shufflevector(o2, o2, 1, 0);                                                                    \
        o3 = __builtin_shufflevector(o3, o3, 1, 0);                                                                    \
    } while (0)

// Both S-box layers must finish before the linear layer, which mixes even rows with odd ones, and
// the swap comes last because it sets up the pairs for the next round. Round r uses constants 4r
// to 4r + 3, so r = 41 ends at index 167, the last one. The parentheses around r matter because
// JH_7ROUNDS passes sums: 4 * (7 + 1) is 32, while 4 * 7 + 1 would be 29.
#define JH_ROUND(r, SWAP)                                                                                              \
    do {                                                                                                               \
        const Row ce_ = {JH512_ROUND_CONSTANTS[4 * (r)], JH512_ROUND_CONSTANTS[4 * (r) + 1]};                          \
        const Row co_ = {JH512_ROUND_CONSTANTS[4 * (r) + 2], JH512_ROUND_CONSTANTS[4 * (r) + 3]};                      \
        JH_SBOX(e0, e1, e2, e3, ce_);                                                                                  \
        JH_SBOX(o0, o1, o2, o3, co_);                                                                                  \
        JH_LINEAR(e0, e1, e2, e3, o0, o1, o2, o3);                                                                     \
        SWAP;                                                                                                          \
    } while (0)

// The swaps are fixed by position, so r must be a multiple of 7 for the swap number to equal the
// round number mod 7. With r = 7, round 9 is the third line and gets JH_SWAP2, as 9 mod 7 = 2.
#define JH_7ROUNDS(r)                                                                                                  \
    do {                                                                                                               \
        JH_ROUND((r), JH_SWAP0);                                                                                       \
        JH_ROUND((r) + 1, JH_SWAP1);                                                                                   \
        JH_ROUND((r) + 2, JH_SWAP2);                                                                                   \
        JH_ROUND((r) + 3, JH_SWAP3);                                                                                   \
        JH_ROUND((r) + 4, JH_SWAP4);                                                                                   \
        JH_ROUND((r) + 5, JH_SWAP5);                                                                                   \
        JH_ROUND((r) + 6, JH_SWAP6);                                                                                   \
    } while (0)

// Block size in bytes, half of the 128-byte state. It has to equal the size of buf in
// Jh512Context, and it is a compile-time constant because FeedBlocks takes it as a template
// argument.
const size_t BLOCK = 64;

// p[0] becomes element 0 of the row, the order StoreRow writes back. JH_ROUND builds its constant
// rows in the same order, so changing one of them alone would pair state words with the wrong
// constants.
inline Row LoadRow(const uint64_t* p)
{
    return Row{p[0], p[1]};
}
// Reads 16 message bytes as little-endian words, the byte order of the state words, so that
// message byte i meets state byte i in the XOR on any host.
inline Row ReadRow(const unsigned char* p)
{
    return Row{ReadLE64(p), ReadLE64(p + 8)};
}
inline void StoreRow(uint64_t* p, Row r)
{
    p[0] = r[0];
    p[1] = r[1];
}

// F8 on one 64-byte block: even rows e (planes 0 to 3 are rows 0, 2, 4, 6)
// and odd rows o (rows 1, 3, 5, 7) held in locals.
inline void Compress(uint64_t* h, const unsigned char* p)
{
    // Rows alternate between the two sets, each two words further into h: row 0 goes to e0, row 1
    // to o0, row 2 to e1 and so on. The S-box takes one set at a time as its four planes; the
    // linear layer then pairs the sets.
    Row e0 = LoadRow(h), o0 = LoadRow(h + 2), e1 = LoadRow(h + 4), o1 = LoadRow(h + 6);
    Row e2 = LoadRow(h + 8), o2 = LoadRow(h + 10), e3 = LoadRow(h + 12), o3 = LoadRow(h + 14);
    // Kept for the whole function because the block is needed twice, before and after the rounds.
    const Row m0 = ReadRow(p), m1 = ReadRow(p + 16), m2 = ReadRow(p + 32), m3 = ReadRow(p + 48);
    // First use of the block: its 64 bytes go into rows 0 to 3, which are words 0 to 7 of the
    // state.
    e0 ^= m0;
    o0 ^= m1;
    e1 ^= m2;
    o1 ^= m3;
    // Six groups of seven make the 42 rounds. The arguments step by 7 so that the constants carry
    // on from group to group; the last group runs rounds 35 to 41.
    JH_7ROUNDS(0);
    JH_7ROUNDS(7);
    JH_7ROUNDS(14);
    JH_7ROUNDS(21);
    JH_7ROUNDS(28);
    JH_7ROUNDS(35);
    // Second use of the block, now in rows 4 to 7, words 8 to 15. That is the half
    // Jh512CloseExtraBits outputs, so for the last block these XORs act directly on the digest.
    e2 ^= m0;
    o2 ^= m1;
    e3 ^= m2;
    o3 ^= m3;
    // Each row returns to the offset it was loaded from; the next call and the digest output both
    // rely on that order.
    StoreRow(h, e0);
    StoreRow(h + 2, o0);
    StoreRow(h + 4, e1);
    StoreRow(h + 6, o1);
    StoreRow(h + 8, e2);
    StoreRow(h + 10, o2);
    StoreRow(h + 12, e3);
    StoreRow(h + 14, o3);
}

#undef JH_7ROUNDS
#undef JH_ROUND
#undef JH_SWAP6
#undef JH_SWAP5
#undef JH_SWAP4
#undef JH_SWAP3
#undef JH_SWAP2
#undef JH_SWAP1
#undef JH_SWAP0
#undef JH_SWAP_IN_WORDS
#undef JH_SWAP_BITS
#undef JH_LINEAR
#undef JH_SBOX

} // namespace

// Has to run before the first Update, which reads fill and h. Jh512CloseExtraBits calls it again
// to ready the context for another message. buf is not cleared, since fill = 0 already marks its
// bytes as not valid.
void Jh512Init(Jh512Context* ctx)
{
    ctx->fill = 0;
    // Copies all 16 words, 128 bytes. The table is a finished state, so no block is compressed
    // here and the block count starts at zero.
    std::memcpy(ctx->h, JH512_IV, sizeof(ctx->h));
    ctx->bcount = 0;
}

// Input too short to complete a block is only buffered; otherwise whole blocks go through Compress
// and the tail waits in buf. With fill = 60 and len = 70 there are 130 bytes, so two blocks are
// compressed and fill becomes 2.
void Jh512Update(Jh512Context* ctx, const unsigned char* data, size_t len)
{
    size_t fill = ctx->fill;
    // The test is strict so that input which exactly completes a block is compressed at once: with
    // fill = 60 and len = 4, 4 < 4 is false. This keeps fill at 63 or less, so the subtraction
    // cannot wrap. A call with len = 0 always lands here and skips the memcpy, so data is not
    // read.
    if (len < BLOCK - fill) {
        if (len)
            std::memcpy(ctx->buf + fill, data, len);
        ctx->fill = fill + len;
        return;
    }
    // The blocks work on local copies of the state and the count; ctx receives h, bcount and fill
    // together after the last block.
    uint64_t h[16];
    std::memcpy(h, ctx->h, sizeof(h));
    uint64_t bcount = ctx->bcount;
    // The callback pairs each Compress with one step of bcount, which the length field in the
    // padding depends on. The returned value is the number of bytes now waiting in buf.
    fill = FeedBlocks<BLOCK>(ctx->buf, fill, data, len, [&](const unsigned char* block) {
        Compress(h, block);
        ++bcount;
    });
    std::memcpy(ctx->h, h, sizeof(h));
    ctx->bcount = bcount;
    ctx->fill = fill;
}

// Builds the whole padding in one buffer, feeds it through Jh512Update and reads the digest from
// the state. The padding always ends on a block boundary, so nothing is left in buf at that point.
// Bits of ub below the top n are ignored.
void Jh512CloseExtraBits(Jh512Context* ctx, unsigned char ub, unsigned n, unsigned char* out)
{
    // 0x80-style first byte, zeros, then the 128-bit big-endian bit length;
    // always at least one whole padding block.
    unsigned char pad[128] = {0};
    // fill and bcount must both be read before the padding goes through Jh512Update, which changes
    // them; the encoded length covers the message alone.
    const size_t fill = ctx->fill;
    // z is the padding's 1 bit, placed right below the n message bits, and 0u - z is a mask of
    // that bit and all above it. With n = 3 and ub = 0xA0, z is 0x10 and the byte becomes (0xA0 &
    // 0xF0) | 0x10 = 0xB0. With n = 0 it is 0x80 for any ub.
    const unsigned z = 0x80u >> n;
    pad[0] = static_cast<unsigned char>((ub & (0u - z)) | z);
    // k is the number of zero bytes between the first padding byte and the length. On a block
    // boundary with no extra bits, 47 makes the padding exactly one block. Otherwise the padding
    // runs to the end of a second block: fill = 10 gives k = 101 and 118 padding bytes, 128 with
    // the buffered ones. The longest case, fill = 0 with n > 0, uses all 128 bytes of pad.
    const size_t k = (fill == 0 && n == 0) ? 47 : 111 - fill;
    // A block is 512 bits, so the count of full-block bits is bcount shifted left by 9. This upper
    // word receives the bits which that shift pushes out of 64.
    WriteBE64(pad + 1 + k, ctx->bcount >> 55);
    // fill * 8 + n is at most 63 * 8 + 7 = 511, so it fits in the nine zero bits left by the shift
    // and never carries into the upper word. With bcount = 2, fill = 10 and n = 3 the length is
    // 1024 + 80 + 3 = 1107.
    WriteBE64(pad + 9 + k, (ctx->bcount << 9) + (fill << 3) + n);
    // One first byte, k zeros and 16 length bytes. Together with fill this is 64 or 128, so the
    // last padding byte completes the last block.
    Jh512Update(ctx, pad, k + 17);
    // The digest is the second half of the state, written in the little-endian order in which
    // blocks are read.
    for (int i = 0; i < 8; ++i)
        WriteLE64(out + 8 * i, ctx->h[8 + i]);
    // Must follow the output loop, because it overwrites h.
    Jh512Init(ctx);
}

// With n = 0 the value of ub has no effect and the padding starts with 0x80.
void Jh512Close(Jh512Context* ctx, unsigned char* out)
{
    Jh512CloseExtraBits(ctx, 0, 0, out);
}
