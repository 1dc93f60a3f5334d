/*
 * Holds the rows as a vector of RowItem and reports changes to views as row inserts, removals,
 * data changes or one reset. beginUpdate() and endUpdate() nest through a depth counter; while the
 * depth is above zero, edits change the vector silently and only the outermost endUpdate() ends
 * the reset.
 */
#include "RowListModel.h"

RowListModel::RowListModel(QObject* parent) : QAbstractListModel(parent) {}

int RowListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const
{
    // A valid index always has row 0 or more, so only the upper bound needs checking.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const RowItem& it = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return it.text;
    case TagRole:
        return it.tag;
    case PurposeRole:
        return int(it.purpose());
    case DetailRole:
        return it.detail;
    case Qt::CheckStateRole:
        return it.checked ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

Qt::ItemFlags RowListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return Qt::NoItemFlags;
    // Headers only separate sections: they take neither selection nor clicks as rows.
    if (m_items.at(index.row()).isHeader())
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void RowListModel::beginUpdate()
{
    // Only the outermost call opens the reset, so nested updates give views one reset.
    if (m_updateDepth++ == 0)
        beginResetModel();
}

void RowListModel::endUpdate()
{
    // An unmatched endUpdate() is ignored, so the depth never goes below zero.
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0)
        endResetModel();
}

void RowListModel::clear()
{
    if (m_items.isEmpty())
        return;
    // Inside an update the reset already under way covers this change, so no separate signals are
    // sent.
    if (isUpdating()) {
        m_items.clear();
        return;
    }
    beginResetModel();
    m_items.clear();
    endResetModel();
}

int RowListModel::append(const RowItem& item)
{
    const int row = int(m_items.size());
    if (isUpdating()) {
        m_items.append(item);
        return row;
    }
    beginInsertRows(QModelIndex(), row, row);
    m_items.append(item);
    endInsertRows();
    return row;
}

void RowListModel::remove(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    if (isUpdating()) {
        m_items.removeAt(row);
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    m_items.removeAt(row);
    endRemoveRows();
}

void RowListModel::itemChanged(int row)
{
    // Inside an update the closing reset makes views reread every row, so per-row signals are
    // skipped.
    if (isUpdating() || row < 0 || row >= m_items.size())
        return;
    const QModelIndex i = index(row);
    emit dataChanged(i, i);
    emit rowGeometryChanged(row);
}
