// The user-interface signals.
#include "util/uiinterface.h"

#include "test/util/ui_signals_setup.h"
#include "util/logging.h"

#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>

namespace {

// Connects handlers to the global uiSignals and checks how their answers come back to the caller,
// along with the values of the style flags. CBoxRecorder notes each message box call and returns
// an answer bound in advance, so a test can tell which handlers ran and whose answer won. The
// signals are shared by the whole process, so the tests rely on the fixture to drop leftover
// handlers.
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
    // With no handler there is no answer to return, so the call throws instead of giving a
    // default.
    EXPECT_THROW(uiSignals.ShowMessageBox("m", "", CUIInterface::MB_ERROR), boost::signals2::no_slots_error);

    CBoxRecorder first, last;
    // Kept in a variable for the disconnect below, which finds the slot by comparing function
    // objects; boost::bind results can be compared, lambdas cannot.
    auto fnFirst = boost::bind(&CBoxRecorder::Answer, &first, true, boost::placeholders::_1, boost::placeholders::_2,
                               boost::placeholders::_3);
    uiSignals.ShowMessageBox.connect(fnFirst);
    uiSignals.ShowMessageBox.connect(boost::bind(&CBoxRecorder::Answer, &last, false, boost::placeholders::_1,
                                                 boost::placeholders::_2, boost::placeholders::_3));
    const unsigned int style = CUIInterface::MB_ERROR | CUIInterface::MB_SECURE;
    // The handlers answer true, then false; the caller gets the answer of the last one connected.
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
    // The button flag adds a single bit to the preset: 0x10000402 | 0x00040000 = 0x10040402.
    EXPECT_EQ(CUIInterface::MB_ERROR | CUIInterface::MB_BTN_ABORT, 0x10040402u);
    EXPECT_EQ(CUIInterface::MB_BTN_OK & CUIInterface::MB_BTN_MASK, CUIInterface::MB_BTN_OK);
    EXPECT_EQ(CUIInterface::MB_BTN_ABORT & CUIInterface::MB_BTN_MASK, CUIInterface::MB_BTN_ABORT);
}
