#include "branches/BranchTreeView.h"

#include <QHash>
#include <QHeaderView>
#include <QMouseEvent>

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

bool BranchTreeView::setNodeText(const QString& key, const QString& text) {
    QTreeWidgetItem* item = nodeByKey(key);
    if (!item) {
        return false;
    }
    item->setText(0, text);
    return true;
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
    QTreeWidget::mousePressEvent(event);
    // On the node itself, not on the expand mark or the indentation to its left.
    QTreeWidgetItem* item = itemAt(pos);
    if (!item || !visualItemRect(item).contains(pos)) {
        return;
    }
    if (currentItem() != item) {
        setCurrentItem(item);
    }
    emit nodeClicked(item);
}

void BranchTreeView::mouseReleaseEvent(QMouseEvent* event) {
    const int button = buttonNumber(event->button());
    const QPoint globalPos = event->globalPosition().toPoint();
    QTreeWidget::mouseReleaseEvent(event);
    emit mouseReleased(button, globalPos);
}

}  // namespace branches
