// OpenSSL's generator behind the node's random functions, the fast
// generator's seeding, and the process-wide OpenSSL set-up.
#include "util/random.h"

#include "util/check.h"
#include "util/logging.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <limits>
#include <sys/time.h>

namespace {

int64_t GetSeedTime()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

uint64_t GetRandUint64()
{
    uint64_t n;
    GetRandBytes(reinterpret_cast<unsigned char*>(&n), sizeof(n));
    return n;
}

// A random word that is neither 0 nor the recurrence's other fixed point.
uint32_t GetRandFastSeedWord(uint32_t nFixedPoint)
{
    uint32_t n;
    do {
        GetRandBytes(reinterpret_cast<unsigned char*>(&n), sizeof(n));
    } while (n == 0 || n == nFixedPoint);
    return n;
}

// Built before main runs, so every static object and thread finds OpenSSL
// ready. OpenSSL 3 locks for itself and wipes its generator at exit, so no
// lock table and no clean-up are needed here.
class COpenSslSetup
{
public:
    COpenSslSetup()
    {
        // No OpenSSL configuration file: the system's settings must not change
        // what the node's cryptography does.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
        AddRandomSeed();
    }
};

COpenSslSetup instanceOpenSslSetup;

} // namespace

void AddRandomSeed()
{
    int64_t nTime = GetSeedTime();
    RAND_add(&nTime, sizeof(nTime), 1.5);
    OPENSSL_cleanse(&nTime, sizeof(nTime));
}

void AddRandomSeedPeriodic()
{
    AddRandomSeed();
}

void GetRandBytes(unsigned char* buf, int num)
{
    if (RAND_bytes(buf, num) != 1) {
        char szError[256];
        ERR_error_string_n(ERR_get_error(), szError, sizeof(szError));
        LogFormatted("%s: OpenSSL RAND_bytes() failed with error: %s\n", "GetRandBytes", szError);
        KLQ_CHECK_FAIL("RAND_bytes() == 1");
    }
}

uint64_t GetRandomBelow(uint64_t nMax)
{
    if (nMax == 0) return 0;
    // The largest multiple of nMax that fits: draws at or above it are
    // rejected, so every remainder is equally likely.
    uint64_t nRange = std::numeric_limits<uint64_t>::max() / nMax * nMax;
    uint64_t nRand;
    do {
        nRand = GetRandUint64();
    } while (nRand >= nRange);
    return nRand % nMax;
}

int GetRandomIntBelow(int nMax)
{
    return static_cast<int>(GetRandomBelow(static_cast<uint64_t>(nMax)));
}

uint256 GetRandomHash()
{
    uint256 hash;
    GetRandBytes(hash.begin(), hash.size());
    return hash;
}

void SeedFastRandom(bool fDeterministic)
{
    if (fDeterministic) {
        nFastRandZ = 11;
        nFastRandW = 11;
        return;
    }
    nFastRandZ = GetRandFastSeedWord(0x9068FFFF);
    nFastRandW = GetRandFastSeedWord(0x464FFFFF);
}
