// Console handlers of the user-interface signals.
#include "node/noui.h"

#include "util/logging.h"
#include "util/uiinterface.h"

#include <cstdio>

bool ConsoleMessageBox(const std::string& message, const std::string& caption, unsigned int style)
{
    // Has to be read before the next statement clears the bit; it decides about the log line
    // further down.
    const bool fSecure = style & CUIInterface::MB_SECURE;
    // Nothing here waits for an answer.
    style &= ~(CUIInterface::MB_SECURE | CUIInterface::MB_NOWAIT);

    std::string strCaption;
    // Compares the whole remaining value, which is why the two flags had to be cleared first. A
    // style with any other extra bit matches no case and is shown under the caller's caption, as
    // is an unknown style.
    switch (style) {
    case CUIInterface::MB_ERROR:
        strCaption = TranslateString("Error");
        break;
    case CUIInterface::MB_WARNING:
        strCaption = TranslateString("Warning");
        break;
    case CUIInterface::MB_INFORMATION:
        strCaption = TranslateString("Information");
        break;
    default:
        strCaption = caption;
    }

    if (!fSecure)
        LogFormatted("%s: %s\n", strCaption, message);
    std::fprintf(stderr, "%s: %s\n", strCaption.c_str(), message.c_str());
    return false;
}

void ConsoleInitMessage(const std::string& message)
{
    LogFormatted("init message: %s\n", message);
}

void ConnectConsoleUi()
{
    uiSignals.ShowMessageBox.connect(ConsoleMessageBox);
    uiSignals.InitProgressMessage.connect(ConsoleInitMessage);
}
