// The check of a typed 身份证号: the 18-character form with its check character, the old
// 15-digit form and its 18-digit form, the birth date and sex the number holds, and what is
// said of a number that is wrong.
#include <QtTest>

#include "customers/IdNumber.h"

using namespace Qt::StringLiterals;
using customers::checkIdNumber;
using customers::idNumberForms;

namespace {

// Passed to both functions in place of the clock, so the rows keep their meaning whatever day the
// test runs. The rows for 20240601 and 20240602 sit on either side of it and must move with it.
const QDate kToday(2024, 6, 1);

}  // namespace

// QtTest runs each private slot as a test, except that a slot named with the suffix _data fills
// the table for its namesake, which then runs once per row.
class tst_IdNumber : public QObject {
    Q_OBJECT
private slots:
    void check_data();
    void check();
    void forms_data();
    void forms();
};

void tst_IdNumber::check_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("problem");  // empty: valid, or not checked when born is null
    QTest::addColumn<QDate>("born");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("eighteen");
    const QString noCheck;
    // An 18-character number leaves eighteen empty, and check() then expects the result's field to
    // be empty too. Only 15-digit rows name a longer form.
    const auto valid = [](const char* name, const QString& typed, QDate born, const QString& sex,
                          const QString& eighteen = {}) {
        QTest::newRow(name) << typed << QString() << born << sex << eighteen;
    };
    // The null date makes check() expect an invalid result with no birth date, sex or long form,
    // even where the typed number holds a readable date.
    const auto wrong = [](const char* name, const QString& typed, const QString& problem) {
        QTest::newRow(name) << typed << problem << QDate() << QString() << QString();
    };
    valid("ending in X", u"11010519491231002X"_s, {1949, 12, 31}, u"女"_s);
    valid("ending in x", u"11010519491231002x"_s, {1949, 12, 31}, u"女"_s);
    valid("ending in a digit", u"440306198508121536"_s, {1985, 8, 12}, u"男"_s);
    valid("a leap day", u"65010220000229001X"_s, {2000, 2, 29}, u"男"_s);
    valid("born today", u"110105202406010013"_s, kToday, u"男"_s);
    valid("a residence permit of Taiwan", u"830000199201010025"_s, {1992, 1, 1}, u"女"_s);
    valid("blanks around", u"\u3000 11010519491231002X "_s, {1949, 12, 31}, u"女"_s);
    // The long form puts 19 before the two-digit year and appends the check character: 110105
    // 491231 002 becomes 110105 19491231 002 X. The last digit of 002 is even, hence 女; 153 in the
    // next row is odd, hence 男.
    valid("15 digits", u"110105491231002"_s, {1949, 12, 31}, u"女"_s, u"11010519491231002X"_s);
    valid("15 digits, a man", u"440306850812153"_s, {1985, 8, 12}, u"男"_s, u"440306198508121536"_s);

    wrong("a wrong check character", u"110105194912310021"_s, u"身份证号的校验位不对，应为 X"_s);
    wrong("a wrong check digit", u"440306198508121530"_s, u"身份证号的校验位不对，应为 6"_s);
    wrong("X for a digit", u"44030619850812153X"_s, u"身份证号的校验位不对，应为 6"_s);
    // This number's check character is wrong as well (9 would fit, not 1), so the row also holds
    // the order of the checks: the date is reported before the check character.
    wrong("no such day", u"110105190002300011"_s, u"身份证号的出生日期 19000230 不是真实的日期"_s);
    wrong("no such day, 15 digits", u"110105490230002"_s, u"身份证号的出生日期 19490230 不是真实的日期"_s);
    wrong("born in the future", u"110105203001010015"_s, u"身份证号的出生日期 20300101 晚于今天"_s);
    wrong("born tomorrow", u"110105202406020013"_s, u"身份证号的出生日期 20240602 晚于今天"_s);
    wrong("born before 1900", u"110105189912310012"_s, u"身份证号的出生日期 18991231 早于1900年"_s);
    wrong("an unknown province", u"990105194912310021"_s, u"身份证号的地区码 99 不是省级行政区"_s);
    wrong("between provinces", u"200105194912310021"_s, u"身份证号的地区码 20 不是省级行政区"_s);
    // The full-width Ｘ at the end doesn't change the message, as full-width digits are reported
    // first. Alone, as in a later row, it counts as a wrong character.
    wrong("full-width digits", u"１１０１０５１９４９１２３１００２Ｘ"_s,
          u"身份证号含全角数字，应为半角数字"_s);
    wrong("one full-width digit", u"1101051949123100２X"_s, u"身份证号含全角数字，应为半角数字"_s);
    wrong("16 digits", u"1101051949123100"_s, u"身份证号应为18位（或15位旧号码），现为 16 位"_s);
    wrong("19 digits", u"11010519491231002X0"_s, u"身份证号应为18位（或15位旧号码），现为 19 位"_s);
    // Only outer blanks are dropped. The inner one counts towards the 19, and the length is
    // reported before the character.
    wrong("blanks inside", u"110105 19491231002X"_s, u"身份证号应为18位（或15位旧号码），现为 19 位"_s);
    wrong("a letter inside", u"1101051949A231002X"_s, u"身份证号只能含数字，18位号码的末位可为 X"_s);
    wrong("X ending 15 digits", u"11010549123100X"_s, u"身份证号只能含数字，18位号码的末位可为 X"_s);
    wrong("a Chinese character", u"11010519491231002号"_s, u"身份证号只能含数字，18位号码的末位可为 X"_s);
    wrong("a full-width X", u"11010519491231002Ｘ"_s, u"身份证号只能含数字，18位号码的末位可为 X"_s);
    wrong("nothing", QString(), noCheck);
    wrong("blanks only", u" \u3000 "_s, noCheck);
}

void tst_IdNumber::check() {
    QFETCH(QString, typed);
    QFETCH(QString, problem);
    QFETCH(QDate, born);
    QFETCH(QString, sex);
    QFETCH(QString, eighteen);
    const customers::IdNumberCheck c = checkIdNumber(typed, kToday);
    QCOMPARE(c.problem, problem);
    // The table has no column for validity: a row is expected to be valid exactly when it gives a
    // birth date.
    QCOMPARE(c.valid, born.isValid());
    QCOMPARE(c.birthDate, born);
    QCOMPARE(c.sex, sex);
    QCOMPARE(c.eighteen, eighteen);
    if (!eighteen.isEmpty()) {
        // The 18-digit form is valid itself and says the same.
        const customers::IdNumberCheck long18 = checkIdNumber(eighteen, kToday);
        QVERIFY(long18.valid);
        QCOMPARE(long18.birthDate, born);
        QCOMPARE(long18.sex, sex);
    }
}

void tst_IdNumber::forms_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("forms");
    QTest::newRow("15 digits") << u"110105491231002"_s
                               << QStringList{u"110105491231002"_s, u"11010519491231002X"_s};
    // The typed form comes first, trimmed and with a capital X. The short one drops the century
    // and the check character, which is possible only for births in 19xx, so the next row expects
    // one form.
    QTest::newRow("18, born in the 1900s")
        << u" 11010519491231002x"_s << QStringList{u"11010519491231002X"_s, u"110105491231002"_s};
    QTest::newRow("18, born in 2000") << u"65010220000229001X"_s << QStringList{u"65010220000229001X"_s};
    QTest::newRow("not valid") << u" abc12 "_s << QStringList{u"ABC12"_s};
    QTest::newRow("nothing") << u"\u3000"_s << QStringList{};
}

void tst_IdNumber::forms() {
    QFETCH(QString, typed);
    QFETCH(QStringList, forms);
    // The lists are compared in order, so swapping the two forms fails.
    QCOMPARE(idNumberForms(typed, kToday), forms);
}

QTEST_GUILESS_MAIN(tst_IdNumber)
#include "tst_idnumber.moc"
