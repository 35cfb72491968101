#include "TempDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include "db/Connection.h"
#include "db/Password.h"
#include "db/Pinyin.h"
#include "db/Schema.h"

namespace {

// A short-lived plain connection of its own, so fixtures never go through the code under
// test and may break the schema on purpose.
template <typename Fn>
void withConnection(const QString& path, Fn&& fn) {
    static int serial = 0;
    const QString name = QStringLiteral("fixture-%1").arg(++serial);
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        if (!database.open()) {
            qFatal("cannot open test database: %s", qPrintable(database.lastError().text()));
        }
        fn(database);
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QSqlQuery run(QSqlDatabase& database, const QString& sql, const QVariantList& values) {
    QSqlQuery q(database);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        qFatal("fixture query failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    for (const QVariant& v : values) {
        q.addBindValue(v);
    }
    if (!q.exec()) {
        qFatal("fixture query failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    return q;
}

}  // namespace

TempDatabase::TempDatabase() : path_(dir_.filePath(QStringLiteral("Data.mdb"))) {
    db::Connection connection;
    if (db::DbError e = connection.open(path_, db::Connection::Mode::CreateNew)) {
        qFatal("cannot create test database: %s", qPrintable(e.description));
    }
    if (db::DbError e = db::schema::create(connection)) {
        qFatal("cannot create test schema: %s", qPrintable(e.description));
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
    withConnection(path_, [&](QSqlDatabase& c) { run(c, sql, values); });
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

QVariant TempDatabase::scalar(const QString& sql, const QVariantList& values) const {
    const QVariantList values_ = column(sql, values);
    return values_.isEmpty() ? QVariant() : values_.first();
}

qint64 TempDatabase::count(const QString& table) const {
    return scalar(QStringLiteral("SELECT count(*) FROM ") + db::Connection::quoteIdentifier(table))
        .toLongLong();
}

void TempDatabase::addUser(const QString& name, const QString& storedPassword, bool superUser) const {
    exec(QStringLiteral("INSERT INTO 系统管理员 (用户名, 密码, 权限) VALUES (?, ?, ?)"),
         {name, storedPassword, superUser ? 1 : 0});
}

OtherProgram::OtherProgram(const QString& path)
    : name_(QStringLiteral("other program %1").arg(quintptr(this))) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setDatabaseName(path);
    if (!db.open()) {
        qWarning("the other program cannot open the file: %s", qPrintable(db.lastError().text()));
    }
}

OtherProgram::~OtherProgram() {
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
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
