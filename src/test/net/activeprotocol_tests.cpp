// Tests of the active protocol version, switched by a spork.
#include "net/activeprotocol.h"

#include "consensus/sporkvalues.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

TEST(ActiveProtocol, SwitchesWhenTheSporkTimePasses)
{
    SetMockedTime(0);
    EXPECT_EQ(GetActiveProtocolVersion(), 70949);
    // The default activation time is 4070908800; the spork is on only after it.
    SetMockedTime(4070908800);
    EXPECT_EQ(GetActiveProtocolVersion(), 70949);
    SetMockedTime(4070908801);
    EXPECT_EQ(GetActiveProtocolVersion(), 70950);
    SetMockedTime(0);
}
