// The eleven-stage block-header hash: its stages are the named algorithms in
// order, the result is the first half of the last digest, every header byte
// counts, and the two exceptional AES table entries decide the hash.
#include "util/hashchain11.h"

#include "crypto/blake512.h"
#include "crypto/bmw512.h"
#include "crypto/common.h"
#include "crypto/cubehash512.h"
#include "crypto/echo512.h"
#include "crypto/groestl512.h"
#include "crypto/jh512.h"
#include "crypto/keccak512.h"
#include "crypto/luffa512.h"
#include "crypto/shavite512.h"
#include "crypto/simd512.h"
#include "crypto/skein512.h"
#include "test/util/aes_rule_tables.h"
#include "test/util/hash512_kat.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

template <typename Ctx, void (*Init)(Ctx*), void (*Update)(Ctx*, const unsigned char*, size_t),
          void (*Close)(Ctx*, unsigned char*)>
Bytes StageDigest(const Bytes& msg)
{
    return Hash512FromHex(Hash512OneShot<Ctx>(Init, Update, Close, msg));
}

struct Stage {
    const char* algo; // key of the stage's known-answer vectors
    Bytes (*digest)(const Bytes&);
};

// The stages in chain order.
const Stage kStages[11] = {
    {"blake512", StageDigest<Blake512Context, Blake512Init, Blake512Update, Blake512Close>},
    {"bmw512", StageDigest<Bmw512Context, Bmw512Init, Bmw512Update, Bmw512Close>},
    {"groestl512", StageDigest<Groestl512Context, Groestl512Init, Groestl512Update, Groestl512Close>},
    {"skein512", StageDigest<Skein512Context, Skein512Init, Skein512Update, Skein512Close>},
    {"jh512", StageDigest<Jh512Context, Jh512Init, Jh512Update, Jh512Close>},
    {"keccak512", StageDigest<Keccak512Context, Keccak512Init, Keccak512Update, Keccak512Close>},
    {"luffa512", StageDigest<Luffa512Context, Luffa512Init, Luffa512Update, Luffa512Close>},
    {"cubehash512", StageDigest<CubeHash512Context, CubeHash512Init, CubeHash512Update, CubeHash512Close>},
    {"shavite512", StageDigest<Shavite512Context, Shavite512Init, Shavite512Update, Shavite512Close>},
    {"simd512", StageDigest<Simd512Context, Simd512Init, Simd512Update, Simd512Close>},
    {"echo512", StageDigest<Echo512Context, Echo512Init, Echo512Update, Echo512Close>},
};

// D11 of the chain, each stage hashing the digest of the one before.
Bytes LastDigest(const Bytes& msg)
{
    Bytes d = msg;
    for (const Stage& s : kStages) d = s.digest(d);
    return d;
}

// An 80-byte header: version, previous hash, merkle root, time, bits, nonce.
Bytes Header(uint32_t nonce)
{
    Bytes h(80);
    WriteLE32(h.data(), 1);
    for (int i = 0; i < 32; ++i) h[4 + i] = static_cast<unsigned char>(0xa0 + i);
    for (int i = 0; i < 32; ++i) h[36 + i] = static_cast<unsigned char>(i * 37 + 11);
    WriteLE32(h.data() + 68, 1400000000);
    WriteLE32(h.data() + 72, 0x1e0ffff0);
    WriteLE32(h.data() + 76, nonce);
    return h;
}

uint256 Chain(const Bytes& msg) { return HashChain11(msg.data(), msg.data() + msg.size()); }

std::string ReversedHex(const unsigned char* p, size_t n)
{
    std::string s;
    for (size_t i = n; i-- > 0;) s += Hash512ToHex(p + i, 1);
    return s;
}

} // namespace

TEST(HashChain11, StagesAreTheNamedAlgorithmsInOrder)
{
    const std::vector<std::string> order = {"blake512", "bmw512",  "groestl512", "skein512",   "jh512",  "keccak512",
                                            "luffa512", "cubehash512", "shavite512", "simd512", "echo512"};
    for (size_t i = 0; i < 11; ++i) {
        ASSERT_EQ(kStages[i].algo, order[i]);
        for (const Hash512Vector& v : LoadHash512Vectors(kStages[i].algo)) {
            EXPECT_EQ(Hash512ToHex(kStages[i].digest(v.msg).data(), 64), v.digest_hex) << kStages[i].algo << " " << v.label;
        }
    }
}

TEST(HashChain11, ResultIsTheFirstHalfOfTheLastDigest)
{
    const std::vector<Bytes> msgs = {{}, {'a', 'b', 'c'}, Header(0), Header(12345), Hash512TestMessage(300)};
    for (const Bytes& msg : msgs) {
        const Bytes d11 = LastDigest(msg);
        const uint256 h = Chain(msg);
        EXPECT_EQ(Hash512ToHex(h.begin(), 32), Hash512ToHex(d11.data(), 32)) << "length " << msg.size();
        // The hex text shows D11's bytes 31 down to 0; bytes 32 to 63 are dropped.
        EXPECT_EQ(h.GetHex(), ReversedHex(d11.data(), 32)) << "length " << msg.size();
    }
}

TEST(HashChain11, PinnedHashes)
{
    // Fixed outputs of the chain: any change to a stage that alters one bit
    // of a block hash shows here.
    EXPECT_EQ(Chain({}).GetHex(), "a8128e14ac17eb1571ce8c3b14a07c2154e419cea5029bc8efe67f30a32ec95d");
    EXPECT_EQ(Chain({'a', 'b', 'c'}).GetHex(), "ae97b7c1b4592f9a330105261fccf64aedf8e8388afd3891d2807beaf02de4e2");
    EXPECT_EQ(Chain(Header(0)).GetHex(), "3792b4b947d15d285a6ee5cee60f6f3a1cb9c005ad9783c67b756e602e1b9cef");
}

TEST(HashChain11, EmptyRange)
{
    // Any empty range, a null one included, hashes the empty message.
    const unsigned char buf[1] = {0x55};
    const uint256 want = Chain({});
    EXPECT_EQ(HashChain11(buf, buf), want);
    EXPECT_EQ(HashChain11(static_cast<const unsigned char*>(nullptr), static_cast<const unsigned char*>(nullptr)), want);
    EXPECT_NE(HashChain11(buf, buf + 1), want);
    EXPECT_EQ(Hash512ToHex(want.begin(), 32), Hash512ToHex(LastDigest({}).data(), 32));
}

TEST(HashChain11, ByteTypesGiveTheSameHash)
{
    const char text[] = "block header bytes";
    const Bytes bytes(text, text + sizeof(text) - 1);
    EXPECT_EQ(HashChain11(text, text + sizeof(text) - 1), Chain(bytes));
}

TEST(HashChain11, EveryHeaderBitCounts)
{
    const Bytes header = Header(7);
    std::set<std::string> seen = {Chain(header).GetHex()};
    for (size_t i = 0; i < header.size(); ++i) {
        Bytes changed = header;
        changed[i] ^= static_cast<unsigned char>(1u << (i % 8));
        EXPECT_TRUE(seen.insert(Chain(changed).GetHex()).second) << "byte " << i;
    }
    EXPECT_EQ(Chain(header), Chain(Header(7))); // and the same bytes, the same hash
}

TEST(HashChain11, ExceptionalTableEntriesDecideTheHash)
{
    // The chain with plain AES tables in stage 9, stage 11 or both gives other
    // hashes than the system's chain.
    auto chain_with = [](const Bytes& msg, const AesTables& shavite_tables, const AesTables& echo_tables) {
        Bytes d = msg;
        for (size_t i = 0; i < 11; ++i) {
            unsigned char out[64];
            if (i == 8) {
                Shavite512Context ctx;
                Shavite512Init(&ctx);
                Shavite512UpdateUsing(&ctx, d.data(), d.size(), shavite_tables);
                Shavite512CloseUsing(&ctx, out, shavite_tables);
                d.assign(out, out + 64);
            } else if (i == 10) {
                Echo512Context ctx;
                Echo512Init(&ctx);
                Echo512UpdateUsing(&ctx, d.data(), d.size(), echo_tables);
                Echo512CloseUsing(&ctx, 0, 0, out, echo_tables);
                d.assign(out, out + 64);
            } else {
                d = kStages[i].digest(d);
            }
        }
        return Hash512ToHex(d.data(), 32);
    };
    const AesTables& plain = AesRuleTables();
    for (const Bytes& msg : {Bytes{}, Header(0)}) {
        const std::string sys = Hash512ToHex(Chain(msg).begin(), 32);
        EXPECT_EQ(chain_with(msg, AesRoundTables, AesRoundTables), sys);
        EXPECT_NE(chain_with(msg, plain, AesRoundTables), sys);
        EXPECT_NE(chain_with(msg, AesRoundTables, plain), sys);
        EXPECT_NE(chain_with(msg, plain, plain), sys);
    }
}
