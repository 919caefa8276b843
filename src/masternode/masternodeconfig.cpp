// Reading "masternode.conf", and creating it with its example.
#include "masternode/masternodeconfig.h"

#include "util/logging.h"
#include "util/strformat.h"
#include "util/uiinterface.h"
#include "util/util.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

CMasternodeConfFile masternodeConfFile;

// The example's key is a placeholder of a key's length (51 characters) that
// no decoder takes: '0' and 'O' are not base58 digits.
const char* const MASTERNODE_CONF_DEFAULT_TEXT =
    "# Masternode config file\n"
    "# Format: alias IP:port masternodeprivkey collateral_output_txid collateral_output_index\n"
    "# Example: mn1 127.0.0.2:62311 PUT0YOUR0MASTERNODE0PRIVATE0KEY0HERE000000000000000 "
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef 0\n";

namespace {

// Creates the file with the example, readable and writable by its owner
// alone: it will hold private keys.
void CreateDefaultFile(const std::string& strPath)
{
    const int fd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return;
    FILE* file = fdopen(fd, "a");
    if (file == nullptr) {
        close(fd);
        return;
    }
    fputs(MASTERNODE_CONF_DEFAULT_TEXT, file);
    fclose(file);
}

} // namespace

CMasternodeConfEntry::CMasternodeConfEntry(std::string strAliasIn, std::string strIpIn, std::string strPrivKeyIn,
                                           std::string strTxHashIn, std::string strOutputIndexIn)
    : strAlias(std::move(strAliasIn)), strIp(std::move(strIpIn)), strPrivKey(std::move(strPrivKeyIn)),
      strTxHash(std::move(strTxHashIn)), strOutputIndex(std::move(strOutputIndexIn))
{
}

bool CMasternodeConfEntry::castOutputIndex(int& n) const
{
    try {
        n = std::stoi(strOutputIndex);
    } catch (const std::exception& e) {
        LogFormatted("%s: %s on getOutputIndex\n", "castOutputIndex", e.what());
        return false;
    }
    return true;
}

void CMasternodeConfFile::Add(std::string strAlias, std::string strIp, std::string strPrivKey, std::string strTxHash,
                              std::string strOutputIndex)
{
    vecEntries.emplace_back(std::move(strAlias), std::move(strIp), std::move(strPrivKey), std::move(strTxHash),
                            std::move(strOutputIndex));
}

int CMasternodeConfFile::GetCount() const
{
    int nCount = -1;
    for (const CMasternodeConfEntry& entry : vecEntries)
        if (!entry.strAlias.empty()) nCount++;
    return nCount;
}

bool CMasternodeConfFile::Read(std::string& strError)
{
    const std::string strPath = GetMasternodeConfigFilePath().string();
    std::ifstream streamConfig(strPath);
    if (!streamConfig.good()) {
        CreateDefaultFile(strPath);
        return true;
    }

    int nLine = 1;
    for (std::string strLine; std::getline(streamConfig, strLine); nLine++) {
        if (strLine.empty()) continue;

        std::istringstream issFirst(strLine);
        std::string strFirst;
        if (issFirst >> strFirst && strFirst[0] == '#') continue;

        std::istringstream iss(strLine);
        std::string strAlias, strIp, strPrivKey, strTxHash, strOutputIndex;
        if (!(iss >> strAlias >> strIp >> strPrivKey >> strTxHash >> strOutputIndex)) {
            // The line itself stays out of the text: it may hold a key in
            // any of its words, and the text ends up in a message box.
            strError = TranslateString("Could not parse masternode.conf") + "\n" +
                       FormatString(TranslateString("Line: %d"), nLine) + "\n" +
                       FormatString(TranslateString("File: %s"), strPath);
            return false;
        }
        Add(strAlias, strIp, strPrivKey, strTxHash, strOutputIndex);
    }
    return true;
}
