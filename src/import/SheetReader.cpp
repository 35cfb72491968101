#include "import/SheetReader.h"

#include <expat.h>
#include <unicode/ucnv.h>
#include <zip.h>

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace imports {

namespace {

// A legitimate tag or text of a sheet is far below this many bytes (a cell of 32,767
// characters, each written as an entity, takes 200 KB); a run of bytes without a tag's mark
// that is longer belongs to a file made to exhaust the reader's memory.
constexpr qint64 kMaxTokenBytes = 1 << 20;
// Nor does a sheet nest its elements this deep.
constexpr int kMaxDepth = 64;
// The texts a workbook shares between its cells are held while its sheet is read.
constexpr qsizetype kMaxSharedCharacters = 64 * 1024 * 1024;
constexpr qint64 kChunkBytes = 256 * 1024;

QString notASheet() {
    return u"此文件不是可以导入的表格文件（xlsx、ods 或 csv）。"_s;
}

QString damaged(const QString& detail) {
    return u"表格文件已损坏，无法读取：%1"_s.arg(detail);
}

QString tooManyRows() {
    return u"表格超过 %1 行，无法导入。"_s.arg(kMaxRows);
}

// A cell longer than a spreadsheet's, whose place is not known.
QString someCellTooLong() {
    return u"表格中有超过 %1 个字符的单元格，无法导入。"_s.arg(kMaxCellCharacters);
}

QString cellTooLong(qint64 row, int column) {
    return u"第 %1 行第 %2 列的单元格超过 %3 个字符，无法导入。"_s.arg(row)
        .arg(column + 1)
        .arg(kMaxCellCharacters);
}

// The column of a cell reference such as "C5": 2; -1 when it has no letters.
int columnOf(const QString& ref) {
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i] >= u'A' && ref[i] <= u'Z' && column <= kMaxColumns; ++i) {
        column = column * 26 + (ref[i].unicode() - u'A' + 1);
    }
    return i == 0 ? -1 : column - 1;
}

// The workbook format writes a character XML cannot hold, and a "_x" that would read as one,
// as _xHHHH_.
QString unescaped(const QString& text) {
    if (!text.contains(u"_x"_s)) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The rows of a sheet as they are read, and the checks every format shares.
class RowBuilder {
public:
    explicit RowBuilder(const RowSink& sink) : sink_(sink) {}

    // Starts row number row (0: the one after the last).
    bool start(qint64 row) {
        number_ = row > 0 ? row : number_ + 1;
        next_ = 0;
        cells_.clear();
        if (number_ > kMaxRows) {
            return fail(tooManyRows());
        }
        return true;
    }
    // Puts a cell at column (-1: the one after the last).
    bool put(int column, Cell cell) {
        const int at = column >= 0 ? column : next_;
        if (at >= kMaxColumns) {
            return fail(u"第 %1 行超过 %2 列，无法导入。"_s.arg(number_).arg(kMaxColumns));
        }
        if (cell.text.size() > kMaxCellCharacters) {
            return fail(cellTooLong(number_, at));
        }
        next_ = at + 1;
        if (cell.type == Cell::Type::Empty) {
            return true;
        }
        if (at >= cells_.size()) {
            cells_.resize(at + 1);
        }
        cells_[at] = std::move(cell);
        return true;
    }
    // The row after which the next one comes, past rows that hold nothing.
    void skipTo(qint64 row) { number_ = row; }
    // Skips columns (an empty cell repeated).
    void skip(int columns) { next_ += columns; }
    int nextColumn() const { return next_; }
    qint64 number() const { return number_; }
    bool finish(const ReadProgress& progress) {
        if (cells_.isEmpty()) {
            return true;
        }
        if (!sink_(number_, cells_, progress)) {
            result.stopped = true;
            return false;
        }
        return true;
    }
    bool fail(const QString& message) {
        if (result.error.isEmpty()) {
            result.error = message;
        }
        return false;
    }

    ReadResult result;

private:
    const RowSink& sink_;
    qint64 number_ = 0;
    int next_ = 0;
    QList<Cell> cells_;
};

using Zip = std::unique_ptr<zip_t, decltype(&zip_discard)>;

Zip openZip(const QString& path) {
    int code = 0;
    return Zip(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code), &zip_discard);
}

// An element's or attribute's name without its namespace: the parser gives "uri\1name".
std::string_view localName(const char* name) {
    std::string_view n(name);
    const std::size_t mark = n.rfind('\1');
    return mark == std::string_view::npos ? n : n.substr(mark + 1);
}

// The value of the attribute of that local name, and whether it has a namespace: r:id has,
// r has not.
std::string_view attribute(const char** attributes, std::string_view name, bool namespaced = false) {
    for (; *attributes; attributes += 2) {
        const bool hasNamespace = std::strchr(attributes[0], '\1') != nullptr;
        if (hasNamespace == namespaced && localName(attributes[0]) == name) {
            return attributes[1];
        }
    }
    return {};
}

QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

long long number(std::string_view digits) {
    long long n = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return n;
}

// What reads one XML part of a package: the parser hands it the elements and texts in order.
class PartHandler {
public:
    virtual ~PartHandler() = default;
    virtual void start(std::string_view name, const char** attributes) = 0;
    virtual void end(std::string_view name) = 0;
    // Texts are kept only while collecting is set, into collected.
    bool collecting = false;
    std::string collected;
    // Set to stop the part's reading: error says why, or it is done with it.
    bool stop = false;
    QString error;
};

// One part of a zip package, inflated a piece at a time into the parser, so that no part is
// ever held whole.
class XmlPart {
public:
    XmlPart(zip_t* zip, const QString& name) : name_(name.toUtf8()) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat(zip, name_.constData(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
            total_ = qint64(stat.size);
        }
        file_ = zip_fopen(zip, name_.constData(), 0);
    }
    ~XmlPart() {
        if (file_) {
            zip_fclose(file_);
        }
    }
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    bool missing() const { return file_ == nullptr; }
    ReadProgress progress() const { return {done_, total_}; }

    // Reads the part through handler; false, with handler.error set, when it cannot be read.
    bool read(PartHandler& handler) {
        if (!file_) {
            return true;  // a part that is not there has nothing to read
        }
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
            XML_ParserCreateNS(nullptr, '\1'), &XML_ParserFree);
        Context context{&handler, parser.get()};
        XML_SetUserData(parser.get(), &context);
        XML_SetElementHandler(parser.get(), &Context::onStart, &Context::onEnd);
        XML_SetCharacterDataHandler(parser.get(), &Context::onText);
        // No workbook declares a document type or entities of its own.
        XML_SetStartDoctypeDeclHandler(parser.get(), &Context::onDoctype);
        std::vector<char> chunk(kChunkBytes);
        for (;;) {
            const zip_int64_t n = zip_fread(file_, chunk.data(), chunk.size());
            if (n < 0) {
                handler.error = damaged(QString::fromUtf8(zip_error_strerror(zip_file_get_error(file_))));
                return false;
            }
            done_ += n;
            for (zip_int64_t i = 0; i < n; ++i) {
                const char c = chunk[std::size_t(i)];
                if (c == '<' || c == '>') {
                    sinceMark_ = 0;
                } else if (++sinceMark_ > kMaxTokenBytes) {
                    handler.error = someCellTooLong();
                    return false;
                }
            }
            if (XML_Parse(parser.get(), chunk.data(), int(n), n == 0) == XML_STATUS_ERROR) {
                if (handler.stop) {
                    return handler.error.isEmpty();
                }
                handler.error = damaged(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser.get()))));
                return false;
            }
            if (n == 0) {
                return handler.error.isEmpty();
            }
        }
    }

private:
    struct Context {
        PartHandler* handler;
        XML_Parser parser;
        int depth = 0;

        void halt() {
            handler->stop = true;
            XML_StopParser(parser, XML_FALSE);
        }
        static void onStart(void* data, const char* name, const char** attributes) {
            auto* c = static_cast<Context*>(data);
            if (++c->depth > kMaxDepth) {
                c->handler->error = damaged(u"元素嵌套过深"_s);
                c->halt();
                return;
            }
            c->handler->start(localName(name), attributes);
            if (c->handler->stop) {
                c->halt();
            }
        }
        static void onEnd(void* data, const char* name) {
            auto* c = static_cast<Context*>(data);
            --c->depth;
            c->handler->end(localName(name));
            if (c->handler->stop) {
                c->halt();
            }
        }
        static void onText(void* data, const char* text, int length) {
            auto* c = static_cast<Context*>(data);
            if (c->handler->collecting) {
                c->handler->collected.append(text, std::size_t(length));
                if (c->handler->collected.size() > std::size_t(kMaxCellCharacters) * 4) {
                    c->handler->error = someCellTooLong();
                    c->halt();
                }
            }
        }
        static void onDoctype(void* data, const char*, const char*, const char*, int) {
            auto* c = static_cast<Context*>(data);
            c->handler->error = notASheet();
            c->halt();
        }
    };

    QByteArray name_;
    zip_file_t* file_ = nullptr;
    qint64 done_ = 0;
    qint64 total_ = 0;
    qint64 sinceMark_ = 0;
};

// --- .xlsx -------------------------------------------------------------------------------

// A part's name from a relationship's target, which is relative to the folder of the part
// that names it, or absolute from the package's root.
QString partName(const QString& from, const QString& target) {
    QStringList parts;
    if (!target.startsWith(u'/')) {
        parts = from.section(u'/', 0, -2, QString::SectionSkipEmpty).split(u'/', Qt::SkipEmptyParts);
    }
    for (const QString& step : target.split(u'/', Qt::SkipEmptyParts)) {
        if (step == u".."_s) {
            if (!parts.isEmpty()) {
                parts.removeLast();
            }
        } else if (step != u"."_s) {
            parts.append(step);
        }
    }
    return parts.join(u'/');
}

QString relationshipsOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + u"_rels/"_s + part.mid(slash + 1) + u".rels"_s;
}

struct Relationship {
    QString type;  // the last part of its type: officeDocument, worksheet, sharedStrings, styles
    QString part;
};

class RelationshipsHandler final : public PartHandler {
public:
    explicit RelationshipsHandler(const QString& of) : of_(of) {}
    void start(std::string_view name, const char** a) override {
        if (name == "Relationship" && attribute(a, "TargetMode") != "External") {
            byId.insert(text(attribute(a, "Id")), {text(attribute(a, "Type")).section(u'/', -1),
                                                   partName(of_, text(attribute(a, "Target")))});
        }
    }
    void end(std::string_view) override {}
    QHash<QString, Relationship> byId;

private:
    QString of_;
};

class WorkbookHandler final : public PartHandler {
public:
    void start(std::string_view name, const char** a) override {
        if (name == "workbookPr") {
            const std::string_view v = attribute(a, "date1904");
            date1904 = v == "1" || v == "true";
        } else if (name == "sheet") {
            firstSheet = text(attribute(a, "id", true));
            stop = true;
        }
    }
    void end(std::string_view) override {}
    bool date1904 = false;
    QString firstSheet;
};

// Number formats that show a date or a time: the built-in ones, and a format code that
// holds a day's, month's, year's or hour's letter outside quotes and brackets.
bool isDateFormat(int id, const QString& code) {
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
        (id >= 50 && id <= 58)) {
        return true;
    }
    if (code.isEmpty() || code.compare(u"General"_s, Qt::CaseInsensitive) == 0) {
        return false;
    }
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;  // the next character is shown as it is
        } else if (c == u'[') {
            bracket = true;
        } else if (c == u']') {
            bracket = false;
        } else if (!bracket && QStringLiteral("yYmMdDhHsSeE").contains(c)) {
            return true;
        }
    }
    return false;
}

class StylesHandler final : public PartHandler {
public:
    void start(std::string_view name, const char** a) override {
        if (name == "numFmt") {
            codes_.insert(int(number(attribute(a, "numFmtId"))), text(attribute(a, "formatCode")));
        } else if (name == "cellXfs") {
            inCellFormats_ = true;
        } else if (inCellFormats_ && name == "xf") {
            const int id = int(number(attribute(a, "numFmtId")));
            dateStyles.push_back(isDateFormat(id, codes_.value(id)));
        }
    }
    void end(std::string_view name) override {
        if (name == "cellXfs") {
            inCellFormats_ = false;
        }
    }
    std::vector<bool> dateStyles;

private:
    QHash<int, QString> codes_;
    bool inCellFormats_ = false;
};

// The texts a workbook's cells share, held in one buffer.
class SharedStringsHandler final : public PartHandler {
public:
    void start(std::string_view name, const char**) override {
        if (name == "si") {
            item_.clear();
        } else if (name == "rPh") {
            phonetic_ = true;  // the phonetic guide of East Asian texts is no part of the text
        } else if (name == "t" && !phonetic_) {
            collecting = true;
            collected.clear();
        }
    }
    void end(std::string_view name) override {
        if (name == "t" && collecting) {
            collecting = false;
            item_ += collected;
        } else if (name == "rPh") {
            phonetic_ = false;
        } else if (name == "si") {
            const QString t = unescaped(text(item_));
            if (all_.size() + t.size() > kMaxSharedCharacters) {
                error = u"表格中的文字过多（超过 %1 个字符），无法导入。"_s.arg(kMaxSharedCharacters);
                stop = true;
                return;
            }
            starts_.push_back(all_.size());
            all_ += t;
        }
    }
    QString at(long long index) const {
        if (index < 0 || std::size_t(index) >= starts_.size()) {
            return {};
        }
        const qsizetype from = starts_[std::size_t(index)];
        const qsizetype to =
            std::size_t(index) + 1 < starts_.size() ? starts_[std::size_t(index) + 1] : all_.size();
        return all_.mid(from, to - from);
    }

private:
    std::string item_;
    bool phonetic_ = false;
    QString all_;
    std::vector<qsizetype> starts_;
};

class SheetHandler final : public PartHandler {
public:
    SheetHandler(RowBuilder& rows, const XmlPart& part, const SharedStringsHandler& shared,
                 const std::vector<bool>& dateStyles, bool date1904)
        : rows_(rows), part_(part), shared_(shared), dateStyles_(dateStyles), date1904_(date1904) {}

    void start(std::string_view name, const char** a) override {
        if (name == "c") {
            column_ = columnOf(text(attribute(a, "r")));
            type_ = attribute(a, "t");
            const std::string_view s = attribute(a, "s");
            style_ = s.empty() ? -1 : int(number(s));
            value_.clear();
        } else if (name == "v" || (name == "t" && !phonetic_)) {
            collecting = true;
            collected.clear();
        } else if (name == "rPh") {
            phonetic_ = true;
        } else if (name == "row") {
            stop = !rows_.start(number(attribute(a, "r")));
        }
    }
    void end(std::string_view name) override {
        if (collecting && (name == "v" || name == "t")) {
            collecting = false;
            value_ += collected;
        } else if (name == "rPh") {
            phonetic_ = false;
        } else if (name == "c") {
            stop = !rows_.put(column_, cell());
        } else if (name == "row") {
            stop = !rows_.finish(part_.progress());
        }
    }

private:
    Cell cell() const {
        Cell cell;
        if (type_ == "s") {
            cell.text = shared_.at(number(value_));
            cell.type = cell.text.isEmpty() ? Cell::Type::Empty : Cell::Type::Text;
        } else if (type_ == "str" || type_ == "inlineStr" || type_ == "e") {
            cell.text = unescaped(text(value_));
            cell.type = cell.text.isEmpty() ? Cell::Type::Empty : Cell::Type::Text;
        } else if (type_ == "b") {
            cell.type = Cell::Type::Boolean;
            cell.number = value_ == "1" ? 1 : 0;
            cell.text = cell.number ? u"TRUE"_s : u"FALSE"_s;
        } else if (type_ == "d") {
            cell.text = text(value_).trimmed();
            cell.at = QDateTime::fromString(cell.text, Qt::ISODate);
            cell.type = cell.at.isValid() ? Cell::Type::Date : Cell::Type::Text;
        } else if (!value_.empty()) {
            cell.text = text(value_).trimmed();
            bool ok = false;
            cell.number = cell.text.toDouble(&ok);
            cell.type = ok ? Cell::Type::Number : Cell::Type::Text;
            if (ok && style_ >= 0 && std::size_t(style_) < dateStyles_.size() &&
                dateStyles_[std::size_t(style_)]) {
                cell.at = dateOfSerial(cell.number);
                if (cell.at.isValid()) {
                    cell.type = Cell::Type::Date;
                }
            }
        }
        return cell;
    }

    // A spreadsheet counts days from 30 December 1899 (or 1 January 1904), the time of day as
    // the fraction.
    QDateTime dateOfSerial(double serial) const {
        if (!std::isfinite(serial) || serial < 0 || serial > 2958466) {  // up to 9999-12-31
            return {};
        }
        const QDate origin = date1904_ ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
        const double days = std::floor(serial);
        const qint64 ms = qint64(std::llround((serial - days) * 86400000.0));
        // In UTC: a day and its time as the sheet shows them, with no time zone to consult.
        return QDateTime(origin.addDays(qint64(days)), QTime(0, 0), Qt::UTC).addMSecs(ms);
    }

    RowBuilder& rows_;
    const XmlPart& part_;
    const SharedStringsHandler& shared_;
    const std::vector<bool>& dateStyles_;
    bool date1904_;
    int column_ = -1;
    std::string type_;
    int style_ = -1;
    std::string value_;
    bool phonetic_ = false;
};

void readXlsx(zip_t* zip, RowBuilder& rows) {
    RelationshipsHandler package{QString()};
    if (!XmlPart(zip, relationshipsOf(QString())).read(package)) {
        rows.fail(package.error);
        return;
    }
    QString workbook = u"xl/workbook.xml"_s;
    for (const Relationship& r : std::as_const(package.byId)) {
        if (r.type == u"officeDocument"_s) {
            workbook = r.part;
        }
    }
    RelationshipsHandler parts{workbook};
    WorkbookHandler book;
    XmlPart bookPart(zip, workbook);
    if (bookPart.missing()) {
        rows.fail(notASheet());
        return;
    }
    if (!XmlPart(zip, relationshipsOf(workbook)).read(parts) || !bookPart.read(book)) {
        rows.fail(parts.error.isEmpty() ? book.error : parts.error);
        return;
    }
    if (book.firstSheet.isEmpty() || !parts.byId.contains(book.firstSheet)) {
        rows.fail(u"表格文件中没有工作表。"_s);
        return;
    }
    SharedStringsHandler shared;
    StylesHandler styles;
    for (const Relationship& r : std::as_const(parts.byId)) {
        PartHandler* handler = r.type == u"sharedStrings"_s ? static_cast<PartHandler*>(&shared)
                               : r.type == u"styles"_s      ? &styles
                                                            : nullptr;
        if (handler && !XmlPart(zip, r.part).read(*handler)) {
            rows.fail(handler->error);
            return;
        }
    }
    XmlPart sheet(zip, parts.byId.value(book.firstSheet).part);
    if (sheet.missing()) {
        rows.fail(damaged(u"找不到第一张工作表"_s));
        return;
    }
    SheetHandler handler(rows, sheet, shared, styles.dateStyles, book.date1904);
    if (!sheet.read(handler)) {
        rows.fail(handler.error);
    }
}

// --- .ods --------------------------------------------------------------------------------

class OdsHandler final : public PartHandler {
public:
    OdsHandler(RowBuilder& rows, const XmlPart& part) : rows_(rows), part_(part) {}

    void start(std::string_view name, const char** a) override {
        if (name == "table") {
            if (++tables > 1) {
                stop = true;  // only the first sheet is read
            }
            return;
        }
        if (tables != 1) {
            return;
        }
        if (name == "table-row") {
            rowRepeat_ = std::max<long long>(1, number(attribute(a, "number-rows-repeated", true)));
            first_ = rows_.number() + 1;
            cells_.clear();
            stop = !rows_.start(first_);
        } else if (name == "table-cell" || name == "covered-table-cell") {
            columnRepeat_ = int(
                std::clamp<long long>(number(attribute(a, "number-columns-repeated", true)), 1, kMaxColumns));
            cell_ = Cell();
            type_ = attribute(a, "value-type", true);
            const std::string_view value = attribute(a, "value", true);
            if (type_ == "float" || type_ == "percentage" || type_ == "currency") {
                cell_.text = text(value);
                bool ok = false;
                cell_.number = cell_.text.toDouble(&ok);
                cell_.type = ok ? Cell::Type::Number : Cell::Type::Empty;
            } else if (type_ == "date") {
                cell_.text = text(attribute(a, "date-value", true));
                cell_.at = QDateTime::fromString(cell_.text, Qt::ISODate);
                if (!cell_.at.isValid()) {
                    cell_.at = QDateTime(QDate::fromString(cell_.text, Qt::ISODate), QTime(0, 0));
                }
                cell_.type = cell_.at.isValid() ? Cell::Type::Date : Cell::Type::Empty;
            } else if (type_ == "boolean") {
                cell_.number = attribute(a, "boolean-value", true) == "true" ? 1 : 0;
                cell_.text = cell_.number ? u"TRUE"_s : u"FALSE"_s;
                cell_.type = Cell::Type::Boolean;
            }
            paragraphs_ = 0;
            collected.clear();
            inCell_ = true;
        } else if (inCell_ && name == "annotation") {
            ++hidden_;  // a comment is no part of the value
        } else if (inCell_ && !hidden_) {
            // The cell's text: its paragraphs, one per line, with their spaces, tabs and breaks.
            if (name == "p") {
                if (paragraphs_++ > 0) {
                    collected += '\n';
                }
                collecting = true;
            } else if (name == "s") {
                collected.append(std::size_t(std::clamp<long long>(number(attribute(a, "c", true)), 1, 1024)),
                                 ' ');
            } else if (name == "tab") {
                collected += '\t';
            } else if (name == "line-break") {
                collected += '\n';
            }
        }
    }
    void end(std::string_view name) override {
        if (tables != 1) {
            return;
        }
        if (name == "annotation" && hidden_) {
            --hidden_;
        } else if (name == "p") {
            collecting = false;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            inCell_ = false;
            if (type_.empty() || type_ == "string" || type_ == "time") {
                cell_.text = text(collected);
                cell_.type = cell_.text.isEmpty() ? Cell::Type::Empty : Cell::Type::Text;
            }
            if (cell_.type == Cell::Type::Empty) {
                rows_.skip(columnRepeat_);
                return;
            }
            for (int i = 0; i < columnRepeat_ && !stop; ++i) {
                cells_.append({rows_.nextColumn(), cell_});
                stop = !rows_.put(-1, cell_);
            }
        } else if (name == "table-row") {
            stop = !finishRow();
        }
    }
    int tables = 0;

private:
    // A repeated row is its cells again; empty rows, however many, hold nothing to read.
    bool finishRow() {
        if (!rows_.finish(part_.progress())) {
            return false;
        }
        if (cells_.isEmpty()) {
            rows_.skipTo(first_ + rowRepeat_ - 1);
            return true;
        }
        for (long long r = 1; r < rowRepeat_; ++r) {
            if (!rows_.start(first_ + r)) {
                return false;
            }
            for (const auto& [column, cell] : std::as_const(cells_)) {
                rows_.put(column, cell);
            }
            if (!rows_.finish(part_.progress())) {
                return false;
            }
        }
        return true;
    }

    RowBuilder& rows_;
    const XmlPart& part_;
    long long rowRepeat_ = 1;
    qint64 first_ = 0;
    int columnRepeat_ = 1;
    Cell cell_;
    std::string type_;
    int paragraphs_ = 0;
    int hidden_ = 0;
    bool inCell_ = false;
    QList<std::pair<int, Cell>> cells_;
};

void readOds(zip_t* zip, RowBuilder& rows) {
    XmlPart content(zip, u"content.xml"_s);
    if (content.missing()) {
        rows.fail(notASheet());
        return;
    }
    OdsHandler handler(rows, content);
    if (!content.read(handler)) {
        rows.fail(handler.error);
    } else if (handler.tables == 0) {
        rows.fail(u"表格文件中没有工作表。"_s);
    }
}

// --- .csv --------------------------------------------------------------------------------

// Texts from the file's bytes: UTF-8, unless the start of the file is no UTF-8, then GB18030.
class CsvText {
public:
    explicit CsvText(const QByteArray& start) {
        // A character cut at the end of the start is held back, no error.
        QStringDecoder probe(QStringDecoder::Utf8);
        [[maybe_unused]] const QString decoded = probe.decode(start);  // it decodes when its text is taken
        gb_ = probe.hasError();
        if (gb_) {
            UErrorCode status = U_ZERO_ERROR;
            converter_ = ucnv_open("GB18030", &status);
            if (U_FAILURE(status)) {
                converter_ = nullptr;
            }
        }
    }
    ~CsvText() {
        if (converter_) {
            ucnv_close(converter_);
        }
    }
    CsvText(const CsvText&) = delete;
    CsvText& operator=(const CsvText&) = delete;

    QString decode(const QByteArray& bytes, bool last) {
        if (!gb_ || !converter_) {
            return utf8_.decode(bytes);
        }
        QString out(bytes.size() + 4, Qt::Uninitialized);
        UChar* target = reinterpret_cast<UChar*>(out.data());
        const char* source = bytes.constData();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(converter_, &target, target + out.size(), &source, source + bytes.size(), nullptr,
                       last, &status);
        out.truncate(target - reinterpret_cast<UChar*>(out.data()));
        return out;
    }

private:
    QStringDecoder utf8_{QStringDecoder::Utf8};
    bool gb_ = false;
    UConverter* converter_ = nullptr;
};

void readCsv(const QString& path, RowBuilder& rows) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        rows.fail(u"无法打开文件：%1"_s.arg(file.errorString()));
        return;
    }
    QByteArray chunk = file.read(kChunkBytes);
    CsvText decoder(chunk);
    const ReadProgress total{0, file.size()};
    QString field;
    bool quoted = false;      // inside a quoted field
    bool afterQuote = false;  // a quote inside a quoted field: its end, or the first of two
    bool inRow = false;
    bool first = true;
    auto endField = [&]() {
        Cell cell;
        cell.text = field;
        cell.type = field.isEmpty() ? Cell::Type::Empty : Cell::Type::Text;
        field.clear();
        return rows.put(-1, std::move(cell));
    };
    auto endRow = [&](qint64 done) {
        inRow = false;
        return endField() && rows.finish({done, total.total});
    };
    // False, with the reading failed, once the field is longer than a cell can be.
    auto add = [&](QChar c) {
        field += c;
        if (field.size() > kMaxCellCharacters) {
            rows.fail(cellTooLong(rows.number(), rows.nextColumn()));
            return false;
        }
        return true;
    };
    for (;;) {
        const bool last = chunk.isEmpty();
        QString text = decoder.decode(chunk, last);
        if (first && text.startsWith(QChar(0xFEFF))) {
            text.remove(0, 1);
        }
        first = false;
        const qint64 done = file.pos();
        for (const QChar c : std::as_const(text)) {
            if (c == QChar(0)) {
                rows.fail(notASheet());  // text files hold no NULs
                return;
            }
            if (!inRow) {
                if (!rows.start(0)) {
                    return;
                }
                inRow = true;
            }
            if (quoted) {
                if (afterQuote) {
                    afterQuote = false;
                    if (c == u'"') {
                        field += c;
                        continue;
                    }
                    quoted = false;  // the field's closing quote; c goes on below
                } else if (c == u'"') {
                    afterQuote = true;
                    continue;
                } else {
                    if (!add(c)) {
                        return;
                    }
                    continue;
                }
            }
            if (c == u'"' && field.isEmpty()) {
                quoted = true;
            } else if (c == u',') {
                if (!endField()) {
                    return;
                }
            } else if (c == u'\n') {
                if (field.endsWith(u'\r')) {
                    field.chop(1);
                }
                if (!endRow(done)) {
                    return;
                }
            } else if (!add(c)) {
                return;
            }
        }
        if (last) {
            break;
        }
        chunk = file.read(kChunkBytes);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError) {
            rows.fail(u"无法读取文件：%1"_s.arg(file.errorString()));
            return;
        }
    }
    if (quoted && !afterQuote) {
        rows.fail(u"表格文件不完整：第 %1 行的引号没有结束。"_s.arg(rows.number()));
        return;
    }
    if (inRow) {
        endRow(file.size());
    }
}

enum class Format { Xlsx, Ods, Csv, Other };

// What kind of file path is, from its content: a zip package with a workbook's parts, or a
// text file named .csv.
Format formatOf(const QString& path, const Zip& zip, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"无法打开文件：%1"_s.arg(file.errorString());
        return Format::Other;
    }
    const QByteArray start = file.read(4096);
    if (zip && zip_name_locate(zip.get(), "content.xml", 0) >= 0 &&
        zip_name_locate(zip.get(), "mimetype", 0) >= 0) {
        return Format::Ods;
    }
    if (zip && zip_name_locate(zip.get(), "[Content_Types].xml", 0) >= 0) {
        return Format::Xlsx;
    }
    // A text file has no NUL in its start.
    if (!zip && !start.contains('\0') && path.endsWith(u".csv"_s, Qt::CaseInsensitive)) {
        return Format::Csv;
    }
    *error = notASheet();
    return Format::Other;
}

}  // namespace

ReadResult readFirstSheet(const QString& path, const RowSink& sink) {
    RowBuilder rows(sink);
    QString error;
    const Zip zip = openZip(path);
    switch (formatOf(path, zip, &error)) {
        case Format::Xlsx:
            readXlsx(zip.get(), rows);
            break;
        case Format::Ods:
            readOds(zip.get(), rows);
            break;
        case Format::Csv:
            readCsv(path, rows);
            break;
        case Format::Other:
            rows.fail(error);
            break;
    }
    return rows.result;
}

namespace {

// Rows handed from the thread that reads them to the one that takes them, a batch at a time;
// the reading waits while a few batches are waiting to be taken.
class RowQueue {
public:
    struct Row {
        qint64 number;
        QList<Cell> cells;
        ReadProgress progress;
    };
    static constexpr std::size_t kBatchRows = 512;
    static constexpr std::size_t kBatches = 4;

    // From the reading thread; false once the taker has stopped.
    bool put(qint64 number, const QList<Cell>& cells, const ReadProgress& progress) {
        filling_.push_back({number, cells, progress});
        return filling_.size() < kBatchRows || hand();
    }
    // From the reading thread, after its last row.
    void finish(const ReadResult& result) {
        hand();
        std::lock_guard lock(mutex_);
        result_ = result;
        finished_ = true;
        changed_.notify_all();
    }
    // The next batch, or an empty one when the reading has finished.
    std::vector<Row> take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !batches_.empty() || finished_; });
        if (batches_.empty()) {
            return {};
        }
        std::vector<Row> batch = std::move(batches_.front());
        batches_.pop_front();
        changed_.notify_all();
        return batch;
    }
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    ReadResult result() {
        std::lock_guard lock(mutex_);
        return result_;
    }

private:
    bool hand() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return batches_.size() < kBatches || stopped_; });
        if (stopped_) {
            return false;
        }
        if (!filling_.empty()) {
            batches_.push_back(std::move(filling_));
            filling_.clear();
            changed_.notify_all();
        }
        return true;
    }

    std::vector<Row> filling_;  // the reading thread's own
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<Row>> batches_;
    bool stopped_ = false;
    bool finished_ = false;
    ReadResult result_;
};

}  // namespace

ReadResult readFirstSheetAhead(const QString& path, const RowSink& sink) {
    RowQueue queue;
    std::thread reading([&] {
        queue.finish(readFirstSheet(path, [&](qint64 row, const QList<Cell>& cells, const ReadProgress& at) {
            return queue.put(row, cells, at);
        }));
    });
    bool stopped = false;
    while (!stopped) {
        const std::vector<RowQueue::Row> batch = queue.take();
        if (batch.empty()) {
            break;
        }
        for (const RowQueue::Row& row : batch) {
            if (!sink(row.number, row.cells, row.progress)) {
                stopped = true;
                queue.stop();
                break;
            }
        }
    }
    reading.join();
    if (stopped) {
        return {{}, true};
    }
    return queue.result();
}

}  // namespace imports
