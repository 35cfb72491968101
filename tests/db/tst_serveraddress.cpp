// Connection URIs of a PostgreSQL server taken apart, and those refused.
#include <QtTest>

#include "db/ServerAddress.h"

using namespace Qt::StringLiterals;

// Feeds connection URIs to db::parseServerUri as table rows and checks either the parts it returns
// or the reason it gives for refusing. Qt Test pairs each slot with the _data slot of the same
// name, fills the table first, then runs the slot once per row. The rows only build strings, so no
// server is contacted.
class tst_ServerAddress : public QObject {
    Q_OBJECT
private slots:
    void parts_data();
    void parts();
    void refusals_data();
    void refusals();
};

void tst_ServerAddress::parts_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("options");
    // Values follow the order and types of the columns above. An absent port is expected as -1, an
    // absent text part as an empty string.
    QTest::newRow("host and port") << u"postgresql://db.example.com:5433/tavrell"_s << u"db.example.com"_s << 5433
                                   << u"tavrell"_s << QString() << QString();
    QTest::newRow("a socket folder") << u"postgresql:///tavrell?host=/run/postgresql"_s << u"/run/postgresql"_s
                                     << -1 << u"tavrell"_s << QString() << QString();
    // Percent codes in a setting are decoded: %2F gives a slash and %20 a space. The user setting
    // lands in user, not in options.
    QTest::newRow("a socket folder, encoded") << u"postgresql:///tavrell?host=%2Ftmp%2Fpg%20x&user=clerk"_s
                                              << u"/tmp/pg x"_s << -1 << u"tavrell"_s << u"clerk"_s << QString();
    QTest::newRow("the short scheme, a user") << u"postgres://clerk@localhost/tavrell"_s << u"localhost"_s << -1
                                              << u"tavrell"_s << u"clerk"_s << QString();
    // Settings without a field of their own are kept in URI order, joined by semicolons instead of
    // &.
    QTest::newRow("TLS and a time-out passed on")
        << u"postgresql://db/tavrell?sslmode=verify-full&connect_timeout=5"_s << u"db"_s << -1 << u"tavrell"_s
        << QString() << u"sslmode=verify-full;connect_timeout=5"_s;
    // The brackets only keep the address's colons apart from the port's, so host comes back
    // without them.
    QTest::newRow("an IPv6 address") << u"postgresql://[::1]:5432/tavrell"_s << u"::1"_s << 5432 << u"tavrell"_s
                                     << QString() << QString();
    QTest::newRow("a non-ASCII database name") << u"postgresql://db/%E5%AE%A2%E6%88%B7"_s << u"db"_s << -1
                                               << u"客户"_s << QString() << QString();
    QTest::newRow("nothing but the scheme") << u"postgresql://"_s << QString() << -1 << QString() << QString()
                                            << QString();
}

void tst_ServerAddress::parts() {
    QFETCH(QString, uri);
    QVERIFY(db::isServerUri(uri));
    QString why;
    const std::optional<db::ServerAddress> a = db::parseServerUri(uri, &why);
    // Must precede the comparisons: it ends the row on a refusal, before the empty optional is
    // dereferenced.
    QVERIFY2(a, qPrintable(why));
    QTEST(a->host, "host");
    QTEST(a->port, "port");
    QTEST(a->database, "database");
    QTEST(a->user, "user");
    QTEST(a->options, "options");
}

void tst_ServerAddress::refusals_data() {
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("said");
    const QString password = u"不能写密码"_s;
    QTest::newRow("a password before the host") << u"postgresql://clerk:secret@db/tavrell"_s << password;
    QTest::newRow("a password setting") << u"postgresql://db/tavrell?password=secret"_s << password;
    QTest::newRow("a port that is no number") << u"postgresql:///tavrell?port=x"_s << u"端口无效"_s;
    QTest::newRow("an unknown setting") << u"postgresql://db/tavrell?sslmod=require"_s << u"不认识的设置：sslmod"_s;
    // Decoded, the value is "a;sslmode=disable". As options are joined by semicolons, it would
    // read there as a second setting.
    QTest::newRow("a setting smuggling another") << u"postgresql://db/t?application_name=a%3Bsslmode%3Ddisable"_s
                                                 << u"设置 application_name 无效"_s;
    QTest::newRow("a path of two parts") << u"postgresql://db/a/b"_s << u"数据库名无效"_s;
    QTest::newRow("a file path") << u"/home/clerk/Data.mdb"_s << u"postgresql://"_s;
}

void tst_ServerAddress::refusals() {
    QFETCH(QString, uri);
    QFETCH(QString, said);
    QString why;
    QVERIFY(!db::parseServerUri(uri, &why));
    // A fragment is enough, so rows can name just the telling part of the message.
    QVERIFY2(why.contains(said), qPrintable(why));
    QVERIFY(!why.contains(u"secret"_s));  // a refused password is never repeated
}

QTEST_GUILESS_MAIN(tst_ServerAddress)
#include "tst_serveraddress.moc"
