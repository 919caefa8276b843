// The wallet dump file: the text form of every private key with its creation
// time and label, written by the key export and read back by the import.
#ifndef KLQ_WALLET_WALLETDUMP_H
#define KLQ_WALLET_WALLETDUMP_H

#include <cstdint>
#include <istream>
#include <string>

class CWallet;

// A label with every byte up to 0x20, from 0x80 on, and "%" written as "%"
// and two lower-case hex digits, so that a line splits cleanly on spaces.
std::string EncodeDumpString(const std::string& str);
// The inverse: "%" with two more characters after it becomes one byte; a
// "%" among the last two characters stays as it is.
std::string DecodeDumpString(const std::string& str);

// "%Y-%m-%dT%H:%M:%SZ" in UTC.
std::string FormatDumpTime(int64_t nTime);
// Seconds since 1970 of a text in that form (classic locale, UTC); 0 when it
// does not parse.
int64_t ParseDumpTime(const std::string& str);

enum class DumpResult {
    OK,
    CANNOT_OPEN,  // nothing was written
    NOT_REGULAR,  // the destination exists and is not a regular file: untouched
    WALLET_FILE,  // the destination is a file of the wallet's database environment: untouched
    WRITE_FAILED  // a write, the flush, the close or the rename failed: the destination is untouched
};

// Writes every key of the wallet to a new file of mode 0600 beside strPath
// and renames it over strPath once complete; an existing destination that is
// not a regular file, and one of the wallet's database files, are refused. cs_main and cs_wallet held; the wallet must
// be unlocked.
DumpResult WriteWalletDump(CWallet& wallet, const std::string& strPath);

// What an import did: the lines' keys added (or skipped as held), the
// earliest key time seen, and whether some key could not be added.
struct DumpImportResult {
    int nImported = 0;
    int64_t nTimeBegin = 0;
    bool fSomeFailed = false;
};

// Reads key lines from the stream into the wallet (labels, key times), with
// progress through WalletProgress; nTimeBegin starts at nTimeLimit and only
// goes down. The rescan is the caller's. cs_wallet held.
DumpImportResult ImportWalletDump(CWallet& wallet, std::istream& file, int64_t nFileSize, int64_t nTimeLimit);

#endif // KLQ_WALLET_WALLETDUMP_H
