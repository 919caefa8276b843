// Console answers to the user-interface signals for the headless node:
// message boxes become a line on standard error and in the log.
#ifndef KLQ_NOUI_H
#define KLQ_NOUI_H

#include <string>

// Prints "<caption>: <message>" on standard error and, unless the style has
// MB_SECURE, in the log. Declines every question (answers false).
bool ConsoleMessageBox(const std::string& message, const std::string& caption, unsigned int style);

// Logs "init message: <message>"; nothing on the console.
void ConsoleInitMessage(const std::string& message);

// Connects the two handlers above to uiSignals, at the end of their lists.
void ConnectConsoleUi();

#endif // KLQ_NOUI_H
