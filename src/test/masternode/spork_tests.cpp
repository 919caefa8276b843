// Tests of the spork table, the value reads with and without accepted
// messages, and the name lookups.
#include "masternode/spork.h"

#include "test/util/datadir_setup.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

namespace {

class SporkTest : public DataDirTest
{
protected:
    void TearDown() override
    {
        // The map of accepted sporks is global and takes precedence over the defaults, so an entry
        // left behind would change what the next test reads.
        LOCK(cs_sporks);
        mapActiveSporks.clear();
        SetMockedTime(0);
    }

    // Stores a value directly in the map, with no message or signature involved. Accepting the
    // same number again replaces the earlier entry.
    static void Accept(int nSporkID, int64_t nValue)
    {
        LOCK(cs_sporks);
        CSporkPacket spork;
        spork.nSporkID = nSporkID;
        spork.nValue = nValue;
        mapActiveSporks[nSporkID] = spork;
    }
};

} // namespace

TEST_F(SporkTest, DefaultsWithoutReceivedSporks)
{
    struct Row {
        int nId;
        const char* pszName;
        int64_t nDefault;
        // A spork is on when its value lies before the current time. 978307200 is the start of
        // 2001 and long past, while 4070908800 is the start of 2099. This column relies on the
        // real clock, since no time is mocked yet.
        bool fOnNow;
    };
    const Row rows[] = {
        {10001, "SPORK_2_VELORTX", 978307200, true},
        {10002, "SPORK_3_VELORTX_BLOCK_FILTERING", 1424217600, true},
        {10004, "SPORK_5_MAX_VALUE", 1000, true},
        {10006, "SPORK_7_MASTERNODE_SCANNING", 978307200, true},
        {10007, "SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT", 4070908800, false},
        {10008, "SPORK_9_MASTERNODE_BUDGET_ENFORCEMENT", 4070908800, false},
        {10009, "SPORK_10_MASTERNODE_PAY_UPDATED_NODES", 4070908800, false},
        {10010, "SPORK_11_RESET_BUDGET", 0, true},
        {10011, "SPORK_12_RECONSIDER_BLOCKS", 0, true},
        {10012, "SPORK_13_ENABLE_SUPERBLOCKS", 4070908800, false},
        {10013, "SPORK_14_NEW_PROTOCOL_ENFORCEMENT", 4070908800, false},
        {10014, "SPORK_15_NEW_PROTOCOL_ENFORCEMENT_2", 4070908800, false},
        {10015, "SPORK_16_MN_WINNER_MINIMUM_AGE", 8000, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ReadSporkValue(row.nId), row.nDefault) << row.pszName;
        EXPECT_EQ(IsSporkOn(row.nId), row.fOnNow) << row.pszName;
        EXPECT_EQ(sporkManager.SporkIdFromName(row.pszName), row.nId);
        EXPECT_EQ(sporkManager.SporkNameFromId(row.nId), row.pszName);
    }
    // Reading a number that is in the table must not log it as unknown. The check comes after the
    // loop, so it covers every row.
    EXPECT_EQ(dataDir.ReadDebugLog().find("Unknown Spork"), std::string::npos);

    // Before 2001 only the time-0 switches are on.
    SetMockedTime(978307199);
    // The filter leaves out the defaults 0, 1000 and 8000, which lie before the mocked time. The
    // smallest default kept, 978307200, is one second ahead of it.
    for (const Row& row : rows)
        if (row.nDefault >= 978307199) EXPECT_FALSE(IsSporkOn(row.nId)) << row.pszName;
    EXPECT_TRUE(IsSporkOn(SPORK_11_RESET_BUDGET));
    EXPECT_TRUE(IsSporkOn(SPORK_12_RECONSIDER_BLOCKS));
}

TEST_F(SporkTest, UnknownNumbersAndNames)
{
    // 10003 is a gap in the numbering, and -1 stands for "no value". IsSporkOn has to treat it as
    // off, although as a time it would lie in the past.
    EXPECT_EQ(ReadSporkValue(10003), -1);
    EXPECT_FALSE(IsSporkOn(10003));
    EXPECT_NE(dataDir.ReadDebugLog().find("GetSpork::Unknown Spork 10003\n"), std::string::npos);
    // Names are compared with their exact case. Of the numbers below, 10016 lies just past the
    // last entry and 10005 is another gap.
    EXPECT_EQ(sporkManager.SporkIdFromName("spork_2_velortx"), -1);
    EXPECT_EQ(sporkManager.SporkNameFromId(10016), "Unknown");
    EXPECT_EQ(sporkManager.SporkNameFromId(10005), "Unknown");
}

TEST_F(SporkTest, AcceptedValuesOverrideDefaults)
{
    SetMockedTime(1500000000);
    // This spork is on by default, so a value in the far future is what switches it off.
    Accept(SPORK_2_VELORTX, 4070908800);
    EXPECT_FALSE(IsSporkOn(SPORK_2_VELORTX));

    // A value equal to the current second is still off.
    Accept(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT, 1500000000);
    // The comparison is strict: 1500000000 is not less than 1500000000, and one second later it
    // is.
    EXPECT_FALSE(IsSporkOn(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT));
    SetMockedTime(1500000001);
    EXPECT_TRUE(IsSporkOn(SPORK_8_MASTERNODE_PAYMENT_ENFORCEMENT));

    // A stored -1 reads as -1 without a log line; an accepted message for a
    // number outside the table is read as it is.
    Accept(SPORK_11_RESET_BUDGET, -1);
    // The default here is 0, which would be on, so both results come from the stored entry.
    EXPECT_EQ(ReadSporkValue(SPORK_11_RESET_BUDGET), -1);
    EXPECT_FALSE(IsSporkOn(SPORK_11_RESET_BUDGET));
    Accept(10003, 5);
    // Accepted entries are looked up before the table, so this number gives 5 here but -1 when
    // nothing has been accepted for it.
    EXPECT_EQ(ReadSporkValue(10003), 5);
    EXPECT_EQ(dataDir.ReadDebugLog().find("Unknown Spork"), std::string::npos);
}
