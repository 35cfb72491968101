/*
 * Copies a record set's headings and field texts into string lists inside a model reset, then
 * answers the view from those lists alone, so the record set is used only during load.
 */
#include "db/RecordsetModel.h"

#include "db/Recordset.h"

namespace db {

void RecordsetModel::load(Recordset& rs, const QString& firstHeading) {
    beginResetModel();
    headings_.clear();
    rows_.clear();
    for (int i = 0; i < rs.fieldCount(); ++i) {
        headings_.append(i == 0 && !firstHeading.isEmpty() ? firstHeading : rs.fieldName(i));
    }
    const qint64 position = rs.absolutePosition();
    // Position 0 means BOF or EOF, so isEOF has to tell them apart before the loop moves the row.
    const bool atEnd = position == 0 && rs.isEOF();
    for (rs.moveFirst(); !rs.isEOF(); rs.moveNext()) {
        QStringList row;
        for (int i = 0; i < rs.fieldCount(); ++i) {
            row.append(rs.text(rs.fieldName(i)));
        }
        rows_.append(row);
    }
    // With 5 rows, row 3 goes back to 3, EOF to 6 and BOF to 0.
    rs.setAbsolutePosition(position > 0 ? position : atEnd ? rs.recordCount() + 1 : 0);
    endResetModel();
}

void RecordsetModel::clear() {
    beginResetModel();
    headings_.clear();
    rows_.clear();
    endResetModel();
}

int RecordsetModel::rowCount(const QModelIndex& parent) const {
    // A flat table: cells have no child rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

int RecordsetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(headings_.size());
}

QVariant RecordsetModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    // at() needs the row check above; value() gives an empty string for a column out of range.
    return rows_.at(index.row()).value(index.column());
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return headings_.value(section);
    }
    // Row headings come from the base class, which numbers them from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace db
