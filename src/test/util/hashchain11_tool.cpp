// klq-hash11: prints the eleven-stage block-header hash of hex input, for
// scripts that check block hashes. With an argument it hashes that hex text;
// otherwise it hashes each line of standard input. Each hash is printed on a
// line of its own as hex text, most significant byte first (the usual form of
// a block hash).
#include "util/hashchain11.h"
#include "util/utilstrencodings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Largest input accepted, in bytes (a block header is 80).
constexpr size_t MAX_INPUT_BYTES = 4 * 1024 * 1024;

void PrintHash(const std::vector<unsigned char>& bytes)
{
    const uint256 h = HashChain11(bytes.data(), bytes.data() + bytes.size());
    std::printf("%s\n", h.GetHex().c_str());
}

// Reads hex digits from next() until '\n' or end of input (at_end); spaces,
// tabs and '\r' may stand between digits. Returns false with a message on bad
// input.
template <typename NextFn>
bool ParseHexLine(NextFn next, std::vector<unsigned char>& out, bool& at_end, std::string& error)
{
    out.clear();
    at_end = false;
    int high = -1;
    for (;;) {
        const int c = next();
        if (c == EOF) {
            at_end = true;
            break;
        }
        if (c == '\n') break;
        if (c == ' ' || c == '\t' || c == '\r') continue;
        const int v = HexDigitValue(static_cast<char>(c));
        if (v < 0) {
            error = "not a hex digit";
            return false;
        }
        if (high < 0) {
            high = v;
            continue;
        }
        if (out.size() == MAX_INPUT_BYTES) {
            error = "input longer than " + std::to_string(MAX_INPUT_BYTES) + " bytes";
            return false;
        }
        out.push_back(static_cast<unsigned char>(high << 4 | v));
        high = -1;
    }
    if (high >= 0) {
        error = "odd number of hex digits";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")))) {
        std::fprintf(argc > 2 ? stderr : stdout,
                     "Usage: klq-hash11 [HEX]\n"
                     "Prints the block-header hash of HEX, or of each line of standard input.\n");
        return argc > 2 ? 2 : 0;
    }
    std::vector<unsigned char> bytes;
    std::string error;
    bool at_end = false;
    if (argc == 2) {
        const char* p = argv[1];
        auto next = [&p]() { return *p ? static_cast<unsigned char>(*p++) : EOF; };
        if (!ParseHexLine(next, bytes, at_end, error) || !at_end) {
            std::fprintf(stderr, "klq-hash11: %s\n", error.empty() ? "line break in argument" : error.c_str());
            return 1;
        }
        PrintHash(bytes);
        return 0;
    }
    for (unsigned long line = 1;; ++line) {
        const bool ok = ParseHexLine([] { return std::getchar(); }, bytes, at_end, error);
        if (at_end && ok && bytes.empty()) break; // nothing after the last line break
        if (!ok) {
            std::fprintf(stderr, "klq-hash11: line %lu: %s\n", line, error.c_str());
            return 1;
        }
        PrintHash(bytes);
        if (at_end) break;
    }
    return 0;
}
