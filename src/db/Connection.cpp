#include "db/Connection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <cerrno>

#include "db/Backup.h"
#include "db/FileEntry.h"
#include "db/Pinyin.h"
#include "db/Schema.h"
#include "db/ServerAddress.h"

namespace db {

namespace {

QAtomicInt nextConnection;

// A lock wait on the window thread sleeps this long between two chances to repaint.
constexpr int kWaitSliceMs = 25;
// Set while a lock wait lets this thread's windows repaint.
thread_local bool repaintingInWait = false;

DbError fileError(int code, const QString& what, const QString& path) {
    return {code, what + QStringLiteral("：") + QDir::toNativeSeparators(path)};
}

QString journalOf(const QString& path) {
    return path + QStringLiteral("-journal");
}

// A journal with content beside the file: a transaction is under way, or was when its
// writer died.
bool hasJournal(const QString& path) {
    const QFileInfo journal(journalOf(path));
    return journal.isFile() && journal.size() > 0;
}

bool onWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QByteArray localPath(const QString& path) {
    return QFile::encodeName(path);
}

// Makes an empty file readable and writable by its owner only, whatever the umask; never
// over an existing file, nor through a symbolic link. *error gets errno on failure.
bool createPrivateFile(const QString& path, int* error) {
    const int fd = ::open(localPath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    const bool owned = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    if (!owned) {
        *error = errno;
    }
    ::close(fd);
    return owned;
}

// Reads the 100-byte header of a SQLite file and refuses what SQLite itself would take:
// an empty file (it would become a new database) and a file cut short, whose pages the
// engine would only miss when a query reaches them. A file beside a journal that is left
// may be short until the journal is rolled back: sizeMayBeShort.
DbError checkFileHeader(const QString& path, bool sizeMayBeShort) {
    // A FIFO or a device would block the first read for good: refused before it.
    if (DbError e = checkFileEntry(path, QStringLiteral("数据库文件"))) {
        return e;
    }
    QFileInfo info(path);
    // Not blocking either if a FIFO took the file's place since.
    const int fd = ::open(localPath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const DbError why = systemError(fd < 0 ? errno : EIO);
        if (fd >= 0) {
            ::close(fd);
        }
        return {why.code,
                QStringLiteral("无法打开数据库文件（") + why.description + QStringLiteral("）：") +
                    QDir::toNativeSeparators(path),
                why.detail};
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
    if (!sizeMayBeShort && validFor == changeCounter && pageCount > 0 &&
        info.size() < pageSize * qint64(pageCount)) {
        return fileError(kSqliteCorrupt, QStringLiteral("数据库文件不完整（已被截断）"), path);
    }
    return {};
}

QString uriFor(const QString& path, const char* mode) {
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setQuery(QStringLiteral("mode=") + QString::fromLatin1(mode));
    return url.toString(QUrl::FullyEncoded);
}

// The engine's failure on handle, after a call returned code.
DbError handleError(sqlite3* handle, int code) {
    const char* text = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
    return engineError(code, QString::fromUtf8(text));
}

DbError lacking(const QStringList& missing) {
    return {kSqliteError, QStringLiteral("数据库缺少程序所需的内容：") + missing.join(QStringLiteral("；"))};
}

DbError upgradeFailed(int from, const DbError& e, const QString& copy) {
    QString why = e.description;
    // The one thing an upgrade can find wrong in the data: a unique index over values that
    // repeat. The engine names the table and column after "failed: ".
    const qsizetype named = e.detail.indexOf(QStringLiteral("constraint failed: "));
    if ((e.code & 0xFF) == kSqliteConstraint && named >= 0) {
        why = QStringLiteral("%1 中有重复的值，无法建立要求唯一的索引。请先改正重复的值。")
                  .arg(e.detail.mid(named + 19));
    }
    QString text = QStringLiteral("数据库升级失败（版本 %1 → %2），数据库文件未作改动：%3")
                       .arg(from)
                       .arg(schema::kUserVersion)
                       .arg(why);
    if (!copy.isEmpty()) {
        text += QStringLiteral("升级前的安全副本：") + QDir::toNativeSeparators(copy);
    }
    return {e.code, text, e.detail};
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

DbError upgradeIfOlder(const QString& path, const std::function<void(int)>& progress, int* from,
                       QString* safetyCopy) {
    *from = -1;
    safetyCopy->clear();
    if (const int version = schema::versionOf(path); version < 0 || version >= schema::kUserVersion) {
        return {};
    }
    Connection connection;
    connection.setUpgradeProgress(progress);
    const DbError e = connection.open(path, Connection::Mode::ReadWrite);
    *from = connection.upgradedFrom();
    *safetyCopy = connection.safetyCopyPath();
    return e;
}

DbError handleError(sqlite3* handle) {
    return handleError(handle, sqlite3_extended_errcode(handle));
}

DbError engineError(int code, const QString& engineText) {
    return {code, causeText(code), QStringLiteral("SQLite %1: %2").arg(code).arg(engineText)};
}

DbError errorOf(const QSqlError& error) {
    if (error.type() == QSqlError::NoError) {
        return {};
    }
    // A server's codes are SQLSTATEs of five characters; the file engine's are numbers below 10000.
    if (error.nativeErrorCode().size() == 5) {
        return serverError(error);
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

int Connection::waitForLock(void* data, int attempt) {
    auto* wait = static_cast<LockWait*>(data);
    if (attempt == 0) {
        wait->clock.start();
    }
    // Waiting inside another wait's repaint would freeze the window for the whole timeout;
    // the statement that asks fails as locked instead.
    if (repaintingInWait) {
        return 0;
    }
    const qint64 left = wait->timeoutMs - wait->clock.elapsed();
    if (left <= 0) {
        return 0;
    }
    if (wait->repaints) {
        repaintingInWait = true;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
        repaintingInWait = false;
        // The input held back stays queued; without a wake-up the event loop would deliver it
        // only with the next event of the window system, not as soon as the statement ends.
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            dispatcher->wakeUp();
        }
    }
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, kWaitSliceMs)));
    return 1;
}

void Connection::installWait(void* handle, LockWait* wait) {
    auto* db = static_cast<sqlite3*>(handle);
    if (wait->windowThread) {
        sqlite3_busy_handler(db, &Connection::waitForLock, wait);
    } else {
        sqlite3_busy_timeout(db, wait->timeoutMs);
    }
}

void Connection::setBusyTimeout(int ms) {
    wait_.timeoutMs = std::max(0, ms);
    if (isServer() && isOpen()) {
        execScript(QStringLiteral("SET lock_timeout = %1").arg(wait_.timeoutMs));
    } else if (void* handle = nativeHandle()) {
        installWait(handle, &wait_);
    }
}

DbError Connection::recover(const QString& path, bool* recovered) {
    *recovered = false;
    if (!QFileInfo(path).isFile() || !hasJournal(path)) {
        return {};
    }
    sqlite3* handle = nullptr;
    LockWait wait;
    wait.windowThread = wait.repaints = onWindowThread();
    int rc = sqlite3_open_v2(localPath(path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        installWait(handle, &wait);
        // Any read takes the lock under which the engine rolls a journal left by a dead
        // writer back; a live writer's journal stays, and so does its file.
        rc = sqlite3_exec(handle, "PRAGMA user_version", nullptr, nullptr, nullptr);
    }
    DbError e;
    if (rc != SQLITE_OK) {
        e = handleError(handle, rc);
        if ((rc & 0xFF) != kSqliteBusy) {
            e.description = QStringLiteral(
                                "数据库文件需要恢复，但无法写入：上次写入没有完成，旁边留有日志文件 %1，"
                                "恢复要写入数据库文件和它所在的文件夹。")
                                .arg(QDir::toNativeSeparators(journalOf(path))) +
                            e.description;
        }
    }
    sqlite3_close(handle);
    if (!e) {
        *recovered = !hasJournal(path);
    }
    return e;
}

DbError Connection::open(const QString& path, Mode mode) {
    close();
    upgradedFrom_ = -1;
    safetyCopyPath_.clear();
    if (isServerUri(path)) {
        return openServer(path, mode);
    }
    const char* uriMode = "rw";
    const bool creating = mode == Mode::CreateNew;
    if (creating) {
        // Client files hold ID numbers, phones and bank accounts: owner only. SQLite gives
        // its journal the file's own mode.
        int error = 0;
        if (!createPrivateFile(path, &error)) {
            if (error == EEXIST) {
                return fileError(kSqliteCantOpen, QStringLiteral("文件已存在，不会覆盖"), path);
            }
            const DbError why = systemError(error);
            return {why.code,
                    QStringLiteral("无法创建数据库文件（") + why.description + QStringLiteral("）：") +
                        QDir::toNativeSeparators(path),
                    why.detail};
        }
    } else {
        const bool journal = hasJournal(path);
        if (journal && mode == Mode::ReadWrite) {
            bool recovered = false;
            if (DbError e = recover(path, &recovered)) {
                return e;
            }
        }
        if (DbError e = checkFileHeader(path, journal && mode == Mode::ReadOnly)) {
            return e;
        }
        if (mode == Mode::ReadOnly) {
            uriMode = "ro";
        }
    }
    const auto failed = [&](const DbError& e) {
        close();
        if (creating) {
            QFile::remove(path);
        }
        return e;
    };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(uriFor(path, uriMode));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        if (!db.open()) {
            DbError e = errorOf(db.lastError());
            if (e.ok()) {
                e = fileError(kSqliteCantOpen, QStringLiteral("无法打开数据库文件"), path);
            }
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            return failed(e);
        }
    }
    path_ = path;
    wait_.windowThread = onWindowThread();
    wait_.repaints = wait_.windowThread && mode != Mode::ReadOnly;
    installWait(nativeHandle(), &wait_);
    // Searches by pinyin call it; the file itself names no function of the program's.
    if (const int rc = pinyin::addSqlFunctions(static_cast<sqlite3*>(nativeHandle())); rc != SQLITE_OK) {
        return failed(engineError(rc, QString::fromUtf8(sqlite3_errstr(rc))));
    }
    DbError e = mode == Mode::ReadOnly ? checkReadable() : DbError();
    if (!e) {
        e = applyPragmas(mode);
    }
    if (!e && mode == Mode::ReadWrite) {
        e = checkProgramFile();
    }
    return e ? failed(e) : e;
}

DbError Connection::applyPragmas(Mode mode) {
    // secure_delete: a replaced password hash is overwritten, not left in a free page.
    // Memory: every page a connection reads through its memory map stays resident in the
    // program, the pages the kernel maps around it too, and the program keeps several
    // connections on the file. A writing connection maps the head of the file, where the
    // schema and the small tables are; the reading ones, which scan whole client indexes,
    // map nothing. The clients and their indexes come through a page cache of 16 MB on a
    // writing connection, which holds their hot part, the rest coming from the system's file
    // cache. The readers walk indexes from end to end and look rows up by id: they keep
    // 4 MB each, as a full cache on each of them would add up to more than the list itself
    // (those that only scan take 1 MB: useScanCache).
    const char* map = mode == Mode::ReadOnly ? "PRAGMA mmap_size = 0" : "PRAGMA mmap_size = 16777216";
    const char* cache = mode == Mode::ReadOnly ? "PRAGMA cache_size = -4096" : "PRAGMA cache_size = -16384";
    for (const char* pragma : {"PRAGMA secure_delete = ON", cache, map, "PRAGMA temp_store = MEMORY"}) {
        QSqlQuery q(database());
        if (!q.exec(QString::fromLatin1(pragma))) {
            return errorOf(q.lastError());
        }
    }
    return {};
}

// A read-only connection cannot roll back a journal a dead writer left, and says so only
// at its first read: that read comes now, so that the refusal can say what to do.
DbError Connection::checkReadable() {
    auto* handle = static_cast<sqlite3*>(nativeHandle());
    const int rc = sqlite3_exec(handle, "PRAGMA user_version", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        return {};
    }
    DbError e = handleError(handle, rc);
    if (sqlite3_extended_errcode(handle) == SQLITE_READONLY_ROLLBACK) {
        e.description = QStringLiteral(
                            "数据库文件需要恢复：上次写入没有完成，旁边留有日志文件 %1。"
                            "用 Tavrell 打开它即可恢复。")
                            .arg(QDir::toNativeSeparators(journalOf(path_)));
    }
    return e;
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
    const int version = q.value(0).toInt();
    q.finish();
    if (version > schema::kUserVersion) {
        return fileError(kSqliteNotADb, QStringLiteral("数据库由较新版本的程序创建"), path_);
    }
    if (version < schema::kUserVersion) {
        if (DbError e = upgrade(version)) {
            return e;
        }
    }
    const QStringList missing = schema::missing(*this);
    if (!missing.isEmpty()) {
        return lacking(missing);
    }
    return {};
}

// Checks that the upgrade can add what the file lacks, copies the file, then runs every
// step in one transaction: a failure leaves the file as it was.
DbError Connection::upgrade(int version) {
    const QStringList missing = schema::missingForUpgrade(*this, version);
    if (!missing.isEmpty()) {
        return lacking(missing);
    }
    QString copy;
    if (DbError e = writeSafetyCopy(version, &copy)) {
        return upgradeFailed(version, e, {});
    }
    DbError e = execScript(QStringLiteral("BEGIN IMMEDIATE"));
    if (e) {
        return upgradeFailed(version, e, copy);
    }
    e = schema::upgrade(*this, version, [this](int percent) {
        if (upgradeProgress_) {
            upgradeProgress_(40 + percent * 55 / 100);
        }
    });
    if (!e) {
        e = execScript(QStringLiteral("COMMIT"));
    }
    if (e) {
        execScript(QStringLiteral("ROLLBACK"));
        return upgradeFailed(version, e, copy);
    }
    // A step that makes a table anew leaves the old one's pages free; a file of many clients
    // would keep them, most of its size again. Compacting is no part of the upgrade: the file
    // is whole and upgraded either way.
    {
        QSqlQuery q(database());
        const qint64 free =
            q.exec(QStringLiteral("PRAGMA freelist_count")) && q.next() ? q.value(0).toLongLong() : 0;
        const qint64 pages =
            q.exec(QStringLiteral("PRAGMA page_count")) && q.next() ? q.value(0).toLongLong() : 0;
        q.finish();
        if (free * 4 > pages) {
            execScript(QStringLiteral("VACUUM"));
        }
    }
    if (upgradeProgress_) {
        upgradeProgress_(100);
    }
    upgradedFrom_ = version;
    safetyCopyPath_ = copy;
    return {};
}

// The safety copy, whole under its name or not there at all (db/Backup.h).
DbError Connection::writeSafetyCopy(int version, QString* copyPath) {
    // The copy takes about as long as the steps of a large file's upgrade: 0 to 40 percent.
    const std::function<void(int)> progress = [this](int percent) {
        if (upgradeProgress_) {
            upgradeProgress_(percent * 40 / 100);
        }
    };
    return db::writeSafetyCopy(path_, version, progress, copyPath);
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
    engine_ = Engine::File;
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

DbError Connection::beginWriting() {
    if (!isOpen()) {
        return {kSqliteMisuse, QStringLiteral("数据库未连接")};
    }
    // On a server a serializable transaction: one that another came between fails as a
    // conflict, which writeTransaction runs again.
    if (DbError e = execScript(isServer() ? QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE")
                                          : QStringLiteral("BEGIN IMMEDIATE"))) {
        return e;
    }
    inTransaction_ = true;
    return {};
}

DbError writeTransaction(Connection& connection, const std::function<DbError()>& body) {
    for (int attempt = 1;; ++attempt) {
        DbError e = connection.beginWriting();
        if (!e) {
            e = body();
            if (!e) {
                e = connection.commit();
            }
            if (e) {
                connection.rollback();
            }
        }
        if (!e || attempt == 2 || !isConflict(e)) {
            return e;
        }
    }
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
    // After some failures (disk full, an I/O error) the engine has rolled the transaction
    // back itself; there is nothing left to roll back.
    if (auto* handle = static_cast<sqlite3*>(nativeHandle()); handle && sqlite3_get_autocommit(handle)) {
        return {};
    }
    if (!db.rollback()) {
        return errorOf(db.lastError());
    }
    return {};
}

DbError Connection::useScanCache() {
    return isServer() ? DbError() : exec(QStringLiteral("PRAGMA cache_size = -1024"));
}

DbError Connection::describe(const QString& source, QList<Column>* columns, bool* isTable) {
    columns->clear();
    if (!isOpen()) {
        return {kSqliteMisuse, QStringLiteral("数据库未连接")};
    }
    if (isServer()) {
        if (DbError e = describeOnServer(source, columns, isTable)) {
            return e;
        }
    } else {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        if (DbError e = run(
                q,
                QStringLiteral("SELECT type FROM sqlite_master WHERE name = ? AND type IN ('table', 'view')"),
                {source})) {
            return e;
        }
        if (q.next()) {
            if (isTable) {
                *isTable = q.value(0).toString() == QStringLiteral("table");
            }
            if (DbError e =
                    run(q, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"), {source})) {
                return e;
            }
            while (q.next()) {
                columns->append({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt() > 0});
            }
        }
    }
    if (columns->isEmpty()) {
        return {kSqliteError, QStringLiteral("找不到表或视图：") + source};
    }
    return {};
}

QStringList Connection::objectNames(bool views) {
    QSqlQuery q(database());
    q.setForwardOnly(true);
    QStringList names;
    const bool read =
        isServer()
            ? !run(q, QStringLiteral(
                          "SELECT relname FROM pg_class WHERE relnamespace = current_schema()::regnamespace "
                          "AND relkind IN %1 ORDER BY relname")
                          .arg(views ? QStringLiteral("('v')") : QStringLiteral("('r', 'p')")))
            : !run(q,
                   QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE "
                                  "'sqlite!_%' ESCAPE '!' "
                                  "ORDER BY name"),
                   {views ? QStringLiteral("view") : QStringLiteral("table")});
    while (read && q.next()) {
        names.append(q.value(0).toString());
    }
    return names;
}

DbError Connection::readVersion(int* version, qint64* applicationId) {
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (isServer()) {
        if (!objectNames(false).contains(schema::kServerMetaTable)) {
            return {kSqliteNotADb, QStringLiteral("数据库中没有程序的版本信息")};
        }
        if (DbError e = run(q, QStringLiteral("SELECT user_version, application_id FROM ") +
                                   quoteIdentifier(schema::kServerMetaTable))) {
            return e;
        }
        if (!q.next()) {
            return {kSqliteNotADb, QStringLiteral("数据库中没有程序的版本信息")};
        }
        *version = q.value(0).toInt();
        *applicationId = q.value(1).toLongLong();
        return {};
    }
    if (DbError e = run(q, QStringLiteral("SELECT (SELECT user_version FROM pragma_user_version), "
                                          "(SELECT application_id FROM pragma_application_id)"))) {
        return e;
    }
    if (!q.next()) {
        return errorOf(q.lastError());
    }
    *version = q.value(0).toInt();
    *applicationId = q.value(1).toLongLong();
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
    if (isServer()) {
        // Sent as it is, bound to nothing: the server takes several statements at once.
        QSqlQuery q(database());
        return q.exec(sql) ? DbError() : errorOf(q.lastError());
    }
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
