#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>

#include "db/DbError.h"

struct sqlite3;

namespace db {
class Connection;
class Recordset;
}  // namespace db

// How a Chinese name reads in pinyin, for finding a client by what a clerk types into an
// input method (zhangwei, zw) and for ordering names as Chinese readers expect.
namespace db::pinyin {

struct Reading {
    QString full;      // the syllables in lowercase ASCII, one blank between each: "zhang wei"
    QString initials;  // the first letter of each syllable: "zw"
};

// The reading of a person's name. Its first character is read as a surname (单 shan, 曾 zeng,
// 解 xie, 仇 qiu, 区 ou, 查 zha, 尉 yu), the others as ordinary characters, one character at a
// time, so that every character gives one syllable. A character with no reading (𠮷, or a
// digit or letter) stands for itself: a run of them makes one syllable, lowercased ("o'neil");
// blanks only separate syllables.
Reading ofName(const QString& name);

// The client columns that hold names (姓名, 配偶姓名). Each has two columns of its own beside
// it: its reading ("姓名拼音") and its initials ("姓名首字母"), which the program writes with
// every change of the name.
const QStringList& nameColumns();
bool isNameColumn(const QString& column);
QString readingColumn(const QString& nameColumn);
QString initialsColumn(const QString& nameColumn);
QStringList readingColumns();  // the reading and initials of each, in that order

// Whether a typed search value can be pinyin: ASCII letters and blanks, a letter at least.
bool canBePinyin(const QString& typed);
// A typed value as it is matched with readings: lowercase, one blank between its parts and
// u for v, which input methods take for ü (lv for 吕, whose reading is lu).
QString typedForm(const QString& typed);
// Whether a name reads as typed (in typedForm) from its first syllable on: each typed part
// covers one syllable after another, the whole syllable or its first letters (zhangwei, zw,
// zhangw, zwei, zhw and zhang all read 张伟); a typed blank begins a new syllable.
bool readsAs(std::string_view reading, std::string_view typed);

// How a text of Latin letters and blanks that a name holds stands in the name's reading:
// lowercase, each run of blanks one blank, none at its ends. A name that holds the text (its
// letters' case aside) has a reading that holds this.
QString heldInReading(const QString& typed);

// readsAs as a regular expression over the reading, for a server's ~ operator: the typed
// letters and blanks in typedForm, each letter going on in the syllable or beginning the next.
QString readsAsPattern(const QString& typed);
// Makes readsAs known to SQL on an engine handle as pinyin_match(reading, typed).
int addSqlFunctions(sqlite3* handle);

// Sets the readings of the client a record set of 客户详细资料 is on, from the names it
// holds now: before its update.
DbError setReadings(Recordset& clients);

// Writes the reading and initials of every client that has none yet, in the connection's
// transaction; progress gets the share done (0 to 1) now and then.
DbError fillReadings(Connection& connection, const std::function<void(double)>& progress = {});

}  // namespace db::pinyin
