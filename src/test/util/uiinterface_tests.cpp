// The user-interface signals and the console handlers of the headless node.
#include "util/uiinterface.h"

#include "util/logging.h"
#include "node/noui.h"

#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>

namespace {

// Every test starts and ends with no handler connected.
class UISignalsTest : public ::testing::Test
{
protected:
    void SetUp() override { DisconnectAll(); }
    void TearDown() override { DisconnectAll(); }
    static void DisconnectAll()
    {
        uiSignals.ShowMessageBox.disconnect_all_slots();
        uiSignals.InitProgressMessage.disconnect_all_slots();
        uiSignals.TranslateText.disconnect_all_slots();
    }
};

struct CBoxRecorder
{
    std::vector<std::string> vCalls;
    bool Answer(bool fAnswer, const std::string& strMessage, const std::string&, unsigned int style)
    {
        vCalls.push_back(strMessage + "/" + std::to_string(style));
        return fAnswer;
    }
};

} // namespace

TEST_F(UISignalsTest, TranslateFallsBackToText)
{
    EXPECT_EQ(TranslateString("Loading block index..."), "Loading block index...");
    uiSignals.TranslateText.connect([](const char* psz) { return std::string("[") + psz + "]"; });
    EXPECT_EQ(TranslateString("Error"), "[Error]");
}

TEST_F(UISignalsTest, MessageBoxAnswerAndDisconnect)
{
    EXPECT_THROW(uiSignals.ShowMessageBox("m", "", CUIInterface::MB_ERROR), boost::signals2::no_slots_error);

    CBoxRecorder first, last;
    auto fnFirst = boost::bind(&CBoxRecorder::Answer, &first, true, boost::placeholders::_1, boost::placeholders::_2,
                               boost::placeholders::_3);
    uiSignals.ShowMessageBox.connect(fnFirst);
    uiSignals.ShowMessageBox.connect(boost::bind(&CBoxRecorder::Answer, &last, false, boost::placeholders::_1,
                                                 boost::placeholders::_2, boost::placeholders::_3));
    const unsigned int style = CUIInterface::MB_ERROR | CUIInterface::MB_SECURE;
    EXPECT_FALSE(uiSignals.ShowMessageBox("secret", "", style));
    // Both ran, in connection order, and saw the style unchanged.
    EXPECT_EQ(first.vCalls, std::vector<std::string>{"secret/" + std::to_string(style)});
    EXPECT_EQ(last.vCalls, first.vCalls);

    // Disconnecting an equal handler removes it.
    uiSignals.ShowMessageBox.disconnect(fnFirst);
    EXPECT_FALSE(uiSignals.ShowMessageBox("again", "", CUIInterface::MB_WARNING));
    EXPECT_EQ(first.vCalls.size(), 1u);
    EXPECT_EQ(last.vCalls.size(), 2u);
}

TEST_F(UISignalsTest, StylePresets)
{
    EXPECT_EQ(CUIInterface::MB_WARNING, 0x10000401u);
    EXPECT_EQ(CUIInterface::MB_ERROR, 0x10000402u);
    EXPECT_EQ(CUIInterface::MB_ERROR | CUIInterface::MB_BTN_ABORT, 0x10040402u);
    EXPECT_EQ(CUIInterface::MB_BTN_OK & CUIInterface::MB_BTN_MASK, CUIInterface::MB_BTN_OK);
    EXPECT_EQ(CUIInterface::MB_BTN_ABORT & CUIInterface::MB_BTN_MASK, CUIInterface::MB_BTN_ABORT);
}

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
    const std::string strClock = "Warning: Please check that your computer's date and time are correct!";
    const Case cases[] = {
        {"Error loading block database", "", CUIInterface::MB_ERROR, "Error: Error loading block database\n",
         "Error: Error loading block database\n"},
        {"the key", "", CUIInterface::MB_ERROR | CUIInterface::MB_SECURE, "Error: the key\n", ""},
        {"Rebuild?", "", CUIInterface::MB_ERROR | CUIInterface::MB_BTN_ABORT, ": Rebuild?\n", ": Rebuild?\n"},
        {strClock, "", CUIInterface::MB_WARNING, "Warning: " + strClock + "\n", "Warning: " + strClock + "\n"},
        {"note", "Own", CUIInterface::MB_INFORMATION, "Information: note\n", "Information: note\n"},
        {"note", "Own", CUIInterface::MB_ICON_WARNING, "Own: note\n", "Own: note\n"},
    };
    for (const Case& c : cases) {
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
    uiSignals.ShowMessageBox("x", "", CUIInterface::MB_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "T-Error: x\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "T-Error: x\n");
    fPrintToConsole = false;
}
