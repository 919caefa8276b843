// The user-interface signal object: everything the node shows or asks goes
// through uiSignals, and whichever front end runs the node connects to it.
#ifndef KLQ_UIINTERFACE_H
#define KLQ_UIINTERFACE_H

#include <boost/signals2/last_value.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <string>

class CWallet;
class uint256;

// What happened to an item that a change signal names.
enum ChangeType {
    CT_NEW,
    CT_UPDATED,
    CT_DELETED,
};

class CUIInterface
{
public:
    // Style bits of ShowMessageBox. The button bits are the GUI toolkit's own
    // message-box button codes, so a GUI passes (style & MB_BTN_MASK) on.
    enum MessageBoxStyle : uint32_t {
        MB_ICON_INFORMATION = 0,
        MB_ICON_WARNING = 0x1u,
        MB_ICON_ERROR = 0x2u,

        MB_BTN_OK = 0x400u,
        MB_BTN_ABORT = 0x40000u,
        MB_BTN_MASK = 0x7fd4400u,

        // Wait for the user's answer; without it a GUI shows a passing notice.
        MB_MODAL = 0x10000000u,
        // With MB_MODAL: a box, but the caller does not wait for it (it may
        // hold cs_main, which the GUI thread may be waiting for); a GUI keeps
        // it up until the user closes it, past the node's shutdown too.
        MB_NOWAIT = 0x20000000u,
        // The text is sensitive and never goes to the log.
        MB_SECURE = 0x40000000u,

        MB_INFORMATION = MB_ICON_INFORMATION,
        MB_WARNING = MB_ICON_WARNING | MB_BTN_OK | MB_MODAL,
        MB_ERROR = MB_ICON_ERROR | MB_BTN_OK | MB_MODAL,
    };

    // The answer of the handler connected last; true only when the user
    // confirmed. Firing it with no handler throws boost::signals2::no_slots_error.
    boost::signals2::signal<bool(const std::string& message, const std::string& caption, unsigned int style),
                            boost::signals2::last_value<bool>>
        ShowMessageBox;

    boost::signals2::signal<void(const std::string& message)> InitProgressMessage;

    // The answer of the handler connected last; none without handlers.
    boost::signals2::signal<std::string(const char* psz)> TranslateText;

    boost::signals2::signal<void(int nConnections)> ConnectionCountChanged;

    boost::signals2::signal<void(const uint256& hash, ChangeType status)> AlertChanged;

    boost::signals2::signal<void(CWallet* wallet)> WalletLoaded;

    // Percent 0-100; an empty title with 100 ends the report.
    boost::signals2::signal<void(const std::string& title, int nProgress)> ReportProgress;

    boost::signals2::signal<void(const uint256& hashNewTip)> NotifyNewBlockTip;
};

extern CUIInterface uiSignals;

// The text as the front end translates it; the text itself while no
// translation handler is connected.
std::string TranslateString(const char* psz);

#endif // KLQ_UIINTERFACE_H
