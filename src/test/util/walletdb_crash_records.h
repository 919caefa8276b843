// The records of the wallet-file crash test: record i's kind and contents
// follow from i alone, so the writer and the test that checks what survived
// agree on them without talking.
#ifndef KLQ_TEST_UTIL_WALLETDB_CRASH_RECORDS_H
#define KLQ_TEST_UTIL_WALLETDB_CRASH_RECORDS_H

#include "consensus/transaction.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <string>

inline std::string CrashAddress(int i)
{
    return "addr" + std::to_string(i);
}

// Values of 1 to 300 bytes, so records spill over pages at varied points.
inline std::string CrashValue(int i)
{
    return std::string(1 + (i * 37) % 300, static_cast<char>('a' + i % 26));
}

inline CWalletTx CrashTx(int i)
{
    CMutableTransaction mtx;
    mtx.nLockTime = static_cast<uint32_t>(i);
    const std::string strValue = CrashValue(i);
    const std::vector<unsigned char> vchScript(strValue.begin(), strValue.end());
    mtx.vout.push_back(CTxOut(i, CScript(vchScript.begin(), vchScript.end())));
    CWalletTx wtx(nullptr, CTransaction(mtx));
    wtx.nTimeReceived = static_cast<uint32_t>(i);
    return wtx;
}

// Kinds in turn: an address label, a wallet transaction, a pool entry and a
// destination value.
inline bool WriteCrashRecord(CWalletDB& db, int i)
{
    switch (i % 4) {
    case 0:
        return db.WriteName(CrashAddress(i), CrashValue(i));
    case 1: {
        const CWalletTx wtx = CrashTx(i);
        return db.WriteTx(wtx.GetHash(), wtx);
    }
    case 2: {
        CKeyPool keypool;
        keypool.nTime = i;
        return db.WritePool(i, keypool);
    }
    default:
        return db.WriteDestData(CrashAddress(i), "k", CrashValue(i));
    }
}

inline bool HasCrashRecord(CWalletDB& db, int i)
{
    switch (i % 4) {
    case 0: {
        std::string strValue;
        return db.Read(std::make_pair(std::string("name"), CrashAddress(i)), strValue) && strValue == CrashValue(i);
    }
    case 1: {
        const CWalletTx wtx = CrashTx(i);
        CWalletTx wtxRead;
        return db.Read(std::make_pair(std::string("tx"), wtx.GetHash()), wtxRead) &&
               wtxRead.GetHash() == wtx.GetHash() && wtxRead.nTimeReceived == wtx.nTimeReceived;
    }
    case 2: {
        CKeyPool keypool;
        return db.ReadPool(i, keypool) && keypool.nTime == i;
    }
    default: {
        std::string strValue;
        return db.Read(std::make_pair(std::string("destdata"), std::make_pair(CrashAddress(i), std::string("k"))),
                       strValue) &&
               strValue == CrashValue(i);
    }
    }
}

#endif // KLQ_TEST_UTIL_WALLETDB_CRASH_RECORDS_H
