#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

// Whether this run of a test is its run on a PostgreSQL server (TAVRELL_TEST_ENGINE=server):
// every TempDatabase is then a database there, made from the same schema.
bool onServer();
// Skips the running test on the server: what it tests is the file's own (its journal, its
// locks, its bytes, the sqlite3 tool).
#define FILE_ONLY()                                     \
    do {                                                \
        if (onServer()) {                               \
            QSKIP("the database file's own behaviour"); \
        }                                               \
    } while (false)

// A fresh Tavrell database made from the program's own schema, plus whatever small fixture a
// test adds with exec(): a file in a temporary folder, or on the server a database of its own
// (named by a connection URI as path()) on the cluster TAVRELL_TEST_SERVER names, or else on a
// throw-away cluster the test process starts. What a desk keeps of a server's database (its
// backups) then goes into the temporary folder too, as a file's goes beside it.
class TempDatabase {
public:
    // Nothing: no file at path() yet, or on the server a database without tables, for a test
    // of what makes a new database (an import).
    enum class Content { Schema, Nothing };
    // Fails the running test (QFAIL-style qFatal) when the file cannot be made.
    explicit TempDatabase(Content content = Content::Schema);
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;
    QString path() const { return path_; }
    QString dir() const { return dir_.path(); }

    // Runs one statement with bound values on a short-lived connection of its own.
    void exec(const QString& sql, const QVariantList& values = {}) const;
    // First column of every row of a query.
    QVariantList column(const QString& sql, const QVariantList& values = {}) const;
    QVariant scalar(const QString& sql, const QVariantList& values = {}) const;
    qint64 count(const QString& table) const;

    // Writes the names' readings of the clients a fixture added, as the program writes them.
    void fillReadings() const;

    // A rule the database keeps for the writes (event: INSERT, UPDATE or DELETE) of a table's
    // rows for which when holds (over OLD and NEW; empty: every row), as another program's
    // trigger would: refuse them with a message, skip them as though no row were there, or run
    // a statement first. The same on a file and on a server.
    struct Rule {
        QString name{};
        QString table{};
        QString event{};
        QString when{};
        QString refusal{};  // the message of a refusal
        bool skip = false;
        QString first{};  // a statement run before the write
    };
    void addRule(const Rule& rule) const;
    void dropRule(const QString& name, const QString& table) const;

    // Closes the fixtures' own connection to a server, as another desk signing out would; the
    // next fixture statement opens it again.
    void letGo() const;

    // Adds an account; passwordHash may be a clear-text legacy value.
    void addUser(const QString& name, const QString& storedPassword, bool superUser) const;

private:
    QTemporaryDir dir_;
    QString path_;
    QString serverName_;  // the database's name on the server
};

// Another program on the same database file: a plain connection of its own, to hold a lock
// (BEGIN IMMEDIATE, BEGIN EXCLUSIVE) or change rows behind the program's back. What it began
// is rolled back when it goes.
class OtherProgram {
public:
    explicit OtherProgram(const QString& path);
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    bool exec(const QString& sql);  // fails the test's expectations with a warning when false

private:
    QString name_;
};
