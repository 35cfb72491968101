/*
 * Takes a PostgreSQL URI apart and sets up a Qt connection from its parts. parseServerUri reads
 * host, user, port and database from the URL itself, then lets the settings in its query replace
 * them or add to the options. The result goes to addServerDatabase, whose connection the caller
 * still has to open. Nothing here contacts a server.
 */
#include "db/ServerAddress.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace db {

namespace {

// libpq's settings a URI may carry besides the address, passed on as they are.
const QStringList& passedSettings() {
    static const QStringList names = {
        u"sslmode"_s,          u"sslcert"_s,
        u"sslkey"_s,           u"sslrootcert"_s,
        u"sslcrl"_s,           u"sslcompression"_s,
        u"requiressl"_s,       u"connect_timeout"_s,
        u"application_name"_s, u"keepalives"_s,
        u"keepalives_idle"_s,  u"keepalives_interval"_s,
        u"keepalives_count"_s, u"target_session_attrs"_s,
        u"gssencmode"_s,       u"krbsrvname"_s,
        u"channel_binding"_s,  u"options"_s,
    };
    return names;
}

// Takes 1 to 65535 and leaves port untouched otherwise, so "0", "65536" and "abc" are refused.
bool isPort(const QString& text, int* port) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 1 || n > 65535) {
        return false;
    }
    *port = n;
    return true;
}

}  // namespace

bool isServerUri(const QString& name) {
    return name.startsWith(u"postgresql://"_s, Qt::CaseInsensitive) ||
           name.startsWith(u"postgres://"_s, Qt::CaseInsensitive);
}

std::optional<ServerAddress> parseServerUri(const QString& uri, QString* why) {
    why->clear();
    // Sets the reason and gives nullopt, which each return turns into an empty result.
    const auto refuse = [why](const QString& text) {
        *why = text;
        return std::nullopt;
    };
    if (!isServerUri(uri)) {
        return refuse(u"不是 PostgreSQL 的连接地址（应以 postgresql:// 开头）"_s);
    }
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid()) {
        return refuse(u"连接地址无效：%1"_s.arg(url.errorString()));
    }
    if (!url.password().isEmpty()) {
        return refuse(u"连接地址中不能写密码：请用 ~/.pgpass 或环境变量 PGPASSWORD"_s);
    }
    ServerAddress address;
    address.host = url.host(QUrl::FullyDecoded);
    address.user = url.userName(QUrl::FullyDecoded);
    // QUrl gives -1 for a port not written, and the address then keeps its own default.
    if (url.port() != -1) {
        address.port = url.port();
    }
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(u'/')) {
        path.remove(0, 1);
    }
    if (path.contains(u'/')) {
        return refuse(u"连接地址的数据库名无效：%1"_s.arg(path));
    }
    address.database = path;
    QStringList options;
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == u"password"_s) {
            return refuse(u"连接地址中不能写密码：请用 ~/.pgpass 或环境变量 PGPASSWORD"_s);
        }
        if (key == u"host"_s) {
            address.host = value;
        } else if (key == u"port"_s) {
            if (!isPort(value, &address.port)) {
                return refuse(u"连接地址的端口无效：%1"_s.arg(value));
            }
        } else if (key == u"user"_s) {
            address.user = value;
        } else if (key == u"dbname"_s) {
            address.database = value;
        } else if (passedSettings().contains(key)) {
            // Qt splits the options at semicolons, so a value with one would turn into a second
            // setting.
            if (value.contains(u';')) {
                return refuse(u"连接地址的设置 %1 无效：%2"_s.arg(key, value));
            }
            options.append(key + u'=' + value);
        } else {
            return refuse(u"连接地址中有不认识的设置：%1"_s.arg(key));
        }
    }
    address.options = options.join(u';');
    return address;
}

QSqlDatabase addServerDatabase(const ServerAddress& address, const QString& name) {
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    database.setHostName(address.host);
    // Without a port set, the driver uses its default.
    if (address.port > 0) {
        database.setPort(address.port);
    }
    database.setDatabaseName(address.database);
    database.setUserName(address.user);
    database.setConnectOptions(address.options);
    return database;
}

}  // namespace db
