// The throw-away PostgreSQL cluster the server tests run on, and Qt's driver reaching it by a
// connection URI.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include "../support/PgCluster.h"
#include "db/ServerAddress.h"

using namespace Qt::StringLiterals;

class tst_PgCluster : public QObject {
    Q_OBJECT
private slots:
    void startsReachableByItsSocketAlone();
};

void tst_PgCluster::startsReachableByItsSocketAlone() {
    QString folder;
    {
        PgCluster cluster;
        QVERIFY2(cluster.isRunning(), qPrintable(cluster.error()));
        folder = cluster.socketDir();
        QVERIFY(QFileInfo::exists(folder + u"/.s.PGSQL.5432"_s));
        QVERIFY2(cluster.psql(u"postgres"_s, u"CREATE DATABASE tavrell"_s), qPrintable(cluster.error()));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"pg"_s);
            // Qt's driver takes the parts of a URI, not the URI itself.
            QString why;
            const std::optional<db::ServerAddress> address = db::parseServerUri(cluster.uri(u"tavrell"_s), &why);
            QVERIFY2(address, qPrintable(why));
            db.setHostName(address->host);
            db.setUserName(address->user);
            db.setDatabaseName(address->database);
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            QVERIFY(q.exec(u"SELECT current_database(), current_setting('listen_addresses')"_s) && q.next());
            QCOMPARE(q.value(0).toString(), u"tavrell"_s);
            QCOMPARE(q.value(1).toString(), QString());  // no network address
        }
        QSqlDatabase::removeDatabase(u"pg"_s);
    }
    QVERIFY(!QFileInfo::exists(folder));  // stopped and removed
}

QTEST_GUILESS_MAIN(tst_PgCluster)
#include "tst_pgcluster.moc"
