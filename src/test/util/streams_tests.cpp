// Tests of the streams: CDataStream read/insert/erase rules, CAutoFile and
// CBufferedFile over real files, and their exact failure texts.
#include "util/streams.h"

#include "test/util/stream_failure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {


// A temporary file holding the bytes 0, 1, ..., n-1, positioned at its start.
FILE* TempFileWithBytes(int n)
{
    FILE* file = std::tmpfile();
    for (int i = 0; i < n; ++i)
        std::fputc(i, file);
    std::rewind(file);
    return file;
}

} // namespace

TEST(StreamsTest, DataStreamReadToEndResetsAndShortReadConsumesNothing)
{
    CDataStream ss(SERTYPE_NETWORK, 70950);
    ss << uint32_t{0x04030201};
    char buf[5] = {};
    EXPECT_TRUE(StartsWith(StreamFailureText([&] { ss.read(buf, 5); }), "CDataStream::read() : end of data"));
    EXPECT_EQ(ss.size(), 4u);

    const char* pStorage = ss.data();
    ss.read(buf, 4);
    EXPECT_EQ(std::string(buf, 4), "\x01\x02\x03\x04");
    EXPECT_TRUE(ss.empty());
    // The drained stream starts again at the front of the same storage.
    ss << uint8_t{9};
    EXPECT_EQ(ss.data(), pStorage);
    EXPECT_EQ(ss.size(), 1u);

    // Reading part of the data moves the read position.
    CDataStream ss2(SERTYPE_NETWORK, 70950);
    ss2 << uint16_t{0x0201} << uint16_t{0x0403};
    uint16_t n;
    ss2 >> n;
    EXPECT_EQ(n, 0x0201);
    EXPECT_EQ(ss2.size(), 2u);
    EXPECT_EQ(ss2.str(), "\x03\x04");
}

TEST(StreamsTest, DataStreamInsertAndErase)
{
    const char szData[] = "abcdef";
    CDataStream ss(szData, szData + 6, SERTYPE_NETWORK, 70950);
    char buf[3];
    ss.read(buf, 3);
    const size_t nCapacity = ss.size() + 3;

    // Into the consumed space: the read position moves back, nothing grows.
    const char szIns[] = "XY";
    ss.insert(ss.begin(), szIns, szIns + 2);
    EXPECT_EQ(ss.str(), "XYdef");
    EXPECT_EQ(ss.size() + 1, nCapacity);

    // Longer than the consumed space: an ordinary insertion.
    const char szLong[] = "12";
    ss.insert(ss.begin(), szLong, szLong + 2);
    EXPECT_EQ(ss.str(), "12XYdef");
    ss.insert(ss.end(), szLong, szLong + 1);
    EXPECT_EQ(ss.str(), "12XYdef1");

    // Erasing at the front advances the read position; elsewhere it erases.
    ss.erase(ss.begin());
    EXPECT_EQ(ss.str(), "2XYdef1");
    ss.erase(ss.begin() + 1, ss.begin() + 3);
    EXPECT_EQ(ss.str(), "2def1");
    ss.erase(ss.begin(), ss.begin() + 2);
    EXPECT_EQ(ss.str(), "ef1");
    ss.erase(ss.begin(), ss.end());
    EXPECT_TRUE(ss.empty());
}

TEST(StreamsTest, DataStreamKeepsTypeAndVersion)
{
    CDataStream ss(SERTYPE_DISK, 3000000);
    EXPECT_EQ(ss.GetType(), SERTYPE_DISK);
    EXPECT_EQ(ss.GetVersion(), 3000000);
    ss.SetType(SERTYPE_NETWORK);
    ss.SetVersion(70950);
    EXPECT_EQ(ss.GetType(), SERTYPE_NETWORK);
    EXPECT_EQ(ss.GetVersion(), 70950);

    // One stream written into another is its unread bytes, no prefix.
    CDataStream ssInner(SERTYPE_DISK, 3000000);
    ssInner << uint8_t{1} << uint8_t{2};
    uint8_t nSkip;
    ssInner >> nSkip;
    ss << ssInner;
    EXPECT_EQ(ss.str(), "\x02");
    EXPECT_EQ(GetSerializeSize(ssInner, SERTYPE_DISK, 3000000), 1u);

    // Appending a stream to itself copies from a buffer that moves as it grows.
    CDataStream ssSelf(SERTYPE_DISK, 3000000);
    ssSelf << std::string(100, 'q');
    ssSelf.reserve(ssSelf.size());
    ssSelf << ssSelf;
    EXPECT_EQ(ssSelf.size(), 202u);
    EXPECT_EQ(ssSelf.str().substr(101, 101), ssSelf.str().substr(0, 101));
}

TEST(StreamsTest, AutoFileReadWriteAndErrors)
{
    {
        CAutoFile file(std::tmpfile(), SERTYPE_DISK, 3000000);
        ASSERT_FALSE(file.IsNull());
        CDataStream ss(SERTYPE_DISK, 3000000);
        ss << uint32_t{7};
        file << ss << std::string("hi");
        std::rewind(file.Get());
        uint32_t n = 0;
        std::string str;
        file >> n >> str;
        EXPECT_EQ(n, 7u);
        EXPECT_EQ(str, "hi");
        char c;
        EXPECT_TRUE(StartsWith(StreamFailureText([&] { file.read(&c, 1); }), "CAutoFile::read : end of file"));
    }
    {
        CAutoFile file(nullptr, SERTYPE_DISK, 3000000);
        EXPECT_TRUE(file.IsNull());
        char c = 0;
        uint8_t n = 0;
        EXPECT_TRUE(StartsWith(StreamFailureText([&] { file.read(&c, 1); }), "CAutoFile::read : file handle is NULL"));
        EXPECT_TRUE(StartsWith(StreamFailureText([&] { file.write(&c, 1); }), "CAutoFile::write : file handle is NULL"));
        EXPECT_TRUE(StartsWith(StreamFailureText([&] { file << n; }), "CAutoFile::operator<< : file handle is NULL"));
        EXPECT_TRUE(StartsWith(StreamFailureText([&] { file >> n; }), "CAutoFile::operator>> : file handle is NULL"));
    }
    {
        // Reading a write-only handle fails without reaching end of file.
        char szPath[] = "/tmp/klq_autofile_XXXXXX";
        const int fd = mkstemp(szPath);
        ASSERT_GE(fd, 0);
        CAutoFile file(fdopen(fd, "w"), SERTYPE_DISK, 3000000);
        char c;
        EXPECT_TRUE(StartsWith(StreamFailureText([&] { file.read(&c, 1); }), "CAutoFile::read : fread failed"));
        // release() hands the handle back without closing it.
        FILE* f = file.release();
        EXPECT_TRUE(file.IsNull());
        EXPECT_EQ(std::fclose(f), 0);
        std::remove(szPath);
    }
    {
        // A read-only handle refuses writes.
        FILE* f = std::fopen("/dev/null", "r");
        ASSERT_NE(f, nullptr);
        CAutoFile file(f, SERTYPE_DISK, 3000000);
        const char c = 1;
        EXPECT_TRUE(StartsWith(StreamFailureText([&] {
                                   file.write(&c, 1);
                                   std::fflush(file.Get());
                               }),
                               "CAutoFile::write : write failed"));
    }
}

TEST(StreamsTest, BufferedFileSmallBufferExample)
{
    CBufferedFile bf(TempFileWithBytes(20), 10, 4, SERTYPE_DISK, 3000000);
    char buf[10];
    EXPECT_TRUE(StartsWith(StreamFailureText([&] { bf.read(buf, 7); }), "Read larger than buffer size"));

    EXPECT_TRUE(bf.SetReadLimit(5));
    EXPECT_TRUE(StartsWith(StreamFailureText([&] { bf.read(buf, 6); }), "Read attempted past buffer limit"));
    bf.SetReadLimit();

    bf.read(buf, 3);
    EXPECT_EQ(std::vector<char>(buf, buf + 3), (std::vector<char>{0, 1, 2}));
    // The first fill took the buffer less the rewind reserve: 6 bytes.
    EXPECT_FALSE(bf.SetReadPosition(1));
    EXPECT_EQ(bf.GetReadPosition(), 2u);
    EXPECT_FALSE(bf.SetReadPosition(7));
    EXPECT_EQ(bf.GetReadPosition(), 6u);
    EXPECT_TRUE(bf.SetReadPosition(2));
    EXPECT_EQ(bf.GetReadPosition(), 2u);
    uint8_t n;
    bf >> n;
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(bf.SetReadLimit(1)); // behind the read position: unchanged
}

TEST(StreamsTest, BufferedFileWalksWholeFileAcrossWraps)
{
    const int nBytes = 1000;
    CBufferedFile bf(TempFileWithBytes(nBytes), 64, 16, SERTYPE_DISK, 3000000);
    int nStep = 0;
    int nRewinds = 0;
    while (bf.GetReadPosition() < static_cast<uint64_t>(nBytes)) {
        // Reads of varying size cross the physical end of the ring buffer;
        // every byte read must be the one at its file position.
        const uint64_t nPos = bf.GetReadPosition();
        const int nRead = static_cast<int>(std::min<uint64_t>(1 + nStep++ % 47, nBytes - nPos));
        char buf[48];
        bf.read(buf, nRead);
        for (int i = 0; i < nRead; ++i)
            ASSERT_EQ(static_cast<unsigned char>(buf[i]), static_cast<unsigned char>(nPos + i)) << nPos + i;
        // Step back into the reserve now and then.
        if (nStep % 3 == 0 && bf.GetReadPosition() >= 10) {
            const uint64_t nWant = bf.GetReadPosition() - 10;
            if (bf.SetReadPosition(nWant)) ++nRewinds;
            ASSERT_GE(bf.GetReadPosition(), nWant);
        }
    }
    EXPECT_GT(nRewinds, 0);
    char c;
    EXPECT_TRUE(StartsWith(StreamFailureText([&] { bf.read(&c, 1); }), "CBufferedFile::Fill : end of file"));
    EXPECT_TRUE(bf.AtEnd());
}

TEST(StreamsTest, BufferedFileSeekToByte)
{
    CBufferedFile bf(TempFileWithBytes(50), 20, 5, SERTYPE_DISK, 3000000);
    bf.SeekToByte(33);
    EXPECT_EQ(bf.GetReadPosition(), 33u); // the byte itself is not consumed
    uint8_t n;
    bf >> n;
    EXPECT_EQ(n, 33);
    EXPECT_FALSE(bf.AtEnd());
    EXPECT_TRUE(StartsWith(StreamFailureText([&] { bf.SeekToByte(200); }), "CBufferedFile::Fill : end of file"));
    EXPECT_EQ(bf.GetReadPosition(), 50u);
}

TEST(StreamsDeathTest, ReversedInsertRangeAborts)
{
    const char szData[] = "abcd";
    EXPECT_DEATH(
        {
            CDataStream ss(SERTYPE_NETWORK, 70950);
            ss.insert(ss.begin(), szData + 3, szData);
        },
        "last - first >= 0");
}
