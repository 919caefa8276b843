// Memory for secrets. WipeOnFreeAllocator wipes blocks before freeing them
// (serialization buffers); secure_allocator also pins them in RAM through the
// process-wide LockedPageManager so they never reach swap; SecureString keeps
// passphrases entirely in such memory.
#ifndef KLQ_ALLOCATORS_H
#define KLQ_ALLOCATORS_H

#include "util/check.h"

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Ordinary heap allocation; every block is overwritten with zeros by
// OPENSSL_cleanse (which the compiler cannot drop) before it is freed, so a
// growing vector wipes each buffer it gives up.
template <typename T>
struct WipeOnFreeAllocator {
    typedef T value_type;

    WipeOnFreeAllocator() noexcept = default;
    template <typename U>
    WipeOnFreeAllocator(const WipeOnFreeAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }

    void deallocate(T* p, std::size_t n) noexcept
    {
        if (p == nullptr) return;
        OPENSSL_cleanse(p, sizeof(T) * n);
        std::allocator<T>().deallocate(p, n);
    }
};

template <typename T, typename U>
bool operator==(const WipeOnFreeAllocator<T>&, const WipeOnFreeAllocator<U>&) noexcept
{
    return true;
}
template <typename T, typename U>
bool operator!=(const WipeOnFreeAllocator<T>&, const WipeOnFreeAllocator<U>&) noexcept
{
    return false;
}

// Pins and unpins address ranges with mlock/munlock.
class MemoryPageLocker
{
public:
    bool Lock(const void* addr, size_t len);
    bool Unlock(const void* addr, size_t len);
};

// Counts pins per page so that many secrets on one page cost one mlock and
// one munlock. A page is in the histogram exactly while something on it is
// pinned. Pinning is best effort: a failed mlock is counted like a success
// (the secret is still wiped on release).
template <class Locker>
class LockedPageManagerBase
{
public:
    explicit LockedPageManagerBase(size_t nPageSizeIn) : nPageSize(nPageSizeIn)
    {
        if (nPageSize & (nPageSize - 1)) KLQ_CHECK_FAIL("!(page_size & (page_size - 1))");
        nPageMask = ~(static_cast<uintptr_t>(nPageSize) - 1);
    }

    // Pins every page that [p, p + size) touches.
    void LockRange(const void* p, size_t size)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!size) return;
        const uintptr_t base_addr = reinterpret_cast<uintptr_t>(p);
        const uintptr_t start_page = base_addr & nPageMask;
        const uintptr_t end_page = (base_addr + size - 1) & nPageMask;
        for (uintptr_t page = start_page; page <= end_page; page += nPageSize) {
            auto it = histogram.find(page);
            if (it == histogram.end()) {
                locker.Lock(reinterpret_cast<const void*>(page), nPageSize);
                histogram.insert(it, std::make_pair(page, 1));
            } else {
                it->second += 1;
            }
            if (page == end_page) break; // the last page of the address space has no successor
        }
    }

    // Releases one pin of every page that [p, p + size) touches. Unpinning a
    // range that was never pinned is a programming error and aborts.
    void UnlockRange(const void* p, size_t size)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!size) return;
        const uintptr_t base_addr = reinterpret_cast<uintptr_t>(p);
        const uintptr_t start_page = base_addr & nPageMask;
        const uintptr_t end_page = (base_addr + size - 1) & nPageMask;
        for (uintptr_t page = start_page; page <= end_page; page += nPageSize) {
            auto it = histogram.find(page);
            if (it == histogram.end()) KLQ_CHECK_FAIL("it != histogram.end()");
            it->second -= 1;
            if (it->second == 0) {
                locker.Unlock(reinterpret_cast<const void*>(page), nPageSize);
                histogram.erase(it);
            }
            if (page == end_page) break;
        }
    }

    // Number of pages currently pinned.
    int GetLockedPageCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(histogram.size());
    }

    // Pins held on the page that contains p (0 when it is not pinned).
    int GetPinCount(const void* p)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = histogram.find(reinterpret_cast<uintptr_t>(p) & nPageMask);
        return it == histogram.end() ? 0 : it->second;
    }

    size_t GetPageSize() const { return nPageSize; }

protected:
    Locker locker;

private:
    std::mutex mutex;
    size_t nPageSize;
    uintptr_t nPageMask;
    std::map<uintptr_t, int> histogram;
};

// The process-wide page manager over mlock/munlock, with the system page
// size. Created on first use (once, whichever thread comes first) and never
// destroyed: a static object made before that first use (a global holding a
// secure string) still frees its pinned blocks through it at exit.
class LockedPageManager : public LockedPageManagerBase<MemoryPageLocker>
{
public:
    static LockedPageManager& Get()
    {
        std::call_once(init_flag, LockedPageManager::CreateSingleton);
        return *_instance;
    }

private:
    LockedPageManager();
    static void CreateSingleton()
    {
        LockedPageManager::_instance = new LockedPageManager();
    }

    static LockedPageManager* _instance;
    static std::once_flag init_flag;
};

// Pins the bytes of a fixed-size object in place (a key's secret bytes).
template <typename T>
void LockObjectPages(const T& t)
{
    LockedPageManager::Get().LockRange(&t, sizeof(T));
}

// Wipes the object's bytes, then releases their pins.
template <typename T>
void UnlockObjectPages(const T& t)
{
    OPENSSL_cleanse(const_cast<T*>(&t), sizeof(T));
    LockedPageManager::Get().UnlockRange(&t, sizeof(T));
}

// Heap blocks pinned while they live and wiped before they are freed. The
// page manager is a parameter only so that tests can watch its calls.
template <typename T, typename Manager = LockedPageManager>
struct basic_secure_allocator {
    typedef T value_type;

    basic_secure_allocator() noexcept = default;
    template <typename U>
    basic_secure_allocator(const basic_secure_allocator<U, Manager>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        T* p = std::allocator<T>().allocate(n);
        if (p != nullptr) Manager::Get().LockRange(p, sizeof(T) * n);
        return p;
    }

    void deallocate(T* p, std::size_t n)
    {
        if (p != nullptr) {
            OPENSSL_cleanse(p, sizeof(T) * n);
            Manager::Get().UnlockRange(p, sizeof(T) * n);
        }
        std::allocator<T>().deallocate(p, n);
    }
};

template <typename T, typename U, typename M>
bool operator==(const basic_secure_allocator<T, M>&, const basic_secure_allocator<U, M>&) noexcept
{
    return true;
}
template <typename T, typename U, typename M>
bool operator!=(const basic_secure_allocator<T, M>&, const basic_secure_allocator<U, M>&) noexcept
{
    return false;
}

template <typename T>
using secure_allocator = basic_secure_allocator<T, LockedPageManager>;

// A text whose every byte lives in memory of its allocator: unlike a standard
// string it has no inline buffer, so even a short passphrase is pinned and
// wiped. The buffer holds the characters and a terminating NUL; clearing or
// shortening wipes the bytes given up.
template <typename Alloc>
class basic_secure_string
{
public:
    typedef char value_type;
    typedef size_t size_type;
    typedef char* iterator;
    typedef const char* const_iterator;

    basic_secure_string() = default;
    basic_secure_string(const char* psz) { assign(psz); }
    basic_secure_string(const char* pch, size_t n) { assign(pch, n); }
    explicit basic_secure_string(const std::string& str) { assign(str.data(), str.size()); }
    basic_secure_string(const basic_secure_string& other) { assign(other.data(), other.size()); }
    basic_secure_string(basic_secure_string&& other) noexcept : vch(std::move(other.vch)) { other.vch.clear(); }
    ~basic_secure_string() { clear(); }

    basic_secure_string& operator=(const basic_secure_string& other)
    {
        if (this != &other) assign(other.data(), other.size());
        return *this;
    }
    basic_secure_string& operator=(basic_secure_string&& other) noexcept
    {
        if (this != &other) {
            clear();
            vch.swap(other.vch);
        }
        return *this;
    }
    basic_secure_string& operator=(const char* psz) { return assign(psz); }

    basic_secure_string& assign(const char* pch, size_t n)
    {
        clear();
        return append(pch, n);
    }
    basic_secure_string& assign(const char* psz) { return assign(psz, std::strlen(psz)); }

    basic_secure_string& append(const char* pch, size_t n)
    {
        if (n == 0) return *this;
        const size_t nOld = size();
        // The source may lie in our own buffer, which may move as it grows.
        const bool fSelf = !vch.empty() && pch >= vch.data() && pch < vch.data() + vch.size();
        const size_t nSelfOffset = fSelf ? static_cast<size_t>(pch - vch.data()) : 0;
        if (vch.empty()) vch.push_back('\0');
        vch.resize(nOld + n + 1);
        std::memmove(&vch[nOld], fSelf ? &vch[nSelfOffset] : pch, n);
        vch[nOld + n] = '\0';
        return *this;
    }
    basic_secure_string& append(const char* psz) { return append(psz, std::strlen(psz)); }
    basic_secure_string& append(const basic_secure_string& s) { return append(s.data(), s.size()); }
    basic_secure_string& operator+=(const basic_secure_string& s) { return append(s); }
    basic_secure_string& operator+=(const char* psz) { return append(psz); }
    basic_secure_string& operator+=(char c) { return append(&c, 1); }
    void push_back(char c) { append(&c, 1); }

    void pop_back()
    {
        if (!empty()) resize(size() - 1);
    }

    size_t size() const { return vch.empty() ? 0 : vch.size() - 1; }
    size_t length() const { return size(); }
    bool empty() const { return size() == 0; }
    size_t capacity() const { return vch.capacity() == 0 ? 0 : vch.capacity() - 1; }

    // Reserving never shrinks below the current length.
    void reserve(size_t n)
    {
        if (n + 1 > vch.capacity()) vch.reserve(n + 1);
    }

    void resize(size_t n, char c = '\0')
    {
        const size_t nOld = size();
        if (n < nOld) {
            OPENSSL_cleanse(&vch[n], nOld - n);
            vch.resize(n + 1);
            vch[n] = '\0';
        } else if (n > nOld) {
            if (vch.empty()) vch.push_back('\0');
            vch.resize(n + 1, c);
            vch[nOld] = c;
            vch[n] = '\0';
        }
    }

    // Wipes the text; the (pinned) buffer is kept for reuse.
    void clear()
    {
        if (!vch.empty()) OPENSSL_cleanse(vch.data(), vch.size());
        vch.clear();
    }

    const char* c_str() const { return vch.empty() ? "" : vch.data(); }
    const char* data() const { return c_str(); }
    char* data() { return vch.empty() ? nullptr : vch.data(); }
    char& operator[](size_t i) { return vch[i]; }
    const char& operator[](size_t i) const { return vch[i]; }
    iterator begin() { return vch.empty() ? nullptr : vch.data(); }
    iterator end() { return begin() + size(); }
    const_iterator begin() const { return c_str(); }
    const_iterator end() const { return c_str() + size(); }

    friend bool operator==(const basic_secure_string& a, const basic_secure_string& b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
    }
    friend bool operator!=(const basic_secure_string& a, const basic_secure_string& b) { return !(a == b); }

private:
    std::vector<char, typename std::allocator_traits<Alloc>::template rebind_alloc<char>> vch;
};

typedef basic_secure_string<secure_allocator<char>> SecureString;

// Byte vectors for private keys and decrypted key material.
typedef std::vector<unsigned char, secure_allocator<unsigned char>> CPrivKey;
typedef std::vector<unsigned char, secure_allocator<unsigned char>> CKeyingMaterial;

// Base64 of the bytes, computed without leaving copies in ordinary memory.
SecureString EncodeBase64Secure(const SecureString& input);
// The decoded bytes; throws std::runtime_error "Input length should be a
// multiple of 4" for other lengths.
SecureString DecodeBase64Secure(const SecureString& input);

#endif // KLQ_ALLOCATORS_H
