// The block explorer: read-only pages about the chain the node holds (a
// block, a transaction, an address) for a typed height, block hash,
// transaction id or address, with links between them and a history walked
// by Back and Forward. The pages are HTML built by the free functions below
// under cs_main, on a worker thread: the window never waits for the lock.
#ifndef KLQ_QT_BLOCKEXPLORER_H
#define KLQ_QT_BLOCKEXPLORER_H

#include "consensus/amount.h"

#include <QMainWindow>
#include <QStringList>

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
    // The result of a build, in the GUI thread.
    void pageBuilt(int nBuild, int kind, const QString& query, bool fFound, const QString& html);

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
    void showPage(const std::string& strHtml);
    // Builds the page away from the GUI thread; pageBuilt shows it.
    void buildPage(const QString& query, int kind);
};

#endif // KLQ_QT_BLOCKEXPLORER_H
