#pragma once

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>

#include "db/DbError.h"

namespace db {

// One connection to a Tavrell database: a file, or a PostgreSQL server named by a connection
// URI (postgresql://host/tavrell). Opening never creates a missing file:
// a missing, unreadable, truncated or foreign file is refused with an error.
// Every connection turns on secure_delete (replaced passwords do not linger in free
// pages) and sizes the page cache and memory map for large client tables.
//
// A connection waits for a lock another program holds up to its busy timeout. A writing
// connection on the window thread waits in short slices and lets the windows repaint between
// them (no input, no timers: nothing may run code while its statement is in progress). A
// reading one does not: the client list reads its rows while the grid paints, and painting
// cannot start again inside a paint. A wait that would begin inside such a repaint gives up
// at once instead of freezing the window.
class Connection {
public:
    enum class Mode {
        ReadWrite,  // the program's own connections: the file must exist and be a Tavrell database
                    // (an older version is upgraded)
        ReadOnly,   // inspection and readers: the file must exist and be a whole SQLite file; never writes
        CreateNew,  // the database tool: makes a new file, readable by its owner only (refuses an
                    // existing one)
    };

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens path. ReadWrite and ReadOnly refuse a missing file, one that is not SQLite and
    // one shorter than its header says (truncated). ReadWrite first rolls back what a writer
    // killed mid-commit left (recover()); ReadOnly refuses such a file, as it cannot. ReadWrite
    // also refuses a file whose application id is another program's, one of a newer version,
    // or one that lacks a table, view or column the program uses; a file of an older version
    // is upgraded, after a safety copy beside it, in one transaction.
    //
    // A server's URI opens the database there. ReadWrite then refuses a database without the
    // program's tables, another program's, and one of another version; CreateNew one that
    // holds them already; ReadOnly reads whatever is there and never writes.
    DbError open(const QString& path, Mode mode = Mode::ReadWrite);
    void close();
    bool isOpen() const;
    QString path() const { return path_; }

    enum class Engine { File, Server };
    Engine engine() const { return engine_; }
    bool isServer() const { return engine_ == Engine::Server; }

    // A column of a table or view, its type as the definition declares it (VARCHAR(50),
    // INTEGER, DATE, BOOLEAN, TEXT) and whether it is the table's key.
    struct Column {
        QString name;
        QString type;
        bool key = false;
    };
    // The columns of a table or view in their order; *isTable whether it is a table. Fails
    // when the database has no table or view of that name.
    DbError describe(const QString& source, QList<Column>* columns, bool* isTable = nullptr);
    // The names of the database's tables, or of its views.
    QStringList objectNames(bool views);
    // The schema version and application id the database carries: the file's header, or the
    // program's own table on a server. Fails when there are none.
    DbError readVersion(int* version, qint64* applicationId);

    // What the last open upgraded: the file's old version (-1 when nothing was upgraded) and
    // the safety copy of the old file written beside it.
    int upgradedFrom() const { return upgradedFrom_; }
    QString safetyCopyPath() const { return safetyCopyPath_; }
    // Told 0 to 100 as an upgrade by open goes on (its safety copy, then its steps), on the
    // thread that opens.
    void setUpgradeProgress(std::function<void(int percent)> progress) {
        upgradeProgress_ = std::move(progress);
    }

    // How long a statement waits for a lock held by another connection, in milliseconds;
    // 5000 unless set. May be set before or after open.
    void setBusyTimeout(int ms);
    int busyTimeout() const { return wait_.timeoutMs; }

    // A writer killed in the middle of a commit leaves its journal beside the file, and the
    // file half written, maybe shorter than its header says. SQLite rolls the journal back
    // at the first read by a connection that may write; this does that read when a journal
    // is there. *recovered tells whether the file was rolled back. Fails, saying so, when the
    // file or its folder cannot be written.
    static DbError recover(const QString& path, bool* recovered);

    DbError begin();
    // A transaction that writes: on the file it holds the write lock from its start, so no
    // other writer comes between what it reads and what it writes.
    DbError beginWriting();
    DbError commit();
    DbError rollback();
    bool inTransaction() const { return inTransaction_; }

    // Runs a statement with bound values; no rows are returned.
    DbError exec(const QString& sql, const QVariantList& values = {});
    // For a reading connection whose queries walk whole indexes once from end to end, where a
    // page seldom comes twice: a page cache of 1 MB rather than the readers' 4 MB.
    DbError useScanCache();
    // Runs a script of several statements (the schema definition); nothing is bound.
    DbError execScript(const QString& sql);
    // On a server: adds rows to table's columns by COPY, much faster than statements of
    // values. next gives the rows a chunk at a time, each a line in COPY's text form (values
    // apart by tabs, \N for null, a backslash before a backslash, tab, CR or line feed of a
    // value); an empty chunk ends them. next's false abandons the copy, which then fails.
    DbError copyIn(const QString& table, const QStringList& columns,
                   const std::function<bool(QByteArray* chunk)>& next);

    // The engine's own handle (sqlite3*), for the backup API and for interrupting a query.
    void* nativeHandle() const;

    QSqlDatabase database() const;
    QString connectionName() const { return name_; }

    // Quotes an identifier (table or column name) for use in query text.
    static QString quoteIdentifier(const QString& name);
    // Several, separated by ", ", for a column list.
    static QString quoteIdentifiers(const QStringList& names);

private:
    // How a connection waits for a lock: the engine's busy handler and its state.
    struct LockWait {
        int timeoutMs = 5000;
        bool windowThread = false;
        bool repaints = false;
        QElapsedTimer clock;
    };
    static int waitForLock(void* wait, int attempt);
    static void installWait(void* handle, LockWait* wait);

    DbError openServer(const QString& uri, Mode mode);
    DbError describeOnServer(const QString& source, QList<Column>* columns, bool* isTable);
    DbError applyPragmas(Mode mode);
    DbError checkReadable();
    DbError checkProgramFile();
    DbError upgrade(int version);
    DbError writeSafetyCopy(int version, QString* copyPath);

    QString name_;
    QString path_;
    Engine engine_ = Engine::File;
    bool inTransaction_ = false;
    LockWait wait_;
    int upgradedFrom_ = -1;
    QString safetyCopyPath_;
    std::function<void(int)> upgradeProgress_;
};

// Upgrades the file at path, as an open for writing does, when its version is older than the
// program's: from gets the old version (-1 when there was nothing to upgrade), safetyCopy the
// copy made first. A file that cannot be read now is left to the next open to tell.
DbError upgradeIfOlder(const QString& path, const std::function<void(int percent)>& progress, int* from,
                       QString* safetyCopy);

// Runs body in a transaction that writes (beginWriting): commits when body succeeds, rolls
// back at its first failure. A transaction the engine gave up for another's that came between
// runs once more; a second such failure is the answer.
DbError writeTransaction(Connection& connection, const std::function<DbError()>& body);

// A server's failure as a DbError: the cause by its SQLSTATE, the server's text as the detail.
DbError serverError(const class QSqlError& error);

// Error of the last failed operation of a query or database, as a DbError.
DbError errorOf(const class QSqlError& error);

// Prepares sql on query, binds values in placeholder order and runs it.
DbError run(class QSqlQuery& query, const QString& sql, const QVariantList& values = {});

}  // namespace db
