#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "export/SheetWriter.h"

namespace sheets {

// The columns every export has, first and in this order.
QStringList alwaysExported();

// The columns the user may add: those of the client view after the first three.
QStringList optionalColumns(const QStringList& viewColumns);

// The name a workbook is saved under: the chosen name with .xlsx added unless it has it, so
// that the file's name says what it holds.
QString workbookFileName(const QString& chosen);

struct ExportSteps {
    // The number of clients the export will write, once counted; on the writing thread.
    std::function<void(qint64 total)> counted;
    // Called on the writing thread as for writeSheets, and once more with closing set when
    // the workbook has been put together, before it replaces the chosen file: returning
    // false then still writes nothing.
    std::function<bool(qint64 rows, bool closing)> progress;
    qint64 reportEvery = 256;
    qint64 rowsPerSheet = kRowsPerSheet;
};

// The export dialog's work, on the calling thread with a reading connection of its own:
// every client of the company, in the order of 隶属营业厅 and then 客户编号, with the given
// columns of the client view (each must be one), into the workbook at path. A date is the
// text "yyyy-mm-dd hh:mm:ss", other values keep their types. The workbook is built beside
// path and replaces a file there only once it is whole and on the disk: a stopped or failed
// export leaves path as it was. No clients: result.sheets is 0 and nothing is written.
WriteResult exportClients(const QString& databasePath, const QStringList& columns, const QString& path,
                          const ExportSteps& steps = {});

}  // namespace sheets
