#include "branches/BranchTreeView.h"

#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <utility>

#include "db/Text.h"
#include "ui/ImageLists.h"

namespace branches {

BranchTreeView::BranchTreeView(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("tvwManage"));
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    // Long branch names are shown whole, with a horizontal scroll bar when they need one.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

void BranchTreeView::build(const QList<Node>& nodes) {
    QScopedValueRollback building(building_, true);
    clear();
    added_.clear();

    // The nodes are assembled off the tree and inserted at once, so the view takes in one
    // change instead of one per node.
    QList<QTreeWidgetItem*> items;
    QList<QTreeWidgetItem*> topLevel;
    QHash<QString, QTreeWidgetItem*> byKey;
    items.reserve(nodes.size());
    byKey.reserve(nodes.size());
    for (const Node& node : nodes) {
        auto* item = new QTreeWidgetItem(QStringList{node.text});
        item->setData(0, KeyRole, node.key);
        item->setData(0, BranchNameRole, db::trimBlanks(node.branchName));
        item->setData(0, StoredNameRole, node.branchName);
        item->setData(0, CountedRole, node.counted);
        item->setIcon(0, ui::iltPic::icon(node.picture));
        QTreeWidgetItem* parentItem = node.parentKey.isEmpty() ? nullptr : byKey.value(node.parentKey);
        if (parentItem) {
            parentItem->addChild(item);
        } else {
            topLevel.append(item);
        }
        if (!byKey.contains(node.key)) {
            byKey.insert(node.key, item);
        }
        items.append(item);
    }
    addTopLevelItems(topLevel);
    added_.reserve(items.size());
    for (QTreeWidgetItem* item : items) {
        added_.append(QPersistentModelIndex(indexFromItem(item)));
    }
    for (QTreeWidgetItem* item : topLevel) {
        item->setExpanded(true);
    }
    // The list shows the whole company after a build; a key pressed in the tree moves on
    // from the company node.
    if (QTreeWidgetItem* root = byKey.value(kRootKey)) {
        selectionModel()->setCurrentIndex(indexFromItem(root), QItemSelectionModel::NoUpdate);
    }
}

QList<QTreeWidgetItem*> BranchTreeView::nodes() const {
    QList<QTreeWidgetItem*> present;
    present.reserve(added_.size());
    for (const QPersistentModelIndex& index : added_) {
        if (index.isValid()) {
            present.append(itemFromIndex(index));
        }
    }
    return present;
}

QTreeWidgetItem* BranchTreeView::nodeByKey(const QString& key) const {
    for (QTreeWidgetItem* item : nodes()) {
        if (keyOf(item) == key) {
            return item;
        }
    }
    return nullptr;
}

QTreeWidgetItem* BranchTreeView::nodeAt(int index) const {
    const QList<QTreeWidgetItem*> present = nodes();
    if (index < 1 || index > present.size()) {
        return nullptr;
    }
    return present.at(index - 1);
}

int BranchTreeView::nodeCount() const {
    return int(nodes().size());
}

QString BranchTreeView::keyOf(const QTreeWidgetItem* node) const {
    return node ? node->data(0, KeyRole).toString() : QString();
}

void BranchTreeView::setNodeText(QTreeWidgetItem* node, const QString& text, bool counted) {
    node->setText(0, text);
    node->setData(0, CountedRole, counted);
}

bool BranchTreeView::setNodeText(const QString& key, const QString& text) {
    QTreeWidgetItem* item = nodeByKey(key);
    if (!item) {
        return false;
    }
    setNodeText(item, text, key != kRootKey);
    return true;
}

QString BranchTreeView::storedBranchNameOf(const QTreeWidgetItem* node) const {
    return node ? node->data(0, StoredNameRole).toString() : QString();
}

QString BranchTreeView::branchNameOf(const QTreeWidgetItem* node) const {
    return node ? node->data(0, BranchNameRole).toString() : QString();
}

bool BranchTreeView::isCountedBranchNode(const QTreeWidgetItem* node) const {
    return node && node->data(0, CountedRole).toBool() && IsCountedBranchNode(keyOf(node), node->text(0));
}

int BranchTreeView::buttonNumber(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return 1;
        case Qt::RightButton:
            return 2;
        case Qt::MiddleButton:
            return 4;
        default:
            return 0;
    }
}

void BranchTreeView::mousePressEvent(QMouseEvent* event) {
    emit mousePressed(buttonNumber(event->button()));
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    {
        QScopedValueRollback byMouse(byMouse_, true);
        movedByMouse_ = nullptr;
        QTreeWidget::mousePressEvent(event);
        // On the node itself, not on the expand mark or the indentation to its left; a press
        // in the indentation that made the node current clicks it all the same, since the
        // list follows the current node.
        if (item && visualItemRect(item).contains(pos)) {
            if (currentItem() != item) {
                setCurrentItem(item);
            }
        } else {
            item = movedByMouse_;
        }
        movedByMouse_ = nullptr;
    }
    if (item) {
        emit nodeClicked(item);
    }
}

void BranchTreeView::mouseMoveEvent(QMouseEvent* event) {
    {
        QScopedValueRollback byMouse(byMouse_, true);
        movedByMouse_ = nullptr;
        QTreeWidget::mouseMoveEvent(event);  // a drag with a button held moves the current node
    }
    if (QTreeWidgetItem* item = std::exchange(movedByMouse_, nullptr)) {
        emit nodeClicked(item);
    }
}

void BranchTreeView::mouseReleaseEvent(QMouseEvent* event) {
    const int button = buttonNumber(event->button());
    const QPoint globalPos = event->globalPosition().toPoint();
    QTreeWidget::mouseReleaseEvent(event);
    emit mouseReleased(button, globalPos);
}

QModelIndex BranchTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // As desktop trees go, whatever the style says.
    const QModelIndex current = currentIndex();
    const bool open = current.isValid() && isExpanded(current) && model()->hasChildren(current);
    if (action == MoveLeft && current.isValid() && !open && current.parent().isValid()) {
        return current.parent();
    }
    if (action == MoveRight && open) {
        return model()->index(0, 0, current);
    }
    return QTreeWidget::moveCursor(action, modifiers);
}

void BranchTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeWidget::currentChanged(current, previous);
    QTreeWidgetItem* node = itemFromIndex(current);
    if (!node || building_) {
        return;
    }
    if (byMouse_) {
        movedByMouse_ = node;  // the mouse handler reports it as a click
        return;
    }
    emit currentNodeMoved(node);
}

void BranchTreeView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTreeWidget::selectionChanged(selected, deselected);
    if (building_ || byMouse_) {
        return;
    }
    // A screen reader selects a node without making it current: the current node follows.
    const QModelIndexList chosen = selectionModel()->selectedIndexes();
    if (chosen.size() == 1 && chosen.first() != currentIndex()) {
        selectionModel()->setCurrentIndex(chosen.first(), QItemSelectionModel::NoUpdate);
    }
}

}  // namespace branches
