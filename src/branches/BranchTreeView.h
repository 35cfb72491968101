#pragma once

#include <QList>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>
#include <QTreeWidget>

#include "branches/NodeScheme.h"

namespace branches {

// The branch tree tvwManage: one column, no header, nodes addressed by key and by their
// 1-based index in the order they were added.
//
// Mouse: a press emits mousePressed with the button (1 left, 2 right, 4 middle) first; when
// it lands on a node, the node becomes current and nodeClicked follows, for any button. A
// press on empty space or on a node's expand mark clicks no node. A release emits
// mouseReleased with the button and the pointer's screen position.
//
// Keys: the arrows, Home, End and the page keys move the current node; Left from a node
// that shows no children goes up to its parent, Right from an open node down to its first
// child.
//
// Whatever else makes a node current (the keyboard, a screen reader selecting it, the
// program) emits currentNodeMoved, once per move; a mouse that moves it, pressing beside
// the node or dragging over the tree, emits nodeClicked instead. A build moves nothing: it
// leaves the company node current without a signal.
class BranchTreeView : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole + 1;
    static constexpr int BranchNameRole = Qt::UserRole + 2;  // the name the bare text shows
    static constexpr int CountedRole = Qt::UserRole + 3;     // the text carries a head count
    static constexpr int StoredNameRole = Qt::UserRole + 4;  // the name as stored, blanks and all

    explicit BranchTreeView(QWidget* parent = nullptr);

    // Removes every node and adds each as the last child of the node of its parent key (a
    // node whose parent key is empty or unknown goes at the top), with its picture from
    // iltPic. Top-level nodes are expanded, the others stay collapsed.
    void build(const QList<Node>& nodes);

    QTreeWidgetItem* nodeByKey(const QString& key) const;
    // 1-based, in the order of addition among the nodes still in the tree; null out of range.
    QTreeWidgetItem* nodeAt(int index) const;
    int nodeCount() const;
    QString keyOf(const QTreeWidgetItem* node) const;  // empty for null or a node without a key

    // Rewrites a node's text; counted tells whether it carries the head count after the
    // branch's name. The node keeps its key and its branch's name.
    void setNodeText(QTreeWidgetItem* node, const QString& text, bool counted);
    // The rewrites after a save or a delete, which give a branch its name and count in
    // brackets, and of the company's name; false when no node has the key.
    bool setNodeText(const QString& key, const QString& text);

    // The branch's trimmed name, as the node shows it without a count, also when the name
    // itself ends in brackets; empty for the company node.
    QString branchNameOf(const QTreeWidgetItem* node) const;
    // The branch's name as its row holds it, which the client list compares with; it may
    // carry blanks that an older program left.
    QString storedBranchNameOf(const QTreeWidgetItem* node) const;
    // IsCountedBranchNode for a node whose text is known to carry its count: a bare text
    // whose name ends in brackets is not taken for a counted one.
    bool isCountedBranchNode(const QTreeWidgetItem* node) const;

    // The tree control's button numbers.
    static int buttonNumber(Qt::MouseButton button);

signals:
    void mousePressed(int button);
    void nodeClicked(QTreeWidgetItem* node);
    void mouseReleased(int button, QPoint globalPos);
    void currentNodeMoved(QTreeWidgetItem* node);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    QList<QTreeWidgetItem*> nodes() const;

    // Indexes that follow their rows, so a node removed from the tree by other means is
    // simply gone rather than a dangling pointer.
    QList<QPersistentModelIndex> added_;
    bool building_ = false;
    // While the mouse handlers run, the node they make current, reported by them.
    bool byMouse_ = false;
    QTreeWidgetItem* movedByMouse_ = nullptr;
};

}  // namespace branches
