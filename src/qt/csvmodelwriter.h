// CSVModelWriter: writes chosen columns of an item model as a comma-separated
// text file, for the address book and transaction history exports.
#ifndef KLQ_QT_CSVMODELWRITER_H
#define KLQ_QT_CSVMODELWRITER_H

#include <QList>
#include <QObject>
#include <QString>

class QAbstractItemModel;
class QTextStream;

class CSVModelWriter : public QObject
{
    Q_OBJECT

public:
    explicit CSVModelWriter(const QString& filename, QObject* parent = nullptr);

    // Not owned; the rows under its root are written.
    void setModel(const QAbstractItemModel* model);
    // Columns are written in the order they were added.
    void addColumn(const QString& title, int column, int role = Qt::EditRole);

    // Every field quoted (inner quotes doubled), lines ended by "\n". The file
    // is created with the process's umask. False when it cannot be opened
    // for writing or reports an error once closed.
    bool write();

private:
    QString filename;
    const QAbstractItemModel* model;

    struct Column {
        QString title;
        int column;
        int role;
    };
    QList<Column> columns;
};

#endif // KLQ_QT_CSVMODELWRITER_H
