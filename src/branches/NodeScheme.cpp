#include "branches/NodeScheme.h"

#include <QStringView>

#include "app/CountTexts.h"
#include "db/Text.h"

using namespace Qt::StringLiterals;

namespace branches {

QString NodeBranchName(const QString& text) {
    if (!text.endsWith(u')')) {
        return {};
    }
    // The shortest trailing "(…)" is the count: a name that itself ends in brackets keeps
    // them when the count follows.
    for (qsizetype n = 3; n <= text.size(); ++n) {
        const qsizetype start = text.size() - n;
        if (text.at(start) == u'(') {
            return text.left(start);
        }
    }
    return {};
}

bool IsCountedBranchNode(const QString& key, const QString& text) {
    if (!key.startsWith(u'C') || text.size() < 2 || !text.endsWith(u')')) {
        return false;
    }
    return QStringView(text).first(text.size() - 1).contains(u'(');
}

QList<Node> buildNodes(const QString& companyName, const QList<Branch>& rowsInLevelIdOrder,
                       const QHash<QString, qint64>* headCountsByName) {
    QList<Node> nodes;
    nodes.reserve(rowsInLevelIdOrder.size() + 1);
    const QString company = db::trimBlanks(companyName);
    nodes.append({kRootKey, company.isEmpty() ? u"公司"_s : company, 1, {}, {}});

    // The level group rises by one whenever a row's 层次 differs from it, at most one per
    // row, so a gap in the stored levels still gives consecutive groups.
    int group = 1;
    qint64 ordinal = 1;
    QString prefix = u"C"_s;
    QHash<QString, QString> keyOfName;  // the first row of each name
    keyOfName.reserve(rowsInLevelIdOrder.size());
    for (const Branch& row : rowsInLevelIdOrder) {
        if (row.level != group) {
            ordinal = 1;
            prefix += u'C';
            ++group;
        }
        Node node;
        node.key = prefix + QString::number(ordinal);
        // Names link without their blanks, which an older program may have stored.
        node.parentKey = keyOfName.value(db::trimBlanks(row.parent), kRootKey);
        node.text = db::trimBlanks(row.name);
        if (headCountsByName) {
            node.text = app::countedNodeText(node.text, headCountsByName->value(row.name, 0));
            node.counted = true;
        }
        node.picture = group + 1;
        node.branchName = row.name;
        if (const QString name = db::trimBlanks(row.name); !name.isEmpty() && !keyOfName.contains(name)) {
            keyOfName.insert(name, node.key);
        }
        nodes.append(node);
        ++ordinal;
    }
    return nodes;
}

}  // namespace branches
