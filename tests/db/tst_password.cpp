// The password storage rule and the text helpers it relies on.
#include <QtTest>

#include "db/Password.h"
#include "db/Text.h"

using namespace Qt::StringLiterals;
using db::password::Verdict;

// Checks how passwords are hashed and compared with what is stored, and how text is cut and
// trimmed. Qt Test runs each slot that has a matching `_data` slot once per row of its table, and
// the row brings both the input and the expected result. A stored password may be a hash or clear
// text, and the verdict tells the two kinds of match apart. No row depends on another.
class TestPassword : public QObject {
    Q_OBJECT
private slots:
    void hashIsArgon2idAndSalted();
    void verify_data();
    void verify();
    void cutToSize_data();
    void cutToSize();
    void trimBlanksTrimsSpacesOfBothWidths();
};

void TestPassword::hashIsArgon2idAndSalted() {
    const QString a = db::password::hash(u"秘密 pass"_s);
    const QString b = db::password::hash(u"秘密 pass"_s);
    QVERIFY(a.startsWith(u"$argon2id$"_s));
    QVERIFY(a != b);          // own salt each time
    QVERIFY(a.size() < 128);  // fits the account column
    QVERIFY(db::password::isHashForm(a));
    // The algorithm's name without its dollar signs is not taken for a hash.
    QVERIFY(!db::password::isHashForm(u"argon2id"_s));
    QVERIFY(!a.contains(u"秘密"_s));
}

void TestPassword::verify_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("verdict");
    // Made while the table is built, because the salt differs on each run and the value cannot be
    // written down in advance.
    const QString hashed = db::password::hash(u"Abc123"_s);
    // The column holds an int, so the enum needs no metatype declaration.
    const auto v = [](Verdict x) { return int(x); };
    QTest::newRow("hash, right") << u"Abc123"_s << hashed << v(Verdict::Match);
    QTest::newRow("hash, blanks around typed") << u"  Abc123 "_s << hashed << v(Verdict::Match);
    QTest::newRow("hash, other case") << u"abc123"_s << hashed << v(Verdict::NoMatch);
    QTest::newRow("hash, wrong") << u"Abc1234"_s << hashed << v(Verdict::NoMatch);
    QTest::newRow("clear, right") << u"Abc123"_s << u"Abc123"_s << v(Verdict::MatchLegacyClear);
    QTest::newRow("clear, both trimmed") << u" Abc123"_s << u"Abc123  "_s << v(Verdict::MatchLegacyClear);
    QTest::newRow("clear, case-sensitive") << u"ABC123"_s << u"Abc123"_s << v(Verdict::NoMatch);
    QTest::newRow("clear, prefix only") << u"Abc"_s << u"Abc123"_s << v(Verdict::NoMatch);
    QTest::newRow("clear, Chinese") << u"密码"_s << u"密码"_s << v(Verdict::MatchLegacyClear);
    // Three blanks trim to nothing, which equals the empty stored value, so this is a clear match.
    QTest::newRow("blanks against empty clear") << u"   "_s << QString() << v(Verdict::MatchLegacyClear);
    QTest::newRow("blanks against a hash") << u"   "_s << hashed << v(Verdict::NoMatch);
    // Costs that would keep the window busy for good (or for minutes) are not computed.
    const QString tail = u"$c29tZXNhbHRzb21lc2FsdA$rBHc8OCxDXiTM1e6OgH4ttCfzJiClEnMAKmuH8RRCAY"_s;
    // Memory and lanes are small here, so the number of passes alone must cause the refusal.
    QTest::newRow("hash, absurd passes")
        << u"x"_s << u"$argon2id$v=19$m=8,t=4294967295,p=1"_s + tail << v(Verdict::NoMatch);
    QTest::newRow("hash, absurd memory")
        << u"x"_s << u"$argon2id$v=19$m=4294967295,t=2,p=1"_s + tail << v(Verdict::NoMatch);
    // Memory of 65536 KiB (64 MiB) and two passes are modest, which leaves the 64 lanes as the
    // reason.
    QTest::newRow("hash, many lanes")
        << u"x"_s << u"$argon2id$v=19$m=65536,t=2,p=64"_s + tail << v(Verdict::NoMatch);
}

// Whether a refusal is expected is read from the row's name, so a new row with refused costs needs
// "absurd" or "lanes" in it.
void TestPassword::verify() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(int, verdict);
    QString refusal;
    QCOMPARE(int(db::password::verify(typed, stored, &refusal)), verdict);
    // Only a hash whose costs are refused says why.
    QCOMPARE(refusal.isEmpty(), !QString::fromLatin1(QTest::currentDataTag()).contains(u"absurd"_s) &&
                                    !QString::fromLatin1(QTest::currentDataTag()).contains(u"lanes"_s));
}

void TestPassword::cutToSize_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("expected");
    const QString emoji = u"😀"_s;  // two UTF-16 units, one character
    QTest::newRow("short stays") << u"张三"_s << 50 << u"张三"_s;
    QTest::newRow("Chinese counted in characters") << QString(60, u'张') << 50 << QString(50, u'张');
    QTest::newRow("unlimited") << QString(10000, u'x') << -1 << QString(10000, u'x');
    // 51 characters in 53 UTF-16 units: the cut at 50 characters keeps 49 letters and one whole
    // emoji, 51 units.
    QTest::newRow("emoji never split")
        << (QString(49, u'a') + emoji + emoji) << 50 << (QString(49, u'a') + emoji);
    QTest::newRow("all emoji") << emoji.repeated(5) << 3 << emoji.repeated(3);
    QTest::newRow("zero") << u"abc"_s << 0 << QString();
}

void TestPassword::cutToSize() {
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(QString, expected);
    QCOMPARE(db::cutToSize(text, size), expected);
    // A negative size means no limit, and no count could be at or below -1.
    if (size >= 0) {
        QVERIFY(db::characterCount(db::cutToSize(text, size)) <= size);
    }
}

// Blanks go from the ends only: the one between two words stays, and a tab is not a blank.
void TestPassword::trimBlanksTrimsSpacesOfBothWidths() {
    QCOMPARE(db::trimBlanks(u"  a b  "_s), u"a b"_s);
    QCOMPARE(db::trimBlanks(u"    "_s), QString());
    QCOMPARE(db::trimBlanks(u"\u3000王 五\u3000 "_s), u"王 五"_s);  // the full-width blank of input methods
    QCOMPARE(db::trimBlanks(u"\u3000\u3000"_s), QString());
    QCOMPARE(db::trimBlanks(u"\ta\t"_s), u"\ta\t"_s);
}

QTEST_GUILESS_MAIN(TestPassword)
#include "tst_password.moc"
