#pragma once

#include <QString>

struct sqlite3;

namespace db {

// A failure of the database as the windows report it: a number and a description that
// says in Chinese what happened (locked, read-only, disk full, damaged …). For a failure
// the engine reported, detail keeps the engine's own code and text.
// Code 0 means success.
struct DbError {
    int code = 0;
    QString description{};
    QString detail{};

    bool ok() const { return code == 0 && description.isEmpty(); }
    explicit operator bool() const { return !ok(); }  // true when there is an error

    // The description with the detail after it in brackets, on one line.
    QString text() const {
        return detail.isEmpty() ? description
                                : description + QStringLiteral("（") + detail + QStringLiteral("）");
    }

    static DbError none() { return {}; }
};

// SQLite result codes used for failures the layer detects itself or tells apart.
enum SqliteCode : int {
    kSqliteError = 1,
    kSqlitePerm = 3,
    kSqliteBusy = 5,
    kSqliteLocked = 6,
    kSqliteNoMem = 7,
    kSqliteReadOnly = 8,
    kSqliteInterrupt = 9,
    kSqliteIoErr = 10,
    kSqliteCorrupt = 11,
    kSqliteNotFound = 12,  // a row written or deleted that is no longer there
    kSqliteFull = 13,
    kSqliteCantOpen = 14,
    kSqliteConstraint = 19,
    kSqliteMismatch = 20,
    kSqliteMisuse = 21,
    kSqliteRange = 25,
    kSqliteNotADb = 26,
    // The program's own: a row written that another user changed since it was read.
    kRowChanged = 1001,
};

// What a failure of the engine means for the user, by its (primary) result code.
QString causeText(int code);

// An engine failure: the cause in Chinese, the engine's own code and text as the detail.
DbError engineError(int code, const QString& engineText);

// The engine's last failure on a handle, by its extended code and message.
DbError handleError(sqlite3* handle);

// Whether the transaction failed because another one, which came between its reads and its
// writes, changed what it read (SQLITE_BUSY_SNAPSHOT); it may run again.
inline bool isConflict(const DbError& error) {
    return error.code == (kSqliteBusy | (2 << 8));
}

// Whether a write failed because a unique index already holds its value (SQLite's
// SQLITE_CONSTRAINT_UNIQUE, a server's unique_violation).
inline bool isDuplicate(const DbError& error) {
    return (error.code & 0xFF) == kSqliteConstraint &&
           (error.detail.contains(QStringLiteral("UNIQUE")) || error.detail.contains(QStringLiteral(" 23505:")));
}

// Whether the failure (an engine result code, extended or not) is another connection's lock.
inline bool isLockFailure(int code) {
    return (code & 0xFF) == kSqliteBusy || (code & 0xFF) == kSqliteLocked;
}

}  // namespace db
