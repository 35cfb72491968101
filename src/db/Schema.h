#pragma once

#include <QString>
#include <QStringList>

#include "db/DbError.h"

namespace db {

class Connection;

// The program's one schema definition (schema.sql) and the names the program relies on.
namespace schema {

constexpr int kApplicationId = 0x54617672;  // "Tavr"
constexpr int kUserVersion = 2;

QString definition();

// Runs the definition on an empty database, in one transaction.
DbError create(Connection& connection);

struct RequiredObject {
    QString name;
    bool isView = false;
    QStringList columns;  // in the order the program expects (the view's first three matter)
};
const QList<RequiredObject>& requiredObjects();

// What is missing for the program, one line each ("缺少表：…", "缺少列：表.列", …); empty
// when every table, view and column is present.
QStringList missing(Connection& connection);

}  // namespace schema
}  // namespace db
