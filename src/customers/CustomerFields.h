#pragma once

#include <QList>
#include <QString>

namespace customers {

// The client editor's boxes as one table: which column each box reads and writes, the
// family and index it is known by, where it stands in the window and what kind of value it
// holds. The window's layout, loading and saving all follow from it.

// The control families of the editor window; each box of a family has a label of the
// parallel family (lblTxtPersonal, lblCboPersonal, lblDate, lblCorp) whose caption is the
// column name.
enum class Family { Branch, TxtPersonal, cboPersonal, txtDate, txtCorp, Photo };

// 当前记录 is the frame above the tabs; 基本档案 and 股民信息 are the two tabs.
enum class Place { Current, Basic, Stock };

enum class Kind {
    Branch,     // the branch list: not editable, stores the branch id
    Text,       // one line of text, null when blank, cut to the column's size
    MultiLine,  // the same, several lines with a scroll bar
    FixedDrop,  // a drop-down with the fixed items 男 and 女, written like text
    Drop,       // a drop-down whose items come from the lookup table of its caption
    ExactDrop,  // the same, but written exactly as typed: never cut, a blank box writes ""
    Date,       // a date text, null when blank
    Number,     // a whole number of at most three digits, null when blank
    Photo,      // the photo's path
};

struct Field {
    QString column;  // = the label's caption
    Family family;
    int index;  // within the family
    Place place;
    int row;   // 1-based within its place
    int col;   // 1 to 3
    int span;  // columns it spans
    Kind kind;
    int rowSpan = 1;
};

// Every box, in the table's order.
const QList<Field>& fields();

// The box of a column; null for a column without one.
const Field* fieldOf(const QString& column);
const Field* fieldOf(Family family, int index);

// The object name of a field's box: TxtPersonal_21, cboPersonal_0, txtDate_0, txtCorp_0,
// cboManage, imgPersonal.
QString objectName(const Field& field);

// Rows of a tab that a separating line stands above.
QList<int> separatorsAbove(Place place);

// The order in which loading fills the boxes of a loaded client, and saving writes them.
QList<const Field*> loadOrder();
QList<const Field*> saveOrder();

}  // namespace customers
