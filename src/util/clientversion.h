// The client's name, build and version texts, and the user-agent form sent
// to peers.
#ifndef KLQ_CLIENTVERSION_H
#define KLQ_CLIENTVERSION_H

#include <string>
#include <vector>

// major * 1,000,000 + minor * 10,000 + revision * 100 + build.
static const int CLIENT_VERSION_NUMBER = 3000000;

extern const std::string strClientName;  // "KLQCOIN"
extern const std::string strClientBuild; // "v3.0.0.0"
extern const std::string strClientDate;  // the compiler's date and time of this build

// The years of the copyright lines of the splash screen and the licence text.
static const char* const COPYRIGHT_YEARS = "2018-2019";

// The full version text ("v3.0.0.0").
std::string GetFullVersionString();

// "/name:major.minor.revision[.build][(comment; comment)]/".
std::string FormatUserAgent(const std::string& name, int nClientVersion, const std::vector<std::string>& comments);

#endif // KLQ_CLIENTVERSION_H
