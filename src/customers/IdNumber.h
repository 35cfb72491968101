#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace customers {

// What a typed 身份证号 is, checked as the national standard (GB 11643) defines the number.
struct IdNumberCheck {
    bool valid = false;  // an 18-character number that passes every check, or a valid 15-digit one
    QString problem;     // what is wrong, one sentence in the program's words; empty when valid
    // A valid 15-digit number's 18-digit form (19 inserted, check character added); else empty.
    QString eighteen;
    QDate birthDate;  // the birth date the number holds, when valid
    QString sex;      // "男" or "女" (17th digit odd: 男), when valid
};

// text is trimmed of blanks (space and U+3000) first; an empty text is not checked (valid stays
// false, problem empty). A lower-case x as the check character counts as X.
IdNumberCheck checkIdNumber(const QString& text, const QDate& today);

// The texts, upper-cased, that stand for the same person's number as text: the trimmed text,
// and for a valid number its other form as well (the 18-digit form of a 15-digit number, the
// 15-digit form of an 18-digit one of a birth in 1900-1999). Empty for an empty text.
QStringList idNumberForms(const QString& text, const QDate& today);

}  // namespace customers
