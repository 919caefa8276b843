#include "qt/blockexplorer.h"

#include <QLabel>

BlockExplorer::BlockExplorer(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(tr("Blockchain Explorer"));
    QLabel* label = new QLabel(tr("The block explorer is not available in this version."), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
}

BlockExplorer::~BlockExplorer() = default;
