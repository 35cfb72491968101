#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A throw-away PostgreSQL cluster for a test: made with initdb in a temporary folder, its
// server listening on a Unix socket in that folder and on no network address, stopped and
// removed when the object goes. Run as root, the cluster belongs to the postgres account, as
// PostgreSQL refuses to run as root.
class PgCluster {
public:
    PgCluster();
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    bool isRunning() const { return running_; }
    QString error() const { return error_; }  // why it is not running
    QString socketDir() const { return dir_.path(); }
    QString user() const { return QStringLiteral("tavrell"); }
    // postgresql:///NAME?host=FOLDER&user=tavrell
    QString uri(const QString& database = QStringLiteral("postgres")) const;

    // Runs a statement with psql on the database; false (and error()) when it fails.
    bool psql(const QString& database, const QString& sql);
    // Adds a login role that must give its password, as a company's server asks of its clerks.
    bool addRoleWithPassword(const QString& role, const QString& password);

private:
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr);

    QTemporaryDir dir_;
    QString bin_;
    bool asPostgres_ = false;
    bool running_ = false;
    QString error_;
};
