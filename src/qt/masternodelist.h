// The page of the user's own masternodes: one row per "masternode.conf"
// line with what the node's masternode list knows of it, refreshed once a
// minute or on demand, and the actions that announce one, all or the
// missing masternodes.
#ifndef KLQ_QT_MASTERNODELIST_H
#define KLQ_QT_MASTERNODELIST_H

#include "util/sync.h"

#include <QMenu>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class ClientModel;
class WalletModel;

namespace Ui
{
class MasternodeList;
}

// What a row shows of a masternode list entry, copied out while the
// manager's lock is held: the entry itself may be changed or removed by the
// network threads as soon as the lock is released.
struct MasternodeRowInfo {
    std::string strAddress;
    int nProtocol = -1;
    std::string strStatus;
    int64_t nActiveSeconds = 0;
    int64_t nLastSeen = 0;
    std::string strPubkeyAddress;
};

class MasternodeList : public QWidget
{
    Q_OBJECT

public:
    explicit MasternodeList(QWidget* parent = nullptr);
    ~MasternodeList() override;

    void setClientModel(ClientModel* clientModel);
    void setWalletModel(WalletModel* walletModel);

    // The start actions, run after confirmation and unlock. strCommand is
    // "start-all" or "start-missing".
    void startByAlias(const std::string& strAlias);
    void startConfiguredNodes(const std::string& strCommand);

    // The time in seconds of the last refresh of the rows, for the whole
    // process; 0 before the first.
    static int64_t nTimeMyListRefreshed;

public Q_SLOTS:
    void updateMyMasternodeInfo(const QString& strAlias, const QString& strAddr, const MasternodeRowInfo* info);
    void updateMyNodeList(bool fForce = false);

private Q_SLOTS:
    void showContextMenu(const QPoint& point);
    void on_startButton_clicked();
    void on_startAllButton_clicked();
    void on_startMissingButton_clicked();
    void on_tableWidgetMyMasternodes_itemSelectionChanged();
    void on_UpdateButton_clicked();

private:
    // Asks for the start of strCommand and runs it in an unlock that ends
    // with the wallet as it was found.
    void confirmAndStartConfigured(const QString& title, const QString& text, const std::string& strCommand);
    void showResult(const QString& text, Qt::TextFormat format);

    std::unique_ptr<Ui::MasternodeList> ui;
    QMenu* contextMenu = nullptr;
    QTimer* timer = nullptr;
    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;
    CLockableSection cs_myNodesTable;
};

#endif // KLQ_QT_MASTERNODELIST_H
