// The staked regression-test chain that the synchronisation benchmark
// replays: its shape, and its dump file, which holds every block after the
// genesis block in chain order as block files hold them (the network's
// message start, the size, the block).
#ifndef KLQ_BENCH_STAKED_CHAIN_H
#define KLQ_BENCH_STAKED_CHAIN_H

#include "chain/blockcheck.h"
#include "consensus/block.h"
#include "consensus/chainparams.h"
#include "util/serialize.h"
#include "util/streams.h"
#include "util/clientversion.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

const int STAKED_CHAIN_BLOCKS = 2000;
const char* const STAKED_CHAIN_DUMP = "blocks.dat";

inline void WriteStakedChainDump(const std::string& strPath, const std::vector<CBlock>& vBlocks)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(strPath.c_str(), "wb"), fclose);
    if (!file) throw std::runtime_error("cannot create " + strPath);
    for (const CBlock& block : vBlocks) {
        CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        ss << block;
        const uint32_t nSize = static_cast<uint32_t>(ss.size());
        unsigned char header[8];
        std::memcpy(header, Params().MessageStart(), 4);
        for (int i = 0; i < 4; i++)
            header[4 + i] = static_cast<unsigned char>(nSize >> (8 * i));
        if (fwrite(header, 1, sizeof(header), file.get()) != sizeof(header) ||
            fwrite(&ss[0], 1, ss.size(), file.get()) != ss.size())
            throw std::runtime_error("cannot write " + strPath);
    }
    if (fclose(file.release()) != 0) throw std::runtime_error("cannot write " + strPath);
}

// The blocks of a dump; throws when the file is missing or damaged.
inline std::vector<CBlock> ReadStakedChainDump(const std::string& strPath)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(strPath.c_str(), "rb"), fclose);
    if (!file) throw std::runtime_error("cannot open " + strPath);
    std::vector<CBlock> vBlocks;
    unsigned char header[8];
    while (fread(header, 1, sizeof(header), file.get()) == sizeof(header)) {
        if (std::memcmp(header, Params().MessageStart(), 4) != 0)
            throw std::runtime_error(strPath + ": no message start");
        uint32_t nSize = 0;
        for (int i = 0; i < 4; i++)
            nSize |= static_cast<uint32_t>(header[4 + i]) << (8 * i);
        if (nSize > MAX_BLOCK_SIZE) throw std::runtime_error(strPath + ": block too large");
        std::vector<char> vch(nSize);
        if (fread(vch.data(), 1, nSize, file.get()) != nSize) throw std::runtime_error(strPath + ": truncated");
        CDataStream ss(vch.data(), vch.data() + vch.size(), SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        vBlocks.emplace_back();
        ss >> vBlocks.back();
    }
    return vBlocks;
}

#endif // KLQ_BENCH_STAKED_CHAIN_H
