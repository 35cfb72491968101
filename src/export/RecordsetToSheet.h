#pragma once

#include <QString>
#include <QStringList>

#include "db/CustomerList.h"
#include "export/SheetWriter.h"

namespace sheets {

struct PrintResult {
    QString path;  // the workbook written; empty when the list had no rows or the write failed
    WriteResult written;
};

// The print command's work, on the calling thread with a connection of its own: writes the
// list that query gives (its columns named, in the grid's order, the same rows in the same
// order as the client list shows them) into a new workbook in a temporary folder of its own,
// which stays for the spreadsheet application to open. dateColumns are the columns the
// database declares as dates.
PrintResult RecordsetToSheet(const QString& databasePath, const db::ListQuery& query,
                             const QStringList& dateColumns, qint64 rowsPerSheet = kRowsPerSheet);

}  // namespace sheets
