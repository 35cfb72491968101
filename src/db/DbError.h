#pragma once

#include <QString>

namespace db {

// A failure of the database as the windows report it: a number and a description.
// Code 0 means success.
struct DbError {
    int code = 0;
    QString description;

    bool ok() const { return code == 0 && description.isEmpty(); }
    explicit operator bool() const { return !ok(); }  // true when there is an error

    static DbError none() { return {}; }
};

// SQLite result codes used for failures the layer detects itself.
enum SqliteCode : int {
    kSqliteError = 1,
    kSqliteCorrupt = 11,
    kSqliteCantOpen = 14,
    kSqliteNotADb = 26,
    kSqliteRange = 25,
    kSqliteMisuse = 21,
};

}  // namespace db
