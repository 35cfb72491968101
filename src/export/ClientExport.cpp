#include "export/ClientExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <cerrno>
#include <cstring>

#include "db/Connection.h"
#include "db/CustomerList.h"
#include "db/Files.h"

using namespace Qt::StringLiterals;

namespace sheets {

namespace {

const QString kView = u"v客户详细资料"_s;

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

WriteResult failure(const QString& error, const QString& detail) {
    WriteResult r;
    r.error = error;
    r.detail = detail;
    return r;
}

WriteResult failure(const db::DbError& e) {
    return failure(e.description, e.detail);
}

// Makes the empty file the workbook is built in; the mode is what a new file of the user's
// gets (the process's umask applies).
bool createEmpty(const QString& path, int* error) {
    const QByteArray local = QFile::encodeName(path);
    ::unlink(local.constData());
    const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    ::close(fd);
    return true;
}

}  // namespace

QStringList alwaysExported() {
    return {u"客户编号"_s, u"隶属营业厅"_s, u"姓名"_s};
}

QStringList optionalColumns(const QStringList& viewColumns) {
    return viewColumns.mid(3);
}

QString workbookFileName(const QString& chosen) {
    return chosen.endsWith(u".xlsx"_s, Qt::CaseInsensitive) ? chosen : chosen + u".xlsx"_s;
}

WriteResult exportClients(const QString& databasePath, const QStringList& columns, const QString& path,
                          const ExportSteps& steps) {
    const QString shown = QDir::toNativeSeparators(path);
    if (QFileInfo(path).isDir()) {
        return failure(u"无法写入文件 "_s + shown, systemText(EISDIR));
    }
    // What exports killed with the program left beside the file, then this one's own: made
    // first, so that a folder that cannot be written is told before any row is read.
    db::removeLeftoversBeside(path);
    db::PendingFile pending(db::temporaryBeside(path));
    if (int error = 0; !createEmpty(pending.path(), &error)) {
        return failure(u"无法写入文件 "_s + shown, systemText(error));
    }

    db::Connection connection;
    if (db::DbError e = connection.open(databasePath, db::Connection::Mode::ReadOnly)) {
        return failure(e);
    }
    // The sort by branch spills to temporary files rather than to memory: a million rows
    // sorted would take hundreds of megabytes.
    if (!connection.isServer()) {
        if (db::DbError e = connection.exec(u"PRAGMA temp_store = FILE"_s)) {
            return failure(e);
        }
    }
    db::ColumnKinds view;
    if (db::DbError e = db::readColumnKinds(connection, kView, &view)) {
        return failure(e);
    }
    QList<Column> written;
    for (const QString& name : columns) {
        if (!view.names.contains(name)) {
            return failure(u"客户资料中没有“%1”这一项"_s.arg(name), {});
        }
        written.append({name, view.dates.contains(name)});
    }
    // The count and the rows are read in one transaction: the rows written are the rows counted.
    if (db::DbError e = connection.begin()) {
        return failure(e);
    }
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    if (db::DbError e = db::run(q, u"SELECT count(*) FROM "_s + db::Connection::quoteIdentifier(kView))) {
        return failure(e);
    }
    const qint64 total = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    if (steps.counted) {
        steps.counted(total);
    }
    if (db::DbError e = db::run(q, u"SELECT "_s + db::Connection::quoteIdentifiers(columns) + u" FROM "_s +
                                       db::Connection::quoteIdentifier(kView) + u" ORDER BY "_s +
                                       db::Connection::quoteIdentifiers({u"隶属营业厅"_s, u"客户编号"_s}))) {
        return failure(e);
    }
    WriteOptions options;
    options.rowsPerSheet = steps.rowsPerSheet;
    options.reportEvery = steps.reportEvery;
    options.progress = steps.progress;
    WriteResult result = writeSheets(q, written, pending.path(), options);
    q.finish();
    connection.rollback();
    if (!result.ok() || result.sheets == 0) {
        if (!result.ok()) {
            result.error.replace(QDir::toNativeSeparators(pending.path()), shown);
        }
        return result;
    }
    if (steps.progress && !steps.progress(result.rows, true)) {
        result.stopped = true;
        return result;
    }
    if (const int error = db::putInPlace(pending.path(), path, db::Existing::Replace)) {
        return failure(u"无法写入文件 "_s + shown, systemText(error));
    }
    return result;
}

}  // namespace sheets
