// The process-wide user-interface signal object and text translation.
#include "uiinterface.h"

CUIInterface uiSignals;

std::string TranslateString(const char* psz)
{
    boost::optional<std::string> rv = uiSignals.TranslateText(psz);
    return rv ? *rv : std::string(psz);
}
