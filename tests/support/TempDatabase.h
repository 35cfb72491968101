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

    // Adds an account; passwordHash may be a clear-text legacy value.
    void addUser(const QString& name, const QString& storedPassword, bool superUser) const;

private:
    QTemporaryDir dir_;
    QString path_;
};
