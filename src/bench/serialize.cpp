// Speed of the serialization framework: a vector of 1,000 uint256 written to
// a CDataStream and read back (the read includes copying the source stream),
// its size counted, and compact sizes of every width written and read.
#include "util/serialize.h"
#include "util/streams.h"
#include "util/uint256.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Builds n distinct, repeatable values that the write, read and size benchmarks share, so all
// three work on the same data. The index plus one sits from bit 200 up, and a product that wraps
// at 64 bits fills the low end.
std::vector<uint256> Hashes(size_t n)
{
    std::vector<uint256> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (uint256(i + 1) << 200) + i * 0x9e3779b97f4a7c15ULL;
    return v;
}

void WriteUint256Vector(benchmark::State& state)
{
    const std::vector<uint256> v = Hashes(state.range(0));
    CDataStream ss(SERTYPE_NETWORK, 70950);
    for (auto _ : state) {
        // Without this the stream would grow with every pass, and the size used after the loop
        // would no longer be that of one vector: 3 bytes of count and 1000 * 32 of data, 32003 in
        // all.
        ss.clear();
        ss << v;
        benchmark::DoNotOptimize(ss.data());
    }
    state.SetBytesProcessed(state.iterations() * ss.size());
}
BENCHMARK(WriteUint256Vector)->Arg(1000);

void ReadUint256Vector(benchmark::State& state)
{
    CDataStream ssSource(SERTYPE_NETWORK, 70950);
    ssSource << Hashes(state.range(0));
    std::vector<uint256> v;
    for (auto _ : state) {
        // Reading consumes a stream, so each pass reads a fresh copy and ssSource keeps its full
        // size for the byte count below.
        CDataStream ss(ssSource);
        ss >> v;
        benchmark::DoNotOptimize(v.data());
    }
    state.SetBytesProcessed(state.iterations() * ssSource.size());
}
BENCHMARK(ReadUint256Vector)->Arg(1000);

void SizeOfUint256Vector(benchmark::State& state)
{
    const std::vector<uint256> v = Hashes(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(GetSerializeSize(v, SERTYPE_NETWORK, 70950));
}
BENCHMARK(SizeOfUint256Vector)->Arg(1000);

void CompactSizeRoundTrip(benchmark::State& state)
{
    // Values at the edges of the encoding: 252 is the last to fit one byte, 253 and 0xFFFF bound
    // the three-byte form, and 0x10000 starts the five-byte one.
    const uint64_t values[] = {1, 252, 253, 0xFFFF, 0x10000, MAX_SIZE};
    CDataStream ss(SERTYPE_NETWORK, 70950);
    for (auto _ : state) {
        for (const uint64_t n : values)
            WriteCompactSize(ss, n);
        uint64_t nSum = 0;
        // Reads back as many sizes as were written, which leaves the stream drained for the next
        // pass without a clear.
        for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i)
            nSum += ReadCompactSize(ss);
        benchmark::DoNotOptimize(nSum);
    }
    // The 6 is the length of values and must change with it.
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(CompactSizeRoundTrip);

} // namespace
