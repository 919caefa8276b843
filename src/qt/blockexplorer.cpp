#include "qt/blockexplorer.h"

#include "chain/blockfiles.h"
#include "chain/blockreward.h"
#include "chain/main.h"
#include "chain/txmempool.h"
#include "consensus/chainparams.h"
#include "consensus/core_io.h"
#include "qt/gorvaneunits.h"
#include "qt/guiutil.h"
#include "rpc/rpcserver.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/strformat.h"
#include "util/uiinterface.h"
#include "util/util.h"
#include "util/utilstrencodings.h"
#include "util/version.h"

#include <ui_blockexplorer.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QThreadPool>
#include <QtMath>

#include <algorithm>
#include <exception>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

namespace
{
// Every page's style sheet.
const char* const EXPLORER_STYLE = "body {font-size:12px; color:#000000; bgcolor:#fafafa;}\n"
                                   " a, span { font-family: monospace; }\n"
                                   " span.addr {color:#000000; font-weight: bold;}\n"
                                   " table tr td {padding: 3px; border: 1px solid black; background-color: #fafafa; font-size:11px;}\n"
                                   " td.d0 {font-weight: bold; color:#000000;}\n"
                                   " h2, h3 { white-space:nowrap; color:#000000;}\n"
                                   " a { color:#000000; text-decoration:none; }\n"
                                   " a.nav {color:#000000;}\n";

// The window's size on a screen large enough: wide enough for a block's
// transaction table, a hash, two addresses and two amounts to a row.
const int EXPLORER_WIDTH = 1300;
const int EXPLORER_HEIGHT = 700;

// The answer for a height outside the chain: the hash of no block.
const char* const NO_BLOCK_HASH = "00000000000000000000000000000000000000000000000000000000000000ff";

std::string Tr(const char* psz) { return TranslateString(psz); }

// The transactions a search found nothing for, valid while the chain tip,
// the memory pool and the transaction index stay as they were: a block
// whose inputs spend one unknown transaction many times, or a page opened
// again, searches for it once. Guarded by cs_main.
class NotFoundSearches
{
public:
    bool Contains(const uint256& txid)
    {
        Refresh();
        return setTxids.count(txid) != 0;
    }
    void Add(const uint256& txid)
    {
        Refresh();
        setTxids.insert(txid);
    }

private:
    typedef std::tuple<uint256, unsigned int, bool> State;
    State state;
    std::set<uint256> setTxids;

    void Refresh()
    {
        AssertLockHeld(cs_main);
        const CBlockIndex* pindexTip = chainActive.Tip();
        const State now(pindexTip ? pindexTip->GetBlockHash() : uint256(), mempool.GetUpdateCounter(),
                        fTransactionIndex);
        if (now == state) return;
        state = now;
        setTxids.clear();
    }
};
NotFoundSearches notFoundSearches;

std::string Pre(const std::string& strText) { return "<pre>" + strText + "</pre>"; }

template <size_t N>
std::string Row(const std::string (&cells)[N])
{
    return HtmlRow(cells, static_cast<int>(N));
}

// Joins cell entries with line breaks.
std::string Lines(const std::vector<std::string>& vEntries)
{
    std::string strRet;
    for (size_t i = 0; i < vEntries.size(); i++)
        strRet += (i ? "<br/>" : "") + vEntries[i];
    return strRet;
}

size_t NetworkSize(const CTransaction& tx) { return tx.GetSerializeSize(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION); }

// The previous outputs of a transaction's inputs and whether all were found.
std::vector<CTxOut> PrevOutputs(const CTransaction& tx, bool& fAllKnown)
{
    std::vector<CTxOut> vPrev;
    fAllKnown = true;
    for (const CTxIn& txin : tx.vin) {
        vPrev.push_back(LookupPrevOutput(txin.prevout));
        if (vPrev.back().nValue < 0) fAllKnown = false;
    }
    return vPrev;
}

// The block's table of transactions, and its value out and fee totals.
std::string BlockTransactionTable(const CBlock& block, CAmount& nValueOut, CAmount& nFees)
{
    const std::string header[] = {Tr("Hash"), Tr("From"), Tr("Amount"), Tr("To"), Tr("Amount")};
    std::string strTable = "<table>" + Row(header);
    nValueOut = 0;
    nFees = 0;
    for (const CTransaction& tx : block.vtx) {
        const CAmount nOut = tx.GetValueOut();
        std::vector<std::string> vFrom, vFromAmount, vTo, vToAmount;
        if (tx.IsCoinBase()) {
            vFrom.push_back("coinbase");
            vFromAmount.push_back(AmountCell(nOut));
        } else {
            bool fAllKnown;
            CAmount nIn = 0;
            for (const CTxOut& prev : PrevOutputs(tx, fAllKnown)) {
                vFrom.push_back(ScriptCell(prev.scriptPubKey, false));
                vFromAmount.push_back(AmountCell(prev.nValue));
                nIn += prev.nValue;
            }
            // One input that cannot be found makes the block's fees unknown
            // for good: no later transaction brings them back above zero.
            if (!fAllKnown) {
                nFees = -Params().MaxMoneyOut();
            } else {
                nFees += nIn - nOut;
                nValueOut += nOut;
            }
        }
        for (const CTxOut& txout : tx.vout) {
            vTo.push_back(ScriptCell(txout.scriptPubKey, false));
            vToAmount.push_back(AmountCell(txout.nValue));
        }
        const std::string row[] = {HtmlSelfLink(tx.GetHash().GetHex()), Lines(vFrom), Lines(vFromAmount), Lines(vTo),
                                   Lines(vToAmount)};
        strTable += Row(row);
    }
    return strTable + "</table>";
}

// The whole HTML text of a page, as the content label shows it.
QString PageHtml(const std::string& strHtml)
{
    return QString("<html><head><style type=\"text/css\">") + EXPLORER_STYLE + "</style></head>" + "<body>" +
           QString::fromStdString(strHtml) + "</body></html>";
}

std::string BlockHeading(int nHeight)
{
    return "<h2><a class=\"nav\" href=" + IntToString(nHeight - 1) + u8">◄&nbsp;</a>" + Tr("Block") + " " +
           IntToString(nHeight) + "<a class=\"nav\" href=" + IntToString(nHeight + 1) + u8">&nbsp;►</a></h2>";
}
} // namespace

std::string ExplorerTimeText(uint32_t nTime)
{
    return QDateTime::fromSecsSinceEpoch(nTime).toString("yyyy-MM-dd hh:mm:ss").toStdString();
}

std::string HtmlSelfLink(const std::string& strText) { return "<a href=\"" + strText + "\">" + strText + "</a>"; }

std::string HtmlRow(const std::string* pCells, int n)
{
    std::string strRet = "<tr>";
    for (int i = 0; i < n; i++)
        strRet += "<td class=\"d" + IntToString(i) + "\">" + pCells[i] + "</td>";
    return strRet + "</tr>";
}

std::string HtmlPairTable(const std::string* pCells, int nRows)
{
    std::string strRet = "<table>";
    for (int i = 0; i < nRows; i++)
        strRet += HtmlRow(pCells + 2 * i, 2);
    return strRet + "</table>";
}

std::string ExplorerHashAtHeight(int64_t nHeight)
{
    LOCK(cs_main);
    if (nHeight < 0 || nHeight > chainActive.Height()) return NO_BLOCK_HASH;
    return chainActive[static_cast<int>(nHeight)]->GetBlockHash().GetHex();
}

CTxOut LookupPrevOutput(const COutPoint& prevout)
{
    LOCK(cs_main);
    if (notFoundSearches.Contains(prevout.hash)) return CTxOut(-1, CScript());
    CTransaction tx;
    uint256 hashBlock;
    if (!GetTransaction(prevout.hash, tx, hashBlock, true)) {
        notFoundSearches.Add(prevout.hash);
        return CTxOut(-1, CScript());
    }
    if (prevout.n < tx.vout.size()) return tx.vout[prevout.n];
    return CTxOut(-1, CScript());
}

std::string ScriptCell(const CScript& script, bool fFull)
{
    if (script.empty()) return "unknown";
    CTxDestination dest;
    CGorvaneAddress address;
    if (DestinationFromScript(script, dest) && address.Set(dest)) return HtmlSelfLink(address.ToString());
    // The script text is hex and opcode names; escaped all the same, as
    // every text that comes from the chain.
    if (fFull) return Pre(QString::fromStdString(FormatScriptText(script)).toHtmlEscaped().toStdString());
    return Tr("Non-standard script");
}

std::string AmountCell(CAmount nAmount)
{
    if (nAmount < 0) return "<span>" + Tr("unknown") + "</span>";
    return "<span>" +
           GorvaneUnits::formatAmountWithUnit(GorvaneUnits::KLQ, nAmount, false, GorvaneUnits::SeparatorsIfLong)
               .toStdString() +
           "</span>";
}

std::string BlockPage(const CBlockIndex* pindex)
{
    if (!pindex) return "";
    // The entry's links and the block files change under node threads.
    LOCK(cs_main);
    CBlock block;
    if (!ReadBlockFromDisk(block, pindex))
        return BlockHeading(pindex->nHeight) + "<p>" + Tr("Error: the block could not be read from disk.") + "</p>";

    CAmount nValueOut, nFees;
    const std::string strTxTable = BlockTransactionTable(block, nValueOut, nFees);
    const CAmount nGenerated = pindex->nHeight == 0 ? nValueOut : GetBlockReward(pindex->nHeight - 1);

    const std::string summary[] = {
        Tr("Height"), IntToString(pindex->nHeight),
        Tr("Size"), IntToString(static_cast<int>(block.GetSerializeSize(SERTYPE_NETWORK, NODE_PROTOCOL_VERSION))),
        Tr("Number of Transactions"), IntToString(static_cast<int>(block.vtx.size())),
        Tr("Value Out"), AmountCell(nValueOut),
        Tr("Fees"), AmountCell(nFees),
        Tr("Generated"), AmountCell(nGenerated),
        Tr("Timestamp"), ExplorerTimeText(block.nTime),
        Tr("Difficulty"), FormatString("%.4f", GetBlockDifficulty(pindex)),
        Tr("Bits"), FormatString("%u", block.nBits),
        Tr("Nonce"), FormatString("%u", block.nNonce),
        Tr("Version"), IntToString(block.nVersion),
        Tr("Hash"), Pre(block.GetHash().GetHex()),
        Tr("Merkle Root"), Pre(block.hashMerkleRoot.GetHex()),
    };
    return BlockHeading(pindex->nHeight) + HtmlPairTable(summary, 13) + "</br>" + "<h2>" + Tr("Transactions") +
           "</h2>" + strTxTable;
}

std::string TransactionPage(const uint256& hashBlock, const CTransaction& tx)
{
    LOCK(cs_main);
    const CAmount nOutput = tx.GetValueOut();
    CAmount nInput = 0;
    bool fAllKnown = true;

    const std::string inHeader[] = {Tr("#"), Tr("Taken from"), Tr("Address"), Tr("Amount")};
    std::string strInputs = Row(inHeader);
    if (tx.IsCoinBase()) {
        const std::string row[] = {"0", "coinbase", "-", AmountCell(nOutput)};
        strInputs += Row(row);
    } else {
        const std::vector<CTxOut> vPrev = PrevOutputs(tx, fAllKnown);
        for (size_t i = 0; i < tx.vin.size(); i++) {
            const COutPoint& prevout = tx.vin[i].prevout;
            const std::string row[] = {
                IntToString(static_cast<int>(i)),
                "<span>" + HtmlSelfLink(prevout.hash.GetHex()) + ":" + IntToString(static_cast<int>(prevout.n)) +
                    "</span>",
                ScriptCell(vPrev[i].scriptPubKey, true), AmountCell(vPrev[i].nValue)};
            strInputs += Row(row);
            nInput += vPrev[i].nValue;
        }
        // An input that cannot be found makes the total unknown, whatever
        // the others add.
        if (!fAllKnown) nInput = -Params().MaxMoneyOut();
    }

    const std::string outHeader[] = {Tr("#"), Tr("Redeemed in"), Tr("Address"), Tr("Amount")};
    std::string strOutputs = Row(outHeader);
    for (size_t i = 0; i < tx.vout.size(); i++) {
        const std::string row[] = {IntToString(static_cast<int>(i)), Tr("unknown"),
                                   ScriptCell(tx.vout[i].scriptPubKey, true), AmountCell(tx.vout[i].nValue)};
        strOutputs += Row(row);
    }

    std::string strInBlock, strTimestamp;
    const auto it = mapBlockIndex.find(hashBlock);
    if (it != mapBlockIndex.end() && it->second) {
        strInBlock = HtmlSelfLink(IntToString(it->second->nHeight));
        strTimestamp = ExplorerTimeText(it->second->nTime);
    }
    const bool fCoinBase = tx.IsCoinBase();
    const std::string summary[] = {
        Tr("In Block"), strInBlock,
        Tr("Size"), IntToString(static_cast<int>(NetworkSize(tx))),
        Tr("Input"), fCoinBase ? "-" : AmountCell(nInput),
        Tr("Output"), AmountCell(nOutput),
        Tr("Fees"), fCoinBase ? "-" : AmountCell(fAllKnown ? nInput - nOutput : -1),
        Tr("Timestamp"), strTimestamp,
        Tr("Hash"), Pre(tx.GetHash().GetHex()),
    };
    return "<h2>" + Tr("Transaction") + "&nbsp;<span>" + tx.GetHash().GetHex() + "</span></h2>" +
           HtmlPairTable(summary, 7) + "</br>" + "<h3>" + Tr("Inputs") + "</h3>" + "<table>" + strInputs + "</table>" +
           "</br>" + "<h3>" + Tr("Outputs") + "</h3>" + "<table>" + strOutputs + "</table>";
}

std::string AddressPage(const CGorvaneAddress& address)
{
    const std::string header[] = {Tr("Date"), Tr("Hash"), Tr("From"), Tr("Amount"),
                                  Tr("To"),   Tr("Amount"), Tr("Delta"), Tr("Balance")};
    return "<h1 style='color:#000000;'>" + Tr("Transactions to/from") + "&nbsp;<span>" + address.ToString() +
           "</span></h1>" + "<table>" + Row(header) + "</table>";
}

bool ExplorerQueryPage(const QString& strQuery, std::string& strHtml)
{
    // One chain state for the whole page: a block connected or a reorg
    // meanwhile would otherwise mix two chains in one page, or free an entry
    // being read.
    LOCK(cs_main);
    bool fNumber = false;
    const int nHeight = strQuery.toInt(&fNumber, 10);
    if (fNumber && nHeight >= 0 && nHeight <= chainActive.Height()) {
        uint256 hash;
        hash.SetHex(ExplorerHashAtHeight(nHeight));
        const auto it = mapBlockIndex.find(hash);
        if (it != mapBlockIndex.end() && it->second) {
            strHtml = BlockPage(it->second);
            return true;
        }
    }

    const std::string strText = strQuery.toUtf8().toStdString();
    uint256 hash;
    hash.SetHex(strText);
    const auto it = mapBlockIndex.find(hash);
    if (it != mapBlockIndex.end() && it->second) {
        strHtml = BlockPage(it->second);
        return true;
    }

    CTransaction tx;
    uint256 hashBlock;
    if (GetTransaction(hash, tx, hashBlock, true)) {
        strHtml = TransactionPage(hashBlock, tx);
        return true;
    }

    CGorvaneAddress address;
    if (address.SetString(strText) && address.IsValid()) {
        strHtml = AddressPage(address);
        return !strHtml.empty();
    }
    return false;
}

namespace
{
// The page of the active chain's tip and its height; false without a tip.
bool TipPage(std::string& strHtml, QString& strHeight)
{
    LOCK(cs_main);
    const CBlockIndex* pindexTip = chainActive.Tip();
    if (!pindexTip) return false;
    strHtml = BlockPage(pindexTip);
    strHeight = QString("%1").arg(pindexTip->nHeight);
    return true;
}
} // namespace

ExplorerPageView::ExplorerPageView(QWidget* parent) : QLabel(parent) {}

ExplorerPageView::~ExplorerPageView() = default;

std::unique_ptr<QTextDocument> ExplorerPageView::LayOut(const QString& strHtml, const QFont& font, Qt::Alignment align)
{
    // As a rich-text label sets up its document: the label's font, its
    // alignment, no wrapping but at line breaks, no margin round the page.
    auto doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(font);
    QTextOption option = doc->defaultTextOption();
    option.setAlignment(align);
    option.setWrapMode(QTextOption::ManualWrap);
    doc->setDefaultTextOption(option);
    doc->setHtml(strHtml);
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    frame.setMargin(0);
    doc->rootFrame()->setFrameFormat(frame);
    // At its natural width, which the view never goes below: a wider view
    // draws the page left and top aligned the same. Asking the size lays
    // the whole page out now rather than a part at a time later.
    doc->setTextWidth(-1);
    doc->size();
    return doc;
}

void ExplorerPageView::setPage(const QString& strHtmlIn, std::shared_ptr<QTextDocument> page)
{
    // The label's own text is dropped: a rich text left there would be
    // parsed and laid out again in this thread when asked for.
    if (!document) clear();
    selection = QTextCursor();
    document = std::move(page);
    strHtml = strHtmlIn;
    pressAnchor.clear();
    fSelecting = false;
    showLinkCursor(false);
    setMouseTracking(true);
    updateGeometry();
    update();
}

QString ExplorerPageView::html() const { return document ? strHtml : text(); }

QString ExplorerPageView::anchorAt(const QPoint& pos) const
{
    if (!document) return QString();
    return document->documentLayout()->anchorAt(QPointF(pos - contentsRect().topLeft()));
}

int ExplorerPageView::positionAt(const QPoint& pos) const
{
    return document->documentLayout()->hitTest(QPointF(pos - contentsRect().topLeft()), Qt::FuzzyHit);
}

QSize ExplorerPageView::sizeHint() const
{
    if (!document) return QLabel::sizeHint();
    // The size of a page laid out already: nothing is laid out again.
    const QSizeF size = document->size();
    const QMargins margins = contentsMargins();
    return QSize(qCeil(size.width()) + margins.left() + margins.right(),
                 qCeil(size.height()) + margins.top() + margins.bottom())
        .expandedTo(minimumSize());
}

// A page does not wrap: it needs its whole size.
QSize ExplorerPageView::minimumSizeHint() const { return document ? sizeHint() : QLabel::minimumSizeHint(); }

int ExplorerPageView::heightForWidth(int w) const { return document ? sizeHint().height() : QLabel::heightForWidth(w); }

void ExplorerPageView::paintEvent(QPaintEvent* event)
{
    if (!document) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    if (foregroundRole() != QPalette::Text && isEnabled())
        context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
    if (selection.hasSelection()) {
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        QAbstractTextDocumentLayout::Selection selected;
        selected.cursor = selection;
        selected.format.setBackground(context.palette.brush(group, QPalette::Highlight));
        selected.format.setForeground(context.palette.brush(group, QPalette::HighlightedText));
        QStyleOption option;
        option.initFrom(this);
        if (style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, this))
            selected.format.setProperty(QTextFormat::FullWidthSelection, true);
        context.selections.append(selected);
    }
    // Only the part to repaint is drawn: a long page is drawn a screen at a
    // time as it scrolls.
    const QRect clip = event->rect().intersected(area).translated(-area.topLeft());
    painter.save();
    painter.translate(area.topLeft());
    painter.setClipRect(clip);
    context.clip = clip;
    document->documentLayout()->draw(&painter, context);
    painter.restore();
    drawFrame(&painter);
}

void ExplorerPageView::showLinkCursor(bool fOnLink)
{
    if (fOnLink == fOnAnchor) return;
    fOnAnchor = fOnLink;
    if (fOnLink)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void ExplorerPageView::mousePressEvent(QMouseEvent* event)
{
    if (!document) {
        QLabel::mousePressEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressAnchor = textInteractionFlags() & Qt::LinksAccessibleByMouse ? anchorAt(event->pos()) : QString();
    if (textInteractionFlags() & Qt::TextSelectableByMouse) {
        const int nPos = positionAt(event->pos());
        const bool fHadSelection = selection.hasSelection();
        if (nPos >= 0) {
            if (selection.isNull()) selection = QTextCursor(document.get());
            selection.setPosition(nPos, event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor
                                                                                : QTextCursor::MoveAnchor);
            fSelecting = true;
        } else {
            selection.clearSelection();
        }
        if (fHadSelection || selection.hasSelection()) update();
    }
    event->accept();
}

void ExplorerPageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!document) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    if (textInteractionFlags() & Qt::LinksAccessibleByMouse) showLinkCursor(!anchorAt(event->pos()).isEmpty());
    if (fSelecting && (event->buttons() & Qt::LeftButton)) {
        const int nPos = positionAt(event->pos());
        if (nPos >= 0 && nPos != selection.position()) {
            selection.setPosition(nPos, QTextCursor::KeepAnchor);
            update();
        }
    }
    event->accept();
}

void ExplorerPageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!document) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    fSelecting = false;
    const QString anchor = pressAnchor;
    pressAnchor.clear();
    if (selection.hasSelection()) {
        copySelection(QClipboard::Selection);
    } else if (!anchor.isEmpty() && anchorAt(event->pos()) == anchor) {
        // A click on a link (not a drag across it) opens it.
        Q_EMIT linkActivated(anchor);
    }
    event->accept();
}

void ExplorerPageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!document) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton || !(textInteractionFlags() & Qt::TextSelectableByMouse)) {
        event->ignore();
        return;
    }
    const int nPos = positionAt(event->pos());
    if (nPos < 0) return;
    selection = QTextCursor(document.get());
    selection.setPosition(nPos);
    selection.select(QTextCursor::WordUnderCursor);
    pressAnchor.clear();
    fSelecting = false;
    copySelection(QClipboard::Selection);
    update();
    event->accept();
}

void ExplorerPageView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!document) {
        QLabel::contextMenuEvent(event);
        return;
    }
    // The menu of a selectable rich-text label, in Qt's own words.
    QMenu menu(this);
    QAction* copy = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"),
                                   [this] { copySelection(QClipboard::Clipboard); });
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(selection.hasSelection());
    const QString anchor = anchorAt(event->pos());
    if (!anchor.isEmpty()) {
        menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Copy &Link Location"),
                       [anchor] { QGuiApplication::clipboard()->setText(anchor); });
    }
    menu.addSeparator();
    QAction* all = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"), [this] {
        selection = QTextCursor(document.get());
        selection.select(QTextCursor::Document);
        update();
    });
    all->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}

void ExplorerPageView::keyPressEvent(QKeyEvent* event)
{
    if (!document) {
        QLabel::keyPressEvent(event);
        return;
    }
    if (event == QKeySequence::Copy) {
        copySelection(QClipboard::Clipboard);
    } else if (event == QKeySequence::SelectAll) {
        selection = QTextCursor(document.get());
        selection.select(QTextCursor::Document);
        update();
    } else {
        // Return and Enter go on to the window's search.
        event->ignore();
        return;
    }
    event->accept();
}

void ExplorerPageView::copySelection(QClipboard::Mode mode) const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!selection.hasSelection() || (mode == QClipboard::Selection && !clipboard->supportsSelection())) return;
    const QTextDocumentFragment fragment(selection);
    auto* data = new QMimeData;
    data->setText(fragment.toPlainText());
    data->setHtml(fragment.toHtml());
    clipboard->setMimeData(data, mode);
}

// What a page build on a worker thread posts its page through. The window
// clears the pointer under the mutex when it goes, so a build either posts
// to the live window or, from then on, to nothing; Qt drops a posted call
// to a window deleted before it runs.
struct ExplorerPageTarget {
    std::mutex mutex;
    BlockExplorer* window = nullptr;
};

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
    connect(form->pushSearch, &QPushButton::released, this, &BlockExplorer::onSearch);
    connect(form->content, &QLabel::linkActivated, this, &BlockExplorer::goTo);
    connect(form->back, &QPushButton::released, this, &BlockExplorer::back);
    connect(form->forward, &QPushButton::released, this, &BlockExplorer::forward);
}

BlockExplorer::~BlockExplorer()
{
    {
        std::lock_guard<std::mutex> lock(pageTarget->mutex);
        pageTarget->window = nullptr;
    }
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

void BlockExplorer::onSearch() { goTo(form->searchBox->text()); }

void BlockExplorer::goTo(const QString& query) { buildPage(query, BuildNavigate); }

void BlockExplorer::back() { moveInHistory(historyPos - 1); }

void BlockExplorer::forward() { moveInHistory(historyPos + 1); }

void BlockExplorer::moveInHistory(int nPos)
{
    if (nPos < 0 || nPos >= history.size()) return;
    historyPos = nPos;
    form->searchBox->setText(history[nPos]);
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
    // Only the latest request shows its page; an earlier one still being
    // built is dropped when it arrives.
    const int nBuild = ++nLastBuild;
    const std::shared_ptr<ExplorerPageTarget> target = pageTarget;
    const QFont font = form->content->font();
    const Qt::Alignment align = form->content->alignment();
    QThreadPool::globalInstance()->start([target, query, kind, nBuild, font, align] {
        std::string strHtml;
        QString strQuery = query;
        bool fFound = false;
        QString strPage;
        std::unique_ptr<QTextDocument> page;
        try {
            fFound = kind == BuildTip ? TipPage(strHtml, strQuery) : ExplorerQueryPage(query, strHtml);
            // Laid out here as well, outside cs_main: in the GUI thread a
            // page of a thousand rows would hold the event loop for a second.
            if (fFound) {
                strPage = PageHtml(strHtml);
                page = ExplorerPageView::LayOut(strPage, font, align);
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
        // The call holds the page: when the window goes before it runs, the
        // call and the page are deleted in the GUI thread.
        const std::shared_ptr<QTextDocument> shared(std::move(page));
        QMetaObject::invokeMethod(
            window, [window, nBuild, kind, strQuery, fFound, strPage, shared] {
                window->pageBuilt(nBuild, kind, strQuery, fFound, strPage, shared);
            },
            Qt::QueuedConnection);
    });
}

void BlockExplorer::pageBuilt(int nBuild, int kind, const QString& query, bool fFound, const QString& html,
                              const std::shared_ptr<QTextDocument>& page)
{
    if (nBuild != nLastBuild) return;
    if (fFound) {
        form->content->setPage(html, page);
        if (kind == BuildTip) {
            form->searchBox->setText(query);
            history.append(query);
        } else if (kind == BuildNavigate) {
            form->searchBox->setText(query);
            while (history.size() > historyPos + 1)
                history.removeLast();
            history.append(query);
            historyPos = history.size() - 1;
        }
        syncNavButtons();
    }
    Q_EMIT queryDone(query, fFound);
}
