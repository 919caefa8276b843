// The process-wide user-interface signal object and text translation; in the
// utility layer, since the transaction tool translates its help through it too.
#include "util/uiinterface.h"

CUIInterface uiSignals;

std::string TranslateString(const char* psz)
{
    boost::optional<std::string> rv = uiSignals.TranslateText(psz);
    return rv ? *rv : std::string(psz);
}
