#include "db/Connection.h"

#include <sqlite3.h>

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QtEndian>

#include "db/Schema.h"

namespace db {

namespace {

QAtomicInt nextConnection;

DbError fileError(int code, const QString& what, const QString& path) {
    return {code, what + QStringLiteral("：") + QDir::toNativeSeparators(path)};
}

// Reads the 100-byte header of a SQLite file and refuses what SQLite itself would take:
// an empty file (it would become a new database) and a file cut short, whose pages the
// engine would only miss when a query reaches them.
DbError checkFileHeader(const QString& path) {
    QFileInfo info(path);
    if (!info.exists()) {
        return fileError(kSqliteCantOpen, QStringLiteral("数据库文件不存在"), path);
    }
    if (!info.isFile()) {
        return fileError(kSqliteCantOpen, QStringLiteral("不是数据库文件"), path);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fileError(kSqliteCantOpen, QStringLiteral("无法打开数据库文件"), path);
    }
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        return fileError(kSqliteNotADb, QStringLiteral("文件不是数据库"), path);
    }
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    qint64 pageSize = qFromBigEndian<quint16>(bytes + 16);
    if (pageSize == 1) {
        pageSize = 65536;
    }
    const quint32 changeCounter = qFromBigEndian<quint32>(bytes + 24);
    const quint32 pageCount = qFromBigEndian<quint32>(bytes + 28);
    const quint32 validFor = qFromBigEndian<quint32>(bytes + 92);
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) {
        return fileError(kSqliteNotADb, QStringLiteral("文件不是数据库"), path);
    }
    if (validFor == changeCounter && pageCount > 0 && info.size() < pageSize * qint64(pageCount)) {
        return fileError(kSqliteCorrupt, QStringLiteral("数据库文件不完整（已被截断）"), path);
    }
    return {};
}

QString uriFor(const QString& path, const char* mode) {
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setQuery(QStringLiteral("mode=") + QString::fromLatin1(mode));
    return url.toString(QUrl::FullyEncoded);
}

}  // namespace

QString causeText(int code) {
    switch (code & 0xFF) {
        case kSqlitePerm:
            return QStringLiteral("没有访问数据库文件的权限。");
        case kSqliteBusy:
        case kSqliteLocked:
            return QStringLiteral("数据库正被其他程序使用，请稍后再试。");
        case kSqliteNoMem:
            return QStringLiteral("内存不足，无法完成数据库操作。");
        case kSqliteReadOnly:
            return QStringLiteral("数据库文件是只读的，无法写入。");
        case kSqliteInterrupt:
            return QStringLiteral("数据库操作已被中断。");
        case kSqliteIoErr:
            return QStringLiteral("读写数据库文件时出错（磁盘或文件系统故障）。");
        case kSqliteCorrupt:
        case kSqliteNotADb:
            return QStringLiteral("数据库文件已损坏或不是数据库。");
        case kSqliteFull:
            return QStringLiteral("磁盘已满，无法写入数据库。");
        case kSqliteCantOpen:
            return QStringLiteral("无法打开数据库文件。");
        case kSqliteConstraint:
            return QStringLiteral("数据不符合数据库的规则，未能保存。");
        case kSqliteMismatch:
            return QStringLiteral("数据类型与列不符。");
        default:
            return QStringLiteral("数据库操作失败。");
    }
}

DbError engineError(int code, const QString& engineText) {
    return {code, causeText(code), QStringLiteral("SQLite %1: %2").arg(code).arg(engineText)};
}

DbError errorOf(const QSqlError& error) {
    if (error.type() == QSqlError::NoError) {
        return {};
    }
    bool ok = false;
    int code = error.nativeErrorCode().toInt(&ok);
    if (!ok || code == 0) {
        code = kSqliteError;
    }
    QString description = error.databaseText();
    if (description.isEmpty()) {
        description = error.text();
    }
    if (description.isEmpty()) {
        description = error.driverText();
    }
    return engineError(code, description);
}

Connection::Connection() : name_(QStringLiteral("tavrell-%1").arg(nextConnection.fetchAndAddRelaxed(1))) {}

Connection::~Connection() {
    close();
}

DbError Connection::open(const QString& path, Mode mode) {
    close();
    const char* uriMode = "rw";
    if (mode == Mode::CreateNew) {
        // A dangling symbolic link does not "exist", yet SQLite would create its target.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            return fileError(kSqliteCantOpen, QStringLiteral("文件已存在，不会覆盖"), path);
        }
        uriMode = "rwc";
    } else {
        if (DbError e = checkFileHeader(path)) {
            return e;
        }
        if (mode == Mode::ReadOnly) {
            uriMode = "ro";
        }
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(uriFor(path, uriMode));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            DbError e = errorOf(db.lastError());
            if (e.ok()) {
                e = fileError(kSqliteCantOpen, QStringLiteral("无法打开数据库文件"), path);
            }
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            return e;
        }
    }
    path_ = path;
    DbError e = applyPragmas(mode);
    if (!e && mode == Mode::ReadWrite) {
        e = checkProgramFile();
    }
    if (e) {
        close();
    }
    return e;
}

DbError Connection::applyPragmas(Mode mode) {
    // secure_delete: a replaced password hash is overwritten, not left in a free page.
    // Memory: every page a connection reads through its memory map stays resident in the
    // program, the pages the kernel maps around it too, and the program keeps several
    // connections on the file. A writing connection maps the head of the file, where the
    // schema and the small tables are; the reading ones, which scan whole client indexes,
    // map nothing. The clients and their indexes come through a page cache of 16 MB per
    // connection, which holds their hot part, the rest coming from the system's file cache.
    const char* map = mode == Mode::ReadOnly ? "PRAGMA mmap_size = 0" : "PRAGMA mmap_size = 16777216";
    for (const char* pragma :
         {"PRAGMA secure_delete = ON", "PRAGMA cache_size = -16384", map, "PRAGMA temp_store = MEMORY"}) {
        QSqlQuery q(database());
        if (!q.exec(QString::fromLatin1(pragma))) {
            return errorOf(q.lastError());
        }
    }
    return {};
}

DbError Connection::checkProgramFile() {
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next()) {
        return errorOf(q.lastError());
    }
    const qint64 applicationId = q.value(0).toLongLong();
    if (applicationId != 0 && applicationId != schema::kApplicationId) {
        return fileError(kSqliteNotADb, QStringLiteral("不是本程序的数据库"), path_);
    }
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        return errorOf(q.lastError());
    }
    if (q.value(0).toInt() > schema::kUserVersion) {
        return fileError(kSqliteNotADb, QStringLiteral("数据库由较新版本的程序创建"), path_);
    }
    q.finish();
    const QStringList missing = schema::missing(*this);
    if (!missing.isEmpty()) {
        return {kSqliteError,
                QStringLiteral("数据库缺少程序所需的内容：") + missing.join(QStringLiteral("；"))};
    }
    return {};
}

void Connection::close() {
    if (!QSqlDatabase::contains(name_)) {
        return;
    }
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (inTransaction_) {
            db.rollback();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
    inTransaction_ = false;
    path_.clear();
}

bool Connection::isOpen() const {
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

QSqlDatabase Connection::database() const {
    return QSqlDatabase::database(name_, false);
}

DbError Connection::begin() {
    if (!isOpen()) {
        return {kSqliteMisuse, QStringLiteral("数据库未连接")};
    }
    QSqlDatabase db = database();
    if (!db.transaction()) {
        return errorOf(db.lastError());
    }
    inTransaction_ = true;
    return {};
}

DbError Connection::commit() {
    QSqlDatabase db = database();
    if (!db.commit()) {
        return errorOf(db.lastError());
    }
    inTransaction_ = false;
    return {};
}

DbError Connection::rollback() {
    QSqlDatabase db = database();
    inTransaction_ = false;
    if (!db.rollback()) {
        return errorOf(db.lastError());
    }
    return {};
}

DbError Connection::exec(const QString& sql, const QVariantList& values) {
    if (!isOpen()) {
        return {kSqliteMisuse, QStringLiteral("数据库未连接")};
    }
    QSqlQuery q(database());
    return run(q, sql, values);
}

DbError run(QSqlQuery& query, const QString& sql, const QVariantList& values) {
    if (!query.prepare(sql)) {
        return errorOf(query.lastError());
    }
    for (const QVariant& v : values) {
        query.addBindValue(v);
    }
    if (!query.exec()) {
        return errorOf(query.lastError());
    }
    return {};
}

void* Connection::nativeHandle() const {
    const QVariant handle = isOpen() ? database().driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(handle.constData());
}

DbError Connection::execScript(const QString& sql) {
    auto* handle = static_cast<sqlite3*>(nativeHandle());
    if (!handle) {
        return {kSqliteMisuse, QStringLiteral("数据库未连接")};
    }
    char* message = nullptr;
    const int rc = sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        DbError e =
            engineError(rc, message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_free(message);
        return e;
    }
    return {};
}

QString Connection::quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString Connection::quoteIdentifiers(const QStringList& names) {
    QStringList quoted;
    for (const QString& n : names) {
        quoted.append(quoteIdentifier(n));
    }
    return quoted.join(QStringLiteral(", "));
}

}  // namespace db
