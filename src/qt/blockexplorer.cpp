#include "qt/blockexplorer.h"

#include "chain/main.h"
#include "qt/guiutil.h"
#include "util/util.h"

#include <ui_blockexplorer.h>

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

namespace
{
// The window's size on a screen large enough: wide enough for a block's
// transaction table, a hash, two addresses and two amounts to a row.
const int EXPLORER_WIDTH = 1300;
const int EXPLORER_HEIGHT = 700;
} // namespace

// What a page build on a worker thread posts its page through. The window
// clears the pointer under the mutex when it goes, so a build either posts
// to the live window or, from then on, to nothing; Qt deletes the events
// posted to a window that goes before they are delivered.
struct ExplorerPageTarget {
    std::mutex mutex;
    BlockExplorer* window = nullptr;
};

namespace
{
// A page built for the window, with what it was built for. Once posted the
// event, and the page in it, belong to the window's thread alone: Qt
// delivers it and then deletes it there, or deletes it there with the
// window. A queued call would not do: the thread that queues one keeps it
// until the call to queue it returns, and may then be the last to drop it.
class PageBuiltEvent : public QEvent
{
public:
    explicit PageBuiltEvent(ExplorerBuiltPage builtIn) : QEvent(EventType()), built(std::move(builtIn)) {}
    static QEvent::Type EventType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    const ExplorerBuiltPage built;
};
} // namespace

BlockExplorer::BlockExplorer(QWidget* parent)
    : QMainWindow(parent), form(new Ui::BlockExplorer), firstShow(true), historyPos(0),
      pageTarget(std::make_shared<ExplorerPageTarget>())
{
    pageTarget->window = this;
    form->setupUi(this);
    setStyleSheet(GUIUtil::readStyleSheet());
    // Wide enough for a block's transaction table with its five columns
    // where the screen allows; centred on the main window when shown.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        resize(std::min(EXPLORER_WIDTH, area.width() * 19 / 20), std::min(EXPLORER_HEIGHT, area.height() * 9 / 10));
    }
    GUIUtil::keepOnScreen(this, GUIUtil::Placement::Parent);
    // Empty until the first page comes: the form's text only marks the
    // view's place.
    form->content->clear();
    connect(form->pushSearch, &QPushButton::released, this, &BlockExplorer::onSearch);
    connect(form->content, &QLabel::linkActivated, this, &BlockExplorer::goTo);
    connect(form->back, &QPushButton::released, this, &BlockExplorer::back);
    connect(form->forward, &QPushButton::released, this, &BlockExplorer::forward);
    // Keys, clicks and drops in the box, and what changes its text or
    // selection without them (its context menu, a focus by Tab that
    // selects all).
    form->searchBox->installEventFilter(this);
    connect(form->searchBox, &QLineEdit::textEdited, this, [this] { nSearchBoxWork++; });
    connect(form->searchBox, &QLineEdit::selectionChanged, this, [this] {
        if (!fWritingSearchBox) nSearchBoxWork++;
    });
}

BlockExplorer::~BlockExplorer()
{
    {
        std::lock_guard<std::mutex> lock(pageTarget->mutex);
        pageTarget->window = nullptr;
    }
    // The box may still change while the base class ends its children.
    form->searchBox->removeEventFilter(this);
    disconnect(form->searchBox, nullptr, this, nullptr);
    delete form;
}

void BlockExplorer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        onSearch();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void BlockExplorer::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!firstShow) return;
    firstShow = false;

    // The tip's page and height come with the build.
    buildPage(QString(), BuildTip);
    syncNavButtons();

    // The node's own flag, settled during start-up before any window shows:
    // the option may be absent, and the index is on by default.
    if (!fTransactionIndex) {
        QMessageBox::warning(this, "KLQCOIN Blockchain Explorer",
                             tr("Not all transactions will be shown. To view all transactions you need to set "
                                "txindex=1 in the configuration file (%1).")
                                 .arg(QString::fromStdString(GetConfigFilePath().string())),
                             QMessageBox::Ok);
    }
}

bool BlockExplorer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form->searchBox) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            // Return and Enter search, changing neither the text nor the
            // selection.
            const int nKey = static_cast<const QKeyEvent*>(event)->key();
            if (nKey != Qt::Key_Return && nKey != Qt::Key_Enter) nSearchBoxWork++;
            break;
        }
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Drop:
            nSearchBoxWork++;
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void BlockExplorer::setSearchText(const QString& text)
{
    fWritingSearchBox = true;
    form->searchBox->setText(text);
    fWritingSearchBox = false;
}

void BlockExplorer::onSearch() { goTo(form->searchBox->text()); }

void BlockExplorer::goTo(const QString& query) { buildPage(query, BuildNavigate); }

void BlockExplorer::back() { moveInHistory(historyPos - 1); }

void BlockExplorer::forward() { moveInHistory(historyPos + 1); }

void BlockExplorer::moveInHistory(int nPos)
{
    if (nPos < 0 || nPos >= history.size()) return;
    historyPos = nPos;
    setSearchText(history[nPos]);
    buildPage(history[nPos], BuildRevisit);
    syncNavButtons();
}

void BlockExplorer::syncNavButtons()
{
    form->back->setEnabled(historyPos > 0);
    form->forward->setEnabled(historyPos + 1 < history.size());
}

void BlockExplorer::buildPage(const QString& query, int kind)
{
    const int nBuild = ++nLastBuild;
    // With a page shown, only the latest request shows its page: one still
    // being built is dropped when it arrives. Before that none is dropped,
    // so that the window gets a page, the tip's or one searched for, even
    // when a later search finds nothing.
    if (fPageShown) {
        setBuilding.clear();
        mapWaiting.clear();
    }
    setBuilding.insert(nBuild);
    const std::shared_ptr<ExplorerPageTarget> target = pageTarget;
    const Qt::Alignment align = form->content->alignment();
    QThreadPool::globalInstance()->start([target, query, kind, nBuild, nBoxWork = nSearchBoxWork,
                                          font = UnsharedFont(form->content->font()), align] {
        std::string strHtml;
        QString strQuery = query;
        bool fFound = false;
        QString strPage;
        std::unique_ptr<QTextDocument> page;
        try {
            fFound = kind == BuildTip ? ExplorerTipPage(strHtml, strQuery) : ExplorerQueryPage(query, strHtml);
            // Parsed and measured here as well, outside cs_main: in the GUI
            // thread a page of a thousand rows would hold the event loop for
            // most of a second.
            if (fFound) {
                strPage = ExplorerPageHtml(strHtml);
                page = ExplorerPageView::Prepare(strPage, font, align);
            }
        } catch (const std::exception& e) {
            qWarning().noquote() << QString("BlockExplorer : no page for %1: %2").arg(query, e.what());
            fFound = false;
            page.reset();
        }
        std::lock_guard<std::mutex> lock(target->mutex);
        BlockExplorer* window = target->window;
        // Without a window the page goes here, in the thread it belongs to.
        if (!window) return;
        if (page) page->moveToThread(window->thread());
        // This thread keeps nothing of the page once it is posted.
        ExplorerBuiltPage built{nBuild, kind, std::move(strQuery), fFound, std::move(strPage), std::move(page), nBoxWork};
        QCoreApplication::postEvent(window, new PageBuiltEvent(std::move(built)));
    });
}

void BlockExplorer::customEvent(QEvent* event)
{
    if (event->type() != PageBuiltEvent::EventType()) {
        QMainWindow::customEvent(event);
        return;
    }
    pageArrived(static_cast<const PageBuiltEvent*>(event)->built);
}

void BlockExplorer::pageArrived(const ExplorerBuiltPage& built)
{
    // Out of date: the event and its page end here.
    if (!setBuilding.count(built.nBuild)) return;
    mapWaiting.emplace(built.nBuild, built);
    // The results in the order asked for, each as soon as every earlier
    // one has been used; using one may ask for more.
    while (!setBuilding.empty()) {
        const auto next = mapWaiting.find(*setBuilding.begin());
        if (next == mapWaiting.end()) break;
        const ExplorerBuiltPage ready = next->second;
        mapWaiting.erase(next);
        setBuilding.erase(setBuilding.begin());
        pageBuilt(ready);
    }
}

void BlockExplorer::pageBuilt(const ExplorerBuiltPage& built)
{
    const QString& query = built.query;
    if (built.fFound) {
        form->content->setPage(built.html, built.page);
        fPageShown = true;
        // A new page opens at its top, wherever the last one was scrolled to.
        form->scrollArea->verticalScrollBar()->setValue(0);
        form->scrollArea->horizontalScrollBar()->setValue(0);
        // What the user typed or selected since asking stays as it is: a
        // search then runs on exactly that.
        const bool fBoxLeftAlone = nSearchBoxWork == built.nSearchBoxWork;
        // The tip's page enters the history as a page searched for does:
        // the history holds the pages shown, in order.
        if (built.kind == BuildTip || built.kind == BuildNavigate) {
            if (fBoxLeftAlone) setSearchText(query);
            while (history.size() > historyPos + 1)
                history.removeLast();
            history.append(query);
            historyPos = history.size() - 1;
        }
        syncNavButtons();
    }
    Q_EMIT queryDone(query, built.fFound);
}
