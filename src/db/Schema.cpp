#include "db/Schema.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

#include "db/Connection.h"
#include "db/Pinyin.h"

namespace db::schema {

QString definition() {
    QFile file(QStringLiteral(":/db/schema.sql"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

DbError create(Connection& connection) {
    const QString sql = definition();
    if (sql.isEmpty()) {
        return {kSqliteError, QStringLiteral("找不到数据库结构定义")};
    }
    if (DbError e = connection.begin()) {
        return e;
    }
    if (DbError e = connection.execScript(sql)) {
        connection.rollback();
        return e;
    }
    if (DbError e = keepRowVersions(connection)) {
        connection.rollback();
        return e;
    }
    return connection.commit();
}

const QList<RequiredObject>& requiredObjects() {
    static const QList<RequiredObject> objects = [] {
        const auto list = [](std::initializer_list<const char16_t*> names) {
            QStringList out;
            for (const char16_t* n : names) {
                out.append(QString::fromUtf16(n));
            }
            return out;
        };
        const QStringList customer =
            list({u"客户编号",     u"姓名",         u"隶属营业厅", u"性别",       u"民族",     u"籍贯",
                  u"政治面貌",     u"户口性质",     u"行政级别",   u"银行名称",   u"工资等级", u"结束类别",
                  u"股票信息",     u"身份证号",     u"户口",       u"邮编",       u"地址",     u"联系电话",
                  u"电子邮件",     u"合同号",       u"职务",       u"配偶姓名",   u"配偶单位", u"社保证号",
                  u"暂住证号",     u"就业证号",     u"医保证号",   u"养老保险号", u"银行帐号", u"特长",
                  u"个人简历",     u"备注",         u"职责",       u"出生日期",   u"开户日期", u"结束日期",
                  u"合同签订日期", u"合同终止日期", u"何时工作",   u"年龄",       u"配偶年龄", u"照片路径",
                  u"工龄",         u"本单位工龄"});
        // The view's first three columns are fixed; the rest follow in any order.
        QStringList view = list({u"客户编号", u"隶属营业厅", u"姓名"});
        for (const QString& c : customer) {
            if (!view.contains(c)) {
                view.append(c);
            }
        }
        const QStringList readings = pinyin::readingColumns();
        QList<RequiredObject> out = {
            {QStringLiteral("系统管理员"), false, list({u"用户名", u"密码", u"权限"})},
            {QStringLiteral("隶属营业厅"), false,
             list({u"id", u"隶属营业厅", u"上层营业厅", u"营业厅职责", u"层次"})},
            {QStringLiteral("客户详细资料"), false, customer + readings},
            {QStringLiteral("v客户详细资料"), true, view},
            {QStringLiteral("v客户列表"), true, QStringList{QStringLiteral("rid")} + view + readings},
            {QStringLiteral("公司信息"), false,
             list({u"公司名称", u"法人代表", u"电话", u"传真", u"邮编", u"地址", u"网址", u"商标"})},
            {QStringLiteral("可查询列表清单"), false, list({u"TableName"})},
            {QStringLiteral("Note"), false, list({u"ID", u"Note", u"isDay"})},
        };
        for (const char16_t* lookup : {u"民族", u"籍贯", u"政治面貌", u"户口性质", u"行政级别", u"银行名称",
                                       u"工资等级", u"结束类别", u"股票信息"}) {
            const QString name = QString::fromUtf16(lookup);
            out.append({name, false, {name}});
        }
        // Each table's key, where it has none among its data, and its row version.
        for (RequiredObject& object : out) {
            if (!object.isView) {
                if (!object.columns.contains(QStringLiteral("id"), Qt::CaseInsensitive)) {
                    object.columns.append(QStringLiteral("rid"));
                }
                object.columns.append(QStringLiteral("rowversion"));
            }
        }
        return out;
    }();
    return objects;
}

namespace {

QStringList columnsOf(Connection& connection, const QString& table) {
    QSqlQuery columns(connection.database());
    columns.setForwardOnly(true);
    columns.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    columns.addBindValue(table);
    QStringList present;
    if (columns.exec()) {
        while (columns.next()) {
            present.append(columns.value(0).toString());
        }
    }
    return present;
}

// missing(), leaving out the views (withViews false) and the columns named "table.column"
// in added.
QStringList missingObjects(Connection& connection, bool withViews, const QSet<QString>& added) {
    QStringList out;
    QSqlQuery objects(connection.database());
    objects.setForwardOnly(true);
    QHash<QString, QString> types;  // name -> "table" or "view"
    if (!objects.exec(
            QStringLiteral("SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view')"))) {
        return {QStringLiteral("无法读取数据库结构：") + errorOf(objects.lastError()).text()};
    }
    while (objects.next()) {
        types.insert(objects.value(0).toString(), objects.value(1).toString());
    }
    for (const RequiredObject& object : requiredObjects()) {
        if (object.isView && !withViews) {
            continue;
        }
        const QString kind = object.isView ? QStringLiteral("view") : QStringLiteral("table");
        if (types.value(object.name) != kind) {
            out.append((object.isView ? QStringLiteral("缺少视图：") : QStringLiteral("缺少表：")) +
                       object.name);
            continue;
        }
        const QStringList present = columnsOf(connection, object.name);
        for (const QString& column : object.columns) {
            if (!present.contains(column) && !added.contains(object.name + u'.' + column)) {
                out.append(QStringLiteral("缺少列：") + object.name + u'.' + column);
            }
        }
        if (object.isView && present.mid(0, 3) != object.columns.mid(0, 3)) {
            out.append(QStringLiteral("视图的前三列应为：") +
                       object.columns.mid(0, 3).join(QStringLiteral("、")) + QStringLiteral(" (") +
                       object.name + u')');
        }
    }
    return out;
}

const QString kClients = QStringLiteral("客户详细资料");

struct AddedColumn {
    QString name;
    QString type;
};

// One step of the upgrade path: what makes a file of version from one of version to.
struct UpgradeStep {
    int from;
    int to;
    QList<AddedColumn> addedClientColumns;  // columns of 客户详细资料, added where absent
    bool addsKeys = false;                  // then every written table's key and row version
    bool fillsReadings = false;             // then the names' readings are written
    QString sql;                            // then this
    bool remakesViews = false;  // then the client views anew and every missing index, from the definition
    bool remakesNote = false;   // the table Note with the definition's default day
    bool takesNulls = false;    // the columns of nullable() lose their NOT NULL
};

QList<AddedColumn> typed(const QStringList& columns, const QString& type) {
    QList<AddedColumn> out;
    for (const QString& column : columns) {
        out.append({column, type});
    }
    return out;
}

// Columns that files converted from Jet databases hold nulls in, by table.
const QList<std::pair<QString, QStringList>>& nullable() {
    static const QList<std::pair<QString, QStringList>> columns = {
        {QStringLiteral("客户详细资料"),
         {QStringLiteral("隶属营业厅"), QStringLiteral("照片路径"), QStringLiteral("结束类别"),
          QStringLiteral("股票信息")}},
        {QStringLiteral("公司信息"),
         {QStringLiteral("公司名称"), QStringLiteral("法人代表"), QStringLiteral("电话"),
          QStringLiteral("传真"), QStringLiteral("邮编"), QStringLiteral("地址"), QStringLiteral("网址"),
          QStringLiteral("商标")}},
        {QStringLiteral("Note"), {QStringLiteral("isDay")}},
    };
    return columns;
}

const QList<UpgradeStep>& upgradeSteps() {
    static const QList<UpgradeStep> steps = {
        // A file of the program's tables and the client view alone, as kept before files had
        // versions: it lacks the work-years columns, the list's own view and the indexes. It
        // goes straight to the current version, so the columns the current views name and it
        // may lack are added here.
        {0,
         kUserVersion,
         typed({QStringLiteral("工龄"), QStringLiteral("本单位工龄")}, QStringLiteral("INTEGER")) +
             typed(pinyin::readingColumns(), QStringLiteral("TEXT")),
         true,
         true,
         {},
         true,
         true,
         true},
        // 2: clients of one name sort by number; numbers compare without full-width blanks.
        {1, 2, {}, false, false, QString::fromUtf16(uR"(
DROP INDEX "客户详细资料_姓名";
CREATE INDEX "客户详细资料_姓名" ON "客户详细资料" ("姓名", "客户编号");
DROP INDEX "客户详细资料_编号";
CREATE INDEX "客户详细资料_编号" ON "客户详细资料" (trim("客户编号", ' 　'));
)")},
        // 3: a branch's clients are listed from the branch index alone.
        {2, 3, {}, false, false, QString::fromUtf16(uR"(
DROP INDEX "客户详细资料_隶属营业厅";
CREATE INDEX "客户详细资料_隶属营业厅" ON "客户详细资料" ("隶属营业厅", "客户编号", "姓名", "职务");
)")},
        // 4: a new notice is dated by the database with its day alone.
        {3, 4, {}, false, false, {}, false, true},
        // 5: the nulls of files converted from Jet databases are kept (Note's isDay too).
        {4, 5, {}, false, false, {}, false, false, true},
        // 6: the names' readings, written for every client, in the list's view and indexes;
        // the number index takes the reading of 姓名 too.
        {5, 6, typed(pinyin::readingColumns(), QStringLiteral("TEXT")), false, true,
         QStringLiteral("DROP INDEX IF EXISTS \"客户详细资料_客户编号\";\n"), true},
        // 7: every table the windows write has a key and a row version; no two clients share a
        // number.
        {6, 7, {}, true, false, {}, true},
    };
    return steps;
}

QList<UpgradeStep> stepsFrom(int version) {
    const QList<UpgradeStep>& steps = upgradeSteps();
    QList<UpgradeStep> path;
    while (version < kUserVersion) {
        const auto step = std::find_if(steps.cbegin(), steps.cend(),
                                       [version](const UpgradeStep& s) { return s.from == version; });
        if (step == steps.cend()) {
            return {};
        }
        path.append(*step);
        version = step->to;
    }
    return path;
}

// The definition's views, dropped first, and its indexes where a file lacks them.
QString viewsAndIndexes() {
    QString sql =
        QStringLiteral("DROP VIEW IF EXISTS \"v客户详细资料\";\nDROP VIEW IF EXISTS \"v客户列表\";\n");
    static const QRegularExpression end(QStringLiteral(";[ \t]*(\n|$)"));
    static const QRegularExpression comment(QStringLiteral("^\\s*--[^\n]*\n?"),
                                            QRegularExpression::MultilineOption);
    for (QString statement : definition().split(end, Qt::SkipEmptyParts)) {
        statement = statement.remove(comment).trimmed();
        if (statement.startsWith(QStringLiteral("CREATE VIEW "))) {
            sql += statement + QStringLiteral(";\n");
        } else if (statement.startsWith(QStringLiteral("CREATE INDEX ")) ||
                   statement.startsWith(QStringLiteral("CREATE UNIQUE INDEX "))) {
            sql += statement.replace(QStringLiteral("INDEX "), QStringLiteral("INDEX IF NOT EXISTS ")) +
                   QStringLiteral(";\n");
        }
    }
    return sql;
}

const QString kKey = QStringLiteral("rid");
const QString kVersion = QStringLiteral("rowversion");

// How a table is made anew.
struct Remake {
    bool noteDefault = false;  // isDay takes the definition's default day
    bool withKey = false;      // a table without a key of its own gets "rid", numbered as its rows were
    bool withVersion = false;  // and "rowversion", 1 for every row
};

// SQLite can neither change a column's default nor add a key in place: the table is made anew
// with the columns it has and what how adds, the rows copied with their ids, and the new table
// put in the old one's place with its indexes and triggers. An auto-increment number goes on
// from where it was. The rows go in before the indexes are made, which is the fast way round.
DbError remakeTable(Connection& connection, const QString& name, const Remake& how) {
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    if (DbError e = run(q, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"),
                        {name})) {
        return e;
    }
    const bool autoIncrement =
        q.next() && q.value(0).toString().contains(QStringLiteral("AUTOINCREMENT"), Qt::CaseInsensitive);
    if (DbError e =
            run(q,
                QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) "
                               "ORDER BY cid"),
                {name})) {
        return e;
    }
    QStringList columns;
    QStringList copied;
    QStringList keys;
    bool integerKey = false;
    bool hasVersion = false;
    while (q.next()) {
        const QString column = q.value(0).toString();
        const QString type = q.value(1).toString();
        QString definition = Connection::quoteIdentifier(column);
        if (!type.isEmpty()) {
            definition += u' ' + type;
        }
        if (q.value(4).toInt() > 0) {
            keys.append(Connection::quoteIdentifier(column));
            integerKey = type.compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) == 0;
            if (keys.size() == 1) {
                definition += autoIncrement ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT")
                                            : QStringLiteral(" PRIMARY KEY");
            }
        }
        if (q.value(2).toInt() != 0) {
            definition += QStringLiteral(" NOT NULL");
        }
        if (how.noteDefault && column.compare(QStringLiteral("isDay"), Qt::CaseInsensitive) == 0) {
            definition += QStringLiteral(" DEFAULT (date('now', 'localtime'))");
        } else if (!q.value(3).isNull()) {
            definition += QStringLiteral(" DEFAULT (") + q.value(3).toString() + u')';
        }
        hasVersion = hasVersion || column == kVersion;
        columns.append(definition);
        copied.append(Connection::quoteIdentifier(column));
    }
    const bool addsKey = how.withKey && !(keys.size() == 1 && integerKey);
    if (keys.size() > 1 || (addsKey && !keys.isEmpty())) {
        // A key of several columns is the table's constraint, not the first column's; beside
        // the added key, a key of the data stays unique.
        columns.replaceInStrings(QStringLiteral(" PRIMARY KEY AUTOINCREMENT"), QString());
        columns.replaceInStrings(QStringLiteral(" PRIMARY KEY"), QString());
        columns.append((addsKey ? QStringLiteral("UNIQUE (%1)") : QStringLiteral("PRIMARY KEY (%1)"))
                           .arg(keys.join(QStringLiteral(", "))));
    }
    QStringList into = copied;
    if (addsKey) {
        columns.append(Connection::quoteIdentifier(kKey) + QStringLiteral(" INTEGER PRIMARY KEY"));
        into.append(Connection::quoteIdentifier(kKey));
        copied.append(QStringLiteral("rowid"));
    }
    if (how.withVersion && !hasVersion) {
        columns.append(Connection::quoteIdentifier(kVersion) + QStringLiteral(" INTEGER NOT NULL DEFAULT 1"));
    }
    QStringList dependants;  // indexes and triggers, which go with the old table
    if (DbError e = run(q,
                        QStringLiteral("SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') "
                                       "AND tbl_name = ? AND sql IS NOT NULL ORDER BY type, name"),
                        {name})) {
        return e;
    }
    while (q.next()) {
        dependants.append(q.value(0).toString());
    }
    QVariant sequence;
    if (autoIncrement) {
        if (DbError e = run(q, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {name})) {
            return e;
        }
        if (q.next()) {
            sequence = q.value(0);
        }
    }
    q.finish();
    const QString table = Connection::quoteIdentifier(name);
    const QString fresh = Connection::quoteIdentifier(name + QStringLiteral("_new"));
    QString sql =
        QStringLiteral(
            "CREATE TABLE %1 (\n    %2\n);\nINSERT INTO %1 (%4) SELECT %5 FROM %3;\nDROP TABLE %3;\n"
            "ALTER TABLE %1 RENAME TO %3;\n")
            .arg(fresh, columns.join(QStringLiteral(",\n    ")), table, into.join(QStringLiteral(", ")),
                 copied.join(QStringLiteral(", ")));
    for (const QString& statement : dependants) {
        sql += statement + QStringLiteral(";\n");
    }
    if (DbError e = connection.execScript(sql)) {
        return e;
    }
    if (sequence.isValid()) {
        return connection.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"),
                               {sequence, name});
    }
    return {};
}

QStringList tableNames(Connection& connection) {
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    QStringList names;
    if (q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        while (q.next()) {
            names.append(q.value(0).toString());
        }
    }
    return names;
}

// The tables the windows write: the program's own and the lookup tables 可查询列表清单 names.
QStringList writtenTables(Connection& connection) {
    QStringList out;
    for (const RequiredObject& object : requiredObjects()) {
        if (!object.isView) {
            out.append(object.name);
        }
    }
    const QStringList present = tableNames(connection);
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT \"TableName\" FROM \"可查询列表清单\""))) {
        while (q.next()) {
            const QString listed = q.value(0).toString().trimmed();
            if (present.contains(listed) && !out.contains(listed)) {
                out.append(listed);
            }
        }
    }
    return out;
}

// Every table the windows write gets its key and row version.
DbError addKeysAndVersions(Connection& connection) {
    // The client views name the client table; they are made anew afterwards.
    if (DbError e = connection.execScript(
            QStringLiteral("DROP VIEW IF EXISTS \"v客户详细资料\";\nDROP VIEW IF EXISTS \"v客户列表\";\n"))) {
        return e;
    }
    for (const QString& table : writtenTables(connection)) {
        const QStringList present = columnsOf(connection, table);
        const bool ownKey = table == QStringLiteral("隶属营业厅") || table == QStringLiteral("Note");
        if (ownKey) {
            if (!present.contains(kVersion)) {
                if (DbError e = connection.exec(
                        QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 INTEGER NOT NULL DEFAULT 1")
                            .arg(Connection::quoteIdentifier(table),
                                 Connection::quoteIdentifier(kVersion)))) {
                    return e;
                }
            }
        } else if (!present.contains(kKey) || !present.contains(kVersion)) {
            if (DbError e = remakeTable(connection, table, {false, true, true})) {
                return e;
            }
        }
    }
    // The number index becomes unique: it is made anew from the definition. A file whose
    // clients share a number keeps an index that is not.
    return connection.exec(QStringLiteral("DROP INDEX IF EXISTS \"客户详细资料_编号\""));
}

// Drops the NOT NULL of columns in table's definition. Only the definition changes, not a
// stored row, so it is edited in place rather than by copying the table (a million clients
// would take a while): the engine's documented way for a change that leaves the rows as
// they are, with the schema's version raised so that every connection reads it anew.
DbError dropNotNull(Connection& connection, const QString& table, const QStringList& columns) {
    QSqlQuery q(connection.database());
    if (DbError e = run(q, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"),
                        {table})) {
        return e;
    }
    const QString before = q.next() ? q.value(0).toString() : QString();
    q.finish();
    QString after = before;
    for (const QString& column : columns) {
        const QRegularExpression notNull(
            QStringLiteral("(%1\\s+[A-Za-z]+(?:\\s*\\([^)]*\\))?)\\s+NOT\\s+NULL")
                .arg(QRegularExpression::escape(Connection::quoteIdentifier(column))),
            QRegularExpression::CaseInsensitiveOption);
        after.replace(notNull, QStringLiteral("\\1"));
    }
    if (after == before) {
        return {};
    }
    if (DbError e = run(q, QStringLiteral("PRAGMA schema_version"))) {
        return e;
    }
    const qint64 version = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    if (DbError e = connection.exec(QStringLiteral("PRAGMA writable_schema = ON"))) {
        return e;
    }
    DbError e = connection.exec(
        QStringLiteral("UPDATE sqlite_master SET sql = ? WHERE type = 'table' AND name = ?"), {after, table});
    if (!e) {
        e = connection.exec(QStringLiteral("PRAGMA schema_version = %1").arg(version + 1));
    }
    const DbError off = connection.exec(QStringLiteral("PRAGMA writable_schema = OFF"));
    return e ? e : off;
}

// The statements of a script in the definition's form, one each: every statement ends with
// ';' at the end of a line.
QStringList statementsOf(const QString& sql) {
    static const QRegularExpression end(QStringLiteral(";[ \t]*(\n|$)"));
    QStringList out;
    for (const QString& statement : sql.split(end, Qt::SkipEmptyParts)) {
        if (!statement.trimmed().isEmpty()) {
            out.append(statement.trimmed() + u';');
        }
    }
    return out;
}

// What takes the time of an upgrade: building an index over every row.
bool buildsIndex(const QString& statement) {
    static const QRegularExpression index(QStringLiteral("^\\s*CREATE\\s+(UNIQUE\\s+)?INDEX\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return index.match(statement).hasMatch();
}

const QString kUniqueNumberIndex = QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS \"客户详细资料_编号\"");

// Writing the readings of every client takes about as long as building a few indexes.
constexpr int kFillShare = 4;

// Runs a script statement by statement, telling the progress after each index it builds
// and as the readings are written.
class UpgradeRun {
public:
    UpgradeRun(Connection& connection, const std::function<void(int)>& progress, int units)
        : connection_(connection), progress_(progress), units_(std::max(1, units)) {}

    DbError run(const QString& sql) {
        for (const QString& statement : statementsOf(sql)) {
            DbError e = connection_.execScript(statement);
            // A file whose clients share a number, from before numbers were kept unique, keeps
            // a number index that is not: the editor still refuses a number that is taken.
            if ((e.code & 0xFF) == kSqliteConstraint && statement.startsWith(kUniqueNumberIndex)) {
                e = connection_.execScript(QString(statement).replace(QStringLiteral("CREATE UNIQUE INDEX "),
                                                                      QStringLiteral("CREATE INDEX ")));
            }
            if (e) {
                return e;
            }
            if (buildsIndex(statement)) {
                advance(1);
            }
        }
        return {};
    }

    DbError addKeys() {
        const DbError e = addKeysAndVersions(connection_);
        advance(kFillShare);
        return e;
    }

    DbError fillReadings() {
        const double before = done_;
        const DbError e =
            pinyin::fillReadings(connection_, [&](double share) { tell(before + share * kFillShare); });
        done_ = before + kFillShare;
        return e;
    }

private:
    void advance(double units) {
        done_ += units;
        tell(done_);
    }
    void tell(double done) const {
        if (progress_) {
            progress_(std::min(100, int(done * 100 / units_)));
        }
    }

    Connection& connection_;
    const std::function<void(int)>& progress_;
    int units_;
    double done_ = 0;
};

}  // namespace

QString keyColumns() {
    return Connection::quoteIdentifier(kKey) + QStringLiteral(" INTEGER PRIMARY KEY, ") +
           Connection::quoteIdentifier(kVersion) + QStringLiteral(" INTEGER NOT NULL DEFAULT 1");
}

DbError keepRowVersions(Connection& connection) {
    for (const QString& table : tableNames(connection)) {
        if (!columnsOf(connection, table).contains(kVersion)) {
            continue;
        }
        // The program's own writes raise the version themselves; the trigger does nothing then.
        const QString quoted = Connection::quoteIdentifier(table);
        const QString version = Connection::quoteIdentifier(kVersion);
        if (DbError e = connection.exec(
                QStringLiteral(
                    "CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE ON %2 FOR EACH ROW WHEN NEW.%3 IS OLD.%3 "
                    "BEGIN UPDATE %2 SET %3 = OLD.%3 + 1 WHERE rowid = NEW.rowid; END")
                    .arg(Connection::quoteIdentifier(table + u'_' + kVersion), quoted, version))) {
            return e;
        }
    }
    return {};
}

QStringList missing(Connection& connection) {
    return missingObjects(connection, true, {});
}

DbError setIndexesAside(Connection& connection, const QString& table, const QStringList& columns,
                        QStringList* statements) {
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    if (DbError e =
            run(q,
                QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                               "AND sql IS NOT NULL ORDER BY name"),
                {table})) {
        return e;
    }
    QList<std::pair<QString, QString>> indexes;
    while (q.next()) {
        indexes.append({q.value(0).toString(), q.value(1).toString()});
    }
    q.finish();
    for (const auto& [name, sql] : std::as_const(indexes)) {
        if (!columns.isEmpty()) {
            if (DbError e = run(q, QStringLiteral("SELECT name FROM pragma_index_info(?)"), {name})) {
                return e;
            }
            bool holds = false;
            while (q.next()) {
                holds = holds || columns.contains(q.value(0).toString());
            }
            q.finish();
            if (!holds) {
                continue;
            }
        }
        if (DbError e = connection.exec(QStringLiteral("DROP INDEX ") + Connection::quoteIdentifier(name))) {
            return e;
        }
        statements->append(sql);
    }
    return {};
}

int versionOf(const QString& path) {
    Connection connection;
    connection.setBusyTimeout(0);
    if (connection.open(path, Connection::Mode::ReadOnly)) {
        return -1;
    }
    QSqlQuery q(connection.database());
    return q.exec(QStringLiteral("PRAGMA user_version")) && q.next() ? q.value(0).toInt() : -1;
}

QStringList missingForUpgrade(Connection& connection, int version) {
    const QList<UpgradeStep> path = stepsFrom(version);
    if (path.isEmpty()) {
        return {QStringLiteral("无法从版本 %1 升级").arg(version)};
    }
    bool withViews = true;
    QSet<QString> added;
    for (const UpgradeStep& step : path) {
        withViews = withViews && !step.remakesViews;
        for (const AddedColumn& column : step.addedClientColumns) {
            added.insert(kClients + u'.' + column.name);
        }
        if (step.addsKeys) {
            for (const RequiredObject& object : requiredObjects()) {
                added.insert(object.name + u'.' + kKey);
                added.insert(object.name + u'.' + kVersion);
            }
        }
    }
    return missingObjects(connection, withViews, added);
}

DbError upgrade(Connection& connection, int version, const std::function<void(int)>& progress) {
    const QList<UpgradeStep> path = stepsFrom(version);
    if (path.isEmpty()) {
        return {kSqliteError, QStringLiteral("无法从版本 %1 升级").arg(version)};
    }
    int units = 0;
    for (const UpgradeStep& step : path) {
        const QStringList statements =
            statementsOf((step.remakesViews ? viewsAndIndexes() : QString()) + u'\n' + step.sql);
        units += int(std::count_if(statements.cbegin(), statements.cend(), buildsIndex)) +
                 (step.fillsReadings ? kFillShare : 0) + (step.addsKeys ? kFillShare : 0);
    }
    UpgradeRun script(connection, progress, units);
    for (const UpgradeStep& step : path) {
        const QStringList present = columnsOf(connection, kClients);
        for (const AddedColumn& column : step.addedClientColumns) {
            if (present.contains(column.name)) {
                continue;
            }
            if (DbError e =
                    connection.execScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                              .arg(Connection::quoteIdentifier(kClients),
                                                   Connection::quoteIdentifier(column.name), column.type))) {
                return e;
            }
        }
        // Before the indexes that hold the readings are made: written into them one by one,
        // a million readings would take several times as long.
        if (step.fillsReadings) {
            if (DbError e = script.fillReadings()) {
                return e;
            }
        }
        // After the readings: a row they are written into is not one another user changed.
        if (step.addsKeys) {
            if (DbError e = script.addKeys()) {
                return e;
            }
        }
        if (!step.sql.isEmpty()) {
            if (DbError e = script.run(step.sql)) {
                return e;
            }
        }
        if (step.remakesViews) {
            if (DbError e = script.run(viewsAndIndexes())) {
                return e;
            }
        }
        if (step.remakesNote) {
            if (DbError e = remakeTable(connection, QStringLiteral("Note"), {true, false, false})) {
                return e;
            }
        }
        if (step.takesNulls) {
            for (const auto& [table, columns] : nullable()) {
                if (DbError e = dropNotNull(connection, table, columns)) {
                    return e;
                }
            }
        }
    }
    DbError e = keepRowVersions(connection);
    if (!e) {
        e = connection.execScript(QStringLiteral("PRAGMA application_id = %1; PRAGMA user_version = %2")
                                      .arg(kApplicationId)
                                      .arg(kUserVersion));
    }
    if (!e && progress) {
        progress(100);
    }
    return e;
}

}  // namespace db::schema
