/*
 * Trims, cuts and counts text. QString is indexed in UTF-16 units, so cutting and counting step
 * two units over a surrogate pair and one over anything else; a lone surrogate therefore counts as
 * one character.
 */
#include "db/Text.h"

namespace db {

QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

QString cutToSize(const QString& text, int size) {
    if (size < 0 || text.size() <= size) {
        return text;  // never more code points than UTF-16 units
    }
    qsizetype units = 0;
    for (int characters = 0; characters < size && units < text.size(); ++characters) {
        // For an emoji (one surrogate pair) followed by a letter and size 1, this step adds 2 and
        // the cut keeps the pair whole.
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                  text.at(units + 1).isLowSurrogate())
                     ? 2
                     : 1;
    }
    return text.left(units);
}

int characterCount(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        }
    }
    return count;
}

}  // namespace db
