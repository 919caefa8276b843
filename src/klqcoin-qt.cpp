// klqcoin-qt: the node with the Qt wallet; everything lives in klq_qt.
#include "qt/klqcoin.h"

int main(int argc, char* argv[])
{
    return GuiMain(argc, argv);
}
