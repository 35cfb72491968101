// The day of a new notice comes from the database: a fresh file and an upgraded one both
// date an appended notice with today's local day, and the upgrade keeps every notice as it was.
#include <QDate>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/LegacyDatabases.h"
#include "../support/TempDatabase.h"
#include "db/Connection.h"
#include "db/Schema.h"

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(legacy::Kind)

namespace {

QList<QVariantList> notes(db::Connection& c) {
    QSqlQuery q(c.database());
    QList<QVariantList> out;
    if (q.exec(uR"(SELECT "ID", "Note", "isDay" FROM "Note" ORDER BY "ID")"_s)) {
        while (q.next()) {
            out.append({q.value(0), q.value(1), q.value(2)});
        }
    }
    return out;
}

QVariant added(db::Connection& c) {
    QSqlQuery q(c.database());
    if (!q.exec(uR"(INSERT INTO "Note" ("Note") VALUES ('新公告'))"_s) ||
        !q.exec(uR"(SELECT "ID", "isDay" FROM "Note" WHERE "Note" = '新公告')"_s) || !q.next()) {
        return {};
    }
    return QVariantList{q.value(0), q.value(1)};
}

}  // namespace

class tst_NoteDay : public QObject {
    Q_OBJECT
private slots:
    void freshFileDatesANewNotice();
    void upgradeKeepsNoticesAndDatesNewOnes_data();
    void upgradeKeepsNoticesAndDatesNewOnes();
};

void tst_NoteDay::freshFileDatesANewNotice() {
    TempDatabase file;
    db::Connection c;
    QVERIFY(!c.open(file.path()));
    QCOMPARE(added(c), (QVariantList{1, QDate::currentDate().toString(Qt::ISODate)}));
}

void tst_NoteDay::upgradeKeepsNoticesAndDatesNewOnes_data() {
    QTest::addColumn<legacy::Kind>("kind");
    QTest::addColumn<int>("nextId");  // after the old notices, one of them deleted before
    QTest::newRow("version 1") << legacy::Kind::Version1 << 2;
    QTest::newRow("the tables alone, auto-increment numbers") << legacy::Kind::TablesOnly << 3;
}

void tst_NoteDay::upgradeKeepsNoticesAndDatesNewOnes() {
    QFETCH(legacy::Kind, kind);
    QFETCH(int, nextId);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data.mdb"_s);
    QVERIFY(legacy::make(kind, path));
    QList<QVariantList> before;
    {
        db::Connection old;
        QVERIFY(!old.open(path, db::Connection::Mode::ReadOnly));
        before = notes(old);
    }
    QVERIFY(before.size() >= 2);
    db::Connection c;
    const db::DbError e = c.open(path);
    QVERIFY2(!e, qPrintable(e.text()));
    QVERIFY(c.upgradedFrom() >= 0);
    QCOMPARE(notes(c), before);
    // The newest notice goes; an auto-increment number is not given again.
    QSqlQuery q(c.database());
    QVERIFY(q.exec(uR"(DELETE FROM "Note" WHERE "ID" = (SELECT max("ID") FROM "Note"))"_s));
    const QVariantList row = added(c).toList();
    QCOMPARE(row.value(1).toString(), QDate::currentDate().toString(Qt::ISODate));
    QCOMPARE(row.value(0).toInt(), nextId);
    QCOMPARE(db::schema::missing(c), QStringList());
}

QTEST_GUILESS_MAIN(tst_NoteDay)
#include "tst_noteday.moc"
