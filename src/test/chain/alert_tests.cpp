// Tests of network alerts: the signature checked before the payload is
// parsed, the bounded parsing, cancelling, expiry, the key-compromise form,
// whom an alert concerns, the change notifications and "-alertnotify".
#include "chain/alert.h"

#include "consensus/chainparams.h"
#include "script/key.h"
#include "test/util/log_capture.h"
#include "test/util/regtest_signing_keys.h"
#include "test/util/script_keys.h"
#include "util/hash.h"
#include "util/uiinterface.h"
#include "util/utilstrencodings.h"
#include "util/utiltime.h"
#include "util/version.h"

#include <boost/signals2/connection.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const int64_t NOW = 1700000000;

CKey AlertKey()
{
    const std::vector<unsigned char> vch = HexToBytes(REGTEST_ALERT_SECRET_HEX);
    CKey key;
    key.Set(vch.begin(), vch.end(), false);
    return key;
}

CAlertBody Body(int32_t nID)
{
    CAlertBody body;
    body.nRelayUntil = NOW + 1000;
    body.nExpiration = NOW + 2000;
    body.nID = nID;
    body.nMaxVer = 999999;
    body.nPriority = 10;
    body.strStatusBar = "alert " + std::to_string(nID);
    return body;
}

std::vector<unsigned char> PayloadOf(const CAlertBody& body)
{
    CDataStream ss(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION);
    ss << body;
    return std::vector<unsigned char>(ss.begin(), ss.end());
}

// An alert as it arrives: payload and signature, the body not yet parsed.
CAlert Signed(const std::vector<unsigned char>& vchPayload, const CKey& key = AlertKey())
{
    CAlert alert;
    alert.vchPayload = vchPayload;
    EXPECT_TRUE(key.Sign(DoubleSha256(vchPayload), alert.vchSignature));
    return alert;
}
CAlert Signed(const CAlertBody& body, const CKey& key = AlertKey())
{
    return Signed(PayloadOf(body), key);
}

class AlertTest : public LogCaptureTest
{
protected:
    std::vector<std::pair<uint256, ChangeType>> vChanges;
    boost::signals2::scoped_connection connection;

    void SetUp() override
    {
        LogCaptureTest::SetUp();
        SelectNetwork(CBaseChainParams::REGTEST);
        SetMockedTime(NOW);
        connection = uiSignals.AlertChanged.connect(
            [this](const uint256& hash, ChangeType status) { vChanges.emplace_back(hash, status); });
        ClearAlerts();
    }
    void TearDown() override
    {
        ClearAlerts();
        SetMockedTime(0);
        LogCaptureTest::TearDown();
    }
    static void ClearAlerts()
    {
        LOCK(cs_mapAlerts);
        mapAlerts.clear();
    }
    static std::vector<int32_t> StoredIds()
    {
        std::vector<int32_t> v;
        LOCK(cs_mapAlerts);
        for (const auto& item : mapAlerts)
            v.push_back(item.second.nID);
        std::sort(v.begin(), v.end());
        return v;
    }
    bool Process(const CAlertBody& body)
    {
        CAlert alert = Signed(body);
        return alert.ProcessAlert(false);
    }
};

} // namespace

TEST_F(AlertTest, SignatureIsCheckedBeforeThePayloadIsRead)
{
    CAlertBody body = Body(3);
    body.setCancel = {1, 2};
    body.setSubVer = {"/KLQCOIN:3.0.0/", "/other:1/"};
    body.strComment = "comment";
    body.strReservedText = "reserved";
    CAlert alert = Signed(body);
    EXPECT_TRUE(alert.IsNull());
    ASSERT_TRUE(alert.CheckSignature());
    EXPECT_EQ(PayloadOf(static_cast<const CAlertBody&>(alert)), PayloadOf(body));
    EXPECT_EQ(alert.GetHash(), DoubleSha256(alert.vchPayload));

    // Another key, a spoilt signature, or garbage that would not parse:
    // refused with the error line, and nothing is parsed.
    CAlert spoilt = Signed(body);
    spoilt.vchSignature.back() ^= 1;
    for (CAlert bad : {Signed(body, FixedKey(1, false)), spoilt,
                       Signed(std::vector<unsigned char>(10, 0xfd), FixedKey(1))}) {
        Mark();
        EXPECT_FALSE(bad.CheckSignature());
        EXPECT_TRUE(bad.IsNull());
        EXPECT_EQ(Logged(), "ERROR: CAlert::CheckSignature() : verify signature failed\n");
        EXPECT_FALSE(bad.ProcessAlert(false));
    }
    EXPECT_TRUE(StoredIds().empty());
}

TEST_F(AlertTest, SignedPayloadsThatDoNotParse)
{
    const std::vector<unsigned char> vchGood = PayloadOf(Body(1));
    // Offsets in a body without sets and texts: setCancel's count at 28,
    // setSubVer's at 37, the comment's length at 42.
    const auto Patched = [&](size_t nPos, std::vector<unsigned char> vchInsert) {
        std::vector<unsigned char> vch(vchGood.begin(), vchGood.begin() + nPos);
        vch.insert(vch.end(), vchInsert.begin(), vchInsert.end());
        return vch;
    };
    CAlertBody longStatus = Body(1);
    longStatus.strStatusBar.assign(257, 'x');
    CAlertBody longReserved = Body(1);
    longReserved.strReservedText.assign(257, 'x');
    CAlertBody longComment = Body(1);
    longComment.strComment.assign(65537, 'x');
    const struct {
        std::vector<unsigned char> vchPayload;
        const char* pszError;
    } cases[] = {
        {PayloadOf(longStatus), "String length limit exceeded"},
        {PayloadOf(longReserved), "String length limit exceeded"},
        {PayloadOf(longComment), "String length limit exceeded"},
        {std::vector<unsigned char>(vchGood.begin(), vchGood.end() - 1), "end of data"},
        // Counts and lengths far beyond the bytes that follow.
        {Patched(28, {0xfe, 0xff, 0xff, 0xff, 0x01}), "end of data"},
        {Patched(37, {0xfe, 0x00, 0x00, 0x00, 0x01, 0x01, 0x41}), "end of data"},
        {Patched(37, {0x01, 0xfe, 0x00, 0x00, 0x00, 0x01}), "end of data"},
        {Patched(42, {0xfe, 0x00, 0x00, 0x01, 0x00}), "end of data"},
    };
    for (const auto& c : cases) {
        CAlert alert = Signed(c.vchPayload);
        try {
            alert.ProcessAlert(false);
            ADD_FAILURE() << "parsed " << BytesToHex(c.vchPayload);
        } catch (const std::ios_base::failure& e) {
            EXPECT_NE(std::string(e.what()).find(c.pszError), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(StoredIds().empty());

    // At the limits every text is taken.
    CAlertBody full = Body(1);
    full.strStatusBar.assign(256, 'x');
    full.strReservedText.assign(256, 'x');
    full.strComment.assign(65536, 'x');
    EXPECT_TRUE(Process(full));
}

TEST_F(AlertTest, CancellingAndExpiry)
{
    for (int32_t nID = 1; nID <= 9; nID++)
        ASSERT_TRUE(Process(Body(nID))) << nID;
    vChanges.clear();

    // nCancel 5 removes 1 to 5, each with a deleted notification.
    CAlertBody cancel5 = Body(10);
    cancel5.nCancel = 5;
    ASSERT_TRUE(Process(cancel5));
    EXPECT_EQ(StoredIds(), (std::vector<int32_t>{6, 7, 8, 9, 10}));
    ASSERT_EQ(vChanges.size(), 6u);
    for (size_t i = 0; i < 5; i++)
        EXPECT_EQ(vChanges[i].second, CT_DELETED);
    EXPECT_EQ(vChanges[5], std::make_pair(Signed(cancel5).GetHash(), CT_NEW));

    // An alert with id 4 is now cancelled by the one that cancels up to 5.
    Mark();
    RunWithAllCategories([this] { EXPECT_FALSE(Process(Body(4))); });
    EXPECT_NE(Logged().find("alert already cancelled by 10\n"), std::string::npos);
    EXPECT_EQ(StoredIds(), (std::vector<int32_t>{6, 7, 8, 9, 10}));

    // setCancel names single ids.
    CAlertBody cancelSet = Body(11);
    cancelSet.setCancel = {7, 9};
    ASSERT_TRUE(Process(cancelSet));
    EXPECT_EQ(StoredIds(), (std::vector<int32_t>{6, 8, 10, 11}));

    // Expired stored alerts leave when the next alert is processed.
    CAlertBody shortLived = Body(12);
    shortLived.nExpiration = NOW + 10;
    ASSERT_TRUE(Process(shortLived));
    SetMockedTime(NOW + 10);
    EXPECT_EQ(StoredIds(), (std::vector<int32_t>{6, 8, 10, 11, 12}));
    EXPECT_FALSE(CAlert::FindAlert(Signed(shortLived).GetHash()).IsNull());
    ASSERT_TRUE(Process(Body(13)));
    EXPECT_EQ(StoredIds(), (std::vector<int32_t>{6, 8, 10, 11, 13}));
    EXPECT_TRUE(CAlert::FindAlert(Signed(shortLived).GetHash()).IsNull());

    // An alert already expired, by one second, is refused.
    CAlertBody expired = Body(14);
    expired.nExpiration = NOW + 9;
    EXPECT_FALSE(Process(expired));
}

TEST_F(AlertTest, KeyCompromiseForm)
{
    const int32_t nMax = std::numeric_limits<int32_t>::max();
    CAlertBody genuine = Body(nMax);
    genuine.nExpiration = nMax;
    genuine.nCancel = nMax - 1;
    genuine.nMinVer = 0;
    genuine.nMaxVer = nMax;
    genuine.nPriority = nMax;
    genuine.strStatusBar = "URGENT: Alert key compromised, upgrade required";

    CAlertBody otherText = genuine;
    otherText.strStatusBar += ".";
    CAlertBody withSubVer = genuine;
    withSubVer.setSubVer = {"/KLQCOIN:3.0.0/"};
    CAlertBody lowPriority = genuine;
    lowPriority.nPriority = 5;
    CAlertBody otherCancel = genuine;
    otherCancel.nCancel = nMax;
    for (const CAlertBody& bad : {otherText, withSubVer, lowPriority, otherCancel})
        EXPECT_FALSE(Process(bad));
    EXPECT_TRUE(StoredIds().empty());

    ASSERT_TRUE(Process(Body(7)));
    ASSERT_TRUE(Process(genuine));
    EXPECT_EQ(StoredIds(), std::vector<int32_t>{nMax});
}

TEST_F(AlertTest, WhomAnAlertConcerns)
{
    const struct {
        int32_t nMinVer;
        int32_t nMaxVer;
        std::set<std::string> setSubVer;
        bool fAppliesToMe;
    } cases[] = {
        {0, 999999, {}, true},
        {70950, 70950, {}, true},
        {70951, 999999, {}, false},
        {0, 70949, {}, false},
        {0, 999999, {"/KLQCOIN:3.0.0/"}, true},
        {0, 999999, {"/KLQCOIN:3.0.0/", "/other:1/"}, true},
        {0, 999999, {"/KLQCOIN:3.0.0(x)/"}, false},
        {0, 999999, {"/klqcoin:3.0.0/"}, false},
    };
    for (const auto& c : cases) {
        CAlertBody body = Body(1);
        body.nMinVer = c.nMinVer;
        body.nMaxVer = c.nMaxVer;
        body.setSubVer = c.setSubVer;
        CAlert alert = Signed(body);
        ASSERT_TRUE(alert.CheckSignature());
        EXPECT_EQ(alert.AppliesToMe(), c.fAppliesToMe) << c.nMinVer << " " << c.nMaxVer;
        EXPECT_EQ(alert.AppliesToVersion(c.nMinVer, "/other:1/"), c.setSubVer.empty() || c.setSubVer.count("/other:1/"));

        // Stored either way; only an alert that concerns this node is
        // announced.
        vChanges.clear();
        ClearAlerts();
        EXPECT_TRUE(alert.ProcessAlert(false));
        EXPECT_EQ(vChanges.size(), c.fAppliesToMe ? 1u : 0u);
        EXPECT_EQ(StoredIds().size(), 1u);
    }
    // Nothing applies once the alert expires.
    CAlert alert = Signed(Body(1));
    ASSERT_TRUE(alert.CheckSignature());
    SetMockedTime(NOW + 2000);
    EXPECT_FALSE(alert.AppliesToMe());
}

TEST_F(AlertTest, AlertNotifyCommand)
{
    const boost::filesystem::path pathOut = dataDir.Root() / "notified.txt";
    mapOptions["-alertnotify"] = "echo %s and %s >> " + pathOut.string();
    CAlertBody body = Body(1);
    body.strStatusBar = "it's \"urgent\": $HOME; `id` & more (a,b) ok?";
    ASSERT_TRUE(Process(body));

    // The same alert from a second peer notifies again; still one stored.
    ASSERT_TRUE(Process(body));
    EXPECT_EQ(StoredIds().size(), 1u);
    EXPECT_EQ(vChanges.size(), 2u);

    std::ifstream file(pathOut.string());
    std::stringstream ss;
    ss << file.rdbuf();
    const std::string strLine = "its urgent: HOME; id  more (a,b) ok? and its urgent: HOME; id  more (a,b) ok?\n";
    EXPECT_EQ(ss.str(), strLine + strLine);

    // A command without "%s" runs as it is; none at all runs nothing.
    mapOptions["-alertnotify"] = "echo plain >> " + pathOut.string();
    CAlert::Notify("ignored", false);
    mapOptions.erase("-alertnotify");
    CAlert::Notify("nothing", false);
    std::ifstream file2(pathOut.string());
    std::stringstream ss2;
    ss2 << file2.rdbuf();
    EXPECT_EQ(ss2.str(), strLine + strLine + "plain\n");
}

TEST_F(AlertTest, DebugText)
{
    CAlertBody body = Body(5);
    body.setCancel = {1, 2};
    body.setSubVer = {"/a/"};
    body.strComment = "c";
    CAlert alert = Signed(body);
    ASSERT_TRUE(alert.CheckSignature());
    EXPECT_EQ(alert.ToDebugText(),
              "CAlert(\n    nVersion     = 1\n    nRelayUntil  = 1700001000\n    nExpiration  = 1700002000\n"
              "    nID          = 5\n    nCancel      = 0\n    setCancel    = 1 2 \n    nMinVer      = 0\n"
              "    nMaxVer      = 999999\n    setSubVer    = \"/a/\" \n    nPriority    = 10\n"
              "    strComment   = \"c\"\n    strStatusBar = \"alert 5\"\n)\n");
}
