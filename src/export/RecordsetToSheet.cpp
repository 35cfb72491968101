#include "export/RecordsetToSheet.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <unistd.h>

#include "db/Connection.h"

using namespace Qt::StringLiterals;

namespace sheets {

namespace {

const QString kFolderPattern = u"tavrell-print-XXXXXX"_s;

}  // namespace

void removeOldPrintFolders(const QString& parent, std::chrono::seconds age) {
    const QDir folder(parent);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-age.count());
    const QString prefix = kFolderPattern.chopped(6);
    const QFileInfoList entries =
        folder.entryInfoList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        // Only this user's own folders; the temporary folder is shared.
        if (entry.isSymLink() || entry.ownerId() != ::getuid() || entry.fileName().size() != prefix.size() + 6 ||
            entry.lastModified().toUTC() > before) {
            continue;
        }
        QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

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
    const db::ListSql sql = db::listSql(query, -1, connection.engine());
    QList<Column> columns;
    for (const QString& name : query.columns) {
        columns.append({name, dateColumns.contains(name)});
    }
    {
        // The spreadsheet application has long read what earlier prints left.
        removeOldPrintFolders(QDir::tempPath(), kPrintFolderAge);
        QTemporaryDir folder(QDir::tempPath() + u'/' + kFolderPattern);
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
        const QString path = folder.filePath(u"打印.xltx"_s);
        WriteOptions options;
        options.rowsPerSheet = rowsPerSheet;
        options.firstColumn = 1;
        out.written = writeSheets(q, columns, path, options);
        if (out.written.ok() && out.written.sheets > 0) {
            const QString failure = markAsTemplate(path);
            if (!failure.isEmpty()) {
                out.written.error = u"无法写入文件 "_s + QDir::toNativeSeparators(path);
                out.written.detail = failure;
            }
        }
        if (out.written.ok() && out.written.sheets > 0) {
            folder.setAutoRemove(false);  // the spreadsheet application opens it after we are done
            out.path = path;
        }
    }
    return out;
}

}  // namespace sheets
