#pragma once

#include <QString>

namespace notices {

// The viewer's text stops before the notice that would take it past this many characters
// (about 4 MB in memory), so that a board of many thousand notices cannot hold up sign-in.
constexpr qsizetype kTextBudget = 2 * 1024 * 1024;

// One notice as the viewer prints it: its day, the separator and a line break, then its text
// and two line breaks.
QString noticeBlock(const QString& day, const QString& note);

// The last line of a viewer that had to leave notices out.
QString leftOutLine(qint64 count);

}  // namespace notices
