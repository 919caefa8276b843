// Bans: their lengths, subnets, expiry and the dirty flag; the whitelist.
#include "net/net.h"

#include "test/util/net_setup.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

namespace {

// Fixture that freezes the clock at nNow before each test, so a ban's end can be compared exactly
// with nNow plus its length. Time moves only when a test calls SetMockedTime again.
class BanTest : public NetTest
{
protected:
    static constexpr int64_t nNow = 1600000000;

    void SetUp() override
    {
        NetTest::SetUp();
        SetMockedTime(nNow);
    }

    // Looks the subnet up in a local map filled by GetBanList. The index operator creates a
    // default record for a subnet that is not banned, so a missing ban shows up as wrong field
    // values, not as a lookup error.
    static CBanRecord Record(const CNetSubnet& subnet)
    {
        BanMap banMap;
        GetBanList(banMap);
        return banMap[subnet];
    }
};

} // namespace

TEST_F(BanTest, BanLengthsAndTheirFloor)
{
    struct Case {
        int64_t nOffset;
        bool fSinceEpoch;
        const char* pszBantime;
        int64_t nUntil;
    };
    // An offset of zero or below selects the default length: 86400 seconds, or the value of
    // -bantime. So -5 with "600" ends at nNow + 600, although the flag says the offset counts from
    // the epoch.
    const Case cases[] = {
        {100, false, nullptr, nNow + 100},
        {0, false, nullptr, nNow + 86400},
        {0, true, nullptr, nNow + 86400}, // a default ban is relative whatever the flag
        {-5, true, "600", nNow + 600},
        {nNow + 5000, true, nullptr, nNow + 5000}, // an absolute end
        {1234, true, nullptr, 1234},               // absolute, already over
    };
    const CNetSubnet subnet("1.2.3.0/24");
    for (const Case& c : cases) {
        // A ban is never shortened, so each case needs an empty list. Otherwise the nNow + 600 of
        // the fourth case would lose to the nNow + 86400 left by the third.
        ClearBanList();
        mapOptions.erase("-bantime");
        if (c.pszBantime) mapOptions["-bantime"] = c.pszBantime;
        Ban(subnet, BanReasonManuallyAdded, c.nOffset, c.fSinceEpoch);
        const CBanRecord rec = Record(subnet);
        EXPECT_EQ(rec.nBanUntil, c.nUntil) << c.nOffset;
        EXPECT_EQ(rec.nCreateTime, nNow);
        EXPECT_EQ(rec.nVersion, 1);
        EXPECT_EQ(rec.banReason, BanReasonManuallyAdded);
        // A ban that is already over, such as the one ending at 1234, is still stored with all its
        // fields but does not count as a ban.
        EXPECT_EQ(IsAddressBanned(subnet), c.nUntil > nNow);
    }
}

TEST_F(BanTest, BanIsNeverShortened)
{
    const CNetSubnet subnet("1.2.3.0/24");
    Ban(subnet, BanReasonNodeMisbehaving, 100);
    // The first Ban has set the flag; it is cleared so that the next check shows the effect of the
    // second call alone.
    SetBanListDirty(false);
    Ban(subnet, BanReasonManuallyAdded, 50);
    EXPECT_TRUE(IsBanListDirty()); // dirty even though nothing changed
    CBanRecord rec = Record(subnet);
    EXPECT_EQ(rec.nBanUntil, nNow + 100);
    EXPECT_EQ(rec.banReason, BanReasonNodeMisbehaving);

    // A later end, 200 against 100, replaces the reason together with the end.
    Ban(subnet, BanReasonManuallyAdded, 200);
    rec = Record(subnet);
    EXPECT_EQ(rec.nBanUntil, nNow + 200);
    EXPECT_EQ(rec.banReason, BanReasonManuallyAdded);
}

TEST_F(BanTest, SubnetBansCoverTheirAddresses)
{
    Ban(CNetSubnet("1.2.3.0/24"), BanReasonManuallyAdded, 100);
    EXPECT_TRUE(IsAddressBanned(CNetAddr("1.2.3.4")));
    EXPECT_FALSE(IsAddressBanned(CNetAddr("1.2.4.4")));
    // The exact-subnet test does not look inside other subnets.
    EXPECT_FALSE(IsAddressBanned(CNetSubnet(CNetAddr("1.2.3.4"))));
    EXPECT_TRUE(IsAddressBanned(CNetSubnet("1.2.3.0/24")));

    Ban(CNetAddr("5.6.7.8"), BanReasonManuallyAdded, 100);
    // Banning a single address is the same as banning its /32 subnet, so the exact-subnet test
    // finds it.
    EXPECT_TRUE(IsAddressBanned(CNetSubnet("5.6.7.8/32")));
    EXPECT_FALSE(IsAddressBanned(CNetAddr("5.6.7.9")));

    // The ban ends when the clock reaches its end.
    SetMockedTime(nNow + 99);
    EXPECT_TRUE(IsAddressBanned(CNetAddr("1.2.3.4")));
    SetMockedTime(nNow + 100);
    EXPECT_FALSE(IsAddressBanned(CNetAddr("1.2.3.4")));
    EXPECT_FALSE(IsAddressBanned(CNetSubnet("1.2.3.0/24")));
}

TEST_F(BanTest, UnbanClearAndSweep)
{
    Ban(CNetSubnet("1.2.3.0/24"), BanReasonManuallyAdded, 100);
    Ban(CNetSubnet("5.6.0.0/16"), BanReasonManuallyAdded, 200);
    SetBanListDirty(false);

    // Removing a subnet that is not in the list returns false and leaves the flag alone.
    EXPECT_FALSE(Unban(CNetSubnet("9.9.9.0/24")));
    EXPECT_FALSE(IsBanListDirty());
    EXPECT_TRUE(Unban(CNetSubnet("5.6.0.0/16")));
    EXPECT_TRUE(IsBanListDirty());
    EXPECT_FALSE(IsAddressBanned(CNetAddr("5.6.7.8")));

    Ban(CNetAddr("7.7.7.7"), BanReasonManuallyAdded, 300);
    EXPECT_TRUE(Unban(CNetAddr("7.7.7.7")));

    // Nothing expired: the flag stays clear.
    SetBanListDirty(false);
    SweepExpiredBans();
    EXPECT_FALSE(IsBanListDirty());

    // A ban ending exactly now is over but stays until a later sweep.
    SetMockedTime(nNow + 100);
    SweepExpiredBans();
    BanMap banMap;
    GetBanList(banMap);
    EXPECT_EQ(banMap.size(), 1u);
    EXPECT_FALSE(IsBanListDirty());
    SetMockedTime(nNow + 101);
    SweepExpiredBans();
    // banMap still holds the entry fetched before, so the check for an empty map also relies on
    // GetBanList replacing the old contents.
    GetBanList(banMap);
    EXPECT_TRUE(banMap.empty());
    EXPECT_TRUE(IsBanListDirty());

    // Replacing and clearing the list mark it dirty.
    banMap[CNetSubnet("8.8.8.8")].nBanUntil = nNow + 1000;
    // The sweep left the flag set; without this reset the check after SetBanList would prove
    // nothing.
    SetBanListDirty(false);
    SetBanList(banMap);
    EXPECT_TRUE(IsBanListDirty());
    EXPECT_TRUE(IsAddressBanned(CNetAddr("8.8.8.8")));
    SetBanListDirty(false);
    ClearBanList();
    EXPECT_TRUE(IsBanListDirty());
    EXPECT_FALSE(IsAddressBanned(CNetAddr("8.8.8.8")));
}

TEST_F(BanTest, Whitelist)
{
    EXPECT_FALSE(IsInWhitelist(CNetAddr("1.2.3.4")));
    AddWhitelistSubnet(CNetSubnet("1.2.3.0/24"));
    EXPECT_TRUE(IsInWhitelist(CNetAddr("1.2.3.4")));
    EXPECT_FALSE(IsInWhitelist(CNetAddr("1.2.4.4")));
}
