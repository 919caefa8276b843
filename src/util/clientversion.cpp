// Client version texts and the user agent.
#include "util/clientversion.h"

#include "util/strformat.h"

// Holds the client's fixed texts and builds the user agent from a packed version number.
// FormatUserAgent wraps the name, the dotted version and the optional comments in slashes.
const std::string strClientName("KLQCOIN");
const std::string strClientBuild("v3.0.0.0");
const std::string strClientDate(__DATE__ ", " __TIME__);

std::string GetFullVersionString()
{
    return strClientBuild;
}

static std::string FormatVersion(int nVersion)
{
    // Each field below the major takes two decimal digits: 3000000 prints as 3.0.0, and 3000001 as
    // 3.0.0.1.
    const int nMajor = nVersion / 1000000;
    const int nMinor = (nVersion / 10000) % 100;
    const int nRevision = (nVersion / 100) % 100;
    const int nBuild = nVersion % 100;
    if (nBuild == 0) return FormatString("%d.%d.%d", nMajor, nMinor, nRevision);
    return FormatString("%d.%d.%d.%d", nMajor, nMinor, nRevision, nBuild);
}

std::string FormatUserAgent(const std::string& name, int nClientVersion, const std::vector<std::string>& comments)
{
    std::string str = "/" + name + ":" + FormatVersion(nClientVersion);
    if (!comments.empty()) {
        // The first comment goes in without a separator, so none dangles.
        str += "(" + comments.front();
        for (size_t i = 1; i < comments.size(); ++i)
            str += "; " + comments[i];
        str += ")";
    }
    return str + "/";
}
