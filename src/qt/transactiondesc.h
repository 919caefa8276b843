// The long description of one history row as an HTML document: status,
// date, origin and destinations, the amounts that concern the wallet, the
// notes, the id and, with -debug, a dump of the transaction and its inputs.
#ifndef KLQ_QT_TRANSACTIONDESC_H
#define KLQ_QT_TRANSACTIONDESC_H

#include <QObject>
#include <QString>

class CWallet;
class CWalletTx;
class TxHistoryRecord;

class TransactionDesc : public QObject
{
    Q_OBJECT

public:
    // Takes cs_main and then the wallet's lock (callers may hold them). A
    // value outside the money range throws std::runtime_error; no partial
    // document is returned then.
    static QString buildHtml(CWallet* wallet, const CWalletTx& wtx, const TxHistoryRecord* rec, int unit);

private:
    TransactionDesc() {}
    // The status line's text; both locks held.
    static QString formatStatus(const CWalletTx& wtx);
    // A debit line per input and a credit line per output of the wallet's.
    static QString ownedLines(const CWallet* wallet, const CWalletTx& wtx, int unit);
};

#endif // KLQ_QT_TRANSACTIONDESC_H
