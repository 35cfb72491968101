/*
 * Runs a private PostgreSQL server through the server's own command-line programs. The constructor
 * picks an installed version, prepares the temporary folder, makes the cluster with initdb and
 * starts it with pg_ctl; a step that fails ends it there, with running_ false and the reason in
 * error_. uri() gives the address that psql() and other clients connect with, so both need a
 * started server. The programs go through run(), which chooses the account to run them under and
 * turns a failure into false and a text in error_.
 */
#include "PgCluster.h"

#include <unistd.h>

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <algorithm>

namespace {

// The newest server Debian's packages installed: /usr/lib/postgresql/N/bin.
QString serverBin() {
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    // Digits compare as numbers, so 9 sorts before 16. As plain text "16" would come before "9",
    // and the walk from the end would try 9 first.
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), numeric);
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(*it);
        // A version's folder may be there without its server, so initdb itself is looked for
        // before the folder counts.
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable()) {
            return bin;
        }
    }
    return {};
}

}  // namespace

PgCluster::PgCluster() : bin_(serverBin()), asPostgres_(::geteuid() == 0) {
    if (bin_.isEmpty()) {
        error_ =
            QStringLiteral("no PostgreSQL server installed (initdb not found under /usr/lib/postgresql)");
        return;
    }
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    // Must come before initdb: that runs as postgres and has to write into a folder root has just
    // made for itself.
    if (asPostgres_ && !run(QStringLiteral("chown"), {QStringLiteral("postgres:"), dir_.path()})) {
        return;
    }
    const QString data = dir_.filePath(QStringLiteral("data"));
    // Trust on the socket alone: the folder is its owner's only, and nothing listens elsewhere.
    if (!run(bin_ + QStringLiteral("/initdb"),
             {QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
              user(), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
              QStringLiteral("--no-sync")})) {
        return;
    }
    // fsync is off because the data need not outlive a crash.
    const QString options = QStringLiteral("-c listen_addresses='' -k %1 -c fsync=off -c max_connections=300").arg(dir_.path());
    // With -w pg_ctl returns once the server takes connections, so running_ means that a client
    // can connect.
    running_ =
        run(bin_ + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), data, QStringLiteral("-l"), dir_.filePath(QStringLiteral("server.log")),
             QStringLiteral("-w"), QStringLiteral("-o"), options, QStringLiteral("start")});
}

PgCluster::~PgCluster() {
    if (running_) {
        // Immediate mode skips the closing checkpoint, and -w waits for the end, so the server is
        // gone before dir_ removes its files.
        run(bin_ + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
    }
}

QString PgCluster::uri(const QString& database) const {
    // The folder's slashes become %2F. The three values go in with a single arg() call, so that %2
    // is not taken for a place marker.
    return QStringLiteral("postgresql:///%1?host=%2&user=%3")
        .arg(database, QString::fromLatin1(QUrl::toPercentEncoding(dir_.path())), user());
}

bool PgCluster::psql(const QString& database, const QString& sql) {
    return run(bin_ + QStringLiteral("/psql"),
               {QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-qAt"),
                QStringLiteral("-d"), uri(database), QStringLiteral("-c"), sql});
}

bool PgCluster::addRoleWithPassword(const QString& role, const QString& password) {
    if (!psql(QStringLiteral("postgres"),
              QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(role, password))) {
        return false;
    }
    QFile hba(dir_.filePath(QStringLiteral("data/pg_hba.conf")));
    if (!hba.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot read pg_hba.conf");
        return false;
    }
    const QByteArray rest = hba.readAll();
    hba.close();
    // PostgreSQL uses the first line of pg_hba.conf that matches, so the role's line goes before
    // the trust lines initdb wrote; after them it would have no effect.
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        hba.write("local all " + role.toUtf8() + " scram-sha-256\n" + rest) < 0) {
        error_ = QStringLiteral("cannot write pg_hba.conf");
        return false;
    }
    hba.close();
    return run(bin_ + QStringLiteral("/pg_ctl"),
               {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("reload")});
}

bool PgCluster::run(const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // chown stays with root, as postgres could not take over root's folder.
    const bool switchUser = asPostgres_ && program != QStringLiteral("chown");
    if (switchUser) {
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                             QStringLiteral("--"), program} +
                                                     arguments);
    } else {
        process.start(program, arguments);
    }
    const bool done = process.waitForFinished(60000);
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output) {
        *output = text;
    }
    // waitForFinished() is false both for a program that could not start and for one still running
    // after a minute.
    if (!done || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error_ = QFileInfo(program).fileName() + QStringLiteral(" failed: ") + text.trimmed();
        return false;
    }
    return true;
}
