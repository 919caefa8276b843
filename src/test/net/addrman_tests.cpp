// The address book: adding and merging, references, usability, promotion to
// the tried table with eviction, selection and address sampling.
#include "net/addrman.h"

#include "test/util/addrman_test.h"
#include "test/util/net_setup.h"
#include "util/random.h"
#include "util/strformat.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <thread>

namespace {

const int64_t nNow = 1600000000;

CAddress Addr(const std::string& str, uint32_t nTime = nNow - 100, uint64_t nServices = NODE_NETWORK)
{
    CAddress addr(CService(str), nServices);
    addr.nTime = nTime;
    return addr;
}

class AddrManTest : public NetTest
{
protected:
    CAddrManTest addrmanTest;

    void SetUp() override
    {
        NetTest::SetUp();
        SetMockedTime(nNow);
        // A fixed key puts every address at the same positions on every run,
        // so whether two entries contend for a place never depends on luck.
        addrmanTest.SetKey(uint256(0x6b6579u));
    }
};

} // namespace

TEST_F(AddrManTest, AddRefusesUnroutableAndMergesRepeats)
{
    EXPECT_FALSE(addrmanTest.Add(Addr("10.0.0.1:62311"), CNetAddr("8.8.8.8")));
    EXPECT_FALSE(addrmanTest.Add(Addr("127.0.0.1:62311"), CNetAddr("8.8.8.8")));
    EXPECT_EQ(addrmanTest.size(), 0);

    const CNetAddr source("8.8.8.8");
    EXPECT_TRUE(addrmanTest.Add(Addr("1.2.3.4:62311"), source));
    EXPECT_EQ(addrmanTest.size(), 1);
    // The same address again from the same group: one entry, one reference.
    EXPECT_FALSE(addrmanTest.Add(Addr("1.2.3.4:62311", nNow - 50), CNetAddr("8.8.4.4")));
    EXPECT_EQ(addrmanTest.size(), 1);
    EXPECT_EQ(addrmanTest.Find(CNetAddr("1.2.3.4"))->nRefCount, 1);
    EXPECT_EQ(addrmanTest.New(), 1);
    EXPECT_EQ(addrmanTest.Tried(), 0);

    // The same address on another port is the same entry: time and services
    // merge, the port stays.
    EXPECT_FALSE(addrmanTest.Add(Addr("1.2.3.4:9999", nNow, NODE_NETWORK | NODE_BLOOM), source));
    CAddrInfo* pinfo = addrmanTest.Find(CNetAddr("1.2.3.4"));
    EXPECT_EQ(pinfo->GetPort(), 62311);
    EXPECT_EQ(pinfo->nServices, NODE_NETWORK | NODE_BLOOM);
    EXPECT_EQ(addrmanTest.size(), 1);
    addrmanTest.Good(CService("1.2.3.4:9999"), nNow);
    addrmanTest.Attempt(CService("1.2.3.4:9999"), nNow);
    addrmanTest.Connected(CService("1.2.3.4:9999"));
    EXPECT_EQ(addrmanTest.Tried(), 0);
    EXPECT_EQ(pinfo->nAttempts, 0);
    EXPECT_EQ(pinfo->nLastTry, 0);

    // A report without a time only merges the service bits.
    const uint32_t nTimeBefore = pinfo->nTime;
    EXPECT_FALSE(addrmanTest.Add(Addr("1.2.3.4:62311", 0, 1 << 6), CNetAddr("9.9.9.9")));
    EXPECT_EQ(pinfo->nTime, nTimeBefore);
    EXPECT_EQ(pinfo->nServices, NODE_NETWORK | NODE_BLOOM | (1 << 6));
    EXPECT_EQ(pinfo->nRefCount, 1);
    EXPECT_EQ(addrmanTest.CheckConsistency(), 0);
}

TEST_F(AddrManTest, TimePenaltyNeverGoesBelowZero)
{
    const CNetAddr source("8.8.8.8");
    struct Case {
        uint32_t nTime;
        int64_t nPenalty;
        uint32_t nExpected;
    };
    const Case cases[] = {
        {nNow - 100, 7200, nNow - 100 - 7200},
        {7200, 7200, 0},
        {1000, 7200, 0},
        {1000, 0, 1000},
    };
    for (const Case& c : cases) {
        // An empty book each time, so the entry always finds its place.
        CAddrManTest book;
        ASSERT_TRUE(book.Add(Addr("1.2.3.4:62311", c.nTime), source, c.nPenalty)) << c.nTime;
        const CAddrInfo* pinfo = book.Find(CNetAddr("1.2.3.4"));
        ASSERT_NE(pinfo, nullptr);
        EXPECT_EQ(pinfo->nTime, c.nExpected) << c.nTime << " " << c.nPenalty;
    }

    // A later report refreshing an entry without a time is clamped as well.
    CAddrManTest book;
    ASSERT_TRUE(book.Add(Addr("1.2.3.4:62311", 1000), source, 7200));
    EXPECT_FALSE(book.Add(Addr("1.2.3.4:62311", 2000), source, 7200));
    EXPECT_EQ(book.Find(CNetAddr("1.2.3.4"))->nTime, 0u);
    EXPECT_EQ(book.CheckConsistency(), 0);
}

// A new address whose new-table position holds a usable entry is dropped,
// and is not reported as added; an unusable holder gives way.
TEST_F(AddrManTest, NewAddressWithoutAPlaceIsNotAdded)
{
    const CNetAddr source("8.8.8.8");
    const CAddrInfo infoA(Addr("1.2.3.4:62311"), source);
    const auto posA = addrmanTest.NewPosition(infoA, source);
    // Same group and source: same bucket, so a shared position is near.
    std::string strB;
    for (int i = 0; i < 65536 && strB.empty(); i++) {
        const std::string str = FormatString("1.2.%d.%d:62311", i / 256, i % 256);
        if (str != "1.2.3.4:62311" && addrmanTest.NewPosition(CAddrInfo(Addr(str), source), source) == posA)
            strB = str;
    }
    ASSERT_FALSE(strB.empty());

    ASSERT_TRUE(addrmanTest.Add(Addr("1.2.3.4:62311"), source));
    EXPECT_FALSE(addrmanTest.Add(Addr(strB), source));
    EXPECT_FALSE(addrmanTest.Add(std::vector<CAddress>{Addr(strB)}, source));
    EXPECT_EQ(addrmanTest.Find(CService(strB)), nullptr);
    EXPECT_EQ(addrmanTest.size(), 1);
    EXPECT_EQ(addrmanTest.New(), 1);
    EXPECT_EQ(addrmanTest.CheckConsistency(), 0);

    addrmanTest.Find(CNetAddr("1.2.3.4"))->nTime = 0;
    EXPECT_TRUE(addrmanTest.Add(Addr(strB), source));
    int nIdB = -1;
    ASSERT_NE(addrmanTest.Find(CService(strB), &nIdB), nullptr);
    EXPECT_EQ(addrmanTest.NewAt(posA), nIdB);
    EXPECT_EQ(addrmanTest.Find(CNetAddr("1.2.3.4")), nullptr);
    EXPECT_EQ(addrmanTest.size(), 1);
    EXPECT_EQ(addrmanTest.CheckConsistency(), 0);
}

TEST_F(AddrManTest, FurtherReferencesGetRarerAndStopAtEight)
{
    const CAddress addr = Addr("1.2.3.4:62311", nNow - 3 * 86400);
    ASSERT_TRUE(addrmanTest.Add(addr, CNetAddr("8.8.8.8")));
    int nMax = 1;
    // Each report is newer than the last and comes from another group.
    for (int i = 0; i < 4000; i++) {
        CAddress report = addr;
        report.nTime = addr.nTime + 1 + i;
        addrmanTest.Add(report, CNetAddr(FormatString("%d.%d.1.1", 11 + i / 200, i % 200)));
        const int nRef = addrmanTest.Find(CNetAddr("1.2.3.4"))->nRefCount;
        ASSERT_LE(nRef, ADDRMAN_NEW_BUCKETS_PER_ADDRESS);
        nMax = std::max(nMax, nRef);
    }
    EXPECT_GE(nMax, 4);
    EXPECT_EQ(addrmanTest.size(), 1);
    EXPECT_EQ(addrmanTest.CheckConsistency(), 0);
}

TEST_F(AddrManTest, UsabilityAndSelectionChance)
{
    struct Case {
        int64_t nLastTry;
        uint32_t nTime;
        int64_t nLastSuccess;
        int nAttempts;
        bool fUnusable;
    };
    const Case cases[] = {
        {nNow - 30, 0, 0, 20, false},                  // tried 30 s ago: never judged
        {0, nNow - 100, 0, 0, false},                  // fresh
        {0, nNow + 601, 0, 0, true},                   // from the future
        {0, nNow + 600, 0, 0, false},                  // within the tolerance
        {0, 0, 0, 0, true},                            // never seen
        {0, nNow - 30 * 86400 - 1, 0, 0, true},        // beyond the horizon
        {0, nNow - 100, 0, 3, true},                   // three failures, no success
        {0, nNow - 100, nNow - 100, 9, false},         // recent success
        {0, nNow - 100, nNow - 7 * 86400 - 1, 10, true}, // ten failures, success long ago
        {0, nNow - 100, nNow - 7 * 86400, 10, false},
        {nNow - 61, nNow - 100, 0, 3, true},
    };
    for (const Case& c : cases) {
        CAddrInfo info(Addr("1.2.3.4:62311", c.nTime), CNetAddr("8.8.8.8"));
        info.nLastTry = c.nLastTry;
        info.nLastSuccess = c.nLastSuccess;
        info.nAttempts = c.nAttempts;
        EXPECT_EQ(info.IsUnusable(nNow), c.fUnusable) << c.nLastTry << " " << c.nTime << " " << c.nAttempts;
    }

    CAddrInfo info(Addr("1.2.3.4:62311"), CNetAddr("8.8.8.8"));
    info.nLastTry = nNow - 1000;
    EXPECT_DOUBLE_EQ(info.GetSelectionChance(nNow), 1.0);
    info.nLastTry = nNow - 10;
    EXPECT_DOUBLE_EQ(info.GetSelectionChance(nNow), 0.01);
    info.nLastTry = nNow + 1000; // in the future: recent
    EXPECT_DOUBLE_EQ(info.GetSelectionChance(nNow), 0.01);
    info.nLastTry = 0;
    info.nAttempts = 2;
    EXPECT_DOUBLE_EQ(info.GetSelectionChance(nNow), 0.66 * 0.66);
    info.nAttempts = 20;
    EXPECT_NEAR(info.GetSelectionChance(nNow), std::pow(0.66, 8), 1e-12);
}

// A book of two entries: selection ends at once, and still picks each
// placed position with the same chance, so an entry placed four times is
// picked four times as often as one placed once.
TEST_F(AddrManTest, SparseSelectionKeepsThePositionWeights)
{
    ASSERT_TRUE(addrmanTest.Add(Addr("1.2.3.4:62311"), CNetAddr("8.8.8.8")));
    ASSERT_TRUE(addrmanTest.Add(Addr("5.6.7.8:62311"), CNetAddr("8.8.8.8")));
    const CAddrInfo* pMany = addrmanTest.Find(CNetAddr("5.6.7.8"));
    // Newer reports from other source groups add references, each half as
    // likely as the one before.
    for (int i = 0; i < 5000 && pMany->nRefCount < 4; i++)
        addrmanTest.Add(Addr("5.6.7.8:62311", nNow - 99 + i),
                        CNetAddr(FormatString("%d.%d.1.1", 20 + i % 200, i / 200)));
    ASSERT_EQ(pMany->nRefCount, 4);
    ASSERT_EQ(addrmanTest.Find(CNetAddr("1.2.3.4"))->nRefCount, 1);

    const int nDraws = 4000;
    int nMany = 0;
    for (int i = 0; i < nDraws; i++)
        nMany += addrmanTest.Select().ToStringWithPort() == "5.6.7.8:62311";
    // 4 of 5 positions; six standard deviations either way.
    EXPECT_NEAR(nMany, nDraws * 4 / 5, 6 * std::sqrt(nDraws * 0.8 * 0.2));

    // One tried entry alone is always the one.
    addrmanTest.Good(CService("1.2.3.4:62311"), nNow - 10);
    ASSERT_EQ(addrmanTest.Tried(), 1);
    int nTried = 0;
    for (int i = 0; i < 400; i++)
        nTried += addrmanTest.Select().ToStringWithPort() == "1.2.3.4:62311";
    EXPECT_GT(nTried, 100); // about half the calls use the tried table
    EXPECT_EQ(addrmanTest.CheckConsistency(), 0);
}

TEST_F(AddrManTest, GoodMovesToTriedAndSelectUsesBothTables)
{
    EXPECT_FALSE(addrmanTest.Select().IsValid());

    // Selection draws positions until it hits an entry, so a fuller book
    // keeps the test quick.
    const int nEntries = 1000;
    std::set<std::string> setNew, setTried;
    for (int i = 0; i < nEntries; i++) {
        const std::string str = FormatString("%d.%d.3.4:62311", 20 + i % 50, i / 50 + 1);
        if (addrmanTest.Add(Addr(str), CNetAddr(FormatString("%d.%d.8.8", 20 + i % 70, i % 200)))) setNew.insert(str);
    }
    ASSERT_GT(setNew.size(), 900u);

    // Only new entries: every selection is one of them.
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(setNew.count(addrmanTest.Select().ToStringWithPort()), 1u);

    // Every other entry is promoted. An entry evicted back from the tried
    // table may displace, and so delete, a new entry.
    const std::set<std::string> setAll = setNew;
    bool fPromote = true;
    for (const std::string& str : setAll) {
        if (fPromote) addrmanTest.Good(CService(str), nNow - 1000);
        fPromote = !fPromote;
    }
    setNew.clear();
    for (const std::string& str : setAll) {
        const CAddrInfo* pinfo = addrmanTest.Find(CService(str));
        if (pinfo) (pinfo->fInTried ? setTried : setNew).insert(str);
    }
    EXPECT_EQ(addrmanTest.Tried(), static_cast<int>(setTried.size()));
    EXPECT_EQ(addrmanTest.New(), static_cast<int>(setNew.size()));
    EXPECT_EQ(addrmanTest.size(), static_cast<int>(setTried.size() + setNew.size()));
    EXPECT_GT(setTried.size(), 400u);
    const std::string strTried = *setTried.begin();
    CAddrInfo* pinfo = addrmanTest.Find(CService(strTried));
    EXPECT_TRUE(pinfo->fInTried);
    EXPECT_EQ(pinfo->nRefCount, 0);
    EXPECT_EQ(pinfo->nLastSuccess, nNow - 1000);
    EXPECT_EQ(pinfo->nTime, nNow - 100); // last seen is left alone
    EXPECT_EQ(addrmanTest.CheckConsistency(), 0);

    int nFromTried = 0;
    const int nDraws = 400;
    for (int i = 0; i < nDraws; i++) {
        const std::string str = addrmanTest.Select().ToStringWithPort();
        ASSERT_TRUE(setTried.count(str) || setNew.count(str)) << str;
        nFromTried += setTried.count(str);
    }
    EXPECT_GT(nFromTried, nDraws * 3 / 10);
    EXPECT_LT(nFromTried, nDraws * 7 / 10);

    // Attempts count against an entry until its next success.
    addrmanTest.Attempt(CService(strTried), nNow - 5);
    addrmanTest.Attempt(CService(strTried), nNow - 4);
    EXPECT_EQ(pinfo->nAttempts, 2);
    EXPECT_EQ(pinfo->nLastTry, nNow - 4);
    addrmanTest.Good(CService(strTried), nNow);
    EXPECT_EQ(pinfo->nAttempts, 0);

    // Connected refreshes the last-seen time once it is 20 minutes old.
    addrmanTest.Connected(CService(strTried));
    EXPECT_EQ(pinfo->nTime, nNow - 100);
    SetMockedTime(nNow + 1100);
    addrmanTest.Connected(CService(strTried));
    EXPECT_EQ(pinfo->nTime, nNow - 100);
    SetMockedTime(nNow + 1101);
    addrmanTest.Connected(CService(strTried));
    EXPECT_EQ(pinfo->nTime, nNow + 1101);
}

TEST_F(AddrManTest, GetAddrSamplesUsableShare)
{
    for (int i = 0; i < 10; i++)
        ASSERT_TRUE(addrmanTest.Add(Addr(FormatString("1.%d.3.4:62311", i + 1)), CNetAddr(FormatString("8.%d.8.8", i))));
    EXPECT_EQ(addrmanTest.GetAddr().size(), 2u); // 23 % of 10

    // Unusable entries are skipped.
    for (int i = 0; i < 10; i++) {
        CAddrInfo* pinfo = addrmanTest.Find(CNetAddr(FormatString("1.%d.3.4", i + 1)));
        if (i != 3) pinfo->nTime = 0;
    }
    const std::vector<CAddress> vAddr = addrmanTest.GetAddr();
    ASSERT_EQ(vAddr.size(), 1u);
    EXPECT_EQ(vAddr[0].ToStringWithPort(), "1.4.3.4:62311");
    EXPECT_EQ(addrmanTest.CheckConsistency(), 0);

    addrmanTest.Clear();
    for (int i = 0; i < 20000; i++) {
        const std::string str = FormatString("%d.%d.%d.1:62311", 20 + i % 80, i / 80 % 256, i / 20480 + 1);
        addrmanTest.Add(Addr(str), CNetAddr(FormatString("%d.%d.8.8", 20 + i * 7 % 80, i * 13 % 256)));
    }
    ASSERT_GT(addrmanTest.size(), 2500 * 100 / 23);
    EXPECT_EQ(addrmanTest.GetAddr().size(), 2500u);
    EXPECT_EQ(addrmanTest.CheckConsistency(), 0);
}

// Two addresses that share a tried position: promoting the second sends the
// first back to the new table, where it displaces an entry holding its last
// reference.
TEST_F(AddrManTest, EvictionFromTriedReplacesLastReference)
{
    const CNetAddr source("8.8.8.8");
    const CAddrInfo infoA(Addr("1.2.3.4:62311"), source);
    const auto posA = addrmanTest.TriedPosition(infoA);

    // One group reaches only 8 tried buckets, so B is searched in A's group.
    std::string strB;
    for (int i = 0; i < 65536 && strB.empty(); i++) {
        const std::string str = FormatString("1.2.%d.%d:62311", i / 256, i % 256);
        if (str != "1.2.3.4:62311" && addrmanTest.TriedPosition(CAddrInfo(Addr(str), source)) == posA) strB = str;
    }
    ASSERT_FALSE(strB.empty());

    // C shares A's group and source, so it aims at A's new position.
    const auto newPosA = addrmanTest.NewPosition(infoA, source);
    std::string strC;
    for (int i = 0; i < 65536 && strC.empty(); i++) {
        const std::string str = FormatString("1.2.%d.%d:62311", i / 256, i % 256);
        if (str != "1.2.3.4:62311" && str != strB &&
            addrmanTest.NewPosition(CAddrInfo(Addr(str), source), source) == newPosA)
            strC = str;
    }
    ASSERT_FALSE(strC.empty());

    ASSERT_TRUE(addrmanTest.Add(Addr("1.2.3.4:62311"), source));
    addrmanTest.Good(CService("1.2.3.4:62311"), nNow);
    ASSERT_TRUE(addrmanTest.Find(CNetAddr("1.2.3.4"))->fInTried);

    ASSERT_TRUE(addrmanTest.Add(Addr(strC), source));
    int nIdC = -1;
    ASSERT_NE(addrmanTest.Find(CService(strC), &nIdC), nullptr);
    ASSERT_EQ(addrmanTest.NewAt(newPosA), nIdC);

    ASSERT_TRUE(addrmanTest.Add(Addr(strB), CNetAddr("9.9.9.9")));
    addrmanTest.Good(CService(strB), nNow);

    int nIdA = -1;
    const CAddrInfo* pinfoA = addrmanTest.Find(CNetAddr("1.2.3.4"), &nIdA);
    ASSERT_NE(pinfoA, nullptr);
    EXPECT_FALSE(pinfoA->fInTried);
    EXPECT_EQ(pinfoA->nRefCount, 1);
    EXPECT_EQ(addrmanTest.NewAt(newPosA), nIdA);
    EXPECT_TRUE(addrmanTest.Find(CService(strB))->fInTried);
    EXPECT_EQ(addrmanTest.Find(CService(strC)), nullptr);
    EXPECT_EQ(addrmanTest.size(), 2);
    EXPECT_EQ(addrmanTest.Tried(), 1);
    EXPECT_EQ(addrmanTest.New(), 1);
    EXPECT_EQ(addrmanTest.CheckConsistency(), 0);
}

// Random operations keep every table, count and index in agreement.
TEST_F(AddrManTest, RandomOperationsKeepTheBookConsistent)
{
    for (int round = 0; round < 3000; round++) {
        const int nOp = GetRandomIntBelow(40);
        const std::string str = FormatString("%d.%d.%d.%d:%d", 1 + GetRandomIntBelow(3), GetRandomIntBelow(4),
                                             GetRandomIntBelow(30), GetRandomIntBelow(30), 62311 + GetRandomIntBelow(2));
        const int64_t nTime = nNow - GetRandomIntBelow(40 * 86400);
        if (nOp < 24) {
            addrmanTest.Add(Addr(str, static_cast<uint32_t>(nTime)),
                            CNetAddr(FormatString("%d.%d.1.1", 40 + GetRandomIntBelow(20), GetRandomIntBelow(20))),
                            GetRandomIntBelow(3) * 3600);
        } else if (nOp < 32) {
            addrmanTest.Good(CService(str), nTime);
        } else if (nOp < 39) {
            addrmanTest.Attempt(CService(str), nTime);
        } else {
            addrmanTest.Select();
            addrmanTest.GetAddr();
        }
        if (round % 500 == 0) ASSERT_EQ(addrmanTest.CheckConsistency(), 0) << round;
    }
    EXPECT_GT(addrmanTest.Tried(), 0);
    EXPECT_EQ(addrmanTest.CheckConsistency(), 0);
}

// The size is read without the lock while other threads change the book; it
// must always be a value the book really had.
TEST_F(AddrManTest, SizeIsReadableWhileTheBookChanges)
{
    std::atomic<bool> fStop{false};
    std::atomic<int> nBad{0};
    std::thread reader([&] {
        while (!fStop) {
            const int n = addrmanTest.size();
            if (n < 0 || n > 200) nBad++;
        }
    });
    for (int round = 0; round < 20; round++) {
        for (int i = 0; i < 200; i++)
            addrmanTest.Add(Addr(FormatString("%d.%d.3.4:62311", 20 + i % 50, i / 50 + 1)),
                            CNetAddr(FormatString("%d.%d.8.8", 20 + i % 70, i % 200)));
        addrmanTest.Clear();
    }
    fStop = true;
    reader.join();
    EXPECT_EQ(nBad.load(), 0);
}
