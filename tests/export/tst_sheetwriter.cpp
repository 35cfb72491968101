// The spreadsheet writer on a real database file: every workbook read back with openpyxl.
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "../support/TempDatabase.h"
#include "ReadBack.h"
#include "db/Connection.h"
#include "export/SheetWriter.h"

using namespace Qt::StringLiterals;

namespace {

// A client of branch 1 with the given values for the named columns.
void addClient(const TempDatabase& db, const QString& number, const QStringList& columns = {},
               const QVariantList& values = {}) {
    // The three columns here are given for every client, so number "1" becomes 客户1 of branch 1.
    // The named columns must not repeat them. Columns and values run in parallel and each
    // columns[i] reads values[i] unchecked, so values must be at least as long as columns.
    QStringList names = {u"客户编号"_s, u"姓名"_s, u"隶属营业厅"_s};
    QStringList marks = {u"?"_s, u"?"_s, u"?"_s};
    QVariantList binds = {number, u"客户"_s + number, 1};
    for (qsizetype i = 0; i < columns.size(); ++i) {
        names.append(columns[i]);
        marks.append(u"?"_s);
        binds.append(values[i]);
    }
    // Column names cannot be bound, so they go into the statement text quoted. The values are
    // bound to the marks in the same order, which is why the three lists must grow together.
    db.exec(u"INSERT INTO 客户详细资料 ("_s + db::Connection::quoteIdentifiers(names) + u") VALUES ("_s +
                marks.join(u',') + u')',
            binds);
}

// The path is set once the query has run, even when no workbook came of it. The sheets stay empty
// unless a file was found there and read back.
struct Written {
    sheets::WriteResult result;
    QString path;
    QList<ReadSheet> sheets;
};

// Writes "SELECT columns FROM 客户详细资料 ORDER BY rowid" into a workbook and reads it back.
Written write(const TempDatabase& db, const QTemporaryDir& dir, const QList<sheets::Column>& columns,
              const sheets::WriteOptions& options = {}) {
    db::Connection connection;
    if (db::DbError e = connection.open(db.path(), db::Connection::Mode::ReadOnly)) {
        qWarning("%s", qPrintable(e.description));
        return {};
    }
    QStringList names;
    for (const sheets::Column& c : columns) {
        names.append(c.name);
    }
    Written out;
    {
        QSqlQuery q(connection.database());
        // Forward-only has to be set before the query runs to take effect. The writer then gets a
        // result it can walk just once, from the first row to the last.
        q.setForwardOnly(true);
        if (db::run(q, u"SELECT "_s + db::Connection::quoteIdentifiers(names) +
                           u" FROM 客户详细资料 ORDER BY rid"_s)) {
            return {};
        }
        out.path = dir.filePath(u"客户.xlsx"_s);
        out.result = sheets::writeSheets(q, columns, out.path, options);
    }
    // A list without rows and a stopped write both leave no file, so the read back is skipped and
    // the caller sees an empty sheet list.
    if (QFileInfo::exists(out.path)) {
        out.sheets = readBack(out.path);
    }
    return out;
}

}  // namespace

// Each test that writes a workbook makes its own database and temporary folder, so no state passes
// between tests and their order does not matter. Qt Test calls a slot ending in _data first, then
// runs the slot of the same name once for each row it added.
class tst_SheetWriter : public QObject {
    Q_OBJECT
private slots:
    void emptyListWritesNothing();
    void oneRowOneColumn();
    void values_data();
    void values();
    void nullInTheMiddleOfARow();
    void headerReadsBackAsNamed();
    void rowsGoOnInANewSheet_data();
    void rowsGoOnInANewSheet();
    void progressAndStop_data();
    void progressAndStop();
    void unwritablePathIsAFailure();
    void dateTexts_data();
    void dateTexts();
};

// No rows counts as success, not as an error: no sheet is made, and not even a file with just the
// header is left behind.
void tst_SheetWriter::emptyListWritesNothing() {
    TempDatabase db;
    QTemporaryDir dir;
    const Written w = write(db, dir, {{u"客户编号"_s}});
    QVERIFY(w.result.ok());
    QCOMPARE(w.result.rows, 0);
    QCOMPARE(w.result.sheets, 0);
    QVERIFY(!QFileInfo::exists(w.path));
}

void tst_SheetWriter::oneRowOneColumn() {
    TempDatabase db;
    QTemporaryDir dir;
    addClient(db, u"1001"_s);
    const Written w = write(db, dir, {{u"姓名"_s}});
    QVERIFY2(w.result.ok(), qPrintable(w.result.error + w.result.detail));
    QCOMPARE(w.result.rows, 1);
    QCOMPARE(w.sheets.size(), 1);
    QCOMPARE(w.sheets[0].name, u"Sheet1"_s);
    // The strings compared carry the type of the cell as well as its content: s: for a text, n:
    // for a number, and an empty string for a blank cell.
    QCOMPARE(w.sheets[0].rows, (QList<QStringList>{{u"s:姓名"_s}, {u"s:客户1001"_s}}));
}

void tst_SheetWriter::values_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("date");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("cell");
    const auto row = [](const char* name, const QString& column, bool date, const QVariant& stored,
                        const QString& cell) { QTest::newRow(name) << column << date << stored << cell; };
    // Digit strings held as text keep every digit, leading zeros too.
    row("客户编号 000123", u"客户编号"_s, false, u"000123"_s, u"s:000123"_s);
    row("身份证号", u"身份证号"_s, false, u"110101199003070012"_s, u"s:110101199003070012"_s);
    row("身份证号 X", u"身份证号"_s, false, u"11010119900307001X"_s, u"s:11010119900307001X"_s);
    row("银行帐号", u"银行帐号"_s, false, u"6222020200112233445566"_s, u"s:6222020200112233445566"_s);
    row("联系电话", u"联系电话"_s, false, u"01088886666"_s, u"s:01088886666"_s);
    row("邮编", u"邮编"_s, false, u"010010"_s, u"s:010010"_s);
    // Numbers stay numbers.
    row("年龄", u"年龄"_s, false, 36, u"n:36"_s);
    // Zero is a value and must appear in its cell, unlike the null further down, which leaves the
    // cell blank.
    row("工龄 0", u"工龄"_s, false, 0, u"n:0"_s);
    row("配偶年龄 negative", u"配偶年龄"_s, false, -1, u"n:-1"_s);
    // Texts as they are, outside the Basic Plane too.
    row("non-BMP name", u"配偶姓名"_s, false, u"𠀀𪚥𝄞"_s, u"s:𠀀𪚥𝄞"_s);
    row("emoji", u"备注"_s, false, u"好😀"_s, u"s:好😀"_s);
    row("multi-line", u"个人简历"_s, false, u"1990 入学\n1994 毕业"_s, u"s:1990 入学\n1994 毕业"_s);
    row("markup characters", u"备注"_s, false, u"<a & b>"_s, u"s:<a & b>"_s);
    // A text that looks like the format's own escape of a character is read back as it is.
    row("escape-like 配偶姓名", u"配偶姓名"_s, false, u"_x0041_奇"_s, u"s:_x0041_奇"_s);
    row("escape-like, lower-case hex", u"备注"_s, false, u"a_x004a_b"_s, u"s:a_x004a_b"_s);
    row("escape-like, capital X", u"备注"_s, false, u"_X0041_"_s, u"s:_X0041_"_s);
    row("the escape of _ itself", u"备注"_s, false, u"_x005F_"_s, u"s:_x005F_"_s);
    // Both escape-like parts need protecting. If just the first _ were escaped, the file would
    // hold _x005F_x0041_x0042_. A reader would turn _x005F_ into _, pass over x0041 and decode
    // _x0042_ as B, giving _x0041B.
    row("two sharing an _", u"备注"_s, false, u"_x0041_x0042_"_s, u"s:_x0041_x0042_"_s);
    // The text alone lacks the closing _ of an escape. If the carriage return after it is written
    // as _x000D_, that escape's first _ completes _x0041_, which a reader would decode as A.
    row("before a control character", u"备注"_s, false, u"_x0041\r"_s, u"s:_x0041\r"_s);
    row("control characters", u"备注"_s, false, u"a\rb\x01c\x1f"_s, u"s:a\rb\x01c\x1f"_s);
    row("not hex", u"备注"_s, false, u"_x00G1_"_s, u"s:_x00G1_"_s);
    // A text that is no date passes through a date column as it is, so it needs the same
    // protection from decoding as a text in other columns.
    row("escape-like in a date column", u"出生日期"_s, true, u"_x0032_008"_s, u"s:_x0032_008"_s);
    // A memo past what a cell holds is cut there, never inside a character.
    row("memo past a cell", u"个人简历"_s, false, QString(u"简"_s).repeated(40000),
        u"s:"_s + QString(u"简"_s).repeated(32767));
    // The limit of 32767 counts whole characters, not UTF-16 units. The 32766 甲 leave room for one
    // more character, so the first 𠀀 is kept with both its units, 32768 units in all, and the
    // second is dropped.
    row("cut at a character beyond the BMP", u"备注"_s, false, QString(u"甲"_s).repeated(32766) + u"𠀀𠀀"_s,
        u"s:"_s + QString(u"甲"_s).repeated(32766) + u"𠀀"_s);
    // A date becomes the text year-month-day hour:minute:second.
    row("出生日期", u"出生日期"_s, true, u"2008-05-01"_s, u"s:2008-05-01 00:00:00"_s);
    row("合同终止日期", u"合同终止日期"_s, true, u"1999-12-31"_s, u"s:1999-12-31 00:00:00"_s);
    row("null", u"年龄"_s, false, QVariant(), QString());
}

void tst_SheetWriter::values() {
    QFETCH(QString, column);
    QFETCH(bool, date);
    QFETCH(QVariant, stored);
    QFETCH(QString, cell);
    TempDatabase db;
    QTemporaryDir dir;
    // The insert already names 客户编号, so for that column the client is added with the number 1 and
    // the stored value is put in by the update below. The table holds this one client, so the
    // update needs no condition.
    addClient(db, u"1"_s, column == u"客户编号"_s ? QStringList() : QStringList{column},
              column == u"客户编号"_s ? QVariantList() : QVariantList{stored});
    if (column == u"客户编号"_s) {
        db.exec(u"UPDATE 客户详细资料 SET 客户编号 = ?"_s, {stored});
    }
    const Written w = write(db, dir, {{u"客户编号"_s}, {column, date}});
    QVERIFY2(w.result.ok(), qPrintable(w.result.error + w.result.detail));
    QCOMPARE(w.sheets.size(), 1);
    QCOMPARE(w.sheets[0].rows.size(), 2);
    QCOMPARE(w.sheets[0].rows[0], (QStringList{u"s:客户编号"_s, u"s:"_s + column}));
    // For the 客户编号 cases the column is written twice and the second copy is checked. Using
    // value(1) gives an empty string for a row that ends early, so a null passes whether the
    // reader returns a blank last cell or none.
    QCOMPARE(w.sheets[0].rows[1].value(1), cell);
}

void tst_SheetWriter::nullInTheMiddleOfARow() {
    TempDatabase db;
    QTemporaryDir dir;
    addClient(db, u"1"_s, {u"年龄"_s, u"联系电话"_s}, {QVariant(), u"13800000001"_s});
    addClient(db, u"2"_s, {u"出生日期"_s, u"年龄"_s}, {u"1990-01-02"_s, 30});
    // The first client has two blanks before the telephone number. A writer that skipped nulls
    // without moving on a column would put that number under 出生日期.
    const Written w = write(db, dir, {{u"客户编号"_s}, {u"出生日期"_s, true}, {u"年龄"_s}, {u"联系电话"_s}});
    QVERIFY2(w.result.ok(), qPrintable(w.result.error + w.result.detail));
    QCOMPARE(w.sheets.size(), 1);
    QCOMPARE(w.sheets[0].rows, (QList<QStringList>{
                                   {u"s:客户编号"_s, u"s:出生日期"_s, u"s:年龄"_s, u"s:联系电话"_s},
                                   {u"s:1"_s, QString(), QString(), u"s:13800000001"_s},
                                   {u"s:2"_s, u"s:1990-01-02 00:00:00"_s, u"n:30"_s, QString()},
                               }));
}

// A header is a text cell like the others: a name that looks like an escape stays as named.
void tst_SheetWriter::headerReadsBackAsNamed() {
    TempDatabase db;
    QTemporaryDir dir;
    addClient(db, u"1"_s);
    db::Connection connection;
    // Both open and run give back an error that tests true on failure, hence the negation.
    QVERIFY(!connection.open(db.path(), db::Connection::Mode::ReadOnly));
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    QVERIFY(!db::run(q, u"SELECT 客户编号, 姓名 FROM 客户详细资料"_s));
    const QString path = dir.filePath(u"h.xlsx"_s);
    // The captions differ from the names in the query on purpose: the header comes from the
    // columns passed in. The second one ends in a carriage return, so it also covers an escape
    // completed by the character after it.
    const sheets::WriteResult r = sheets::writeSheets(q, {{u"_x0041_编号"_s}, {u"姓名_x0042\r"_s}}, path);
    QVERIFY2(r.ok(), qPrintable(r.error + r.detail));
    const QList<ReadSheet> sheets = readBack(path);
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets[0].rows.value(0), (QStringList{u"s:_x0041_编号"_s, u"s:姓名_x0042\r"_s}));
}

void tst_SheetWriter::rowsGoOnInANewSheet_data() {
    QTest::addColumn<int>("clients");
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<QList<int>>("rowsPerSheet");  // data rows of each sheet
    // The limit counts data rows without the header, and a sheet filled exactly must not bring an
    // empty one after it.
    QTest::newRow("exactly full") << 3 << 3 << QList<int>{3};
    QTest::newRow("one over") << 4 << 3 << QList<int>{3, 1};
    QTest::newRow("three sheets") << 7 << 3 << QList<int>{3, 3, 1};
    QTest::newRow("one per sheet") << 2 << 1 << QList<int>{1, 1};
}

void tst_SheetWriter::rowsGoOnInANewSheet() {
    QFETCH(int, clients);
    QFETCH(int, perSheet);
    QFETCH(QList<int>, rowsPerSheet);
    TempDatabase db;
    QTemporaryDir dir;
    for (int i = 1; i <= clients; ++i) {
        addClient(db, u"%1"_s.arg(i, 3, 10, QChar(u'0')), {u"年龄"_s}, {20 + i});
    }
    sheets::WriteOptions options;
    options.rowsPerSheet = perSheet;
    const Written w = write(db, dir, {{u"客户编号"_s}, {u"年龄"_s}}, options);
    QVERIFY2(w.result.ok(), qPrintable(w.result.error + w.result.detail));
    QCOMPARE(w.result.rows, clients);
    QCOMPARE(w.result.sheets, rowsPerSheet.size());
    QCOMPARE(w.sheets.size(), rowsPerSheet.size());
    // The counter runs on across the sheets, so a row lost or doubled at a sheet boundary shows
    // up. With four clients and three to a sheet, the second sheet must start with 004 and age 24.
    int next = 1;
    for (qsizetype s = 0; s < w.sheets.size(); ++s) {
        const ReadSheet& sheet = w.sheets[s];
        QCOMPARE(sheet.name, u"Sheet%1"_s.arg(s + 1));
        QCOMPARE(sheet.rows.size(), rowsPerSheet[s] + 1);
        QCOMPARE(sheet.rows[0], (QStringList{u"s:客户编号"_s, u"s:年龄"_s}));  // its own header
        for (qsizetype r = 1; r < sheet.rows.size(); ++r, ++next) {
            QCOMPARE(sheet.rows[r],
                     (QStringList{u"s:%1"_s.arg(next, 3, 10, QChar(u'0')), u"n:%1"_s.arg(20 + next)}));
        }
    }
    QCOMPARE(next, clients + 1);
}

void tst_SheetWriter::progressAndStop_data() {
    QTest::addColumn<int>("stopAt");  // the report that answers false; 0: none does
    QTest::addColumn<QList<qint64>>("reports");
    QTest::addColumn<bool>("written");
    // Five clients, a report every two rows, then those while closing (as -rows; one or more,
    // as long as the workbook takes to put together, counted once here).
    QTest::newRow("goes on") << 0 << QList<qint64>{2, 4, -5} << true;
    // stopAt counts reports, not rows: the second report comes after four rows, and answering
    // false there means that no closing report follows.
    QTest::newRow("stopped while writing") << 2 << QList<qint64>{2, 4} << false;
    QTest::newRow("stopped before closing") << 3 << QList<qint64>{2, 4, -5} << false;
}

void tst_SheetWriter::progressAndStop() {
    QFETCH(int, stopAt);
    QFETCH(QList<qint64>, reports);
    QFETCH(bool, written);
    TempDatabase db;
    QTemporaryDir dir;
    for (int i = 1; i <= 5; ++i) {
        addClient(db, QString::number(i));
    }
    QList<qint64> seen;
    sheets::WriteOptions options;
    options.reportEvery = 2;
    options.progress = [&](qint64 rows, bool closing) {
        // Repeated closing reports are folded into one entry, since their number varies. On an
        // empty list value(-1) gives 0 instead of reading out of range.
        if (!closing || seen.value(seen.size() - 1) != -rows) {
            seen.append(closing ? -rows : rows);
        }
        // A folded report leaves the size unchanged, so once the closing report has answered
        // false, any repeat answers false too. A stopAt of 0 never matches here, as the first
        // report has already been added.
        return seen.size() != stopAt;
    };
    const Written w = write(db, dir, {{u"客户编号"_s}}, options);
    // Being stopped is not an error: ok() holds and the stopped flag alone tells the two outcomes
    // apart.
    QVERIFY(w.result.ok());
    QCOMPARE(seen, reports);
    QCOMPARE(w.result.stopped, !written);
    QCOMPARE(QFileInfo::exists(w.path), written);
    if (written) {
        // Five clients and the header.
        QCOMPARE(w.sheets.value(0).rows.size(), 6);
    }
}

void tst_SheetWriter::unwritablePathIsAFailure() {
    TempDatabase db;
    // The client is needed, because an empty list succeeds without making a file and the path
    // would never be tried.
    addClient(db, u"1"_s);
    db::Connection connection;
    QVERIFY(!connection.open(db.path(), db::Connection::Mode::ReadOnly));
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    QVERIFY(!db::run(q, u"SELECT 客户编号 FROM 客户详细资料"_s));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"no-such-folder/客户.xlsx"_s);
    const sheets::WriteResult r = sheets::writeSheets(q, {{u"客户编号"_s}}, path);
    QVERIFY(!r.ok());
    // The message and the detail are separate: the first begins with a fixed text, while the
    // second must merely not be empty.
    QVERIFY2(r.error.startsWith(u"无法写入文件"_s), qPrintable(r.error));
    QVERIFY(!r.detail.isEmpty());
    QVERIFY(!QFileInfo::exists(path));
}

void tst_SheetWriter::dateTexts_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");
    // A date without a time gets midnight, and a T between date and time becomes a space. What
    // cannot be read as a date, such as 30 February, comes back unchanged, and empty stays empty.
    QTest::newRow("date") << u"2008-05-01"_s << u"2008-05-01 00:00:00"_s;
    QTest::newRow("date and time") << u"2008-05-01T13:04:05"_s << u"2008-05-01 13:04:05"_s;
    QTest::newRow("as stored with its time") << u"1899-12-28 06:00:00"_s << u"1899-12-28 06:00:00"_s;
    QTest::newRow("impossible date") << u"2023-02-30"_s << u"2023-02-30"_s;
    QTest::newRow("not a date") << u"明年"_s << u"明年"_s;
    QTest::newRow("empty") << QString() << QString();
}

void tst_SheetWriter::dateTexts() {
    QFETCH(QString, stored);
    QFETCH(QString, text);
    QCOMPARE(sheets::dateCellText(stored), text);
}

// This main creates a QCoreApplication, so the tests run without a display and must not use
// widgets.
QTEST_GUILESS_MAIN(tst_SheetWriter)
#include "tst_sheetwriter.moc"
