#include "db/Schema.h"

#include <QFile>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include "db/Connection.h"

namespace db::schema {

QString definition() {
    QFile file(QStringLiteral(":/db/schema.sql"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

DbError create(Connection& connection) {
    const QString sql = definition();
    if (sql.isEmpty()) {
        return {kSqliteError, QStringLiteral("找不到数据库结构定义")};
    }
    if (DbError e = connection.begin()) {
        return e;
    }
    if (DbError e = connection.execScript(sql)) {
        connection.rollback();
        return e;
    }
    return connection.commit();
}

const QList<RequiredObject>& requiredObjects() {
    static const QList<RequiredObject> objects = [] {
        const auto list = [](std::initializer_list<const char16_t*> names) {
            QStringList out;
            for (const char16_t* n : names) {
                out.append(QString::fromUtf16(n));
            }
            return out;
        };
        const QStringList customer =
            list({u"客户编号",     u"姓名",         u"隶属营业厅", u"性别",       u"民族",     u"籍贯",
                  u"政治面貌",     u"户口性质",     u"行政级别",   u"银行名称",   u"工资等级", u"结束类别",
                  u"股票信息",     u"身份证号",     u"户口",       u"邮编",       u"地址",     u"联系电话",
                  u"电子邮件",     u"合同号",       u"职务",       u"配偶姓名",   u"配偶单位", u"社保证号",
                  u"暂住证号",     u"就业证号",     u"医保证号",   u"养老保险号", u"银行帐号", u"特长",
                  u"个人简历",     u"备注",         u"职责",       u"出生日期",   u"开户日期", u"结束日期",
                  u"合同签订日期", u"合同终止日期", u"何时工作",   u"年龄",       u"配偶年龄", u"照片路径",
                  u"工龄",         u"本单位工龄"});
        // The view's first three columns are fixed; the rest follow in any order.
        QStringList view = list({u"客户编号", u"隶属营业厅", u"姓名"});
        for (const QString& c : customer) {
            if (!view.contains(c)) {
                view.append(c);
            }
        }
        QList<RequiredObject> out = {
            {QStringLiteral("系统管理员"), false, list({u"用户名", u"密码", u"权限"})},
            {QStringLiteral("隶属营业厅"), false,
             list({u"id", u"隶属营业厅", u"上层营业厅", u"营业厅职责", u"层次"})},
            {QStringLiteral("客户详细资料"), false, customer},
            {QStringLiteral("v客户详细资料"), true, view},
            {QStringLiteral("v客户列表"), true, QStringList{QStringLiteral("rid")} + view},
            {QStringLiteral("公司信息"), false,
             list({u"公司名称", u"法人代表", u"电话", u"传真", u"邮编", u"地址", u"网址", u"商标"})},
            {QStringLiteral("可查询列表清单"), false, list({u"TableName"})},
            {QStringLiteral("Note"), false, list({u"ID", u"Note", u"isDay"})},
        };
        for (const char16_t* lookup : {u"民族", u"籍贯", u"政治面貌", u"户口性质", u"行政级别", u"银行名称",
                                       u"工资等级", u"结束类别", u"股票信息"}) {
            const QString name = QString::fromUtf16(lookup);
            out.append({name, false, {name}});
        }
        return out;
    }();
    return objects;
}

QStringList missing(Connection& connection) {
    QStringList out;
    QSqlQuery objects(connection.database());
    objects.setForwardOnly(true);
    QHash<QString, QString> types;  // name -> "table" or "view"
    if (!objects.exec(
            QStringLiteral("SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view')"))) {
        return {QStringLiteral("无法读取数据库结构：") + objects.lastError().text()};
    }
    while (objects.next()) {
        types.insert(objects.value(0).toString(), objects.value(1).toString());
    }
    for (const RequiredObject& object : requiredObjects()) {
        const QString kind = object.isView ? QStringLiteral("view") : QStringLiteral("table");
        if (types.value(object.name) != kind) {
            out.append((object.isView ? QStringLiteral("缺少视图：") : QStringLiteral("缺少表：")) +
                       object.name);
            continue;
        }
        QSqlQuery columns(connection.database());
        columns.setForwardOnly(true);
        columns.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        columns.addBindValue(object.name);
        QStringList present;
        if (columns.exec()) {
            while (columns.next()) {
                present.append(columns.value(0).toString());
            }
        }
        for (const QString& column : object.columns) {
            if (!present.contains(column)) {
                out.append(QStringLiteral("缺少列：") + object.name + u'.' + column);
            }
        }
        if (object.isView && present.mid(0, 3) != object.columns.mid(0, 3)) {
            out.append(QStringLiteral("视图的前三列应为：") +
                       object.columns.mid(0, 3).join(QStringLiteral("、")) + QStringLiteral(" (") +
                       object.name + u')');
        }
    }
    return out;
}

}  // namespace db::schema
