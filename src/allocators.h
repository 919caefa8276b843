// Allocators for memory that may hold secrets: WipeOnFreeAllocator wipes a
// block before freeing it (serialization buffers).
#ifndef KLQ_ALLOCATORS_H
#define KLQ_ALLOCATORS_H

#include <openssl/crypto.h>

#include <cstddef>
#include <memory>

// Ordinary heap allocation; every block is overwritten with zeros by
// OPENSSL_cleanse (which the compiler cannot drop) before it is freed, so a
// growing vector wipes each buffer it gives up.
template <typename T>
struct WipeOnFreeAllocator : public std::allocator<T> {
    typedef std::allocator<T> base;
    typedef typename base::size_type size_type;
    typedef typename base::value_type value_type;

    WipeOnFreeAllocator() noexcept {}
    WipeOnFreeAllocator(const WipeOnFreeAllocator& a) noexcept : base(a) {}
    template <typename U>
    WipeOnFreeAllocator(const WipeOnFreeAllocator<U>& a) noexcept : base(a)
    {
    }
    ~WipeOnFreeAllocator() noexcept {}
    template <typename U>
    struct rebind {
        typedef WipeOnFreeAllocator<U> other;
    };

    void deallocate(T* p, std::size_t n)
    {
        if (p == nullptr) return;
        OPENSSL_cleanse(p, sizeof(T) * n);
        std::allocator<T>::deallocate(p, n);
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

#endif // KLQ_ALLOCATORS_H
