// CSVModelWriter: the exact bytes written, the file's permissions under the
// process umask, and failures to write.
#include "qt/csvmodelwriter.h"

#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Gives back a marker instead of failing here, so a file that cannot be opened shows up in the
// caller's QCOMPARE as a mismatch with a readable cause.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// Rows of cells; column 0 also carries a different text in Qt::UserRole.
QStandardItemModel* makeModel(const QList<QStringList>& rows, QObject* parent)
{
    // Starts with no rows and two columns. The parent owns the model, so callers never delete it.
    QStandardItemModel* model = new QStandardItemModel(0, 2, parent);
    for (const QStringList& cells : rows) {
        QList<QStandardItem*> items;
        for (const QString& cell : cells)
            items << new QStandardItem(cell);
        // Needs at least one cell in the row. The second text lets a test tell a column read by
        // role from one read as plain cell text.
        items[0]->setData("user:" + cells[0], Qt::UserRole);
        model->appendRow(items);
    }
    return model;
}
} // namespace

// Lets the rows pass through QVariant, which addColumn() and QFETCH rely on. It has to stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<QStringList>)

class CSVModelWriterTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bytes_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<bool>("withModel");
        QTest::addColumn<bool>("withColumns");
        QTest::addColumn<QByteArray>("expected");
        const QList<QStringList> rows = {
            {"a\"b", "plain"},
            {"", "x,y\nz"},
            {"=cmd", "\"\""},
        };
        // Each field is quoted and each quote inside it doubled: the cell of two quotes becomes
        // six, four for the content and two around it. The line break stays raw inside its quotes,
        // and "=cmd" is written unchanged.
        QTest::newRow("quoting")
            << rows << true << true
            << QByteArray("\"Label\",\"Address\",\"Role\"\n"
                          "\"a\"\"b\",\"plain\",\"user:a\"\"b\"\n"
                          "\"\",\"x,y\nz\",\"user:\"\n"
                          "\"=cmd\",\"\"\"\"\"\",\"user:=cmd\"\n");
        QTest::newRow("no rows") << QList<QStringList>() << true << true << QByteArray("\"Label\",\"Address\",\"Role\"\n");
        // Without a model the header line is still written and write() still reports success.
        QTest::newRow("no model") << rows << false << true << QByteArray("\"Label\",\"Address\",\"Role\"\n");
        // One empty line for the header and one for each of the three rows.
        QTest::newRow("no columns") << rows << true << false << QByteArray("\n\n\n\n");
    }
    void bytes()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(bool, withModel);
        QFETCH(bool, withColumns);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("export.csv");
        // A longer earlier file is truncated.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // 4096 bytes are more than any row expects, so leftovers would show as a tail of "z" in
        // the comparison.
        old.write(QByteArray(4096, 'z'));
        old.close();

        CSVModelWriter writer(path);
        // The writer is the model's parent, so the model lives as long as the writer uses it.
        if (withModel)
            writer.setModel(makeModel(rows, &writer));
        if (withColumns) {
            writer.addColumn("Label", 0, Qt::EditRole);
            writer.addColumn("Address", 1, Qt::EditRole);
            writer.addColumn("Role", 0, Qt::UserRole);
        }
        QVERIFY(writer.write());
        // Read while the writer still exists: the bytes must be in the file once write() returns,
        // not only after destruction.
        QCOMPARE(readAll(path), expected);
    }

    void umaskPermissions_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        // The expected mode is 0666 without the mask's bits: 0666 & ~022 = 0644, and in the same
        // way 077 gives 0600 and 002 gives 0664.
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("077") << 077 << 0600;
        QTest::newRow("002") << 002 << 0664;
    }
    void umaskPermissions()
    {
        QFETCH(int, mask);
        QFETCH(int, mode);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("export.csv");
        // The umask belongs to the whole process. A failing QVERIFY returns at once, so the result
        // is kept in ok and checked only after the old mask is back; otherwise later tests would
        // run under this one.
        const mode_t saved = umask(mask);
        CSVModelWriter writer(path);
        writer.addColumn("Label", 0);
        const bool ok = writer.write();
        umask(saved);
        QVERIFY(ok);
        struct stat st;
        QCOMPARE(stat(path.toLocal8Bit().constData(), &st), 0);
        // The mask drops the file type but keeps the set-id and sticky bits, so one of those set
        // by mistake fails too.
        QCOMPARE(int(st.st_mode & 07777), mode);
    }

    void unwritable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("folder is a file") << "file/export.csv";
        QTest::newRow("missing folder") << "missing/export.csv";
        QTest::newRow("name is a folder") << "folder";
        QTest::newRow("read-only folder") << "readonly/export.csv";
    }
    void unwritable()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QVERIFY(QDir(dir.path()).mkdir("readonly"));
        // Read and search without write: the folder can be entered, but no file can be created in
        // it.
        QVERIFY(QFile::setPermissions(dir.filePath("readonly"), QFile::ReadOwner | QFile::ExeOwner));
        if (name.startsWith("readonly") && geteuid() == 0)
            QSKIP("root writes into a read-only folder");

        CSVModelWriter writer(dir.filePath(name));
        writer.addColumn("Label", 0);
        QVERIFY(!writer.write());
        // A failed write must leave no file behind. In the "name is a folder" row the path exists
        // beforehand, hence the exception for a folder.
        QVERIFY(!QFile::exists(dir.filePath(name)) || QFileInfo(dir.filePath(name)).isDir());
        // Gives write access back before QTemporaryDir removes the tree, since deleting anything
        // inside a folder needs it.
        QFile::setPermissions(dir.filePath("readonly"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A device that refuses every write: opening succeeds, the data never
    // lands, and the writer must not call that a success.
    void failedWriteIsNoSuccess()
    {
        if (!QFile::exists("/dev/full"))
            QSKIP("no /dev/full");
        // Serves only as the parent of the model made below. Declared before the writer, it is
        // destroyed after it, so the writer never outlives its model.
        QStandardItemModel model;
        CSVModelWriter writer("/dev/full");
        writer.setModel(makeModel({{"a", "b"}}, &model));
        writer.addColumn("Label", 0);
        QVERIFY(!writer.write());
    }
};

QTEST_MAIN(CSVModelWriterTests)
#include <csvmodelwriter_tests.moc>
