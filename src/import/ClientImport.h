#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "import/SheetReader.h"

// Bringing clients in from a spreadsheet: the first sheet's first row names the columns by
// the client view's own names, as the export writes them; every further row is a client,
// checked as the editor checks a save.
namespace imports {

class Staging;

// Why one row cannot be added.
struct Refusal {
    qint64 row = 0;  // as the spreadsheet numbers it
    QString column;  // the column at fault; empty for the row as a whole
    QString reason;
};

struct Preview {
    QString error;  // why the file cannot be imported at all; empty when it can
    QString detail;
    QStringList columns;         // the file's columns that are imported, in the file's order
    QStringList unknownColumns;  // named in the first row but no client column: left out
    qint64 rows = 0;             // rows that would be added
    // The first rows that would be added, as the columns above show them.
    QList<QStringList> sample;
    static constexpr int kSampleRows = 200;
    // The refused rows, in row order, each with its reasons (a row may be named more than once);
    // past kListed reasons the rows are counted, not listed.
    QList<Refusal> refused;
    static constexpr qsizetype kListed = 10000;
    qint64 refusedRows = 0;
    // Values imported as they stand, with what is to be said about them (身份证号 that do not
    // pass their checks).
    QList<Refusal> warnings;
    bool stopped = false;
    // The rows to add as they are written, kept for the import, and the branches they name.
    std::shared_ptr<Staging> staged;
    std::vector<qint64> branchIds;
    bool ok() const { return error.isEmpty() && !stopped; }
};

struct ImportSteps {
    // The branch of rows whose 隶属营业厅 is blank or missing; empty: such rows are refused.
    QString defaultBranch;
    // Called every few hundred rows with the rows read so far and how far into the file that
    // is; returning false stops.
    std::function<bool(qint64 rows, const ReadProgress& progress)> progress;
};

// Reads the file and checks every row against the database, writing nothing.
Preview previewImport(const QString& database, const QString& file, const ImportSteps& steps = {});

struct ImportResult {
    qint64 added = 0;
    bool stopped = false;
    QString error;  // in the program's words; empty when the clients were added
    QString detail;
    bool outdated = false;  // the database changed since the preview: preview again
    bool ok() const { return error.isEmpty() && !stopped; }
};

// Adds the rows the preview found good, as it found them, in one transaction: all of them, or
// none when the import is stopped or fails, or when since the preview another user has added a
// client of one of their numbers or deleted one of their branches (outdated: check again).
ImportResult importClients(const QString& database, const Preview& preview, const ImportSteps& steps = {});

}  // namespace imports
