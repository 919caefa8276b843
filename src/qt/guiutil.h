// Small services shared by the GUI's windows and dialogs: texts for dates,
// durations and peers, HTML escaping, file dialogs, node files, the
// start-on-login entry, window geometry, the style sheet and the dust test.
#ifndef KLQ_QT_GUIUTIL_H
#define KLQ_QT_GUIUTIL_H

#include "consensus/amount.h"

#include <QEvent>
#include <QHeaderView>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTableView>
#include <QTableWidgetItem>

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

class QAbstractItemView;
class QDateTime;
class QFont;
class QIcon;
class QProgressDialog;
class QRect;
class QUrl;
class QValidatedLineEdit;
class QWidget;
class SendCoinsRecipient;

namespace GUIUtil
{
// The date in the system locale's short format, a space, then "hh:mm".
QString dateTimeString(const QDateTime& date);
QString dateTimeStringFromTime(qint64 nTime);

// "Monospace" with the monospace style hint; for addresses.
QFont monospaceFont();

// A well-formed address of the usual length, shown as an example.
QString exampleAddress();

// Makes the entry the parent's focus proxy and gives it the fixed-pitch
// font, an example address as placeholder and the address validators.
void prepareAddressEdit(QValidatedLineEdit* widget, QWidget* parent);

// The one escape for outside text (labels, memos, peer strings) before it
// joins a tool tip or a rich-text label: '<', '>', '&' and '"' become
// entities, every space "&nbsp;", and with fMultiLine every newline
// "<br>\n". A tool tip made of nothing but outside text is best given as
// "<qt>" + escapeHtml(text) + "</qt>", so that it is rich text however short.
QString escapeHtml(const QString& str, bool fMultiLine = false);
QString escapeHtml(const std::string& str, bool fMultiLine = false);

// "N/A" for exactly 0, else whole milliseconds ("%1 ms").
QString pingTimeText(double dPingTime);
// "1 d 1 h 1 m 1 s"; zero parts left out, "0 s" for 0.
QString formatDuration(int secs);
// The low eight service bits joined by " & ", "None" without any.
QString formatServiceFlags(uint64_t mask);

// The suffix named by a filter such as "Comma separated file (*.csv)";
// empty when the filter names none.
QString getFilterSuffix(const QString& filter);

// The name with "." and the suffix appended when it has no suffix of its
// own (a final "." is not doubled); unchanged for an empty name or suffix.
QString nameWithFilterSuffix(const QString& name, const QString& suffix);

// A save dialog that appends the selected filter's suffix to a name that
// has none; the start folder defaults to the documents folder.
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter, QString* selectedSuffixOut = nullptr);
// An open dialog with the same start folder; nothing is appended.
QString askOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter, QString* selectedSuffixOut = nullptr);

// Both the system clipboard and the selection clipboard.
void copyToClipboard(const QString& str);
// The given role of the given column of the first selected row.
void copySelectedColumn(QAbstractItemView* view, int column, int role = Qt::EditRole);

boost::filesystem::path qstringToPath(const QString& path);
QString pathToQString(const boost::filesystem::path& path);

// The node's files, opened with the desktop's default application when
// they exist; when the desktop has no program for one, a message box names
// its path.
void showDebugLog();
void showConfigFile();
void showMasternodeConfFile();
void openBackupsFolder();

// Direct in the application object's thread, else blocking queued: for
// calls from the node's threads that wait for the GUI's answer.
Qt::ConnectionType guiThreadConnectionType();

// True when another window covers one of the widget's corners or centre.
bool isWidgetObscured(QWidget* w);

// $XDG_CONFIG_HOME/autostart, else $HOME/.config/autostart, else empty.
boost::filesystem::path autostartDirectory();
boost::filesystem::path autostartFilePath();
// The entry exists and no line of it holds both "Hidden" and "true".
bool isStartOnLoginEnabled();
// Writes or removes the entry; false when the program's own path cannot be
// read whole or the entry cannot be written.
bool setStartOnLogin(bool fEnable);

// The target of a symbolic link of at most 1023 bytes; false when the link
// cannot be read or its target fills the 1024-byte buffer (it may be cut).
bool readLinkTarget(const std::string& link, std::string& target);
// One argument of a desktop entry's Exec key: quoted with the key file's
// escapes when it holds a reserved character, every '%' doubled.
std::string quoteDesktopExecArgument(const std::string& arg);

// Position under prefix + "Pos", size under prefix + "Size".
void storeWindowGeometry(const QString& prefix, const QWidget* widget);
// A stored position of (0, 0), or none, centres the window on the screen.
// The window is also kept on the screen when shown (keepOnScreen): it is
// centred again with the size its layout gives it at its first show, and a
// stored position that would put it off the screen is moved onto it.
void loadWindowGeometry(const QString& prefix, const QSize& defaultSize, QWidget* widget);

// How a top-level window is placed each time it is shown: at its first show
// centred on the screen (Screen), on its parent's window or, without a
// parent, on the active window (Parent), or left where it is (Keep); at
// every show moved, and shrunk if need be, so that it lies inside the
// available area of its screen.
enum class Placement { Keep, Screen, Parent };
void keepOnScreen(QWidget* window, Placement firstShow);
// The rectangle of the given size and position moved, and shrunk if need
// be, into the area.
QRect fitRect(const QRect& rect, const QRect& area);

// The icon of a red push button: the white form of a dark icon (the
// resource name + "_light"), and its grey form ("_disabled") for the button
// disabled.
QIcon redButtonIcon(const QString& name);

// The width an item view's cell needs beside its text's own.
int itemTextMargin(const QWidget* view);

// The style sheet resource ":/css/default"; empty when it cannot be read.
// The first call also makes every line edit's placeholder its text colour
// at half opacity, which the sheet's text colour would override.
QString readStyleSheet();
// Sets readStyleSheet on a window built from its form, and gives the
// standard buttons of its button boxes the sheet's icons: made with the
// form, they kept those of the style they were made under.
void applyStyleSheet(QWidget* window);

// The modal progress dialog of a long wallet or node task, held in *dialog:
// 0 opens it (replacing one still open), 100 closes and deletes it, a value
// between moves it on while it is open.
void updateProgressDialog(QProgressDialog*& dialog, const QString& title, int nProgress);

// Whether an output of the amount to the address is dust at the node's
// minimum relay fee rate; an invalid address counts as an empty script.
bool isDustOutput(const QString& address, const CAmount& amount);

// Payment URIs "klqcoin:ADDRESS?amount=..&label=..&message..", parameters
// always in this order. The readers only convert: they do not check the
// address, the amount's range or the network. On success the whole of a
// fresh recipient (address, label, amount and message filled) is assigned to
// *out when out is given; on failure *out is left untouched.
QString formatPaymentUri(const SendCoinsRecipient& info);
bool parsePaymentUri(const QUrl& uri, SendCoinsRecipient* out);
bool parsePaymentUriText(QString uri, SendCoinsRecipient* out);

// Shows a long plain tool tip as rich text that wraps only at its own line
// breaks: escaped and wrapped in "<qt style='white-space:pre'>". A rich
// tool tip is wrapped as it is, so its producer must have escaped any
// outside text in it.
class ToolTipToRichTextFilter : public QObject
{
    Q_OBJECT

public:
    explicit ToolTipToRichTextFilter(int size_threshold, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* obj, QEvent* evt) override;

private:
    int size_threshold;
};

// Keeps the last column of a table filling the header's free width while
// the user resizes the other columns.
class TableViewLastColumnResizingFixer : public QObject
{
    Q_OBJECT

public:
    TableViewLastColumnResizingFixer(QTableView* table, int lastColMinimumWidth, int allColsMinimumWidth);
    // Called by the owning view from its resize event.
    void widenColumn(int column);

private:
    QTableView* tableView;
    int lastColumnMinimumWidth;
    int allColumnsMinimumWidth;
    int lastColumnIndex;
    int columnCount;
    int secondToLastColumnIndex;

    void adjustTableColumnsWidth();
    int getAvailableWidthForColumn(int column);
    int getColumnsWidth();
    void connectViewHeadersSignals();
    void disconnectViewHeadersSignals();
    void setViewHeaderResizeMode(int logicalIndex, QHeaderView::ResizeMode resizeMode);
    void resizeColumn(int nColumnIndex, int width);

private Q_SLOTS:
    void on_sectionResized(int logicalIndex, int oldSize, int newSize);
    void on_geometriesChanged();
};

// A duration cell that sorts by its seconds rather than by its text.
class DHMSTableWidgetItem : public QTableWidgetItem
{
public:
    explicit DHMSTableWidgetItem(int64_t seconds);
    bool operator<(const QTableWidgetItem& other) const override;

private:
    int64_t value;
};

} // namespace GUIUtil

#endif // KLQ_QT_GUIUTIL_H
