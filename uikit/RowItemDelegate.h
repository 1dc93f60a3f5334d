#pragma once
// Paints the rows of a RowListView part by part and finds the part under a point. Geometry and
// painting share partRect(), so what a click hits is what the row shows.

#include "RowItem.h"

#include <QMargins>
#include <QStyledItemDelegate>

class ImageList;

class RowItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit RowItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void setImageList(const ImageList* images) { m_images = images; }
    const ImageList* imageList() const { return m_images; }
    // Space kept free left and right of a normal row's parts; offsets count from inside it.
    void setItemMargins(const QMargins& m) { m_margins = m; }
    QMargins itemMargins() const { return m_margins; }
    void setDefaultHeights(int normal, int header) { m_normalHeight = normal; m_headerHeight = header; }
    int defaultHeight(RowPurpose purpose) const { return purpose == RowPurpose::Header ? m_headerHeight : m_normalHeight; }
    void setOpacity(qreal opacity) { m_opacity = opacity; }
    qreal opacity() const { return m_opacity; }

    int rowHeight(const RowItem& item) const { return item.height > 0 ? item.height : defaultHeight(item.purpose()); }
    QRectF partRect(const RowPart& part, const QRect& rowRect) const;
    // Index of the visible part under pos (the topmost, that is the last drawn), -1 for none.
    int partAt(const RowItem& item, const QRect& rowRect, const QPoint& pos) const;
    // Height that a text part's text needs at the part's width with word wrap.
    int measureTextHeight(const RowPart& part, const QFont& baseFont, qreal width) const;

private:
    const RowItem* itemOf(const QModelIndex& index) const;
    void paintHeader(QPainter* p, const QStyleOptionViewItem& option, const RowItem& item) const;
    void paintPart(QPainter* p, const QStyleOptionViewItem& option, const RowPart& part, const QRectF& r) const;

    const ImageList* m_images = nullptr;
    QMargins m_margins{10, 0, 11, 0};
    int m_normalHeight = 50;
    int m_headerHeight = 30;
    qreal m_opacity = 1.0;
};
