// The data-directory chooser: settles the data directory before the node
// starts, and on a first start (or with -choosedatadir) asks the user for it
// while a worker thread checks the typed path and its free space.
#ifndef KLQ_QT_INTRO_H
#define KLQ_QT_INTRO_H

#include <QDialog>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class Intro;
class QThread;

namespace Ui
{
class Intro;
}

// Checks the latest path the dialog handed over: whether a data directory
// can be made there and how much space its file system has for the user.
// Lives in the dialog's checker thread.
class FreespaceChecker : public QObject
{
    Q_OBJECT

public:
    explicit FreespaceChecker(Intro* intro);

    enum Status {
        StatusOk = 0,
        StatusError = 1,
    };

public Q_SLOTS:
    void check();

Q_SIGNALS:
    void reply(int status, const QString& message, quint64 available);

private:
    Intro* intro;
};

class Intro : public QDialog
{
    Q_OBJECT

public:
    explicit Intro(QWidget* parent = nullptr);
    // Emits stopThread and waits for the checker thread to end.
    ~Intro();

    // The text of the path field.
    QString dataDirectory();
    // Puts the path into the field; the default directory checks "use the
    // default" and locks the field, any other path checks "use a custom".
    void setDataDirectory(const QString& dataDir);

    // Settles the data directory: "-datadir" as given, else the stored
    // "strDataDir" (asking the user when it does not exist or with
    // -choosedatadir), which is then soft-set as "-datadir" unless it is the
    // default. False when the user cancelled.
    static bool chooseDataDirectory();

    // The node's default data directory as text.
    static QString defaultDataDirectory();

    // Space the block chain needs, in gigabytes of 1,000,000,000 bytes.
    static constexpr quint64 GB_BYTES = 1000000000;
    static constexpr quint64 BLOCK_CHAIN_SIZE_GB = 1;

Q_SIGNALS:
    void requestCheck();
    void stopThread();

public Q_SLOTS:
    // The checker's answer: shows the message and free space and enables OK
    // unless the path cannot be used.
    void setStatus(int status, const QString& message, quint64 bytesAvailable);

private Q_SLOTS:
    void on_dataDirectory_textChanged(const QString& dataDirStr);
    void on_ellipsisButton_clicked();
    void on_dataDirDefault_clicked();
    void on_dataDirCustom_clicked();

private:
    Ui::Intro* ui;
    QThread* thread;
    QMutex mutex;
    bool signalled;
    QString pathToCheck;
    // Numbers the texts handed to the checker, and records which number each
    // check took, in order, so that a reply can be matched to its text.
    quint64 requestedChecks = 0;
    QList<quint64> takenChecks;

    void startThread();
    // Hands the path to the checker; at most one request is queued, and the
    // checker always takes the latest path.
    void checkPath(const QString& dataDir);
    QString takePathToCheck();

    friend class FreespaceChecker;
};

#endif // KLQ_QT_INTRO_H
