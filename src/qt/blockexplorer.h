// The block explorer: read-only pages about the chain the node holds (a
// block, a transaction, an address) for a typed height, block hash,
// transaction id or address, with links between them and a history walked
// by Back and Forward. The pages are HTML built by the free functions below
// under cs_main, on a worker thread: the window never waits for the lock.
// The same thread measures each page, so that the GUI thread lays out only
// the lines it draws.
#ifndef KLQ_QT_BLOCKEXPLORER_H
#define KLQ_QT_BLOCKEXPLORER_H

#include "consensus/amount.h"

#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QStringList>
#include <QTextCursor>

#include <cstdint>
#include <memory>
#include <string>

class CBlockIndex;
class CGorvaneAddress;
class COutPoint;
class CScript;
class CTransaction;
class CTxOut;
class uint256;
class QTextDocument;
struct ExplorerPageTarget;

namespace Ui
{
class BlockExplorer;
}

// Local date and time as "yyyy-MM-dd hh:mm:ss".
std::string ExplorerTimeText(uint32_t nTime);
// A link whose target is its own text.
std::string HtmlSelfLink(const std::string& strText);
// A table row of n cells of the classes d0, d1, ...
std::string HtmlRow(const std::string* pCells, int n);
// A table of rows label/value pairs.
std::string HtmlPairTable(const std::string* pCells, int nRows);
// The hex hash of the active chain's block at nHeight; a fixed hash of no
// block when nHeight lies outside the chain.
std::string ExplorerHashAtHeight(int64_t nHeight);
// The output an outpoint spends; value -1 and an empty script when its
// transaction cannot be found. A transaction not found is not searched for
// again until the chain tip or the memory pool changes.
CTxOut LookupPrevOutput(const COutPoint& prevout);
// An address as a link to its page, else (with fFull) the script's text.
std::string ScriptCell(const CScript& script, bool fFull);
// The amount in whole coins with the unit name; "unknown" when negative.
std::string AmountCell(CAmount nAmount);
// The page of a block; an error line when its block cannot be read.
std::string BlockPage(const CBlockIndex* pindex);
std::string TransactionPage(const uint256& hashBlock, const CTransaction& tx);
std::string AddressPage(const CGorvaneAddress& address);
// The page of a query tried as a height, a block hash, a transaction id and
// an address, in this order; false when it is none of them.
bool ExplorerQueryPage(const QString& strQuery, std::string& strHtml);

// The label that shows a page. A page's rich text is parsed and measured by
// Prepare, in the thread that builds it, and handed over with the place of
// every line and border: sizing the view and drawing it lay out no more
// than the lines in sight, so a page of thousands of rows does not hold the
// event loop, and nothing the view keeps belongs to the building thread,
// whose fonts end with it. Links open by mouse and the text is selectable
// by mouse as in a rich-text label, with the same context menu; the label's
// own text shows until the first page comes.
class ExplorerPageView : public QLabel
{
    Q_OBJECT

public:
    explicit ExplorerPageView(QWidget* parent = nullptr);
    ~ExplorerPageView() override;

    // The page laid out as the view draws it with that font and alignment,
    // in the calling thread, which owns the document.
    static std::unique_ptr<QTextDocument> LayOut(const QString& strHtml, const QFont& font, Qt::Alignment align);
    // The page for a view in another thread: parsed here, and measured here
    // in a document of its own that LayOut makes and that is dropped here,
    // so that the page holds no font, font engine or cache of this thread.
    // The font must be this thread's own, shared with no other thread.
    static std::unique_ptr<QTextDocument> Prepare(const QString& strHtml, const QFont& font, Qt::Alignment align);
    // Shows a page that Prepare made of strHtml, moved to the view's thread.
    void setPage(const QString& strHtml, std::shared_ptr<QTextDocument> page);
    // The HTML of the page shown; the label's text before the first page.
    QString html() const;
    // The target of the link at a point of the view; empty when none.
    QString anchorAt(const QPoint& pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::shared_ptr<QTextDocument> document;
    QString strHtml;
    QTextCursor selection;
    QString pressAnchor;
    bool fSelecting = false;
    bool fOnAnchor = false;

    // The page position under a point of the view, -1 when none.
    int positionAt(const QPoint& pos) const;
    void showLinkCursor(bool fOnLink);
    void copySelection(QClipboard::Mode mode) const;
};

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

private Q_SLOTS:
    void onSearch();
    void goTo(const QString& query);
    void back();
    void forward();

private:
    // What a page is built for: the first show's tip page, a query to go to
    // (entering the history when found), or a history entry moved to.
    enum BuildKind { BuildTip, BuildNavigate, BuildRevisit };

    Ui::BlockExplorer* form;
    bool firstShow;
    int historyPos;
    QStringList history;
    int nLastBuild = 0;
    std::shared_ptr<ExplorerPageTarget> pageTarget;

    void syncNavButtons();
    // Shows the history entry at nPos, when there is one.
    void moveInHistory(int nPos);
    // Builds and measures the page away from the GUI thread; pageBuilt
    // shows it.
    void buildPage(const QString& query, int kind);
    // The result of a build, in the GUI thread.
    void pageBuilt(int nBuild, int kind, const QString& query, bool fFound, const QString& html,
                   const std::shared_ptr<QTextDocument>& page);
};

#endif // KLQ_QT_BLOCKEXPLORER_H
