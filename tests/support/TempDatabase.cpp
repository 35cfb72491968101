/*
 * Gives a test a database of its own, as a file or on a server, and plain SQL access to it. The
 * constructor settles path_, which is a file name or a connection URI, and the rest of the code
 * chooses its way by that or by onServer(). Fixture statements go through withConnection(), which
 * supplies the connection, and run(), which binds the values and ends the process on an error. On
 * a server, databases are made and dropped over a second connection, to the one adminUri() names.
 */
#include "TempDatabase.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <unistd.h>

#include <memory>

#include "PgCluster.h"
#include "db/Connection.h"
#include "db/Password.h"
#include "db/Pinyin.h"
#include "db/Schema.h"
#include "db/ServerAddress.h"

bool onServer() {
    // Read anew at each call; an unset variable or another value means the run on files.
    return qgetenv("TAVRELL_TEST_ENGINE") == "server";
}

namespace {

// The cluster's own database, where databases are made: the one test.sh started, or one of
// this process's own.
QString adminUri() {
    const QString given = qEnvironmentVariable("TAVRELL_TEST_SERVER");
    if (!given.isEmpty()) {
        return given;
    }
    // One cluster serves the whole process. Being static, it is started at the first need and
    // stopped when the process exits normally.
    static std::unique_ptr<PgCluster> own;
    if (!own) {
        own = std::make_unique<PgCluster>();
        if (!own->isRunning()) {
            qFatal("cannot start a PostgreSQL cluster: %s", qPrintable(own->error()));
        }
    }
    return own->uri();
}

// Changes only the path of the URI, so the host and user in its query carry over to the new
// database.
QString uriOn(const QString& admin, const QString& database) {
    QUrl url(admin);
    url.setPath(u'/' + database);
    return url.toString();
}

// Registers the connection under name but does not open it; the callers do, and decide what a
// failure means.
QSqlDatabase opened(const QString& path, const QString& name) {
    if (!db::isServerUri(path)) {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        return database;
    }
    QString why;
    const std::optional<db::ServerAddress> address = db::parseServerUri(path, &why);
    if (!address) {
        qFatal("not a server's URI: %s", qPrintable(why));
    }
    return db::addServerDatabase(*address, name);
}

// Rows a fixture gave their ids go before the server's numbering, which goes on after them.
const char* const kRenumber = R"(DO $$ DECLARE r record; BEGIN
FOR r IN SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid
         WHERE a.attidentity <> '' AND c.relnamespace = current_schema()::regnamespace LOOP
  EXECUTE format('SELECT setval(pg_get_serial_sequence(%L, %L), coalesce((SELECT max(%I) FROM %I), 0) + 1, false)',
                 quote_ident(r.relname), r.attname, r.attname, r.relname);
END LOOP; END $$)";

// A short-lived plain connection of its own, so fixtures never go through the code under
// test and may break the schema on purpose.
// On a server the connection stays open until the database goes (closeFixtureConnection):
// connecting there takes as long as a dozen statements.
template <typename Fn>
void withConnection(const QString& path, Fn&& fn) {
    if (db::isServerUri(path)) {
        // The path is part of the name, so each server database keeps a connection of its own. It
        // is looked up with false, which stops Qt from opening it by itself, and a closed one is
        // opened again below.
        const QString name = QStringLiteral("fixture ") + path;
        QSqlDatabase database =
            QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false) : opened(path, name);
        if (!database.isOpen() && !database.open()) {
            qFatal("cannot open test database: %s", qPrintable(database.lastError().text()));
        }
        fn(database);
        return;
    }
    static int serial = 0;
    const QString name = QStringLiteral("fixture-%1").arg(++serial);
    {
        // The inner block ends the QSqlDatabase handle before removeDatabase(), which warns of a
        // connection still in use when a handle is left.
        QSqlDatabase database = opened(path, name);
        if (!database.open()) {
            qFatal("cannot open test database: %s", qPrintable(database.lastError().text()));
        }
        fn(database);
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Gives back a query that has succeeded and stands before its first row. It runs forward only, so
// the rows can be read once.
QSqlQuery run(QSqlDatabase& database, const QString& sql, const QVariantList& values) {
    QSqlQuery q(database);
    q.setForwardOnly(true);
    // A server prepares no statement that defines: one without values goes as it is.
    bool done = false;
    if (values.isEmpty()) {
        done = q.exec(sql);
    } else if (q.prepare(sql)) {
        for (const QVariant& v : values) {
            q.addBindValue(v);
        }
        done = q.exec();
    }
    if (!done) {
        qFatal("fixture query failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    return q;
}

}  // namespace

TempDatabase::TempDatabase(Content content) : path_(dir_.filePath(QStringLiteral("Data.mdb"))) {
    if (onServer() && content == Content::Nothing) {
        static int serial = 0;
        // The process id and the counter keep names apart when several test processes share one
        // cluster, as in e_4711_1. The prefixes e_, t_ and m_ keep the three sorts of database
        // apart.
        serverName_ = QStringLiteral("e_%1_%2").arg(::getpid()).arg(++serial);
        withConnection(adminUri(), [&](QSqlDatabase& c) {
            run(c, QStringLiteral("CREATE DATABASE ") + serverName_, {});
        });
        path_ = uriOn(adminUri(), serverName_);
        return;
    }
    if (content == Content::Nothing) {
        return;
    }
    if (onServer()) {
        // Each a copy of one made with the program's schema once per test process: a copy
        // takes a fraction of the time.
        static int serial = 0;
        // Runs once, at the first database with a schema. PostgreSQL refuses to copy a template
        // that someone is connected to, so the connection that writes the schema is a local here
        // and is gone before the first copy.
        static const QString model = [] {
            const QString name = QStringLiteral("m_%1").arg(::getpid());
            withConnection(adminUri(),
                           [&](QSqlDatabase& c) { run(c, QStringLiteral("CREATE DATABASE ") + name, {}); });
            db::Connection connection;
            db::DbError e = connection.open(uriOn(adminUri(), name), db::Connection::Mode::CreateNew);
            if (!e) {
                e = db::schema::create(connection);
            }
            if (e) {
                qFatal("cannot create the test schema on the server: %s", qPrintable(e.text()));
            }
            return name;
        }();
        serverName_ = QStringLiteral("t_%1_%2").arg(::getpid()).arg(++serial);
        withConnection(adminUri(), [&](QSqlDatabase& c) {
            run(c, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(serverName_, model), {});
        });
        path_ = uriOn(adminUri(), serverName_);
        // The variable belongs to the process, so the database made last decides the folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path()));
        return;
    }
    db::Connection connection;
    if (db::DbError e = connection.open(path_, db::Connection::Mode::CreateNew)) {
        qFatal("cannot create test database: %s", qPrintable(e.description));
    }
    if (db::DbError e = db::schema::create(connection)) {
        qFatal("cannot create test schema: %s", qPrintable(e.description));
    }
}

void TempDatabase::letGo() const {
    // Does nothing for a file: its connections are named fixture-N and are gone after each
    // statement.
    if (const QString name = QStringLiteral("fixture ") + path_; QSqlDatabase::contains(name)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

TempDatabase::~TempDatabase() {
    if (!serverName_.isEmpty()) {
        // Our own connection is closed first; FORCE ends those that others still hold. The result
        // is not looked at, so a failed drop does not stop the test run.
        letGo();
        withConnection(adminUri(), [&](QSqlDatabase& c) {
            QSqlQuery(c).exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(serverName_));
        });
    }
}

void TempDatabase::fillReadings() const {
    db::Connection connection;
    db::DbError e = connection.open(path_);
    if (!e) {
        e = db::pinyin::fillReadings(connection);
    }
    if (e) {
        qFatal("cannot write the readings: %s", qPrintable(e.description));
    }
}

void TempDatabase::exec(const QString& sql, const QVariantList& values) const {
    withConnection(path_, [&](QSqlDatabase& c) {
        run(c, sql, values);
        // The word is looked for anywhere in the statement. After rows with ids 1 and 7 the next
        // id the server gives is 8; for an empty table it is 1.
        if (onServer() && sql.contains(QStringLiteral("INSERT"), Qt::CaseInsensitive)) {
            run(c, QString::fromUtf8(kRenumber), {});
        }
    });
}

QVariantList TempDatabase::column(const QString& sql, const QVariantList& values) const {
    QVariantList out;
    withConnection(path_, [&](QSqlDatabase& c) {
        QSqlQuery q = run(c, sql, values);
        while (q.next()) {
            out.append(q.value(0));
        }
    });
    return out;
}

// No row gives an invalid QVariant, which toInt() and toLongLong() turn into 0.
QVariant TempDatabase::scalar(const QString& sql, const QVariantList& values) const {
    const QVariantList values_ = column(sql, values);
    return values_.isEmpty() ? QVariant() : values_.first();
}

qint64 TempDatabase::count(const QString& table) const {
    return scalar(QStringLiteral("SELECT count(*) FROM ") + db::Connection::quoteIdentifier(table))
        .toLongLong();
}

// skip goes before first, and first before refusal. The condition and the statement go into the
// SQL as they stand, so they must be valid for the engine in use.
void TempDatabase::addRule(const Rule& rule) const {
    const QString name = db::Connection::quoteIdentifier(rule.name);
    const QString table = db::Connection::quoteIdentifier(rule.table);
    QString message = rule.refusal;
    // The message stands inside an SQL literal, so a quote in it is doubled: can't becomes can''t.
    message.replace(u'\'', QStringLiteral("''"));
    if (!onServer()) {
        const QString action = rule.skip ? QStringLiteral("SELECT RAISE(IGNORE);")
                               : !rule.first.isEmpty()
                                   ? rule.first + u';'
                                   : QStringLiteral("SELECT RAISE(ABORT, '%1');").arg(message);
        exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 %4 BEGIN %5 END")
                 .arg(name, rule.event, table,
                      rule.when.isEmpty() ? QString() : QStringLiteral("WHEN ") + rule.when, action));
        return;
    }
    const QString action = rule.skip               ? QStringLiteral("RETURN NULL;")
                           : !rule.first.isEmpty() ? rule.first + u';'
                                                   : QStringLiteral("RAISE EXCEPTION '%1';").arg(message);
    // The trigger function shares the rule's name. A BEFORE trigger that returns NULL cancels the
    // row's write, and NEW is null for a DELETE, so a row that passes must return OLD there.
    exec(QStringLiteral(
             "CREATE FUNCTION %1() RETURNS TRIGGER LANGUAGE plpgsql AS $rule$ BEGIN IF %2 THEN %3 END IF; "
             "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $rule$")
             .arg(name, rule.when.isEmpty() ? QStringLiteral("true") : rule.when, action));
    exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
             .arg(name, rule.event, table));
}

void TempDatabase::dropRule(const QString& name, const QString& table) const {
    const QString quoted = db::Connection::quoteIdentifier(name);
    // PostgreSQL names a trigger within its table and needs the table; SQLite names it within the
    // database.
    exec(onServer()
             ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(quoted, db::Connection::quoteIdentifier(table))
             : QStringLiteral("DROP TRIGGER ") + quoted);
}

// The password is written as given, not hashed, so a test can store a hash or a clear text.
void TempDatabase::addUser(const QString& name, const QString& storedPassword, bool superUser) const {
    exec(QStringLiteral("INSERT INTO 系统管理员 (用户名, 密码, 权限) VALUES (?, ?, ?)"),
         {name, storedPassword, superUser ? 1 : 0});
}

// The object's address makes the name unique among those alive together. A failed open only warns;
// exec() then returns false.
OtherProgram::OtherProgram(const QString& path)
    : name_(QStringLiteral("other program %1").arg(quintptr(this))) {
    QSqlDatabase db = opened(path, name_);
    if (!db.open()) {
        qWarning("the other program cannot open the file: %s", qPrintable(db.lastError().text()));
    }
}

OtherProgram::~OtherProgram() {
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        // Fails unheeded when nothing was begun. The block ends the handles before the connection
        // is removed.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

bool OtherProgram::exec(const QString& sql) {
    QSqlQuery q(QSqlDatabase::database(name_, false));
    if (!q.exec(sql)) {
        qWarning("the other program: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}
