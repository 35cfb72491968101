#pragma once

#include <QString>

namespace db {

// Removes leading and trailing blanks (spaces), as typed texts are trimmed before they
// are tested or compared.
QString trimBlanks(const QString& text);

// Cuts text to at most size characters (Unicode code points), never splitting a
// surrogate pair. A size below 0 means unlimited.
QString cutToSize(const QString& text, int size);

// Number of characters (code points) in text.
int characterCount(const QString& text);

}  // namespace db
