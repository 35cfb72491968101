// The pinyin reading of names: surnames read as surnames, one syllable a character, and what
// has no reading kept as it is.
#include <QtTest>

#include "db/Pinyin.h"

using namespace Qt::StringLiterals;

class tst_Pinyin : public QObject {
    Q_OBJECT
private slots:
    void readings_data();
    void readings();
    void otherThreadsReadTheSame();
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
    QTest::newRow("尉迟") << u"尉迟恭"_s << u"yu chi gong"_s << u"ycg"_s;
    QTest::newRow("乐 as a surname") << u"乐嘉"_s << u"yue jia"_s << u"yj"_s;
    QTest::newRow("乐 in a given name") << u"张乐"_s << u"zhang le"_s << u"zl"_s;
    QTest::newRow("no reading, not in the BMP") << u"𠮷野"_s << u"𠮷 ye"_s << u"𠮷y"_s;
    QTest::newRow("no reading, second") << u"王𡈽"_s << u"wang 𡈽"_s << u"w𡈽"_s;
    QTest::newRow("Latin and Han") << u"O'Neil 欧"_s << u"o'neil ou"_s << u"oo"_s;
    QTest::newRow("Latin only") << u"Tom Lee"_s << u"tom lee"_s << u"tl"_s;
    QTest::newRow("digits") << u"张3"_s << u"zhang 3"_s << u"z3"_s;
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
    const QStringList names = {u"单田芳"_s, u"曾国藩"_s, u"尉迟恭"_s, u"张伟"_s};
    QStringList expected;
    for (const QString& n : names) {
        expected.append(db::pinyin::ofName(n).full);
    }
    QList<QStringList> got(4);
    QList<QThread*> threads;
    for (int i = 0; i < 4; ++i) {
        threads.append(QThread::create([&got, &names, i] {
            for (int round = 0; round < 200; ++round) {
                QStringList one;
                for (const QString& n : names) {
                    one.append(db::pinyin::ofName(n).full);
                }
                got[i] = one;
            }
        }));
        threads.last()->start();
    }
    for (QThread* t : threads) {
        QVERIFY(t->wait(60000));
        delete t;
    }
    for (const QStringList& one : got) {
        QCOMPARE(one, expected);
    }
}

QTEST_GUILESS_MAIN(tst_Pinyin)
#include "tst_pinyin.moc"
