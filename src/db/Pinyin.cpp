/*
 * Turns Chinese names into pinyin readings, stores them beside the names and matches typed letters
 * against them. ofName makes a reading one character at a time with ICU; setReadings puts it into
 * a record, and fillReadings writes it for the clients whose reading is still NULL, in chunks by
 * row id. On the search side typedForm brings typed text to the letters that readings use. The
 * matching rule exists twice and must be changed in both places: readsAs runs it, also behind the
 * SQL function pinyin_match, and readsAsPattern writes it as a regular expression.
 */
#include "db/Pinyin.h"

#include <sqlite3.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "db/Connection.h"
#include "db/Recordset.h"
#include "db/Schema.h"

using namespace Qt::StringLiterals;

namespace db::pinyin {

// Each letter goes on in the current syllable or begins the next one; a typed blank allows only
// the second. zs gives ^z(?:[^ ]* )?s and z s gives ^z[^ ]* s, and both match zhang san.
QString readsAsPattern(const QString& typed) {
    QString pattern = QStringLiteral("^");
    bool newSyllable = false;
    for (const QChar c : typed) {
        if (c == u' ') {
            newSyllable = pattern.size() > 1;
            continue;
        }
        if (!c.isLetter() || c.unicode() > 0x7f) {
            continue;  // typedForm gives none; nothing else may reach the pattern
        }
        if (pattern.size() > 1) {
            pattern += newSyllable ? QStringLiteral("[^ ]* ") : QStringLiteral("(?:[^ ]* )?");
        }
        pattern += c;
        newSyllable = false;
    }
    return pattern;
}

namespace {

// ICU's transliterators are costly to make and not safe to share between threads while they
// run: each thread keeps its own pair.
struct Transliterators {
    std::unique_ptr<icu::Transliterator> surname;
    std::unique_ptr<icu::Transliterator> ordinary;
    // What each character read as: a transliteration takes tens of microseconds, and names
    // are made of a few thousand characters.
    QHash<char32_t, QString> surnames;
    QHash<char32_t, QString> ordinaries;
};

std::unique_ptr<icu::Transliterator> make(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    // A null result is allowed: syllableOf then gives no syllables and Han characters stand for
    // themselves.
    return U_SUCCESS(status) ? std::move(t) : nullptr;
}

Transliterators& transliterators() {
    // Latin-ASCII takes off the tone marks and Lower leaves small letters, so syllables hold plain
    // a to z. The first identifier reads characters as surnames, which may sound different from
    // their ordinary reading.
    thread_local Transliterators t{
        make("Han-Latin/Names; Latin-ASCII; Lower"), make("Han-Latin; Latin-ASCII; Lower"), {}, {}};
    return t;
}

bool isHan(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(UChar32(c), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

// The syllable of one Han character, or empty when ICU has no reading for it.
QString syllableOf(icu::Transliterator* t, char32_t c) {
    if (!t) {
        return {};
    }
    icu::UnicodeString text{UChar32(c)};
    t->transliterate(text);
    std::string utf8;
    text.toUTF8String(utf8);
    const QString syllable = QString::fromStdString(utf8);
    for (const QChar ch : syllable) {
        // This also refuses an answer with a blank in it, so one character can never add two
        // syllables to a reading.
        if (ch < u'a' || ch > u'z') {
            return {};  // still the character itself, or something other than a syllable
        }
    }
    return syllable;
}

}  // namespace

// 张三 gives zhang san and zs. A Han character is a syllable by itself, while other characters join
// into one lower-case syllable until a space or a Han character ends it, so 张Tom gives zhang tom
// and zt.
Reading ofName(const QString& name) {
    Transliterators& t = transliterators();
    QStringList syllables;
    QString run;  // characters without a reading, standing for themselves
    const auto endRun = [&] {
        if (!run.isEmpty()) {
            syllables.append(run.toLower());
            run.clear();
        }
    };
    bool first = true;
    for (const char32_t c : name.toUcs4()) {
        if (QChar::isSpace(c)) {
            endRun();
            continue;
        }
        // Only the first character that is not a space can be the surname; a first character
        // outside Han uses up that place too.
        const bool surname = std::exchange(first, false);
        if (!isHan(c)) {
            run.append(QString::fromUcs4(&c, 1));
            continue;
        }
        endRun();
        QHash<char32_t, QString>& known = surname ? t.surnames : t.ordinaries;
        auto it = known.constFind(c);
        if (it == known.constEnd()) {
            // An empty answer is kept as well, so a character ICU cannot read is asked about once
            // per thread and table.
            it = known.insert(c, syllableOf(surname ? t.surname.get() : t.ordinary.get(), c));
        }
        // A Han character with no reading is a syllable of its own.
        syllables.append(it->isEmpty() ? QString::fromUcs4(&c, 1) : *it);
    }
    endRun();
    // An empty name reads as empty texts, never as nulls, which a server's driver would write.
    Reading reading{u""_s, u""_s};
    reading.full = syllables.isEmpty() ? u""_s : syllables.join(u' ');
    for (const QString& s : std::as_const(syllables)) {
        // A character beyond U+FFFF takes two QChars, and cutting it in half would leave broken
        // text.
        reading.initials.append(s.at(0).isHighSurrogate() ? s.left(2) : s.left(1));
    }
    return reading;
}

const QStringList& nameColumns() {
    static const QStringList columns = {u"姓名"_s, u"配偶姓名"_s};
    return columns;
}

bool isNameColumn(const QString& column) {
    return nameColumns().contains(column);
}

QString readingColumn(const QString& nameColumn) {
    return nameColumn + u"拼音"_s;
}

QString initialsColumn(const QString& nameColumn) {
    return nameColumn + u"首字母"_s;
}

QStringList readingColumns() {
    QStringList out;
    for (const QString& name : nameColumns()) {
        out << readingColumn(name) << initialsColumn(name);
    }
    return out;
}

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\u3000';
}

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

// One letter is enough, blanks alone are not, and anything else rules the text out: zhang s
// passes, 张s does not.
bool canBePinyin(const QString& typed) {
    bool letter = false;
    for (const QChar c : typed) {
        if (isAsciiLetter(c)) {
            letter = true;
        } else if (!isBlank(c)) {
            return false;
        }
    }
    return letter;
}

namespace {

// The text's characters as keep gives them (none for a null character), each run of blanks
// one blank, none at its ends.
template <typename Keep>
QString blanksCollapsed(const QString& text, Keep keep) {
    QString out;
    for (const QChar c : text) {
        if (isBlank(c)) {
            // Looking at the output instead of the input also joins the blanks around a dropped
            // character: in typedForm, a 1 b gives a b.
            if (!out.isEmpty() && !out.endsWith(u' ')) {
                out.append(u' ');
            }
        } else if (const QChar kept = keep(c); !kept.isNull()) {
            out.append(kept);
        }
    }
    if (out.endsWith(u' ')) {
        out.chop(1);
    }
    return out;
}

}  // namespace

QString typedForm(const QString& typed) {
    return blanksCollapsed(typed, [](QChar c) {
        const QChar lower = c.toLower();
        // Latin-ASCII writes ü as u, so v, the usual key for ü, is turned into u too: Lv becomes
        // lu. Characters other than letters are dropped.
        return !isAsciiLetter(c) ? QChar() : lower == u'v' ? QChar(u'u') : lower;
    });
}

QString heldInReading(const QString& typed) {
    return blanksCollapsed(typed, [](QChar c) { return c.toLower(); });
}

// Follows the possible ways of matching side by side instead of backtracking, so the work is
// bounded by the typed length times the reading length. typed must be as typedForm leaves it,
// beginning with a letter. Comparing bytes is enough, since no byte of a longer UTF-8 character
// equals an ASCII letter.
bool readsAs(std::string_view reading, std::string_view typed) {
    const auto n = std::ptrdiff_t(reading.size());
    if (typed.empty() || n == 0) {
        return false;
    }
    // The positions the typed letters so far can have reached, each just after the letter
    // matched last: the next letter goes on in that syllable or begins the next one.
    thread_local std::vector<unsigned char> now;
    thread_local std::vector<unsigned char> next;
    now.assign(size_t(n) + 1, 0);
    bool any = reading.front() == typed.front();
    now[1] = any ? 1 : 0;
    bool newSyllable = false;  // a typed blank came before this letter
    for (size_t i = 1; any && i < typed.size(); ++i) {
        const char c = typed[i];
        if (c == ' ') {
            newSyllable = true;
            continue;
        }
        next.assign(size_t(n) + 1, 0);
        any = false;
        std::ptrdiff_t blank = n;  // the first blank at or after p
        // Going downwards lets blank be updated on the way, without a search for each position.
        // Take zs against zhang san: from p = 1 the next byte is h, not s, but blank is 5 and byte
        // 6 is s, so position 7 is set and the match holds.
        for (std::ptrdiff_t p = n; p >= 1; --p) {
            if (p < n && reading[size_t(p)] == ' ') {
                blank = p;
            }
            if (!now[size_t(p)]) {
                continue;
            }
            if (!newSyllable && p < n && reading[size_t(p)] == c) {
                next[size_t(p) + 1] = 1;
                any = true;
            }
            // A letter after the blank must lie inside the reading; in the last syllable blank is
            // n and this fails.
            if (blank + 1 < n && reading[size_t(blank) + 1] == c) {
                next[size_t(blank) + 2] = 1;
                any = true;
            }
        }
        std::swap(now, next);
        newSyllable = false;
    }
    return any;
}

namespace {

void pinyinMatch(sqlite3_context* context, int, sqlite3_value** arguments) {
    // The text is fetched before its byte count, since fetching may convert the value to UTF-8 and
    // change the count. A NULL argument gives a null pointer and the answer 0.
    const auto* reading = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const int readingBytes = sqlite3_value_bytes(arguments[0]);
    const auto* typed = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
    const int typedBytes = sqlite3_value_bytes(arguments[1]);
    sqlite3_result_int(
        context, reading && typed && readsAs({reading, size_t(readingBytes)}, {typed, size_t(typedBytes)}));
}

}  // namespace

// The function belongs to one handle, so each connection that uses it in SQL needs this call.
// Returns SQLite's result code.
int addSqlFunctions(sqlite3* handle) {
    return sqlite3_create_function_v2(handle, "pinyin_match", 2,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      &pinyinMatch, nullptr, nullptr, nullptr);
}

DbError setReadings(Recordset& clients) {
    for (const QString& name : nameColumns()) {
        // A record without the reading column is left alone for that name.
        if (clients.fieldIndex(readingColumn(name)) < 0) {
            continue;
        }
        const Reading reading = ofName(clients.text(name));
        if (DbError e = clients.setValue(readingColumn(name), reading.full, Recordset::Fit::Whole)) {
            return e;
        }
        if (DbError e = clients.setValue(initialsColumn(name), reading.initials, Recordset::Fit::Whole)) {
            return e;
        }
    }
    return {};
}

namespace {

using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

DbError prepare(sqlite3* handle, const QString& sql, Statement* out) {
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(handle, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr) != SQLITE_OK) {
        return handleError(handle);
    }
    *out = Statement(statement, sqlite3_finalize);
    return {};
}

QString columnText(sqlite3_stmt* statement, int column) {
    const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(statement, column));
    // The byte count is asked for after the text, in the same encoding, and halved to give UTF-16
    // units.
    return text ? QString::fromUtf16(text, sqlite3_column_bytes16(statement, column) / 2) : QString();
}

// The fill on a server, through Qt's driver: a few thousand clients at a time by their key,
// each written with its version raised.
DbError fillReadingsOnServer(Connection& connection, const std::function<void(double)>& progress) {
    const QString clients = Connection::quoteIdentifier(u"客户详细资料"_s);
    const QStringList names = nameColumns();
    const QString firstReading = Connection::quoteIdentifier(readingColumn(names.first()));
    QStringList set;
    for (const QString& name : names) {
        // The order of these placeholders is the order of the binds below: reading, then initials,
        // for each name, and the row's key last.
        set << Connection::quoteIdentifier(readingColumn(name)) + u" = ?"_s
            << Connection::quoteIdentifier(initialsColumn(name)) + u" = ?"_s;
    }
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    if (DbError e = run(q, u"SELECT coalesce(max(rid), 0) FROM %1"_s.arg(clients))) {
        return e;
    }
    const qint64 lastRow = q.next() ? q.value(0).toLongLong() : 0;
    QSqlQuery write(connection.database());
    if (!write.prepare(u"UPDATE %1 SET %2, rowversion = rowversion + 1 WHERE rid = ?"_s.arg(
            clients, set.join(u", "_s)))) {
        return errorOf(write.lastError());
    }
    constexpr int kChunk = 4096;
    qint64 from = 0;
    for (;;) {
        // The first name's reading alone decides whether a row is picked. Rows filled earlier are
        // passed over, so a fill that runs again does only what is left.
        if (DbError e = run(q,
                            u"SELECT rid, %1 FROM %2 WHERE rid >= ? AND %3 IS NULL ORDER BY rid LIMIT %4"_s
                                .arg(Connection::quoteIdentifiers(names), clients, firstReading)
                                .arg(kChunk),
                            {from})) {
            return e;
        }
        QList<std::pair<qint64, QList<Reading>>> chunk;
        while (q.next()) {
            QList<Reading> readings;
            for (int i = 0; i < names.size(); ++i) {
                readings.append(ofName(q.value(i + 1).toString()));
            }
            chunk.append({q.value(0).toLongLong(), readings});
        }
        q.finish();
        for (const auto& [row, readings] : std::as_const(chunk)) {
            for (const Reading& reading : readings) {
                write.addBindValue(reading.full);
                write.addBindValue(reading.initials);
            }
            write.addBindValue(row);
            if (!write.exec()) {
                return errorOf(write.lastError());
            }
        }
        if (chunk.size() < kChunk) {
            break;
        }
        from = chunk.last().first + 1;
        if (progress && lastRow > 0) {
            progress(std::clamp(double(from) / double(lastRow), 0.0, 1.0));
        }
    }
    if (progress) {
        progress(1.0);
    }
    return {};
}

}  // namespace

DbError fillReadings(Connection& connection, const std::function<void(double)>& progress) {
    if (connection.isServer()) {
        return fillReadingsOnServer(connection, progress);
    }
    auto* handle = static_cast<sqlite3*>(connection.nativeHandle());
    if (!handle) {
        return {kSqliteMisuse, u"数据库未连接"_s};
    }
    const QString clients = Connection::quoteIdentifier(u"客户详细资料"_s);
    const QStringList names = nameColumns();
    Statement pick(nullptr, sqlite3_finalize);
    Statement write(nullptr, sqlite3_finalize);
    QStringList set;
    for (const QString& name : names) {
        set << Connection::quoteIdentifier(readingColumn(name)) + u" = ?"_s
            << Connection::quoteIdentifier(initialsColumn(name)) + u" = ?"_s;
    }
    // A row written raises its version, as every write of the program does.
    {
        QSqlQuery q(connection.database());
        // Naming a column that the table lacks would make the UPDATE fail to prepare, so its
        // presence is looked up first.
        if (q.exec(u"SELECT 1 FROM pragma_table_info('客户详细资料') WHERE name = 'rowversion'"_s) &&
            q.next()) {
            set << u"\"rowversion\" = \"rowversion\" + 1"_s;
        }
    }
    // Readings for many of the clients: the indexes that hold them are built afterwards, as
    // changing a million rows of them one by one takes several times as long.
    QStringList aside;
    qint64 lastRow = 0;
    {
        QSqlQuery q(connection.database());
        // Aggregates give one row even for an empty table. The sum is NULL there, hence the
        // coalesce; a NULL max reads as 0, which leaves only the final progress call.
        if (DbError e = run(q, u"SELECT count(*), coalesce(sum(%1 IS NULL), 0), max(rowid) FROM %2"_s.arg(
                                   Connection::quoteIdentifier(readingColumn(names.first())), clients))) {
            return e;
        }
        const qint64 rows = q.next() ? q.value(0).toLongLong() : 0;
        const qint64 missing = q.value(1).toLongLong();
        lastRow = q.value(2).toLongLong();
        q.finish();
        // More than 10000 rows and more than a quarter of the table: of 1000000 rows, 300000
        // missing set the indexes aside, 200000 do not.
        if (missing > 10000 && missing * 4 > rows) {
            if (DbError e =
                    schema::setIndexesAside(connection, u"客户详细资料"_s, readingColumns(), &aside)) {
                return e;
            }
        }
    }
    // A few thousand rows at a time, by row id: the rows picked are read to their end before
    // any of them is written.
    constexpr int kChunk = 4096;
    if (DbError e =
            prepare(handle,
                    u"SELECT rowid, %1 FROM %2 WHERE rowid >= ? AND %3 IS NULL ORDER BY rowid LIMIT %4"_s
                        .arg(Connection::quoteIdentifiers(names), clients,
                             Connection::quoteIdentifier(readingColumn(names.first())))
                        .arg(kChunk),
                    &pick)) {
        return e;
    }
    if (DbError e =
            prepare(handle, u"UPDATE %1 SET %2 WHERE rowid = ?"_s.arg(clients, set.join(u", "_s)), &write)) {
        return e;
    }
    struct Client {
        qint64 row;
        QList<Reading> readings;
    };
    QList<Client> chunk;
    // SQLite row ids may be negative, so the start is the smallest one possible.
    qint64 from = LLONG_MIN;
    for (;;) {
        chunk.clear();
        sqlite3_bind_int64(pick.get(), 1, from);
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(pick.get())) == SQLITE_ROW) {
            Client client{sqlite3_column_int64(pick.get(), 0), {}};
            for (int i = 0; i < names.size(); ++i) {
                // A NULL name gives empty texts, which are written as such and not as NULL, so the
                // row is not picked again.
                client.readings.append(ofName(columnText(pick.get(), i + 1)));
            }
            chunk.append(std::move(client));
        }
        // The reset must come before the next bind, which SQLite refuses on a statement still
        // under way. rc is kept from the step, and the handle still holds its error after the
        // reset.
        sqlite3_reset(pick.get());
        if (rc != SQLITE_DONE) {
            return handleError(handle);
        }
        for (const Client& client : std::as_const(chunk)) {
            int at = 1;
            for (const Reading& reading : client.readings) {
                for (const QString* text : {&reading.full, &reading.initials}) {
                    // SQLITE_STATIC makes SQLite use the text in place without a copy; chunk holds
                    // it until the step is done. The length is in bytes, two for each QChar.
                    sqlite3_bind_text16(write.get(), at++, text->utf16(), int(text->size() * 2),
                                        SQLITE_STATIC);
                }
            }
            sqlite3_bind_int64(write.get(), at, client.row);
            rc = sqlite3_step(write.get());
            sqlite3_reset(write.get());
            if (rc != SQLITE_DONE) {
                return handleError(handle);
            }
        }
        if (chunk.size() < kChunk) {
            break;
        }
        from = chunk.last().row + 1;
        if (progress && lastRow > 0) {
            // The clamp is for the end: if row 5000 is the last, from becomes 5001 and the
            // fraction would pass 1.
            progress(std::clamp(double(from) / double(lastRow), 0.0, 1.0));
        }
    }
    pick.reset();
    write.reset();
    // aside holds SQL text that builds the indexes again, and is empty when they were left in
    // place. Both statements on the table are finalized before the schema changes.
    for (const QString& index : std::as_const(aside)) {
        if (DbError e = connection.exec(index)) {
            return e;
        }
    }
    if (progress) {
        progress(1.0);
    }
    return {};
}

}  // namespace db::pinyin
