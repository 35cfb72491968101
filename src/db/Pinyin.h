#pragma once

#include <QString>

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

}  // namespace db::pinyin
