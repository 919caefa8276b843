// klq-regtest-chain: mines a regression-test chain of the given length (the
// proof-of-work target following the network's rule) and writes it as a
// block file that "-loadblock" reads, genesis block first; prints the block
// hashes from height 0 on, one a line. End-to-end tests use it to give a
// node a chain longer than a script can mine in reasonable time. With a
// first block time (seconds since 1970) the blocks follow it at the usual
// spacing instead of following the genesis block.
//
//   klq-regtest-chain <count> <output file> [<first block time>]
#include "chain/blockfiles.h"
#include "test/util/chain_setup.h"
#include "util/clientversion.h"
#include "util/streams.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char* argv[])
{
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: klq-regtest-chain <count> <output file> [<first block time>]\n";
        return 2;
    }
    const int nCount = std::atoi(argv[1]);
    if (nCount < 0 || nCount > 100000) {
        std::cerr << "count out of range\n";
        return 2;
    }
    try {
        TestChainNode node;
        node.Start();
        uint32_t nTime = argc == 4 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 0;
        for (int i = 0; i < nCount; i++) {
            if (!node.Process(node.CreateBlock(node.Tip(), {}, nTime)))
                throw std::runtime_error("a mined block was refused");
            if (nTime) nTime += TestChainNode::nBlockSpacing;
        }
        CAutoFile file(fopen(argv[2], "wb"), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        if (file.IsNull()) throw std::runtime_error(std::string("cannot create ") + argv[2]);
        LOCK(cs_main);
        for (const CBlockIndex* pindex = chainActive.Genesis(); pindex; pindex = chainActive.Next(pindex)) {
            CBlock block;
            if (!ReadBlockFromDisk(block, pindex)) throw std::runtime_error("cannot read a mined block");
            // A block-file record: network magic, size, block.
            file.write(reinterpret_cast<const char*>(Params().MessageStart()), 4);
            file << static_cast<unsigned int>(block.GetSerializeSize(SERTYPE_DISK, CLIENT_VERSION_NUMBER)) << block;
            std::cout << pindex->GetBlockHash().GetHex() << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "klq-regtest-chain: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
