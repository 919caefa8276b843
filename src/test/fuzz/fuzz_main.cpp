// Stand-alone driver for fuzz targets when libFuzzer is not available: feeds
// every file of the given directories (or files) to the target, then a fixed
// series of pseudo-random inputs, so that the target runs as a plain test.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static void RunOne(const std::vector<uint8_t>& in)
{
    LLVMFuzzerTestOneInput(in.empty() ? nullptr : in.data(), in.size());
}

static void RunFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::vector<uint8_t> in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    RunOne(in);
}

int main(int argc, char** argv)
{
    size_t files = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(p)) {
                if (e.is_regular_file()) { RunFile(e.path()); ++files; }
            }
        } else if (std::filesystem::is_regular_file(p, ec)) {
            RunFile(p);
            ++files;
        }
    }
    // Deterministic pseudo-random inputs (xorshift), sizes 0..4095.
    uint64_t s = 0x9e3779b97f4a7c15ULL;
    auto next = [&s]() { s ^= s << 13; s ^= s >> 7; s ^= s << 17; return s; };
    for (int n = 0; n < 2000; ++n) {
        std::vector<uint8_t> in(next() % 4096);
        for (auto& b : in) b = static_cast<uint8_t>(next());
        RunOne(in);
    }
    std::printf("fuzz replay: %zu corpus files, 2000 random inputs\n", files);
    return 0;
}
