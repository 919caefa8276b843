// GUIUtil: the shared GUI helpers (see guiutil.h).
#include "qt/guiutil.h"

#include "qt/gorvaneaddressvalidator.h"
#include "qt/gorvaneunits.h"
#include "qt/qvalidatedlineedit.h"
#include "qt/sendcoinsrecipient.h"

#include "chain/main.h"
#include "consensus/transaction.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/util.h"
#include "util/utiltime.h"

#include <QProgressDialog>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QRegExp>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QStyle>
#include <QTextDocument>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <utility>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace GUIUtil
{
QString dateTimeString(const QDateTime& date)
{
    return QLocale::system().toString(date.date(), QLocale::ShortFormat) + QString(" ") +
           date.toString("hh:mm");
}

QString dateTimeStringFromTime(qint64 nTime)
{
    return dateTimeString(QDateTime::fromSecsSinceEpoch(nTime));
}

QFont monospaceFont()
{
    QFont font("Monospace");
    font.setStyleHint(QFont::Monospace);
    return font;
}

QString exampleAddress() { return "NR98Vxzf7xVB9L5mNpptbfKUXksb2h8HSp"; }

void prepareAddressEdit(QValidatedLineEdit* widget, QWidget* parent)
{
    parent->setFocusProxy(widget);
    widget->setFont(monospaceFont());
    // A well-formed main-network address that belongs to no known key.
    widget->setPlaceholderText(QCoreApplication::translate("GUIUtil", "Enter a KLQ address (e.g. %1)").arg(exampleAddress()));
    widget->setValidator(new GorvaneAddressEntryValidator(parent));
    widget->setCheckValidator(new GorvaneAddressCheckValidator(parent));
}

QString escapeHtml(const QString& str, bool fMultiLine)
{
    QString escaped = str.toHtmlEscaped();
    escaped = escaped.replace(" ", "&nbsp;");
    if (fMultiLine) {
        escaped = escaped.replace("\n", "<br>\n");
    }
    return escaped;
}

QString escapeHtml(const std::string& str, bool fMultiLine)
{
    return escapeHtml(QString::fromStdString(str), fMultiLine);
}

QString pingTimeText(double dPingTime)
{
    if (dPingTime == 0)
        return QCoreApplication::translate("GUIUtil", "N/A");
    // Cut toward zero; held within int so that no value overflows the cast.
    const double dMillis = dPingTime * 1000;
    int nMillis = 0;
    if (dMillis >= INT_MAX)
        nMillis = INT_MAX;
    else if (dMillis <= INT_MIN)
        nMillis = INT_MIN;
    else if (dMillis == dMillis)
        nMillis = static_cast<int>(dMillis);
    return QCoreApplication::translate("GUIUtil", "%1 ms").arg(QString::number(nMillis, 10));
}

QString formatDuration(int secs)
{
    QStringList strList;
    const int days = secs / 86400;
    const int hours = (secs % 86400) / 3600;
    const int mins = (secs % 3600) / 60;
    const int seconds = secs % 60;

    if (days)
        strList.append(QCoreApplication::translate("GUIUtil", "%1 d").arg(days));
    if (hours)
        strList.append(QCoreApplication::translate("GUIUtil", "%1 h").arg(hours));
    if (mins)
        strList.append(QCoreApplication::translate("GUIUtil", "%1 m").arg(mins));
    if (seconds || (!days && !hours && !mins))
        strList.append(QCoreApplication::translate("GUIUtil", "%1 s").arg(seconds));
    return strList.join(" ");
}

QString formatServiceFlags(uint64_t mask)
{
    QStringList strList;
    for (int i = 0; i < 8; i++) {
        const uint64_t check = uint64_t{1} << i;
        if (!(mask & check))
            continue;
        switch (check) {
        case 1:
            strList.append(QCoreApplication::translate("GUIUtil", "NETWORK"));
            break;
        case 4:
        case 16:
            strList.append(QCoreApplication::translate("GUIUtil", "BLOOM"));
            break;
        default:
            strList.append(QString("%1[%2]").arg(QCoreApplication::translate("GUIUtil", "UNKNOWN")).arg(check));
        }
    }
    if (strList.isEmpty())
        return QCoreApplication::translate("GUIUtil", "None");
    return strList.join(" & ");
}

QString getFilterSuffix(const QString& filter)
{
    QRegExp filter_re(".* \\(\\*\\.(.*)[ \\)]");
    if (filter_re.exactMatch(filter))
        return filter_re.cap(1);
    return QString();
}

QString nameWithFilterSuffix(const QString& name, const QString& suffix)
{
    QString result = name;
    if (!result.isEmpty() && QFileInfo(result).suffix().isEmpty() && !suffix.isEmpty()) {
        if (!result.endsWith("."))
            result.append(".");
        result.append(suffix);
    }
    return result;
}

static QString startFolder(const QString& dir)
{
    if (!dir.isEmpty())
        return dir;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter, QString* selectedSuffixOut)
{
    QString selectedFilter;
    const QString result = QDir::toNativeSeparators(
        QFileDialog::getSaveFileName(parent, caption, startFolder(dir), filter, &selectedFilter));

    const QString selectedSuffix = getFilterSuffix(selectedFilter);
    if (selectedSuffixOut)
        *selectedSuffixOut = selectedSuffix;
    return nameWithFilterSuffix(result, selectedSuffix);
}

QString askOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter, QString* selectedSuffixOut)
{
    QString selectedFilter;
    const QString result = QDir::toNativeSeparators(
        QFileDialog::getOpenFileName(parent, caption, startFolder(dir), filter, &selectedFilter));
    if (selectedSuffixOut)
        *selectedSuffixOut = getFilterSuffix(selectedFilter);
    return result;
}

void copyToClipboard(const QString& str)
{
    QApplication::clipboard()->setText(str, QClipboard::Clipboard);
    QApplication::clipboard()->setText(str, QClipboard::Selection);
}

void copySelectedColumn(QAbstractItemView* view, int column, int role)
{
    if (!view || !view->selectionModel())
        return;
    const QModelIndexList selection = view->selectionModel()->selectedRows(column);
    if (!selection.isEmpty())
        copyToClipboard(selection.at(0).data(role).toString());
}

fs::path qstringToPath(const QString& path)
{
    return fs::path(path.toStdString());
}

QString pathToQString(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

static void openIfExists(const fs::path& path)
{
    boost::system::error_code ec;
    if (!fs::exists(path, ec))
        return;
    const QString strPath = pathToQString(path);
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(strPath)))
        return;
    // Without a program for it the desktop only writes to the log, so the
    // user is told where the file or folder is.
    QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("GUIUtil", "Cannot open"),
                    QCoreApplication::translate("GUIUtil", "No program was found to open %1.")
                        .arg(QDir::toNativeSeparators(strPath)),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void showDebugLog()
{
    openIfExists(GetDataDirectory() / "debug.log");
}

void showConfigFile()
{
    openIfExists(GetConfigFilePath());
}

void showMasternodeConfFile()
{
    openIfExists(GetMasternodeConfigFilePath());
}

void openBackupsFolder()
{
    openIfExists(GetDataDirectory() / "backups");
}

Qt::ConnectionType guiThreadConnectionType()
{
    if (QThread::currentThread() != qApp->thread())
        return Qt::BlockingQueuedConnection;
    return Qt::DirectConnection;
}

static bool checkPoint(const QPoint& p, const QWidget* w)
{
    QWidget* atW = QApplication::widgetAt(w->mapToGlobal(p));
    return atW && atW->window() == w;
}

bool isWidgetObscured(QWidget* w)
{
    const int width = w->width(), height = w->height();
    const QPoint points[] = {QPoint(0, 0), QPoint(width - 1, 0), QPoint(0, height - 1),
                             QPoint(width - 1, height - 1), QPoint(width / 2, height / 2)};
    for (const QPoint& p : points) {
        if (!checkPoint(p, w))
            return true;
    }
    return false;
}

fs::path autostartDirectory()
{
    if (const char* pszConfigHome = getenv("XDG_CONFIG_HOME"))
        return fs::path(pszConfigHome) / "autostart";
    if (const char* pszHome = getenv("HOME"))
        return fs::path(pszHome) / ".config" / "autostart";
    return fs::path();
}

fs::path autostartFilePath()
{
    return autostartDirectory() / "klqcoin.desktop";
}

bool isStartOnLoginEnabled()
{
    std::ifstream optionFile(autostartFilePath().string());
    if (!optionFile.good())
        return false;
    std::string line;
    while (std::getline(optionFile, line)) {
        if (line.find("Hidden") != std::string::npos && line.find("true") != std::string::npos)
            return false;
    }
    return true;
}

bool readLinkTarget(const std::string& link, std::string& target)
{
    char pszExePath[1025];
    memset(pszExePath, 0, sizeof(pszExePath));
    const ssize_t r = readlink(link.c_str(), pszExePath, sizeof(pszExePath) - 1);
    // A target that fills the buffer may have been cut: refuse it rather
    // than hand on a wrong path.
    if (r <= 0 || r >= static_cast<ssize_t>(sizeof(pszExePath) - 1))
        return false;
    target.assign(pszExePath, r);
    return true;
}

std::string quoteDesktopExecArgument(const std::string& arg)
{
    // Characters that make an argument need quotes in an Exec key.
    // A carriage return is not among them but would break the key's line.
    static const char* const reserved = " \t\n\r\"'\\><~|&;$*?#()`";
    // Field codes start with '%'; a literal one is "%%" (in or out of quotes).
    std::string unquoted;
    bool fNeedsQuotes = arg.empty();
    for (char c : arg) {
        if (c == '%')
            unquoted += "%%";
        else
            unquoted += c;
        if (c != '\0' && strchr(reserved, c))
            fNeedsQuotes = true;
    }
    if (!fNeedsQuotes)
        return unquoted;

    // Inside quotes '"', '`', '$' and '\' take a backslash; the key file's
    // string escapes are then applied on top (a backslash doubled, newline,
    // tab and carriage return as \n, \t, \r).
    std::string quoted = "\"";
    for (char c : unquoted) {
        switch (c) {
        case '"':
        case '`':
        case '$':
            quoted += "\\\\";
            quoted += c;
            break;
        case '\\':
            quoted += "\\\\\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\r':
            quoted += "\\r";
            break;
        default:
            quoted += c;
        }
    }
    quoted += "\"";
    return quoted;
}

bool setStartOnLogin(bool fEnable)
{
    if (!fEnable) {
        boost::system::error_code ec;
        fs::remove(autostartFilePath(), ec);
        return true;
    }

    std::string programPath;
    if (!readLinkTarget("/proc/self/exe", programPath))
        return false;

    boost::system::error_code ec;
    fs::create_directories(autostartDirectory(), ec);

    std::ofstream optionFile(autostartFilePath().string(), std::ios_base::out | std::ios_base::trunc);
    if (!optionFile.good())
        return false;
    optionFile << "[Desktop Entry]\n";
    optionFile << "Type=Application\n";
    optionFile << "Name=KLQcoin\n";
    optionFile << "Exec=" << quoteDesktopExecArgument(programPath) << " -min\n";
    optionFile << "Terminal=false\n";
    optionFile << "Hidden=false\n";
    optionFile.close();
    return !optionFile.fail();
}

void storeWindowGeometry(const QString& prefix, const QWidget* widget)
{
    QSettings settings;
    settings.setValue(prefix + "Pos", widget->pos());
    settings.setValue(prefix + "Size", widget->size());
}

void loadWindowGeometry(const QString& prefix, const QSize& defaultSize, QWidget* widget)
{
    QSettings settings;
    QPoint pos = settings.value(prefix + "Pos").toPoint();
    const QSize size = settings.value(prefix + "Size", defaultSize).toSize();

    const bool fCentre = pos.x() == 0 && pos.y() == 0;
    if (fCentre) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect screenRect = screen->geometry();
            pos.setX((screenRect.width() - size.width()) / 2);
            pos.setY((screenRect.height() - size.height()) / 2);
        }
    }
    widget->resize(size);
    widget->move(pos);
    // The size is not final yet: the window's layout may still make it
    // larger than the stored or default size.
    keepOnScreen(widget, fCentre ? Placement::Screen : Placement::Keep);
}

QRect fitRect(const QRect& rect, const QRect& area)
{
    QRect fitted(rect.topLeft(), rect.size().boundedTo(area.size()));
    if (fitted.right() > area.right()) fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom()) fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left()) fitted.moveLeft(area.left());
    if (fitted.top() < area.top()) fitted.moveTop(area.top());
    return fitted;
}

namespace
{
// Places its window on every show event, which comes after the window's
// layout has given it its size and before the window is mapped.
class WindowPlacer : public QObject
{
public:
    WindowPlacer(QWidget* windowIn, Placement placementIn)
        : QObject(windowIn), window(windowIn), placement(placementIn)
    {
        window->installEventFilter(this);
    }

    void setPlacement(Placement placementIn) { placement = placementIn; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window && event->type() == QEvent::Show && window->isWindow()) place();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window;
    Placement placement;
    bool fShown = false;

    // The window to centre on: the parent's, else the active one.
    const QWidget* centreWindow() const
    {
        const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : QApplication::activeWindow();
        return parent && parent != window && parent->isVisible() ? parent : nullptr;
    }

    void place()
    {
        // Frame and all where the desktop draws one; before the first
        // mapping the frame is not known and the two are the same.
        const QSize frameExtra = window->frameGeometry().size() - window->size();
        QRect rect(window->pos(), window->size() + frameExtra);
        const QScreen* screen = nullptr;
        if (!fShown && placement != Placement::Keep) {
            const QWidget* parent = placement == Placement::Parent ? centreWindow() : nullptr;
            if (parent) {
                rect.moveCenter(parent->frameGeometry().center());
                screen = parent->screen();
            } else {
                screen = QGuiApplication::primaryScreen();
                if (screen) rect.moveCenter(screen->geometry().center());
            }
        }
        fShown = true;
        if (QScreen* at = QGuiApplication::screenAt(rect.center())) screen = at;
        if (!screen) screen = window->screen();
        if (!screen) return;
        const QRect fitted = fitRect(rect, screen->availableGeometry());
        if (fitted.size() != rect.size()) window->resize(fitted.size() - frameExtra);
        if (fitted.topLeft() != window->pos()) window->move(fitted.topLeft());
    }
};
} // namespace

void keepOnScreen(QWidget* window, Placement firstShow)
{
    for (QObject* child : window->children()) {
        if (WindowPlacer* placer = dynamic_cast<WindowPlacer*>(child)) {
            placer->setPlacement(firstShow);
            return;
        }
    }
    new WindowPlacer(window, firstShow);
}

int itemTextMargin(const QWidget* view)
{
    // The item delegate keeps the focus frame's margin and one pixel free on
    // each side of the text; a few more keep it clear of the grid.
    return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 6;
}

QIcon redButtonIcon(const QString& name)
{
    QIcon icon;
    icon.addFile(name + "_light", QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(name + "_disabled", QSize(), QIcon::Disabled, QIcon::Off);
    return icon;
}

namespace
{
// Qt 5 style sheets give a line edit's placeholder the sheet's text colour,
// so that an empty field with an example looks filled in. On the
// application, this gives every line edit's placeholder its text colour at
// half opacity again each time its palette changes (as a style sheet sets
// it); the change it makes itself finds the colours right and stops there.
class PlaceholderColourFilter : public QObject
{
public:
    explicit PlaceholderColourFilter(QObject* parent) : QObject(parent) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            if (QLineEdit* edit = qobject_cast<QLineEdit*>(watched))
                dimPlaceholder(edit);
        return false;
    }

private:
    static void dimPlaceholder(QLineEdit* edit)
    {
        QPalette palette = edit->palette();
        bool fChanged = false;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QColor colour = palette.color(group, QPalette::Text);
            colour.setAlpha(colour.alpha() / 2);
            if (palette.color(group, QPalette::PlaceholderText) == colour)
                continue;
            palette.setColor(group, QPalette::PlaceholderText, colour);
            fChanged = true;
        }
        if (fChanged)
            edit->setPalette(palette);
    }
};
} // namespace

QString readStyleSheet()
{
    // With the first window that takes the sheet, for the whole program.
    static QPointer<QObject> placeholderFilter;
    if (!placeholderFilter && QCoreApplication::instance()) {
        placeholderFilter = new PlaceholderColourFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(placeholderFilter);
    }

    QSettings settings;
    settings.setValue("fCSSexternal", false);

    QFile qFile(":/css/default");
    if (!qFile.open(QFile::ReadOnly))
        return QString();
    const QByteArray data = qFile.readAll();
    return QString::fromLatin1(data.constData(), static_cast<int>(qstrnlen(data.constData(), data.size())));
}

void applyStyleSheet(QWidget* window)
{
    window->setStyleSheet(readStyleSheet());
    static const std::pair<QDialogButtonBox::StandardButton, QStyle::StandardPixmap> ICONS[] = {
        {QDialogButtonBox::Ok, QStyle::SP_DialogOkButton},
        {QDialogButtonBox::Save, QStyle::SP_DialogSaveButton},
        {QDialogButtonBox::Open, QStyle::SP_DialogOpenButton},
        {QDialogButtonBox::Cancel, QStyle::SP_DialogCancelButton},
        {QDialogButtonBox::Close, QStyle::SP_DialogCloseButton},
        {QDialogButtonBox::Apply, QStyle::SP_DialogApplyButton},
        {QDialogButtonBox::Reset, QStyle::SP_DialogResetButton},
        {QDialogButtonBox::Help, QStyle::SP_DialogHelpButton},
        {QDialogButtonBox::Discard, QStyle::SP_DialogDiscardButton},
        {QDialogButtonBox::Yes, QStyle::SP_DialogYesButton},
        {QDialogButtonBox::No, QStyle::SP_DialogNoButton},
    };
    for (QDialogButtonBox* box : window->findChildren<QDialogButtonBox*>()) {
        if (!box->style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, box)) continue;
        for (QAbstractButton* button : box->buttons()) {
            const QDialogButtonBox::StandardButton which = box->standardButton(button);
            for (const auto& icon : ICONS)
                if (icon.first == which) button->setIcon(box->style()->standardIcon(icon.second, nullptr, box));
        }
    }
}

bool isDustOutput(const QString& address, const CAmount& amount)
{
    const CTxDestination dest = CGorvaneAddress(address.toStdString()).Get();
    const CScript script = ScriptForDestination(dest);
    const CTxOut txOut(amount, script);
    return txOut.IsDust(minRelayFeeRate);
}

QString formatPaymentUri(const SendCoinsRecipient& info)
{
    QString ret = QString("klqcoin:%1").arg(info.address);
    int paramCount = 0;

    if (info.amount) {
        ret += QString("?amount=%1")
                   .arg(GorvaneUnits::formatAmount(GorvaneUnits::KLQ, info.amount, false, GorvaneUnits::NoSeparators));
        paramCount++;
    }
    if (!info.label.isEmpty()) {
        const QString lbl(QUrl::toPercentEncoding(info.label));
        ret += QString("%1label=%2").arg(paramCount == 0 ? "?" : "&").arg(lbl);
        paramCount++;
    }
    if (!info.message.isEmpty()) {
        const QString msg(QUrl::toPercentEncoding(info.message));
        ret += QString("%1message=%2").arg(paramCount == 0 ? "?" : "&").arg(msg);
        paramCount++;
    }
    return ret;
}

bool parsePaymentUri(const QUrl& uri, SendCoinsRecipient* out)
{
    if (!uri.isValid() || uri.scheme() != QString("klqcoin"))
        return false;

    SendCoinsRecipient rv;
    rv.address = uri.path(QUrl::FullyDecoded);
    if (rv.address.endsWith("/"))
        rv.address.truncate(rv.address.length() - 1);

    // Fully decoded, so that every text formatPaymentUri encodes (a "%", "+"
    // or "?" in a label among them) reads back as it was; a "+" that came as
    // itself stays a plus sign.
    const QList<QPair<QString, QString>> items = QUrlQuery(uri).queryItems(QUrl::FullyDecoded);
    for (const QPair<QString, QString>& item : items) {
        QString name = item.first;
        bool fShouldReturnFalse = false;
        if (name.startsWith("req-")) {
            name.remove(0, 4);
            fShouldReturnFalse = true;
        }

        if (name == "label") {
            rv.label = item.second;
            fShouldReturnFalse = false;
        }
        if (name == "message") {
            rv.message = item.second;
            fShouldReturnFalse = false;
        } else if (name == "amount") {
            if (!item.second.isEmpty()) {
                if (!GorvaneUnits::parseAmount(GorvaneUnits::KLQ, item.second, &rv.amount))
                    return false;
            }
            fShouldReturnFalse = false;
        }

        if (fShouldReturnFalse)
            return false;
    }
    if (out)
        *out = rv;
    return true;
}

bool parsePaymentUriText(QString uri, SendCoinsRecipient* out)
{
    if (uri.startsWith("klqcoin://", Qt::CaseInsensitive))
        uri.replace(0, 10, "klqcoin:");
    const QUrl uriInstance(uri, QUrl::TolerantMode);
    return parsePaymentUri(uriInstance, out);
}

ToolTipToRichTextFilter::ToolTipToRichTextFilter(int size_threshold_in, QObject* parent)
    : QObject(parent), size_threshold(size_threshold_in)
{
}

bool ToolTipToRichTextFilter::eventFilter(QObject* obj, QEvent* evt)
{
    if (evt->type() == QEvent::ToolTipChange) {
        QWidget* widget = qobject_cast<QWidget*>(obj);
        if (widget) {
            QString tooltip = widget->toolTip();
            if (tooltip.size() > size_threshold && !tooltip.startsWith("<qt")) {
                if (!Qt::mightBeRichText(tooltip))
                    tooltip = escapeHtml(tooltip, true);
                // The new tool tip starts with "<qt" and so passes this filter
                // when its own change event comes through.
                widget->setToolTip("<qt style='white-space:pre'>" + tooltip + "</qt>");
                return true;
            }
        }
    }
    return QObject::eventFilter(obj, evt);
}

TableViewLastColumnResizingFixer::TableViewLastColumnResizingFixer(QTableView* table, int lastColMinimumWidth,
                                                                   int allColsMinimumWidth)
    : QObject(nullptr), tableView(table), lastColumnMinimumWidth(lastColMinimumWidth),
      allColumnsMinimumWidth(allColsMinimumWidth)
{
    columnCount = tableView->horizontalHeader()->count();
    lastColumnIndex = columnCount - 1;
    secondToLastColumnIndex = columnCount - 2;
    tableView->horizontalHeader()->setMinimumSectionSize(allColumnsMinimumWidth);
    setViewHeaderResizeMode(secondToLastColumnIndex, QHeaderView::Interactive);
    setViewHeaderResizeMode(lastColumnIndex, QHeaderView::Interactive);
}

void TableViewLastColumnResizingFixer::connectViewHeadersSignals()
{
    connect(tableView->horizontalHeader(), &QHeaderView::sectionResized, this,
            &TableViewLastColumnResizingFixer::on_sectionResized);
    connect(tableView->horizontalHeader(), &QHeaderView::geometriesChanged, this,
            &TableViewLastColumnResizingFixer::on_geometriesChanged);
}

void TableViewLastColumnResizingFixer::disconnectViewHeadersSignals()
{
    disconnect(tableView->horizontalHeader(), &QHeaderView::sectionResized, this,
               &TableViewLastColumnResizingFixer::on_sectionResized);
    disconnect(tableView->horizontalHeader(), &QHeaderView::geometriesChanged, this,
               &TableViewLastColumnResizingFixer::on_geometriesChanged);
}

void TableViewLastColumnResizingFixer::setViewHeaderResizeMode(int logicalIndex, QHeaderView::ResizeMode resizeMode)
{
    if (logicalIndex >= 0 && logicalIndex < columnCount)
        tableView->horizontalHeader()->setSectionResizeMode(logicalIndex, resizeMode);
}

void TableViewLastColumnResizingFixer::resizeColumn(int nColumnIndex, int width)
{
    tableView->setColumnWidth(nColumnIndex, width);
    tableView->horizontalHeader()->resizeSection(nColumnIndex, width);
}

int TableViewLastColumnResizingFixer::getColumnsWidth()
{
    int nColumnsWidthSum = 0;
    for (int i = 0; i < columnCount; i++)
        nColumnsWidthSum += tableView->horizontalHeader()->sectionSize(i);
    return nColumnsWidthSum;
}

int TableViewLastColumnResizingFixer::getAvailableWidthForColumn(int column)
{
    const int nTableWidth = tableView->horizontalHeader()->width();
    if (nTableWidth <= 0)
        return lastColumnMinimumWidth;
    const int nOtherColsWidth = getColumnsWidth() - tableView->horizontalHeader()->sectionSize(column);
    return std::max(lastColumnMinimumWidth, nTableWidth - nOtherColsWidth);
}

void TableViewLastColumnResizingFixer::adjustTableColumnsWidth()
{
    disconnectViewHeadersSignals();
    resizeColumn(lastColumnIndex, getAvailableWidthForColumn(lastColumnIndex));
    connectViewHeadersSignals();

    const int nTableWidth = tableView->horizontalHeader()->width();
    if (getColumnsWidth() > nTableWidth)
        resizeColumn(secondToLastColumnIndex, getAvailableWidthForColumn(secondToLastColumnIndex));
}

void TableViewLastColumnResizingFixer::widenColumn(int column)
{
    disconnectViewHeadersSignals();
    resizeColumn(column, getAvailableWidthForColumn(column));
    connectViewHeadersSignals();
}

void TableViewLastColumnResizingFixer::on_sectionResized(int logicalIndex, int oldSize, int newSize)
{
    Q_UNUSED(oldSize);
    adjustTableColumnsWidth();
    const int remainingWidth = getAvailableWidthForColumn(logicalIndex);
    if (newSize > remainingWidth)
        resizeColumn(logicalIndex, remainingWidth);
}

void TableViewLastColumnResizingFixer::on_geometriesChanged()
{
    if (getColumnsWidth() - tableView->horizontalHeader()->width() != 0) {
        disconnectViewHeadersSignals();
        resizeColumn(secondToLastColumnIndex, getAvailableWidthForColumn(secondToLastColumnIndex));
        connectViewHeadersSignals();
    }
}

DHMSTableWidgetItem::DHMSTableWidgetItem(int64_t seconds)
    : QTableWidgetItem(), value(seconds)
{
    setText(QString::fromStdString(FormatDurationDHMS(seconds)));
}

void updateProgressDialog(QProgressDialog*& dialog, const QString& title, int nProgress)
{
    if (nProgress == 0) {
        if (dialog) {
            dialog->close();
            dialog->deleteLater();
        }
        dialog = new QProgressDialog(title, QString(), 0, 100);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setMinimumDuration(0);
        dialog->setCancelButton(nullptr);
        dialog->setAutoClose(false);
        dialog->setValue(0);
    } else if (nProgress == 100) {
        if (dialog) {
            dialog->close();
            dialog->deleteLater();
            dialog = nullptr;
        }
    } else if (dialog) {
        dialog->setValue(nProgress);
    }
}

bool DHMSTableWidgetItem::operator<(const QTableWidgetItem& other) const
{
    if (const DHMSTableWidgetItem* rhs = dynamic_cast<const DHMSTableWidgetItem*>(&other))
        return value < rhs->value;
    return QTableWidgetItem::operator<(other);
}

} // namespace GUIUtil
