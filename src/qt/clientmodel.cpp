#include "qt/clientmodel.h"

#include "qt/optionsmodel.h"
#include "qt/peertablemodel.h"
#include "util/utiltime.h"

#include <QTimer>

const int64_t programStartTime = GetTime();

ClientModel::ClientModel(OptionsModel* optionsModel, QObject* parent)
    : QObject(parent), options(optionsModel), peerTable(new PeerTableModel(this)), blockTimer(new QTimer(this)),
      masternodeTimer(new QTimer(this))
{
}

ClientModel::~ClientModel() { disconnectNodeSignals(); }

OptionsModel* ClientModel::optionsModel() { return options; }
PeerTableModel* ClientModel::peerTableModel() { return peerTable; }
int ClientModel::numConnections(unsigned int) const { return 0; }
int ClientModel::numBlocks() const { return -1; }
int ClientModel::numBlocksAtStartup() { return blockCountAtStartup; }
quint64 ClientModel::totalBytesReceived() const { return 0; }
quint64 ClientModel::totalBytesSent() const { return 0; }
double ClientModel::verificationProgress() const { return 0; }
QDateTime ClientModel::lastBlockDate() const { return QDateTime(); }
bool ClientModel::isInitialBlockDownload() const { return true; }
BlockSourceKind ClientModel::blockSource() const { return SourceNone; }
QString ClientModel::statusBarWarnings() const { return QString(); }
QString ClientModel::masternodeCountString() const { return QString(); }
QString ClientModel::formatFullVersion() const { return QString(); }
QString ClientModel::formatBuildDate() const { return QString(); }
bool ClientModel::isReleaseVersion() const { return true; }
QString ClientModel::clientName() const { return QString(); }
QString ClientModel::formatStartupTime() const { return QString(); }
void ClientModel::updateTimer() {}
void ClientModel::updateMnTimer() {}
void ClientModel::updateNumConnections(int n) { Q_EMIT numConnectionsChanged(n); }
void ClientModel::updateAlert(const QString&, int) {}
void ClientModel::connectNodeSignals() {}
void ClientModel::disconnectNodeSignals() {}
