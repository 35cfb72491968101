#pragma once

#include <QString>

namespace db {

// Whether c is a blank: the space, or the full-width space (U+3000) that Chinese input
// methods type.
inline bool isBlank(QChar c) {
    return c == u' ' || c == u'\u3000';
}

// Removes leading and trailing blanks, as typed texts are trimmed before they are tested or
// compared.
QString trimBlanks(const QString& text);

// Cuts text to at most size characters (Unicode code points), never splitting a
// surrogate pair. A size below 0 means unlimited.
QString cutToSize(const QString& text, int size);

// Number of characters (code points) in text.
int characterCount(const QString& text);

}  // namespace db
