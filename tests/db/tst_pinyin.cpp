// The pinyin reading of names: surnames read as surnames, one syllable a character, and what
// has no reading kept as it is.
#include <QtTest>

#include "../support/TempDatabase.h"
#include "db/Pinyin.h"

using namespace Qt::StringLiterals;

// Checks the path from a name to its stored reading, and from what a user types to a match against
// that reading. Names are turned into syllables and initials, typed text is brought to a plain
// form, and that form is compared with the start of a reading. The last two tests work on a
// temporary database and check that missing readings are filled in without disturbing those
// already there or the table's indexes. The tables of rows are the specification: each odd reading
// stands there with its expected result.
class tst_Pinyin : public QObject {
    Q_OBJECT
private slots:
    void readings_data();
    void readings();
    void otherThreadsReadTheSame();
    void typedValues_data();
    void typedValues();
    void readsAsTyped_data();
    void readsAsTyped();
    void fillWritesTheMissingReadings();
    void fillOfManyKeepsTheIndexes();
};

void tst_Pinyin::readings_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("initials");
    QTest::newRow("plain") << u"张伟"_s << u"zhang wei"_s << u"zw"_s;
    QTest::newRow("单 as a surname") << u"单田芳"_s << u"shan tian fang"_s << u"stf"_s;
    QTest::newRow("单 in a given name") << u"王单"_s << u"wang dan"_s << u"wd"_s;
    QTest::newRow("曾") << u"曾国藩"_s << u"zeng guo fan"_s << u"zgf"_s;
    QTest::newRow("解") << u"解缙"_s << u"xie jin"_s << u"xj"_s;
    QTest::newRow("仇") << u"仇英"_s << u"qiu ying"_s << u"qy"_s;
    QTest::newRow("区") << u"区家明"_s << u"ou jia ming"_s << u"ojm"_s;
    QTest::newRow("查") << u"查良镛"_s << u"zha liang yong"_s << u"zly"_s;
    // A surname of two characters: 尉 is yu here, though elsewhere it is commonly wei.
    QTest::newRow("尉迟") << u"尉迟恭"_s << u"yu chi gong"_s << u"ycg"_s;
    QTest::newRow("乐 as a surname") << u"乐嘉"_s << u"yue jia"_s << u"yj"_s;
    QTest::newRow("乐 in a given name") << u"张乐"_s << u"zhang le"_s << u"zl"_s;
    QTest::newRow("given name, polyphones 朝 and 行") << u"刘朝行"_s << u"liu chao xing"_s << u"lcx"_s;
    // Read a character at a time, the common reading wins: 长 in 长春 is chang, not zhang.
    QTest::newRow("given name, 长 as it reads alone") << u"李长春"_s << u"li zhang chun"_s << u"lzc"_s;
    QTest::newRow("ü without its dots") << u"吕女"_s << u"lu nu"_s << u"ln"_s;
    // The character takes two UTF-16 units, and the initials must keep both, not the first half
    // alone.
    QTest::newRow("no reading, not in the BMP") << u"𠮷野"_s << u"𠮷 ye"_s << u"𠮷y"_s;
    QTest::newRow("no reading, second") << u"王𡈽"_s << u"wang 𡈽"_s << u"w𡈽"_s;
    // A Latin word counts as one syllable, apostrophe included, and gives one initial: o'neil and
    // ou make "oo".
    QTest::newRow("Latin and Han") << u"O'Neil 欧"_s << u"o'neil ou"_s << u"oo"_s;
    QTest::newRow("Latin only") << u"Tom Lee"_s << u"tom lee"_s << u"tl"_s;
    QTest::newRow("digits") << u"张3"_s << u"zhang 3"_s << u"z3"_s;
    // The blank between the characters does not add to the one that parts syllables.
    QTest::newRow("blanks around") << u"  张 伟 "_s << u"zhang wei"_s << u"zw"_s;
    QTest::newRow("empty") << QString() << QString() << QString();
}

void tst_Pinyin::readings() {
    QFETCH(QString, name);
    QFETCH(QString, full);
    QFETCH(QString, initials);
    const db::pinyin::Reading r = db::pinyin::ofName(name);
    QCOMPARE(r.full, full);
    QCOMPARE(r.initials, initials);
}

// Every thread has transliterators of its own: readings made at once on several threads are
// those of the window's thread.
void tst_Pinyin::otherThreadsReadTheSame() {
    // Read by all the threads at once, which is sound because the list is const and outlives them.
    const QStringList names = {u"单田芳"_s, u"曾国藩"_s, u"尉迟恭"_s, u"张伟"_s};
    QStringList expected;
    for (const QString& n : names) {
        expected.append(db::pinyin::ofName(n).full);
    }
    // Sized before any thread starts, so each thread writes to its own element and the list never
    // grows under another.
    QList<QStringList> got(4);
    QList<QThread*> threads;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value, since the loop changes it while the thread runs.
        threads.append(QThread::create([&got, &names, i] {
            for (int round = 0; round < 200; ++round) {
                QStringList one;
                for (const QString& n : names) {
                    one.append(db::pinyin::ofName(n).full);
                }
                // Each round overwrites the one before, so the list compared below is that of the
                // last of 200 rounds.
                got[i] = one;
            }
        }));
        threads.last()->start();
    }
    // The results may be read only after every thread has ended. QThread::create leaves the thread
    // object to its caller, hence the delete.
    for (QThread* t : threads) {
        QVERIFY(t->wait(60000));
        delete t;
    }
    for (const QStringList& one : got) {
        QCOMPARE(one, expected);
    }
}

// Two separate answers for one typed text: whether it can be pinyin at all, and its form in lower
// case with single blanks. The form drops what is not a plain letter, so "z3" still yields "z" and
// only the first answer tells that a digit was there.
void tst_Pinyin::typedValues_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("canBePinyin");
    QTest::addColumn<QString>("form");
    QTest::newRow("initials") << u"zw"_s << true << u"zw"_s;
    QTest::newRow("capitals, blanks of both widths") << u" ZhAng\u3000 Wei "_s << true << u"zhang wei"_s;
    QTest::newRow("v for ü") << u"lv"_s << true << u"lu"_s;
    QTest::newRow("a digit") << u"z3"_s << false << u"z"_s;
    QTest::newRow("an apostrophe") << u"o'neil"_s << false << u"oneil"_s;
    QTest::newRow("Han") << u"张w"_s << false << u"w"_s;
    QTest::newRow("full-width letters") << u"ｚｗ"_s << false << QString();
    QTest::newRow("blanks only") << u" \u3000 "_s << false << QString();
}

void tst_Pinyin::typedValues() {
    QFETCH(QString, typed);
    QFETCH(bool, canBePinyin);
    QFETCH(QString, form);
    QCOMPARE(db::pinyin::canBePinyin(typed), canBePinyin);
    QCOMPARE(db::pinyin::typedForm(typed), form);
}

// The typed text must start at the first syllable, and each piece of it must be the start of the
// next syllable in turn. It may stop early but may not skip: "zhwe" is zh for zhang and we for
// wei.
void tst_Pinyin::readsAsTyped_data() {
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("typed");  // in its typed form
    QTest::addColumn<bool>("reads");
    const QString zw = u"zhang wei"_s;
    QTest::newRow("whole") << zw << u"zhangwei"_s << true;
    QTest::newRow("whole, with its blank") << zw << u"zhang wei"_s << true;
    QTest::newRow("initials") << zw << u"zw"_s << true;
    QTest::newRow("syllable, then an initial") << zw << u"zhangw"_s << true;
    QTest::newRow("initial, then a syllable") << zw << u"zwei"_s << true;
    QTest::newRow("the start of each") << zw << u"zhwe"_s << true;
    QTest::newRow("one syllable") << zw << u"zhang"_s << true;
    QTest::newRow("from the second syllable") << zw << u"wei"_s << false;
    QTest::newRow("from inside a syllable") << zw << u"hang"_s << false;
    QTest::newRow("more than the name") << zw << u"zhangweii"_s << false;
    QTest::newRow("letters swapped") << zw << u"zhangwie"_s << false;
    QTest::newRow("initials backwards") << zw << u"wz"_s << false;
    // After the blank a new syllable is due, and "ang" does not start wei.
    QTest::newRow("a blank inside a syllable") << zw << u"zh angwei"_s << false;
    // Once zhang is used up, xiu is next, and "ying" does not start it.
    QTest::newRow("a syllable left out") << u"zhang xiu ying"_s << u"zhangying"_s << false;
    QTest::newRow("three initials") << u"zhang xiu ying"_s << u"zxy"_s << true;
    QTest::newRow("a mix of three") << u"zhang xiu ying"_s << u"zxiuy"_s << true;
    // The typed letters could end a syllable or begin the next: both ways are tried.
    QTest::newRow("either way") << u"xi an"_s << u"xian"_s << true;
    QTest::newRow("either way, one syllable") << u"xian"_s << u"xian"_s << true;
    // No typed letter can stand for the first character, so the match never gets to ye.
    QTest::newRow("a character without a reading, first") << u"𠮷 ye"_s << u"y"_s << false;
    QTest::newRow("a character without a reading, after") << u"wang 𡈽"_s << u"w"_s << true;
    QTest::newRow("Latin letters as they are") << u"o'neil ou"_s << u"oou"_s << true;
    // The typed form of o'neil is "oneil", whose n meets the apostrophe in the reading and fails.
    QTest::newRow("Latin letters past a mark") << u"o'neil ou"_s << u"oneil"_s << false;
    QTest::newRow("an empty name") << QString() << u"z"_s << false;
}

void tst_Pinyin::readsAsTyped() {
    QFETCH(QString, reading);
    QFETCH(QString, typed);
    QFETCH(bool, reads);
    // readsAs is given UTF-8 bytes as pointer and length, so both arrays are held in locals during
    // the call.
    const QByteArray r = reading.toUtf8();
    const QByteArray t = typed.toUtf8();
    QCOMPARE(db::pinyin::readsAs({r.constData(), size_t(r.size())}, {t.constData(), size_t(t.size())}),
             reads);
}

// The readings are written for the clients without them, those of names that are empty or
// null as empty texts; a reading written before stays as it is.
void tst_Pinyin::fillWritesTheMissingReadings() {
    TempDatabase d;
    // The reading columns are left out and so start as null, which is what marks a reading as
    // missing.
    d.exec(
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 配偶姓名) VALUES ('001', '张伟', '单丽'), "
        u"('002', '曾国藩', NULL), ('003', '', '')"_s);
    // 'kept' is not how 王芳 reads, so a rewrite of this row would show.
    d.exec(
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 姓名拼音, 姓名首字母, 配偶姓名拼音, 配偶姓名首字母) "
        u"VALUES ('004', '王芳', 'kept', 'k', '', '')"_s);
    d.fillReadings();
    // A null appears as '-', apart from an empty text; without coalesce one null would turn the
    // whole joined string null.
    const auto row = [&](const QString& number) {
        return d
            .scalar(
                u"SELECT coalesce(姓名拼音, '-') || '|' || coalesce(姓名首字母, '-') || '|' || "
                u"coalesce(配偶姓名拼音, '-') || '|' || coalesce(配偶姓名首字母, '-') "
                u"FROM 客户详细资料 WHERE 客户编号 = ?"_s,
                {number})
            .toString();
    };
    QCOMPARE(row(u"001"_s), u"zhang wei|zw|shan li|sl"_s);
    QCOMPARE(row(u"002"_s), u"zeng guo fan|zgf||"_s);
    QCOMPARE(row(u"003"_s), u"|||"_s);
    QCOMPARE(row(u"004"_s), u"kept|k||"_s);
}

// Readings for many clients are written with the indexes that hold them built afterwards:
// the file has the same indexes after as before, and they serve the readings written.
void tst_Pinyin::fillOfManyKeepsTheIndexes() {
    FILE_ONLY();  // the file's indexes are set aside while many readings go in
    TempDatabase d;
    // Indexes that SQLite makes for its own constraints have no sql and are left out. Sorting by
    // name keeps the order in which indexes are built again from mattering.
    const QString indexes =
        u"SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master "
        u"WHERE type = 'index' AND sql IS NOT NULL ORDER BY name)"_s;
    const QString before = d.scalar(indexes).toString();
    // i runs from 1 to 12000, so each of the three names gets 4000 clients; 单丽 has i = 1, 4, up to
    // 11998.
    d.exec(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
        u"INSERT INTO 客户详细资料 (客户编号, 姓名) SELECT printf('%05d', i), "
        u"CASE i % 3 WHEN 0 THEN '张伟' WHEN 1 THEN '单丽' ELSE '曾国藩' END FROM n"_s);
    d.fillReadings();
    QCOMPARE(d.scalar(indexes).toString(), before);
    // INDEXED BY makes the query fail when that index is gone, where a plain query would quietly
    // scan the table and still count 4000.
    QCOMPARE(d.scalar(u"SELECT count(*) FROM 客户详细资料 INDEXED BY 客户详细资料_姓名拼音 "
                      u"WHERE 姓名拼音 = 'shan li' AND 姓名首字母 = 'sl'"_s)
                 .toInt(),
             4000);
    // No client here has a spouse's name, yet the spouse's initials must be empty text, not null.
    QCOMPARE(d.scalar(u"SELECT count(*) FROM 客户详细资料 WHERE 姓名拼音 IS NULL OR 配偶姓名首字母 IS NULL"_s)
                 .toInt(),
             0);
    // The check also compares index entries with the table's rows, so an index built without some
    // of them would show.
    QCOMPARE(d.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
}

QTEST_GUILESS_MAIN(tst_Pinyin)
#include "tst_pinyin.moc"
