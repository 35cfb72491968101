#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

// A fresh Tavrell database file in a temporary folder, made from the program's own schema,
// plus whatever small fixture a test adds with exec().
class TempDatabase {
public:
    TempDatabase();  // fails the running test (QFAIL-style qFatal) when the file cannot be made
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

    // Adds an account; passwordHash may be a clear-text legacy value.
    void addUser(const QString& name, const QString& storedPassword, bool superUser) const;

private:
    QTemporaryDir dir_;
    QString path_;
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
