#pragma once
// The rows of a RowListView. Between beginUpdate() and endUpdate() changes are collected and the
// views learn of them once, as a reset, so a list rebuilt row by row lays itself out one time.

#include "RowItem.h"

#include <QAbstractListModel>
#include <QVector>

class RowListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { TagRole = Qt::UserRole + 1, PurposeRole, DetailRole };

    explicit RowListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return m_updateDepth > 0; }

    void clear();
    // Appends a row and returns its index.
    int append(const RowItem& item);
    void remove(int row);

    int count() const { return int(m_items.size()); }
    const RowItem& item(int row) const { return m_items.at(row); }
    // For changes in place; tell the views with itemChanged() unless inside an update.
    RowItem& itemRef(int row) { return m_items[row]; }
    void itemChanged(int row);

signals:
    // A row changed in a way that may alter its height.
    void rowGeometryChanged(int row);

private:
    QVector<RowItem> m_items;
    int m_updateDepth = 0;
};
