#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace db {

class Recordset;

// The rows of a small record set as a grid shows them: a copy of their texts, taken whenever
// the record set has changed, so that drawing the grid never moves the record set's current
// row. Row r of the grid is the record set's row at absolute position r + 1.
class RecordsetModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Copies every row of rs, keeping its position. firstHeading, when given, heads the
    // first column instead of its field name.
    void load(Recordset& rs, const QString& firstHeading = {});
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList headings_;
    QList<QStringList> rows_;
};

}  // namespace db
