#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

#include "db/CustomerList.h"
#include "export/SheetWriter.h"

namespace sheets {

struct PrintResult {
    QString path;  // the workbook written; empty when the list had no rows or the write failed
    WriteResult written;
};

// How long a print's folder stays for the spreadsheet application to open its workbook.
inline constexpr std::chrono::seconds kPrintFolderAge{10 * 60};

// Removes the print folders of this user in parent that are older than age.
void removeOldPrintFolders(const QString& parent, std::chrono::seconds age);

// The print command's work, on the calling thread with a connection of its own: writes the
// list that query gives (its columns named, in the grid's order, the same rows in the same
// order as the client list shows them) into a new workbook template (.xltx) in a temporary
// folder of its own, which stays for the spreadsheet application to open as a new, unsaved
// document; older such folders are removed. dateColumns are the columns the
// database declares as dates.
PrintResult RecordsetToSheet(const QString& databasePath, const db::ListQuery& query,
                             const QStringList& dateColumns, qint64 rowsPerSheet = kRowsPerSheet);

}  // namespace sheets
