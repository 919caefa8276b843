// Entry point of the GUI program.
#include "qt/klqcoin.h"

#include <QApplication>

int GuiMain(int argc, char* argv[])
{
    QApplication app(argc, argv);
    return 1;
}
