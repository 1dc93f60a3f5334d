/*
 * Paints rows read from a RowListModel and answers geometry questions about them. paint() fills
 * the row, draws its own text and detail, then draws each visible part in vector order at the box
 * partRect() computes. partAt() tests the same boxes in reverse order, so the last part drawn wins
 * a click. Height comes from the row's own height or the default for its purpose. Opacity, margins
 * and the image list are shared settings that RowListView sets and that apply to every row.
 */
#include "RowItemDelegate.h"

#include "ImageList.h"
#include "RowListModel.h"

#include <QPainter>
#include <QPainterPath>

RowItemDelegate::RowItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Any other model, or a row out of range, gives nullptr; sizeHint() and paint() then fall back to
// the base class or draw nothing.
const RowItem* RowItemDelegate::itemOf(const QModelIndex& index) const
{
    const auto* model = qobject_cast<const RowListModel*>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->count())
        return nullptr;
    return &model->item(index.row());
}

QSize RowItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const RowItem* item = itemOf(index);
    if (!item)
        return QStyledItemDelegate::sizeHint(option, index);
    // The width is unused by the list's layout, but a nonpositive width still needs a valid size,
    // so 100 stands in.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 100, rowHeight(*item));
}

QRectF RowItemDelegate::partRect(const RowPart& part, const QRect& rowRect) const
{
    // Only left and right margins shape the box horizontally; y is measured from the row's top, so
    // top and bottom margins do not move parts.
    const QRectF content = QRectF(rowRect).adjusted(m_margins.left(), m_margins.top(), -m_margins.right(), -m_margins.bottom());
    qreal x;
    qreal w = part.width;
    if (part.align == RowPartAlign::Trailing) {
        if (w <= 0)
            w = content.width();
        // Example: a 300-wide row with margins 10 and 11 gives content right 289; a trailing part
        // 20 wide with offset x 5 starts at 289 - 20 - 5 = 264.
        x = content.right() - w - part.offset.x();
    } else {
        x = content.left() + part.offset.x();
        if (w <= 0)
            w = content.right() - x;
    }
    const qreal y = rowRect.top() + part.offset.y();
    qreal h = part.height;
    // A row 50 high at top 0 with offset y 12 gives bottom 49, so h = 49 + 1 - 12 = 38.
    if (h <= 0)
        h = rowRect.bottom() + 1 - y;
    return QRectF(x, y, qMax<qreal>(0, w), qMax<qreal>(0, h));
}

int RowItemDelegate::partAt(const RowItem& item, const QRect& rowRect, const QPoint& pos) const
{
    if (item.isHeader())
        return -1;
    const QVector<RowPart>& parts = item.parts();
    // Parts that draw nothing are skipped, so a click falls through them to a part below or to the
    // row itself.
    for (int i = int(parts.size()) - 1; i >= 0; --i) {
        const RowPart& p = parts.at(i);
        if (!p.visible)
            continue;
        if (p.kind == RowPartKind::Text && p.text.isEmpty())
            continue;
        // An image with an index counts even when no image list is set, although paintPart() would
        // then draw nothing.
        if (p.kind == RowPartKind::Image && p.imageIndex < 0 && p.pixmap.isNull())
            continue;
        if (partRect(p, rowRect).contains(pos))
            return i;
    }
    return -1;
}

// Size 0 keeps the base font; otherwise the pixel size is rounded and held at 1 or more.
static QFont partFont(const RowPart& part, const QFont& base)
{
    QFont f = base;
    if (part.fontSize > 0)
        f.setPixelSize(qMax(1, qRound(part.fontSize)));
    return f;
}

int RowItemDelegate::measureTextHeight(const RowPart& part, const QFont& baseFont, qreal width) const
{
    const QFontMetrics fm(partFont(part, baseFont));
    const int flags = Qt::AlignLeft | Qt::AlignTop | (part.wordWrap ? Qt::TextWordWrap : 0);
    // The tall bounding box keeps the height from being clipped. Without wordWrap, lines break
    // only at explicit line breaks.
    return fm.boundingRect(QRect(0, 0, qMax(1, int(width)), 100000), flags, part.text).height();
}

void RowItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const RowItem* item = itemOf(index);
    if (!item)
        return;
    p->save();
    // Opacity covers the whole row; the clip keeps parts whose boxes reach past the row from
    // painting over its neighbours.
    p->setOpacity(m_opacity);
    p->setClipRect(option.rect);
    if (item->isHeader()) {
        paintHeader(p, option, *item);
        p->restore();
        return;
    }
    p->fillRect(option.rect, option.palette.base());
    if (option.state & QStyle::State_Selected)
        p->fillRect(option.rect, option.palette.highlight().color().lighter(170));
    // This text is drawn before the parts, so any part placed over it covers it.
    if (!item->text.isEmpty() || !item->detail.isEmpty()) {
        // A row without parts of its own shows its name with the detail above it.
        const QRect content = option.rect.marginsRemoved(m_margins);
        if (!item->detail.isEmpty()) {
            QRect top = content;
            top.setHeight(content.height() / 2);
            p->setPen(QColor(0xFF00008B));
            p->drawText(top, Qt::AlignLeft | Qt::AlignVCenter, item->detail);
        }
        QRect rest = content;
        if (!item->detail.isEmpty())
            rest.setTop(content.top() + content.height() / 2);
        p->setPen(option.palette.text().color());
        p->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, item->text);
    }
    for (const RowPart& part : item->parts())
        if (part.visible)
            paintPart(p, option, part, partRect(part, option.rect));
    // paintPart() changes the opacity for each part, so it is reset before the separator line is
    // drawn.
    p->setOpacity(m_opacity);
    p->setPen(QColor(0xE0, 0xE0, 0xE0));
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    p->restore();
}

void RowItemDelegate::paintHeader(QPainter* p, const QStyleOptionViewItem& option, const RowItem& item) const
{
    p->fillRect(option.rect, QColor(0xEE, 0xEE, 0xEE));
    QFont f = option.font;
    f.setBold(true);
    p->setFont(f);
    p->setPen(Qt::black);
    p->drawText(option.rect.adjusted(m_margins.left(), 0, -m_margins.right(), 0), Qt::AlignLeft | Qt::AlignVCenter, item.text);
}

void RowItemDelegate::paintPart(QPainter* p, const QStyleOptionViewItem& option, const RowPart& part, const QRectF& r) const
{
    p->setOpacity(m_opacity * part.opacity);
    switch (part.kind) {
    case RowPartKind::Text: {
        if (part.text.isEmpty())
            return;
        const QFont f = partFont(part, option.font);
        p->setFont(f);
        p->setPen(part.color);
        if (part.wordWrap) {
            p->drawText(r, int(part.textAlign) | Qt::TextWordWrap, part.text);
        } else {
            // Eliding uses the box width truncated to whole pixels, at the part's own font.
            const QString shown = part.elide ? QFontMetrics(f).elidedText(part.text, Qt::ElideRight, int(r.width())) : part.text;
            p->drawText(r, int(part.textAlign), shown);
        }
        return;
    }
    case RowPartKind::Image: {
        QPixmap pm = part.pixmap;
        if (part.imageIndex >= 0 && m_images)
            pm = m_images->pixmap(part.imageIndex);
        if (pm.isNull())
            return;
        // The pixmap is scaled up or down to fit the box while keeping its aspect ratio, then
        // centred; a 40x20 pixmap in a 30x30 box draws 30x15 at y offset 7.5.
        const QSizeF fitted = QSizeF(pm.size()).scaled(r.size(), Qt::KeepAspectRatio);
        const QRectF target(r.center().x() - fitted.width() / 2, r.center().y() - fitted.height() / 2, fitted.width(), fitted.height());
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->drawPixmap(target, pm, QRectF(pm.rect()));
        return;
    }
    case RowPartKind::Accessory: {
        // The mark spans 0.3 of the box's shorter side from the centre, so it follows the part's
        // size.
        const qreal s = qMin(r.width(), r.height()) * 0.3;
        const QPointF c = r.center();
        QPainterPath path;
        if (part.checkMark) {
            // A check mark: the row is chosen.
            path.moveTo(c.x() - s, c.y());
            path.lineTo(c.x() - s / 3, c.y() + s * 0.7);
            path.lineTo(c.x() + s, c.y() - s * 0.7);
        } else {
            // A chevron pointing right: the row opens something.
            path.moveTo(c.x() - s / 2, c.y() - s);
            path.lineTo(c.x() + s / 2, c.y());
            path.lineTo(c.x() - s / 2, c.y() + s);
        }
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(part.checkMark ? QColor(0x00, 0x7A, 0xFF) : QColor(0x80, 0x80, 0x80), 2));
        p->drawPath(path);
        return;
    }
    }
}
