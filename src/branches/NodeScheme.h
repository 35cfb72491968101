#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace branches {

// The branch tree's node scheme. The root is key "A", picture 1. A branch's key is "C"
// repeated once per level group followed by its ordinal within the group (C1, C2, CC1 …),
// its picture the level group + 1, and its text the trimmed branch name, with the head count
// in brackets after it when counts are shown. Node indexes are 1-based in the order the
// nodes are added: the root is 1, the k-th branch row of 隶属营业厅 in 层次, id order is
// k + 1. The customer editor lists the branches in the same order and relies on it.

// The company node's key.
inline const QString kRootKey = QStringLiteral("A");

// The branch name that a node text shows: the text before its shortest trailing part of at
// least 3 characters that begins with "(" and ends with ")". Empty when there is none.
QString NodeBranchName(const QString& text);

// Whether a node is a branch carrying a bracketed count: its key begins with "C" and its
// text ends with ")" with a "(" somewhere before it. Case-sensitive.
bool IsCountedBranchNode(const QString& key, const QString& text);

// One row of 隶属营业厅, as the tree reads it.
struct Branch {
    qint64 id = 0;
    QString name;    // 隶属营业厅, as stored
    QString parent;  // 上层营业厅, as stored; empty for a first-level branch
    int level = 0;   // 层次
};

// One node of the tree, in the order it is added.
struct Node {
    QString key;
    QString text;
    int picture = 0;       // into ui::iltPic
    QString parentKey;     // empty for the root
    QString branchName;    // the row's 隶属营业厅 as stored; empty for the root
    bool counted = false;  // the text carries the head count after the name
};

// The nodes of the tree: the root first, then one node per row in the order given (which
// must be 层次, id). The company name is trimmed; a blank one reads "公司". A row's parent
// is the first earlier row whose name equals its 上层营业厅, both without blanks; a row without one hangs
// under the root, whatever its level, so that it stays visible. With headCountsByName, each
// text carries "(" + the count of its stored name + ")", 0 for a name not in the table.
QList<Node> buildNodes(const QString& companyName, const QList<Branch>& rowsInLevelIdOrder,
                       const QHash<QString, qint64>* headCountsByName);

}  // namespace branches
