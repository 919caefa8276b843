// The block explorer window. This version has no pages yet: it can be shown
// and hidden and says so.
#ifndef KLQ_QT_BLOCKEXPLORER_H
#define KLQ_QT_BLOCKEXPLORER_H

#include <QMainWindow>

class BlockExplorer : public QMainWindow
{
    Q_OBJECT

public:
    explicit BlockExplorer(QWidget* parent = nullptr);
    ~BlockExplorer() override;
};

#endif // KLQ_QT_BLOCKEXPLORER_H
