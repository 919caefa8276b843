// Tests of locked memory: page pin counting, the secure allocator's pin and
// wipe order, SecureString's storage, object pinning and secure base64.
#include "util/allocators.h"

#include "util/utilstrencodings.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Records the locker calls of a page manager instead of pinning anything.
struct RecordingLocker {
    static std::vector<uintptr_t> vLocked;
    static std::vector<uintptr_t> vUnlocked;
    static std::function<void(uintptr_t)> onLock;
    static std::function<void(uintptr_t)> onUnlock;

    bool Lock(const void* addr, size_t)
    {
        vLocked.push_back(reinterpret_cast<uintptr_t>(addr));
        if (onLock) onLock(reinterpret_cast<uintptr_t>(addr));
        return true;
    }
    bool Unlock(const void* addr, size_t)
    {
        vUnlocked.push_back(reinterpret_cast<uintptr_t>(addr));
        if (onUnlock) onUnlock(reinterpret_cast<uintptr_t>(addr));
        return true;
    }
    static void Reset()
    {
        vLocked.clear();
        vUnlocked.clear();
        onLock = nullptr;
        onUnlock = nullptr;
    }
};
std::vector<uintptr_t> RecordingLocker::vLocked;
std::vector<uintptr_t> RecordingLocker::vUnlocked;
std::function<void(uintptr_t)> RecordingLocker::onLock;
std::function<void(uintptr_t)> RecordingLocker::onUnlock;

typedef LockedPageManagerBase<RecordingLocker> TestPageManager;

// A manager whose "pages" are single bytes, so every byte of a block is
// tracked on its own; it stands in for the process-wide one in an allocator.
struct ByteManager : public TestPageManager {
    ByteManager() : TestPageManager(1) {}
    static ByteManager& Get()
    {
        static ByteManager manager;
        return manager;
    }
};
typedef basic_secure_string<basic_secure_allocator<char, ByteManager>> WatchedSecureString;

const void* Addr(uintptr_t n)
{
    return reinterpret_cast<const void*>(n);
}

bool AllZero(const char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// kB of the mapping holding p that the kernel reports as locked, or -1.
long LockedKilobytesAt(const void* p)
{
    std::ifstream smaps("/proc/self/smaps");
    const uintptr_t addr = reinterpret_cast<uintptr_t>(p);
    std::string line;
    bool fInMapping = false;
    while (std::getline(smaps, line)) {
        uintptr_t start, end;
        char dash;
        std::istringstream head(line);
        if (line.find(':') == std::string::npos || line.find('-') < line.find(':')) {
            if (head >> std::hex >> start >> dash >> end && dash == '-') {
                fInMapping = start <= addr && addr < end;
                continue;
            }
        }
        if (fInMapping && line.compare(0, 7, "Locked:") == 0) return std::stol(line.substr(7));
    }
    return -1;
}

// Whether mlock really pins here (it may be refused, and some sanitizer
// runtimes turn it into a no-op), probed on a heap page of our own.
bool CanLockMemory()
{
    std::vector<char> vchProbe(3 * 4096, 1);
    char* p = vchProbe.data() + 4096;
    if (mlock(p, 1) != 0) return false;
    const bool fLocked = LockedKilobytesAt(p) > 0;
    munlock(p, 1);
    return fLocked;
}

} // namespace

TEST(LockedPageManagerTest, CountsPinsPerPage)
{
    RecordingLocker::Reset();
    TestPageManager lpm(4096);
    const uintptr_t page = 0x7f0000100000;

    // Two 16-byte blocks on one page: one lock, one unlock.
    lpm.LockRange(Addr(page + 0x10), 16);
    EXPECT_EQ(lpm.GetPinCount(Addr(page)), 1);
    lpm.LockRange(Addr(page + 0x40), 16);
    EXPECT_EQ(lpm.GetPinCount(Addr(page)), 2);
    EXPECT_EQ(RecordingLocker::vLocked, std::vector<uintptr_t>{page});
    lpm.UnlockRange(Addr(page + 0x10), 16);
    EXPECT_EQ(lpm.GetPinCount(Addr(page)), 1);
    EXPECT_TRUE(RecordingLocker::vUnlocked.empty());
    lpm.UnlockRange(Addr(page + 0x40), 16);
    EXPECT_EQ(RecordingLocker::vUnlocked, std::vector<uintptr_t>{page});
    EXPECT_EQ(lpm.GetLockedPageCount(), 0);

    // A block across a page boundary pins both pages; one ending on a page's
    // last byte pins only that page.
    RecordingLocker::Reset();
    lpm.LockRange(Addr(page + 4090), 16);
    EXPECT_EQ(RecordingLocker::vLocked, (std::vector<uintptr_t>{page, page + 4096}));
    lpm.LockRange(Addr(page + 8192 + 4000), 96);
    EXPECT_EQ(lpm.GetLockedPageCount(), 3);
    EXPECT_EQ(lpm.GetPinCount(Addr(page + 12288)), 0);
    lpm.UnlockRange(Addr(page + 4090), 16);
    lpm.UnlockRange(Addr(page + 8192 + 4000), 96);
    EXPECT_EQ(lpm.GetLockedPageCount(), 0);

    // Size 0 changes nothing.
    RecordingLocker::Reset();
    lpm.LockRange(Addr(page), 0);
    lpm.UnlockRange(Addr(page + 77), 0);
    EXPECT_EQ(lpm.GetLockedPageCount(), 0);
    EXPECT_TRUE(RecordingLocker::vLocked.empty() && RecordingLocker::vUnlocked.empty());
}

TEST(LockedPageManagerDeathTest, ProgrammingErrorsAbort)
{
    EXPECT_DEATH(TestPageManager(4095), "page_size & \\(page_size - 1\\)");
    EXPECT_DEATH(
        {
            TestPageManager lpm(4096);
            lpm.UnlockRange(Addr(0x100000), 8);
        },
        "it != histogram.end\\(\\)");
}

TEST(SecureAllocatorTest, GrowthPinsNewBufferFirstAndWipesOldBeforeRelease)
{
    RecordingLocker::Reset();
    ByteManager& manager = ByteManager::Get();
    const int nPagesBefore = manager.GetLockedPageCount();

    WatchedSecureString str(std::string(20, 'k').c_str());
    const char* pOld = str.data();
    const size_t nOldBytes = str.capacity() + 1;
    for (size_t i = 0; i < nOldBytes; ++i)
        ASSERT_EQ(manager.GetPinCount(pOld + i), 1) << i;

    const uintptr_t nOldBegin = reinterpret_cast<uintptr_t>(pOld);
    const uintptr_t nOldEnd = nOldBegin + nOldBytes;
    bool fOldIntactAtNewPin = true;
    size_t nNewPins = 0;
    size_t nOldUnpins = 0;
    bool fOldZeroAtUnpin = true;
    RecordingLocker::onLock = [&](uintptr_t addr) {
        // While the new buffer is pinned, the old one still holds the text
        // and its pins: nothing has been copied or released yet.
        ++nNewPins;
        fOldIntactAtNewPin = fOldIntactAtNewPin && nOldUnpins == 0 && pOld[0] == 'k' && pOld[19] == 'k';
    };
    RecordingLocker::onUnlock = [&](uintptr_t addr) {
        if (addr < nOldBegin || addr >= nOldEnd) return;
        ++nOldUnpins;
        fOldZeroAtUnpin = fOldZeroAtUnpin && AllZero(pOld, nOldBytes); // still allocated here
    };
    str.append(std::string(20, 's').c_str());
    RecordingLocker::onLock = nullptr;
    RecordingLocker::onUnlock = nullptr;

    ASSERT_NE(static_cast<const char*>(str.data()), pOld);
    EXPECT_EQ(std::string(str.c_str()), std::string(20, 'k') + std::string(20, 's'));
    EXPECT_EQ(nNewPins, str.capacity() + 1);
    EXPECT_TRUE(fOldIntactAtNewPin);
    EXPECT_EQ(nOldUnpins, nOldBytes);
    EXPECT_TRUE(fOldZeroAtUnpin);

    const char* pNew = str.data();
    const size_t nNewBytes = str.capacity() + 1;
    for (size_t i = 0; i < nNewBytes; ++i)
        ASSERT_EQ(manager.GetPinCount(pNew + i), 1) << i;

    // Destruction wipes and unpins the last buffer too.
    bool fNewZeroAtUnpin = true;
    const uintptr_t nNewBegin = reinterpret_cast<uintptr_t>(pNew);
    RecordingLocker::onUnlock = [&](uintptr_t addr) {
        if (addr >= nNewBegin && addr < nNewBegin + nNewBytes)
            fNewZeroAtUnpin = fNewZeroAtUnpin && AllZero(pNew, nNewBytes);
    };
    { WatchedSecureString gone(std::move(str)); }
    RecordingLocker::Reset();
    EXPECT_TRUE(fNewZeroAtUnpin);
    EXPECT_EQ(manager.GetLockedPageCount(), nPagesBefore);
}

TEST(SecureStringTest, ShortSecretLivesInPinnedMemory)
{
    LockedPageManager& lpm = LockedPageManager::Get();
    SecureString strPass("hunter2");
    const char* p = strPass.data();
    // Not inside the string object: no inline buffer holds the secret.
    const char* pObject = reinterpret_cast<const char*>(&strPass);
    EXPECT_TRUE(p < pObject || p >= pObject + sizeof(strPass));
    EXPECT_EQ(std::string(p), "hunter2");
    const int nPins = lpm.GetPinCount(p);
    EXPECT_GE(nPins, 1);
    EXPECT_GE(lpm.GetPinCount(p + strPass.capacity()), 1); // the terminating NUL too
    if (CanLockMemory()) {
        EXPECT_GT(LockedKilobytesAt(p), 0) << "the kernel does not report the secret's page as locked";
    }

    // Clearing wipes the buffer in place.
    const size_t nBytes = strPass.capacity() + 1;
    strPass.clear();
    EXPECT_TRUE(AllZero(p, nBytes));
    EXPECT_TRUE(strPass.empty());
    EXPECT_STREQ(strPass.c_str(), "");
}

TEST(SecureStringTest, StringOperations)
{
    SecureString s;
    EXPECT_TRUE(s.empty());
    EXPECT_STREQ(s.c_str(), "");
    s = "abc";
    s += 'd';
    s += "ef";
    s.push_back('g');
    EXPECT_EQ(s.size(), 7u);
    EXPECT_STREQ(s.c_str(), "abcdefg");
    s.append(s); // from its own buffer, which moves as it grows
    EXPECT_STREQ(s.c_str(), "abcdefgabcdefg");
    s.pop_back();
    s.resize(3);
    EXPECT_STREQ(s.c_str(), "abc");
    s.resize(5, 'z');
    EXPECT_STREQ(s.c_str(), "abczz");
    EXPECT_EQ(std::string(s.begin(), s.end()), "abczz");

    s.reserve(100);
    const size_t nCap = s.capacity();
    EXPECT_GE(nCap, 100u);
    s.reserve(2);
    EXPECT_EQ(s.capacity(), nCap);

    const SecureString t("abczz");
    EXPECT_TRUE(s == t);
    EXPECT_TRUE(s != SecureString("abcz"));
    SecureString u(t);
    SecureString v;
    v = u;
    EXPECT_TRUE(v == t);
    SecureString w(std::string("x\0y", 3));
    EXPECT_EQ(w.size(), 3u);
    SecureString x(std::move(w));
    EXPECT_EQ(x.size(), 3u);
    EXPECT_TRUE(w.empty());
}

TEST(SecureStringTest, ObjectPinsWipeOnRelease)
{
    LockedPageManager& lpm = LockedPageManager::Get();
    struct Secret {
        unsigned char vch[32];
    } secret;
    for (int i = 0; i < 32; ++i)
        secret.vch[i] = static_cast<unsigned char>(i + 1);
    const int nBefore = lpm.GetPinCount(&secret);
    LockObjectPages(secret);
    EXPECT_EQ(lpm.GetPinCount(&secret), nBefore + 1);
    UnlockObjectPages(secret);
    EXPECT_EQ(lpm.GetPinCount(&secret), nBefore);
    EXPECT_TRUE(AllZero(reinterpret_cast<const char*>(secret.vch), 32));
}

TEST(SecureStringTest, SecureBase64)
{
    const SecureString decoded = DecodeBase64Secure(SecureString("QUJD"));
    EXPECT_EQ(std::string(decoded.c_str()), "ABC");
    EXPECT_STREQ(EncodeBase64Secure(decoded).c_str(), "QUJD");
    try {
        DecodeBase64Secure(SecureString("QUJDR"));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Input length should be a multiple of 4");
    }
    // Agrees with the ordinary codec on binary data of every tail length.
    for (size_t n = 0; n < 40; ++n) {
        std::string strBytes;
        for (size_t i = 0; i < n; ++i)
            strBytes.push_back(static_cast<char>(i * 37 + 11));
        const SecureString secret(strBytes);
        const SecureString encoded = EncodeBase64Secure(secret);
        EXPECT_EQ(std::string(encoded.c_str()), Base64Encode(strBytes)) << n;
        const SecureString back = DecodeBase64Secure(encoded);
        EXPECT_EQ(std::string(back.begin(), back.end()), strBytes) << n;
    }
}
