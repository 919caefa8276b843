/*
 * Drives the debug window: a console that runs commands, figures about the node, a traffic graph,
 * the peer list with its detail pane, and the repair restarts. A command line goes by signal to an
 * executor in a thread of its own, and the reply comes back by signal to be appended to the
 * output. Node figures arrive through the attached client model, and the first values are read
 * only where a lock can be had without waiting. The peer pane follows a node id rather than a row,
 * because rows move as the table refreshes. A repair only builds an argument list and hands it out
 * by signal.
 */
#include "qt/rpcconsole.h"

#include "chain/main.h"
#include "consensus/chainparams.h"
#include "masternode/masternodeman.h"
#include "net/net.h"
#include "qt/clientmodel.h"
#include "qt/guiutil.h"
#include "qt/peertablemodel.h"
#include "qt/rpcexecutor.h"
#include "qt/trafficgraphwidget.h"
#include "rpc/rpcserver.h"
#include "util/sync.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <ui_rpcconsole.h>

#include <db_cxx.h>
#include <openssl/crypto.h>

#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>
#include <QThread>
#include <QTime>
#include <QUrl>

namespace
{
// The constructor loads the geometry under this key and the destructor stores it there, so both
// must use the same one.
const char* const WINDOW_KEY = "nRPCConsoleWindow";

// The options of a repair restart; none of them survives into the next one.
const QStringList REPAIR_OPTIONS = {"-salvagewallet", "-rescan", "-zapwallettxes=1", "-zapwallettxes=2",
                                    "-upgradewallet", "-reindex", "-resync"};

// Ties an image name to the icon drawn for it. The name doubles as the CSS class of the entry and
// must equal what CategoryClass() returns, or the image of an entry would not be found.
struct CategoryLook {
    const char* pszClass;
    const char* pszIcon;
};

const CategoryLook CATEGORY_LOOKS[] = {
    {"cmd-request", ":/icons/tx_input"},
    {"cmd-reply", ":/icons/tx_output"},
    {"cmd-error", ":/icons/tx_output"},
    {"misc", ":/icons/tx_inout"},
};

// The text escaped as GUIUtil::escapeHtml does in multi-line mode, except
// that the last space of each run between two words stays an ordinary one:
// the line may wrap there instead of inside a word or a number, and no
// space is lost, since spaces after a non-breaking one do not collapse.
QString WrappingHtml(const QString& text)
{
    QString html;
    const QStringList lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QString& line = lines[n];
        // nCopied is the start of the part of the line not yet written out. Leading spaces come
        // before any word and trailing ones have nothing after them, so both kinds go through
        // escapeHtml with the text around them.
        int nCopied = 0;
        bool fWordSeen = false;
        for (int i = 0; i < line.size(); ++i) {
            if (line[i] != ' ') {
                fWordSeen = true;
            } else if (fWordSeen && i + 1 < line.size() && line[i + 1] != ' ') {
                // For "a", two spaces and "b" the first space is followed by another and is passed
                // over. At the second one "a" and the first space are escaped together, the second
                // is added as it is, and nCopied moves to 3, the place of "b".
                html += GUIUtil::escapeHtml(line.mid(nCopied, i - nCopied)) + ' ';
                nCopied = i + 1;
            }
        }
        html += GUIUtil::escapeHtml(line.mid(nCopied));
        if (n + 1 < lines.size()) html += "<br>\n";
    }
    return html;
}

QString CategoryClass(int category)
{
    switch (category) {
    case CategoryRequest: return "cmd-request";
    case CategoryReply: return "cmd-reply";
    case CategoryError: return "cmd-error";
    default: return "misc";
    }
}

const char* const CONSOLE_STYLE =
    "table { }"
    "td.time { color: #808080; padding-top: 3px; } "
    "td.message { font-family: Courier, Courier New, Lucida Console, monospace; font-size: 12px; } "
    "td.cmd-request { color: #006060; } "
    "td.cmd-error { color: red; } "
    "b { color: #006060; } ";

// A function and not a constant, so that the text is translated when it is asked for and not while
// the program's statics are set up.
QString PeerPrompt() { return RPCConsole::tr("Select a peer to view detailed information."); }

// The executor threads of windows already gone: each is deleted once it has
// ended (after the command it was running, if any), and the program waits
// at its end for those that are left, so that none runs on into the
// program's teardown. Used in the GUI thread only.
QList<QPointer<QThread>>& EndingExecutors()
{
    static QList<QPointer<QThread>> threads;
    return threads;
}

// An entry is null when its thread object was already deleted in the event loop. The others are
// waited for first, since a QThread must not be destroyed while it runs.
void WaitForEndingExecutors()
{
    for (const QPointer<QThread>& thread : EndingExecutors()) {
        if (!thread) continue;
        thread->wait();
        delete thread.data();
    }
    EndingExecutors().clear();
}
} // namespace

// The executor is started before the user can enter a line. clear() comes last and fills the
// output with the icons, the style and the welcome text.
RPCConsole::RPCConsole(QWidget* parent) : QDialog(parent), form(new Ui::RPCConsole)
{
    form->setupUi(this);
    setStyleSheet(GUIUtil::readStyleSheet());
    GUIUtil::loadWindowGeometry(WINDOW_KEY, size(), this);
    form->openDebugLogfileButton->setIcon(GUIUtil::redButtonIcon(":/icons/export"));
    form->lineEdit->installEventFilter(this);
    form->messagesWidget->installEventFilter(this);

    connect(form->clearButton, &QPushButton::clicked, this, &RPCConsole::clear);
    connect(form->btnClearTrafficGraph, &QPushButton::clicked, form->trafficGraph, &TrafficGraphWidget::clear);
    connect(form->btn_salvagewallet, &QPushButton::clicked, this, &RPCConsole::walletSalvage);
    connect(form->btn_rescan, &QPushButton::clicked, this, &RPCConsole::walletRescan);
    connect(form->btn_zapwallettxes1, &QPushButton::clicked, this, &RPCConsole::walletZaptxes1);
    connect(form->btn_zapwallettxes2, &QPushButton::clicked, this, &RPCConsole::walletZaptxes2);
    connect(form->btn_upgradewallet, &QPushButton::clicked, this, &RPCConsole::walletUpgrade);
    connect(form->btn_reindex, &QPushButton::clicked, this, &RPCConsole::walletReindex);
    connect(form->btn_resync, &QPushButton::clicked, this, &RPCConsole::walletResync);

    form->openSSLVersion->setText(OpenSSL_version(OPENSSL_VERSION));
    form->berkeleyDBVersion->setText(DbEnv::version(nullptr, nullptr, nullptr));
    form->wallet_path->setText(QString::fromStdString(GetDataDirectory().string()) + QDir::separator() +
                               QString::fromStdString(GetOptionString("-wallet", "wallet.dat")));

    launchExecutor();
    applyTrafficGraphRange(30);
    form->peerHeading->setText(PeerPrompt());
    clear();
}

RPCConsole::~RPCConsole()
{
    GUIUtil::storeWindowGeometry(WINDOW_KEY, this);
    // Emitted while the window is still whole. The thread object lives in the GUI thread, so the
    // connected code runs at once, inside this call, and has listed the thread before the window
    // is gone.
    Q_EMIT stopExecutor();
    delete form;
}

void RPCConsole::launchExecutor()
{
    // The executor runs in its own thread so that a slow command never blocks
    // the window; the window does not wait for the thread when it goes, and
    // the reply of a command still running then is dropped with the
    // receiver.
    static const bool fWaitAtEnd = (qAddPostRoutine(WaitForEndingExecutors), true);
    // The static above registers the wait once for the whole program, however many windows are
    // made; its value is not needed.
    Q_UNUSED(fWaitAtEnd);
    // Made without a parent, as the thread may outlive the window while it finishes a command.
    QThread* thread = new QThread;
    RPCExecutor* executor = new RPCExecutor();
    // Moved before the connections are used: requests are then queued to the executor's thread and
    // run there one after the other, in the order they were entered.
    executor->moveToThread(thread);
    // The window is the context of this connection, so the reply is handled in the GUI thread,
    // where widgets may be touched, and the connection ends with the window.
    connect(executor, &RPCExecutor::reply, this, [this](int category, const QString& text) { message(category, text); });
    connect(this, &RPCConsole::cmdRequest, executor, &RPCExecutor::request);
    // On stop the thread's loop ends after the command it runs, if any; the
    // executor is deleted in the thread as it finishes (a deletion queued
    // beside the quit was left undone when the loop ended first), the
    // thread object then in the GUI thread or by the wait at the program's
    // end.
    connect(this, &RPCConsole::stopExecutor, thread, [thread] {
        // Threads deleted since the last stop have left null pointers behind; they are dropped
        // here so that the list does not grow with each window closed.
        EndingExecutors().removeAll(nullptr);
        EndingExecutors().append(thread);
        thread->quit();
    });
    connect(thread, &QThread::finished, executor, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void RPCConsole::attachClientModel(ClientModel* model)
{
    // Set before the first values are read, because setNumConnections() returns at once without a
    // model. Null detaches the traffic graph and leaves the rest of the window as it stands.
    attachedModel = model;
    form->trafficGraph->setClientModel(model);
    if (!model) return;

    // A node thread may hold cs_main or cs_vNodes while it waits for the user
    // to answer one of its messages: the first values are read only when
    // their lock is free, otherwise the model's next report brings them. The
    // getters take the locks again without waiting, as they are recursive.
    {
        TRY_LOCK(cs_vNodes, lockNodes);
        if (lockNodes) setNumConnections(model->numConnections(ConnAll));
    }
    connect(model, &ClientModel::numConnectionsChanged, this, &RPCConsole::setNumConnections);
    {
        TRY_LOCK(cs_main, lockMain);
        if (lockMain) setNumBlocks(model->numBlocks());
    }
    connect(model, &ClientModel::numBlocksChanged, this, &RPCConsole::setNumBlocks);
    {
        TRY_LOCK(masternodeManager.cs, lockMasternodes);
        if (lockMasternodes) setMasternodeCount(model->masternodeCountString());
    }
    connect(model, &ClientModel::strMasternodesChanged, this, &RPCConsole::setMasternodeCount);
    updateTrafficStats(model->totalBytesReceived(), model->totalBytesSent());
    connect(model, &ClientModel::bytesChanged, this, &RPCConsole::updateTrafficStats);

    PeerTableModel* peers = model->peerTableModel();
    // Giving the view a model also gives it a new selection model, so the connection to
    // selectionChanged further down has to come after this line.
    form->peerWidget->setModel(peers);
    form->peerWidget->verticalHeader()->hide();
    form->peerWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    form->peerWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    form->peerWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    form->peerWidget->setColumnWidth(PeerTableModel::ColumnAddress, 170);
    form->peerWidget->setColumnWidth(PeerTableModel::ColumnVersion, 140);
    form->peerWidget->setColumnWidth(PeerTableModel::ColumnPing, 80);
    // The ping column takes the rest of the header's width.
    form->peerWidget->horizontalHeader()->setStretchLastSection(true);
    connect(form->peerWidget->selectionModel(), &QItemSelectionModel::selectionChanged, this, &RPCConsole::peerSelected);
    connect(peers, &QAbstractItemModel::layoutChanged, this, &RPCConsole::peerLayoutChanged);
    // Shown before the model came: the refresh starts now.
    if (isVisible()) peers->startRefreshTimer();

    form->clientVersion->setText(model->formatFullVersion());
    form->clientName->setText(model->clientName());
    form->buildDate->setText(model->formatBuildDate());
    form->startupTime->setText(model->formatStartupTime());
    form->networkName->setText(QString::fromStdString(Params().NetworkIDString()));

    QStringList commands;
    for (const std::string& strName : rpcCommandTable.ListCommands())
        commands << QString::fromStdString(strName);
    // The former completer goes first when a model is attached again; deleting a null pointer does
    // nothing.
    delete commandCompleter;
    commandCompleter = new QCompleter(commands, this);
    form->lineEdit->setCompleter(commandCompleter);
    // The popup takes the keys while it is open, so eventFilter() has to watch it as well as the
    // line edit.
    commandCompleter->popup()->installEventFilter(this);
}

// Adds one entry as a table of its own with time, icon and text. With html set the text is
// inserted as markup without escaping, as clear() does for its own welcome text; anything else
// must come as plain text and is escaped here.
void RPCConsole::message(int category, const QString& text, bool html)
{
    const QString strClass = CategoryClass(category);
    QString strEntry = "<table><tr><td class=\"time\" width=\"65\">" + QTime::currentTime().toString() + "</td>";
    // The image source is the class name, which the document resolves through the resources that
    // clear() registers.
    strEntry += "<td class=\"icon\" width=\"32\"><img src=\"" + strClass + "\"></td>";
    strEntry += "<td class=\"message " + strClass + "\" valign=\"middle\">";
    strEntry += html ? text : WrappingHtml(text);
    strEntry += "</td></tr></table>";
    form->messagesWidget->append(strEntry);
}

// Empties the output together with the command history, so earlier lines cannot be recalled
// afterwards, and then writes the welcome text again.
void RPCConsole::clear()
{
    form->messagesWidget->clear();
    commandHistory.clear();
    historyCursor = 0;
    form->lineEdit->clear();
    form->lineEdit->setFocus();

    // Icons and style have to be in place before the welcome message: its entry already names an
    // icon, and a default style sheet applies only to markup inserted after it was set. The icons
    // are scaled smoothly here to their final 24 x 24 pixels.
    QTextDocument* doc = form->messagesWidget->document();
    for (const CategoryLook& look : CATEGORY_LOOKS)
        doc->addResource(QTextDocument::ImageResource, QUrl(look.pszClass),
                         QImage(look.pszIcon).scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    doc->setDefaultStyleSheet(CONSOLE_STYLE);

    message(CategoryReply,
            tr("Welcome to the KLQCOIN RPC console.") + "<br>" +
                tr("Use up and down arrows to navigate history, and <b>Ctrl-L</b> to clear screen.") + "<br>" +
                tr("Type <b>help</b> for an overview of available commands."),
            true);
}

// Shows the total with its two directions, as in "8 (In: 3 / Out: 5)". The total is the reported
// one while the directions are read now. When the lock is busy the whole label keeps its old text
// until the next report.
void RPCConsole::setNumConnections(int count)
{
    if (!attachedModel) return;
    // The direction counts need cs_vNodes: skipped while it is busy.
    TRY_LOCK(cs_vNodes, lockNodes);
    if (!lockNodes) return;
    form->numberOfConnections->setText(QString("%1 (%2 %3 / %4 %5)")
                                           .arg(count)
                                           .arg(tr("In:"))
                                           .arg(attachedModel->numConnections(ConnInbound))
                                           .arg(tr("Out:"))
                                           .arg(attachedModel->numConnections(ConnOutbound)));
}

void RPCConsole::setNumBlocks(int count)
{
    form->numberOfBlocks->setText(QString::number(count));
    if (!attachedModel) return;
    // The tip's time needs cs_main: kept from the last read while it is busy.
    TRY_LOCK(cs_main, lockMain);
    if (lockMain) form->lastBlockTime->setText(attachedModel->lastBlockDate().toString());
}

void RPCConsole::setMasternodeCount(const QString& strMasternodes) { form->masternodeCount->setText(strMasternodes); }

void RPCConsole::on_lineEdit_returnPressed()
{
    const QString strLine = form->lineEdit->text();
    form->lineEdit->clear();
    // The completion popup goes with the line; left open it would stay, empty,
    // under the cleared edit.
    if (commandCompleter) commandCompleter->popup()->hide();
    if (strLine.isEmpty()) return;

    // A line carrying a passphrase or a key is echoed masked and never kept
    // for recall; the executor still gets it whole.
    const bool fSecret = isSecretCommandLine(strLine);
    message(CategoryRequest, fSecret ? maskSecretCommandLine(strLine) : strLine);
    // The signal only queues the line, so the window stays usable and the echo above stands before
    // the reply.
    Q_EMIT cmdRequest(strLine);

    if (!fSecret) {
        // A repeated line moves to the end instead of being listed twice: after "a", "b", "a" the
        // history is "b", "a". Past 50 lines the oldest one goes.
        commandHistory.removeOne(strLine);
        commandHistory.append(strLine);
        while (commandHistory.size() > 50)
            commandHistory.removeFirst();
    }
    // One past the last line means the empty edit, so the next Up brings the newest line. It is
    // reset for a masked line too, though that one was not added.
    historyCursor = commandHistory.size();
    scrollToEnd();
}

void RPCConsole::browseHistory(int offset)
{
    // The cursor runs from 0 to the size of the history, both included. With three lines and the
    // cursor at 3, Up gives 2 and the newest line, and Down returns to 3 and an empty edit; a
    // further Up at 0 stays on the oldest line. A line typed but not sent is overwritten.
    historyCursor = qBound(0, historyCursor + offset, commandHistory.size());
    form->lineEdit->setText(historyCursor < commandHistory.size() ? commandHistory.at(historyCursor) : QString());
}

void RPCConsole::scrollToEnd()
{
    QScrollBar* bar = form->messagesWidget->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// Sees the keys of the line edit, the output and the completion popup before they do. True ends
// the handling of a key there; whatever is not redirected goes on to the base class.
bool RPCConsole::eventFilter(QObject* obj, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        QKeyEvent* keyevt = static_cast<QKeyEvent*>(event);
        const int key = keyevt->key();
        const Qt::KeyboardModifiers mod = keyevt->modifiers();
        if (obj == form->lineEdit) {
            switch (key) {
            case Qt::Key_Up: browseHistory(-1); return true;
            case Qt::Key_Down: browseHistory(1); return true;
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                // A copy is posted, since the event at hand stays with its sender while the event
                // queue deletes what is posted to it.
                QCoreApplication::postEvent(form->messagesWidget, new QKeyEvent(*keyevt));
                return true;
            default: break;
            }
        } else if (commandCompleter && obj == commandCompleter->popup()) {
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Return in the open popup is handed to the edit, where it submits the line as it
                // would without the popup.
                QCoreApplication::postEvent(form->lineEdit, new QKeyEvent(*keyevt));
                return true;
            }
        } else if (obj == form->messagesWidget) {
            // Plain typing or a paste while the output has the focus is moved to the edit. Tab is
            // left out so that it still changes the focus, and other combinations such as Ctrl+C
            // stay with the output, where the selected text can be copied.
            const bool fTyping = mod == Qt::NoModifier && !keyevt->text().isEmpty() && key != Qt::Key_Tab;
            const bool fPaste = (mod == Qt::ControlModifier && key == Qt::Key_V) ||
                                (mod == Qt::ShiftModifier && key == Qt::Key_Insert);
            if (fTyping || fPaste) {
                form->lineEdit->setFocus();
                QCoreApplication::postEvent(form->lineEdit, new QKeyEvent(*keyevt));
                return true;
            }
        }
    }
    return QDialog::eventFilter(obj, event);
}

void RPCConsole::on_tabWidget_currentChanged(int index)
{
    if (form->tabWidget->widget(index) == form->tab_console) form->lineEdit->setFocus();
}

void RPCConsole::on_openDebugLogfileButton_clicked() { GUIUtil::showDebugLog(); }

// The numbers passed in are positions in the form's tab widget, so moving a tab in the form means
// changing the callers below.
void RPCConsole::showTab(int nTab)
{
    form->tabWidget->setCurrentIndex(nTab);
    show();
}

void RPCConsole::showInfo() { showTab(0); }
void RPCConsole::showConsole() { showTab(1); }
void RPCConsole::showNetwork() { showTab(2); }
void RPCConsole::showPeers() { showTab(3); }
void RPCConsole::showRepair() { showTab(4); }
void RPCConsole::showConfEditor() { GUIUtil::showConfigFile(); }
void RPCConsole::showMNConfEditor() { GUIUtil::showMasternodeConfFile(); }
void RPCConsole::showBackups() { GUIUtil::openBackupsFolder(); }

void RPCConsole::reject()
{
    // Embedded as the main window's central widget, Escape does nothing.
    if (windowType() != Qt::Widget) QDialog::reject();
}

void RPCConsole::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

// Together with hideEvent() this lets the peer table refresh only while the window is visible. A
// model attached to a window already shown gets no show event, which is why attachClientModel()
// starts the timer itself in that case.
void RPCConsole::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (attachedModel) attachedModel->peerTableModel()->startRefreshTimer();
}

void RPCConsole::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (attachedModel) attachedModel->peerTableModel()->stopRefreshTimer();
}

QString RPCConsole::formatBytes(quint64 bytes) { return TrafficGraphWidget::formatBytes(bytes); }

void RPCConsole::updateTrafficStats(quint64 totalBytesIn, quint64 totalBytesOut)
{
    form->lblBytesIn->setText(formatBytes(totalBytesIn));
    form->lblBytesOut->setText(formatBytes(totalBytesOut));
}

void RPCConsole::on_sldGraphRange_valueChanged(int value)
{
    applyTrafficGraphRange(TrafficGraphWidget::rangeMinsForSliderValue(value));
}

// The graph and its caption are set together here, for the starting 30 minutes as for the slider,
// so that they cannot show different ranges.
void RPCConsole::applyTrafficGraphRange(int mins)
{
    form->trafficGraph->setGraphRangeMins(mins);
    form->lblGraphRange->setText(TrafficGraphWidget::rangeText(mins));
}

// The selection passed in holds only the newly selected cells. It is empty when a selection is
// merely taken away, and the detail pane then keeps the peer it shows.
void RPCConsole::peerSelected(const QItemSelection& selected, const QItemSelection&)
{
    if (!attachedModel || selected.indexes().isEmpty()) return;
    const CPeerRowStats* row = attachedModel->peerTableModel()->statsForRow(selected.indexes().first().row());
    if (row) showPeerDetail(*row);
}

// Brings the selection and the detail pane back to the same peer after the rows have been
// rearranged. If node 12 was shown from row 0 and now sits in row 2, row 0 is deselected, row 2
// selected and the values are refreshed. An id of -1 means that no peer is followed.
void RPCConsole::peerLayoutChanged()
{
    if (!attachedModel || detailNodeId == -1) return;
    PeerTableModel* peers = attachedModel->peerTableModel();
    QItemSelectionModel* selection = form->peerWidget->selectionModel();
    const QModelIndexList selectedRows = selection->selectedIndexes();
    const int nSelectedRow = selectedRows.isEmpty() ? -1 : selectedRows.first().row();
    const auto deselect = [&] {
        // With single selection of whole rows the first and last index span exactly one row, so
        // the range between them is that row.
        if (!selectedRows.isEmpty())
            selection->select(QItemSelection(selectedRows.first(), selectedRows.last()), QItemSelectionModel::Deselect);
    };

    const int nDetailRow = peers->rowForNodeId(detailNodeId);
    if (nDetailRow < 0) {
        // The peer is gone: back to the prompt; the values keep their texts.
        detailNodeId = -1;
        form->peerHeading->setText(PeerPrompt());
        deselect();
        return;
    }
    // May be null, hence the check before it is shown.
    const CPeerRowStats* row = peers->statsForRow(nDetailRow);
    if (nSelectedRow != nDetailRow) {
        deselect();
        form->peerWidget->selectRow(nDetailRow);
    }
    // Needed even though selecting a row already shows its peer: when the row did not change
    // nothing is selected anew, and this call alone updates the values.
    if (row) showPeerDetail(*row);
}

void RPCConsole::showPeerDetail(const CPeerRowStats& row)
{
    const CPeerStats& stats = row.stats;
    // Remembered for peerLayoutChanged(), which finds the peer again by this id after its row has
    // moved.
    detailNodeId = stats.nodeid;

    // The address name and the local address come from outside: escaped.
    QString strHeading = GUIUtil::escapeHtml(QString::fromStdString(stats.addrName));
    if (!stats.addrLocal.empty())
        strHeading += "<br />" + tr("via %1").arg(GUIUtil::escapeHtml(QString::fromStdString(stats.addrLocal)));
    form->peerHeading->setText(strHeading);

    // The clock is read once so that all the durations below refer to the same moment. A time of 0
    // stands for an event that has not happened: with the clock at 1000, 940 gives a duration of
    // 60 seconds and 0 gives "never".
    const int64_t nNow = GetTime();
    const auto since = [nNow](int64_t nTime) { return nTime == 0 ? tr("never") : GUIUtil::formatDuration(nNow - nTime); };
    form->peerDirection->setText(stats.fInbound ? tr("Inbound") : tr("Outbound"));
    form->peerVersion->setText(QString::number(stats.nVersion));
    form->peerSubversion->setText(QString::fromStdString(stats.cleanSubVer));
    form->peerServices->setText(GUIUtil::formatServiceFlags(stats.nServices));
    form->peerHeight->setText(QString::number(stats.nStartingHeight));
    form->peerConnTime->setText(GUIUtil::formatDuration(nNow - stats.nTimeConnected));
    form->peerLastSend->setText(since(stats.nLastSend));
    form->peerLastRecv->setText(since(stats.nLastRecv));
    form->peerBytesSent->setText(formatBytes(stats.nSendBytes));
    form->peerBytesRecv->setText(formatBytes(stats.nRecvBytes));
    form->peerPingTime->setText(GUIUtil::pingTimeText(stats.dPingTime));
    // The ban score and the height are read only when the row marks them as valid; until then a
    // waiting text stands in their place. A negative height means that none is known.
    if (row.fSyncStatsValid) {
        form->peerBanScore->setText(QString::number(row.syncStats.nBanScore));
        const int nSync = row.syncStats.nBestAnnouncedHeight;
        form->peerSyncHeight->setText(nSync < 0 ? tr("Unknown") : QString::number(nSync));
    } else {
        form->peerBanScore->setText(tr("Fetching..."));
        form->peerSyncHeight->setText(tr("Fetching..."));
    }
    form->detailWidget->show();
}

void RPCConsole::walletSalvage() { buildRestartArgs("-salvagewallet"); }
void RPCConsole::walletRescan() { buildRestartArgs("-rescan"); }
void RPCConsole::walletZaptxes1() { buildRestartArgs("-zapwallettxes=1"); }
void RPCConsole::walletZaptxes2() { buildRestartArgs("-zapwallettxes=2"); }
void RPCConsole::walletUpgrade() { buildRestartArgs("-upgradewallet"); }
void RPCConsole::walletReindex() { buildRestartArgs("-reindex"); }

void RPCConsole::walletResync()
{
    const QString strText =
        tr("This will delete your local blockchain folders and the wallet will synchronize the complete Blockchain from scratch.<br /><br />") +
        tr("This needs quite some time and downloads a lot of data.<br /><br />") +
        tr("Your transactions and funds will be visible again after the download has completed.<br /><br />") +
        tr("Do you want to continue?.<br />");
    // Cancel is the default button, so pressing Return without reading does not start the download
    // over. Only an explicit Yes goes on.
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, tr("Confirm resync Blockchain"), strText, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) buildRestartArgs("-resync");
}

// Takes the arguments the program was started with and makes the chosen repair the only one among
// them. Started with "-testnet -rescan", a reindex gives "-testnet -reindex"; left in, the old
// option would repeat its repair at each restart.
void RPCConsole::buildRestartArgs(const QString& strOption)
{
    QStringList args = QCoreApplication::arguments();
    // The first argument is the program itself and not an option.
    if (!args.isEmpty()) args.removeFirst();
    for (const QString& strRepair : REPAIR_OPTIONS)
        args.removeAll(strRepair);
    args.append(strOption);
    // Nothing restarts here: the receiver of the signal gets the finished list and acts on it.
    Q_EMIT handleRestart(args);
}
