#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

// Where a PostgreSQL database is, as a connection URI names it
// (postgresql://host:5432/tavrell, postgresql:///tavrell?host=/run/postgresql).
namespace db {

struct ServerAddress {
    QString host;      // a host name or address, or the folder of the server's Unix socket
    int port = -1;     // -1: the server's default
    QString database;  // empty: libpq's default, the user's name
    QString user;      // empty: libpq's default, the account's name
    // libpq's other settings the URI gives (sslmode, connect_timeout, ...), as Qt's driver
    // takes them: "sslmode=require;connect_timeout=5".
    QString options;
};

// Whether a database name is a server's URI rather than a file's path.
bool isServerUri(const QString& name);

// The parts of a URI; nothing, and why in Chinese, when it is not one the program takes. A
// password in it is refused: passwords are libpq's (~/.pgpass, PGPASSWORD), never in a URI
// that command lines, settings and logs show.
std::optional<ServerAddress> parseServerUri(const QString& uri, QString* why);

// A connection of Qt's QPSQL driver named name, set to reach address, not yet opened; not
// valid when the driver is missing.
QSqlDatabase addServerDatabase(const ServerAddress& address, const QString& name);

}  // namespace db
