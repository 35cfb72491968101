#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

#include "db/DbError.h"

namespace db {

class Connection;

// The program's one schema definition (schema.sql) and the names the program relies on.
namespace schema {

constexpr int kApplicationId = 0x54617672;  // "Tavr"
constexpr int kUserVersion = 7;
// On a server, where there is no file header, the table that holds both.
inline const QString kServerMetaTable = QStringLiteral("tavrell_meta");
// On a server, the clients of each branch id ("隶属营业厅", "人数"), kept by triggers.
inline const QString kServerHeadCounts = QStringLiteral("tavrell_head_counts");
// The query of how many clients the company has: counted on a file, read from the head counts
// on a server.
QString clientTotalQuery(bool server);

QString definition();
// The definition as a PostgreSQL server takes it: the same tables, columns, views and
// indexes; integer keys numbered by the server, BOOLEAN and DATE as domains of the values the
// file stores (0/1, ISO text), the header's version and id in kServerMetaTable, and the
// functions the program's queries call there.
QString serverDefinition();

// Runs the definition on an empty database, in one transaction (the caller's, when it has
// begun one).
DbError create(Connection& connection);

// Makes a table outside the definition (a lookup table of a Jet import): columns, each a name
// and its type as the definition writes it (VARCHAR(50), TEXT), then the key and row version
// every table the windows write has; on a server in the server's form, as serverDefinition
// makes the definition's own tables there (keepRowVersions gives it the version's trigger).
DbError createTable(Connection& connection, const QString& table,
                    const QList<std::pair<QString, QString>>& columns);
// On a server, makes every identity column number on after the highest value its table holds:
// rows written with ids of their own (an import's) leave the server's numbering where it was.
// A file's INTEGER PRIMARY KEY does so by itself.
DbError numberAfterRows(Connection& connection);
// Makes every table with a row version raise it whenever another program changes a row
// without doing so itself; a table that does already is left as it is.
DbError keepRowVersions(Connection& connection);

struct RequiredObject {
    QString name;
    bool isView = false;
    QStringList columns;  // in the order the program expects (the view's first three matter)
};
const QList<RequiredObject>& requiredObjects();

// Drops the indexes of a table, those that hold one of columns (none: all), and gives the
// statements that make them again: many rows go in or change faster with their indexes built
// afterwards.
DbError setIndexesAside(Connection& connection, const QString& table, const QStringList& columns,
                        QStringList* statements);

// What is missing for the program, one line each ("缺少表：…", "缺少列：表.列", …); empty
// when every table, view and column is present.
QStringList missing(Connection& connection);

// Upgrades. A file's user_version tells its version; version 0 is a file that holds the
// program's tables and the view v客户详细资料 but none of its own helper view and indexes.

// The version of the file at path without waiting for a lock another program holds on it;
// -1 when it cannot be read now.
int versionOf(const QString& path);

// What a file of the given version lacks that its upgrade does not add, as missing() says
// it; empty when it can be upgraded.
QStringList missingForUpgrade(Connection& connection, int version);

// Runs every step from version to kUserVersion and sets user_version and application_id,
// inside the caller's transaction. progress gets 0 to 100 as the readings are written and the
// indexes built.
DbError upgrade(Connection& connection, int version, const std::function<void(int percent)>& progress = {});

}  // namespace schema
}  // namespace db
