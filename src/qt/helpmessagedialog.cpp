/*
 * Builds either the version and licence or the option help, in the constructor, and keeps each in
 * two forms: rich content in the form's widgets and a plain copy for the console. The option help
 * starts as one indented string, which the constructor splits into lines and sorts by their
 * indentation into headings, options and help texts. Printing needs only the constructed object,
 * while the window geometry is loaded at construction and stored at destruction if the dialog was
 * shown.
 */
#include "qt/helpmessagedialog.h"

#include "node/init.h"
#include "qt/guiutil.h"
#include "util/clientversion.h"
#include "util/strformat.h"
#include "util/util.h"

#include <ui_helpmessagedialog.h>

#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextTable>

#include <cstdio>

// Both variants share this prefix, so the about box and the option help open with the same
// remembered position and size.
static const char* const GEOMETRY_PREFIX = "nHelpMessageDialogWindow";

// A translated help text with one number in its "%u"; a translation whose
// conversions do not fit the number falls back to the English text.
static std::string HelpWithNumber(const QString& translated, const char* pszSource, unsigned int n)
{
    try {
        return FormatString(translated.toStdString(), n);
    } catch (const FormatError&) {
        // This call is outside the try block, so the English text must itself fit one unsigned
        // number: a FormatError from it would reach the caller.
        return FormatString(std::string(pszSource), n);
    }
}

// The GUI's own options, after the node's.
static std::string BuildGuiOptionsHelp()
{
    // The macro only marks the literal for translation and yields it unchanged, so one pointer
    // serves as both the lookup key for tr and the English fallback.
    static const char* const pszChooseDataDir = QT_TRANSLATE_NOOP("HelpMessageDialog",
                                                                  "Choose data directory on startup (default: %u)");
    static const char* const pszSplash = QT_TRANSLATE_NOOP("HelpMessageDialog",
                                                           "Show splash screen on startup (default: %u)");
    std::string s = FormatHelpGroup(HelpMessageDialog::tr("UI Options:").toStdString());
    s += FormatHelpOption("-choosedatadir",
                          HelpWithNumber(HelpMessageDialog::tr(pszChooseDataDir), pszChooseDataDir, 0));
    s += FormatHelpOption("-lang=<lang>",
                          HelpMessageDialog::tr("Set language, for example \"de_DE\" (default: system locale)")
                              .toStdString());
    s += FormatHelpOption("-min", HelpMessageDialog::tr("Start minimized").toStdString());
    s += FormatHelpOption("-rootcertificates=<file>",
                          HelpMessageDialog::tr("Set SSL root certificates for payment request (default: -system-)")
                              .toStdString());
    s += FormatHelpOption("-splash", HelpWithNumber(HelpMessageDialog::tr(pszSplash), pszSplash, 1));
    return s;
}

QString HelpMessageDialog::licenceToHtml(const QString& licence)
{
    // The licence is the program's own text, so the plain escape suffices
    // here; it keeps the spaces that let the label wrap its lines (the
    // escape for outside text makes them unbreakable). Minimal matching:
    // each pair of angle brackets separately.
    static const QRegularExpression address("<(.*?)>");
    QString html;
    int nPos = 0;
    QRegularExpressionMatchIterator it = address.globalMatch(licence);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Escaped before it enters the href, so a quote in the address cannot end the attribute.
        // The dot does not match a newline, so a bracket pair split over two lines stays ordinary
        // text.
        const QString target = match.captured(1).toHtmlEscaped();
        html += licence.mid(nPos, match.capturedStart() - nPos).toHtmlEscaped();
        html += "<a href=\"" + target + "\">" + target + "</a>";
        // With an address matched from 4 to 10, characters 0 to 3 are copied escaped, the link
        // follows, and copying resumes at 10.
        nPos = match.capturedEnd();
    }
    html += licence.mid(nPos).toHtmlEscaped();
    // Done last, because escaping would turn the inserted breaks into visible text. A single
    // newline stays and is shown as a space.
    return html.replace("\n\n", "<br><br>");
}

HelpMessageDialog::HelpMessageDialog(QWidget* parent, bool about) : QDialog(parent), ui(new Ui::HelpMessageDialog)
{
    ui->setupUi(this);
    GUIUtil::loadWindowGeometry(GEOMETRY_PREFIX, size(), this);

    QString version = tr("KLQCOIN") + " " + tr("version") + " " + QString::fromStdString(GetFullVersionString());
    // Pointer size in bits: 8 bytes give 64, 4 bytes give 32.
    version += " " + tr("(%1-bit)").arg(8 * sizeof(void*));

    if (about) {
        setWindowTitle(tr("About KLQCOIN"));
        const QString licence = QString::fromStdString(BuildLicenceText());

        ui->aboutMessage->setTextFormat(Qt::RichText);
        ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        text = version + "\n" + licence;
        ui->aboutMessage->setText(version.toHtmlEscaped() + "<br><br>" + licenceToHtml(licence));
        ui->aboutMessage->setWordWrap(true);
        ui->helpMessage->setVisible(false);
        return;
    }

    setWindowTitle(tr("Command-line options"));
    const QString header = tr("Usage:") + "\n" + "  klqcoin-qt [" + tr("command-line options") +
                           "]                     " + "\n";
    QTextCursor cursor(ui->helpMessage->document());
    cursor.insertText(version);
    cursor.insertBlock();
    cursor.insertText(header);
    cursor.insertBlock();

    const QString options = QString::fromStdString(BuildOptionsHelp(HMM_KLQCOIN_QT) + BuildGuiOptionsHelp());
    text = version + "\n" + header + "\n" + options;

    // Two columns, option and help text; group headings in bold between
    // the tables.
    QTextTableFormat tableFormat;
    tableFormat.setBorder(0);
    tableFormat.setCellPadding(2);
    tableFormat.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 35),
                                           QTextLength(QTextLength::PercentageLength, 65)});
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);

    // The third character decides: two spaces and a dash start an option, three spaces continue a
    // help text, and other non-empty lines are headings.
    for (const QString& line : options.split("\n")) {
        if (line.startsWith("  -")) {
            // The help text starts with a heading; should it not, the
            // option still gets a table.
            if (!cursor.currentTable()) cursor.insertTable(1, 2, tableFormat);
            // The row must exist before the cursor can move into it. From the help cell of row 3,
            // PreviousCell goes to its option cell and NextRow to the option cell of row 4. In a
            // new table the cursor starts in row 0, which stays empty.
            cursor.currentTable()->appendRows(1);
            cursor.movePosition(QTextCursor::PreviousCell);
            cursor.movePosition(QTextCursor::NextRow);
            cursor.insertText(line.trimmed());
            cursor.movePosition(QTextCursor::NextCell);
        } else if (line.startsWith("   ")) {
            // Continuation lines of one help text join in one cell.
            cursor.insertText(line.trimmed() + ' ');
        } else if (!line.isEmpty()) {
            if (cursor.currentTable()) cursor.currentTable()->appendRows(1);
            cursor.movePosition(QTextCursor::Down);
            cursor.insertText(line.trimmed(), bold);
            // Leaves the cursor in the new table's first cell, where the next option line finds it
            // as the current table.
            cursor.insertTable(1, 2, tableFormat);
        }
    }

    // Moves the widget's own cursor, which is separate from the one used above, so that the view
    // opens at the top.
    ui->helpMessage->moveCursor(QTextCursor::Start);
    ui->scrollArea->setVisible(false);
}

HelpMessageDialog::~HelpMessageDialog()
{
    if (fShown) GUIUtil::storeWindowGeometry(GEOMETRY_PREFIX, this);
    delete ui;
}

void HelpMessageDialog::showEvent(QShowEvent* event)
{
    // Never cleared, so a dialog closed long before its destruction still stores its geometry.
    fShown = true;
    QDialog::showEvent(event);
}

void HelpMessageDialog::writeToConsole()
{
    // Passed as an argument, not as the format, so percent signs in the text print as they are.
    fprintf(stdout, "%s\n", text.toLocal8Bit().constData());
    fflush(stdout);
}

void HelpMessageDialog::presentOrPrint()
{
    writeToConsole();
}

void HelpMessageDialog::on_okButton_accepted()
{
    // QDialog treats closing as rejection, so the result code does not tell that OK was pressed.
    close();
}
