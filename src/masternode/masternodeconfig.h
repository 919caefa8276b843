// "masternode.conf": the masternodes whose collateral this wallet holds, one
// line each (alias, address and port, masternode key, collateral txid and
// output index), read once at program start.
#ifndef KLQ_MASTERNODE_MASTERNODECONFIG_H
#define KLQ_MASTERNODE_MASTERNODECONFIG_H

#include <string>
#include <vector>

class CMasternodeConfEntry
{
public:
    std::string strAlias;
    std::string strIp;
    std::string strPrivKey;
    std::string strTxHash;
    std::string strOutputIndex;

    CMasternodeConfEntry(std::string strAliasIn, std::string strIpIn, std::string strPrivKeyIn,
                         std::string strTxHashIn, std::string strOutputIndexIn);

    // The output index as the standard text-to-int conversion reads it
    // ("7x" is 7); false, logged, and n untouched when it does not convert.
    bool castOutputIndex(int& n) const;
};

class CMasternodeConfFile
{
public:
    std::vector<CMasternodeConfEntry> vecEntries;

    // Reads the file named by "-mnconf"; a missing file is created (readable
    // by its owner alone) with a commented example. False, with the line
    // number and the file's path (never the line, which may hold a key) in
    // strError, at the first line that does not parse; entries read before
    // it stay.
    bool Read(std::string& strError);
    void Add(std::string strAlias, std::string strIp, std::string strPrivKey, std::string strTxHash,
             std::string strOutputIndex);
    // Entries with a non-empty alias, minus one (-1 for none).
    int GetCount() const;
};

extern CMasternodeConfFile masternodeConfFile;

// What a new "masternode.conf" holds; its example key is not a key.
extern const char* const MASTERNODE_CONF_DEFAULT_TEXT;

#endif // KLQ_MASTERNODE_MASTERNODECONFIG_H
