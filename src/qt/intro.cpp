// The data-directory chooser and its free-space checker thread.
#include "qt/intro.h"

#include "qt/guiutil.h"
#include "util/util.h"

#include <ui_intro.h>

#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QSettings>
#include <QThread>

#include <boost/filesystem.hpp>

namespace fs = boost::filesystem;

static const char* const WARNING_STYLE = "QLabel { color: #800000 }";

FreespaceChecker::FreespaceChecker(Intro* intro) : intro(intro) {}

// The nearest ancestor of the path that exists (the path itself when it
// does); stat errors count as "does not exist", so no exception leaves here.
static fs::path nearestExistingAncestor(const fs::path& path)
{
    fs::path parentDir = path;
    fs::path parentDirOld;
    boost::system::error_code ec;
    while (parentDir.has_parent_path() && !fs::exists(parentDir, ec)) {
        parentDir = parentDir.parent_path();
        if (parentDirOld == parentDir)
            break;
        parentDirOld = parentDir;
    }
    return parentDir;
}

void FreespaceChecker::check()
{
    const QString dataDirStr = intro->takePathToCheck();
    const fs::path dataDir = GUIUtil::qstringToPath(dataDirStr);
    quint64 freeBytesAvailable = 0;
    int replyStatus = StatusOk;
    QString replyMessage = tr("A new data directory will be created.");

    const fs::path parentDir = nearestExistingAncestor(dataDir);
    try {
        freeBytesAvailable = fs::space(parentDir).available;
        if (fs::exists(dataDir)) {
            if (fs::is_directory(dataDir)) {
                const QString separator = "<code>" + QDir::toNativeSeparators("/") + tr("name") + "</code>";
                replyStatus = StatusOk;
                replyMessage = tr("Directory already exists. Add %1 if you intend to create a new directory here.")
                                   .arg(separator);
            } else {
                replyStatus = StatusError;
                replyMessage = tr("Path already exists, and is not a directory.");
            }
        }
    } catch (const fs::filesystem_error&) {
        // Parent directory does not exist or is not accessible.
        replyStatus = StatusError;
        replyMessage = tr("Cannot create data directory here.");
    }
    Q_EMIT reply(replyStatus, replyMessage, freeBytesAvailable);
}

Intro::Intro(QWidget* parent) : QDialog(parent), ui(new Ui::Intro), thread(nullptr), signalled(false)
{
    ui->setupUi(this);
    ui->sizeWarningLabel->setText(ui->sizeWarningLabel->text().arg(BLOCK_CHAIN_SIZE_GB));
    startThread();
}

Intro::~Intro()
{
    // The checker reads this dialog's path, so it must be gone before the
    // dialog is: the thread deletes it as it ends, and is waited for.
    Q_EMIT stopThread();
    thread->wait();
    delete ui;
}

QString Intro::dataDirectory()
{
    return ui->dataDirectory->text();
}

void Intro::setDataDirectory(const QString& dataDir)
{
    ui->dataDirectory->setText(dataDir);
    const bool isDefault = dataDir == defaultDataDirectory();
    if (isDefault)
        ui->dataDirDefault->setChecked(true);
    else
        ui->dataDirCustom->setChecked(true);
    ui->dataDirectory->setEnabled(!isDefault);
    ui->ellipsisButton->setEnabled(!isDefault);
}

QString Intro::defaultDataDirectory()
{
    return GUIUtil::pathToQString(GetDefaultDataDirectory());
}

// An error from the file system (including one reading a path under a
// folder that cannot be searched) counts as "does not exist", so the user
// is asked.
static bool directoryEntryExists(const QString& path)
{
    boost::system::error_code ec;
    return fs::exists(GUIUtil::qstringToPath(path), ec) && !ec;
}

bool Intro::chooseDataDirectory()
{
    // A data directory on the command line or in the configuration wins
    // over everything, and the stored choice is left alone.
    if (!GetOptionString("-datadir", "").empty())
        return true;

    QSettings settings;
    QString dataDir = settings.value("strDataDir", defaultDataDirectory()).toString();

    if (!directoryEntryExists(dataDir) || GetOptionBool("-choosedatadir", false)) {
        Intro intro;
        intro.setDataDirectory(dataDir);
        intro.setWindowIcon(QIcon(":icons/gorvane"));

        while (true) {
            if (!intro.exec())
                return false;
            dataDir = intro.dataDirectory();
            try {
                // Missing folders above it too: the checker promised "a new
                // data directory" for any path under an existing ancestor.
                fs::create_directories(GUIUtil::qstringToPath(dataDir));
                break;
            } catch (const fs::filesystem_error&) {
                // The path is the user's text: shown as plain text, never
                // read as markup.
                QMessageBox box(QMessageBox::Critical, tr("KLQCOIN"),
                                tr("Error: Specified data directory \"%1\" cannot be created.").arg(dataDir));
                box.setTextFormat(Qt::PlainText);
                box.exec();
                // Ask again, with the dialog as the user left it.
            }
        }

        settings.setValue("strDataDir", dataDir);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            qWarning("Intro: the chosen data directory could not be stored in the settings");
    }

    // The default directory needs no option; any other is passed on unless
    // "-datadir" was set meanwhile.
    if (dataDir != defaultDataDirectory())
        SoftSetOption("-datadir", GUIUtil::qstringToPath(dataDir).string());
    return true;
}

void Intro::setStatus(int status, const QString& message, quint64 bytesAvailable)
{
    {
        // A reply for a path the user has typed over since is dropped: the
        // reply for the current text is still to come, and until then OK
        // stays disabled.
        QMutexLocker locker(&mutex);
        if (!takenChecks.isEmpty() && takenChecks.takeFirst() != requestedChecks)
            return;
    }

    switch (status) {
    case FreespaceChecker::StatusOk:
        ui->errorMessage->setText(message);
        ui->errorMessage->setStyleSheet("");
        break;
    case FreespaceChecker::StatusError:
        ui->errorMessage->setText(tr("Error") + ": " + message);
        ui->errorMessage->setStyleSheet(WARNING_STYLE);
        break;
    }

    if (status == FreespaceChecker::StatusError) {
        ui->freeSpace->setText("");
    } else {
        QString freeString = tr("%1 GB of free space available").arg(bytesAvailable / GB_BYTES);
        if (bytesAvailable < BLOCK_CHAIN_SIZE_GB * GB_BYTES) {
            freeString += " " + tr("(of %1 GB needed)").arg(BLOCK_CHAIN_SIZE_GB);
            ui->freeSpace->setStyleSheet(WARNING_STYLE);
        } else {
            ui->freeSpace->setStyleSheet("");
        }
        ui->freeSpace->setText(freeString + ".");
    }
    // Too little space only warns.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(status != FreespaceChecker::StatusError);
}

void Intro::on_dataDirectory_textChanged(const QString& dataDirStr)
{
    // Disable OK until the checker has answered for this text.
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    checkPath(dataDirStr);
}

void Intro::on_ellipsisButton_clicked()
{
    const QString dir = QDir::toNativeSeparators(
        QFileDialog::getExistingDirectory(nullptr, "Choose data directory", ui->dataDirectory->text()));
    if (!dir.isEmpty())
        ui->dataDirectory->setText(dir);
}

void Intro::on_dataDirDefault_clicked()
{
    setDataDirectory(defaultDataDirectory());
}

void Intro::on_dataDirCustom_clicked()
{
    ui->dataDirectory->setEnabled(true);
    ui->ellipsisButton->setEnabled(true);
}

void Intro::startThread()
{
    thread = new QThread(this);
    FreespaceChecker* executor = new FreespaceChecker(this);
    executor->moveToThread(thread);

    connect(executor, &FreespaceChecker::reply, this, &Intro::setStatus);
    connect(this, &Intro::requestCheck, executor, &FreespaceChecker::check);
    // On stop the thread's loop ends; the checker is deleted in the thread
    // as it finishes, after any check still running (a deletion queued
    // beside the quit was left undone when the loop ended first).
    connect(this, &Intro::stopThread, thread, &QThread::quit);
    connect(thread, &QThread::finished, executor, &QObject::deleteLater);

    thread->start();
}

void Intro::checkPath(const QString& dataDir)
{
    QMutexLocker locker(&mutex);
    pathToCheck = dataDir;
    ++requestedChecks;
    if (!signalled) {
        signalled = true;
        Q_EMIT requestCheck();
    }
}

QString Intro::takePathToCheck()
{
    QMutexLocker locker(&mutex);
    signalled = false;
    takenChecks.append(requestedChecks);
    return pathToCheck;
}
