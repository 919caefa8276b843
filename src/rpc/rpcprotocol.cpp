// JSON-RPC objects and the cookie credential file.
#include "rpc/rpcprotocol.h"

#include "util/logging.h"
#include "util/random.h"
#include "util/util.h"
#include "util/utilstrencodings.h"

#include <boost/filesystem/operations.hpp>
#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

// Builds the JSON objects and texts of RPC messages and manages the file that holds a random login
// credential. The builders assemble a UniValue object, and the text forms add a line end so that
// one message is one line. The cookie functions share only the path, which each works out through
// GetRPCCookiePath: creation writes a temporary file and renames it, reading takes its first line,
// deletion removes it. CredentialsMatch compares two credential texts without stopping at the
// first difference.
UniValue MakeRPCError(int nCode, const std::string& strMessage)
{
    UniValue error(UniValue::VOBJ);
    error.pushKV("code", nCode);
    error.pushKV("message", strMessage);
    return error;
}

UniValue MakeRPCReplyObject(const UniValue& result, const UniValue& error, const UniValue& id)
{
    UniValue reply(UniValue::VOBJ);
    reply.pushKV("result", error.isNull() ? result : NullUniValue);
    reply.pushKV("error", error);
    reply.pushKV("id", id);
    return reply;
}

std::string MakeRPCReplyText(const UniValue& result, const UniValue& error, const UniValue& id)
{
    return MakeRPCReplyObject(result, error, id).write() + "\n";
}

std::string MakeRPCRequestText(const std::string& strMethod, const UniValue& params, const UniValue& id)
{
    UniValue request(UniValue::VOBJ);
    request.pushKV("method", strMethod);
    request.pushKV("params", params);
    request.pushKV("id", id);
    return request.write() + "\n";
}

const char* const RPC_COOKIE_USER = "__cookie__";
const char* const RPC_COOKIE_FILE = ".cookie";

boost::filesystem::path GetRPCCookiePath()
{
    boost::filesystem::path path(GetOptionString("-rpccookiefile", RPC_COOKIE_FILE));
    // A path with a root directory is used as given; the default ".cookie" is placed under the
    // data directory.
    if (!path.has_root_directory())
        path = GetDataDirectory(true) / path;
    return path;
}

// Writes the whole text to a new owner-only file. The mode is set with fchmod
// as well, because open() applies the umask and a left-over file keeps its
// old mode.
static bool WriteOwnerOnlyFile(const boost::filesystem::path& path, const std::string& strText)
{
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, so the
    // secret is not written through one.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    bool fOk = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    size_t nDone = 0;
    while (fOk && nDone < strText.size()) {
        // write may take fewer bytes than asked, so the next round resumes at nDone. An
        // interrupting signal only repeats the call, while a return of zero counts as failure
        // instead of looping forever.
        ssize_t n = ::write(fd, strText.data() + nDone, strText.size() - nDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fOk = false;
        else
            nDone += static_cast<size_t>(n);
    }
    // close can report a write error that was delayed until now, so its result counts too.
    if (::close(fd) != 0)
        fOk = false;
    return fOk;
}

bool CreateRPCCookie(std::string* pstrCookie)
{
    unsigned char rand_pwd[32];
    GetRandBytes(rand_pwd, sizeof(rand_pwd));
    std::string strCookie = std::string(RPC_COOKIE_USER) + ":" + Base64Encode(rand_pwd, sizeof(rand_pwd));
    OPENSSL_cleanse(rand_pwd, sizeof(rand_pwd));

    const boost::filesystem::path path = GetRPCCookiePath();
    boost::filesystem::path pathTemp = path;
    // Extends the file name rather than adding a path component, so the temporary file lies beside
    // the target and the rename stays in one directory.
    pathTemp += ".tmp";
    if (!WriteOwnerOnlyFile(pathTemp, strCookie) || !RenameFileOver(pathTemp, path)) {
        ::unlink(pathTemp.c_str());
        LogFormatted("Unable to open cookie authentication file %s for writing\n", path);
        return false;
    }
    LogFormatted("Generated RPC authentication cookie %s\n", path);

    if (pstrCookie)
        *pstrCookie = strCookie;
    return true;
}

bool ReadRPCCookie(std::string* pstrCookie)
{
    std::ifstream file(GetRPCCookiePath().string());
    if (!file.is_open())
        return false;
    std::string strLine;
    std::getline(file, strLine);
    if (pstrCookie)
        *pstrCookie = strLine;
    return true;
}

void DeleteAuthCookie()
{
    try {
        boost::filesystem::remove(GetRPCCookiePath());
    } catch (const boost::filesystem::filesystem_error& e) {
        LogFormatted("%s: Unable to remove random auth cookie file: %s\n", "DeleteAuthCookie", e.what());
    }
}

bool CredentialsMatch(const std::string& strGiven, const std::string& strExpected)
{
    if (strExpected.empty())
        return strGiven.empty();
    // Unequal lengths leave a set bit at once (5 ^ 7 is 2) and OR never clears it, so the wrapped
    // index below cannot turn a repeated text into a match.
    size_t nAcc = strGiven.size() ^ strExpected.size();
    for (size_t i = 0; i < strGiven.size(); i++)
        nAcc |=
            static_cast<unsigned char>(strGiven[i]) ^ static_cast<unsigned char>(strExpected[i % strExpected.size()]);
    return nAcc == 0;
}
