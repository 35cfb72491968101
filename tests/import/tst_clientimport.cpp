// Clients brought in from a spreadsheet: the demo's export read back into the same branches
// row for row, the refusal of every kind of bad row, the hostile files that must be refused
// whole, the transaction that a stop or a changed file leaves untouched, and the tool's
// import-clients.
#include <xlsxwriter.h>
#include <zip.h>

#include <QFile>
#include <QProcess>
#include <QtTest>

#include "../support/TempDatabase.h"
#include "db/Connection.h"
#include "export/ClientExport.h"
#include "import/ClientImport.h"

using namespace Qt::StringLiterals;

namespace {

const QString kPassword = u"import-test-pw"_s;

// With TAVRELL_BINARY_DIR unset the path becomes "/tavrell-db", which will normally not start;
// runTool() then reports exit code -1.
QString tool() {
    return qEnvironmentVariable("TAVRELL_BINARY_DIR") + u"/tavrell-db"_s;
}

// The -1 stays when the tool did not start, ran past its time or crashed, so a test that expects 0
// or 1 fails in each of these cases.
struct Run {
    int exitCode = -1;
    QString output;
};

Run runTool(const QStringList& args) {
    QProcess process;
    // setProcessEnvironment() replaces the whole environment rather than adding to it, so the
    // test's own is copied first and the password put on top.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TAVRELL_ADMIN_PASSWORD"_s, kPassword);
    process.setProcessEnvironment(env);
    process.start(tool(), args);
    // A tool that reads its standard input gets the end of it at once, instead of waiting for text
    // until the time limit.
    process.closeWriteChannel();
    Run run;
    // The limit is two minutes, in milliseconds. A crash counts as finished for waitForFinished(),
    // hence the second condition; its exit code would mean nothing.
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    // Standard output comes first and standard error after it, whatever order they were written
    // in, so callers look for a piece of text and not for a sequence.
    run.output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return run;
}

// Every client as one text per row, with every column of its table but its key and version,
// the branch by its name, in number order: read on a file by the sqlite3 tool, a reader that
// is none of the program's, on a server through the fixture's own connection.
// The client table's indexes, each as the database defines it.
QStringList clientIndexes(const TempDatabase& d) {
    QStringList out;
    // The definitions are compared as texts in name order, so an index that is lost, added or made
    // differently shows up. One that SQLite makes itself for a constraint has no SQL text and
    // gives an empty entry.
    for (const QVariant& v : d.column(
             onServer()
                 ? u"SELECT indexdef FROM pg_indexes WHERE tablename = '客户详细资料' ORDER BY indexname"_s
                 : u"SELECT \"sql\" FROM sqlite_master WHERE \"type\" = 'index' AND "
                   u"\"tbl_name\" = '客户详细资料' ORDER BY \"name\""_s)) {
        out.append(v.toString());
    }
    return out;
}

// The columns are taken from the table as it stands, so a column added to it later is compared
// without a change here. A failure comes back as a single row that tells it, which cannot pass for
// a list of clients.
QStringList clientRows(const TempDatabase& d) {
    db::Connection c;
    // open() tests true when it fails.
    if (c.open(d.path(), db::Connection::Mode::ReadOnly)) {
        return {u"cannot open"_s};
    }
    QList<db::Connection::Column> columns;
    c.describe(u"客户详细资料"_s, &columns);
    c.close();
    QStringList terms;
    for (const db::Connection::Column& col : std::as_const(columns)) {
        // Clients deleted and imported again are new rows, so their key and version need not be
        // the old ones.
        if (col.name == u"rid"_s || col.name == u"rowversion"_s) {
            continue;
        }
        // In SQL a NULL joined with || makes the whole result NULL, so each term needs its
        // coalesce; '<null>' also keeps a NULL apart from an empty text. The branch is looked up
        // by its id and shown by name, or as '-' when there is none.
        terms.append(
            col.name == u"隶属营业厅"_s
                ? u"coalesce((SELECT b.\"隶属营业厅\" FROM \"隶属营业厅\" b WHERE b.\"id\" = c.\"隶属营业厅\"), '-')"_s
                : u"coalesce(CAST(c.%1 AS TEXT), '<null>')"_s.arg(db::Connection::quoteIdentifier(col.name)));
    }
    // The order by client number puts a client at the same position in two readings, which lets a
    // test compare them index by index.
    const QString sql =
        u"SELECT %1 FROM \"客户详细资料\" c ORDER BY c.\"客户编号\""_s.arg(terms.join(u" || '|' || "_s));
    QStringList rows;
    if (onServer()) {
        for (const QVariant& v : d.column(sql)) {
            rows.append(v.toString());
        }
        return rows;
    }
    QProcess sqlite;
    // With -ascii the tool ends rows with the character 0x1E in place of a line break, which the
    // split below relies on; -readonly keeps this reader from changing the file under test.
    sqlite.start(u"sqlite3"_s, {u"-batch"_s, u"-ascii"_s, u"-readonly"_s, d.path(), sql});
    if (!sqlite.waitForFinished(60000) || sqlite.exitCode() != 0) {
        return {u"sqlite3 failed: "_s + QString::fromUtf8(sqlite.readAllStandardError())};
    }
    // Rows end in the record separator, so that a value's own line breaks stay in it.
    rows = QString::fromUtf8(sqlite.readAllStandardOutput()).split(QChar(0x1E));
    // The separator stands after the last row too: two rows split into three pieces, the last one
    // empty.
    if (!rows.isEmpty() && rows.last().isEmpty()) {
        rows.removeLast();
    }
    return rows;
}

// This must return void, because QVERIFY leaves a function with a bare return. It leaves just this
// helper: after a failure here the calling test runs on. The bytes are written as given, without
// line end translation, so a test can set \r\n itself.
void writeText(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A workbook written by a spreadsheet library: a header row and rows of texts; a cell of the
// form "=formula|cached" becomes a formula with that cached result, "date:1980-05-03" a date
// cell.
void writeWorkbook(const QString& path, const QList<QStringList>& rows) {
    lxw_workbook* book = workbook_new(path.toUtf8().constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* date = workbook_add_format(book);
    // A workbook stores a date as a plain number, and the cell's number format alone marks it as a
    // date; without this format the date cell would be an ordinary number.
    format_set_num_format(date, "yyyy/m/d");
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const QString& cell = rows.at(r).at(c);
            if (cell.startsWith(u'=')) {
                // "=1+1|13800138000" gives the formula "=1+1" with the cached text "13800138000".
                // Without a '|' the cached text is empty, and a formula that itself holds a '|'
                // would be cut there.
                const QStringList parts = cell.split(u'|');
                worksheet_write_formula_str(sheet, lxw_row_t(r), lxw_col_t(c),
                                            parts.at(0).toUtf8().constData(), nullptr,
                                            parts.value(1).toUtf8().constData());
            } else if (cell.startsWith(u"date:"_s)) {
                // The 5 skips the letters "date:", leaving an ISO date such as 1980-05-03; the
                // time of day is midnight.
                const QDate d = QDate::fromString(cell.mid(5), Qt::ISODate);
                lxw_datetime at = {d.year(), d.month(), d.day(), 0, 0, 0};
                worksheet_write_datetime(sheet, lxw_row_t(r), lxw_col_t(c), &at, date);
            } else if (!cell.isEmpty()) {
                // An empty text writes no cell at all, so the reader meets a gap in the row.
                // Digits such as "100" are stored as text here, not as a number.
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cell.toUtf8().constData(), nullptr);
            }
        }
    }
    // The file is written at this point, and the book is freed with its sheet and format, so none
    // of the three pointers may be used afterwards.
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
}

// A zip package holding the given parts, each stored compressed.
void writeZip(const QString& path, const QList<std::pair<QString, QByteArray>>& parts) {
    int error = 0;
    zip_t* zip = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(zip);
    for (const auto& [name, bytes] : parts) {
        // The buffer must come from malloc(), because libzip releases it with free().
        auto* copy = static_cast<char*>(malloc(std::size_t(bytes.size())));
        memcpy(copy, bytes.constData(), std::size_t(bytes.size()));
        // The final 1 hands the copy over to libzip, so it must not be freed here. The bytes are
        // read when the archive is closed, not now.
        zip_source_t* source = zip_source_buffer(zip, copy, zip_uint64_t(bytes.size()), 1);
        QVERIFY(zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) >= 0);
    }
    // libzip writes the archive on closing; until then the added parts are not in the file.
    QCOMPARE(zip_close(zip), 0);
}

// The parts of a minimal workbook whose one sheet is sheetXml.
QList<std::pair<QString, QByteArray>> workbookParts(const QByteArray& sheetXml) {
    // The parts form a chain: _rels/.rels names the workbook, the workbook's sheet has the id
    // rId1, and the workbook's own relationships lead from rId1 to sheet1.xml. The sheet's XML
    // goes in unchecked, so a test can pass a broken one.
    return {
        {u"[Content_Types].xml"_s,
         R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {u"_rels/.rels"_s,
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {u"xl/workbook.xml"_s,
         R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {u"xl/_rels/workbook.xml.rels"_s,
         R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet1.xml"/></Relationships>)"},
        {u"xl/worksheets/sheet1.xml"_s, sheetXml},
    };
}

}  // namespace

// Tests the import in its two steps: previewImport() reads and judges a file, and importClients()
// writes what the preview holds. The tests look at the preview's refusals and errors, then at the
// database itself. Each test makes its own TempDatabase, so they do not depend on their order. Qt
// Test runs the private slots, which is why branchDatabase() stands outside them, and a slot
// ending in _data supplies the rows for the test of that name.
class TestClientImport : public QObject {
    Q_OBJECT

private:
    // A database with the demo's branches and lookups and the given client rows.
    void branchDatabase(TempDatabase& d) {
        // Several tests rely on 福田营业部 having the id 1: they delete it, put it back and select
        // clients by that number.
        d.exec(
            u"INSERT INTO \"隶属营业厅\" (\"id\", \"隶属营业厅\", \"层次\", \"上层营业厅\") VALUES (1, '福田营业部', 1, '')"_s);
        d.exec(
            u"INSERT INTO \"隶属营业厅\" (\"id\", \"隶属营业厅\", \"层次\", \"上层营业厅\") VALUES (2, '南山营业部', 1, '')"_s);
        // This is a second 南山营业部, at another level, which makes the name ambiguous for a row that
        // gives nothing but the name.
        d.exec(
            u"INSERT INTO \"隶属营业厅\" (\"id\", \"隶属营业厅\", \"层次\", \"上层营业厅\") VALUES (3, '南山营业部', 2, '福田营业部')"_s);
        // One client is there from the start, so its number can collide with an imported one and
        // the count is 1 where nothing was added.
        d.exec(
            u"INSERT INTO \"客户详细资料\" (\"客户编号\", \"姓名\", \"隶属营业厅\") VALUES ('000007', '王五', 1)"_s);
    }

private slots:
    // The demo's every client, exported with every column and imported into the same
    // branches without clients, comes back column for column.
    void exportedClientsComeBackUnchanged() {
        // The database starts with no content because the tool's demo command fills it.
        TempDatabase d(TempDatabase::Content::Nothing);
        const Run demo = runTool({u"demo"_s, d.path(), u"--admin"_s, u"admin"_s});
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.output));
        const QStringList before = clientRows(d);
        // With no clients the comparisons further down would pass without comparing anything.
        QVERIFY(before.size() > 100);

        db::Connection c;
        QVERIFY(!c.open(d.path(), db::Connection::Mode::ReadOnly));
        QList<db::Connection::Column> view;
        QVERIFY(!c.describe(u"v客户详细资料"_s, &view));
        c.close();
        QStringList columns;
        for (const db::Connection::Column& col : std::as_const(view)) {
            // The view's columns are what the export is asked for; rid is left out because it is
            // the row's key and not the client's data.
            if (col.name != u"rid"_s) {
                columns.append(col.name);
            }
        }
        const QString workbook = d.dir() + u"/clients.xlsx"_s;
        const sheets::WriteResult written = sheets::exportClients(d.path(), columns, workbook);
        QVERIFY2(written.ok(), qPrintable(written.error + u' ' + written.detail));

        // The branches stay, so the names in the workbook still find them, while no client number
        // is left to be refused as already there.
        d.exec(u"DELETE FROM \"客户详细资料\""_s);
        const imports::Preview preview = imports::previewImport(d.path(), workbook);
        QVERIFY2(preview.ok(), qPrintable(preview.error + u' ' + preview.detail));
        QCOMPARE(preview.unknownColumns, QStringList());
        QCOMPARE(preview.refused.size(), 0);
        QCOMPARE(preview.rows, qint64(before.size()));
        const imports::ImportResult result = imports::importClients(d.path(), preview);
        QVERIFY2(result.ok(), qPrintable(result.error + u' ' + result.detail));
        QCOMPARE(result.added, qint64(before.size()));
        const QStringList after = clientRows(d);
        // The values are compared one by one before the sizes, so a failure names the client and
        // the value. value() gives an empty text past the end, so a missing client fails as a
        // difference here; the size check after the loop catches clients too many.
        for (int i = 0; i < before.size(); ++i) {
            const QStringList a = after.value(i).split(u'|'), b = before.at(i).split(u'|');
            for (int k = 0; k < b.size(); ++k) {
                QVERIFY2(a.value(k) == b.at(k),
                         qPrintable(u"client %1, value %2: %3 instead of %4"_s.arg(i).arg(k).arg(a.value(k),
                                                                                                 b.at(k))));
            }
        }
        QCOMPARE(after.size(), before.size());
    }

    // Each row that the editor would refuse to save is named with its column and reason; the
    // good rows are added, and nothing else.
    void badRowsAreRefusedWithTheirReasons() {
        TempDatabase d;
        branchDatabase(d);
        const QString csv = d.dir() + u"/rows.csv"_s;
        // Rows count as in the sheet, with the header as row 1. Row 2 is good, rows 3 to 11 each
        // break one rule, and row 12 is good again, with doubled quotes inside a quoted name.
        writeText(csv, QStringLiteral("客户编号,姓名,隶属营业厅,出生日期,年龄,电话号码\n"
                                      " 000001 ,张三,福田营业部,2020年1月1日,44,1\n"
                                      ",无号,福田营业部,,,\n"
                                      "000002,,福田营业部,,,\n"
                                      "000003,李四,罗湖营业部,,,\n"
                                      "000004,赵六,南山营业部,,,\n"
                                      "000005,钱七,福田营业部,2023-2-30,,\n"
                                      "000006,孙八,福田营业部,,1000,\n"
                                      "000007,周九,福田营业部,,,\n"
                                      "000001,吴十,福田营业部,,,\n"
                                      "000000000000000000001,郑一,福田营业部,,,\n"
                                      "000008,\"冯\"\"二\"\"\",福田营业部,2001/2/3 10:20,,\n")
                           .toUtf8());
        const imports::Preview p = imports::previewImport(d.path(), csv);
        QVERIFY2(p.ok(), qPrintable(p.error));
        // A column the import does not know is reported but refuses nothing: row 2 has a value in
        // it and is still added.
        QCOMPARE(p.unknownColumns, QStringList{u"电话号码"_s});
        QStringList refused;
        for (const imports::Refusal& r : p.refused) {
            // Both texts go in through one arg() call, so a percent sign with a digit inside the
            // column's name is not taken for the place of the reason.
            refused.append(u"%1 %2 %3"_s.arg(r.row).arg(r.column, r.reason));
        }
        // Row 10 clashes with row 2 although that one is written " 000001 ", since numbers are
        // compared without the spaces around them. Row 6 is refused because two branches bear its
        // name.
        QCOMPARE(refused, (QStringList{
                              u"3 客户编号 客户编号不能为空"_s,
                              u"4 姓名 客户姓名不能为空"_s,
                              u"5 隶属营业厅 没有名为“罗湖营业部”的营业厅"_s,
                              u"6 隶属营业厅 有2个名为“南山营业部”的营业厅，无法判断是哪一个"_s,
                              u"7 出生日期 出生日期不是有效的日期：2023-2-30"_s,
                              u"8 年龄 年龄应为不超过三位的整数：1000"_s,
                              u"9 客户编号 此客户编号已在数据库中存在"_s,
                              u"10 客户编号 客户编号与第 2 行相同"_s,
                              u"11 客户编号 客户编号不能超过20个字符"_s,
                          }));
        QCOMPARE(p.rows, qint64(2));
        QCOMPARE(p.sample.size(), 2);
        const imports::ImportResult r = imports::importClients(d.path(), p);
        QVERIFY2(r.ok(), qPrintable(r.error + r.detail));
        // The spaces around the number are stored as they stood, though comparison ignores them.
        // 2020年1月1日 becomes 2020-01-01, and 2001/2/3 10:20 becomes 2001-02-03 10:20:00. The second
        // client has no age, hence the two slashes together.
        QCOMPARE(
            d.column(u"SELECT \"客户编号\" || '/' || \"姓名\" || '/' || coalesce(\"出生日期\", '') || '/' || "
                     "coalesce(CAST(\"年龄\" AS TEXT), '') || '/' || \"姓名拼音\" FROM \"客户详细资料\" "
                     "WHERE \"姓名\" <> '王五' ORDER BY \"客户编号\""_s),
            (QVariantList{u" 000001 /张三/2020-01-01/44/zhang san"_s,
                          u"000008/冯\"二\"/2001-02-03 10:20:00//feng \" er \""_s}));
    }

    // A spreadsheet's own cells: a date cell, a formula's cached value (never worked out), a
    // number held as a number, names beyond the Basic Multilingual Plane, a text of several
    // lines with a tab and backslashes.
    void spreadsheetCellsAreTakenAsTheyShow() {
        TempDatabase d;
        branchDatabase(d);
        const QString book = d.dir() + u"/cells.xlsx"_s;
        // The text mixes \r\n with a lone \n and ends in a backslash; it must come back from the
        // database character for character.
        const QString lines = u"C:\\照片\\N\t第二列\r\n第二行\n\\"_s;
        // The cached values differ from what the formulas would give: 1+1 is 2 and A2*0 is 0, yet
        // 13800138000 and 7 are expected. Each character of the name takes two UTF-16 units, so
        // code that cuts or counts by units could split one.
        writeWorkbook(book, {{u"客户编号"_s, u"姓名"_s, u"隶属营业厅"_s, u"出生日期"_s, u"联系电话"_s,
                              u"年龄"_s, u"个人简历"_s},
                             {u"100"_s, u"𠀀𠮷"_s, u"福田营业部"_s, u"date:1980-05-03"_s,
                              u"=1+1|13800138000"_s, u"=A2*0|7"_s, lines}});
        const imports::Preview p = imports::previewImport(d.path(), book);
        QVERIFY2(p.ok() && p.refused.isEmpty(),
                 qPrintable(p.error + (p.refused.isEmpty() ? QString() : p.refused.first().reason)));
        QVERIFY(imports::importClients(d.path(), p).ok());
        QCOMPARE(
            d.scalar(u"SELECT \"姓名\" || '/' || \"出生日期\" || '/' || \"联系电话\" || '/' || \"年龄\" FROM "
                     "\"客户详细资料\" WHERE \"客户编号\" = '100'"_s)
                .toString(),
            u"𠀀𠮷/1980-05-03/13800138000/7"_s);
        QCOMPARE(
            d.scalar(u"SELECT \"个人简历\" FROM \"客户详细资料\" WHERE \"客户编号\" = '100'"_s).toString(),
            lines);
    }

    // An OpenDocument sheet (repeated cells and rows, spaces, a comment, its own date and
    // number cells) and a .csv saved in GB18030 are read as the workbook is.
    void otherFormatsAreRead_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantList>("clients");
        // The two spaces in the first name come from one text:s element with a count of 2. The
        // number is 31, from the cell's value, and not the 31.0 it shows.
        QTest::newRow("ods") << u"clients.ods"_s
                             << QVariantList{u"31/张  三/福田营业部/1980-05-03/44"_s,
                                             u"32/李四/福田营业部/1980-05-03/44"_s};
        QTest::newRow("csv in GB18030") << u"gb.csv"_s << QVariantList{u"9/张三/福田营业部/-/-"_s};
    }
    void otherFormatsAreRead() {
        QFETCH(QString, name);
        QFETCH(QVariantList, clients);
        TempDatabase d;
        branchDatabase(d);
        // The fixture's client goes, so the query at the end lists imported clients alone.
        d.exec(u"DELETE FROM \"客户详细资料\""_s);
        const QString path = d.dir() + u'/' + name;
        if (name.endsWith(u".ods"_s)) {
            const QByteArray cell = "<table:table-cell office:value-type=\"string\"><text:p>";
            // The header is row 1, three empty rows follow as one repeated element, client 31 is
            // row 5, and client 32 stands repeated as rows 6 and 7. The trailing empty repeat
            // brings the sheet to 1048007 rows, still under the limit of 1048576. The comment
            // inside the name's cell, the sixth column without a header and the second table must
            // leave no trace in the result.
            writeZip(
                path,
                {{u"mimetype"_s, "application/vnd.oasis.opendocument.spreadsheet"},
                 {u"content.xml"_s,
                  "<?xml version=\"1.0\"?><office:document-content "
                  "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                  "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                  "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
                  "<office:spreadsheet><table:table table:name=\"A\"><table:table-row>" +
                      cell + "客户编号</text:p></table:table-cell>" + cell +
                      "姓名</text:p></table:table-cell>" + cell + "隶属营业厅</text:p></table:table-cell>" +
                      cell + "出生日期</text:p></table:table-cell>" + cell +
                      "年龄</text:p></table:table-cell></table:table-row>"
                      "<table:table-row table:number-rows-repeated=\"3\"/>"
                      "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"31\">"
                      "<text:p>31.0</text:p></table:table-cell>" +
                      cell +
                      "张<text:s text:c=\"2\"/>三</text:p><office:annotation><text:p>备注</text:p>"
                      "</office:annotation></table:table-cell>" +
                      cell +
                      "福田营业部</text:p></table:table-cell><table:table-cell office:value-type=\"date\" "
                      "office:date-value=\"1980-05-03\"><text:p>80/5/3</text:p></table:table-cell>"
                      "<table:table-cell office:value-type=\"float\" office:value=\"44\"/>"
                      "</table:table-row><table:table-row table:number-rows-repeated=\"2\">"
                      "<table:table-cell office:value-type=\"float\" office:value=\"32\"/>" +
                      cell + "李四</text:p></table:table-cell>" + cell +
                      "福田营业部</text:p></table:table-cell><table:table-cell office:value-type=\"date\" "
                      "office:date-value=\"1980-05-03T00:00:00\"/><table:table-cell "
                      "office:value-type=\"float\" office:value=\"44\" table:number-columns-repeated=\"2\"/>"
                      "</table:table-row><table:table-row table:number-rows-repeated=\"1048000\"/>"
                      "</table:table><table:table table:name=\"B\"><table:table-row>" +
                      cell +
                      "其他</text:p></table:table-cell></table:table-row></table:table>"
                      "</office:spreadsheet></office:body></office:document-content>"}});
        } else {
            // The bytes are spelled as escapes because the text literals elsewhere in this source
            // are UTF-8. The file gives neither birth date nor age, so the expected client shows
            // '-' for both.
            writeText(
                path,
                QByteArray("\xbf\xcd\xbb\xa7\xb1\xe0\xba\xc5\x2c\xd0\xd5\xc3\xfb\x2c\xc1\xa5\xca\xf4\xd3"
                           "\xaa\xd2\xb5\xcc\xfc\x0a\x39\x2c\xd5\xc5\xc8\xfd\x2c\xb8\xa3\xcc\xef\xd3\xaa\xd2"
                           "\xb5\xb2\xbf\x0a"));
        }
        const imports::Preview p = imports::previewImport(d.path(), path);
        QVERIFY2(p.ok(), qPrintable(p.error));
        if (name.endsWith(u".ods"_s)) {  // 李四's row stands twice, as rows 6 and 7
            QCOMPARE(p.refused.size(), 1);
            QCOMPARE(p.refused.first().row, qint64(7));
            QCOMPARE(p.refused.first().reason, u"客户编号与第 6 行相同"_s);
        }
        QVERIFY2(imports::importClients(d.path(), p).ok(), "import failed");
        QCOMPARE(
            d.column(u"SELECT \"客户编号\" || '/' || \"姓名\" || '/' || (SELECT b.\"隶属营业厅\" FROM "
                     u"\"隶属营业厅\" b "
                     "WHERE b.\"id\" = c.\"隶属营业厅\") || '/' || coalesce(\"出生日期\", '-') || '/' || "
                     "coalesce(CAST(\"年龄\" AS TEXT), '-') FROM \"客户详细资料\" c ORDER BY \"客户编号\""_s),
            clients);
    }

    // Files that are no spreadsheet or are made to exhaust the reader: one clear message and
    // nothing written.
    void hostileFilesAreRefusedWhole_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("a picture named .xlsx") << u"picture.xlsx"_s << u"此文件不是可以导入的表格文件"_s;
        QTest::newRow("a zip that is no workbook") << u"other.xlsx"_s << u"此文件不是可以导入的表格文件"_s;
        QTest::newRow("a text that is no .csv") << u"notes.txt"_s << u"此文件不是可以导入的表格文件"_s;
        QTest::newRow("2,000,000 rows") << u"long.csv"_s << u"表格超过 1048576 行"_s;
        QTest::newRow("a cell of 100,000 characters") << u"wide.csv"_s << u"超过 32767 个字符"_s;
        QTest::newRow("a cell of 100,000 characters in a workbook")
            << u"wide.xlsx"_s << u"超过 32767 个字符"_s;
        // One letter repeated compresses to a small file, and the message expected is the one for
        // a cell that is too long, as for the 100,000 characters above.
        QTest::newRow("a zip bomb: 200 MB of one text") << u"bomb.xlsx"_s << u"超过 32767 个字符"_s;
        QTest::newRow("entities declared") << u"entities.xlsx"_s << u"此文件不是可以导入的表格文件"_s;
        QTest::newRow("a damaged sheet") << u"damaged.xlsx"_s << u"表格文件已损坏"_s;
    }
    void hostileFilesAreRefusedWhole() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        TempDatabase d;
        branchDatabase(d);
        const QString path = d.dir() + u'/' + name;
        // The worksheet and sheetData elements are left open here, so whoever uses this header has
        // to close them after the rows.
        const QByteArray header =
            "<?xml version=\"1.0\"?><worksheet "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        if (name == u"picture.xlsx"_s) {
            writeText(path, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(1000, '\0'));
        } else if (name == u"other.xlsx"_s) {
            writeZip(path, {{u"readme.txt"_s, "hello"}});
        } else if (name == u"notes.txt"_s) {
            writeText(path, "客户编号,姓名\n1,张三\n");
        } else if (name == u"long.csv"_s) {
            QByteArray rows = "客户编号,姓名,隶属营业厅\n";
            rows.reserve(30000000);
            for (int i = 1; i <= 2000000; ++i) {
                rows += QByteArray::number(i) + ",张三,福田营业部\n";
            }
            writeText(path, rows);
        } else if (name == u"wide.csv"_s) {
            writeText(path,
                      "客户编号,姓名,隶属营业厅,备注\n1,张三,福田营业部," + QByteArray(100000, 'x') + "\n");
        } else if (name == u"wide.xlsx"_s) {
            // 长 takes three bytes in UTF-8, so this cell has 300,000 bytes but 100,000 characters;
            // the message tested speaks of characters.
            writeZip(path, workbookParts(header + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                         QString(100000, u'长').toUtf8() +
                                         "</t></is></c></row></sheetData></worksheet>"));
        } else if (name == u"bomb.xlsx"_s) {
            writeZip(path, workbookParts(header + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" +
                                         QByteArray(200 * 1024 * 1024, 'a') +
                                         "</t></is></c></row></sheetData></worksheet>"));
        } else if (name == u"entities.xlsx"_s) {
            // Expanded, the cell would hold 8 times 10 letters, which is 80 characters and far
            // below the cell limit, so the refusal cannot be about length.
            writeZip(path, workbookParts(
                               "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                               "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]><worksheet><sheetData><row><c t=\"inlineStr\">"
                               "<is><t>&b;</t></is></c></row></sheetData></worksheet>"));
        } else if (name == u"damaged.xlsx"_s) {
            // The zip archive is whole; it is the sheet's XML that breaks off inside its first
            // row.
            writeZip(path,
                     workbookParts(header +
                                   "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>客户编号</t></is></c>"));
        }
        const qint64 clients = d.count(u"客户详细资料"_s);
        const imports::Preview p = imports::previewImport(d.path(), path);
        // The expected text is a fragment, so the message may say more around it.
        QVERIFY2(p.error.contains(message), qPrintable(p.error));
        QCOMPARE(d.count(u"客户详细资料"_s), clients);
    }

    // A stop leaves the database as it was, and so does an import that finds a number or a
    // branch of its rows changed by another desk since the check. What the check found is
    // what is added: the file is not read again.
    void aStoppedOrOutdatedImportWritesNothing() {
        TempDatabase d;
        branchDatabase(d);
        const QString csv = d.dir() + u"/many.csv"_s;
        QByteArray rows = "客户编号,姓名,隶属营业厅\n";
        for (int i = 1; i <= 3000; ++i) {
            rows += "A" + QByteArray::number(i) + ",张三,福田营业部\n";
        }
        writeText(csv, rows);
        const imports::Preview p = imports::previewImport(d.path(), csv);
        QCOMPARE(p.rows, qint64(3000));
        // The rows are more than the clients there: the file's indexes are made again after
        // them, and a stop at the last step, once they are, leaves them as they were, too.
        const QStringList indexes = clientIndexes(d);
        // This keeps the comparisons of the indexes below from passing on two empty lists.
        QVERIFY(indexes.size() >= 6);
        // The callback returns true to go on and false to stop. The first stops once 2000 of the
        // 3000 rows are done; the second goes on until the progress has reached its total, which
        // is the last moment to stop.
        const QList<imports::ImportSteps> stops{
            {{}, [](qint64 done, const imports::ReadProgress&) { return done < 2000; }},
            {{}, [](qint64, const imports::ReadProgress& at) { return at.done < at.total; }}};
        for (const imports::ImportSteps& stop : stops) {
            const imports::ImportResult stopped = imports::importClients(d.path(), p, stop);
            QVERIFY(stopped.stopped);
            // The one client is the fixture's: the rows already added at the stop are gone again.
            QCOMPARE(d.count(u"客户详细资料"_s), qint64(1));
            QCOMPARE(clientIndexes(d), indexes);
        }

        // The leading space matters: ' A2999' must be found to clash with A2999 of the file, so
        // the check before writing also ignores spaces around numbers.
        d.exec(
            u"INSERT INTO \"客户详细资料\" (\"客户编号\", \"姓名\", \"隶属营业厅\") VALUES (' A2999', '另一位', 2)"_s);
        const imports::ImportResult taken = imports::importClients(d.path(), p);
        QVERIFY2(taken.outdated && taken.error.contains(u"客户编号在检查之后已被加入"_s),
                 qPrintable(taken.error));
        // Two clients are the fixture's and the one just put in; not even the rows without a clash
        // were kept.
        QCOMPARE(d.count(u"客户详细资料"_s), qint64(2));
        d.exec(u"DELETE FROM \"客户详细资料\" WHERE \"姓名\" = '另一位'"_s);

        // All 3000 rows belong to this branch, so the preview's rows now point to a branch that is
        // gone.
        d.exec(u"DELETE FROM \"隶属营业厅\" WHERE \"id\" = 1"_s);
        const imports::ImportResult gone = imports::importClients(d.path(), p);
        QVERIFY2(gone.outdated && gone.error.contains(u"营业厅在检查之后已被删除"_s), qPrintable(gone.error));
        QCOMPARE(d.count(u"客户详细资料"_s), qint64(1));
        // With the same id and name back, the preview taken at the start is valid again and is
        // used once more below.
        d.exec(
            u"INSERT INTO \"隶属营业厅\" (\"id\", \"隶属营业厅\", \"层次\", \"上层营业厅\") VALUES (1, '福田营业部', 1, '')"_s);

        // With the file gone, an import that succeeds must work from the preview alone.
        QVERIFY(QFile::remove(csv));
        const imports::ImportResult added = imports::importClients(d.path(), p);
        QVERIFY2(added.ok(), qPrintable(added.error + added.detail));
        QCOMPARE(added.added, qint64(3000));
        QCOMPARE(d.count(u"客户详细资料"_s), qint64(3001));
        QCOMPARE(clientIndexes(d), indexes);
        if (!onServer()) {
            // SQLite answers with the single text ok when it finds nothing wrong, and the check
            // compares the table with its indexes, which matters after they were made again.
            QCOMPARE(d.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
        }
        // The number now belongs to the file's client and not to the one another desk had put in
        // for a while.
        QCOMPARE(d.scalar(u"SELECT \"姓名\" FROM \"客户详细资料\" WHERE trim(\"客户编号\") = 'A2999'"_s)
                     .toString(),
                 u"张三"_s);
    }

    // The tool adds nothing while a row is refused, unless told to add the rest; rows without
    // a branch go to the one it names.
    void toolImportsClients() {
        TempDatabase d;
        branchDatabase(d);
        const QString csv = d.dir() + u"/tool.csv"_s;
        // The file starts with a UTF-8 byte order mark, which must not become part of the first
        // column's name, and its lines end in \r\n. Row 3 lacks a name. There is no branch column,
        // so the clients' branch comes from --branch.
        writeText(csv, "\xEF\xBB\xBF客户编号,姓名\r\n200,甲\r\n201,\r\n202,丙\r\n");
        const Run refused = runTool({u"import-clients"_s, csv, d.path(), u"--branch"_s, u"福田营业部"_s});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.output.contains(u"第 3 行 姓名：客户姓名不能为空"_s), qPrintable(refused.output));
        QCOMPARE(d.count(u"客户详细资料"_s), qint64(1));
        // The same file and branch as before; the added option is what lets 200 and 202 in while
        // 201 stays out.
        const Run added = runTool(
            {u"import-clients"_s, csv, d.path(), u"--branch"_s, u"福田营业部"_s, u"--skip-refused"_s});
        QVERIFY2(added.exitCode == 0 && added.output.contains(u"已导入 2 个客户"_s),
                 qPrintable(added.output));
        // 000007 is the fixture's own client of that branch; the other two show that --branch was
        // applied to the rows.
        QCOMPARE(d.column(u"SELECT \"客户编号\" FROM \"客户详细资料\" WHERE \"隶属营业厅\" = 1 ORDER BY 1"_s),
                 (QVariantList{u"000007"_s, u"200"_s, u"202"_s}));
    }
};

// This main function makes an application object without a GUI, so the tests run without a
// display.
QTEST_GUILESS_MAIN(TestClientImport)
#include "tst_clientimport.moc"
