#pragma once

#include <QList>
#include <QString>

#include "db/DbError.h"
#include "demo/DemoData.h"

namespace demo {

struct Account {
    QString name;
    QString hash;  // the password's stored form
    bool superUser = false;
};

struct NewDatabase {
    QList<Account> accounts;
    bool withDemo = false;  // the demo content of options
    Options options;
    QString company;  // the company's name, for a database without demo content; empty: none
    // Neither a journal nor syncing while it is built: for a file nobody sees until it is
    // renamed into place, whose failure discards it whole (large generated databases).
    bool fast = false;
};

// Builds a new Tavrell database at path, a file that must not exist yet (readable by its
// owner only): the schema, the accounts, then the demo content or the company's name, in one
// transaction. The caller puts it on the disk and renames it into place.
db::DbError buildDatabase(const QString& path, const NewDatabase& what);

}  // namespace demo
