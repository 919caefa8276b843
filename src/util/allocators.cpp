// The process-wide locked page manager, the mlock/munlock policy, and base64
// conversion of secrets through OpenSSL's base64 filter.
#include "util/allocators.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>

#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

bool MemoryPageLocker::Lock(const void* addr, size_t len)
{
    return mlock(addr, len) == 0;
}

bool MemoryPageLocker::Unlock(const void* addr, size_t len)
{
    return munlock(addr, len) == 0;
}

LockedPageManager* LockedPageManager::_instance = nullptr;
std::once_flag LockedPageManager::init_flag;

static size_t GetSystemPageSize()
{
    const long nPageSize = sysconf(_SC_PAGESIZE);
    return nPageSize > 0 ? static_cast<size_t>(nPageSize) : 4096;
}

LockedPageManager::LockedPageManager() : LockedPageManagerBase<MemoryPageLocker>(GetSystemPageSize()) {}

SecureString EncodeBase64Secure(const SecureString& input)
{
    BIO* b64 = BIO_new(BIO_f_base64());
    BIO* mem = BIO_new(BIO_s_mem());
    if (b64 == nullptr || mem == nullptr) {
        BIO_free(b64);
        BIO_free(mem);
        throw std::runtime_error("EncodeBase64Secure: out of memory");
    }
    BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
    b64 = BIO_push(b64, mem);
    if (!input.empty()) BIO_write(b64, input.data(), static_cast<int>(input.size()));
    (void)BIO_flush(b64);

    BUF_MEM* bptr = nullptr;
    BIO_get_mem_ptr(b64, &bptr);
    SecureString output;
    if (bptr != nullptr && bptr->length > 0) {
        output.assign(bptr->data, bptr->length);
        OPENSSL_cleanse(bptr->data, bptr->length);
    }
    BIO_free_all(b64);
    return output;
}

SecureString DecodeBase64Secure(const SecureString& input)
{
    if (input.size() % 4 != 0) throw std::runtime_error("Input length should be a multiple of 4");
    SecureString output;
    if (input.empty()) return output;

    BIO* b64 = BIO_new(BIO_f_base64());
    BIO* mem = BIO_new_mem_buf(input.data(), static_cast<int>(input.size()));
    if (b64 == nullptr || mem == nullptr) {
        BIO_free(b64);
        BIO_free(mem);
        throw std::runtime_error("DecodeBase64Secure: out of memory");
    }
    BIO_set_flags(b64, BIO_FLAGS_BASE64_NO_NL);
    b64 = BIO_push(b64, mem);

    // Base64 yields at most three bytes per four characters.
    output.resize(input.size() / 4 * 3);
    const int nRead = BIO_read(b64, output.data(), static_cast<int>(output.size()));
    output.resize(nRead > 0 ? static_cast<size_t>(nRead) : 0);
    BIO_free_all(b64);
    return output;
}
