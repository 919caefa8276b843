// The history of the payment requests made on the receive page. Every
// request is kept in the wallet as destination data of its address under
// "rr<id>", so the history survives a restart; the model loads them all when
// it is made, stores new ones as row 0 and erases the rows it removes.
#ifndef KLQ_QT_RECENTREQUESTSTABLEMODEL_H
#define KLQ_QT_RECENTREQUESTSTABLEMODEL_H

#include "qt/sendcoinsrecipient.h"
#include "util/serialize.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <string>

class CWallet;
class WalletModel;

// One request as the wallet keeps it. The recipient's coin type and instant
// flag are not part of the stored form.
class ReceiveRequestEntry
{
public:
    ReceiveRequestEntry() : nVersion(ReceiveRequestEntry::CURRENT_VERSION), id(0) {}

    static const int CURRENT_VERSION = 1;
    int nVersion;
    int64_t id;
    QDateTime date;
    SendCoinsRecipient recipient;

    // Entry version, id, date (uint32 seconds), then the recipient's version,
    // address, label, amount, message, payment request bytes and merchant;
    // nothing follows, there is no checksum.
    template <typename Stream>
    void Serialize(Stream& s, int, int) const
    {
        std::string strPaymentRequest;
        if (recipient.paymentRequest.isInitialized()) recipient.paymentRequest.serialize(&strPaymentRequest);
        s << int32_t(nVersion) << id << uint32_t(date.toSecsSinceEpoch()) << int32_t(recipient.nVersion)
          << recipient.address.toStdString() << recipient.label.toStdString() << int64_t(recipient.amount)
          << recipient.message.toStdString() << strPaymentRequest << recipient.merchant.toStdString();
    }
    // Throws the stream failures of a record that ends early or whose length
    // prefixes are not canonical or too large.
    template <typename Stream>
    void Unserialize(Stream& s, int, int)
    {
        int32_t nEntryVersion, nRecipientVersion;
        uint32_t nDate;
        int64_t nAmount;
        std::string strAddress, strLabel, strMessage, strPaymentRequest, strMerchant;
        s >> nEntryVersion >> id >> nDate >> nRecipientVersion >> strAddress >> strLabel >> nAmount >> strMessage >>
            strPaymentRequest >> strMerchant;
        nVersion = nEntryVersion;
        date = QDateTime::fromSecsSinceEpoch(nDate);
        recipient = SendCoinsRecipient(QString::fromStdString(strAddress), QString::fromStdString(strLabel), nAmount,
                                       QString::fromStdString(strMessage));
        recipient.nVersion = nRecipientVersion;
        recipient.merchant = QString::fromStdString(strMerchant);
        // A payment request that does not parse is warned about by the
        // parser; the entry is kept all the same.
        if (!strPaymentRequest.empty())
            recipient.paymentRequest.parse(QByteArray(strPaymentRequest.data(), int(strPaymentRequest.size())));
    }
};

// The less-than of the history's sort: one column, either order.
class ReceiveRequestComparator
{
public:
    ReceiveRequestComparator(int columnIn, Qt::SortOrder orderIn) : column(columnIn), order(orderIn) {}
    bool operator()(const ReceiveRequestEntry& left, const ReceiveRequestEntry& right) const;

private:
    int column;
    Qt::SortOrder order;
};

class RecentRequestsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The wallet argument is not used: the wallet model reads and writes the
    // stored requests. Loading skips, with a warning, every stored record
    // that does not read.
    RecentRequestsTableModel(CWallet* wallet, WalletModel* parent, QObject* owner = nullptr);
    ~RecentRequestsTableModel() override;

    enum Column {
        Date = 0,
        Label = 1,
        Message = 2,
        Amount = 3,
        NUMBER_OF_COLUMNS,
    };

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Erases the rows' stored records one after the other. When an erase
    // fails the rows already erased leave the table too, so that none shows
    // a request that is gone from the wallet, and the result is false.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const ReceiveRequestEntry& entryAt(int row) const { return list[row]; }
    // Makes a request with the next id and stores it; only a stored one
    // becomes row 0. The id is used up either way.
    void storeNewRequest(const SendCoinsRecipient& recipient);
    // Reads one stored record and adds it; false (with a warning) for a
    // record that does not read, true for one with id 0, which is skipped.
    bool loadStoredRequest(const std::string& storedRequest);
    void prependEntry(const ReceiveRequestEntry& entry);
    int64_t lastRequestId() const { return nLastRequestId; }

public Q_SLOTS:
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void updateDisplayUnit();

private:
    WalletModel* walletModel;
    QStringList columns;
    QList<ReceiveRequestEntry> list;
    int64_t nLastRequestId;

    int displayUnit() const;
    // "Amount", with the display unit in brackets when there is a settings
    // model.
    QString amountTitle() const;
    void refreshAmountTitle();
};

#endif // KLQ_QT_RECENTREQUESTSTABLEMODEL_H
