// Tests of fatal node errors (warning, log line, message box, shutdown
// request) and of the free-space test with its exact reserve.
#include "chain/fatalerror.h"

#include "consensus/validationstate.h"
#include "test/util/chainstate_setup.h"
#include "util/logging.h"
#include "util/shutdown.h"
#include "util/uiinterface.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

uint64_t nFakeAvailable = 0;
uint64_t FakeAvailable(const boost::filesystem::path&)
{
    return nFakeAvailable;
}

struct MessageBoxCall {
    std::string strMessage, strCaption;
    unsigned int nStyle;
};

class FatalErrorTest : public ChainStateTest
{
protected:
    std::vector<MessageBoxCall> vCalls;
    boost::signals2::scoped_connection conn;

    void SetUp() override
    {
        conn = uiSignals.ShowMessageBox.connect([this](const std::string& m, const std::string& c, unsigned int s) {
            vCalls.push_back({m, c, s});
            return false;
        });
        ClearShutdownRequest();
        SetNodeWarning("");
    }
    void TearDown() override
    {
        pfnAvailableDiskSpace = AvailableDiskSpace;
        ClearShutdownRequest();
        SetNodeWarning("");
    }
};

} // namespace

TEST_F(FatalErrorTest, FatalNodeErrorShowsLogsAndRequestsShutdown)
{
    EXPECT_FALSE(FatalNodeError("Failed to write block", ""));
    ASSERT_EQ(vCalls.size(), 1u);
    EXPECT_EQ(vCalls[0].strMessage, "Error: A fatal internal error occured, see debug.log for details");
    EXPECT_EQ(vCalls[0].strCaption, "");
    // An error box that no front end makes the caller wait for: the caller
    // may hold cs_main.
    EXPECT_EQ(vCalls[0].nStyle, static_cast<unsigned int>(CUIInterface::MB_ERROR | CUIInterface::MB_NOWAIT));
    EXPECT_TRUE(IsShutdownRequested());
    // A node that ran and then failed does not end as one asked to stop.
    EXPECT_EQ(NodeExitCode(true), EXIT_FAILURE);
    EXPECT_EQ(GetNodeWarning(), "Failed to write block");
    EXPECT_TRUE(LogHas("*** Failed to write block\n"));

    EXPECT_FALSE(FatalNodeError("second", "Shown to the user"));
    EXPECT_EQ(vCalls.back().strMessage, "Shown to the user");
    EXPECT_EQ(GetNodeWarning(), "second");
    EXPECT_TRUE(LogHas("*** second\n"));

    // Joined to a validation state, the state fails with the message.
    CValidationState state;
    EXPECT_FALSE(AbortNodeWithState(state, "Failed to write undo data"));
    EXPECT_TRUE(state.IsFailed());
    EXPECT_EQ(state.GetRejectReason(), "Failed to write undo data");
}

TEST_F(FatalErrorTest, NoFrontEndListening)
{
    conn.disconnect();
    EXPECT_FALSE(FatalNodeError("nobody listens", ""));
    EXPECT_TRUE(IsShutdownRequested());
    EXPECT_EQ(NodeExitCode(true), EXIT_FAILURE);
}

TEST_F(FatalErrorTest, DiskSpaceReserveIsExact)
{
    pfnAvailableDiskSpace = FakeAvailable;
    nFakeAvailable = MIN_DISK_SPACE;
    EXPECT_TRUE(HasEnoughDiskSpace(0));
    EXPECT_FALSE(IsShutdownRequested());
    nFakeAvailable = MIN_DISK_SPACE + 1000;
    EXPECT_TRUE(HasEnoughDiskSpace(1000));
    EXPECT_TRUE(vCalls.empty());
    EXPECT_EQ(NodeExitCode(true), EXIT_SUCCESS);

    EXPECT_FALSE(HasEnoughDiskSpace(1001));
    nFakeAvailable = MIN_DISK_SPACE - 1;
    EXPECT_FALSE(HasEnoughDiskSpace(0));
    // The second is the same error: logged, not shown again.
    ASSERT_EQ(vCalls.size(), 1u);
    EXPECT_EQ(vCalls[0].strMessage, "Error: Disk space is low!");
    EXPECT_EQ(GetNodeWarning(), "Disk space is low!");
    EXPECT_TRUE(IsShutdownRequested());
    EXPECT_EQ(NodeExitCode(true), EXIT_FAILURE);

    // The real query answers for the data directory.
    pfnAvailableDiskSpace = AvailableDiskSpace;
    EXPECT_GT(AvailableDiskSpace(GetDataDirectory(true)), 0u);
    EXPECT_EQ(AvailableDiskSpace("/nonexistent/klq/path"), 0u);
}

// One error, one box: the threads that meet the same failure, and the
// shutdown's flush that meets it again, add log lines only. Another failure
// is shown, and so is the first again once start-up has withdrawn the
// request to go on with a rebuild.
TEST_F(FatalErrorTest, SameErrorIsShownOnce)
{
    std::mutex csCalls;
    int nLowDisk = 0;
    boost::signals2::scoped_connection counter =
        uiSignals.ShowMessageBox.connect([&](const std::string& m, const std::string&, unsigned int) {
            std::lock_guard<std::mutex> lock(csCalls);
            if (m == "Error: Disk space is low!") nLowDisk++;
            return false;
        });
    conn.disconnect();
    pfnAvailableDiskSpace = FakeAvailable;
    nFakeAvailable = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; i++)
        threads.emplace_back([] { HasEnoughDiskSpace(0); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(HasEnoughDiskSpace(0));
    EXPECT_EQ(nLowDisk, 1);
    const std::string strLog = dataDir.ReadDebugLog();
    size_t nLogged = 0;
    for (size_t at = strLog.find("*** Disk space is low!\n"); at != std::string::npos;
         at = strLog.find("*** Disk space is low!\n", at + 1))
        nLogged++;
    EXPECT_EQ(nLogged, 5u);

    size_t nOther = 0;
    boost::signals2::scoped_connection other =
        uiSignals.ShowMessageBox.connect([&](const std::string& m, const std::string&, unsigned int) {
            if (m != "Error: Disk space is low!") nOther++;
            return false;
        });
    FatalNodeError("Failed to write block", "");
    EXPECT_EQ(nOther, 1u);

    ClearShutdownRequest();
    EXPECT_FALSE(HasEnoughDiskSpace(0));
    EXPECT_EQ(nLowDisk, 2);
}
