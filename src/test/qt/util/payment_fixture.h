// Helpers of the payment server's tests: key-hash scripts and their
// addresses per network, serialized payment requests (padded to an exact
// size when asked), and a catcher of the server's signals.
#ifndef KLQ_TEST_QT_UTIL_PAYMENT_FIXTURE_H
#define KLQ_TEST_QT_UTIL_PAYMENT_FIXTURE_H

#include "qt/paymentserver.h"
#include "qt/sendcoinsrecipient.h"
#include "test/qt/util/shown_text.h"

#include "consensus/chainparams.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/uiinterface.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <string>
#include <utility>
#include <vector>

// The pay-to-key-hash script of the key id made of twenty bytes n.
inline CScript KeyHashScript(unsigned char n)
{
    return ScriptForDestination(CKeyID(uint160(std::vector<unsigned char>(20, n))));
}

// The address of that script under a network's parameters (the regression
// test network shares the test network's prefixes).
inline QString AddressOn(CBaseChainParams::Network network, unsigned char n)
{
    CTxDestination dest;
    DestinationFromScript(KeyHashScript(n), dest);
    const CChainParams& params = Params(network);
    const std::vector<unsigned char>& prefix = params.Base58Prefix(CChainParams::PUBKEY_ADDRESS);
    std::vector<unsigned char> data(prefix);
    const CKeyID& id = std::get<CKeyID>(dest);
    data.insert(data.end(), id.begin(), id.end());
    return QString::fromStdString(EncodeBase58WithChecksum(data));
}

struct RequestSpec {
    std::string network = "regtest"; // empty: the field is left out
    std::vector<std::pair<CScript, uint64_t>> outputs;
    std::string memo;
    int64_t expires = -1; // -1: none
    uint64_t time = 1600000000;
    std::string paymentUrl;
};

inline QByteArray SerializedRequest(const RequestSpec& spec, const std::string& memo)
{
    payments::PaymentDetails details;
    if (!spec.network.empty()) details.set_network(spec.network);
    for (const auto& out : spec.outputs) {
        payments::Output* o = details.add_outputs();
        o->set_script(std::string(out.first.begin(), out.first.end()));
        o->set_amount(out.second);
    }
    details.set_time(spec.time);
    if (spec.expires >= 0) details.set_expires(static_cast<uint64_t>(spec.expires));
    if (!memo.empty()) details.set_memo(memo);
    if (!spec.paymentUrl.empty()) details.set_payment_url(spec.paymentUrl);
    payments::PaymentRequest request;
    request.set_pki_type("none");
    request.set_serialized_payment_details(details.SerializeAsString());
    const std::string bytes = request.SerializeAsString();
    return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

// The request; with nSize > 0 its memo is lengthened until the request has
// exactly nSize bytes (empty when that cannot be reached).
inline QByteArray SerializedRequest(const RequestSpec& spec, int nSize = 0)
{
    if (nSize <= 0) return SerializedRequest(spec, spec.memo);
    int nExtra = 0;
    for (int i = 0; i < 20 && nExtra >= 0; i++) {
        const QByteArray data = SerializedRequest(spec, spec.memo + std::string(nExtra, 'x'));
        if (data.size() == nSize) return data;
        nExtra += nSize - data.size();
    }
    return QByteArray();
}

inline PaymentRequestPlus ParsedRequest(const RequestSpec& spec)
{
    PaymentRequestPlus request;
    request.parse(SerializedRequest(spec));
    return request;
}

// What a payment server emitted, in order. The main window shows a message
// of a modal style in a box, which takes markup as rich text, and any other
// as a notification of plain text; shown is what the user reads.
struct ServerCatch {
    struct Message {
        QString title, text;
        unsigned int style;
        QString shown;
    };
    QList<SendCoinsRecipient> recipients;
    QList<Message> messages;
    QList<QString> acks;

    explicit ServerCatch(PaymentServer& server)
    {
        QObject::connect(&server, &PaymentServer::receivedPaymentRequest, &server,
                         [this](const SendCoinsRecipient& r) { recipients.append(r); });
        QObject::connect(&server, &PaymentServer::message, &server,
                         [this](const QString& title, const QString& text, unsigned int style) {
                             const bool fBox = style & CUIInterface::MB_MODAL;
                             messages.append({title, text, style, ShownText(text, fBox ? Qt::AutoText : Qt::PlainText)});
                         });
        QObject::connect(&server, &PaymentServer::receivedPaymentACK, &server,
                         [this](const QString& memo) { acks.append(memo); });
    }
    QStringList addresses() const
    {
        QStringList list;
        for (const SendCoinsRecipient& r : recipients)
            list.append(r.address);
        return list;
    }
    QString texts() const
    {
        QStringList list;
        for (const Message& m : messages)
            list.append(m.shown);
        return list.join(QStringLiteral(" | "));
    }
};

#endif // KLQ_TEST_QT_UTIL_PAYMENT_FIXTURE_H
