#include "qt/explorerpageview.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QtMath>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

QFont UnsharedFont(const QFont& font)
{
    QFont copy = font;
    // The first change gives the copy data of its own, the second, made on
    // data no other font shares, drops what it kept of the original's.
    copy.setKerning(!font.kerning());
    copy.setKerning(font.kerning());
    return copy;
}

namespace
{
// A coordinate as the document layout takes it for a hit test: in 64ths of
// a pixel, rounded towards zero.
int Fixed(qreal v) { return static_cast<int>(v * 64); }

// What the document layout of the building thread made of a page: its size
// and frames, the lines of each block, and what it drew besides text (cell
// fills and borders), in drawing order.
struct PageGeometry {
    struct Line {
        int nStart;     // in the block
        int nLength;    // with the line separator that ends it
        QPointF pos;    // of its top left in the page
        qreal width;
        qreal height;
        QRectF natural; // its text, in the page
    };
    struct Block {
        QRectF rect;
        QTextOption option;
        std::vector<Line> lines;
        // What a hit test takes as the block: its lines' bounds, and its top
        // margin above them.
        QRectF hitRect;
        qreal topMargin = 0;
        // An empty block just before a table, which a hit test passes over.
        bool fBeforeTable = false;
        // Where its lines may draw (a table cell's box, padding and border
        // included); null outside tables.
        QRectF area;
        // A table cell draws selections without extending them to the full
        // width; an empty block after a table draws none.
        bool fInCell = false;
        bool fAfterTable = false;
    };
    struct Mark {
        QPen pen;
        QBrush brush;
        QPointF origin;
        QPainter::RenderHints hints;
        QVector<QRect> rects;
        QVector<QRectF> rectFs;
        QPainterPath path; // any other shape
        QRectF bounds;     // what it may touch
    };
    struct Frame {
        QRectF rect; // as the layout gives it
        QRectF box;  // where a hit test takes it to lie
        // For a table: where each row and column begins for a hit test, in
        // Fixed page coordinates.
        std::vector<int> rowStarts, columnStarts;
    };
    QSizeF size;
    std::vector<Frame> frames; // in the order of Frames
    std::vector<Block> blocks; // in document order
    std::vector<Mark> marks;
};

// A document's frames, each before the frames in it.
std::vector<QTextFrame*> Frames(const QTextDocument& document)
{
    std::vector<QTextFrame*> frames;
    std::function<void(QTextFrame*)> walk = [&](QTextFrame* frame) {
        frames.push_back(frame);
        for (QTextFrame* child : frame->childFrames())
            walk(child);
    };
    walk(document.rootFrame());
    return frames;
}

// Records what a document layout draws, text aside. The layout draws a
// page's fills and borders with pens, brushes and render hints in page
// coordinates, untransformed and unclipped, and those are what is kept.
class MarkRecorder : public QPaintEngine
{
public:
    explicit MarkRecorder(std::vector<PageGeometry::Mark>& marksIn) : QPaintEngine(AllFeatures), marks(marksIn) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyPen) current.pen = state.pen();
        if (state.state() & DirtyBrush) current.brush = state.brush();
        if (state.state() & DirtyBrushOrigin) current.origin = state.brushOrigin();
        if (state.state() & DirtyHints) current.hints = state.renderHints();
    }
    void drawRects(const QRect* rects, int n) override
    {
        Add(BoundsOf(rects, n)).rects = QVector<QRect>(rects, rects + n);
    }
    void drawRects(const QRectF* rects, int n) override
    {
        Add(BoundsOf(rects, n)).rectFs = QVector<QRectF>(rects, rects + n);
    }
    // Lines, points and ellipses come here and to drawPath.
    void drawPolygon(const QPointF* points, int n, PolygonDrawMode mode) override
    {
        QPainterPath path;
        path.addPolygon(QPolygonF(QVector<QPointF>(points, points + n)));
        if (mode != PolylineMode) path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        PageGeometry::Mark& mark = Add(path.controlPointRect());
        mark.path = path;
        if (mode == PolylineMode) mark.brush = Qt::NoBrush;
    }
    void drawPolygon(const QPoint* points, int n, PolygonDrawMode mode) override
    {
        QVector<QPointF> pointFs;
        for (int i = 0; i < n; i++)
            pointFs << points[i];
        drawPolygon(pointFs.constData(), n, mode);
    }
    void drawPath(const QPainterPath& path) override { Add(path.controlPointRect()).path = path; }
    // The text is drawn by the view from lines it lays out itself (a page
    // has no lists, whose numbers the layout would draw here).
    void drawTextItem(const QPointF&, const QTextItem&) override {}
    // A page holds no pictures.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}

private:
    std::vector<PageGeometry::Mark>& marks;
    PageGeometry::Mark current;

    template <typename Rect>
    static QRectF BoundsOf(const Rect* rects, int n)
    {
        QRectF bounds;
        for (int i = 0; i < n; i++)
            bounds |= QRectF(rects[i]);
        return bounds;
    }
    PageGeometry::Mark& Add(const QRectF& bounds)
    {
        marks.push_back(current);
        // A pen's width and antialiasing reach past the shape.
        const qreal reach = (current.pen.style() == Qt::NoPen ? 0 : std::max<qreal>(current.pen.widthF(), 1)) + 1;
        marks.back().bounds = bounds.adjusted(-reach, -reach, reach, reach);
        return marks.back();
    }
};

class MarkDevice : public QPaintDevice
{
public:
    MarkDevice(std::vector<PageGeometry::Mark>& marks, const QSizeF& sizeIn)
        : recorder(marks), size(qCeil(sizeIn.width()), qCeil(sizeIn.height()))
    {
    }
    QPaintEngine* paintEngine() const override { return &recorder; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return size.width();
        case PdmHeight: return size.height();
        case PdmWidthMM: return size.width() * 254 / 960;
        case PdmHeightMM: return size.height() * 254 / 960;
        case PdmNumColors: return std::numeric_limits<int>::max();
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        default: return QPaintDevice::metric(metric); // the scaled ratio, from the ratio
        }
    }

private:
    mutable MarkRecorder recorder;
    QSize size;
};

// The least coordinate in (lo, hi] at which holds() does, where it fails
// at lo and holds from some coordinate on up to hi.
int Least(int lo, int hi, const std::function<bool(int)>& holds)
{
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        (holds(mid) ? hi : lo) = mid;
    }
    return hi;
}

// The same above lo, where holds() fails at lo; past end when it holds
// nowhere up to end.
int LeastAbove(int lo, int end, const std::function<bool(int)>& holds)
{
    for (int step = 64, hi = lo; hi < end; step *= 2) {
        lo = hi;
        hi = std::min(end, lo + step);
        if (holds(hi)) return Least(lo, hi, holds);
    }
    return end + 1;
}

// The same below hi, where holds() holds at hi and fails far enough below.
int LeastBelow(int hi, const std::function<bool(int)>& holds)
{
    for (int step = 64; step < (1 << 26); step *= 2) {
        if (!holds(hi - step)) return Least(hi - step, hi, holds);
        hi -= step;
    }
    return hi;
}

// Where the layout's hit test takes a laid out table to lie, and where its
// rows and columns begin, by which the hit test takes a point inside the
// table to a cell: asked of the hit test itself. The bounding rectangle
// the layout gives a table starts at its first cell's text, inside it.
void MeasureTable(const QTextDocument& laid, QTextTable* table, PageGeometry::Frame& frame)
{
    const auto hit = [&](int x, int y) {
        return laid.documentLayout()->hitTest(QPointF(x / 64.0, y / 64.0), Qt::FuzzyHit);
    };
    const auto inside = [&](int x, int y) {
        const int nPos = hit(x, y);
        return nPos >= table->firstPosition() && nPos <= table->lastPosition();
    };
    const int nTextX = qRound(frame.rect.left() * 64), nTextY = qRound(frame.rect.top() * 64);
    if (!inside(nTextX, nTextY)) return;
    const int nLeft = LeastBelow(nTextX, [&](int x) { return inside(x, nTextY); });
    const int nTop = LeastBelow(nTextY, [&](int y) { return inside(nTextX, y); });
    frame.box.moveTopLeft(QPointF(nLeft / 64.0, nTop / 64.0));
    const int nRight = nLeft + qRound(frame.box.width() * 64), nBottom = nTop + qRound(frame.box.height() * 64);
    const int nMiddleX = nLeft + (nRight - nLeft) / 2, nMiddleY = nTop + (nBottom - nTop) / 2;
    for (int r = 1, nFrom = nTop - 1; r < table->rows(); r++) {
        nFrom = LeastAbove(nFrom, nBottom, [&](int y) { return table->cellAt(hit(nMiddleX, y)).row() >= r; });
        frame.rowStarts.push_back(nFrom);
    }
    for (int c = 1, nFrom = nLeft - 1; c < table->columns(); c++) {
        nFrom = LeastAbove(nFrom, nRight, [&](int x) { return table->cellAt(hit(x, nMiddleY)).column() >= c; });
        frame.columnStarts.push_back(nFrom);
    }
}

// The geometry of a page that the document layout of this thread laid out.
std::unique_ptr<const PageGeometry> Measure(const QTextDocument& laid)
{
    auto geometry = std::make_unique<PageGeometry>();
    QAbstractTextDocumentLayout* layout = laid.documentLayout();
    geometry->size = layout->documentSize();
    for (QTextFrame* frame : Frames(laid)) {
        const QRectF rect = layout->frameBoundingRect(frame);
        geometry->frames.push_back({rect, rect, {std::numeric_limits<int>::min()}, {std::numeric_limits<int>::min()}});
        if (auto* table = qobject_cast<QTextTable*>(frame)) MeasureTable(laid, table, geometry->frames.back());
    }
    for (QTextBlock block = laid.begin(); block.isValid(); block = block.next()) {
        PageGeometry::Block spot;
        spot.rect = layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        spot.option = lines->textOption();
        const QPointF origin = spot.rect.topLeft() - lines->boundingRect().topLeft();
        for (int i = 0; i < lines->lineCount(); i++) {
            const QTextLine line = lines->lineAt(i);
            spot.lines.push_back({line.textStart(), line.textLength(), origin + line.position(), line.width(),
                                  line.height(), line.naturalTextRect().translated(origin)});
        }
        spot.hitRect = lines->boundingRect().translated(origin);
        const QTextBlockFormat format = block.blockFormat();
        spot.topMargin = format.topMargin();
        const int nPos = block.position();
        const auto* next = qobject_cast<const QTextTable*>(laid.frameAt(nPos + 1));
        spot.fBeforeTable = block.length() == 1 && next && next->firstPosition() == nPos + 1 &&
                            !format.hasProperty(QTextFormat::PageBreakPolicy) &&
                            !format.hasProperty(QTextFormat::BackgroundBrush);
        if (const auto* table = qobject_cast<const QTextTable*>(laid.frameAt(nPos))) {
            const QTextTableCellFormat cell = table->cellAt(nPos).format().toTableCellFormat();
            const qreal padding = table->format().cellPadding();
            const qreal left = (cell.hasProperty(QTextFormat::TableCellLeftPadding) ? cell.leftPadding() : padding) +
                               cell.leftBorder();
            const qreal right = (cell.hasProperty(QTextFormat::TableCellRightPadding) ? cell.rightPadding() : padding) +
                                cell.rightBorder();
            spot.area = QRectF(spot.rect.left() - left, 0, spot.rect.width() + left + right, geometry->size.height());
            spot.fInCell = true;
        } else if (const auto* before = qobject_cast<const QTextTable*>(laid.frameAt(nPos - 1))) {
            spot.fAfterTable = block.length() == 1 && before->lastPosition() == nPos - 1;
        }
        geometry->blocks.push_back(std::move(spot));
    }
    MarkDevice device(geometry->marks, geometry->size);
    QPainter painter(&device);
    layout->draw(&painter, QAbstractTextDocumentLayout::PaintContext());
    return geometry;
}

// The layout of a page shown in another thread than the one that measured
// it: it draws the recorded fills and borders, and lays each line in sight
// out alone, in this thread, where the building thread's layout put it.
class PageLayout : public QAbstractTextDocumentLayout
{
public:
    PageLayout(QTextDocument* document, std::unique_ptr<const PageGeometry> geometryIn)
        : QAbstractTextDocumentLayout(document), geometry(std::move(geometryIn))
    {
    }

    void draw(QPainter* painter, const PaintContext& context) override
    {
        QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(), geometry->size);
        clip.setBottom(std::min(clip.bottom(), geometry->size.height()));
        painter->save();
        for (const PageGeometry::Mark& mark : geometry->marks) {
            if (!mark.bounds.intersects(clip)) continue;
            painter->setPen(mark.pen);
            painter->setBrush(mark.brush);
            painter->setBrushOrigin(mark.origin);
            painter->setRenderHints(painter->renderHints(), false);
            painter->setRenderHints(mark.hints);
            if (!mark.rects.isEmpty()) painter->drawRects(mark.rects);
            if (!mark.rectFs.isEmpty()) painter->drawRects(mark.rectFs);
            if (!mark.path.isEmpty()) painter->drawPath(mark.path);
        }
        painter->restore();

        // As the document layout draws a block: the palette's text colour,
        // a selection of table cells as the whole text of each cell.
        const QPen pen = painter->pen();
        painter->setPen(context.palette.color(QPalette::Text));
        std::vector<CellRange> cellRanges;
        for (const Selection& selection : context.selections)
            cellRanges.push_back(CellRange(selection.cursor));
        int nBlock = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next(), nBlock++) {
            const PageGeometry::Block& spot = geometry->blocks[nBlock];
            if (spot.rect.bottom() < clip.top() || spot.rect.top() > clip.bottom()) continue;
            const int nPos = block.position();
            QVector<QTextLayout::FormatRange> selected;
            for (size_t i = 0; i < cellRanges.size() && !spot.fAfterTable; i++) {
                const QTextCursor& cursor = context.selections[i].cursor;
                int nFrom = cursor.selectionStart(), nTo = cursor.selectionEnd();
                if (!cellRanges[i].Narrow(block, nFrom, nTo)) continue;
                if (nFrom - nPos >= block.length() || nTo <= nPos || nTo <= nFrom) continue;
                QTextLayout::FormatRange range;
                range.start = nFrom - nPos;
                range.length = nTo - nFrom;
                range.format = context.selections[i].format;
                if (spot.fInCell) range.format.clearProperty(QTextFormat::FullWidthSelection);
                selected.append(range);
            }
            const QRectF area = spot.area.isNull() ? clip : clip & spot.area;
            for (size_t nLine = FirstLineFrom(spot, clip.top()); nLine < spot.lines.size(); nLine++) {
                const PageGeometry::Line& line = spot.lines[nLine];
                if (line.pos.y() > clip.bottom()) break;
                QVector<QTextLayout::FormatRange> inLine = selected;
                for (QTextLayout::FormatRange& range : inLine)
                    range.start -= line.nStart;
                LayOutLine(block, nBlock, nLine)->draw(painter, QPointF(), inLine, area);
            }
        }
        painter->setPen(pen);
    }

    // As the document layout finds a position: in the flow of the page, the
    // first block or table whose height the point lies in (a table's width
    // too), at the point's height in it; in a table, the cell of the row and
    // column the point lies in; else the end of what lies above the point.
    // Exact only on a line's text.
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override
    {
        const QPointF at(Fixed(point.x()) / 64.0, Fixed(point.y()) / 64.0);
        QTextFrame* root = document()->rootFrame();
        const QTextFrame::iterator it = root->begin();
        int nPos = it.currentFrame() ? it.currentFrame()->firstPosition() : it.currentBlock().position();
        if (HitFlow(it, Before, at, nPos, accuracy) < Exact && accuracy == Qt::ExactHit) return -1;
        return std::max(0, std::min(nPos, root->lastPosition()));
    }

    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return geometry->size; }

    QRectF frameBoundingRect(QTextFrame* frame) const override
    {
        const PageGeometry::Frame* spot = FrameSpot(frame);
        return spot ? spot->rect : QRectF();
    }

    QRectF blockBoundingRect(const QTextBlock& block) const override
    {
        return block.isValid() ? geometry->blocks[block.blockNumber()].rect : QRectF();
    }

protected:
    // A page is not edited after it is measured.
    void documentChanged(int, int, int) override {}

private:
    // The text and formats of a block, taken once.
    struct BlockText {
        QString text;
        QVector<QTextLayout::FormatRange> formats;
    };

    // A selection of whole table cells, as the cursor of a selection that
    // ends in another cell of the table it starts in makes one.
    struct CellRange {
        explicit CellRange(const QTextCursor& cursor)
        {
            cursor.selectedTableCells(&nRow, &nRows, &nColumn, &nColumns);
            if (nRow >= 0) table = cursor.currentTable();
        }
        // Narrows a selection to a block's cell in the range, the whole of
        // its text; false when the block is a cell of the table outside it.
        bool Narrow(const QTextBlock& block, int& nFrom, int& nTo) const
        {
            if (!table || block.document()->frameAt(block.position()) != table) return true;
            const QTextTableCell cell = table->cellAt(block.position());
            if (cell.row() < nRow || cell.row() >= nRow + nRows || cell.column() < nColumn ||
                cell.column() >= nColumn + nColumns)
                return false;
            nFrom = cell.firstPosition();
            nTo = cell.lastPosition();
            return true;
        }
        QTextTable* table = nullptr;
        int nRow = -1, nRows = 0, nColumn = -1, nColumns = 0;
    };

    // Where a point lies against a block, a frame or a flow of them.
    enum Hit { Before, After, Inside, Exact };

    const std::unique_ptr<const PageGeometry> geometry;
    mutable std::vector<std::unique_ptr<const BlockText>> texts;
    mutable std::map<const QTextFrame*, size_t> frameIndex;

    const PageGeometry::Frame* FrameSpot(const QTextFrame* frame) const
    {
        if (frameIndex.empty()) {
            const std::vector<QTextFrame*> frames = Frames(*document());
            for (size_t i = 0; i < frames.size(); i++)
                frameIndex[frames[i]] = i;
        }
        const auto it = frameIndex.find(frame);
        return it == frameIndex.end() ? nullptr : &geometry->frames[it->second];
    }

    // A flow from it on: the first block or frame the point lies inside,
    // passing over an empty block before a table; else the furthest end
    // above the point or the nearest start below it from nPos on.
    Hit HitFlow(QTextFrame::iterator it, Hit hit, const QPointF& point, int& nPos, Qt::HitTestAccuracy accuracy) const
    {
        for (; !it.atEnd(); ++it) {
            int nAt = -1;
            const QTextBlock block = it.currentBlock();
            const Hit part = it.currentFrame() ? HitFrame(it.currentFrame(), point, nAt, accuracy)
                                               : HitBlock(block, point, nAt, accuracy);
            if (part >= Inside) {
                if (!it.currentFrame() && geometry->blocks[block.blockNumber()].fBeforeTable) continue;
                nPos = nAt;
                return part;
            }
            if ((part == Before && nAt < nPos) || (part == After && nAt > nPos)) {
                nPos = nAt;
                hit = part;
            }
        }
        return hit;
    }

    // A frame within the page: before it when above or left of it, after it
    // when below or right of it; a table's cell by its row and column.
    Hit HitFrame(QTextFrame* frame, const QPointF& point, int& nPos, Qt::HitTestAccuracy accuracy) const
    {
        const PageGeometry::Frame* spot = FrameSpot(frame);
        if (!spot) return Before;
        const QPointF in = point - spot->box.topLeft();
        if (in.y() < 0 || in.x() < 0) {
            nPos = frame->firstPosition() - 1;
            return Before;
        }
        if (in.y() > spot->box.height() || in.x() > spot->box.width()) {
            nPos = frame->lastPosition() + 1;
            return After;
        }
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table) {
            const QTextFrame::iterator it = frame->begin();
            nPos = it.currentFrame() ? it.currentFrame()->firstPosition() : it.currentBlock().position();
            return HitFlow(it, Before, point, nPos, accuracy);
        }
        const auto index = [](const std::vector<int>& starts, int v) {
            return static_cast<int>(std::upper_bound(starts.begin(), starts.end(), v) - starts.begin()) - 1;
        };
        const QTextTableCell cell =
            table->cellAt(index(spot->rowStarts, Fixed(point.y())), index(spot->columnStarts, Fixed(point.x())));
        if (!cell.isValid()) return Before;
        nPos = cell.firstPosition();
        const Hit hit = HitFlow(cell.begin(), Inside, point, nPos, accuracy);
        if (hit == Exact) return Exact;
        if (hit == After) nPos = cell.lastPosition();
        return Inside;
    }

    // A block: before it above its top margin, after it below its lines,
    // else on the line at the point's height, or the nearest line end.
    Hit HitBlock(const QTextBlock& block, const QPointF& point, int& nPos, Qt::HitTestAccuracy accuracy) const
    {
        const int nBlock = block.blockNumber();
        const PageGeometry::Block& spot = geometry->blocks[nBlock];
        nPos = block.position();
        if (point.y() < spot.hitRect.top() - spot.topMargin) return Before;
        if (point.y() > spot.hitRect.bottom()) {
            nPos += block.length();
            return After;
        }
        Hit hit = Inside;
        int nOffset = 0;
        for (size_t nLine = 0; nLine < spot.lines.size(); nLine++) {
            const PageGeometry::Line& line = spot.lines[nLine];
            if (line.natural.top() > point.y()) {
                nOffset = std::min(nOffset, line.nStart);
            } else if (line.natural.bottom() <= point.y()) {
                nOffset = std::max(nOffset, line.nStart + line.nLength);
            } else {
                if (line.natural.left() <= point.x() && line.natural.right() >= point.x()) hit = Exact;
                const auto mode =
                    accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters;
                nOffset = line.nStart + LayOutLine(block, nBlock, nLine)->lineAt(0).xToCursor(point.x(), mode);
                break;
            }
        }
        nPos += nOffset;
        return hit;
    }

    // The first line of a block that reaches below y; the count when none.
    static size_t FirstLineFrom(const PageGeometry::Block& spot, qreal y)
    {
        return std::partition_point(spot.lines.begin(), spot.lines.end(),
                                    [y](const PageGeometry::Line& line) { return line.pos.y() + line.height <= y; }) -
               spot.lines.begin();
    }

    // A line's own layout resolves relative font sizes against the
    // application's font, not the page's: each format carries its whole
    // font, as the page resolved it.
    const BlockText& TextOf(const QTextBlock& block, int nBlock) const
    {
        if (texts.empty()) texts.resize(geometry->blocks.size());
        if (!texts[nBlock]) {
            auto text = std::make_unique<BlockText>(BlockText{block.text(), block.textFormats()});
            for (QTextLayout::FormatRange& range : text->formats) {
                const QFont font = range.format.font();
                range.format.clearProperty(QTextFormat::FontSizeAdjustment);
                range.format.setFont(font, QTextCharFormat::FontPropertiesAll);
            }
            texts[nBlock] = std::move(text);
        }
        return *texts[nBlock];
    }

    // A line laid out alone, in this thread, with the formats of its block
    // and at its place in the page. A line that goes on in the next one
    // takes that line's first character along, laid out below the page,
    // where it is never drawn: the line then draws and selects as one that
    // does not end its block.
    std::unique_ptr<QTextLayout> LayOutLine(const QTextBlock& block, int nBlock, size_t nLine) const
    {
        const PageGeometry::Block& spot = geometry->blocks[nBlock];
        const PageGeometry::Line& at = spot.lines[nLine];
        const BlockText& text = TextOf(block, nBlock);
        const bool fLast = nLine + 1 == spot.lines.size();
        auto layout = std::make_unique<QTextLayout>(text.text.mid(at.nStart, at.nLength + (fLast ? 0 : 1)),
                                                    document()->defaultFont());
        layout->setTextOption(spot.option);
        const int nEnd = at.nStart + at.nLength;
        QVector<QTextLayout::FormatRange> formats;
        for (auto it = std::partition_point(text.formats.begin(), text.formats.end(),
                                            [&](const QTextLayout::FormatRange& range) {
                                                return range.start + range.length <= at.nStart;
                                            });
             it != text.formats.end() && it->start < nEnd; ++it) {
            QTextLayout::FormatRange range = *it;
            range.start = std::max(it->start, at.nStart) - at.nStart;
            range.length = std::min(it->start + it->length, nEnd) - at.nStart - range.start;
            formats.append(range);
        }
        layout->setFormats(formats);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setNumColumns(at.nLength, at.width);
        line.setPosition(at.pos);
        if (!fLast) {
            QTextLine rest = layout->createLine();
            rest.setNumColumns(1);
            rest.setPosition(QPointF(at.pos.x(), geometry->size.height() + 1));
        }
        layout->endLayout();
        return layout;
    }
};

// A page's document, set up as a rich-text label sets up its own: the
// label's font, its alignment, no wrapping but at line breaks, no margin
// round the page.
void SetUpPage(QTextDocument& doc, const QString& strHtml, const QFont& font, Qt::Alignment align)
{
    doc.setUndoRedoEnabled(false);
    doc.setDefaultFont(font);
    QTextOption option = doc.defaultTextOption();
    option.setAlignment(align);
    option.setWrapMode(QTextOption::ManualWrap);
    doc.setDefaultTextOption(option);
    doc.setHtml(strHtml);
    QTextFrameFormat frame = doc.rootFrame()->frameFormat();
    frame.setMargin(0);
    doc.rootFrame()->setFrameFormat(frame);
}
} // namespace

ExplorerPageView::ExplorerPageView(QWidget* parent) : QLabel(parent) {}

ExplorerPageView::~ExplorerPageView() = default;

std::unique_ptr<QTextDocument> ExplorerPageView::LayOut(const QString& strHtml, const QFont& font, Qt::Alignment align)
{
    auto doc = std::make_unique<QTextDocument>();
    SetUpPage(*doc, strHtml, font, align);
    // At its natural width, which the view never goes below: a wider view
    // draws the page left and top aligned the same. Asking the size lays
    // the whole page out now rather than a part at a time later.
    doc->setTextWidth(-1);
    doc->size();
    return doc;
}

std::unique_ptr<QTextDocument> ExplorerPageView::Prepare(const QString& strHtml, const QFont& font, Qt::Alignment align)
{
    std::unique_ptr<const PageGeometry> geometry = Measure(*LayOut(strHtml, font, align));
    const size_t nBlocks = geometry->blocks.size(), nFrames = geometry->frames.size();
    // The page's own layout is set before the text, so that no document
    // layout of this thread ever lays it out; its fonts are made again in
    // the view's thread when it is shown.
    auto page = std::make_unique<QTextDocument>();
    page->setDocumentLayout(new PageLayout(page.get(), std::move(geometry)));
    SetUpPage(*page, strHtml, UnsharedFont(font), align);
    // The same text parsed the same way: one block and frame for each that
    // was measured.
    if (static_cast<size_t>(page->blockCount()) != nBlocks || Frames(*page).size() != nFrames)
        throw std::runtime_error("the page does not match its measure");
    return page;
}

void ExplorerPageView::setPage(const QString& strHtmlIn, std::shared_ptr<QTextDocument> page)
{
    // The label's own text is dropped: a rich text left there would be
    // parsed and laid out again in this thread when asked for.
    if (!document) clear();
    // Every format's font is made again from this thread's font, before
    // anything draws or measures with them.
    if (page) page->setDefaultFont(font());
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
