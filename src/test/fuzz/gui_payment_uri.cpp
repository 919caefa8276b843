// "klqcoin:" URIs from outside (the command line, a hand-over, a drop, the
// open-URI dialog): no crash, the same verdict with and without a recipient
// to fill, and a URI read into a recipient whose address is plain letters
// and digits formats back to a URI that reads as the same recipient.
#include "qt/guiutil.h"
#include "qt/sendcoinsrecipient.h"

#include <QString>

#include <cstdlib>

namespace
{
bool PlainAddress(const QString& address)
{
    for (const QChar c : address) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    SendCoinsRecipient recipient;
    const bool fRead = GUIUtil::parsePaymentUriText(text, &recipient);
    if (GUIUtil::parsePaymentUriText(text, nullptr) != fRead) std::abort();
    if (!fRead || !PlainAddress(recipient.address)) return 0;

    const QString uri = GUIUtil::formatPaymentUri(recipient);
    SendCoinsRecipient back;
    if (!GUIUtil::parsePaymentUriText(uri, &back)) std::abort();
    if (back.address != recipient.address || back.amount != recipient.amount || back.label != recipient.label ||
        back.message != recipient.message)
        std::abort();
    return 0;
}
