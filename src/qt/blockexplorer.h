// The block explorer: read-only pages about the chain the node holds (a
// block, a transaction, an address) for a typed height, block hash,
// transaction id or address, with links between them and a history walked
// by Back and Forward. The pages are HTML built by the page builders under
// cs_main, on a worker thread: the window never waits for the lock. The
// same thread measures each page, so that the GUI thread lays out only the
// lines it draws in its page view.
#ifndef KLQ_QT_BLOCKEXPLORER_H
#define KLQ_QT_BLOCKEXPLORER_H

// The pages and the page view come with the window.
#include "qt/explorerpages.h"
#include "qt/explorerpageview.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>

class QTextDocument;
struct ExplorerPageTarget;

// The result of a block explorer page build, with what it was asked for.
struct ExplorerBuiltPage {
    int nBuild;
    int kind;
    QString query;
    bool fFound;
    QString html;
    std::shared_ptr<QTextDocument> page;
    // The user's work in the search box when it was asked for.
    int nSearchBoxWork;
};

namespace Ui
{
class BlockExplorer;
}

class BlockExplorer : public QMainWindow
{
    Q_OBJECT

public:
    explicit BlockExplorer(QWidget* parent = nullptr);
    ~BlockExplorer() override;

Q_SIGNALS:
    // A page asked for has been built and, when found, shown: the query (the
    // tip's height for the first page) and whether it found a page.
    void queryDone(const QString& query, bool found);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A page that a build posted.
    void customEvent(QEvent* event) override;
    // Notes the user's work in the search box.
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void onSearch();
    void goTo(const QString& query);
    void back();
    void forward();

private:
    // What a page is built for: the first show's tip page or a query to go
    // to (either entering the history when found), or a history entry moved
    // to.
    enum BuildKind { BuildTip, BuildNavigate, BuildRevisit };

    Ui::BlockExplorer* form;
    bool firstShow;
    int historyPos;
    QStringList history;
    int nLastBuild = 0;
    std::shared_ptr<ExplorerPageTarget> pageTarget;
    // Whether a page has been shown. Until then every request counts, the
    // tip's too, and their results are used in the order asked for; from
    // then on a new request makes those still being built out of date.
    bool fPageShown = false;
    // The requests whose results are still to be used, and those results
    // that came before the result of an earlier request.
    std::set<int> setBuilding;
    std::map<int, ExplorerBuiltPage> mapWaiting;
    // How often the user has typed, selected or clicked in the search box:
    // a page arriving later writes its query there only when the user has
    // left the box alone since asking.
    int nSearchBoxWork = 0;
    bool fWritingSearchBox = false;

    void syncNavButtons();
    // Writes the search box, which the user's own work does not.
    void setSearchText(const QString& text);
    // Shows the history entry at nPos, when there is one.
    void moveInHistory(int nPos);
    // Builds and measures the page away from the GUI thread; pageArrived
    // takes it back.
    void buildPage(const QString& query, int kind);
    // The result of a build, in the GUI thread: kept until the results
    // asked for before it have been used, then used in turn by pageBuilt.
    void pageArrived(const ExplorerBuiltPage& built);
    void pageBuilt(const ExplorerBuiltPage& built);
};

#endif // KLQ_QT_BLOCKEXPLORER_H
