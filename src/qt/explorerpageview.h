// The view that shows a block explorer page, laid out away from the GUI
// thread.
#ifndef KLQ_QT_EXPLORERPAGEVIEW_H
#define KLQ_QT_EXPLORERPAGEVIEW_H

#include <QClipboard>
#include <QFont>
#include <QLabel>
#include <QTextCursor>

#include <memory>

class QTextDocument;

// A copy of the font that shares no data with it. A font keeps the engines
// it resolved in the thread that used it, and copies share them: a worker
// lays a page out with a font of its own.
QFont UnsharedFont(const QFont& font);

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

#endif // KLQ_QT_EXPLORERPAGEVIEW_H
