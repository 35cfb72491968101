#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "db/DbError.h"

namespace db {

// One connection to a Tavrell database file. Opening never creates a missing file:
// a missing, unreadable, truncated or foreign file is refused with an error.
// Every connection turns on secure_delete (replaced passwords do not linger in free
// pages) and sizes the page cache and memory map for large client tables.
class Connection {
public:
    enum class Mode {
        ReadWrite,  // the program's own connections: the file must exist and be a Tavrell database
        ReadOnly,   // inspection and readers: the file must exist and be a whole SQLite file; never writes
        CreateNew,  // the database tool: makes a new file (refuses an existing one)
    };

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens path. ReadWrite and ReadOnly refuse a missing file, one that is not SQLite and
    // one shorter than its header says (truncated). ReadWrite also refuses a file whose
    // application id is another program's, or that lacks a table, view or column the
    // program uses.
    DbError open(const QString& path, Mode mode = Mode::ReadWrite);
    void close();
    bool isOpen() const;
    QString path() const { return path_; }

    DbError begin();
    DbError commit();
    DbError rollback();
    bool inTransaction() const { return inTransaction_; }

    // Runs a statement with bound values; no rows are returned.
    DbError exec(const QString& sql, const QVariantList& values = {});
    // Runs a script of several statements (the schema definition); nothing is bound.
    DbError execScript(const QString& sql);

    // The engine's own handle (sqlite3*), for the backup API and for interrupting a query.
    void* nativeHandle() const;

    QSqlDatabase database() const;
    QString connectionName() const { return name_; }

    // Quotes an identifier (table or column name) for use in query text.
    static QString quoteIdentifier(const QString& name);
    // Several, separated by ", ", for a column list.
    static QString quoteIdentifiers(const QStringList& names);

private:
    DbError applyPragmas(Mode mode);
    DbError checkProgramFile();

    QString name_;
    QString path_;
    bool inTransaction_ = false;
};

// Error of the last failed operation of a query or database, as a DbError.
DbError errorOf(const class QSqlError& error);

// Prepares sql on query, binds values in placeholder order and runs it.
DbError run(class QSqlQuery& query, const QString& sql, const QVariantList& values = {});

}  // namespace db
