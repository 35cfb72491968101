#include "branches/TreeData.h"

#include <QSqlError>
#include <QSqlQuery>

#include "db/Connection.h"
#include "db/Schema.h"

using namespace Qt::StringLiterals;

namespace branches {

namespace {

db::DbError readCompanyName(QSqlQuery& q, QString* name) {
    if (db::DbError e = db::run(q, u"SELECT \"公司名称\" FROM \"公司信息\" ORDER BY \"rid\" LIMIT 1"_s)) {
        return e;
    }
    if (q.next()) {
        *name = q.value(0).toString();
    }
    return db::errorOf(q.lastError());
}

db::DbError readBranchRows(QSqlQuery& q, QList<Branch>* rows) {
    // The same order as the customer editor's branch list, which addresses nodes by it.
    if (db::DbError e =
            db::run(q,
                    u"SELECT \"id\", \"隶属营业厅\", \"上层营业厅\", \"层次\" FROM \"隶属营业厅\" "
                    u"ORDER BY \"层次\", \"id\""_s)) {
        return e;
    }
    QList<Branch> read;
    while (q.next()) {
        read.append(
            {q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt()});
    }
    if (db::DbError e = db::errorOf(q.lastError())) {
        return e;
    }
    *rows = read;
    return {};
}

// One pass over the index on (隶属营业厅, 客户编号) counts the clients of every branch id.
// The client list shows a client under the name of the branch whose id it holds, so the
// count of a name is the sum over the branches of that name; a client whose id names no
// branch counts only in the total.
// On a server the counts are kept as clients are written: read, not counted.
db::DbError readCounts(QSqlQuery& q, bool server, const QList<Branch>& rows, QHash<QString, qint64>* byName,
                       qint64* total) {
    if (db::DbError e = db::run(
            q, server ? u"SELECT \"隶属营业厅\", \"人数\" FROM "_s +
                            db::Connection::quoteIdentifier(db::schema::kServerHeadCounts)
                      : u"SELECT \"隶属营业厅\", count(*) FROM \"客户详细资料\" GROUP BY \"隶属营业厅\""_s)) {
        return e;
    }
    QHash<qint64, qint64> byId;
    qint64 all = 0;
    while (q.next()) {
        const qint64 count = q.value(1).toLongLong();
        all += count;
        // Only an integer matches a branch id; a stored text or null lists with no branch.
        const QVariant id = q.value(0);
        if (id.typeId() == QMetaType::LongLong || id.typeId() == QMetaType::Int ||
            id.typeId() == QMetaType::ULongLong) {  // a server's driver gives bigints as unsigned
            byId[id.toLongLong()] += count;
        }
    }
    if (db::DbError e = db::errorOf(q.lastError())) {
        return e;
    }
    QHash<QString, qint64> counts;
    counts.reserve(rows.size());
    for (const Branch& row : rows) {
        counts[row.name] += byId.value(row.id, 0);
    }
    *byName = counts;
    *total = all;
    return {};
}

db::DbError readCustomerCount(QSqlQuery& q, bool server, qint64* total) {
    if (db::DbError e = db::run(q, db::schema::clientTotalQuery(server))) {
        return e;
    }
    if (q.next()) {
        *total = q.value(0).toLongLong();
    }
    return db::errorOf(q.lastError());
}

}  // namespace

db::DbError readHeadCounts(db::Connection& connection, const QList<Branch>& branches,
                           QHash<QString, qint64>* byName, qint64* total) {
    if (!connection.isOpen()) {
        return {db::kSqliteMisuse, u"数据库未连接"_s};
    }
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    return readCounts(q, connection.isServer(), branches, byName, total);
}

db::DbError readBranches(db::Connection& connection, QList<Branch>* rows) {
    if (!connection.isOpen()) {
        return {db::kSqliteMisuse, u"数据库未连接"_s};
    }
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    return readBranchRows(q, rows);
}

db::DbError readCustomerTotal(db::Connection& connection, qint64* total) {
    if (!connection.isOpen()) {
        return {db::kSqliteMisuse, u"数据库未连接"_s};
    }
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    return readCustomerCount(q, connection.isServer(), total);
}

db::DbError readTreeNodes(db::Connection& connection, TreeData* out) {
    *out = TreeData();
    if (!connection.isOpen()) {
        return {db::kSqliteMisuse, u"数据库未连接"_s};
    }
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    if (db::DbError e = readCompanyName(q, &out->companyName)) {
        return e;
    }
    out->companyRead = true;
    return readBranchRows(q, &out->branches);
}

db::DbError readTree(db::Connection& connection, bool withCounts, TreeData* out) {
    if (db::DbError e = readTreeNodes(connection, out)) {
        return e;
    }
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    if (withCounts) {
        // The grouped counts add up to every client, which spares a second pass.
        return readCounts(q, connection.isServer(), out->branches, &out->headCounts, &out->customerCount);
    }
    return readCustomerCount(q, connection.isServer(), &out->customerCount);
}

}  // namespace branches
