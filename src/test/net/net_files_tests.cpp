// "peers.dat" and "banlist.dat": round trips, the envelope checks, the
// address book's stored form and collisions, and replacement without a
// window in which a crash would lose the file.
#include "net/net.h"

#include "test/util/addrman_test.h"
#include "test/util/net_setup.h"
#include "util/clientversion.h"
#include "util/hash.h"
#include "util/strformat.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>
#include <iterator>
#include <thread>

namespace fs = boost::filesystem;

namespace {

const int64_t nNow = 1600000000;

// The default time lies 100 seconds before the mocked clock; Fill passes its own times so that its
// entries differ.
CAddress Addr(const std::string& str, uint32_t nTime = nNow - 100)
{
    CAddress addr(CService(str), NODE_NETWORK);
    addr.nTime = nTime;
    return addr;
}

// Fixture for tests that write with the real file classes and then inspect or alter the raw bytes.
// Altered bodies are wrapped again with Envelope, so they pass the checksum and reach the later
// checks of Read.
class PeerFilesTest : public NetTest
{
protected:
    void SetUp() override
    {
        NetTest::SetUp();
        SetMockedTime(nNow);
    }

    static fs::path PeersPath() { return GetDataDirectory() / "peers.dat"; }
    static fs::path BanlistPath() { return GetDataDirectory() / "banlist.dat"; }

    // Binary mode keeps the bytes unchanged. A file that cannot be opened yields an empty string.
    static std::string ReadFile(const fs::path& path)
    {
        std::ifstream file(path.string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // Truncates the file and writes it in place, with no temporary file; this only prepares input
    // for Read.
    static void WriteFile(const fs::path& path, const std::string& str)
    {
        std::ofstream file(path.string(), std::ios::binary | std::ios::trunc);
        file << str;
    }
    // Magic, body and a correct checksum.
    static std::string Envelope(const unsigned char* pchMagic, const std::string& strBody)
    {
        std::string str(reinterpret_cast<const char*>(pchMagic), 4);
        str += strBody;
        // The hash covers the magic as well as the body, so a change to either one breaks the
        // checksum. The whole file is 4 bytes, the body and 32 bytes.
        const uint256 hash = DoubleSha256(str.begin(), str.end());
        return str + std::string(reinterpret_cast<const char*>(hash.begin()), 32);
    }
    // Yields exactly the bytes that stand between the magic and the checksum in "peers.dat".
    static std::string Body(const CAddrMan& book)
    {
        CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
        ss << book;
        return ss.str();
    }
    // The debug log written while f ran with the category switched on; a
    // thread reads the enabled categories once, so f runs in a new one.
    template <typename F>
    std::string LogWithCategory(const char* pszCategory, F f)
    {
        // The log's length before the run marks where the new text starts, so lines from earlier
        // steps are not returned.
        const size_t nStart = dataDir.ReadDebugLog().size();
        fDebug = true;
        mapMultiOptions["-debug"] = {pszCategory};
        // Joining at once means f has finished before the options are reset, and that results it
        // stores through captured references can be read afterwards.
        std::thread(f).join();
        fDebug = false;
        mapMultiOptions.erase("-debug");
        return dataDir.ReadDebugLog().substr(nStart);
    }
    bool Logged(const std::string& str) const { return dataDir.ReadDebugLog().find(str) != std::string::npos; }

    // A book with entries in both tables, some referenced more than once.
    static void Fill(CAddrManTest& book)
    {
        // All 300 addresses differ, since the three remainders together repeat only after 7000
        // steps. For example, i = 260 gives 40.1.7.10.
        for (int i = 0; i < 300; i++) {
            const CAddress addr = Addr(FormatString("%d.%d.7.%d:62311", 20 + i % 40, i % 7, i % 250), nNow - 100 - i);
            book.Add(addr, CNetAddr(FormatString("%d.%d.8.8", 30 + i % 30, i % 11)));
            // The same address comes again one second newer and from a different source: first
            // octets 60 to 89 here, 30 to 59 above. The second source is what can give an entry a
            // further reference.
            CAddress again = addr;
            again.nTime += 1;
            book.Add(again, CNetAddr(FormatString("%d.%d.9.9", 60 + i % 30, i % 13)), 3600);
        }
        int n = 0;
        // Both loops walk a copy of the entries, because Good and Attempt change the book
        // meanwhile. The counter n runs on from the first loop into the second.
        for (const auto& entry : std::map<int, CAddrInfo>(book.Entries()))
            if (n++ % 3 == 0) book.Good(entry.second, nNow - 50);
        for (const auto& entry : std::map<int, CAddrInfo>(book.Entries()))
            if (n++ % 5 == 0) book.Attempt(entry.second, nNow - 10);
    }
};

} // namespace

TEST_F(PeerFilesTest, PeersRoundTripKeepsKeyBucketsAndEntries)
{
    CAddrManTest book;
    Fill(book);
    // Guards for the test itself: with nearly empty tables the comparisons below would show
    // little.
    ASSERT_GT(book.Tried(), 10);
    ASSERT_GT(book.New(), 10);
    ASSERT_EQ(book.CheckConsistency(), 0);

    ASSERT_TRUE(CPeerAddressFile().Write(book));
    CAddrManTest loaded;
    ASSERT_TRUE(CPeerAddressFile().Read(loaded));
    EXPECT_EQ(loaded.CheckConsistency(), 0);

    EXPECT_EQ(loaded.Key(), book.Key());
    EXPECT_EQ(loaded.size(), book.size());
    EXPECT_EQ(loaded.Tried(), book.Tried());
    EXPECT_EQ(loaded.New(), book.New());
    EXPECT_EQ(loaded.Placement(), book.Placement());
    // The serialized bytes agree even though the loaded book has numbered its entries afresh.
    EXPECT_EQ(Body(loaded), Body(book));

    // Renumbered from 0: new entries first, then tried ones, each in id
    // order; what is not stored comes back at its default.
    std::vector<std::string> vExpected;
    for (const auto& entry : book.Entries())
        if (!entry.second.fInTried) vExpected.push_back(entry.second.ToStringWithPort());
    for (const auto& entry : book.Entries())
        if (entry.second.fInTried) vExpected.push_back(entry.second.ToStringWithPort());
    std::vector<std::string> vLoaded;
    int nExpectedId = 0;
    for (const auto& entry : loaded.Entries()) {
        EXPECT_EQ(entry.first, nExpectedId++);
        vLoaded.push_back(entry.second.ToStringWithPort());
        EXPECT_EQ(entry.second.nLastTry, 0);
        // Looked up by address, because the ids of the two books need not agree.
        const CAddrInfo* pinfo = book.Find(entry.second);
        EXPECT_EQ(entry.second.nTime, pinfo->nTime);
        EXPECT_EQ(entry.second.nServices, pinfo->nServices);
        EXPECT_EQ(entry.second.nAttempts, pinfo->nAttempts);
        EXPECT_EQ(entry.second.nLastSuccess, pinfo->nLastSuccess);
        EXPECT_EQ(entry.second.source, pinfo->source);
        EXPECT_EQ(entry.second.nRefCount, pinfo->nRefCount);
    }
    EXPECT_EQ(vLoaded, vExpected);

    // The stored layout: version 1, key size 32, the bucket count flagged.
    const std::string strFile = ReadFile(PeersPath());
    EXPECT_EQ(strFile.substr(0, 4), std::string(reinterpret_cast<const char*>(Params().MessageStart()), 4));
    EXPECT_EQ(strFile[4], 1);
    EXPECT_EQ(strFile[5], 32);
    // Offset 46 is 4 bytes of magic, 1 of version, 1 of key size, 32 of key and two 4-byte entry
    // counts. The value is 1024 ^ (1 << 30), or 0x40000400, in little-endian order. The length is
    // given because the literal begins with a zero byte.
    EXPECT_EQ(strFile.substr(46, 4), std::string("\x00\x04\x00\x40", 4));
    // The sum is the magic, a 46-byte header, 62 bytes per entry, a 4-byte count for each of the
    // 1024 buckets, 4 bytes for each reference from a bucket, and the checksum. An empty book
    // would take 4 + 46 + 4096 + 32 = 4178 bytes.
    EXPECT_EQ(strFile.size(), 4 + 46 + 62 * static_cast<size_t>(book.size()) + 4 * 1024 + 4 * [&] {
        size_t n = 0;
        for (const auto& entry : book.Entries())
            n += entry.second.nRefCount;
        return n;
    }() + 32);
}

TEST_F(PeerFilesTest, PeersEnvelopeFailures)
{
    CAddrManTest book;
    Fill(book);
    ASSERT_TRUE(CPeerAddressFile().Write(book));
    const std::string strGood = ReadFile(PeersPath());

    struct Case {
        std::string strFile;
        const char* pszLog;
    };
    std::string strFlipped = strGood;
    // One bit changes in the body while the stored checksum stays as it was.
    strFlipped[strGood.size() / 2] ^= 0x01;
    std::string strFlippedFirst = strGood;
    // This damages the magic, yet the expected message is about the checksum, because the checksum
    // is compared first.
    strFlippedFirst[0] ^= 0x80;
    // Dropping 36 bytes in all, 4 of magic and 32 of checksum, leaves the body. Its byte 1 is the
    // key size, changed here from 32 to 33.
    std::string strBadKey = strGood.substr(4, strGood.size() - 36);
    strBadKey[1] = 33;
    const std::string strTruncatedBody = strGood.substr(4, strGood.size() / 2);
    // The cases follow the order of the checks in Read: enough bytes, checksum, magic, then the
    // body. The files of 20 and 0 bytes are shorter than a checksum and fail in the raw read;
    // those built by Envelope have a matching checksum and so fail later.
    const Case cases[] = {
        {strFlipped, "ERROR: Read : Checksum mismatch, data corrupted\n"},
        {strFlippedFirst, "ERROR: Read : Checksum mismatch, data corrupted\n"},
        {Envelope(Params(CBaseChainParams::TESTNET).MessageStart(), strGood.substr(4, strGood.size() - 36)), "ERROR: Read : Invalid network magic number\n"},
        {Envelope(Params().MessageStart(), strBadKey),
         "ERROR: Read : Deserialize or I/O error - Incorrect keysize in addrman deserialization"},
        {Envelope(Params().MessageStart(), strTruncatedBody),
         "ERROR: Read : Deserialize or I/O error - CDataStream::read() : end of data"},
        {strGood.substr(0, 20), "ERROR: Read : Deserialize or I/O error - CAutoFile::read : end of file"},
        {"", "ERROR: Read : Deserialize or I/O error - CAutoFile::read : end of file"},
    };
    for (const Case& c : cases) {
        WriteFile(PeersPath(), c.strFile);
        CAddrManTest loaded;
        EXPECT_FALSE(CPeerAddressFile().Read(loaded)) << c.pszLog;
        EXPECT_TRUE(Logged(c.pszLog)) << c.pszLog;
        // Nothing half-read stays behind.
        EXPECT_EQ(loaded.size(), 0) << c.pszLog;
        EXPECT_EQ(loaded.CheckConsistency(), 0);
        // Selecting from the book after a failed read must give an invalid address, not a leftover
        // entry.
        EXPECT_FALSE(loaded.Select().IsValid());
    }

    fs::remove(PeersPath());
    CAddrManTest loaded;
    EXPECT_FALSE(CPeerAddressFile().Read(loaded));
    EXPECT_TRUE(Logged("ERROR: Read : Failed to open file " + PeersPath().string() + "\n"));
}

TEST_F(PeerFilesTest, PeersTriedCollisionDropsTheSecond)
{
    // A fixed key makes the bucket positions the same on every run, so the search below finds the
    // same address each time.
    uint256 key;
    *key.begin() = 7;
    CAddrManTest probe;
    probe.SetKey(key);
    const CAddrInfo infoA(Addr("1.2.3.4:62311"), CNetAddr("8.8.8.8"));
    std::string strB;
    for (int i = 0; i < 65536 && strB.empty(); i++) {
        const std::string str = FormatString("1.2.%d.%d:62311", i / 256, i % 256);
        if (str != "1.2.3.4:62311" &&
            probe.TriedPosition(CAddrInfo(Addr(str), CNetAddr("8.8.8.8"))) == probe.TriedPosition(infoA))
            strB = str;
    }
    ASSERT_FALSE(strB.empty());

    CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    // The header by hand: version, key size, key, 0 new entries, 2 tried entries and the flagged
    // bucket count. The key must be the one used for the search, or the two entries would not be
    // known to collide.
    ss << uint8_t{1} << uint8_t{32} << key << int32_t{0} << int32_t{2} << int32_t{1024 ^ (1 << 30)};
    ss << infoA << CAddrInfo(Addr(strB), CNetAddr("8.8.8.8"));
    // With no new entries, every bucket is stored as a bare count of zero.
    for (int i = 0; i < 1024; i++)
        ss << int32_t{0};
    WriteFile(PeersPath(), Envelope(Params().MessageStart(), ss.str()));

    CAddrManTest loaded;
    bool fRead = false;
    const std::string strLog = LogWithCategory("addrman", [&] { fRead = CPeerAddressFile().Read(loaded); });
    EXPECT_TRUE(fRead);
    EXPECT_NE(strLog.find("addrman lost 0 new and 1 tried addresses due to collisions\n"), std::string::npos);
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.Tried(), 1);
    // The entry that comes first in the file keeps the position.
    EXPECT_NE(loaded.Find(CNetAddr("1.2.3.4")), nullptr);
    EXPECT_EQ(loaded.CheckConsistency(), 0);
}

TEST_F(PeerFilesTest, PeersOtherFormatVersionsArePlacedAgain)
{
    CAddrManTest book;
    Fill(book);
    std::string strBody = Body(book);

    // Version 0 stores the bucket count plainly; its positions are not
    // trusted, so every new entry is placed again by its source.
    strBody[0] = 0;
    // Offsets in the body are 4 less than in the file because the magic is absent. The bytes are
    // 1024 in little-endian order, without bit 30.
    strBody.replace(46 - 4, 4, std::string("\x00\x04\x00\x00", 4));
    WriteFile(PeersPath(), Envelope(Params().MessageStart(), strBody));
    CAddrManTest loaded;
    ASSERT_TRUE(CPeerAddressFile().Read(loaded));
    EXPECT_EQ(loaded.CheckConsistency(), 0);
    EXPECT_EQ(loaded.Tried(), book.Tried());
    // The number of new entries is not compared with the original, since placing them again may
    // bring collisions.
    EXPECT_GT(loaded.New(), 0);
    // Each new entry now has a single reference, even where several buckets pointed to it in the
    // original book.
    for (const auto& entry : loaded.Entries())
        if (!entry.second.fInTried) EXPECT_EQ(entry.second.nRefCount, 1);
}

// A file read back with a duplicate address or negative counts must still
// give a consistent book or a clean failure.
TEST_F(PeerFilesTest, PeersHostileBodiesLeaveConsistentBook)
{
    CAddrInfo info(Addr("1.2.3.4:62311"), CNetAddr("8.8.8.8"));
    CDataStream ssDup(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    // The header announces 2 new entries and 1 tried entry, which matches the three copies of one
    // address that follow.
    ssDup << uint8_t{1} << uint8_t{32} << uint256() << int32_t{2} << int32_t{1} << int32_t{1024 ^ (1 << 30)};
    ssDup << info << info << info;
    for (int i = 0; i < 1024; i++) {
        // Bucket 5 lists two entries, numbers 0 and 1, which are the two new copies of the same
        // address.
        if (i == 5) {
            ssDup << int32_t{2} << int32_t{0} << int32_t{1};
        } else {
            ssDup << int32_t{0};
        }
    }
    WriteFile(PeersPath(), Envelope(Params().MessageStart(), ssDup.str()));
    CAddrManTest loaded;
    EXPECT_TRUE(CPeerAddressFile().Read(loaded));
    EXPECT_EQ(loaded.CheckConsistency(), 0);
    // The read succeeds, but the three copies must not become more than one entry.
    EXPECT_LE(loaded.size(), 1);

    CDataStream ssNeg(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    // The count of new entries is -1, and the body ends right after the header.
    ssNeg << uint8_t{1} << uint8_t{32} << uint256() << int32_t{-1} << int32_t{0} << int32_t{1024 ^ (1 << 30)};
    WriteFile(PeersPath(), Envelope(Params().MessageStart(), ssNeg.str()));
    EXPECT_FALSE(CPeerAddressFile().Read(loaded));
    // The same book was filled by the first read, so a size of 0 shows that a failed read also
    // drops earlier contents.
    EXPECT_EQ(loaded.size(), 0);
    EXPECT_EQ(loaded.CheckConsistency(), 0);
}

// The old file stays whole until the new one has reached the disk: a link
// to it still shows the old bytes, and no temporary file is left over.
TEST_F(PeerFilesTest, FilesAreReplacedNotRewritten)
{
    CAddrManTest book;
    Fill(book);
    for (const fs::path& path : {PeersPath(), BanlistPath()}) {
        const bool fPeers = path == PeersPath();
        if (fPeers) {
            ASSERT_TRUE(CPeerAddressFile().Write(book));
        } else {
            BanMap banMap;
            banMap[CNetSubnet("1.2.3.0/24")].nBanUntil = nNow + 100;
            ASSERT_TRUE(CBanListFile().Write(banMap));
        }
        const std::string strOld = ReadFile(path);
        const fs::path pathLink = path.string() + ".link";
        // A hard link names the same file data. Writing into the old file would change what the
        // link shows, whereas putting a new file in its place leaves the link on the old bytes.
        fs::create_hard_link(path, pathLink);

        if (fPeers) {
            book.Add(Addr("9.9.9.9:62311"), CNetAddr("8.8.8.8"));
            ASSERT_TRUE(CPeerAddressFile().Write(book));
        } else {
            ASSERT_TRUE(CBanListFile().Write(BanMap()));
        }
        EXPECT_EQ(ReadFile(pathLink), strOld);
        EXPECT_NE(ReadFile(path), strOld);
        // The link has to go before the directory is listed, as only the three expected names may
        // remain.
        fs::remove(pathLink);
    }
    for (fs::directory_iterator it(GetDataDirectory()), end; it != end; ++it) {
        const std::string strName = it->path().filename().string();
        EXPECT_TRUE(strName == "peers.dat" || strName == "banlist.dat" || strName == "debug.log") << strName;
    }
}

// A full disk, as a file-size limit of this process: the write fails and is
// reported, the old file stays whole and no temporary file is left, whether
// the failure shows in the write itself or only when the file is flushed.
TEST_F(PeerFilesTest, FailedWriteKeepsTheOldFile)
{
    CAddrManTest book;
    Fill(book);
    BanMap banMap;
    // Thirty bans take 4 + 1 + 30 * 54 + 32 = 1657 bytes. That is above the 1024-byte limit set
    // below, yet small enough to stay in the stdio buffer until the flush.
    for (int i = 0; i < 30; i++)
        banMap[CNetSubnet(FormatString("10.%d.0.0/16", i))].nBanUntil = nNow + 100;
    ASSERT_TRUE(CPeerAddressFile().Write(book));
    ASSERT_TRUE(CBanListFile().Write(banMap));
    const std::string strPeers = ReadFile(PeersPath());
    const std::string strBans = ReadFile(BanlistPath());
    ASSERT_GT(strPeers.size(), size_t(BUFSIZ)); // fails in the write
    ASSERT_LT(strBans.size(), size_t(BUFSIZ));  // fails only in the flush

    // Both sets of data are changed first, so a write that did go through would show as different
    // bytes.
    book.Add(Addr("9.9.9.9:62311"), CNetAddr("8.8.8.8"));
    banMap[CNetSubnet("11.0.0.0/8")].nBanUntil = nNow + 100;
    {
        struct rlimit limitOld;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limitOld), 0);
        struct rlimit limitFull = limitOld;
        // Only the soft limit is lowered; the hard limit stays, so the old value can be restored
        // afterwards.
        limitFull.rlim_cur = 1024;
        // By default SIGXFSZ ends the process. When it is ignored, a write beyond the limit
        // returns an error instead, which is the failure wanted here.
        void (*pOldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limitFull), 0);
        // The results are kept and checked only after the limit and the handler are restored, so
        // the test's own output is not written under the limit.
        const bool fPeersWritten = CPeerAddressFile().Write(book);
        const bool fBansWritten = CBanListFile().Write(banMap);
        setrlimit(RLIMIT_FSIZE, &limitOld);
        signal(SIGXFSZ, pOldHandler);
        EXPECT_FALSE(fPeersWritten);
        EXPECT_FALSE(fBansWritten);
    }
    EXPECT_EQ(ReadFile(PeersPath()), strPeers);
    EXPECT_EQ(ReadFile(BanlistPath()), strBans);
    for (fs::directory_iterator it(GetDataDirectory()), end; it != end; ++it) {
        const std::string strName = it->path().filename().string();
        EXPECT_TRUE(strName == "peers.dat" || strName == "banlist.dat" || strName == "debug.log") << strName;
    }
}

TEST_F(PeerFilesTest, BanListRoundTripAndEmptyFile)
{
    ASSERT_TRUE(CBanListFile().Write(BanMap()));
    const std::string strEmpty = ReadFile(BanlistPath());
    // 4 bytes of magic, 1 byte for the count of zero and 32 bytes of checksum.
    ASSERT_EQ(strEmpty.size(), 37u);
    EXPECT_EQ(strEmpty.substr(0, 4), std::string(reinterpret_cast<const char*>(Params().MessageStart()), 4));
    EXPECT_EQ(strEmpty[4], 0);
    EXPECT_EQ(strEmpty, Envelope(Params().MessageStart(), std::string(1, '\0')));
    BanMap banRead;
    // An entry put in beforehand shows that Read replaces the contents of the map and does not add
    // to them.
    banRead[CNetSubnet("1.1.1.1")] = CBanRecord();
    ASSERT_TRUE(CBanListFile().Read(banRead));
    EXPECT_TRUE(banRead.empty());

    BanMap banMap;
    CBanRecord rec;
    rec.nCreateTime = nNow;
    rec.nBanUntil = nNow + 500;
    rec.banReason = BanReasonManuallyAdded;
    banMap[CNetSubnet("1.2.3.0/24")] = rec;
    rec.banReason = BanReasonNodeMisbehaving;
    banMap[CNetSubnet("2001:db8::/32")] = rec;
    ASSERT_TRUE(CBanListFile().Write(banMap));
    // Each entry: the subnet (16 + 16 + 1 bytes) and the record (4 + 8 + 8 + 1).
    EXPECT_EQ(ReadFile(BanlistPath()).size(), 4 + 1 + 2 * 54 + 32u);
    ASSERT_TRUE(CBanListFile().Read(banRead));
    ASSERT_EQ(banRead.size(), 2u);
    for (const auto& entry : banMap) {
        const CBanRecord& got = banRead[entry.first];
        EXPECT_EQ(got.nVersion, 1);
        EXPECT_EQ(got.nCreateTime, entry.second.nCreateTime);
        EXPECT_EQ(got.nBanUntil, entry.second.nBanUntil);
        EXPECT_EQ(got.banReason, entry.second.banReason);
    }

    // The same subnet twice: the first record is kept.
    CDataStream ss(SERTYPE_DISK, CLIENT_VERSION_NUMBER);
    CBanRecord first = rec, second = rec;
    first.nBanUntil = nNow + 1;
    second.nBanUntil = nNow + 2;
    // A BanMap cannot hold one subnet twice, so the count of 2 and both pairs are streamed by
    // hand.
    WriteCompactSize(ss, 2);
    ss << CNetSubnet("5.5.5.5") << first << CNetSubnet("5.5.5.5") << second;
    WriteFile(BanlistPath(), Envelope(Params().MessageStart(), ss.str()));
    ASSERT_TRUE(CBanListFile().Read(banRead));
    ASSERT_EQ(banRead.size(), 1u);
    EXPECT_EQ(banRead.begin()->second.nBanUntil, nNow + 1);

    // The ban list messages have no blank before the colon.
    std::string strBad = ReadFile(BanlistPath());
    // Byte 5 is the first one after the magic and the one-byte count, so the change falls inside
    // the first entry.
    strBad[5] ^= 1;
    WriteFile(BanlistPath(), strBad);
    EXPECT_FALSE(CBanListFile().Read(banRead));
    EXPECT_TRUE(Logged("ERROR: Read: Checksum mismatch, data corrupted\n"));
}

TEST_F(PeerFilesTest, TimedWritersSaveAndLog)
{
    addrman.Add(Addr("1.2.3.4:62311"), CNetAddr("8.8.8.8"));
    Ban(CNetSubnet("1.2.3.0/24"), BanReasonManuallyAdded, 100);
    // This ban ends at nNow + 10 and is over once the clock moves to nNow + 50; the other one
    // lasts until nNow + 100.
    Ban(CNetSubnet("5.6.7.0/24"), BanReasonManuallyAdded, 10);
    SetMockedTime(nNow + 50);

    // Both writers run inside one call, so the returned text holds the messages of both.
    const std::string strLog = LogWithCategory("net", [] {
        SavePeerAddresses();
        SaveBanList();
    });
    EXPECT_NE(strLog.find("Flushed 1 addresses to peers.dat  "), std::string::npos);
    // The expired ban is swept before the list is written.
    EXPECT_NE(strLog.find("Flushed 1 banned node ips/subnets to banlist.dat  "), std::string::npos);
    EXPECT_TRUE(IsBanListDirty()); // the caller clears it

    // Reading both files back shows that the logged counts match what was stored.
    CAddrMan loaded;
    ASSERT_TRUE(CPeerAddressFile().Read(loaded));
    EXPECT_EQ(loaded.size(), 1);
    BanMap banMap;
    ASSERT_TRUE(CBanListFile().Read(banMap));
    ASSERT_EQ(banMap.size(), 1u);
    EXPECT_EQ(banMap.begin()->first, CNetSubnet("1.2.3.0/24"));
}
