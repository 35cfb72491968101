#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

// Reading the first worksheet of a workbook (.xlsx, .ods) or a .csv file, row by row, with
// memory that does not grow with the file: what a row holds is handed on and forgotten.
namespace imports {

// What a spreadsheet can hold: files beyond it are refused, not read in part.
inline constexpr qint64 kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
inline constexpr int kMaxCellCharacters = 32767;

// One cell as the file holds it. A formula's cell holds the value the spreadsheet last
// worked out for it; a formula is never worked out here.
struct Cell {
    enum class Type { Empty, Text, Number, Boolean, Date };
    Type type = Type::Empty;
    QString text;       // Text: the text; Number and Boolean: the value as the file writes it
    double number = 0;  // Number, Boolean (0 or 1)
    QDateTime at;       // Date: the day, and its time of day when it has one
};

struct ReadProgress {
    qint64 done = 0;   // bytes of the sheet read so far
    qint64 total = 0;  // bytes the sheet has, as the file declares; 0 when not known
};

// Called for each row that holds anything, in the file's order, with the row's number as the
// spreadsheet shows it (1 for the first) and its cells by column (column A first; the row
// ends at its last cell that holds anything). Returning false stops the reading.
using RowSink = std::function<bool(qint64 row, const QList<Cell>& cells, const ReadProgress& progress)>;

struct ReadResult {
    QString error;  // why the file cannot be read, in the program's words; empty when it was
    bool stopped = false;
    bool ok() const { return error.isEmpty() && !stopped; }
};

// Reads the first worksheet of the file at path. What kind of file it is comes from its
// content, not its name; a .csv is UTF-8 (with or without a byte order mark) or GB18030, as
// the spreadsheet programs of a Chinese desktop save it.
ReadResult readFirstSheet(const QString& path, const RowSink& sink);

// The same, with the file read in a thread of its own a few batches of rows ahead of sink,
// which is called in the caller's thread: the reading and what sink does with the rows go on
// side by side.
ReadResult readFirstSheetAhead(const QString& path, const RowSink& sink);

}  // namespace imports
