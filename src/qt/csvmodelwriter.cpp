// CSVModelWriter (see csvmodelwriter.h).
#include "qt/csvmodelwriter.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QTextStream>

// No columns are set here; until addColumn is called, write would produce only empty lines.
CSVModelWriter::CSVModelWriter(const QString& filenameIn, QObject* parent)
    : QObject(parent), filename(filenameIn), model(nullptr)
{
}

void CSVModelWriter::setModel(const QAbstractItemModel* modelIn)
{
    // Only the pointer is kept and write reads through it later, so the model must live until
    // then.
    model = modelIn;
}

void CSVModelWriter::addColumn(const QString& title, int column, int role)
{
    Column col;
    col.title = title;
    col.column = column;
    col.role = role;
    columns.append(col);
}

// A field is always quoted with its own quotes doubled; commas and line
// breaks stay as they are inside the quotes.
static void writeValue(QTextStream& f, const QString& value)
{
    QString escaped = value;
    // The inner quotes are doubled before the outer ones are added, so a"b is written as "a""b".
    escaped.replace('"', "\"\"");
    f << "\"" << escaped << "\"";
}

static void writeSep(QTextStream& f)
{
    f << ",";
}

static void writeNewline(QTextStream& f)
{
    f << "\n";
}

bool CSVModelWriter::write()
{
    QFile file(filename);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);

    for (int i = 0; i < columns.size(); ++i) {
        // The separator goes before every field but the first, so three columns give two commas
        // and no trailing one.
        if (i != 0)
            writeSep(out);
        writeValue(out, columns[i].title);
    }
    writeNewline(out);

    // Without a model the title line is still written, and the export can succeed.
    const int numRows = model ? model->rowCount() : 0;
    for (int j = 0; j < numRows; ++j) {
        for (int i = 0; i < columns.size(); ++i) {
            if (i != 0)
                writeSep(out);
            // A value without a text form becomes an empty quoted field, so later columns keep
            // their place.
            const QVariant data = model->index(j, columns[i].column).data(columns[i].role);
            writeValue(out, data.toString());
        }
        writeNewline(out);
    }

    // The stream buffers its text, so a failed write may show only after this flush; the status is
    // read after it. Closing writes out what the file itself still holds, so the file's error is
    // read last.
    out.flush();
    const bool fStreamOk = out.status() == QTextStream::Ok;
    file.close();
    return fStreamOk && file.error() == QFile::NoError;
}
