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
// mouseReleased with the button and the pointer's screen position. Selection and keys work
// as in any Qt tree.
class BranchTreeView : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int KeyRole = Qt::UserRole + 1;

    explicit BranchTreeView(QWidget* parent = nullptr);

    // Removes every node and adds each as the last child of the node of its parent key (a
    // node whose parent key is empty or unknown goes at the top), with its picture from
    // iltPic. Top-level nodes are expanded, the others stay collapsed.
    void build(const QList<Node>& nodes);

    QTreeWidgetItem* nodeByKey(const QString& key) const;
    // 1-based, in the order of addition among the nodes still in the tree; null out of range.
    QTreeWidgetItem* nodeAt(int index) const;
    int nodeCount() const;
    QString keyOf(const QTreeWidgetItem* node) const;           // empty for null or a node without a key
    bool setNodeText(const QString& key, const QString& text);  // false when no node has the key

    // The tree control's button numbers.
    static int buttonNumber(Qt::MouseButton button);

signals:
    void mousePressed(int button);
    void nodeClicked(QTreeWidgetItem* node);
    void mouseReleased(int button, QPoint globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QList<QTreeWidgetItem*> nodes() const;

    // Indexes that follow their rows, so a node removed from the tree by other means is
    // simply gone rather than a dangling pointer.
    QList<QPersistentModelIndex> added_;
};

}  // namespace branches
