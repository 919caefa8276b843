// The bytes a second instance sends the running one for an item: the string
// as a Qt 4.0 data stream (its byte count, big-endian, then its UTF-16 code
// units), written here with QDataStream itself rather than by the payment
// server, so that tests of the server's reader check it against the format.
#ifndef KLQ_TEST_QT_UTIL_HANDOVER_BLOCK_H
#define KLQ_TEST_QT_UTIL_HANDOVER_BLOCK_H

#include <QByteArray>
#include <QDataStream>
#include <QString>

inline QByteArray HandOverBlock(const QString& s)
{
    QByteArray block;
    QDataStream out(&block, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << s;
    return block;
}

#endif // KLQ_TEST_QT_UTIL_HANDOVER_BLOCK_H
