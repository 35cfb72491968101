#include "export/RecordsetToSheet.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "db/Connection.h"

using namespace Qt::StringLiterals;

namespace sheets {

PrintResult RecordsetToSheet(const QString& databasePath, const db::ListQuery& query,
                             const QStringList& dateColumns, qint64 rowsPerSheet) {
    PrintResult out;
    db::Connection connection;
    if (db::DbError e = connection.open(databasePath, db::Connection::Mode::ReadOnly)) {
        out.written.error = e.description;
        out.written.detail = e.detail;
        return out;
    }
    // The list's own first-screen query, without its limit (a negative LIMIT is none): the
    // same columns, condition, binds and order as the grid. Its row id comes first and is
    // not written.
    const db::ListSql sql = db::listSql(query, -1);
    QList<Column> columns;
    for (const QString& name : query.columns) {
        columns.append({name, dateColumns.contains(name)});
    }
    {
        QTemporaryDir folder(QDir::tempPath() + u"/tavrell-print-XXXXXX"_s);
        if (!folder.isValid()) {
            out.written.error = u"无法创建临时文件夹"_s;
            out.written.detail = folder.errorString();
            return out;
        }
        QSqlQuery q(connection.database());
        q.setForwardOnly(true);
        if (db::DbError e = db::run(q, sql.firstPage, sql.binds)) {
            out.written.error = e.description;
            out.written.detail = e.detail;
            return out;
        }
        const QString path = folder.filePath(u"打印.xlsx"_s);
        WriteOptions options;
        options.rowsPerSheet = rowsPerSheet;
        options.firstColumn = 1;
        out.written = writeSheets(q, columns, path, options);
        if (out.written.ok() && out.written.sheets > 0) {
            folder.setAutoRemove(false);  // the spreadsheet application opens it after we are done
            out.path = path;
        }
    }
    return out;
}

}  // namespace sheets
