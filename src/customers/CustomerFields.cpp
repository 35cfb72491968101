/*
 * Holds one static table that ties each database column to a box of the client editor, and answers
 * look-ups over it. The look-ups hand out pointers into that table, and the load and save orders
 * are lists of the same pointers, built by asking for each family index by index. CustomerForm
 * walks those lists to fill its texts from a row and to write them back, so a column's text here
 * must match the database's exactly.
 */
#include "customers/CustomerFields.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace customers {

namespace {
using F = Family;
using P = Place;
using K = Kind;
}  // namespace

const QList<Field>& fields() {
    // Built on the first call and never changed after, so pointers to its entries stay valid until
    // the program ends. Each entry gives column, family, index, place, row, column position, span
    // and kind; the row span is 1 unless given. The photo stands at row 6, position 3 and spans 3
    // rows, which is why the boxes in rows 6 to 8 beside it start at 1 and span only 2.
    static const QList<Field> table = {
        // 当前记录
        {u"隶属营业厅"_s, F::Branch, 0, P::Current, 1, 1, 1, K::Branch},
        {u"客户编号"_s, F::TxtPersonal, 21, P::Current, 1, 2, 1, K::Text},
        {u"姓名"_s, F::TxtPersonal, 18, P::Current, 1, 3, 1, K::Text},
        // 基本档案
        {u"性别"_s, F::cboPersonal, 0, P::Basic, 1, 1, 1, K::FixedDrop},
        {u"民族"_s, F::cboPersonal, 1, P::Basic, 1, 2, 1, K::Drop},
        {u"出生日期"_s, F::txtDate, 0, P::Basic, 1, 3, 1, K::Date},
        {u"年龄"_s, F::txtCorp, 0, P::Basic, 2, 1, 1, K::Number},
        {u"政治面貌"_s, F::cboPersonal, 3, P::Basic, 2, 2, 1, K::Drop},
        {u"身份证号"_s, F::TxtPersonal, 0, P::Basic, 2, 3, 1, K::Text},
        {u"籍贯"_s, F::cboPersonal, 2, P::Basic, 3, 1, 1, K::Drop},
        {u"户口性质"_s, F::cboPersonal, 4, P::Basic, 3, 2, 1, K::Drop},
        {u"户口"_s, F::TxtPersonal, 1, P::Basic, 3, 3, 1, K::Text},
        {u"邮编"_s, F::TxtPersonal, 2, P::Basic, 4, 1, 1, K::Text},
        {u"地址"_s, F::TxtPersonal, 3, P::Basic, 4, 2, 2, K::Text},
        {u"联系电话"_s, F::TxtPersonal, 4, P::Basic, 5, 1, 1, K::Text},
        {u"电子邮件"_s, F::TxtPersonal, 5, P::Basic, 5, 2, 2, K::Text},
        {u"特长"_s, F::TxtPersonal, 10, P::Basic, 6, 1, 2, K::MultiLine},
        {u"照片路径"_s, F::Photo, 0, P::Basic, 6, 3, 1, K::Photo, 3},
        {u"个人简历"_s, F::TxtPersonal, 17, P::Basic, 7, 1, 2, K::MultiLine},
        {u"备注"_s, F::TxtPersonal, 11, P::Basic, 8, 1, 2, K::MultiLine},
        {u"配偶姓名"_s, F::TxtPersonal, 7, P::Basic, 9, 1, 1, K::Text},
        {u"配偶年龄"_s, F::txtCorp, 1, P::Basic, 9, 2, 1, K::Number},
        {u"配偶单位"_s, F::TxtPersonal, 9, P::Basic, 9, 3, 1, K::Text},
        // 股民信息
        {u"开户日期"_s, F::txtDate, 2, P::Stock, 1, 1, 1, K::Date},
        {u"结束日期"_s, F::txtDate, 3, P::Stock, 1, 2, 1, K::Date},
        {u"结束类别"_s, F::cboPersonal, 13, P::Stock, 1, 3, 1, K::ExactDrop},
        {u"合同号"_s, F::TxtPersonal, 8, P::Stock, 2, 1, 1, K::Text},
        {u"合同终止日期"_s, F::txtDate, 5, P::Stock, 2, 2, 1, K::Date},
        {u"合同签订日期"_s, F::txtDate, 4, P::Stock, 2, 3, 1, K::Date},
        {u"职务"_s, F::TxtPersonal, 19, P::Stock, 3, 1, 2, K::Text},
        {u"股票信息"_s, F::cboPersonal, 14, P::Stock, 3, 3, 1, K::ExactDrop},
        {u"职责"_s, F::TxtPersonal, 20, P::Stock, 4, 1, 3, K::MultiLine},
        {u"行政级别"_s, F::cboPersonal, 10, P::Stock, 5, 1, 1, K::Drop},
        {u"何时工作"_s, F::txtDate, 1, P::Stock, 5, 2, 1, K::Date},
        {u"工龄"_s, F::txtCorp, 2, P::Stock, 5, 3, 1, K::Number},
        {u"银行名称"_s, F::cboPersonal, 11, P::Stock, 6, 1, 1, K::Drop},
        {u"银行帐号"_s, F::TxtPersonal, 16, P::Stock, 6, 2, 1, K::Text},
        {u"工资等级"_s, F::cboPersonal, 12, P::Stock, 6, 3, 1, K::Drop},
        {u"社保证号"_s, F::TxtPersonal, 12, P::Stock, 7, 1, 1, K::Text},
        {u"暂住证号"_s, F::TxtPersonal, 13, P::Stock, 7, 2, 1, K::Text},
        {u"就业证号"_s, F::TxtPersonal, 14, P::Stock, 7, 3, 1, K::Text},
        {u"医保证号"_s, F::TxtPersonal, 15, P::Stock, 8, 1, 1, K::Text},
        {u"养老保险号"_s, F::TxtPersonal, 22, P::Stock, 8, 2, 1, K::Text},
        {u"本单位工龄"_s, F::txtCorp, 3, P::Stock, 8, 3, 1, K::Number},
    };
    return table;
}

const Field* fieldOf(const QString& column) {
    for (const Field& f : fields()) {
        if (f.column == column) {
            return &f;
        }
    }
    return nullptr;
}

// Family and index together must be unique, as the first match wins. Indexes may have gaps:
// TxtPersonal has no 6, and asking for it gives null.
const Field* fieldOf(Family family, int index) {
    for (const Field& f : fields()) {
        if (f.family == family && f.index == index) {
            return &f;
        }
    }
    return nullptr;
}

// CustomerForm spells some of these names out to set the focus, such as TxtPersonal_21 for 客户编号,
// so renumbering a box means changing them there too. Branch and Photo have one box each, and
// their index is not used.
QString objectName(const Field& f) {
    switch (f.family) {
        case Family::TxtPersonal:
            return u"TxtPersonal_%1"_s.arg(f.index);
        case Family::cboPersonal:
            return u"cboPersonal_%1"_s.arg(f.index);
        case Family::txtDate:
            return u"txtDate_%1"_s.arg(f.index);
        case Family::txtCorp:
            return u"txtCorp_%1"_s.arg(f.index);
        case Family::Branch:
            return u"cboManage"_s;
        case Family::Photo:
            return u"imgPersonal"_s;
    }
    return {};
}

// The numbers are rows of the table: 9 on the basic tab is where the spouse's boxes begin.
QList<int> separatorsAbove(Place place) {
    switch (place) {
        case Place::Basic:
            return {9};
        case Place::Stock:
            return {5, 7};
        case Place::Current:
            break;
    }
    return {};
}

namespace {

// The boxes of a family in index order, leaving out the given indexes.
QList<const Field*> family(Family f, std::initializer_list<int> only = {}) {
    QList<const Field*> out;
    // A box with an index of 32 or more would be in the table yet never be loaded or saved; the
    // highest now is 22.
    for (int i = 0; i < 32; ++i) {
        // An empty list means no filter; otherwise only the listed indexes are kept.
        if (only.size() != 0 && std::find(only.begin(), only.end(), i) == only.end()) {
            continue;
        }
        if (const Field* field = fieldOf(f, i)) {
            out.append(field);
        }
    }
    return out;
}

}  // namespace

// The photo comes last because subLoad stops at a picture it cannot show, and every other box is
// filled by then. A new cboPersonal index must be added to the lists here and in saveOrder, or its
// box is skipped.
QList<const Field*> loadOrder() {
    return family(F::txtDate) + family(F::cboPersonal, {0, 1, 2, 3, 4, 10, 11, 12}) + family(F::Branch) +
           family(F::TxtPersonal) + family(F::txtCorp) + family(F::cboPersonal, {13, 14}) + family(F::Photo);
}

QList<const Field*> saveOrder() {
    return family(F::Branch) + family(F::txtDate) + family(F::cboPersonal, {0, 1, 2, 3, 4, 10, 11, 12}) +
           family(F::TxtPersonal) + family(F::txtCorp) + family(F::Photo) + family(F::cboPersonal, {13, 14});
}

}  // namespace customers
