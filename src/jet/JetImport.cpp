/*
 * Copies the tables of a Jet file into a newly made database, which is a local file or lies on a
 * server. importJet opens the old file and chooses the way: a server is written directly, a local
 * database is built under a temporary name and put in place after the commit. importInto holds
 * schema and rows in one transaction, in which Importer copies table after table through the
 * callbacks of JetFile::readTable. The first error is kept in the result and ends the copying.
 * convertInPlace wraps this in renames, so that the new database takes the old one's name.
 */
#include "jet/JetImport.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cerrno>
#include <cstring>

#include "db/Connection.h"
#include "db/CustomerList.h"
#include "db/FileEntry.h"
#include "db/Files.h"
#include "db/Password.h"
#include "db/Pinyin.h"
#include "db/Schema.h"
#include "db/ServerAddress.h"
#include "jet/JetFile.h"

using namespace Qt::StringLiterals;

namespace jet {

namespace {

// The tables the program knows, in the order they are brought over; the lookup tables are
// those 可查询列表清单 names, with these as the program's own.
const QStringList kTables = {u"系统管理员"_s, u"隶属营业厅"_s,     u"客户详细资料"_s,
                             u"公司信息"_s,   u"可查询列表清单"_s, u"Note"_s};
// Looked for even when the old list does not name them; one the old file lacks is reported as
// missing.
const QStringList kLookups = {u"民族"_s,     u"籍贯"_s,     u"政治面貌"_s, u"户口性质"_s, u"行政级别"_s,
                              u"银行名称"_s, u"工资等级"_s, u"结束类别"_s, u"股票信息"_s};

// A file's name as the system writes it; a server's URI as it is.
QString shown(const QString& path) {
    return db::isServerUri(path) ? path : QDir::toNativeSeparators(path);
}

// Booleans are bound as the numbers 1 and 0. Everything else passes unchanged, with an invalid
// QVariant standing for null.
QVariant stored(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool() ? 1 : 0;
    }
    return value;
}

// Does one import, gathering its outcome in result_. It keeps references to the file, the target
// and the progress function, so these must outlive it. The transaction is its caller's: it neither
// commits nor rolls back.
class Importer {
public:
    Importer(JetFile& old, db::Connection& target, const std::function<void(int)>& progress)
        : old_(old), target_(target), progress_(progress) {}

    // The tables come first, since the readings, the numbering and the report all work on the rows
    // brought over. Each later step runs only while there is no error.
    ImportResult run() {
        const QStringList present = old_.tableNames();
        QStringList tables = kTables;
        for (const QString& lookup : lookupsNamed(present)) {
            // The old list may name one of the main tables, which must not be copied twice.
            if (!tables.contains(lookup)) {
                tables.append(lookup);
            }
        }
        for (int i = 0; i < tables.size() && result_.ok(); ++i) {
            const QString& table = tables.at(i);
            if (!present.contains(table)) {
                // A table the old file does not have is noted and is no error.
                result_.missingTables.append(table);
                continue;
            }
            copy(table);
            if (progress_) {
                // The copying takes the first 90 percent; importJet reports 100 when all is done.
                // With 15 tables the third gives 90 * 3 / 15 = 18.
                progress_(int(90 * (i + 1) / tables.size()));
            }
        }
        // The readings of the names, which the old file has no columns for.
        if (result_.ok()) {
            if (db::DbError e = db::pinyin::fillReadings(target_)) {
                result_.error = u"无法写入姓名的拼音：%1"_s.arg(e.description);
            }
        }
        // The lookup tables made here keep their row versions as the program's own do; a
        // server numbers the next branch and notice after the ids brought over.
        if (result_.ok()) {
            db::DbError e = db::schema::keepRowVersions(target_);
            if (!e) {
                e = db::schema::numberAfterRows(target_);
            }
            if (e) {
                result_.error = e.description;
            }
        }
        if (result_.ok()) {
            report();
        }
        return result_;
    }

private:
    // The lookup tables: the program's own and those the old 可查询列表清单 names.
    QStringList lookupsNamed(const QStringList& present) {
        // Takes the first column of each row, trimmed, and skips blanks and names already there. A
        // read error is not looked at here, because copy reads the same table again and reports it
        // before any table known only from this list.
        QStringList names = kLookups;
        if (!present.contains(u"可查询列表清单"_s)) {
            return names;
        }
        old_.readTable(u"可查询列表清单"_s, [&](qint64, const Row& row) {
            const QString name = row.value(0).toString().trimmed();
            if (!name.isEmpty() && !names.contains(name)) {
                names.append(name);
            }
            return true;
        });
        return names;
    }

    // A lookup table the program's schema does not have, made with its columns as text.
    bool makeTable(const QString& table, const QList<Column>& columns) {
        // Runs from copy's begin, before the first row is read. A text column of 50 characters
        // becomes VARCHAR(50) and a memo TEXT; any other kind ends the import, as only these two
        // are mapped.
        QList<std::pair<QString, QString>> defined;
        for (const Column& c : columns) {
            if (c.kind != Column::Kind::Text && c.kind != Column::Kind::Memo) {
                result_.error = u"表 %1 的列 %2 不是文本，新数据库中没有这张表"_s.arg(table, c.name);
                return false;
            }
            defined.append({c.name, c.kind == Column::Kind::Text ? u"VARCHAR(%1)"_s.arg(c.size) : u"TEXT"_s});
        }
        if (db::DbError e = db::schema::createTable(target_, table, defined)) {
            result_.error = u"无法建立表 %1：%2"_s.arg(table, e.description);
            return false;
        }
        return true;
    }

    // Reads one table and inserts its rows as they come, so the table is not held in memory. begin
    // makes the table if needed and prepares the insert, row fills and runs it, and at the end the
    // rows read are compared with those the new table holds.
    void copy(const QString& table) {
        db::ColumnKinds target;
        const bool exists = !db::readColumnKinds(target_, table, &target);
        QSqlQuery insert(target_.database());
        const auto begin = [&](const QList<Column>& columns) {
            // The table must be there before an insert into it is prepared. One made just now has
            // the old columns by construction, so prepare gets no kinds to compare with.
            return (exists || makeTable(table, columns)) &&
                   prepare(table, columns, exists ? &target : nullptr, insert);
        };
        const auto row = [&](qint64 number, const Row& row) {
            for (int c = 0; c < row.size(); ++c) {
                // Bound by position: prepare lists the columns in the order in which readTable
                // fills a row.
                insert.bindValue(c, stored(row.at(c)));
            }
            if (!insert.exec()) {
                result_.error = u"表 %1 第 %2 行无法写入新数据库：%3"_s.arg(table).arg(number).arg(
                    db::errorOf(insert.lastError()).description);
                return false;
            }
            return true;
        };
        const JetFile::Read read = old_.readTable(table, row, begin);
        // A callback that stopped the reading has put its reason in result_ and left read.error
        // empty, so result_ is asked first.
        if (!result_.ok()) {
            return;
        }
        if (!read.error.isEmpty()) {
            result_.error = read.error;
            return;
        }
        // -1 stands for not counted, which can never equal the rows read.
        TableCount count{table, read.rows, -1};
        QSqlQuery counted(target_.database());
        if (db::DbError e =
                db::run(counted, u"SELECT count(*) FROM "_s + db::Connection::quoteIdentifier(table))) {
            result_.error = e.description;
            return;
        }
        count.written = counted.next() ? counted.value(0).toLongLong() : -1;
        result_.tables.append(count);
        // The count covers the whole table, so it agrees only if the table was empty before the
        // copy. 120 rows read and 119 found end the import.
        if (count.written != count.read) {
            result_.error =
                u"表 %1 读出 %2 行，写入 %3 行，两者不符"_s.arg(table).arg(count.read).arg(count.written);
        }
    }

    // The insert of a row of table: every old column, each of which the new table must have.
    bool prepare(const QString& table, const QList<Column>& columns, const db::ColumnKinds* target,
                 QSqlQuery& insert) {
        QStringList names;
        for (const Column& c : columns) {
            // target is null for a table just made. For the others a column missing in the new
            // schema ends the import before any row, so no data is dropped silently.
            if (target && !target->names.contains(c.name)) {
                result_.error = u"表 %1 的列 %2 在新数据库中没有，无法带过去"_s.arg(table, c.name);
                return false;
            }
            // Refused by type before the first row, even when the column holds nothing but nulls,
            // which readTable alone would let pass.
            if (c.kind == Column::Kind::Other) {
                result_.error = u"表 %1 的列 %2 的类型（%3）无法准确转换"_s.arg(table, c.name).arg(c.type);
                return false;
            }
            names.append(c.name);
        }
        // One mark for each column: three columns give "?, ?, ?".
        QStringList marks(names.size(), u"?"_s);
        if (!insert.prepare(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(db::Connection::quoteIdentifier(table),
                                                                     db::Connection::quoteIdentifiers(names),
                                                                     marks.join(u", "_s)))) {
            result_.error = u"无法写入表 %1：%2"_s.arg(table, db::errorOf(insert.lastError()).description);
            return false;
        }
        return true;
    }

    // The first column of each row the query yields; a query that fails gives an empty list.
    QStringList texts(const QString& sql) {
        QSqlQuery q(target_.database());
        QStringList out;
        if (!db::run(q, sql)) {
            while (q.next()) {
                out.append(q.value(0).toString());
            }
        }
        return out;
    }

    // What the Jet file holds inconsistent, kept as it was; and the clear-text passwords.
    void report() {
        // Rows without a branch id are left out here, since the next query lists them with their
        // own words.
        result_.keptAsTheyWere += texts(
            u"SELECT '客户 ' || c.\"客户编号\" || ' 的营业厅 id ' || c.\"隶属营业厅\" || ' 已不存在' "
            "FROM \"客户详细资料\" AS c WHERE c.\"隶属营业厅\" IS NOT NULL AND NOT EXISTS "
            "(SELECT 1 FROM \"隶属营业厅\" AS b WHERE b.\"id\" = c.\"隶属营业厅\") ORDER BY c.\"rid\""_s);
        result_.keptAsTheyWere += texts(
            u"SELECT '客户 ' || \"客户编号\" || ' 没有营业厅' FROM \"客户详细资料\" "
            "WHERE \"隶属营业厅\" IS NULL ORDER BY \"rid\""_s);
        // Names are compared trimmed, so stray spaces do not make a parent look missing. A blank
        // or null parent is not listed, as the condition does not hold for it.
        result_.keptAsTheyWere += texts(
            u"SELECT '营业厅 ' || b.\"隶属营业厅\" || ' 的上层营业厅 ' || b.\"上层营业厅\" || ' 不存在' "
            "FROM \"隶属营业厅\" AS b WHERE trim(b.\"上层营业厅\") <> '' AND NOT EXISTS "
            "(SELECT 1 FROM \"隶属营业厅\" AS p WHERE trim(p.\"隶属营业厅\") = trim(b.\"上层营业厅\")) "
            "ORDER BY b.\"id\""_s);
        // Only the number goes into the result, not the passwords. coalesce turns a null into a
        // text, so that row is judged like the others.
        for (const QString& password : texts(u"SELECT coalesce(\"密码\", '') FROM \"系统管理员\""_s)) {
            if (!db::password::isHashForm(password)) {
                ++result_.clearTextPasswords;
            }
        }
    }

    JetFile& old_;
    db::Connection& target_;
    const std::function<void(int)>& progress_;
    ImportResult result_;
};

// Makes the schema in the new database at path and brings the old file's rows into it, in one
// transaction: on a server a failure leaves nothing there.
ImportResult importInto(JetFile& old, const QString& path, const QString& newName,
                        const std::function<void(int)>& progress) {
    ImportResult result;
    db::Connection target;
    // On a server CreateNew refuses a database that holds the program's tables already.
    db::DbError e = target.open(path, db::Connection::Mode::CreateNew);
    if (!e) {
        e = target.begin();
    }
    if (!e) {
        e = db::schema::create(target);
    }
    if (e) {
        // The error may come from open or begin, before there is a transaction to roll back.
        if (target.inTransaction()) {
            target.rollback();
        }
        // Uses newName because path may be the temporary file's, which would mean nothing to the
        // user.
        result.error = u"无法建立新数据库 %1：%2"_s.arg(newName, e.description);
        return result;
    }
    result = Importer(old, target, progress).run();
    if (!result.ok()) {
        target.rollback();
        return result;
    }
    if (db::DbError c = target.commit()) {
        result.error = u"无法写入新数据库：%1"_s.arg(c.description);
    }
    return result;
}

}  // namespace

// The new path is checked before the old file is opened, and the old file before anything is made,
// so a wrong choice of either leaves no trace. For a server the check for existing tables is left
// to importInto.
ImportResult importJet(const QString& oldPath, const QString& newPath,
                       const std::function<void(int)>& progress) {
    ImportResult result;
    const bool server = db::isServerUri(newPath);
    // exists follows a link and says no when its target is gone, so links are asked about
    // separately.
    if (!server && (QFileInfo::exists(newPath) || QFileInfo(newPath).isSymLink())) {
        result.error = u"文件已存在，不会覆盖：%1"_s.arg(shown(newPath));
        return result;
    }
    JetFile old;
    if (const QString e = old.open(oldPath); !e.isEmpty()) {
        result.error = e + u"："_s + shown(oldPath);
        return result;
    }
    if (server) {
        result = importInto(old, newPath, shown(newPath), progress);
    } else {
        db::removeLeftoversBeside(newPath);
        // Until putInPlace the rows are only under this temporary path, so a failed import leaves
        // no half-filled database at newPath.
        db::PendingFile pending(db::temporaryBeside(newPath));
        // Clears the path, because importInto opens it to create a new database.
        QFile::remove(pending.path());
        result = importInto(old, pending.path(), shown(newPath), progress);
        if (!result.ok()) {
            return result;
        }
        // By now importInto's connection has gone out of scope. NoReplace matters although newPath
        // was checked at the start: a file may have appeared there during the import.
        if (const int error = db::putInPlace(pending.path(), newPath, db::Existing::NoReplace)) {
            result.error = u"无法写入新数据库 %1：%2"_s.arg(shown(newPath), db::systemError(error).text());
        }
    }
    // Reported only once the commit, and for a local database the move to newPath, has succeeded.
    if (result.ok() && progress) {
        progress(100);
    }
    return result;
}

namespace {

// Renames from to to without replacing a file there.
bool moveWithoutReplacing(const QString& from, const QString& to) {
    // A failure returns before the unlink below, so the name from is not removed here.
    if (db::putInPlace(from, to, db::Existing::NoReplace) != 0) {
        return false;
    }
    ::unlink(QFile::encodeName(from).constData());
    return true;
}

}  // namespace

// For a.mdb this tries a.mdb.jet, then a.mdb.jet.2, a.mdb.jet.3 and so on; a link whose target is
// gone counts as taken. The name is free only at the moment of asking, which is why the move that
// follows must not replace.
QString keptName(const QString& path) {
    QString old = path + u".jet"_s;
    for (int n = 2; QFileInfo::exists(old) || QFileInfo(old).isSymLink(); ++n) {
        old = path + u".jet.%1"_s.arg(n);
    }
    return old;
}

// The old file is moved aside first, because importJet refuses a path that exists, and is then
// read under its kept name. keptAs must not be null; it gets the path where the old database lies
// afterwards, but stays untouched when this first rename fails.
ImportResult convertInPlace(const QString& path, QString* keptAs, const std::function<void(int)>& progress) {
    ImportResult result;
    const QString old = keptName(path);
    if (!moveWithoutReplacing(path, old)) {
        result.error = u"无法把旧数据库改名为 %1：%2"_s.arg(shown(old), db::systemError(errno).text());
        return result;
    }
    result = importJet(old, path, progress);
    // The move back is tried only after a failed import. If it fails as well, the message and
    // keptAs both name the place where the old database remains.
    if (!result.ok() && !moveWithoutReplacing(old, path)) {
        result.error += u"\n旧数据库仍在 %1"_s.arg(shown(old));
        *keptAs = old;
        return result;
    }
    *keptAs = result.ok() ? old : path;
    return result;
}

}  // namespace jet
