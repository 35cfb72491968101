#pragma once

#include <QList>
#include <QString>
#include <functional>

class QSqlQuery;

// Writing rows of a query into a workbook file: the print command's and the export's writer.
namespace sheets {

// The data rows one worksheet holds below its header row: a spreadsheet has 1,048,576 rows.
inline constexpr qint64 kRowsPerSheet = 1048575;

struct Column {
    QString name;       // the header
    bool date = false;  // a date column: its ISO texts are written as "yyyy-mm-dd hh:mm:ss"
};

struct WriteOptions {
    // Past this many data rows the rows go on in a new worksheet with its own header row.
    qint64 rowsPerSheet = kRowsPerSheet;
    // The query's columns before this one are not written (a row id that orders the list).
    int firstColumn = 0;
    // Called on the writing thread after every reportEvery rows with the rows written so far,
    // then with closing set before the workbook is put together and again every few hundredths
    // of a second while that goes on, which takes a while for a big one. Returning false stops
    // at once: no file is written.
    qint64 reportEvery = 4096;
    std::function<bool(qint64 rows, bool closing)> progress;
};

struct WriteResult {
    qint64 rows = 0;  // data rows written
    int sheets = 0;   // 0 when the query had no rows: no file is written then
    bool stopped = false;
    QString error;   // what went wrong, in the program's words; empty when nothing did
    QString detail;  // the library's or the engine's own message
    bool ok() const { return error.isEmpty(); }
};

// Writes the rows of query, active and forward-only, into a new workbook at path: in each
// worksheet a header row of the columns' names, then one row per record. A date column's
// ISO text becomes "yyyy-mm-dd hh:mm:ss"; other texts stay texts (a number held as text, such
// as 000123, keeps every digit) and numbers stay numbers; a null leaves its cell empty. Rows
// stream into the file with flat memory whatever their number. A failed or stopped write
// leaves no file at path.
WriteResult writeSheets(QSqlQuery& query, const QList<Column>& columns, const QString& path,
                        const WriteOptions& options = {});

// Makes the workbook at path a template (.xltx): the spreadsheet application opens a
// template as a new, unsaved document of its own. Only the workbook's declared content type
// changes; the sheets are copied as they are. Returns what went wrong, or an empty text.
QString markAsTemplate(const QString& path);

// The text a stored date is written as; a text that is no date is written as it is.
QString dateCellText(const QString& stored);

}  // namespace sheets
