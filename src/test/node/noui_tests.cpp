// The console handlers of the user-interface signals in the headless node.
#include "node/noui.h"

#include "test/util/ui_signals_setup.h"
#include "util/logging.h"
#include "util/uiinterface.h"

#include <gtest/gtest.h>

// Sends message boxes and progress messages through the user-interface signals and checks what the
// console handlers write. Each signal runs with both output streams captured, so the text shown to
// the user (standard error) and the logged text (standard output) are compared separately. The
// table runs before a translator is connected, so its captions are the plain ones. The log switch
// is a global, set first and cleared at the end.
TEST_F(UISignalsTest, ConsoleHandlers)
{
    fPrintToConsole = true; // the log goes to standard output, the box to standard error
    ConnectConsoleUi();
    struct Case
    {
        std::string strMessage, strCaption;
        unsigned int style;
        std::string strStderr, strLog;
    };
    // The message carries its own "Warning: " and the caption is put before it all the same, so
    // the expected line begins "Warning: Warning: Please check".
    const std::string strClock = "Warning: Please check that your computer's date and time are correct!";
    // MB_SECURE and MB_NOWAIT leave the "Error" caption in place, but an added MB_BTN_ABORT does
    // not: the caller's empty caption is used, giving ": Rebuild?". Likewise MB_INFORMATION
    // replaces "Own", while the bare MB_ICON_WARNING keeps it. Only the MB_SECURE text stays out
    // of the log.
    const Case cases[] = {
        {"Error loading block database", "", CUIInterface::MB_ERROR, "Error: Error loading block database\n",
         "Error: Error loading block database\n"},
        {"the key", "", CUIInterface::MB_ERROR | CUIInterface::MB_SECURE, "Error: the key\n", ""},
        // A fatal error's box, not waited for, is an error all the same.
        {"Disk space is low!", "", CUIInterface::MB_ERROR | CUIInterface::MB_NOWAIT, "Error: Disk space is low!\n",
         "Error: Disk space is low!\n"},
        {"Rebuild?", "", CUIInterface::MB_ERROR | CUIInterface::MB_BTN_ABORT, ": Rebuild?\n", ": Rebuild?\n"},
        {strClock, "", CUIInterface::MB_WARNING, "Warning: " + strClock + "\n", "Warning: " + strClock + "\n"},
        {"note", "Own", CUIInterface::MB_INFORMATION, "Information: note\n", "Information: note\n"},
        {"note", "Own", CUIInterface::MB_ICON_WARNING, "Own: note\n", "Own: note\n"},
    };
    for (const Case& c : cases) {
        // Google Test allows one capture per stream at a time, so both must be ended before the
        // next round starts them again.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(uiSignals.ShowMessageBox(c.strMessage, c.strCaption, c.style));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.strStderr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.strLog);
    }

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    uiSignals.InitProgressMessage("Loading wallet...");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "init message: Loading wallet...\n");

    // The captions are translated when a translator is connected.
    uiSignals.TranslateText.connect([](const char* psz) { return std::string("T-") + psz; });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Only the caption goes through the translator: "Error" becomes "T-Error", the message "x"
    // stays as it is.
    uiSignals.ShowMessageBox("x", "", CUIInterface::MB_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "T-Error: x\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "T-Error: x\n");
    fPrintToConsole = false;
}
