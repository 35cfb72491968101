#include "export/SheetWriter.h"
#include "db/Text.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QVariant>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace sheets {

namespace {

// How often a stop is looked for while the workbook is put together.
constexpr int kClosePollMs = 20;

// The workbook format reads "_xHHHH_" in a text as the character of code HHHH, so a text
// that holds such a sequence itself would change in every reader that follows the format
// ("_x0041_奇" would read as "A奇"). Its leading "_" is written as "_x005F_", the escape of
// "_". The control characters that XML cannot hold are written as their escapes here too,
// where the library would do it, so that all escaping is in one place: an "_xHHHH" before a
// control character would otherwise become a sequence once the library escaped that
// character.
bool escapedControl(char16_t c) {
    return c < 0x20 && c != u'\t' && c != u'\n';
}

bool isHex(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether text holds at i what a reader would take for an escape once written.
bool escapeAt(QStringView text, qsizetype i) {
    if (text.size() - i < 7 || text[i] != u'_' || (text[i + 1] != u'x' && text[i + 1] != u'X')) {
        return false;
    }
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        if (!isHex(text[k].unicode())) {
            return false;
        }
    }
    return text[i + 6] == u'_' || escapedControl(text[i + 6].unicode());
}

QString sheetText(const QString& text) {
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (escapedControl(c) || (c == u'_' && escapeAt(text, i))) {
            break;
        }
    }
    if (i == text.size()) {
        return text;  // the common case: nothing to escape
    }
    QString out = text.left(i);
    out.reserve(text.size() + 16);
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (escapedControl(c)) {
            out += u"_x"_s + QString::number(int(c), 16).toUpper().rightJustified(4, u'0') + u'_';
        } else if (c == u'_' && escapeAt(text, i)) {
            out += u"_x005F_"_s;
        } else {
            out += QChar(c);
        }
    }
    return out;
}

// A cell holds at most 32,767 characters; a longer memo is cut there, as the sheet is a
// copy to read and print, so that one long 个人简历 does not fail the whole workbook.
QString cellText(const QString& text) {
    constexpr int kCellCharacters = 32767;
    return sheetText(db::cutToSize(text, kCellCharacters));
}

// Texts go to the library as UTF-8 through one buffer, not an allocation per cell.
class Utf8Buffer {
public:
    const char* encode(QStringView text) {
        buffer_.resize(static_cast<std::size_t>(encoder_.requiredSpace(text.size())) + 1);
        char* end = encoder_.appendToBuffer(buffer_.data(), text);
        *end = '\0';
        return buffer_.data();
    }

private:
    QStringEncoder encoder_{QStringEncoder::Utf8};
    std::vector<char> buffer_;
};

QString libraryText(lxw_error error) {
    return QString::fromUtf8(lxw_strerror(error));
}

class Writer {
public:
    Writer(QSqlQuery& query, const QList<Column>& columns, const QString& path, const WriteOptions& options)
        : query_(query), columns_(columns), path_(path), options_(options) {}

    ~Writer() {
        if (workbook_) {
            // Never put together: the library closes a sheet's file of rows only then.
            for (lxw_worksheet* sheet : sheets_) {
                if (sheet->optimize_tmpfile) {
                    std::fclose(std::exchange(sheet->optimize_tmpfile, nullptr));
                }
            }
            lxw_workbook_free(workbook_);
        }
    }

    WriteResult run() {
        if (!query_.next()) {
            failIfQueryFailed();
            return result_;  // no rows: no workbook
        }
        const QByteArray file = QFile::encodeName(path_);
        const QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
        lxw_workbook_options opt{};
        opt.constant_memory = LXW_TRUE;
        opt.tmpdir = const_cast<char*>(tmpdir.constData());
        workbook_ = workbook_new_opt(file.constData(), &opt);
        if (!workbook_) {
            result_.error = u"无法创建工作簿 "_s + QDir::toNativeSeparators(path_);
            return result_;
        }
        qint64 inSheet = options_.rowsPerSheet;
        do {
            if (inSheet == options_.rowsPerSheet) {
                if (!newSheet()) {
                    return result_;
                }
                inSheet = 0;
            }
            if (!writeRow(static_cast<lxw_row_t>(inSheet + 1))) {
                return result_;
            }
            ++inSheet;
            ++result_.rows;
            if (options_.progress && result_.rows % options_.reportEvery == 0 &&
                !options_.progress(result_.rows, false)) {
                result_.stopped = true;
                return result_;
            }
        } while (query_.next());
        if (failIfQueryFailed()) {
            return result_;
        }
        if (options_.progress && !options_.progress(result_.rows, true)) {
            result_.stopped = true;
            return result_;
        }
        const lxw_error closed = close();
        if (result_.stopped) {
            return result_;
        }
        if (closed != LXW_NO_ERROR) {
            QFile::remove(path_);
            result_.error = u"无法写入文件 "_s + QDir::toNativeSeparators(path_);
            result_.detail = libraryText(closed);
        }
        return result_;
    }

private:
    // Putting the workbook together zips every sheet, which takes seconds for a big one, and
    // the library cannot be interrupted inside it. When the writing can be stopped, it is done
    // in a copy of this process made for it, which a stop ends at once; the caller removes the
    // file it was writing as after any stopped write. The copy runs only the library's own code
    // on the workbook and leaves with _exit, touching nothing else of the program, and goes
    // with this thread should the program end. Without a copy the workbook is put together
    // here, and a stop waits for it.
    lxw_error close() {
        const pid_t child = options_.progress ? ::fork() : -1;
        if (child < 0) {
            // Writes the file and frees the workbook, also when it fails.
            return workbook_close(std::exchange(workbook_, nullptr));
        }
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::_exit(static_cast<int>(workbook_close(workbook_)));
        }
        int status = 0;
        for (;;) {
            const pid_t ended = ::waitpid(child, &status, WNOHANG);
            if (ended == child) {
                break;
            }
            if (ended < 0 && errno != EINTR) {
                return LXW_ERROR_ZIP_FILE_OPERATION;
            }
            if (!options_.progress(result_.rows, true)) {
                ::kill(child, SIGKILL);
                while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
                }
                QFile::remove(path_);
                result_.stopped = true;
                return LXW_NO_ERROR;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kClosePollMs));
        }
        // This process's copy of the workbook is freed with the writer.
        if (WIFEXITED(status)) {
            return static_cast<lxw_error>(WEXITSTATUS(status));
        }
        return LXW_ERROR_ZIP_FILE_OPERATION;
    }

    bool failIfQueryFailed() {
        if (query_.lastError().type() == QSqlError::NoError) {
            return false;
        }
        result_.error = u"读取客户资料失败"_s;
        result_.detail = query_.lastError().text();
        return true;
    }

    bool failed(lxw_error error) {
        if (error == LXW_NO_ERROR) {
            return false;
        }
        result_.error = u"第%1行的资料无法写入工作簿"_s.arg(result_.rows + 1);
        result_.detail = libraryText(error);
        return true;
    }

    bool newSheet() {
        sheet_ = workbook_add_worksheet(workbook_, nullptr);  // Sheet1, Sheet2 …
        if (!sheet_) {
            result_.error = u"无法在工作簿中添加工作表"_s;
            return false;
        }
        sheets_.push_back(sheet_);
        ++result_.sheets;
        for (qsizetype c = 0; c < columns_.size(); ++c) {
            if (failed(worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(c),
                                              utf8_.encode(sheetText(columns_.at(c).name)), nullptr))) {
                return false;
            }
        }
        return true;
    }

    bool writeRow(lxw_row_t row) {
        for (qsizetype c = 0; c < columns_.size(); ++c) {
            const QVariant v = query_.value(options_.firstColumn + static_cast<int>(c));
            if (v.isNull()) {
                continue;
            }
            const auto col = static_cast<lxw_col_t>(c);
            lxw_error e = LXW_NO_ERROR;
            switch (v.typeId()) {
                case QMetaType::LongLong:
                case QMetaType::Int:
                case QMetaType::Double:
                case QMetaType::ULongLong:
                case QMetaType::UInt:
                    e = worksheet_write_number(sheet_, row, col, v.toDouble(), nullptr);
                    break;
                case QMetaType::QString:
                    e = worksheet_write_string(
                        sheet_, row, col,
                        utf8_.encode(columns_.at(c).date ? sheetText(dateCellText(v.toString()))
                                                         : cellText(v.toString())),
                        nullptr);
                    break;
                default:
                    e = worksheet_write_string(sheet_, row, col, utf8_.encode(cellText(v.toString())),
                                               nullptr);
                    break;
            }
            if (failed(e)) {
                return false;
            }
        }
        return true;
    }

    QSqlQuery& query_;
    const QList<Column>& columns_;
    const QString& path_;
    const WriteOptions& options_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    std::vector<lxw_worksheet*> sheets_;
    Utf8Buffer utf8_;
    WriteResult result_;
};

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

QString dateCellText(const QString& stored) {
    // The stored form YYYY-MM-DD, the common case, without a parse.
    if (stored.size() == 10 && stored.at(4) == u'-' && stored.at(7) == u'-') {
        bool digits = true;
        for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
            digits = digits && isDigit(stored.at(i));
        }
        if (digits && QDate::fromString(stored, Qt::ISODate).isValid()) {
            return stored + u" 00:00:00"_s;
        }
        return stored;
    }
    const QDateTime at = QDateTime::fromString(stored, Qt::ISODate);
    return at.isValid() ? at.toString(u"yyyy-MM-dd HH:mm:ss"_s) : stored;
}

QString markAsTemplate(const QString& path) {
    static const QByteArray kTypes = "[Content_Types].xml";
    static const QByteArray kSheet = "spreadsheetml.sheet.main+xml";
    static const QByteArray kTemplate = "spreadsheetml.template.main+xml";
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), 0, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return text;
    }
    const auto failure = [archive] {
        const QString text = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return text;
    };
    zip_stat_t stat;
    zip_stat_init(&stat);
    const zip_int64_t index = zip_name_locate(archive, kTypes.constData(), 0);
    if (index < 0 || zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0) {
        return failure();
    }
    QByteArray types(qsizetype(stat.size), Qt::Uninitialized);
    zip_file_t* entry = zip_fopen_index(archive, zip_uint64_t(index), 0);
    const bool read = entry && zip_fread(entry, types.data(), stat.size) == zip_int64_t(stat.size);
    if (entry) {
        zip_fclose(entry);
    }
    if (!read || !types.contains(kSheet)) {
        return read ? u"工作簿的内容类型不明"_s : failure();
    }
    types.replace(kSheet, kTemplate);
    // The buffer is read when the archive is closed, below.
    zip_source_t* source = zip_source_buffer(archive, types.constData(), zip_uint64_t(types.size()), 0);
    if (!source || zip_file_replace(archive, zip_uint64_t(index), source, 0) != 0) {
        if (source) {
            zip_source_free(source);
        }
        return failure();
    }
    if (zip_close(archive) != 0) {
        return failure();
    }
    return {};
}

WriteResult writeSheets(QSqlQuery& query, const QList<Column>& columns, const QString& path,
                        const WriteOptions& options) {
    WriteOptions checked = options;
    checked.rowsPerSheet = std::clamp<qint64>(options.rowsPerSheet, 1, kRowsPerSheet);
    checked.reportEvery = std::max<qint64>(options.reportEvery, 1);
    return Writer(query, columns, path, checked).run();
}

}  // namespace sheets
