// A fixture for tests of the user-interface signals: every test starts and
// ends with no handler connected.
#ifndef KLQ_TEST_UTIL_UI_SIGNALS_SETUP_H
#define KLQ_TEST_UTIL_UI_SIGNALS_SETUP_H

#include "util/uiinterface.h"

#include <gtest/gtest.h>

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

#endif // KLQ_TEST_UTIL_UI_SIGNALS_SETUP_H
