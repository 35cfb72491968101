#include "import/ClientImport.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <memory>

#include "customers/CustomerFields.h"
#include "customers/CustomerForm.h"
#include "customers/IdNumber.h"
#include "db/Connection.h"
#include "db/Dates.h"
#include "db/Pinyin.h"
#include "db/Recordset.h"
#include "db/Text.h"

using namespace Qt::StringLiterals;

namespace imports {

namespace {

using customers::Field;
using customers::Kind;

const QString kClients = u"客户详细资料"_s;
const QString kNumber = u"客户编号"_s;
const QString kName = u"姓名"_s;
const QString kBranch = u"隶属营业厅"_s;
const QString kIdNumber = u"身份证号"_s;

// Numbers looked up in the database at a time.
constexpr int kLookupBatch = 500;
constexpr int kReportEvery = 256;

// A spreadsheet's number as a person reads it: a whole number without a decimal point or
// exponent (a telephone number, a client number held as a number), else its shortest form.
QString numberText(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        return QString::number(qint64(value));
    }
    return QString::number(value, 'g', 15);
}

// The text a cell stands for, as a user would have typed it: a date cell as the day (and its
// time when it has one), other cells as the file holds them.
QString typedText(const Cell& cell) {
    switch (cell.type) {
        case Cell::Type::Empty:
            return {};
        case Cell::Type::Number:
            return numberText(cell.number);
        case Cell::Type::Date:
            return db::storedDateTime(cell.at);
        case Cell::Type::Text:
        case Cell::Type::Boolean:
            return cell.text;
    }
    return {};
}

// One column of the file that is imported.
struct Target {
    int sheetColumn;
    const Field* field;
    int size;  // characters; -1 unlimited
    // What the column is to the checks, found once from its name rather than for every cell.
    enum class Role { Other, Number, Name, IdNumber } role = Role::Other;
    int nameIndex = -1;  // among the columns with readings (pinyin::nameColumns), or -1
};

class Rows {
public:
    Rows(db::Connection& connection, const ImportSteps& steps) : connection_(connection), steps_(steps) {}

    db::DbError load() {
        QList<db::Connection::Column> columns;
        if (db::DbError e = connection_.describe(kClients, &columns)) {
            return e;
        }
        for (const db::Connection::Column& c : std::as_const(columns)) {
            sizes_.insert(c.name, db::definedSizeOf(c.type));
        }
        QSqlQuery q(connection_.database());
        q.setForwardOnly(true);
        if (db::DbError e = db::run(q, u"SELECT \"id\", \"隶属营业厅\" FROM \"隶属营业厅\""_s)) {
            return e;
        }
        while (q.next()) {
            branches_[db::trimBlanks(q.value(1).toString())].append(q.value(0).toLongLong());
        }
        return {};
    }

    // The first row: which column holds what. False with preview's error set when the file
    // cannot be imported.
    bool header(const QList<Cell>& cells, Preview* preview) {
        QHash<QString, int> seen;
        for (int i = 0; i < cells.size(); ++i) {
            const QString name = db::trimBlanks(typedText(cells.at(i)));
            if (name.isEmpty()) {
                continue;
            }
            if (seen.contains(name)) {
                preview->error = u"表格第一行的列名“%1”出现了两次，无法判断用哪一列。"_s.arg(name);
                return false;
            }
            seen.insert(name, i);
            const Field* field = customers::fieldOf(name);
            if (!field || !sizes_.contains(name)) {
                preview->unknownColumns.append(name);
                continue;
            }
            Target t{i, field, sizes_.value(name)};
            t.role = name == kNumber     ? Target::Role::Number
                     : name == kName     ? Target::Role::Name
                     : name == kIdNumber ? Target::Role::IdNumber
                                         : Target::Role::Other;
            t.nameIndex = int(db::pinyin::nameColumns().indexOf(name));
            targets_.append(t);
            preview->columns.append(name);
        }
        QStringList missing;
        for (const QString& required : {kNumber, kName}) {
            if (!seen.contains(required)) {
                missing.append(required);
            }
        }
        if (!missing.isEmpty()) {
            preview->error = u"表格第一行应为列名，其中必须有%1。"_s.arg(missing.join(u"、"_s));
            return false;
        }
        return true;
    }

    // One row as it is written: a value for each column of insertColumns(). False, with
    // refusals said, when it cannot be added.
    bool convert(qint64 row, const QList<Cell>& cells, QVariantList* values, QString* number,
                 QList<Refusal>* refusals, QList<Refusal>* warnings) const {
        values->clear();
        bool good = true;
        auto refuse = [&](const QString& column, const QString& reason) {
            refusals->append({row, column, reason});
            good = false;
        };
        QString branchText;
        QStringList names(db::pinyin::nameColumns().size());
        for (const Target& t : targets_) {
            const QString typed = typedText(cells.value(t.sheetColumn));
            const QString trimmed = db::trimBlanks(typed);
            const QString& column = t.field->column;
            QVariant value;
            switch (t.field->kind) {
                case Kind::Branch:
                    branchText = trimmed;
                    continue;  // written first, below
                case Kind::Text:
                case Kind::MultiLine:
                case Kind::FixedDrop:
                case Kind::Drop:
                    if (t.role == Target::Role::Number) {
                        *number = trimmed;
                        if (trimmed.isEmpty()) {
                            refuse(column, u"客户编号不能为空"_s);
                        } else if (t.size >= 0 && db::characterCount(trimmed) > t.size) {
                            refuse(column, u"客户编号不能超过%1个字符"_s.arg(t.size));
                        }
                        // Its blanks go rather than a part of the number.
                        value = db::cutToSize(typed, t.size) == typed ? typed : trimmed;
                    } else {
                        if (t.role == Target::Role::Name && trimmed.isEmpty()) {
                            refuse(column, u"客户姓名不能为空"_s);
                        }
                        if (t.role == Target::Role::IdNumber && !trimmed.isEmpty()) {
                            const customers::IdNumberCheck id = customers::checkIdNumber(trimmed, today_);
                            if (!id.problem.isEmpty()) {
                                warnings->append({row, column, id.problem + u"（照原样导入）"_s});
                            }
                        }
                        value = trimmed.isEmpty() ? QVariant() : QVariant(db::cutToSize(typed, t.size));
                    }
                    break;
                case Kind::ExactDrop:
                case Kind::Photo:
                    // Written exactly as it stands; a server's column cannot hold more than its size.
                    if (connection_.isServer() && t.size >= 0 && db::characterCount(typed) > t.size) {
                        refuse(column, u"%1不能超过%2个字符"_s.arg(column).arg(t.size));
                    }
                    value = typed.isNull() ? u""_s : typed;  // an empty text, never null
                    break;
                case Kind::Date:
                    if (!trimmed.isEmpty()) {
                        value = db::storedDateText(trimmed);
                        if (value.toString().isEmpty()) {
                            value = QVariant();
                            refuse(column, u"%1不是有效的日期：%2"_s.arg(column, trimmed));
                        }
                    }
                    break;
                case Kind::Number:
                    if (!trimmed.isEmpty()) {
                        if (customers::CustomerForm::isNumberText(trimmed)) {
                            value = trimmed.toInt();
                        } else {
                            refuse(column, u"%1应为不超过三位的整数：%2"_s.arg(column, trimmed));
                        }
                    }
                    break;
            }
            if (t.nameIndex >= 0) {
                names[t.nameIndex] = value.toString();
            }
            values->append(value);
        }
        // The branch: by its name, or the one chosen for rows without.
        const QString branch = branchText.isEmpty() ? db::trimBlanks(steps_.defaultBranch) : branchText;
        const QList<qint64> ids = branches_.value(branch);
        if (branch.isEmpty()) {
            refuse(kBranch, u"隶属营业厅不能为空"_s);
        } else if (ids.isEmpty()) {
            refuse(kBranch, u"没有名为“%1”的营业厅"_s.arg(branch));
        } else if (ids.size() > 1) {
            refuse(kBranch, u"有%1个名为“%2”的营业厅，无法判断是哪一个"_s.arg(ids.size()).arg(branch));
        }
        values->prepend(ids.value(0));
        for (const QString& name : std::as_const(names)) {
            const db::pinyin::Reading reading = db::pinyin::ofName(name);
            values->append(reading.full);
            values->append(reading.initials);
        }
        return good;
    }

    // The columns convert() gives values for, in its order.
    QStringList insertColumns() const {
        QStringList columns{kBranch};
        for (const Target& t : targets_) {
            if (t.field->kind != Kind::Branch) {
                columns.append(t.field->column);
            }
        }
        return columns + db::pinyin::readingColumns();
    }

    // The rows a sample shows: the imported columns as the file holds them, but for a blank
    // 隶属营业厅, which shows the branch the row goes to.
    QStringList shown(const QList<Cell>& cells) const {
        QStringList out;
        for (const Target& t : targets_) {
            const QString typed = typedText(cells.value(t.sheetColumn));
            out.append(t.field->kind == Kind::Branch && db::trimBlanks(typed).isEmpty()
                           ? db::trimBlanks(steps_.defaultBranch)
                           : typed);
        }
        return out;
    }

    // Which of numbers (trimmed, at most kLookupBatch) are clients' numbers in the database
    // already. One statement serves every batch: a short one repeats its last number.
    db::DbError taken(const QStringList& numbers, QSet<QString>* found) {
        if (!lookup_) {
            lookup_ = std::make_unique<QSqlQuery>(connection_.database());
            lookup_->setForwardOnly(true);
            const QString trimmed = u"trim(\"客户编号\", ' \u3000')"_s;
            if (!lookup_->prepare(u"SELECT %1 FROM \"客户详细资料\" WHERE %1 IN (%2)"_s.arg(
                    trimmed, QStringList(kLookupBatch, u"?"_s).join(u',')))) {
                return db::errorOf(lookup_->lastError());
            }
        }
        for (int i = 0; i < kLookupBatch; ++i) {
            lookup_->bindValue(i, numbers.value(std::min<qsizetype>(i, numbers.size() - 1)));
        }
        if (!lookup_->exec()) {
            return db::errorOf(lookup_->lastError());
        }
        while (lookup_->next()) {
            found->insert(lookup_->value(0).toString());
        }
        lookup_->finish();
        return {};
    }

private:
    db::Connection& connection_;
    const ImportSteps& steps_;
    QHash<QString, int> sizes_;
    QHash<QString, QList<qint64>> branches_;
    QList<Target> targets_;
    QDate today_ = QDate::currentDate();
    std::unique_ptr<QSqlQuery> lookup_;
};

bool report(const ImportSteps& steps, qint64 rows, const ReadProgress& progress) {
    return !steps.progress || rows % kReportEvery != 0 || steps.progress(rows, progress);
}

// Opens the database; false, with the result's error and detail said, when it cannot.
template <typename Result>
bool open(db::Connection& connection, const QString& database, db::Connection::Mode mode, Result* result) {
    if (db::DbError e = connection.open(database, mode)) {
        result->error = u"无法打开数据库"_s;
        result->detail = e.description;
        return false;
    }
    return true;
}

// Rows go into the file's table faster without its indexes, each of which is then made again
// from the whole table: a sort, where every row would otherwise find its place in each tree.
// When the rows to add are at least as many as the clients there, the indexes but the unique
// one go (in the import's transaction, which makes them again or rolls their going back), with
// their statements in creating; the unique index stays and refuses a number taken meanwhile.
db::DbError dropIndexesFor(db::Connection& connection, qint64 rows, QStringList* creating) {
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    if (db::DbError e =
            db::run(q, u"SELECT count(*) FROM (SELECT 1 FROM \"客户详细资料\" LIMIT ?)"_s, {rows + 1})) {
        return e;
    }
    if (!q.next() || q.value(0).toLongLong() > rows) {
        return {};
    }
    if (db::DbError e = db::run(q,
                                u"SELECT m.\"name\", m.\"sql\" FROM sqlite_master AS m "
                                u"JOIN pragma_index_list(?) AS i ON i.\"name\" = m.\"name\" "
                                u"WHERE i.\"unique\" = 0 AND m.\"sql\" IS NOT NULL"_s,
                                {kClients})) {
        return e;
    }
    QStringList names;
    while (q.next()) {
        names.append(q.value(0).toString());
        creating->append(q.value(1).toString());
    }
    q.finish();
    for (const QString& name : std::as_const(names)) {
        if (db::DbError e = connection.exec(u"DROP INDEX "_s + db::Connection::quoteIdentifier(name))) {
            return e;
        }
    }
    return {};
}

}  // namespace

// The rows a check found good, as they are to be written, in a file of their own: the import
// adds what the check showed without reading the spreadsheet again. The file goes with the
// last preview that holds it.
class Staging {
public:
    explicit Staging(const QStringList& columns) : columns_(columns) {}
    ~Staging() {
        sqlite3_finalize(add_);
        sqlite3_finalize(read_);
        sqlite3_close(db_);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    // What went wrong, or an empty text.
    QString open() {
        if (!dir_.isValid()) {
            return dir_.errorString();
        }
        path_ = dir_.filePath(u"rows.db"_s);
        if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            return error();
        }
        // The file is thrown away after use: it needs no journal and no waiting for the disk, and
        // its rows are written in one transaction.
        const QString schema =
            u"PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
            u"CREATE TABLE rows (row INTEGER PRIMARY KEY, %1); BEGIN;"_s.arg(keptColumns());
        if (sqlite3_exec(db_, schema.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK ||
            !prepare(u"INSERT INTO rows VALUES (?%1)"_s.arg(QString(u", ?"_s).repeated(columns_.size())),
                     &add_) ||
            !prepare(u"SELECT * FROM rows WHERE row >= ? ORDER BY row LIMIT ?"_s, &read_)) {
            return error();
        }
        return {};
    }

    bool add(qint64 row, const QVariantList& values) {
        sqlite3_bind_int64(add_, 1, row);
        for (int i = 0; i < values.size(); ++i) {
            bind(add_, i + 2, values.at(i));
        }
        const bool done = sqlite3_step(add_) == SQLITE_DONE;
        sqlite3_reset(add_);
        last_ = std::max(last_, row);
        return done;
    }

    // The rows are written for the import to read, from a connection of its own.
    bool finish() { return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK; }

    bool leaveOut(qint64 row) {
        const QByteArray sql = "DELETE FROM rows WHERE row = " + QByteArray::number(row);
        return sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // Up to count rows from row number from on, as lines of a server's COPY (the row number
    // left out), and the number after the last; what went wrong, or an empty text.
    QString copyLines(qint64 from, int count, QByteArray* lines, qint64* after) {
        lines->clear();
        sqlite3_bind_int64(read_, 1, from);
        sqlite3_bind_int(read_, 2, count);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(read_)) == SQLITE_ROW) {
            *after = sqlite3_column_int64(read_, 0) + 1;
            for (int i = 1; i <= columns_.size(); ++i) {
                if (i > 1) {
                    lines->append('\t');
                }
                if (sqlite3_column_type(read_, i) == SQLITE_NULL) {
                    lines->append("\\N");
                    continue;
                }
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(read_, i));
                const int size = sqlite3_column_bytes(read_, i);
                for (int k = 0; k < size; ++k) {
                    switch (const char c = text[k]) {
                        case '\\':
                            lines->append("\\\\");
                            break;
                        case '\t':
                            lines->append("\\t");
                            break;
                        case '\n':
                            lines->append("\\n");
                            break;
                        case '\r':
                            lines->append("\\r");
                            break;
                        default:
                            lines->append(c);
                    }
                }
            }
            lines->append('\n');
        }
        sqlite3_reset(read_);
        return step == SQLITE_DONE ? QString() : error();
    }

    const QString& path() const { return path_; }
    const QStringList& columns() const { return columns_; }
    // The kept columns' names in their table, in the columns' order: c0, c1, ...
    QString keptColumns() const {
        QStringList kept;
        for (int i = 0; i < columns_.size(); ++i) {
            kept.append(u"c%1"_s.arg(i));
        }
        return kept.join(u", "_s);
    }
    qint64 lastRow() const { return last_; }
    QString error() const { return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : u"无法创建临时文件"_s; }

private:
    bool prepare(const QString& sql, sqlite3_stmt** statement) {
        const QByteArray text = sql.toUtf8();
        return sqlite3_prepare_v2(db_, text.constData(), int(text.size()), statement, nullptr) == SQLITE_OK;
    }
    static void bind(sqlite3_stmt* statement, int at, const QVariant& value) {
        if (value.isNull()) {
            sqlite3_bind_null(statement, at);
        } else if (value.typeId() == QMetaType::QString) {
            // As UTF-8, the file's own encoding: a text bound in UTF-16 is converted by SQLite
            // value by value, which took longer than the whole check of a row.
            const QByteArray text = value.toString().toUtf8();
            sqlite3_bind_text(statement, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(statement, at, value.toLongLong());
        }
    }

    QStringList columns_;
    QTemporaryDir dir_;
    QString path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* add_ = nullptr;
    sqlite3_stmt* read_ = nullptr;
    qint64 last_ = 0;
};

Preview previewImport(const QString& database, const QString& file, const ImportSteps& steps) {
    Preview preview;
    db::Connection connection;
    Rows rows(connection, steps);
    if (!open(connection, database, db::Connection::Mode::ReadOnly, &preview)) {
        return preview;
    }
    if (db::DbError e = rows.load()) {
        preview.error = u"无法读取数据库"_s;
        preview.detail = e.description;
        return preview;
    }
    bool headerRead = false;
    qint64 dataRows = 0;
    QVariantList values;
    QString number;
    // Rows checked but for their number in the database, and the numbers of every row to add.
    struct Pending {
        qint64 row;
        QString number;
        QStringList shown;
        QVariantList values;
    };
    std::shared_ptr<Staging> staged;
    QSet<qint64> branchIds;
    QList<Pending> pending;
    std::vector<std::pair<QString, qint64>> numbers;
    // The sample's candidates: a later row may yet refuse one as the first of its number.
    QList<QStringList> sample;
    QList<qint64> sampleRows;
    QString lookupError;
    // Every refused row is left out; the reasons are listed for the first rows found.
    QList<Refusal> rowRefusals;
    QList<Refusal> rowWarnings;
    std::vector<qint64> leftOut;  // the refused rows, listed or not
    auto note = [&preview, &leftOut](QList<Refusal>& to, const Refusal& r) {
        if (to.size() < Preview::kListed) {
            to.append(r);
        }
        if (&to == &preview.refused) {
            leftOut.push_back(r.row);
        }
    };
    auto lookUp = [&]() {
        QStringList batch;
        for (const Pending& p : std::as_const(pending)) {
            batch.append(p.number);
        }
        QSet<QString> found;
        if (db::DbError e = rows.taken(batch, &found)) {
            lookupError = e.description;
            return false;
        }
        for (Pending& p : pending) {
            if (found.contains(p.number)) {
                note(preview.refused, {p.row, kNumber, u"此客户编号已在数据库中存在"_s});
            } else {
                if (!staged->add(p.row, p.values)) {
                    lookupError = staged->error();
                    return false;
                }
                branchIds.insert(p.values.first().toLongLong());
                numbers.emplace_back(std::move(p.number), p.row);
                if (sampleRows.size() < Preview::kSampleRows + kLookupBatch) {
                    sample.append(std::move(p.shown));
                    sampleRows.append(p.row);
                }
            }
        }
        pending.clear();
        return true;
    };
    const ReadResult read =
        readFirstSheetAhead(file, [&](qint64 row, const QList<Cell>& cells, const ReadProgress& at) {
            if (!headerRead) {
                headerRead = true;
                if (!rows.header(cells, &preview)) {
                    return false;
                }
                staged = std::make_shared<Staging>(rows.insertColumns());
                if (const QString e = staged->open(); !e.isEmpty()) {
                    lookupError = e;
                    return false;
                }
                return true;
            }
            ++dataRows;
            rowRefusals.clear();
            rowWarnings.clear();
            const bool good = rows.convert(row, cells, &values, &number, &rowRefusals, &rowWarnings);
            for (const Refusal& r : std::as_const(rowRefusals)) {
                note(preview.refused, r);
            }
            for (const Refusal& w : std::as_const(rowWarnings)) {
                note(preview.warnings, w);
            }
            if (good) {
                const bool shown = sampleRows.size() < Preview::kSampleRows + kLookupBatch;
                pending.append({row, number, shown ? rows.shown(cells) : QStringList(), values});
                if (pending.size() >= kLookupBatch && !lookUp()) {
                    return false;
                }
            }
            return report(steps, dataRows, at);
        });
    if (!preview.error.isEmpty()) {
        return preview;
    }
    if (!read.error.isEmpty()) {
        preview.error = read.error;
        return preview;
    }
    if (read.stopped && lookupError.isEmpty()) {
        preview.stopped = true;
        return preview;
    }
    if (lookupError.isEmpty() && !pending.isEmpty()) {
        lookUp();
    }
    if (!lookupError.isEmpty()) {
        preview.error = u"无法检查文件中的行"_s;
        preview.detail = lookupError;
        return preview;
    }
    if (!headerRead) {
        preview.error = u"表格中没有内容。"_s;
        return preview;
    }
    // A number the file holds twice: the first row has it, the later ones are refused.
    std::stable_sort(numbers.begin(), numbers.end());
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        if (numbers[i].first == numbers[i - 1].first) {
            qint64 first = numbers[i - 1].second;
            for (std::size_t k = i - 1; k > 0 && numbers[k - 1].first == numbers[i].first; --k) {
                first = numbers[k - 1].second;
            }
            note(preview.refused, {numbers[i].second, kNumber, u"客户编号与第 %1 行相同"_s.arg(first)});
            if (!staged->leaveOut(numbers[i].second)) {
                preview.error = u"无法写入检查过的行"_s;
                preview.detail = staged->error();
                return preview;
            }
        }
    }
    std::stable_sort(preview.refused.begin(), preview.refused.end(),
                     [](const Refusal& a, const Refusal& b) { return a.row < b.row; });
    std::sort(leftOut.begin(), leftOut.end());
    leftOut.erase(std::unique(leftOut.begin(), leftOut.end()), leftOut.end());
    preview.refusedRows = qint64(leftOut.size());
    preview.rows = dataRows - preview.refusedRows;
    for (int i = 0; i < sample.size() && preview.sample.size() < Preview::kSampleRows; ++i) {
        if (!std::binary_search(leftOut.begin(), leftOut.end(), sampleRows.at(i))) {
            preview.sample.append(sample.at(i));
        }
    }
    if (!staged->finish()) {
        preview.error = u"无法写入检查过的行"_s;
        preview.detail = staged->error();
        return preview;
    }
    preview.staged = std::move(staged);
    preview.branchIds.assign(branchIds.cbegin(), branchIds.cend());
    return preview;
}

ImportResult importClients(const QString& database, const Preview& preview, const ImportSteps& steps) {
    ImportResult result;
    if (!preview.ok() || !preview.staged) {
        result.error = u"请先检查要导入的文件。"_s;
        return result;
    }
    db::Connection connection;
    if (!open(connection, database, db::Connection::Mode::ReadWrite, &result)) {
        return result;
    }
    Staging& staged = *preview.staged;
    const bool server = connection.isServer();
    if (!server) {
        if (db::DbError e = connection.exec(u"ATTACH DATABASE ? AS staged"_s, {staged.path()})) {
            result.error = u"无法写入数据库"_s;
            result.detail = e.description;
            return result;
        }
    }
    auto fail = [&](const QString& error, const db::DbError& e) {
        connection.rollback();
        if (!server) {
            connection.exec(u"DETACH DATABASE staged"_s);
        }
        result.added = 0;
        result.error = error;
        result.detail = e.description;
        return result;
    };
    if (db::DbError e = connection.beginWriting()) {
        return fail(u"无法写入数据库"_s, e);
    }
    // A branch deleted since the check would leave its clients without one.
    if (!preview.branchIds.empty()) {
        QSqlQuery q(connection.database());
        q.setForwardOnly(true);
        QVariantList ids(preview.branchIds.cbegin(), preview.branchIds.cend());
        const QString sql = u"SELECT count(*) FROM \"隶属营业厅\" WHERE \"id\" IN (%1)"_s.arg(
            QStringList(ids.size(), u"?"_s).join(u','));
        if (db::DbError e = db::run(q, sql, ids)) {
            return fail(u"无法读取数据库"_s, e);
        }
        if (!q.next() || q.value(0).toLongLong() != qint64(ids.size())) {
            result.outdated = true;
            return fail(u"有营业厅在检查之后已被删除，请重新检查。"_s, {});
        }
    }
    const QStringList& columns = staged.columns();
    const qint64 lastRow = staged.lastRow();
    db::DbError written;
    bool stopped = false;
    if (!server) {
        QStringList rebuilt;
        if (db::DbError e = dropIndexesFor(connection, preview.rows, &rebuilt)) {
            return fail(u"无法写入数据库"_s, e);
        }
        // From the kept rows a thousand row numbers at a time, so that the bar moves and a stop
        // comes between two of them.
        QSqlQuery insert(connection.database());
        const QString sql =
            u"INSERT INTO main.\"客户详细资料\" (%1) SELECT %2 FROM staged.rows "
            u"WHERE row >= ? AND row < ? ORDER BY row"_s.arg(db::Connection::quoteIdentifiers(columns),
                                                             staged.keptColumns());
        if (!insert.prepare(sql)) {
            return fail(u"无法写入数据库"_s, db::errorOf(insert.lastError()));
        }
        // Rows that go into the indexes one by one need the indexes' pages at hand: a page
        // cache of 96 MB keeps them from being written out and read back while the transaction
        // grows. Indexes made again need only the rows' pages, and their sorting's memory goes
        // by the same size.
        connection.exec(rebuilt.isEmpty() ? u"PRAGMA cache_size = -98304"_s
                                          : u"PRAGMA cache_size = -32768"_s);
        // The bar's share of making an index again, beside the rows' own: each took about two
        // fifths of the rows' time.
        const qint64 indexShare = preview.rows * 2 / 5;
        const qint64 total = preview.rows + indexShare * rebuilt.size();
        constexpr qint64 kRowsAtATime = 1000;
        for (qint64 from = 0; from <= lastRow && !written && !stopped; from += kRowsAtATime) {
            insert.bindValue(0, from);
            insert.bindValue(1, from + kRowsAtATime);
            if (!insert.exec()) {
                written = db::errorOf(insert.lastError());
                break;
            }
            result.added += insert.numRowsAffected();
            stopped = steps.progress && !steps.progress(result.added, {result.added, total});
        }
        for (qsizetype i = 0; i < rebuilt.size() && !written && !stopped; ++i) {
            written = connection.exec(rebuilt.at(i));
            stopped =
                steps.progress && !steps.progress(result.added, {result.added + indexShare * (i + 1), total});
        }
    } else {
        // A server takes the rows by COPY, a thousand at a time, so that the bar moves and a
        // stop comes between two of them.
        constexpr int kRowsAtATime = 1000;
        qint64 from = 0;
        QString readFailure;
        written = connection.copyIn(kClients, columns, [&](QByteArray* lines) {
            if (result.added > 0) {
                stopped = steps.progress && !steps.progress(result.added, {result.added, preview.rows});
            }
            if (stopped) {
                return false;
            }
            readFailure = staged.copyLines(from, kRowsAtATime, lines, &from);
            result.added += lines->count('\n');
            return readFailure.isEmpty();
        });
        if (!readFailure.isEmpty()) {
            return fail(u"无法读取检查过的行"_s, {db::kSqliteError, readFailure});
        }
    }
    if (stopped) {
        fail(QString(), {});
        result.stopped = true;
        return result;
    }
    if (written) {
        if (db::isDuplicate(written)) {
            result.outdated = true;
            return fail(u"有客户编号在检查之后已被加入数据库，请重新检查。"_s, written);
        }
        return fail(u"无法写入数据库"_s, written);
    }
    if (result.added != preview.rows) {
        result.outdated = true;
        return fail(u"写入的行数与检查时不同，未导入任何客户，请重新检查。"_s, {});
    }
    if (db::DbError e = connection.commit()) {
        return fail(u"无法写入数据库"_s, e);
    }
    if (!server) {
        connection.exec(u"DETACH DATABASE staged"_s);
    }
    return result;
}

}  // namespace imports
