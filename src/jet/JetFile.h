#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

// Reading the Jet 3 and 4 files (Access 97 to 2003 .mdb).
namespace jet {

// Whether the file at path says in its header that it is a Jet 3 or Jet 4 database.
bool isJetFile(const QString& path);

struct Column {
    QString name;
    int type = 0;  // the file's own type number
    int size = 0;  // of a text column: its defined size in characters
    enum class Kind { Boolean, Integer, DateTime, Text, Memo, Other } kind = Kind::Other;
};

// One row's values: null an invalid QVariant, a zero-length text an empty QString, booleans
// bool, integers qlonglong, dates ISO text ("YYYY-MM-DD", or "YYYY-MM-DD HH:MM:SS" when they
// carry a time of day).
using Row = QList<QVariant>;

class JetFile {
public:
    JetFile();
    ~JetFile();
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;

    // Opens path for reading only; what went wrong, or an empty text.
    QString open(const QString& path);
    QStringList tableNames() const;  // the user tables, in the file's catalog order

    // Reads table row by row in the file's physical order, deleted rows left out. row gets
    // each row's values, numbered from 1, and returns false to stop. A value that cannot be
    // read exactly stops the reading: the error then names the row and the column; so do
    // fewer rows than the table's definition counts (a file cut short). begin, when given,
    // gets the table's columns before the first row, and returns false to read no row.
    struct Read {
        QList<Column> columns;
        qint64 rows = 0;
        QString error;
    };
    Read readTable(const QString& table, const std::function<bool(qint64 number, const Row& row)>& row,
                   const std::function<bool(const QList<Column>& columns)>& begin = {});

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// A Jet date (days since 1899-12-30; a negative one counts its whole days back and its
// fraction, the time of day, forward) as ISO text; empty when it is out of range or falls
// between seconds.
QString dateText(double jet);

// A Jet 4 text: UTF-16LE, or, behind FF FE, the compressed form of one byte per character
// that a 0x00 byte switches to two and back.
QString jet4Text(const unsigned char* bytes, int size);

}  // namespace jet
