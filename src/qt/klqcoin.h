// Entry point of the GUI program and the callbacks that connect the node's
// user-interface signals to Qt.
#ifndef KLQ_QT_KLQCOIN_H
#define KLQ_QT_KLQCOIN_H

#include <QApplication>
#include <QMetaType>
#include <QString>

#include <string>

class QMessageLogContext;
class QTranslator;

// The node's modal questions hand their answer back through a bool* over
// queued connections.
Q_DECLARE_METATYPE(bool*)

// The application object of klqcoin-qt. For now a plain QApplication: the
// program answers -help and -version and does not yet start the node.
class GorvaneApplication : public QApplication
{
    Q_OBJECT

public:
    GorvaneApplication(int& argc, char** argv);
};

// Runs klqcoin-qt with the process arguments; returns its exit code.
int GuiMain(int argc, char* argv[]);

// Registers the two compiled-in resource bundles: the art with the style
// sheet (":/icons/", ":/images/", ":/movies/", ":/css/") and the
// translations (":/translations/"). A program that links the GUI library
// calls it before it uses any of them.
void InitResourceBundles();

// The language and territory to translate into ("de_DE"): "-lang", else the
// stored "language" setting, else the system locale.
QString chooseLanguage();

// Removes the four translators from the application and installs again
// those that load for chooseLanguage(): Qt's base language and language with
// territory, then the program's, so the most specific program translation
// is consulted first.
void installTranslators(QTranslator& qtBaseTranslator, QTranslator& qtTranslator, QTranslator& baseTranslator,
                        QTranslator& translator);

// Handler of uiSignals.TranslateText: the text translated in the context
// "klqcoin", as UTF-8.
std::string TranslateForNode(const char* psz);

// Handler of uiSignals.InitProgressMessage: logs every start-up message.
void LogInitMessage(const std::string& message);

// Qt message handler: Qt's messages go to the log as "GUI: ..."; debug and
// info messages only with the log category "qt".
void DebugMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);

#endif // KLQ_QT_KLQCOIN_H
