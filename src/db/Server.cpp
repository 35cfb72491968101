// The connection's side for a PostgreSQL server: opening through Qt's QPSQL driver, what the
// server's failures mean for the user, and the catalog read as the file's is.
#include <libpq-fe.h>

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>

#include "db/Connection.h"
#include "db/Schema.h"
#include "db/ServerAddress.h"

using namespace Qt::StringLiterals;

namespace db {

namespace {

// The pair serverError builds on: a result code of the file engine, which callers compare, and the
// text for the user.
struct Cause {
    int code;
    QString text;
};

// What a server's failure means, by its SQLSTATE: the code the program tells causes apart
// by, as the file's, and the text the user reads.
Cause causeOf(const QString& state) {
    // The first two characters of a SQLSTATE are its class. Exact states are tested before classes
    // because some would otherwise be swallowed: 57014, a cancelled query, is also of class 57,
    // which below means a lost connection, and 53100, a full disk, is also of class 53.
    const QString family = state.left(2);
    if (state == u"40001"_s || state == u"40P01"_s) {
        // Laid out like SQLite's extended codes, with the primary code in the low byte and 2 in
        // the next. A serialization failure or deadlock thus differs from the plain kSqliteBusy of
        // a lock timeout below.
        return {kSqliteBusy | (2 << 8), u"与其他用户同时进行的修改冲突，未能完成，请重试。"_s};
    }
    if (state == u"55P03"_s) {
        return {kSqliteBusy, u"数据正被其他用户修改，请稍后再试。"_s};
    }
    if (state == u"57014"_s) {
        return {kSqliteInterrupt, causeText(kSqliteInterrupt)};
    }
    if (state == u"53100"_s) {
        return {kSqliteFull, u"数据库服务器的磁盘已满，无法写入。"_s};
    }
    if (state == u"25006"_s) {
        return {kSqliteReadOnly, u"数据库服务器只允许读取，无法写入。"_s};
    }
    if (state == u"3D000"_s) {
        return {kSqliteCantOpen, u"数据库服务器上没有这个数据库。"_s};
    }
    if (state == u"42501"_s) {
        return {kSqlitePerm, u"没有访问数据库的权限。"_s};
    }
    // One class covers unique, foreign key, not-null and check violations, for example 23505 and
    // 23503.
    if (family == u"23"_s) {
        return {kSqliteConstraint, causeText(kSqliteConstraint)};
    }
    if (family == u"22"_s) {
        return {kSqliteMismatch, causeText(kSqliteMismatch)};
    }
    if (family == u"28"_s) {
        return {kSqlitePerm, u"数据库服务器拒绝登录（用户名或密码不对，或未获准连接）。"_s};
    }
    // With 57014 taken above, class 57 is left with states such as 57P01, where the server ends
    // the session.
    if (family == u"08"_s || family == u"57"_s) {
        return {kSqliteCantOpen, u"无法连接数据库服务器，或连接已断开。"_s};
    }
    if (family == u"53"_s) {
        return {kSqliteNoMem, u"数据库服务器资源不足，无法完成操作。"_s};
    }
    // Any other state ends here, for example 42P01, an undefined table.
    return {kSqliteError, causeText(kSqliteError)};
}

// libpq says why a connection failed in words alone, without a SQLSTATE.
Cause connectCauseOf(const QString& text) {
    // The words looked for are English; a message with none of those tested here or below counts
    // as a lost or refused connection. Each branch borrows a SQLSTATE so that codes and texts stay
    // in causeOf alone.
    if (text.contains(u"password"_s, Qt::CaseInsensitive) ||
        text.contains(u"authentication"_s, Qt::CaseInsensitive) ||
        text.contains(u"pg_hba.conf"_s, Qt::CaseInsensitive) || text.contains(u"role \""_s)) {
        return causeOf(u"28000"_s);
    }
    if (text.contains(u"database \""_s) && text.contains(u"does not exist"_s)) {
        return causeOf(u"3D000"_s);
    }
    return causeOf(u"08006"_s);
}

// A view or table of the program's schema: what the file's pragma_table_info calls a type.
QString declaredType(QString type) {
    // A type may come with its schema and in quotes: public.tbool becomes tbool.
    type = type.section(u'.', -1).remove(u'"');
    // Both forms of a limited text, character varying(50) and the domain tv50, give VARCHAR(50).
    static const QRegularExpression varchar(u"^(?:character varying\\(|tv)(\\d+)\\)?$"_s);
    if (const auto m = varchar.match(type); m.hasMatch()) {
        return u"VARCHAR("_s + m.captured(1) + u')';
    }
    if (type == u"tbool"_s || type == u"boolean"_s) {
        return u"BOOLEAN"_s;
    }
    if (type == u"tdate"_s || type == u"date"_s) {
        return u"DATE"_s;
    }
    if (type == u"bigint"_s || type == u"integer"_s || type == u"smallint"_s) {
        return u"INTEGER"_s;
    }
    // Matched by its beginning, since numeric may carry a precision, as in numeric(10,2).
    if (type == u"double precision"_s || type == u"real"_s || type.startsWith(u"numeric"_s)) {
        return u"REAL"_s;
    }
    return u"TEXT"_s;
}

// A SQLSTATE has five characters; with anything else the cause is sought in the words. The detail
// keeps the server's own message, as "PostgreSQL 23505: ...", with "-" in place of an empty state.
DbError serverError(const QString& state, const QString& text) {
    const Cause cause = state.size() == 5 ? causeOf(state) : connectCauseOf(text);
    return {cause.code, cause.text, u"PostgreSQL %1: %2"_s.arg(state.isEmpty() ? u"-"_s : state, text)};
}

// The failure a result of libpq's tells, or libpq's own when it has none.
DbError serverError(PGconn* pg, const PGresult* result) {
    // Either field may be null, as for an error libpq made itself. A null state becomes an empty
    // string, so the cause is then found by the words.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* text = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    // The texts are copied into QStrings, so the caller may clear the result afterwards.
    return serverError(QString::fromUtf8(state),
                       QString::fromUtf8(text ? text : PQerrorMessage(pg)).trimmed());
}

}  // namespace

DbError serverError(const QSqlError& error) {
    QString text = error.databaseText();
    if (text.isEmpty()) {
        text = error.driverText();
    }
    return serverError(error.nativeErrorCode(), text.trimmed());
}

// Streams what next delivers into one COPY, in its default text format. next fills chunk and
// returns true; an empty chunk ends the copy normally, false abandons it. It blocks the connection
// until the server has answered.
DbError Connection::copyIn(const QString& table, const QStringList& columns,
                           const std::function<bool(QByteArray* chunk)>& next) {
    // Qt's driver hands its libpq connection out under the type's own name.
    const QVariant handle = isServer() ? database().driver()->handle() : QVariant();
    // The variant holds a pointer to the connection, so its data is the address of that pointer,
    // hence the double indirection. The type name is checked before the cast. The connection stays
    // the driver's and must not be closed here.
    PGconn* pg = handle.isValid() && qstrcmp(handle.typeName(), "pg_conn*") == 0
                     ? *static_cast<PGconn* const*>(handle.constData())
                     : nullptr;
    if (!pg) {
        return {kSqliteMisuse, u"只有数据库服务器可以这样写入"_s};
    }
    const QByteArray sql =
        u"COPY %1 (%2) FROM STDIN"_s.arg(quoteIdentifier(table), quoteIdentifiers(columns)).toUtf8();
    PGresult* started = PQexec(pg, sql.constData());
    if (PQresultStatus(started) != PGRES_COPY_IN) {
        // Read before PQclear, which frees the texts the error is made from.
        const DbError e = serverError(pg, started);
        PQclear(started);
        return e;
    }
    PQclear(started);
    QByteArray chunk;
    bool going = true;
    bool sent = true;
    // The order matters: after a failed send next is not called again, and after false the chunk
    // is not looked at. An empty chunk leaves going true, which marks a normal end.
    while (sent && (going = next(&chunk)) && !chunk.isEmpty()) {
        sent = PQputCopyData(pg, chunk.constData(), int(chunk.size())) == 1;
    }
    DbError e;
    // A message in place of null makes the server fail the COPY, so none of its rows stay. It
    // answers with 57014, so a copy abandoned by next returns kSqliteInterrupt rather than
    // success.
    if (PQputCopyEnd(pg, going && sent ? nullptr : "abandoned") != 1) {
        e = serverError(pg, nullptr);
    }
    // The copy's result, then the end of its results.
    while (PGresult* result = PQgetResult(pg)) {
        // Results must be read until null comes, or the connection stays busy and refuses its next
        // command. The first error is kept, being nearest the cause.
        if (PQresultStatus(result) != PGRES_COMMAND_OK && !e) {
            e = serverError(pg, result);
        }
        PQclear(result);
    }
    return e;
}

// Opens and prepares the session, then checks by mode: ReadOnly checks nothing further, CreateNew
// wants no readable version, and any other mode wants this program's id, exactly kUserVersion and
// every required object.
DbError Connection::openServer(const QString& uri, Mode mode) {
    QString why;
    const std::optional<ServerAddress> address = parseServerUri(uri, &why);
    if (!address) {
        return {kSqliteCantOpen, why};
    }
    {
        QSqlDatabase db = addServerDatabase(*address, name_);
        if (!db.isValid()) {
            // Qt wants no handle left on a connection when it is removed, so db is emptied first;
            // the block ends its life on the good path too.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            return {kSqliteCantOpen,
                    u"没有 PostgreSQL 的数据库驱动（Qt 的 QPSQL），无法连接数据库服务器。"_s};
        }
        if (!db.open()) {
            const DbError e = serverError(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            return e;
        }
    }
    engine_ = Engine::Server;
    path_ = uri;
    // Every refusal from here on goes through this, so that a database turned down is not left
    // open.
    const auto failed = [this](const DbError& e) {
        close();
        return e;
    };
    // Days are the desk's own, as on the file: a new notice is dated by the local calendar.
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    // A lock wait past lock_timeout ends in 55P03, which causeOf turns into kSqliteBusy. The zone
    // is pasted into a quoted literal, so an id that holds a quote, or is empty, gives way to UTC.
    for (const QString& setting :
         {u"SET client_min_messages = warning"_s, u"SET lock_timeout = %1"_s.arg(wait_.timeoutMs),
          u"SET TimeZone = '%1'"_s.arg(zone.contains(u'\'') || zone.isEmpty() ? u"UTC"_s : zone)}) {
        if (DbError e = execScript(setting)) {
            return failed(e);
        }
    }
    if (mode == Mode::ReadOnly) {
        if (DbError e = execScript(u"SET default_transaction_read_only = on"_s)) {
            return failed(e);
        }
        // Returns before the version is read, so an empty database can be opened this way too;
        // prepareRestore depends on it.
        return {};
    }
    int version = -1;
    qint64 application = 0;
    const DbError read = readVersion(&version, &application);
    if (mode == Mode::CreateNew) {
        // read is true on failure, so !read means a version was found and there is data to
        // protect.
        if (!read) {
            return failed({kSqliteCantOpen, u"数据库中已有 Tavrell 的数据，不会覆盖：%1"_s.arg(uri)});
        }
        return {};
    }
    if (read) {
        return failed(
            objectNames(false).isEmpty()
                ? DbError{kSqliteNotADb,
                          u"数据库中没有 Tavrell 的数据（请先用 tavrell-db create 建立）：%1"_s.arg(uri)}
                : DbError{kSqliteNotADb, u"不是本程序的数据库：%1"_s.arg(uri)});
    }
    // The id comes before the version, since another program's version number says nothing here.
    if (application != schema::kApplicationId) {
        return failed({kSqliteNotADb, u"不是本程序的数据库：%1"_s.arg(uri)});
    }
    if (version > schema::kUserVersion) {
        return failed({kSqliteNotADb, u"数据库由较新版本的程序创建：%1"_s.arg(uri)});
    }
    if (version < schema::kUserVersion) {
        return failed(
            {kSqliteNotADb, u"数据库服务器上的数据是较旧的版本 %1，本程序需要版本 %2：%3"_s.arg(version)
                                .arg(schema::kUserVersion)
                                .arg(uri)});
    }
    const QStringList missing = schema::missing(*this);
    if (!missing.isEmpty()) {
        return failed({kSqliteError, u"数据库缺少程序所需的内容："_s + missing.join(u"；"_s)});
    }
    return {};
}

// Appends to columns in the table's order. A name the current schema lacks gives no rows and no
// error, and leaves columns and isTable as they were.
DbError Connection::describeOnServer(const QString& source, QList<Column>* columns, bool* isTable) {
    QSqlQuery q(database());
    q.setForwardOnly(true);
    // Attributes numbered below 1 are the server's system columns, and dropped columns stay in the
    // catalog, so both are filtered out. A view has no primary index, hence the coalesce to false.
    if (DbError e = run(
            q,
            u"SELECT a.attname, format_type(a.atttypid, a.atttypmod), c.relkind, "
            u"coalesce((SELECT true FROM pg_index i WHERE i.indrelid = c.oid AND i.indisprimary "
            u"AND a.attnum = ANY (i.indkey)), false) "
            u"FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
            u"WHERE c.relnamespace = current_schema()::regnamespace AND c.relname = ? "
            u"AND c.relkind IN ('r', 'v', 'p') AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"_s,
            {source})) {
        return e;
    }
    while (q.next()) {
        columns->append({q.value(0).toString(), declaredType(q.value(1).toString()), q.value(3).toBool()});
        if (isTable) {
            *isTable = q.value(2).toString() != u"v"_s;
        }
    }
    return {};
}

}  // namespace db
