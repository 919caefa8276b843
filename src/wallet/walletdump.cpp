// The wallet dump file: its string and time encodings, the writer and the
// line reader of the import. Key text lives only in wiped buffers.
#include "wallet/walletdump.h"

#include "chain/main.h"
#include "script/base58.h"
#include "util/clientversion.h"
#include "util/logging.h"
#include "util/strformat.h"
#include "util/uiinterface.h"
#include "util/utiltime.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iomanip>
#include <locale>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string EncodeDumpString(const std::string& str)
{
    static const char* const pszHex = "0123456789abcdef";
    std::string ret;
    for (const unsigned char c : str) {
        if (c <= 0x20 || c >= 0x80 || c == '%') {
            ret += '%';
            ret += pszHex[c >> 4];
            ret += pszHex[c & 15];
        } else {
            ret += static_cast<char>(c);
        }
    }
    return ret;
}

// The nibble value of a hex digit of either case (other characters give
// what the same arithmetic gives, as the format has always read them).
static int DumpNibble(char ch)
{
    const int c = static_cast<signed char>(ch);
    return 9 * (c >> 6) + (c & 15);
}

std::string DecodeDumpString(const std::string& str)
{
    std::string ret;
    for (size_t pos = 0; pos < str.size(); pos++) {
        if (str[pos] == '%' && pos + 2 < str.size()) {
            ret += static_cast<char>(((DumpNibble(str[pos + 1]) << 4) | DumpNibble(str[pos + 2])) & 0xff);
            pos += 2;
        } else {
            ret += str[pos];
        }
    }
    return ret;
}

std::string FormatDumpTime(int64_t nTime)
{
    return FormatDateTime("%Y-%m-%dT%H:%M:%SZ", nTime);
}

int64_t ParseDumpTime(const std::string& str)
{
    std::istringstream stream(str);
    stream.imbue(std::locale::classic());
    std::tm tm{};
    stream >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%SZ");
    if (stream.fail()) return 0;
    return static_cast<int64_t>(timegm(&tm));
}

namespace {

// Writes every byte of the buffer; false on any failure.
bool WriteAll(int fd, const char* pch, size_t n)
{
    while (n > 0) {
        const ssize_t nWritten = write(fd, pch, n);
        if (nWritten < 0 && errno == EINTR) continue;
        if (nWritten <= 0) return false;
        pch += nWritten;
        n -= static_cast<size_t>(nWritten);
    }
    return true;
}

// The key lines in the order of creation time, then key id as a number.
SecureString FormatKeyLines(CWallet& wallet)
{
    std::map<CKeyID, int64_t> mapKeyBirth;
    wallet.GetKeyCreationTimes(mapKeyBirth);
    std::set<CKeyID> setKeyPool;
    wallet.GetAllReserveKeys(setKeyPool);

    std::vector<std::pair<int64_t, CKeyID>> vKeyBirth;
    for (const auto& item : mapKeyBirth) vKeyBirth.emplace_back(item.second, item.first);
    std::sort(vKeyBirth.begin(), vKeyBirth.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.Compare(b.second) < 0;
    });

    SecureString lines;
    for (const auto& item : vKeyBirth) {
        const CKeyID& keyid = item.second;
        CKey key;
        if (!wallet.GetKey(keyid, key)) continue;
        const std::string strAddress = CGorvaneAddress(keyid).ToString();
        lines += CGorvaneSecret(key).ToString();
        std::string strRest = " " + FormatDumpTime(item.first) + " ";
        auto it = wallet.mapAddressBook.find(keyid);
        if (it != wallet.mapAddressBook.end())
            strRest += "label=" + EncodeDumpString(it->second.name);
        else if (setKeyPool.count(keyid))
            strRest += "reserve=1";
        else
            strRest += "change=1";
        strRest += " # addr=" + strAddress + "\n";
        lines += strRest.c_str();
    }
    return lines;
}

} // namespace

DumpResult WriteWalletDump(CWallet& wallet, const std::string& strPath)
{
    SecureString dump;
    dump += FormatString("# Wallet dump created by KLQCOIN %s (%s)\n", strClientBuild, strClientDate).c_str();
    dump += FormatString("# * Created on %s\n", FormatDumpTime(GetTime())).c_str();
    dump += FormatString("# * Best block at time of backup was %i (%s),\n", chainActive.Height(),
                         chainActive.Tip()->GetBlockHash().ToString())
                .c_str();
    dump += FormatString("#   mined on %s\n", FormatDumpTime(static_cast<int64_t>(chainActive.Tip()->nTime))).c_str();
    dump += "\n";
    dump += FormatKeyLines(wallet);
    dump += "\n";
    dump += "# End of dump\n";

    // Only a regular file is ever replaced: a device, a directory or a link
    // (to anything) under that name is left as it is.
    // Renamed over the wallet file or a log, the dump would leave the
    // database environment writing to an unlinked file.
    if (IsWalletDatabaseFile(wallet, strPath)) return DumpResult::WALLET_FILE;
    struct stat st;
    if (lstat(strPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return DumpResult::NOT_REGULAR;

    // The dump goes to a new file beside the destination, created by us with
    // the owner's rights alone (private keys in the clear), and replaces the
    // destination only once it is complete: a failed write leaves whatever
    // was there untouched and removes only the file made here.
    std::string strTemp;
    int fd = -1;
    for (int nTry = 0; fd < 0 && nTry < 100; ++nTry) {
        strTemp = FormatString("%s.%d.%d.tmp", strPath, static_cast<int>(getpid()), nTry);
        fd = open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return DumpResult::CANNOT_OPEN;
    bool fOk = fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    fOk = fOk && WriteAll(fd, dump.data(), dump.size());
    fOk = fOk && fsync(fd) == 0;
    fOk = (close(fd) == 0) && fOk;
    // The destination may have become something else meanwhile.
    fOk = fOk && !(lstat(strPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode));
    fOk = fOk && rename(strTemp.c_str(), strPath.c_str()) == 0;
    if (fOk) return DumpResult::OK;
    unlink(strTemp.c_str());
    return DumpResult::WRITE_FAILED;
}

namespace {

// One line without its "\n"; false at the end of the stream with nothing
// read.
bool ReadSecureLine(std::istream& file, SecureString& line)
{
    line.clear();
    std::istream::int_type c;
    bool fAny = false;
    while ((c = file.get()) != std::istream::traits_type::eof()) {
        fAny = true;
        if (c == '\n') return true;
        line.push_back(static_cast<char>(c));
    }
    return fAny;
}

// The fields of a line split at every single space (so two spaces give an
// empty field); the first one, the key, in a wiped buffer.
void SplitDumpLine(const SecureString& line, SecureString& keyField, std::vector<std::string>& vRest)
{
    vRest.clear();
    const char* pch = line.data();
    const char* pend = pch + line.size();
    const char* pSpace = std::find(pch, pend, ' ');
    keyField.assign(pch, static_cast<size_t>(pSpace - pch));
    while (pSpace != pend) {
        pch = pSpace + 1;
        pSpace = std::find(pch, pend, ' ');
        vRest.emplace_back(pch, pSpace);
    }
}

} // namespace

DumpImportResult ImportWalletDump(CWallet& wallet, std::istream& file, int64_t nFileSize, int64_t nTimeLimit)
{
    DumpImportResult result;
    result.nTimeBegin = nTimeLimit;
    nFileSize = std::max<int64_t>(1, nFileSize);
    wallet.WalletProgress(TranslateString("Importing..."), 0);

    // The new keys' records go through one handle.
    std::unique_ptr<CWalletDB> pwalletdb;
    if (wallet.fUseWalletFile) pwalletdb = std::make_unique<CWalletDB>(wallet.strWalletFileName);
    std::unique_ptr<CKeyBatchScope> batch;
    if (pwalletdb) batch = std::make_unique<CKeyBatchScope>(wallet, *pwalletdb);

    SecureString line, keyField;
    std::vector<std::string> vFields;
    while (file.good()) {
        const int64_t nPos = std::max<int64_t>(0, static_cast<int64_t>(file.tellg()));
        const int nProgress = static_cast<int>(static_cast<double>(nPos) / static_cast<double>(nFileSize) * 100);
        wallet.WalletProgress("", std::max(1, std::min(99, nProgress)));

        if (!ReadSecureLine(file, line)) break;
        if (line.empty() || line.data()[0] == '#') continue;
        SplitDumpLine(line, keyField, vFields);
        if (vFields.empty()) continue;

        CGorvaneSecret secret;
        if (!secret.SetString(keyField.c_str())) continue;
        const CKey key = secret.GetKey();
        if (!key.IsValid()) continue;
        const CPubKey pubkey = key.GetPubKey();
        if (!key.VerifyPubKey(pubkey)) continue;
        const CKeyID keyid = pubkey.GetID();
        const std::string strAddress = CGorvaneAddress(keyid).ToString();
        if (wallet.HaveKey(keyid)) {
            LogFormatted("Skipping import of %s (key already present)\n", strAddress);
            continue;
        }

        const int64_t nTime = ParseDumpTime(vFields[0]);
        std::string strLabel;
        bool fLabel = true;
        for (size_t i = 1; i < vFields.size(); i++) {
            if (!vFields[i].empty() && vFields[i][0] == '#') break;
            if (vFields[i] == "change=1" || vFields[i] == "reserve=1") fLabel = false;
            if (vFields[i].compare(0, 6, "label=") == 0) {
                strLabel = DecodeDumpString(vFields[i].substr(6));
                fLabel = true;
            }
        }

        LogFormatted("Importing %s...\n", strAddress);
        // The time goes in before the key, so its stored record carries it.
        const bool fHadMeta = wallet.mapKeyMetadata.count(keyid) > 0;
        const CKeyMetadata metaOld = wallet.mapKeyMetadata[keyid];
        wallet.mapKeyMetadata[keyid].nCreateTime = nTime;
        if (!wallet.AddKeyWithPubKey(key, pubkey)) {
            if (fHadMeta)
                wallet.mapKeyMetadata[keyid] = metaOld;
            else
                wallet.mapKeyMetadata.erase(keyid);
            result.fSomeFailed = true;
            continue;
        }
        if (fLabel) wallet.SetAddressBook(keyid, strLabel, "receive");
        result.nTimeBegin = std::min(result.nTimeBegin, nTime);
        result.nImported++;
    }
    wallet.WalletProgress("", 100);
    return result;
}
