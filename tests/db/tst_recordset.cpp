// The record set the windows use: positions, fields, writes, and what it refuses.
#include <QDate>
#include <QtTest>

#include "../support/TempDatabase.h"
#include "db/Connection.h"
#include "db/Recordset.h"

using namespace Qt::StringLiterals;
using db::Condition;
using db::Recordset;

class TestRecordset : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void emptyResultIsAtBothEnds();
    void movesCountsAndPositions();
    void fieldsByNameAndPosition();
    void chineseIdentifiersAndBoundValues();
    void hostileTextRoundTrips_data();
    void hostileTextRoundTrips();
    void textIsCutToTheColumnSize();
    void addUpdateCancelDelete();
    void typedValuesAreStoredInTheirForm();
    void refusesNamesNotInTheDatabase_data();
    void refusesNamesNotInTheDatabase();
    void viewIsReadOnly();
    void containsTakesWildcards();
    void requerySeesNewRows();
    void rowDeletedElsewhereIsNotWritten_data();
    void rowDeletedElsewhereIsNotWritten();
    void rowChangedElsewhereIsNotOverwritten_data();
    void rowChangedElsewhereIsNotOverwritten();
    void rowChangedRightAfterAWriteIsNotOverwritten_data();
    void rowChangedRightAfterAWriteIsNotOverwritten();
    void tableWithoutAKeyOfItsOwn();

private:
    TempDatabase* d = nullptr;
    db::Connection* c = nullptr;
};

void TestRecordset::init() {
    d = new TempDatabase;
    d->exec(
        u"INSERT INTO 隶属营业厅 (id, 隶属营业厅, 上层营业厅, 层次) VALUES (1, '总部', '', 1), (2, '东区', '总部', 2)"_s);
    d->exec(
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES "
        u"('003', '王五', 2), ('001', '张三', 1), ('002', '李四', 2)"_s);
    c = new db::Connection;
    QVERIFY(!c->open(d->path()));
}

void TestRecordset::cleanup() {
    delete c;
    delete d;
}

void TestRecordset::emptyResultIsAtBothEnds() {
    Recordset rs(*c);
    QVERIFY(!rs.open({u"客户详细资料"_s, {}, {Condition::equals(u"客户编号"_s, u"999"_s)}, {}}));
    QVERIFY(rs.isOpen());
    QVERIFY(rs.isEOF());
    QVERIFY(rs.isBOF());
    QCOMPARE(rs.recordCount(), 0);
    QCOMPARE(rs.absolutePosition(), 0);
    QVERIFY(rs.value(u"姓名"_s).isNull());
    QCOMPARE(rs.setValue(u"姓名"_s, u"x"_s).code, int(db::kSqliteMisuse));
    QVERIFY(rs.deleteCurrent());
}

void TestRecordset::movesCountsAndPositions() {
    Recordset rs(*c);
    QVERIFY(!rs.open({u"客户详细资料"_s, {u"客户编号"_s, u"姓名"_s}, {}, {u"客户编号"_s}}));
    QCOMPARE(rs.recordCount(), 3);
    QVERIFY(!rs.isEOF() && !rs.isBOF());
    QCOMPARE(rs.text(u"客户编号"_s), u"001"_s);
    QCOMPARE(rs.absolutePosition(), 1);
    rs.moveLast();
    QCOMPARE(rs.text(u"姓名"_s), u"王五"_s);
    rs.moveNext();
    QVERIFY(rs.isEOF());
    rs.moveNext();  // stays at the end
    QVERIFY(rs.isEOF());
    rs.movePrevious();
    QCOMPARE(rs.absolutePosition(), 3);
    rs.moveFirst();
    rs.movePrevious();
    QVERIFY(rs.isBOF());
    rs.setAbsolutePosition(2);
    QCOMPARE(rs.text(u"客户编号"_s), u"002"_s);
    QStringList walked;
    for (rs.moveFirst(); !rs.isEOF(); rs.moveNext()) {
        walked.append(rs.text(u"客户编号"_s));
    }
    QCOMPARE(walked, (QStringList{u"001"_s, u"002"_s, u"003"_s}));
}

void TestRecordset::fieldsByNameAndPosition() {
    Recordset rs(*c);
    QVERIFY(!rs.open({u"隶属营业厅"_s, {}, {}, {u"id"_s}}));
    QCOMPARE(rs.fieldCount(), 5);
    QCOMPARE(rs.fieldName(0), u"id"_s);
    QCOMPARE(rs.fieldIndex(u"层次"_s), 4);
    QCOMPARE(rs.fieldIndex(u"rowid"_s), -1);  // the identity is the layer's, not a field
    QCOMPARE(rs.value(1), rs.value(u"隶属营业厅"_s));
    QCOMPARE(rs.value(u"id"_s).toLongLong(), 1);
    QCOMPARE(rs.definedSize(1), 50);
    QCOMPARE(rs.definedSize(u"层次"_s), -1);
    QCOMPARE(rs.text(u"上层营业厅"_s), QString());
    QVERIFY(!rs.value(u"上层营业厅"_s).isNull());  // zero-length, not null
}

void TestRecordset::chineseIdentifiersAndBoundValues() {
    Recordset rs(*c);
    QVERIFY(!rs.open({u"v客户详细资料"_s,
                      {u"客户编号"_s, u"隶属营业厅"_s, u"姓名"_s},
                      {Condition::equals(u"隶属营业厅"_s, u"东区"_s)},
                      {u"姓名"_s}}));
    QCOMPARE(rs.recordCount(), 2);
    QCOMPARE(rs.text(u"姓名"_s), u"李四"_s);
    QCOMPARE(rs.text(u"隶属营业厅"_s), u"东区"_s);
    // Several conditions are AND-ed, each value bound.
    QVERIFY(
        !rs.open({u"客户详细资料"_s,
                  {},
                  {Condition::equals(u"隶属营业厅"_s, 2), {u"客户编号"_s, Condition::Op::Greater, u"002"_s}},
                  {}}));
    QCOMPARE(rs.recordCount(), 1);
    QCOMPARE(rs.text(u"姓名"_s), u"王五"_s);
}

void TestRecordset::hostileTextRoundTrips_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("quote") << u"O'Neil"_s;
    QTest::newRow("injection") << u"'; DROP TABLE 系统管理员; --"_s;
    QTest::newRow("double quotes") << u"\"姓名\" FROM x"_s;
    QTest::newRow("emoji and Chinese") << u"张😀三"_s;
    QTest::newRow("blanks kept") << u"  空格  "_s;
    QTest::newRow("long text") << QString(10000, u'长');
    QTest::newRow("placeholder look-alike") << u":name ? %1"_s;
}

void TestRecordset::hostileTextRoundTrips() {
    QFETCH(QString, text);
    const qint64 accounts = d->count(u"系统管理员"_s);
    Recordset rs(*c);
    QVERIFY(!rs.open({u"客户详细资料"_s, {}, {}, {}}));
    rs.addNew();
    QVERIFY(!rs.setValue(u"客户编号"_s, u"900"_s));
    QVERIFY(!rs.setValue(u"姓名"_s, text.left(50)));
    QVERIFY(!rs.setValue(u"隶属营业厅"_s, 1));
    QVERIFY(!rs.setValue(u"个人简历"_s, text));
    QVERIFY(!rs.update());

    Recordset back(*c);
    QVERIFY(!back.open({u"客户详细资料"_s, {}, {Condition::equals(u"个人简历"_s, text)}, {}}));
    QCOMPARE(back.recordCount(), 1);
    QCOMPARE(back.text(u"个人简历"_s), text);
    QCOMPARE(back.text(u"姓名"_s), text.left(50));
    QCOMPARE(d->count(u"系统管理员"_s), accounts);
    QCOMPARE(d->count(u"客户详细资料"_s), 4);
}

void TestRecordset::textIsCutToTheColumnSize() {
    Recordset rs(*c);
    QVERIFY(!rs.open({u"隶属营业厅"_s, {}, {Condition::equals(u"id"_s, 1)}, {}}));
    const QString emoji = u"😀"_s;
    QVERIFY(!rs.setValue(u"隶属营业厅"_s, QString(49, u'营') + emoji + emoji));
    QVERIFY(!rs.update());
    QCOMPARE(d->scalar(u"SELECT 隶属营业厅 FROM 隶属营业厅 WHERE id = 1"_s).toString(),
             QString(49, u'营') + emoji);
    QVERIFY(!rs.setValue(u"营业厅职责"_s, QString(300, u'责')));
    QVERIFY(!rs.update());
    QCOMPARE(d->scalar(u"SELECT length(营业厅职责) FROM 隶属营业厅 WHERE id = 1"_s).toInt(), 255);
}

void TestRecordset::addUpdateCancelDelete() {
    Recordset rs(*c);
    QVERIFY(!rs.open({u"隶属营业厅"_s, {}, {}, {u"层次"_s, u"id"_s}}));
    rs.addNew();
    QVERIFY(rs.isNewRow());
    QVERIFY(!rs.setValue(u"隶属营业厅"_s, u"西区"_s));
    QVERIFY(!rs.setValue(u"层次"_s, 2));
    QVERIFY(!rs.update());
    QCOMPARE(rs.recordCount(), 3);
    QCOMPARE(rs.text(u"隶属营业厅"_s), u"西区"_s);
    QCOMPARE(rs.text(u"上层营业厅"_s), QString());  // the column's default came back
    QVERIFY(rs.value(u"id"_s).toLongLong() > 2);    // the database numbered it

    rs.moveFirst();
    QVERIFY(!rs.setValue(u"营业厅职责"_s, u"管理"_s));
    QCOMPARE(rs.text(u"营业厅职责"_s), u"管理"_s);  // the pending value shows
    rs.cancelUpdate();
    QCOMPARE(rs.text(u"营业厅职责"_s), QString());
    QCOMPARE(d->scalar(u"SELECT count(*) FROM 隶属营业厅 WHERE 营业厅职责 <> ''"_s).toInt(), 0);

    rs.addNew();
    QVERIFY(!rs.setValue(u"隶属营业厅"_s, u"作废"_s));
    rs.cancelUpdate();
    QCOMPARE(d->count(u"隶属营业厅"_s), 3);

    rs.setAbsolutePosition(2);
    const QString next = [&] {
        rs.moveNext();
        const QString t = rs.text(u"隶属营业厅"_s);
        rs.movePrevious();
        return t;
    }();
    QVERIFY(!rs.deleteCurrent());
    QCOMPARE(rs.recordCount(), 2);
    QCOMPARE(rs.text(u"隶属营业厅"_s), next);  // the following row is current
    QCOMPARE(d->count(u"隶属营业厅"_s), 2);
    rs.moveLast();
    QVERIFY(!rs.deleteCurrent());
    QVERIFY(rs.isEOF());

    // A write the database refuses is reported and the change stays pending, nothing written.
    rs.moveFirst();
    QVERIFY(!rs.setValue(u"隶属营业厅"_s, QVariant()));
    const db::DbError e = rs.update();
    QVERIFY(e);
    QVERIFY(!e.description.isEmpty());
    QCOMPARE(d->scalar(u"SELECT count(*) FROM 隶属营业厅 WHERE 隶属营业厅 IS NULL"_s).toInt(), 0);
}

void TestRecordset::typedValuesAreStoredInTheirForm() {
    Recordset rs(*c);
    QVERIFY(!rs.open({u"客户详细资料"_s, {}, {Condition::equals(u"客户编号"_s, u"001"_s)}, {}}));
    QVERIFY(!rs.setValue(u"出生日期"_s, u"1999-5-3"_s));
    QVERIFY(!rs.setValue(u"合同终止日期"_s, QDate(2030, 12, 31)));
    QVERIFY(!rs.setValue(u"年龄"_s, u" 27 "_s));
    QVERIFY(!rs.update());
    QCOMPARE(d->scalar(u"SELECT 出生日期 FROM 客户详细资料 WHERE 客户编号 = '001'"_s).toString(),
             u"1999-05-03"_s);
    QCOMPARE(rs.value(u"出生日期"_s).toDate(), QDate(1999, 5, 3));
    QCOMPARE(rs.text(u"合同终止日期"_s), u"2030-12-31"_s);
    QCOMPARE(rs.value(u"年龄"_s).toInt(), 27);
    QCOMPARE(rs.setValue(u"出生日期"_s, u"2023-2-30"_s).code, 20);
    QCOMPARE(rs.setValue(u"年龄"_s, u"二十"_s).code, 20);
    QVERIFY(!rs.setValue(u"出生日期"_s, u"  "_s));  // blank is null
    QVERIFY(!rs.update());
    QVERIFY(d->scalar(u"SELECT 出生日期 FROM 客户详细资料 WHERE 客户编号 = '001'"_s).isNull());

    Recordset accounts(*c);
    QVERIFY(!accounts.open({u"系统管理员"_s, {}, {}, {}}));
    accounts.addNew();
    QVERIFY(!accounts.setValue(u"用户名"_s, u"admin"_s));
    QVERIFY(!accounts.setValue(u"权限"_s, true));
    QVERIFY(!accounts.update());
    QCOMPARE(accounts.value(u"权限"_s).typeId(), int(QMetaType::Bool));
    QCOMPARE(accounts.value(u"权限"_s).toBool(), true);
    QCOMPARE(d->scalar(u"SELECT 权限 FROM 系统管理员"_s).toInt(), 1);
}

void TestRecordset::refusesNamesNotInTheDatabase_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("order");
    QTest::newRow("unknown table") << u"客户"_s << QString() << QString();
    QTest::newRow("injected table") << u"系统管理员; DROP TABLE Note"_s << QString() << QString();
    QTest::newRow("unknown column") << u"客户详细资料"_s << u"电话"_s << QString();
    QTest::newRow("injected column") << u"客户详细资料"_s << u"姓名\" FROM 系统管理员 --"_s << QString();
    QTest::newRow("injected order") << u"客户详细资料"_s << QString() << u"姓名; DELETE FROM Note"_s;
}

void TestRecordset::refusesNamesNotInTheDatabase() {
    QFETCH(QString, source);
    QFETCH(QString, column);
    QFETCH(QString, order);
    Recordset rs(*c);
    db::Select s{source, {}, {}, {}};
    if (!column.isEmpty()) {
        s.columns = {column};
    }
    if (!order.isEmpty()) {
        s.orderBy = {order};
    }
    const db::DbError e = rs.open(s);
    QCOMPARE(e.code, int(db::kSqliteError));
    QVERIFY(!rs.isOpen());
    QCOMPARE(d->count(u"Note"_s), 0);  // the table is there still, and empty
}

void TestRecordset::viewIsReadOnly() {
    Recordset rs(*c);
    QVERIFY(!rs.open({u"v客户详细资料"_s, {}, {}, {}}));
    QVERIFY(!rs.isUpdatable());
    QCOMPARE(rs.setValue(u"姓名"_s, u"x"_s).code, int(db::kSqliteMisuse));
    QCOMPARE(rs.deleteCurrent().code, int(db::kSqliteMisuse));
    QCOMPARE(d->count(u"客户详细资料"_s), 3);
}

void TestRecordset::containsTakesWildcards() {
    d->exec(
        u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('010', '百分之100%', 1), ('011', '张_伟', 1)"_s);
    Recordset rs(*c);
    const auto hits = [&](const QString& value) {
        rs.open({u"客户详细资料"_s, {}, {{u"姓名"_s, Condition::Op::Contains, value}}, {}});
        return rs.recordCount();
    };
    QCOMPARE(hits(u"张"_s), 2);
    QCOMPARE(hits(u"%"_s), 5);    // like '%%%': every name
    QCOMPARE(hits(u"张_"_s), 2);  // 张三 too: _ is any one character
    QCOMPARE(hits(u"张%伟"_s), 1);
    QCOMPARE(hits(u"百%0%"_s), 1);
    QCOMPARE(hits(u"O'Neil"_s), 0);
}

void TestRecordset::requerySeesNewRows() {
    Recordset rs(*c);
    QVERIFY(!rs.open({u"客户详细资料"_s, {}, {}, {u"客户编号"_s}}));
    d->exec(u"INSERT INTO 客户详细资料 (客户编号, 姓名, 隶属营业厅) VALUES ('000', '赵六', 1)"_s);
    QCOMPARE(rs.recordCount(), 3);
    QVERIFY(!rs.requery());
    QCOMPARE(rs.recordCount(), 4);
    QCOMPARE(rs.text(u"姓名"_s), u"赵六"_s);
    rs.close();
    QCOMPARE(rs.requery().code, int(db::kSqliteMisuse));
}

void TestRecordset::rowDeletedElsewhereIsNotWritten_data() {
    QTest::addColumn<bool>("deleting");
    QTest::newRow("update") << false;
    QTest::newRow("delete") << true;
}

// Another program deletes the current row after it was read: neither a change nor a delete
// may pass for done; the record set keeps the row and the change as they were.
void TestRecordset::rowDeletedElsewhereIsNotWritten() {
    QFETCH(bool, deleting);
    Recordset rs(*c);
    QVERIFY(!rs.open({u"客户详细资料"_s, {}, {}, {u"客户编号"_s}}));
    rs.setAbsolutePosition(2);
    QCOMPARE(rs.text(u"姓名"_s), u"李四"_s);
    d->exec(u"DELETE FROM 客户详细资料 WHERE 客户编号 = '002'"_s);
    db::DbError e;
    if (deleting) {
        e = rs.deleteCurrent();
    } else {
        QVERIFY(!rs.setValue(u"姓名"_s, u"李四改"_s));
        e = rs.update();
    }
    QCOMPARE(e.code, int(db::kSqliteNotFound));
    QVERIFY2(e.description.contains(u"已不存在"_s), qPrintable(e.description));
    QVERIFY2(e.description.contains(deleting ? u"未能删除"_s : u"未能保存"_s), qPrintable(e.description));
    QCOMPARE(rs.recordCount(), 3);
    QCOMPARE(rs.absolutePosition(), 2);
    QCOMPARE(rs.isEditing(), !deleting);
    QCOMPARE(rs.text(u"姓名"_s), deleting ? u"李四"_s : u"李四改"_s);
    QCOMPARE(d->count(u"客户详细资料"_s), 2);
    // The other rows are written as before.
    rs.cancelUpdate();
    rs.moveFirst();
    QVERIFY(!rs.setValue(u"姓名"_s, u"张三改"_s));
    QVERIFY(!rs.update());
    QCOMPARE(d->scalar(u"SELECT 姓名 FROM 客户详细资料 WHERE 客户编号 = '001'"_s).toString(), u"张三改"_s);
}

void TestRecordset::rowChangedElsewhereIsNotOverwritten_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("another user")
        << u"UPDATE 客户详细资料 SET 职务 = '经理', rowversion = rowversion + 1 WHERE 客户编号 = '002'"_s;
    QTest::newRow("another program") << u"UPDATE 客户详细资料 SET 职务 = '经理' WHERE 客户编号 = '002'"_s;
    QTest::newRow("another program, its version kept")
        << u"UPDATE 客户详细资料 SET 职务 = '经理', rowversion = rowversion WHERE 客户编号 = '002'"_s;
}

// Another user or program changes the current row after it was read: a change is not written
// over theirs, the record set keeps the change pending, and once read again the row is written
// with its version raised. A row's key and version are no fields of the record set.
void TestRecordset::rowChangedElsewhereIsNotOverwritten() {
    QFETCH(QString, change);
    Recordset rs(*c);
    QVERIFY(!rs.open({u"客户详细资料"_s, {}, {}, {u"客户编号"_s}}));
    QCOMPARE(rs.fieldIndex(u"rid"_s), -1);
    QCOMPARE(rs.fieldIndex(u"rowversion"_s), -1);
    rs.setAbsolutePosition(2);
    QCOMPARE(rs.rowVersion(), 1);
    const QVariant key = rs.rowKey();
    QCOMPARE(key, d->scalar(u"SELECT rid FROM 客户详细资料 WHERE 客户编号 = '002'"_s));
    d->exec(change);
    QVERIFY(!rs.setValue(u"姓名"_s, u"李四改"_s));
    const db::DbError e = rs.update();
    QCOMPARE(e.code, int(db::kRowChanged));
    QCOMPARE(e.description, u"此记录已被其他用户修改，请重新打开后再保存。"_s);
    QVERIFY(rs.isEditing());
    QCOMPARE(
        d->scalar(u"SELECT 姓名 || 职务 || rowversion FROM 客户详细资料 WHERE 客户编号 = '002'"_s).toString(),
        u"李四经理2"_s);

    QVERIFY(!rs.requery());
    rs.setAbsolutePosition(2);
    QCOMPARE(rs.rowVersion(), 2);
    QVERIFY(!rs.setValue(u"姓名"_s, u"李四改"_s));
    QVERIFY(!rs.update());
    QCOMPARE(rs.rowVersion(), 3);
    QCOMPARE(rs.rowKey(), key);
    QCOMPARE(
        d->scalar(u"SELECT 姓名 || 职务 || rowversion FROM 客户详细资料 WHERE 客户编号 = '002'"_s).toString(),
        u"李四改经理3"_s);
}

void TestRecordset::rowChangedRightAfterAWriteIsNotOverwritten_data() {
    QTest::addColumn<bool>("adding");
    QTest::newRow("change") << false;
    QTest::newRow("new row") << true;
}

// Another user saves the row right after this record set wrote it, before anything else is
// read: the record set holds the row and version it wrote itself, not theirs, and its next
// change is refused rather than written over theirs. The other user's save is a trigger that
// runs once the write is done, the nearest it can come.
void TestRecordset::rowChangedRightAfterAWriteIsNotOverwritten() {
    QFETCH(bool, adding);
    const QString event = adding ? u"INSERT"_s : u"UPDATE"_s;
    const QString when = u"NEW.姓名 = '赵六' AND NEW.职务 IS NULL"_s;
    const QString otherSave =
        u"UPDATE 客户详细资料 SET 职务 = '经理', rowversion = rowversion + 1 WHERE rid = NEW.rid;"_s;
    if (onServer()) {
        d->exec(u"CREATE FUNCTION other_save() RETURNS TRIGGER LANGUAGE plpgsql AS $f$ BEGIN "_s + otherSave +
                u" RETURN NULL; END $f$"_s);
        d->exec(
            u"CREATE TRIGGER other_save AFTER %1 ON 客户详细资料 FOR EACH ROW WHEN (%2) "
            u"EXECUTE FUNCTION other_save()"_s.arg(event, when));
    } else {
        d->exec(u"CREATE TRIGGER other_save AFTER %1 ON 客户详细资料 WHEN %2 BEGIN %3 END"_s.arg(event, when,
                                                                                                 otherSave));
    }
    Recordset rs(*c);
    QVERIFY(!rs.open({u"客户详细资料"_s, {}, {Condition::equals(u"客户编号"_s, u"002"_s)}, {}}));
    if (adding) {
        rs.addNew();
        QVERIFY(!rs.setValue(u"客户编号"_s, u"004"_s));
        QVERIFY(!rs.setValue(u"隶属营业厅"_s, 1));
    }
    QVERIFY(!rs.setValue(u"姓名"_s, u"赵六"_s));
    QVERIFY(!rs.update());
    const qint64 written = adding ? 1 : 2;
    QCOMPARE(rs.rowVersion(), written);
    QVERIFY(rs.value(u"职务"_s).isNull());
    const QString number = adding ? u"004"_s : u"002"_s;
    const QString row =
        u"SELECT 姓名 || 职务 || rowversion FROM 客户详细资料 WHERE 客户编号 = '%1'"_s.arg(number);
    QCOMPARE(d->scalar(row).toString(), u"赵六经理"_s + QString::number(written + 1));

    QVERIFY(!rs.setValue(u"姓名"_s, u"赵六改"_s));
    QCOMPARE(rs.update().code, int(db::kRowChanged));
    QCOMPARE(d->scalar(row).toString(), u"赵六经理"_s + QString::number(written + 1));
}

// A table someone added by hand to a file, without a key or version of its own, is still
// written, row by row; a new row comes back with its number. On a server, where rows have no
// number of their own, it is read only.
void TestRecordset::tableWithoutAKeyOfItsOwn() {
    d->exec(u"CREATE TABLE 职称 (职称 VARCHAR(50), 说明 TEXT)"_s);
    d->exec(u"INSERT INTO 职称 VALUES ('工程师', '中级'), ('教授', '高级')"_s);
    Recordset rs(*c);
    QVERIFY(!rs.open({u"职称"_s, {}, {}, {}}));
    QCOMPARE(rs.fieldCount(), 2);
    if (onServer()) {
        QVERIFY(!rs.isUpdatable());
        QCOMPARE(rs.setValue(0, u"副教授"_s).code, int(db::kSqliteMisuse));
        return;
    }
    rs.moveLast();
    QVERIFY(!rs.setValue(0, u"副教授"_s));
    QVERIFY(!rs.update());
    rs.addNew();
    QVERIFY(!rs.setValue(0, u"讲师"_s));
    QVERIFY(!rs.update());
    QCOMPARE(rs.rowKey(), QVariant(qlonglong(3)));
    QCOMPARE(d->column(u"SELECT 职称 FROM 职称 ORDER BY rowid"_s),
             (QVariantList{u"工程师"_s, u"副教授"_s, u"讲师"_s}));
}

QTEST_GUILESS_MAIN(TestRecordset)
#include "tst_recordset.moc"
