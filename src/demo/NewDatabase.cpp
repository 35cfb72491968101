#include "demo/NewDatabase.h"

#include <QSqlError>
#include <QSqlQuery>

#include "db/Connection.h"
#include "db/Schema.h"

using namespace Qt::StringLiterals;

namespace demo {

namespace {

db::DbError writeAccounts(db::Connection& connection, const QList<Account>& accounts) {
    QSqlQuery insert(connection.database());
    if (!insert.prepare(uR"(INSERT INTO "系统管理员" ("用户名", "密码", "权限") VALUES (?, ?, ?))"_s)) {
        return db::errorOf(insert.lastError());
    }
    for (const Account& a : accounts) {
        insert.bindValue(0, a.name);
        insert.bindValue(1, a.hash);
        insert.bindValue(2, a.superUser ? 1 : 0);
        if (!insert.exec()) {
            return db::errorOf(insert.lastError());
        }
    }
    return {};
}

}  // namespace

db::DbError buildDatabase(const QString& path, const NewDatabase& what) {
    db::Connection connection;
    if (db::DbError e = connection.open(path, db::Connection::Mode::CreateNew)) {
        return e;
    }
    const bool server = connection.isServer();
    // A file is made whole under another name first; without a journal a generated one goes
    // in faster.
    const bool fast = what.fast && !server;
    if (fast) {
        for (const QString& pragma : {u"PRAGMA journal_mode = OFF"_s, u"PRAGMA synchronous = OFF"_s}) {
            if (db::DbError e = connection.exec(pragma)) {
                return e;
            }
        }
    }
    // On a server the schema and the rows are one transaction: a failure leaves no half-made
    // database there.
    if (server) {
        if (db::DbError e = connection.begin()) {
            return e;
        }
    }
    if (db::DbError e = db::schema::create(connection)) {
        connection.rollback();
        return e;
    }
    if (!server) {
        if (db::DbError e = connection.begin()) {
            return e;
        }
    }
    db::DbError e = writeAccounts(connection, what.accounts);
    if (!e && what.withDemo) {
        // Many clients go in faster without their indexes, which are built afterwards.
        QStringList indexes;
        if (fast) {
            e = db::schema::setIndexesAside(connection, u"客户详细资料"_s, {}, &indexes);
        }
        if (!e) {
            e = fill(connection, what.options);
        }
        for (const QString& index : std::as_const(indexes)) {
            if (!e) {
                e = connection.exec(index);
            }
        }
    } else if (!e && !what.company.isEmpty()) {
        e = connection.exec(uR"(INSERT INTO "公司信息" ("公司名称") VALUES (?))"_s, {what.company});
    }
    if (!e) {
        e = connection.commit();
    }
    if (e) {
        connection.rollback();
        return e;
    }
    if (fast) {
        // The journal mode is not kept in the file, which opens later as any rollback-journal
        // database; this puts the connection back for its last writes.
        return connection.exec(u"PRAGMA journal_mode = DELETE"_s);
    }
    return {};
}

}  // namespace demo
