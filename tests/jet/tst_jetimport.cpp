// Bringing an old Jet database over: the fixture written by a real Jet writer is imported and
// every table, column and value compared with the values it was written with; the refusals
// (not Jet, cut short, a table missing, an existing target); and the database tool's import.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "../support/FileBytes.h"

#include "db/Connection.h"
#include "db/Pinyin.h"
#include "db/Schema.h"
#include "jet/JetFile.h"
#include "jet/JetImport.h"

using namespace Qt::StringLiterals;

namespace {

QString fixture(const QString& name) {
    return qEnvironmentVariable("TAVRELL_SOURCE_DIR") + u"/tests/jet/fixtures/"_s + name;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A value of the expected file as the new database stores it: a date as its ISO text (the
// day alone at midnight), a boolean as 0 or 1.
QVariant expectedValue(const QJsonValue& v) {
    if (v.isNull()) {
        return QVariant();
    }
    if (v.isObject()) {
        const QString at = v[u"datetime"_s].toString();
        return at.endsWith(u" 00:00:00"_s) ? at.left(10) : at;
    }
    if (v.isBool()) {
        return qlonglong(v.toBool() ? 1 : 0);
    }
    if (v.isDouble()) {
        return qlonglong(v.toDouble());
    }
    return v.toString();
}

// The stored value, typed as the engine keeps it.
QVariant storedValue(const QVariant& v) {
    if (v.isNull()) {
        return QVariant();
    }
    return v.typeId() == QMetaType::QString ? v : QVariant(v.toLongLong());
}

}  // namespace

class tst_JetImport : public QObject {
    Q_OBJECT
private slots:
    void importsEveryValueExactly();
    void datesAsJetKeepsThem_data();
    void datesAsJetKeepsThem();
    void refusals_data();
    void refusals();
    void missingTableIsReported();
    void toolImports();
};

void tst_JetImport::importsEveryValueExactly() {
    QTemporaryDir dir;
    const QString old = fixture(u"Old-Data.mdb"_s);
    const QByteArray before = bytesOf(old);
    QCOMPARE(QCryptographicHash::hash(before, QCryptographicHash::Sha256).toHex(),
             QByteArray("cb2346248376b5486b246118a4fca8bd0a548616126480fac9c0bf0973fd798d"));
    const QString target = dir.filePath(u"Data.mdb"_s);
    QList<int> progress;
    const jet::ImportResult result = jet::importJet(old, target, [&](int p) { progress.append(p); });
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(bytesOf(old), before);  // only read
    QCOMPARE(progress.last(), 100);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Data.mdb"_s});
    QCOMPARE(result.missingTables, QStringList());
    QCOMPARE(result.clearTextPasswords, 4);
    QCOMPARE(result.keptAsTheyWere, (QStringList{u"客户 HL2002-026 的营业厅 id 6 已不存在"_s, u"客户 HL2003-030 没有营业厅"_s,
                                                 u"营业厅 小寨服务点 的上层营业厅 西安雁塔营业厅 不存在"_s}));

    // A sound Tavrell database, which the program opens as it is.
    db::Connection c;
    const db::DbError e = c.open(target);
    QVERIFY2(!e, qPrintable(e.text()));
    QCOMPARE(c.upgradedFrom(), -1);
    QCOMPARE(db::schema::missing(c), QStringList());

    const QJsonArray tables =
        QJsonDocument::fromJson(bytesOf(fixture(u"Old-Data.expected.json"_s)))[u"tables"_s].toArray();
    QCOMPARE(tables.size(), 15);
    QCOMPARE(result.tables.size(), 15);
    int values = 0;
    for (int t = 0; t < tables.size(); ++t) {
        const QJsonObject table = tables[t].toObject();
        const QString name = table[u"name"_s].toString();
        const QJsonArray rows = table[u"rows"_s].toArray();
        const auto counted = std::find_if(result.tables.cbegin(), result.tables.cend(),
                                          [&](const jet::TableCount& c) { return c.table == name; });
        QVERIFY2(counted != result.tables.cend(), qPrintable(name));
        QCOMPARE(counted->read, rows.size());
        QCOMPARE(counted->written, rows.size());
        QStringList columns;
        for (const QJsonValue& column : table[u"columns"_s].toArray()) {
            columns.append(column[u"name"_s].toString());
        }
        QSqlQuery q(c.database());
        QVERIFY(q.exec(u"SELECT %1 FROM %2 ORDER BY rowid"_s.arg(db::Connection::quoteIdentifiers(columns),
                                                                 db::Connection::quoteIdentifier(name))));
        for (const QJsonValue& expected : rows) {
            QVERIFY(q.next());
            const QJsonArray row = expected.toArray();
            for (int i = 0; i < columns.size(); ++i, ++values) {
                const QVariant want = expectedValue(row[i]);
                const QVariant got = storedValue(q.value(i));
                QVERIFY2(got == want && got.isNull() == want.isNull(),
                         qPrintable(u"%1.%2: %3 != %4"_s.arg(name, columns[i], got.toString().left(60),
                                                             want.toString().left(60))));
            }
        }
        QVERIFY(!q.next());
    }
    QCOMPARE(values, 2094);

    // Every client has the readings of its names, which the old file had no columns for.
    QSqlQuery readings(c.database());
    QVERIFY(readings.exec(u"SELECT count(*), sum(姓名拼音 = '' AND 姓名 <> ''), "
                          u"sum(配偶姓名拼音 IS NULL OR 配偶姓名首字母 IS NULL) FROM 客户详细资料"_s) &&
            readings.next());
    QCOMPARE(readings.value(0).toInt(), 45);
    QCOMPARE(readings.value(1).toInt(), 0);
    QCOMPARE(readings.value(2).toInt(), 0);
    QVERIFY(readings.exec(u"SELECT 姓名, 姓名拼音, 姓名首字母 FROM 客户详细资料 ORDER BY rowid LIMIT 1"_s) &&
            readings.next());
    const db::pinyin::Reading first = db::pinyin::ofName(readings.value(0).toString());
    QCOMPARE(readings.value(1).toString(), first.full);
    QCOMPARE(readings.value(2).toString(), first.initials);
    QVERIFY(!first.full.isEmpty());

    // The next branch and notice continue after the old file's last ids.
    QVERIFY(!c.exec(u"INSERT INTO 隶属营业厅 (隶属营业厅, 层次) VALUES ('新营业厅', 1)"_s));
    QVERIFY(!c.exec(u"INSERT INTO Note (Note) VALUES ('新公告')"_s));
    QSqlQuery ids(c.database());
    QVERIFY(ids.exec(u"SELECT (SELECT max(id) FROM 隶属营业厅), (SELECT max(ID) FROM Note)"_s) && ids.next());
    QCOMPARE(ids.value(0).toInt(), 11);
    QCOMPARE(ids.value(1).toInt(), 8);
}

void tst_JetImport::datesAsJetKeepsThem_data() {
    QTest::addColumn<double>("jet");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << u"1899-12-30"_s;
    QTest::newRow("negative: days back, time forward") << -2.25 << u"1899-12-28 06:00:00"_s;
    QTest::newRow("last second") << 2958465.999988426 << u"9999-12-31 23:59:59"_s;
    QTest::newRow("a time of day") << 36590.41425925926 << u"2000-03-05 09:56:32"_s;
    QTest::newRow("half a day before zero") << -0.5 << u"1899-12-30 12:00:00"_s;
    QTest::newRow("between seconds") << 36590.4142600 << QString();
    QTest::newRow("past 9999") << 2958466.0 << QString();
}

void tst_JetImport::datesAsJetKeepsThem() {
    QFETCH(double, jet);
    QFETCH(QString, text);
    QCOMPARE(jet::dateText(jet), text);
}

void tst_JetImport::refusals_data() {
    QTest::addColumn<QByteArray>("bytes");  // the old file
    QTest::addColumn<QString>("error");     // how the refusal starts
    const QByteArray old = bytesOf(fixture(u"Old-Data.mdb"_s));
    QTest::newRow("text file") << QByteArray("客户编号,姓名\n") << u"不是 Jet 数据库（.mdb 文件）"_s;
    QTest::newRow("a Tavrell file") << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0')
                                    << u"不是 Jet 数据库"_s;
    QTest::newRow("cut in the client rows") << old.left(180224) << u"表 客户详细资料 应有 45 行，只读出 8 行"_s;
    QTest::newRow("cut in a memo") << old.left(204800) << u"表 客户详细资料 第 35 行的 职责"_s;
    QTest::newRow("catalog only") << old.left(8192) << u"无法读取 Jet 数据库的目录"_s;
}

void tst_JetImport::refusals() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString old = dir.filePath(u"Old.mdb"_s);
    QVERIFY(writeFile(old, bytes));
    const jet::ImportResult result = jet::importJet(old, dir.filePath(u"Data.mdb"_s));
    QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Old.mdb"_s});
    QCOMPARE(bytesOf(old), bytes);
}

// A table the program knows that the old file lacks: the rest is imported, the lack told.
void tst_JetImport::missingTableIsReported() {
    QTemporaryDir dir;
    QByteArray bytes = bytesOf(fixture(u"Old-Data.mdb"_s));
    const QByteArray note = u"Note"_s.toUtf8();
    QByteArray name;
    for (char ch : note) {
        name.append(ch).append('\0');
    }
    // The catalog's own row of Note, on its page 14, renamed to Nate.
    const qsizetype at = bytes.indexOf(name);
    QVERIFY(at / 4096 == 14);
    bytes[at + 2] = 'a';
    const QString old = dir.filePath(u"Old.mdb"_s);
    QVERIFY(writeFile(old, bytes));
    const jet::ImportResult result = jet::importJet(old, dir.filePath(u"Data.mdb"_s));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.missingTables, QStringList{u"Note"_s});
    QCOMPARE(result.tables.size(), 14);
    db::Connection c;
    QVERIFY(!c.open(dir.filePath(u"Data.mdb"_s)));
    QSqlQuery q(c.database());
    QVERIFY(q.exec(u"SELECT count(*) FROM Note"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

// The tool prints each table's counts, what was kept as it was and the clear passwords;
// it never writes over an existing file.
void tst_JetImport::toolImports() {
    QTemporaryDir dir;
    const QString tool = qEnvironmentVariable("TAVRELL_BINARY_DIR") + u"/tavrell-db"_s;
    const QString target = dir.filePath(u"Data.mdb"_s);
    QProcess p;
    p.start(tool, {u"import"_s, fixture(u"Old-Data.mdb"_s), target});
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(out.startsWith(u"系统管理员：读出 4 行，写入 4 行\n隶属营业厅：读出 9 行，写入 9 行\n客户详细资料：读出 45 行，写入 45 行\n"_s),
             qPrintable(out));
    QVERIFY(out.contains(u"照原样保留：客户 HL2003-030 没有营业厅\n"_s));
    QVERIFY(out.contains(u"4 个用户的密码仍以明文保存"_s));
    const QByteArray made = bytesOf(target);

    p.start(tool, {u"import"_s, fixture(u"Old-Data.mdb"_s), target});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(u"文件已存在，不会覆盖"_s));
    QCOMPARE(bytesOf(target), made);
}

QTEST_MAIN(tst_JetImport)
#include "tst_jetimport.moc"
