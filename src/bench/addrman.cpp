// Speed of the address book: taking in a full "addr" message of 1000
// addresses, selecting an address to dial, and answering "getaddr", over a
// book of about 20,000 entries.
#include "net/addrman.h"

#include "util/strformat.h"
#include "util/utiltime.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Benchmarks the address book under a fixed mocked clock, so that entry ages do not depend on when
// it runs. Generated addresses either arrive as one message at an empty book, or fill a book ahead
// of the timed loop that the selection and "getaddr" runs then query. Both ways set the mocked
// time before touching the book and put it back to 0 at the end.
const int64_t nBenchTime = 1600000000;

std::vector<CAddress> Addresses(int nCount, int nSalt)
{
    std::vector<CAddress> vAddr;
    for (int i = 0; i < nCount; i++) {
        // Distinct n give distinct addresses up to 20480 * 200: with nCount 1000 and nSalt 99, n =
        // 99000 becomes 60.213.5.1.
        const int n = i + nSalt * nCount;
        CAddress addr(CService(FormatString("%d.%d.%d.1:62311", 20 + n % 80, n / 80 % 256, n / 20480 % 200 + 1)),
                      NODE_NETWORK);
        addr.nTime = static_cast<uint32_t>(nBenchTime - 100);
        vAddr.push_back(addr);
    }
    return vAddr;
}

void FillBook(CAddrMan& book)
{
    // Salts 0 to 19 give n from 0 to 19999, so no address repeats, and each batch has its own
    // source.
    for (int salt = 0; salt < 20; salt++)
        book.Add(Addresses(1000, salt), CNetAddr(FormatString("%d.%d.8.8", 20 + salt, salt)));
}

void AddrManAddMessage(benchmark::State& state)
{
    SetMockedTime(nBenchTime);
    const std::vector<CAddress> vAddr = Addresses(1000, 99);
    for (auto _ : state) {
        state.PauseTiming();
        CAddrMan book;
        state.ResumeTiming();
        book.Add(vAddr, CNetAddr("8.8.8.8"));
        benchmark::DoNotOptimize(book.size());
    }
    SetMockedTime(0);
}
BENCHMARK(AddrManAddMessage)->Unit(benchmark::kMicrosecond);

// Runs f on a book of about 20,000 entries.
template <typename F>
void OnFullBook(benchmark::State& state, F f)
{
    SetMockedTime(nBenchTime);
    CAddrMan book;
    FillBook(book);
    for (auto _ : state)
        f(book);
    SetMockedTime(0);
}

void AddrManSelect(benchmark::State& state)
{
    OnFullBook(state, [](CAddrMan& book) { benchmark::DoNotOptimize(book.Select()); });
}
BENCHMARK(AddrManSelect)->Unit(benchmark::kMicrosecond);

void AddrManGetAddr(benchmark::State& state)
{
    OnFullBook(state, [](CAddrMan& book) { benchmark::DoNotOptimize(book.GetAddr()); });
}
BENCHMARK(AddrManGetAddr)->Unit(benchmark::kMicrosecond);

} // namespace
