// klq-walletdb-crash: the child program of the wallet-file crash test. It
// writes the test's records into "wallet.dat" of a data directory, from a
// given record on and without end, and prints "ok <i>" once the write of
// record i has returned true. Writes go through a handle kept open, through
// short-lived handles and in transactions of three records, and the file is
// detached from time to time, so that a kill may land in any of them.
//
//   klq-walletdb-crash <datadir> <first record>
#include "test/util/walletdb_crash_records.h"
#include "util/chainparamsbase.h"
#include "util/util.h"

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        fprintf(stderr, "usage: klq-walletdb-crash <datadir> <first record>\n");
        return 2;
    }
    mapOptions["-datadir"] = argv[1];
    SelectBaseParams(CBaseChainParams::REGTEST);
    const int nFirst = atoi(argv[2]);
    try {
        auto pdbLong = std::make_unique<CWalletDB>("wallet.dat", "cr+");
        for (int i = nFirst;; i++) {
            int nLast = i;
            bool fOk;
            if (i % 3 == 0) {
                CWalletDB db("wallet.dat");
                fOk = WriteCrashRecord(db, i);
            } else if (i % 10 == 7) {
                nLast = i + 2;
                fOk = pdbLong->BeginTransaction();
                for (int j = i; j <= nLast && fOk; j++)
                    fOk = WriteCrashRecord(*pdbLong, j);
                fOk = fOk && pdbLong->CommitTransaction();
            } else {
                fOk = WriteCrashRecord(*pdbLong, i);
            }
            if (!fOk) {
                fprintf(stderr, "write of record %d failed\n", i);
                return 1;
            }
            for (; i <= nLast; i++)
                printf("ok %d\n", i);
            i = nLast;
            fflush(stdout);
            if (i % 25 == 0) {
                pdbLong.reset();
                walletDbEnv.Flush(false);
                pdbLong = std::make_unique<CWalletDB>("wallet.dat", "r+");
            }
        }
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
