/*
 * Reads the user tables of a Jet 3 or Jet 4 database through mdbtools and turns their fields into
 * Qt values. A JetFile has to be opened first: that checks the header, opens the file in mdbtools
 * and loads its catalog, and tableNames and readTable then work on the handle kept from it.
 * readTable loads one table's definition, offers its columns to begin, then decodes each fetched
 * row by column type and hands it on. Texts and memos go through the handle, which knows the
 * file's version and code page. Failures come back as text for the user.
 */
#include "jet/JetFile.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cmath>
#include <cstring>
#include <vector>

// After the C++ headers: it includes GLib's inside extern "C", which then cannot declare
// its C++ parts.
#include <mdbtools.h>

using namespace Qt::StringLiterals;

namespace jet {

namespace {

constexpr int kMemoHeader = 12;  // length and flags, then the page and row of the first part
// The top two bits of a memo's first word say where its bytes lie, the low 30 give their number.
// With neither bit set the memo is a chain of parts. 0x40000105, for example, is 261 bytes in one
// row elsewhere.
constexpr quint32 kMemoInline = 0x80000000U;
constexpr quint32 kMemoOnePage = 0x40000000U;
constexpr quint32 kMemoLengthMask = 0x3fffffffU;

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters: 01
// 02 00 00 gives 513. Four bytes must be readable at p.
quint32 le32(const unsigned char* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The three integer widths share one kind, so readTable decodes by the exact type instead. A type
// not listed becomes Other; readTable stops at its first value that is not null.
Column::Kind kindOf(int type) {
    switch (type) {
        case MDB_BOOL:
            return Column::Kind::Boolean;
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
            return Column::Kind::Integer;
        case MDB_DATETIME:
            return Column::Kind::DateTime;
        case MDB_TEXT:
            return Column::Kind::Text;
        case MDB_MEMO:
            return Column::Kind::Memo;
        default:
            return Column::Kind::Other;
    }
}

}  // namespace

// Owns the mdbtools handle, so that an early return in open closes it too. The other methods use
// mdb unchecked; open keeps a Handle only once mdb is set.
struct JetFile::Handle {
    MdbHandle* mdb = nullptr;
    ~Handle() {
        if (mdb) {
            mdb_close(mdb);
        }
    }
    bool jet3() const { return mdb->f->jet_version == MDB_VER_JET3; }

    // A Jet 3 file holds its texts in the code page its header names.
    QString text(const unsigned char* bytes, int size) const {
        if (!jet3()) {
            return jet4Text(bytes, size);
        }
        // Any code page other than 936 and 950 is taken as Windows-1252.
        const char* codec = mdb->f->code_page == 936   ? "GB18030"
                            : mdb->f->code_page == 950 ? "Big5"
                                                       : "Windows-1252";
        QStringDecoder decode(codec);
        return decode(QByteArrayView(bytes, size));
    }

    // A memo's bytes, which may lie inline in the row or in long-value rows on other pages.
    bool memo(const unsigned char* header, int size, QByteArray* out) const {
        // The inline form has the full header too, and the reads at offsets 0 and 4 below rely on
        // its being there.
        if (size < kMemoHeader) {
            return false;
        }
        const quint32 word = le32(header);
        const qsizetype length = qsizetype(word & kMemoLengthMask);
        if (word & kMemoInline) {
            *out = QByteArray(reinterpret_cast<const char*>(header + kMemoHeader), size - kMemoHeader);
            // A field of 17 bytes leaves 17 - 12 = 5, so its header must say 5. On a mismatch
            // readTable reports an error instead of handing on a cut text.
            return out->size() == length;
        }
        // The row is the low byte and the page the rest: 0x1203 is row 3 of page 0x12. Zero means
        // no further part.
        qint32 pageRow = qint32(le32(header + 4));
        out->clear();
        const bool onePage = word & kMemoOnePage;
        // A chain cannot have more parts than the file has pages.
        for (int parts = 0; pageRow != 0 && parts < (1 << 24); ++parts) {
            void* page = nullptr;
            int offset = 0;
            size_t rowSize = 0;
            if (mdb_find_pg_row(mdb, pageRow, &page, &offset, &rowSize) != 0) {
                return false;
            }
            // The bytes belong to mdbtools, so they are copied out before the next part is looked
            // up.
            const auto* bytes = static_cast<const unsigned char*>(page) + offset;
            // A memo in one row has no link in front of its text; the whole row is content.
            if (onePage) {
                out->append(reinterpret_cast<const char*>(bytes), qsizetype(rowSize));
                break;
            }
            // Each part of a chain begins with four bytes naming the next. For a shorter row the
            // unsigned rowSize - 4 below would wrap to a huge length.
            if (rowSize < 4) {
                return false;
            }
            pageRow = qint32(le32(bytes));
            out->append(reinterpret_cast<const char*>(bytes + 4), qsizetype(rowSize - 4));
        }
        // Catches a chain that ended too early or ran on too long; a memo with no first part
        // passes only when its length is 0.
        return out->size() == length;
    }
};

bool isJetFile(const QString& path) {
    // Only a regular file is read: a FIFO or a device would not answer.
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = file.read(0x15);
    // The size is tested first, so that at(0x14) is within the bytes read. The 16 given to
    // QByteArray makes the name's closing zero part of the comparison.
    return head.size() == 0x15 && head.mid(4, 16) == QByteArray("Standard Jet DB\0", 16) &&
           (head.at(0x14) == MDB_VER_JET3 || head.at(0x14) == MDB_VER_JET4);
}

// 36526.5 gives "2000-01-01 12:00:00". For -1.25 the whole part is -1, which is 1899-12-29, and
// the fraction 0.25 is 21600 seconds, so the time is 06:00:00.
QString dateText(double jet) {
    // NaN, infinities and huge values must go before the cast to qint64, which is undefined for
    // them. 3e6 days reach beyond the year 9999, so no date the year check below would accept is
    // lost here.
    if (!std::isfinite(jet) || std::fabs(jet) > 3e6) {
        return {};
    }
    double whole = std::trunc(jet);
    const double seconds = std::fabs(jet - whole) * 86400.0;
    double second = std::round(seconds);
    // A time of day is seldom exact in a double, but near 36526 the error is under a microsecond,
    // far inside this tolerance.
    if (std::fabs(seconds - second) > 0.001) {
        return {};  // between seconds: the text would not be the same time
    }
    // A time just short of midnight can round to 86400, which would print as 24:00:00; it becomes
    // midnight of the next day.
    if (second >= 86400.0) {
        second = 0;
        whole += 1;
    }
    const QDate day = QDate(1899, 12, 30).addDays(qint64(whole));
    if (!day.isValid() || day.year() < 1 || day.year() > 9999) {
        return {};
    }
    const QChar zero = u'0';
    const QString date =
        u"%1-%2-%3"_s.arg(day.year(), 4, 10, zero).arg(day.month(), 2, 10, zero).arg(day.day(), 2, 10, zero);
    // Midnight is written as the date alone.
    if (second == 0) {
        return date;
    }
    // 45296 seconds split into 12, 34 and 56.
    const int s = int(second);
    return date + u" %1:%2:%3"_s.arg(s / 3600, 2, 10, zero).arg(s / 60 % 60, 2, 10, zero).arg(s % 60, 2, 10, zero);
}

// FF FE 41 00 2D 4E 00 42 gives A, then U+4E2D after the switch to two bytes, then B after the
// switch back.
QString jet4Text(const unsigned char* bytes, int size) {
    QString out;
    if (size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe) {
        out.reserve(size);
        bool compressed = true;
        for (int i = 2; i < size;) {
            // A zero here is a switch in both modes; the second byte of a pair is consumed with
            // its first and is not tested.
            if (bytes[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                out.append(QChar(char16_t(bytes[i])));
                ++i;
            } else if (i + 1 < size) {
                out.append(QChar(char16_t(bytes[i] | bytes[i + 1] << 8)));
                i += 2;
            } else {
                // A single byte left over in two-byte mode is dropped, as is an odd last byte of
                // the plain form below.
                break;
            }
        }
        return out;
    }
    out.resize(size / 2);
    for (int i = 0; i < size / 2; ++i) {
        out[i] = QChar(char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    }
    return out;
}

// Defaulted here because Handle is incomplete in the header, where unique_ptr could not delete it.
JetFile::JetFile() = default;
JetFile::~JetFile() = default;

// The previous handle goes first, so after a failure the object counts as not open. The new one is
// kept only once its catalog is read.
QString JetFile::open(const QString& path) {
    handle_.reset();
    if (!isJetFile(path)) {
        return u"不是 Jet 数据库（.mdb 文件）"_s;
    }
    auto handle = std::make_unique<Handle>();
    handle->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!handle->mdb) {
        return u"无法打开 Jet 数据库"_s;
    }
    // tableNames walks this catalog, and mdbtools looks tables up by name in it.
    if (!mdb_read_catalog(handle->mdb, MDB_TABLE)) {
        return u"无法读取 Jet 数据库的目录"_s;
    }
    handle_ = std::move(handle);
    return {};
}

QStringList JetFile::tableNames() const {
    QStringList names;
    if (!handle_) {
        return names;
    }
    MdbHandle* mdb = handle_->mdb;
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        const auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(const_cast<MdbCatalogEntry*>(entry))) {
            names.append(QString::fromUtf8(entry->object_name));
        }
    }
    return names;
}

namespace {

QList<Column> columnsOf(MdbTableDef* table, bool jet3) {
    QList<Column> columns;
    for (unsigned int i = 0; i < table->num_cols; ++i) {
        const auto* c = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        Column column;
        column.name = QString::fromUtf8(c->name);
        column.type = c->col_type;
        // Jet 4 states a text column's size in bytes, two per character, so 100 becomes 50.
        column.size = c->col_type == MDB_TEXT && !jet3 ? c->col_size / 2 : c->col_size;
        column.kind = kindOf(c->col_type);
        columns.append(column);
    }
    return columns;
}

// A table's definition with its columns, freed when this goes.
class TableDef {
public:
    // When the table is not found table_ stays null, which readTable tests through get.
    TableDef(MdbHandle* mdb, const QString& name) {
        QByteArray local = name.toUtf8();
        table_ = mdb_read_table_by_name(mdb, local.data(), MDB_TABLE);
        if (table_) {
            mdb_read_columns(table_);
        }
    }
    ~TableDef() {
        if (table_) {
            mdb_free_tabledef(table_);
        }
    }
    // A copy would free the same definition a second time.
    TableDef(const TableDef&) = delete;
    TableDef& operator=(const TableDef&) = delete;
    MdbTableDef* get() const { return table_; }

private:
    MdbTableDef* table_ = nullptr;
};

}  // namespace

// When begin or row returns false the error stays empty, so the caller has to remember itself why
// it stopped. Read.rows includes the row that was refused or could not be read.
JetFile::Read JetFile::readTable(const QString& name, const std::function<bool(qint64, const Row&)>& row,
                                 const std::function<bool(const QList<Column>&)>& begin) {
    Read read;
    if (!handle_) {
        read.error = u"Jet 数据库未打开"_s;
        return read;
    }
    MdbHandle* mdb = handle_->mdb;
    const TableDef def(mdb, name);
    MdbTableDef* table = def.get();
    if (!table || table->num_cols == 0) {
        read.error = u"无法读取表 %1 的定义，文件可能不完整"_s.arg(name);
        return read;
    }
    read.columns = columnsOf(table, handle_->jet3());
    if (begin && !begin(read.columns)) {
        return read;
    }
    const auto fail = [&](qint64 number, int column, const QString& what) {
        read.error = u"表 %1 第 %2 行的 %3：%4"_s.arg(name).arg(number).arg(read.columns.value(column).name, what);
    };
    std::vector<MdbField> fields(table->num_cols);
    mdb_rewind_table(table);
    while (read.error.isEmpty() && mdb_fetch_row(table)) {
        const qint64 number = ++read.rows;
        // The row again, from the page the fetch left in the buffer, for what the fetch does
        // not keep: which values are null and which are zero-length texts.
        int start = 0;
        size_t size = 0;
        // The fetch has already moved cur_row past its row, hence the - 1. The mask keeps the 13
        // bits of the offset and drops the flags above them.
        if (mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size) != 0 ||
            mdb_crack_row(table, start & 0x1fff, size, fields.data()) < int(table->num_cols)) {
            fail(number, 0, u"无法读取这一行"_s);
            break;
        }
        // Every value starts as an invalid QVariant, so skipping a null field below is enough to
        // keep it apart from a zero-length text.
        Row values(table->num_cols);
        for (unsigned int f = 0; f < table->num_cols && read.error.isEmpty(); ++f) {
            const MdbField& field = fields[f];
            const int c = field.colnum;
            const Column& column = read.columns.at(c);
            const auto* bytes = static_cast<const unsigned char*>(field.value);
            if (column.kind == Column::Kind::Boolean) {
                values[c] = !field.is_null;  // a boolean's value is its null bit
                continue;
            }
            if (field.is_null) {
                continue;
            }
            switch (column.type) {
                case MDB_BYTE:
                    values[c] = qlonglong(bytes[0]);
                    break;
                case MDB_INT:
                    // The cast to qint16 restores the sign: FE FF is 65534 before it and -2 after.
                    values[c] = qlonglong(qint16(bytes[0] | bytes[1] << 8));
                    break;
                case MDB_LONGINT:
                    values[c] = qlonglong(qint32(le32(bytes)));
                    break;
                case MDB_DATETIME: {
                    double jet = 0;
                    std::memcpy(&jet, bytes, sizeof jet);
                    const QString text = field.siz == 8 ? dateText(jet) : QString();
                    // Empty stands for a date that dateText refused or a field that is not 8 bytes
                    // long. Seventeen digits identify the double exactly in the message.
                    if (text.isEmpty()) {
                        fail(number, c, u"日期 %1 无法准确转换"_s.arg(jet, 0, 'g', 17));
                    }
                    values[c] = text;
                    break;
                }
                case MDB_TEXT:
                    values[c] = handle_->text(bytes, field.siz);
                    break;
                case MDB_MEMO: {
                    QByteArray memo;
                    if (!handle_->memo(bytes, field.siz, &memo)) {
                        fail(number, c, u"长文本无法完整读取"_s);
                        break;
                    }
                    values[c] = handle_->text(reinterpret_cast<const unsigned char*>(memo.constData()),
                                              int(memo.size()));
                    break;
                }
                // Reached only by a value that is present; a column of such a type that is null
                // throughout can still be read.
                default:
                    fail(number, c, u"类型 %1 的值无法准确转换"_s.arg(column.type));
            }
        }
        // A row with a failed field is not handed on.
        if (read.error.isEmpty() && !row(number, values)) {
            return read;
        }
    }
    // The table's definition counts its rows: fewer rows read means pages that are not there.
    if (read.error.isEmpty() && read.rows != qint64(table->num_rows)) {
        read.error = u"表 %1 应有 %2 行，只读出 %3 行，文件可能不完整"_s.arg(name).arg(table->num_rows).arg(read.rows);
    }
    return read;
}

}  // namespace jet
