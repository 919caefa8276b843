// Entry point of the GUI program and the callbacks that connect the node's
// user-interface signals to Qt.
#ifndef KLQ_QT_KLQCOIN_H
#define KLQ_QT_KLQCOIN_H

// Runs klqcoin-qt with the process arguments; returns its exit code.
int GuiMain(int argc, char* argv[]);

#endif // KLQ_QT_KLQCOIN_H
