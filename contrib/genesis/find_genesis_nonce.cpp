// Finds, for a genesis header time and compact target, the first nonce whose
// header hash meets the target, and prints the nonce, block hash and merkle
// root. Built against the consensus library:
//     c++ -std=c++17 -O2 -I src contrib/genesis/find_genesis_nonce.cpp \
//         build/src/libklq_consensus.a build/src/libklq_util.a build/src/libklq_crypto.a \
//         -lfmt -lcrypto -lboost_filesystem -lboost_program_options -lboost_thread -lboost_chrono -lpthread -o find_genesis_nonce
//     ./find_genesis_nonce 1547731501 1e0ffff0
#include "consensus/chainparams.h"
#include "util/uint256.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <nTime> <nBits in hex>\n", argv[0]);
        return 1;
    }
    const uint32_t nTime = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const uint32_t nBits = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 16));
    uint256 target;
    target.SetCompact(nBits);
    CBlock genesis = CreateGenesisBlock(nTime, 0, nBits);
    for (uint64_t nNonce = 0; nNonce <= 0xffffffffu; nNonce++) {
        genesis.nNonce = static_cast<uint32_t>(nNonce);
        const uint256 hash = genesis.GetHash();
        if (hash <= target) {
            std::printf("nTime %u nBits %08x nNonce %u\nhash %s\nmerkle %s\n", nTime, nBits, genesis.nNonce,
                        hash.GetHex().c_str(), genesis.hashMerkleRoot.GetHex().c_str());
            return 0;
        }
    }
    std::fprintf(stderr, "no nonce found\n");
    return 2;
}
