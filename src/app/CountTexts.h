#pragma once

#include <QString>

namespace app {

// The texts that show counts, written alike by every window that updates them.

// A branch node carrying a count: the name and the count in brackets.
inline QString countedNodeText(const QString& name, qint64 count) {
    return name + u'(' + QString::number(count) + u')';
}

// Panels 2 and 3 of the main window's status bar.
inline QString branchTotalText(qint64 count) {
    return QStringLiteral("公司营业厅数:") + QString::number(count) + QStringLiteral("个");
}
inline QString customerTotalText(qint64 count) {
    return QStringLiteral("公司客户数:") + QString::number(count) + QStringLiteral("个");
}

}  // namespace app
