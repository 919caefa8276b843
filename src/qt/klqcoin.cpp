// Entry point of the GUI program: prepares the process, the resources, the
// application object and the translations, and answers -help and -version.
#include "qt/klqcoin.h"

#include "consensus/amount.h"
#include "qt/helpmessagedialog.h"
#include "util/logging.h"
#include "util/uiinterface.h"
#include "util/util.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include <cstdio>

// Both resource bundles live in the static library, whose unreferenced
// objects the linker drops; their initialisers are called by name from the
// global namespace.
void InitResourceBundles()
{
    Q_INIT_RESOURCE(klqcoin);
    Q_INIT_RESOURCE(klqcoin_locale);
}

GorvaneApplication::GorvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

QString chooseLanguage()
{
    QString lang = QLocale::system().name();
    const QString stored = QSettings().value("language", "").toString();
    if (!stored.isEmpty()) lang = stored;
    return QString::fromStdString(GetOptionString("-lang", lang.toStdString()));
}

void installTranslators(QTranslator& qtBaseTranslator, QTranslator& qtTranslator, QTranslator& baseTranslator,
                        QTranslator& translator)
{
    QApplication::removeTranslator(&qtBaseTranslator);
    QApplication::removeTranslator(&qtTranslator);
    QApplication::removeTranslator(&baseTranslator);
    QApplication::removeTranslator(&translator);

    // "de_DE" gives the base language "de"; a name without territory has no
    // base language.
    const QString lang_territory = chooseLanguage();
    const int nSeparator = lang_territory.lastIndexOf('_');
    const QString lang = nSeparator < 0 ? QString() : lang_territory.left(nSeparator);

    const QString qtDir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (qtBaseTranslator.load("qt_" + lang, qtDir)) QApplication::installTranslator(&qtBaseTranslator);
    if (qtTranslator.load("qt_" + lang_territory, qtDir)) QApplication::installTranslator(&qtTranslator);
    if (baseTranslator.load(lang, ":/translations/")) QApplication::installTranslator(&baseTranslator);
    if (translator.load(lang_territory, ":/translations/")) QApplication::installTranslator(&translator);
}

std::string TranslateForNode(const char* psz)
{
    return QCoreApplication::translate("klqcoin", psz).toStdString();
}

void LogInitMessage(const std::string& message)
{
    LogFormatted("init message: %s\n", message);
}

void DebugMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    Q_UNUSED(context);
    if (type == QtDebugMsg || type == QtInfoMsg) {
        LogForCategory("qt", "GUI: %s\n", msg.toStdString());
    } else {
        LogFormatted("GUI: %s\n", msg.toStdString());
    }
}

int GuiMain(int argc, char* argv[])
{
    SetupProcessLocale();
    ParseCommandLine(argc, argv);

    InitResourceBundles();

    GorvaneApplication app(argc, argv);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

    // Both travel through queued connections between the node thread and
    // the GUI thread.
    qRegisterMetaType<bool*>();
    qRegisterMetaType<CAmount>("CAmount");

    // They select the settings store; until the network is known, that of
    // the main network.
    QApplication::setOrganizationName("KLQcoin");
    QApplication::setOrganizationDomain("klqcoin.org");
    QApplication::setApplicationName("KLQcoin-Qt");

    QTranslator qtBaseTranslator;
    QTranslator qtTranslator;
    QTranslator baseTranslator;
    QTranslator translator;
    installTranslators(qtBaseTranslator, qtTranslator, baseTranslator, translator);

    // From here on every text the node translates, the option help among
    // them, goes through the installed translators.
    boost::signals2::scoped_connection translation = uiSignals.TranslateText.connect(TranslateForNode);

    if (mapOptions.count("-?") || mapOptions.count("-help") || mapOptions.count("-version")) {
        HelpMessageDialog help(nullptr, mapOptions.count("-version") > 0);
        help.presentOrPrint();
        return 1;
    }

    // The start of the node and the main window come next; until then the
    // program says so instead of opening a window.
    fprintf(stderr, "klqcoin-qt: the wallet window is not built yet in this version; "
                    "it answers -help and -version only.\n");
    return 1;
}
