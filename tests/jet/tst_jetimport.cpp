// Bringing an old Jet database over, into a new file or a database on a server: the fixture
// written by a real Jet writer is imported and every table, column and value compared with the
// values it was written with; the refusals (not Jet, cut short, a table missing, an existing
// target), which leave nothing behind; and the database tool's import.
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
#include "../support/TempDatabase.h"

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

QByteArray utf16(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The fixture with the first text from on each of pages (4 KB each) made to, a name of the same
// length; empty when a page holds no such text.
QByteArray fixtureRenaming(const QString& from, const QString& to, std::initializer_list<int> pages) {
    QByteArray bytes = bytesOf(fixture(u"Old-Data.mdb"_s));
    for (const int page : pages) {
        const qsizetype at = bytes.indexOf(utf16(from), page * 4096);
        if (at < 0 || at / 4096 != page) {
            return {};
        }
        bytes.replace(at, from.size() * 2, utf16(to));
    }
    return bytes;
}

// Imports an old file of bytes into target.
jet::ImportResult importBytes(const QByteArray& bytes, const TempDatabase& target) {
    QTemporaryDir dir;
    const QString old = dir.filePath(u"Old.mdb"_s);
    if (!writeFile(old, bytes)) {
        jet::ImportResult failed;
        failed.error = u"cannot write the old file"_s;
        return failed;
    }
    return jet::importJet(old, target.path());
}

// What a failed import left in the new database's place: files beside it, or on a server the
// tables, domains and functions of its schema.
QStringList leftovers(const TempDatabase& target) {
    if (!onServer()) {
        return QDir(target.dir()).entryList(QDir::Files | QDir::Hidden);
    }
    QStringList names;
    for (const QVariant& name : target.column(
             u"SELECT relname FROM pg_class WHERE relnamespace = current_schema()::regnamespace UNION ALL "
             u"SELECT typname FROM pg_type WHERE typtype = 'd' AND typnamespace = current_schema()::regnamespace "
             u"UNION ALL SELECT proname FROM pg_proc WHERE pronamespace = current_schema()::regnamespace"_s)) {
        names.append(name.toString());
    }
    return names;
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
    void refusesAnExistingDatabase();
    void missingTableIsReported();
    void makesTheLookupTablesOnlyTheOldFileNames();
    void aTableOutsideTheDefinition();
    void toolImports();
};

void tst_JetImport::importsEveryValueExactly() {
    const TempDatabase target(TempDatabase::Content::Nothing);
    const QString old = fixture(u"Old-Data.mdb"_s);
    const QByteArray before = bytesOf(old);
    QCOMPARE(QCryptographicHash::hash(before, QCryptographicHash::Sha256).toHex(),
             QByteArray("cb2346248376b5486b246118a4fca8bd0a548616126480fac9c0bf0973fd798d"));
    QList<int> progress;
    const jet::ImportResult result = jet::importJet(old, target.path(), [&](int p) { progress.append(p); });
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(bytesOf(old), before);  // only read
    QCOMPARE(progress.last(), 100);
    if (!onServer()) {
        QCOMPARE(leftovers(target), QStringList{u"Data.mdb"_s});
    }
    QCOMPARE(result.missingTables, QStringList());
    QCOMPARE(result.clearTextPasswords, 4);
    QCOMPARE(result.keptAsTheyWere, (QStringList{u"客户 HL2002-026 的营业厅 id 6 已不存在"_s, u"客户 HL2003-030 没有营业厅"_s,
                                                 u"营业厅 小寨服务点 的上层营业厅 西安雁塔营业厅 不存在"_s}));

    // A sound Tavrell database, which the program opens as it is.
    db::Connection c;
    const db::DbError e = c.open(target.path());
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
        // In the old file's order, which the keys follow.
        QList<db::Connection::Column> described;
        QVERIFY(!c.describe(name, &described));
        const auto key = std::find_if(described.cbegin(), described.cend(),
                                      [](const db::Connection::Column& column) { return column.key; });
        QVERIFY2(key != described.cend(), qPrintable(name));
        QSqlQuery q(c.database());
        QVERIFY(q.exec(u"SELECT %1 FROM %2 ORDER BY %3"_s.arg(db::Connection::quoteIdentifiers(columns),
                                                              db::Connection::quoteIdentifier(name),
                                                              db::Connection::quoteIdentifier(key->name))));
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
    QVERIFY(readings.exec(u"SELECT count(*), count(CASE WHEN 姓名拼音 = '' AND 姓名 <> '' THEN 1 END), "
                          u"count(CASE WHEN 配偶姓名拼音 IS NULL OR 配偶姓名首字母 IS NULL THEN 1 END) "
                          u"FROM 客户详细资料"_s) &&
            readings.next());
    QCOMPARE(readings.value(0).toInt(), 45);
    QCOMPARE(readings.value(1).toInt(), 0);
    QCOMPARE(readings.value(2).toInt(), 0);
    QVERIFY(readings.exec(u"SELECT 姓名, 姓名拼音, 姓名首字母 FROM 客户详细资料 ORDER BY rid LIMIT 1"_s) &&
            readings.next());
    const db::pinyin::Reading first = db::pinyin::ofName(readings.value(0).toString());
    QCOMPARE(readings.value(1).toString(), first.full);
    QCOMPARE(readings.value(2).toString(), first.initials);
    QVERIFY(!first.full.isEmpty());

    // The next branch and notice continue after the old file's last ids.
    QVERIFY(!c.exec(u"INSERT INTO 隶属营业厅 (隶属营业厅, 层次) VALUES ('新营业厅', 1)"_s));
    QVERIFY(!c.exec(u"INSERT INTO \"Note\" (\"Note\") VALUES ('新公告')"_s));
    QSqlQuery ids(c.database());
    QVERIFY(ids.exec(u"SELECT (SELECT max(id) FROM 隶属营业厅), (SELECT max(\"ID\") FROM \"Note\")"_s) &&
            ids.next());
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
    const TempDatabase target(TempDatabase::Content::Nothing);
    const jet::ImportResult result = jet::importJet(old, target.path());
    QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Old.mdb"_s});
    QCOMPARE(bytesOf(old), bytes);
    QCOMPARE(leftovers(target), QStringList());  // on a server too: the schema went with the rows
}

// A database already there is never written over: a file, or on a server a database that holds
// the program's tables.
void tst_JetImport::refusesAnExistingDatabase() {
    const TempDatabase target;
    target.addUser(u"王经理"_s, u"pw"_s, true);
    const jet::ImportResult result = jet::importJet(fixture(u"Old-Data.mdb"_s), target.path());
    QVERIFY2(result.error.contains(onServer() ? u"数据库中已有 Tavrell 的数据，不会覆盖"_s : u"文件已存在，不会覆盖"_s),
             qPrintable(result.error));
    QCOMPARE(target.column(u"SELECT 用户名 FROM 系统管理员"_s), QVariantList{u"王经理"_s});
    QCOMPARE(target.count(u"民族"_s), 0);
}

// A table the program knows that the old file lacks: the rest is imported, the lack told.
void tst_JetImport::missingTableIsReported() {
    // The catalog's own row of Note, on its page 14, renamed to Nate.
    const QByteArray bytes = fixtureRenaming(u"Note"_s, u"Nate"_s, {14});
    QVERIFY(!bytes.isEmpty());
    const TempDatabase target(TempDatabase::Content::Nothing);
    const jet::ImportResult result = importBytes(bytes, target);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.missingTables, QStringList{u"Note"_s});
    QCOMPARE(result.tables.size(), 14);
    db::Connection c;
    QVERIFY(!c.open(target.path()));
    QCOMPARE(target.count(u"Note"_s), 0);
}

// A lookup table that only the old file's 可查询列表清单 names is made with the key and row
// version of the program's own: the row version rises for another program's write, and the
// next entry is numbered after the rows brought over.
void tst_JetImport::makesTheLookupTablesOnlyTheOldFileNames() {
    // 股票信息 renamed to 证券品种 in the catalog (page 14) and in 可查询列表清单's rows (page 58);
    // its column keeps its name.
    const QByteArray bytes = fixtureRenaming(u"股票信息"_s, u"证券品种"_s, {14, 58});
    QVERIFY(!bytes.isEmpty());
    const TempDatabase target(TempDatabase::Content::Nothing);
    const jet::ImportResult result = importBytes(bytes, target);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.missingTables, QStringList{u"股票信息"_s});
    QCOMPARE(result.tables.last().table, u"证券品种"_s);
    QCOMPARE(result.tables.last().written, 8);

    db::Connection c;
    QVERIFY(!c.open(target.path()));
    QList<db::Connection::Column> columns;
    QVERIFY(!c.describe(u"证券品种"_s, &columns));
    QStringList described;
    for (const db::Connection::Column& column : std::as_const(columns)) {
        described.append(column.name + u' ' + column.type + (column.key ? u" key"_s : QString()));
    }
    QCOMPARE(described, (QStringList{u"股票信息 VARCHAR(50)"_s, u"rid INTEGER key"_s, u"rowversion INTEGER"_s}));
    target.exec(u"UPDATE 证券品种 SET 股票信息 = '权证（旧）' WHERE rid = 8"_s);
    QVERIFY(!c.exec(u"INSERT INTO 证券品种 (股票信息) VALUES ('科创板')"_s));
    QCOMPARE(target.column(u"SELECT rid || ' ' || 股票信息 || ' ' || rowversion FROM 证券品种 WHERE rid >= 7 "
                           u"ORDER BY rid"_s),
             (QVariantList{u"7 开放式基金 1"_s, u"8 权证（旧） 2"_s, u"9 科创板 1"_s}));
}

// A table made outside the definition on each engine: a text of a size the definition has none
// of keeps a longer text whole, as the file does; a column's name is never taken for its type.
void tst_JetImport::aTableOutsideTheDefinition() {
    const TempDatabase target;
    db::Connection c;
    QVERIFY(!c.open(target.path()));
    QVERIFY(!c.begin());
    QVERIFY(!db::schema::createTable(c, u"代码"_s, {{u"名称"_s, u"VARCHAR(7)"_s}, {u"INTEGER"_s, u"TEXT"_s}}));
    QVERIFY(!c.commit());
    QList<db::Connection::Column> columns;
    QVERIFY(!c.describe(u"代码"_s, &columns));
    QStringList described;
    for (const db::Connection::Column& column : std::as_const(columns)) {
        described.append(column.name + u' ' + column.type);
    }
    QCOMPARE(described, (QStringList{u"名称 VARCHAR(7)"_s, u"INTEGER TEXT"_s, u"rid INTEGER"_s, u"rowversion INTEGER"_s}));
    QVERIFY(!c.exec(u"INSERT INTO 代码 (名称) VALUES ('上海证券交易所主板')"_s));
    QCOMPARE(target.scalar(u"SELECT 名称 FROM 代码"_s).toString(), u"上海证券交易所主板"_s);
}

// The tool prints each table's counts, what was kept as it was and the clear passwords;
// it never writes over an existing file.
void tst_JetImport::toolImports() {
    const TempDatabase target(TempDatabase::Content::Nothing);
    const QString tool = qEnvironmentVariable("TAVRELL_BINARY_DIR") + u"/tavrell-db"_s;
    QProcess p;
    p.start(tool, {u"import"_s, fixture(u"Old-Data.mdb"_s), target.path()});
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(out.startsWith(u"系统管理员：读出 4 行，写入 4 行\n隶属营业厅：读出 9 行，写入 9 行\n客户详细资料：读出 45 行，写入 45 行\n"_s),
             qPrintable(out));
    QVERIFY(out.contains(u"照原样保留：客户 HL2003-030 没有营业厅\n"_s));
    QVERIFY(out.contains(u"4 个用户的密码仍以明文保存"_s));
    QVERIFY(out.endsWith(u"已导入：%1 → %2\n"_s.arg(fixture(u"Old-Data.mdb"_s), target.path())));
    const QByteArray made = onServer() ? QByteArray() : bytesOf(target.path());

    p.start(tool, {u"import"_s, fixture(u"Old-Data.mdb"_s), target.path()});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 1);
    const QString refusal = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(refusal.contains(u"不会覆盖"_s), qPrintable(refusal));
    if (!onServer()) {
        QCOMPARE(bytesOf(target.path()), made);
    }
    QCOMPARE(target.count(u"客户详细资料"_s), 45);
}

QTEST_MAIN(tst_JetImport)
#include "tst_jetimport.moc"
