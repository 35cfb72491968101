#include "customers/IdNumber.h"

#include <algorithm>

#include "db/Text.h"

using namespace Qt::StringLiterals;

namespace customers {

namespace {

bool isDigits(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The check character of the first 17 digits: their sum weighted by 2^(17-i) mod 11, mapped.
QChar checkCharacter(QStringView first17) {
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static constexpr char16_t kCheck[] = u"10X98765432";
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        sum += first17[i].digitValue() * kWeights[i];
    }
    return QChar(kCheck[sum % 11]);
}

// The first two digits name a province-level region. 71 is Taiwan's code among the regions;
// 81, 82 and 83 also begin the residence permits of residents of Hong Kong, Macao and Taiwan,
// which carry numbers of this form, so they pass as well.
bool isProvince(int code) {
    static constexpr std::pair<int, int> kRanges[] = {{11, 15}, {21, 23}, {31, 37}, {41, 46},
                                                      {50, 54}, {61, 65}, {71, 71}, {81, 83}};
    return std::any_of(std::begin(kRanges), std::end(kRanges),
                       [code](const auto& r) { return code >= r.first && code <= r.second; });
}

}  // namespace

IdNumberCheck checkIdNumber(const QString& text, const QDate& today) {
    IdNumberCheck check;
    const QString id = db::trimBlanks(text);
    const auto refused = [&check](const QString& problem) {
        check.problem = problem;
        return check;
    };
    if (id.isEmpty()) {
        return check;
    }
    // An input method left in full-width mode types these; said first, as every other check
    // would fail on them without saying why.
    if (std::any_of(id.begin(), id.end(), [](QChar c) { return c >= u'０' && c <= u'９'; })) {
        return refused(u"身份证号含全角数字，应为半角数字"_s);
    }
    const int length = db::characterCount(id);
    if (length != 18 && length != 15) {
        return refused(u"身份证号应为18位（或15位旧号码），现为 %1 位"_s.arg(length));
    }
    const bool old = length == 15;
    const QChar last = id.back().toUpper();
    if (!isDigits(QStringView(id).left(old ? 15 : 17)) ||
        (!old && last != u'X' && !isDigits(QStringView(id).right(1)))) {
        return refused(u"身份证号只能含数字，18位号码的末位可为 X"_s);
    }
    if (!isProvince(id.left(2).toInt())) {
        return refused(u"身份证号的地区码 %1 不是省级行政区"_s.arg(id.left(2)));
    }
    // The old form holds the year without its century, always 19.
    const QString birth = old ? u"19"_s + id.mid(6, 6) : id.mid(6, 8);
    const QDate born(birth.left(4).toInt(), birth.mid(4, 2).toInt(), birth.mid(6, 2).toInt());
    if (!born.isValid()) {
        return refused(u"身份证号的出生日期 %1 不是真实的日期"_s.arg(birth));
    }
    if (born > today) {
        return refused(u"身份证号的出生日期 %1 晚于今天"_s.arg(birth));
    }
    if (born < QDate(1900, 1, 1)) {
        return refused(u"身份证号的出生日期 %1 早于1900年"_s.arg(birth));
    }
    const QString first17 = old ? id.left(6) + birth + id.mid(12, 3) : id.left(17);
    const QChar expected = checkCharacter(first17);
    if (!old && last != expected) {
        return refused(u"身份证号的校验位不对，应为 %1"_s.arg(expected));
    }
    check.valid = true;
    if (old) {
        check.eighteen = first17 + expected;
    }
    check.birthDate = born;
    check.sex = first17.at(16).digitValue() % 2 == 1 ? u"男"_s : u"女"_s;
    return check;
}

QStringList idNumberForms(const QString& text, const QDate& today) {
    const QString id = db::trimBlanks(text).toUpper();
    if (id.isEmpty()) {
        return {};
    }
    const IdNumberCheck check = checkIdNumber(id, today);
    if (!check.eighteen.isEmpty()) {
        return {id, check.eighteen};
    }
    if (check.valid && check.birthDate.year() < 2000) {
        return {id, id.left(6) + id.mid(8, 9)};
    }
    return {id};
}

}  // namespace customers
