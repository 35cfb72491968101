#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "branches/NodeScheme.h"
#include "db/DbError.h"

namespace db {
class Connection;
}

namespace branches {

// What the branch tree is built from.
struct TreeData {
    QString companyName;  // 公司名称 of the first row of 公司信息, as stored; empty without a row
    bool companyRead = false;           // 公司信息 was read, so the root node can stand
    QList<Branch> branches;             // every row of 隶属营业厅 in 层次, id order
    QHash<QString, qint64> headCounts;  // by branch name: clients filed directly under it
    qint64 customerCount = 0;           // every client, also those whose branch is gone
};

// Reads the tree's data. headCounts is read only withCounts; it holds the number of
// clients whose listed branch name is the key, which leaves out the clients of
// sub-branches. The counts come from one grouped query, however many branches there are.
// On failure out holds the parts read before the failing step, the rest left empty.
db::DbError readTree(db::Connection& connection, bool withCounts, TreeData* out);

// The company and the branches alone, what the tree's nodes are made of: nothing that
// grows with the number of clients. customerCount and headCounts stay empty.
db::DbError readTreeNodes(db::Connection& connection, TreeData* out);

// The number of every client, also those whose branch is gone.
db::DbError readCustomerTotal(db::Connection& connection, qint64* total);

// Every row of 隶属营业厅 in 层次, id order.
db::DbError readBranches(db::Connection& connection, QList<Branch>* rows);

// The head counts alone, by branch name, for the branches read before; total gets every
// client, also those whose branch is gone.
db::DbError readHeadCounts(db::Connection& connection, const QList<Branch>& branches,
                           QHash<QString, qint64>* byName, qint64* total);

}  // namespace branches
