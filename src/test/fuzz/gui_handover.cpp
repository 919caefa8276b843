// The hand-over message of a second instance as the payment server reads it
// from its local socket: no crash; a complete message is exactly one string
// in the form a sender writes (writing the string read gives the message's
// bytes back) and is no longer than the limit; every shorter piece of it is
// incomplete, an incomplete one is completed by exactly the bytes its header
// still asks for, and a refused header stays refused whatever follows. Any
// string within the limit, as a sender writes it, reads back the same.
#include "qt/paymentserver.h"
#include "test/fuzz/gui_quiet.h"
#include "test/qt/util/handover_block.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceQtMessages();
    using R = PaymentServer::HandOverRead;
    const auto Read = &PaymentServer::decodeHandOver;
    const QByteArray received(reinterpret_cast<const char*>(data), static_cast<int>(size));

    QString item;
    const R read = Read(received, item);
    QString other;
    if (read == R::Complete) {
        const QByteArray message = HandOverBlock(item);
        if (static_cast<quint32>(item.size()) * 2 > PaymentServer::HANDOVER_MAX_BYTES) std::abort();
        if (message.size() > received.size() || received.left(message.size()) != message) std::abort();
        for (const int n : {0, 3, 4, message.size() / 2, message.size() - 1}) {
            if (n >= 0 && n < message.size() && Read(received.left(n), other) != R::Incomplete) std::abort();
        }
    } else if (read == R::Refused) {
        if (size < 4 || Read(received.left(4), other) != R::Refused) std::abort();
    } else if (size >= 4) {
        // The bytes the accepted header still asks for complete the
        // message, and not one fewer.
        const qint64 nMissing = 4 + static_cast<qint64>(qFromBigEndian<quint32>(data)) - static_cast<qint64>(size);
        if (nMissing <= 0 || nMissing > PaymentServer::HANDOVER_MAX_BYTES) std::abort();
        if (Read(received + QByteArray(static_cast<int>(nMissing), '\0'), other) != R::Complete) std::abort();
        if (Read(received + QByteArray(static_cast<int>(nMissing - 1), '\0'), other) != R::Incomplete) std::abort();
    }

    // The input as a string of UTF-16 code units, as a sender writes it (an
    // empty one, never a null one, as arguments are).
    const size_t nUnits = std::min<size_t>(size / 2, PaymentServer::HANDOVER_MAX_BYTES / 2);
    QString sent = QStringLiteral("");
    sent.resize(static_cast<int>(nUnits));
    if (nUnits) std::memcpy(sent.data(), data, nUnits * 2);
    QString back;
    if (Read(HandOverBlock(sent), back) != R::Complete || back != sent) std::abort();
    return 0;
}
