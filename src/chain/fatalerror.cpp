// Fatal node errors and the free-space test.
#include "chain/fatalerror.h"

#include "consensus/validationstate.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/uiinterface.h"
#include "util/util.h"

#include <boost/filesystem/operations.hpp>

#include <mutex>
#include <set>

uint64_t (*pfnAvailableDiskSpace)(const boost::filesystem::path& path) = AvailableDiskSpace;

namespace {
// The texts shown since the node began to stop for an error. The same
// failure met again (by another thread, by the shutdown's own flush) is the
// same error: it goes to the log, not into another box.
std::mutex csShownErrors;
std::set<std::string> setShownErrors;
} // namespace

uint64_t AvailableDiskSpace(const boost::filesystem::path& path)
{
    boost::system::error_code ec;
    const boost::filesystem::space_info info = boost::filesystem::space(path, ec);
    // A file system that cannot be asked is treated as full.
    return ec ? 0 : static_cast<uint64_t>(info.available);
}

bool FatalNodeError(const std::string& strMessage, const std::string& userMessage)
{
    SetNodeWarning(strMessage);
    LogFormatted("*** %s\n", strMessage);
    const std::string strShown =
        userMessage.empty() ? TranslateString("Error: A fatal internal error occured, see debug.log for details")
                            : userMessage;
    bool fShow = false;
    {
        std::lock_guard<std::mutex> lock(csShownErrors);
        // A request withdrawn since (start-up goes on with a rebuild) ended
        // the error those texts were shown for.
        if (!fShutdownForError) setShownErrors.clear();
        fShow = setShownErrors.insert(strShown).second;
        RequestShutdownForError();
    }
    if (!fShow) return false;
    try {
        // Not waited for: the caller may hold cs_main.
        uiSignals.ShowMessageBox(strShown, "", CUIInterface::MB_ERROR | CUIInterface::MB_NOWAIT);
    } catch (const boost::signals2::no_slots_error&) {
        // No front end listens: the log line above is all there is.
    }
    return false;
}

bool HasEnoughDiskSpace(uint64_t nAdditionalBytes)
{
    const uint64_t nAvailable = pfnAvailableDiskSpace(GetDataDirectory(true));
    if (nAvailable < MIN_DISK_SPACE + nAdditionalBytes)
        return FatalNodeError("Disk space is low!", TranslateString("Error: Disk space is low!"));
    return true;
}

bool AbortNodeWithState(CValidationState& state, const std::string& strMessage)
{
    FatalNodeError(strMessage, "");
    return state.Fail(strMessage);
}
