#pragma once
// One drawable of a list row: a text, an image or the accessory mark. A row's parts are copied
// from the list's appearance when the row is added, then changed row by row.

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QString>

enum class RowPartKind { Text, Image, Accessory };

// Where the part's box is anchored in the row before its offset is added.
enum class RowPartAlign { Leading, Trailing };

struct RowPart {
    QString name;
    RowPartKind kind = RowPartKind::Text;
    bool visible = true;

    // The box: offset from the anchor inside the row's content area (the row less the list's
    // item margins), x counting leftwards for a trailing box; a width or height of 0 reaches to
    // the content's far edge.
    QPointF offset;
    qreal width = 0;
    qreal height = 0;
    RowPartAlign align = RowPartAlign::Leading;

    // Text parts.
    QString text;
    QColor color = Qt::black;
    qreal fontSize = 0;          // 0: the list's font
    qreal opacity = 1.0;
    Qt::Alignment textAlign = Qt::AlignLeft | Qt::AlignVCenter;
    bool elide = false;          // cut at a character with an ellipsis when too long
    bool wordWrap = false;

    // Image parts: an index into the list's image list, or a bitmap of the row's own.
    int imageIndex = -1;
    QPixmap pixmap;

    // Accessory parts: a check mark in place of the chevron.
    bool checkMark = false;

    int tag = 0;

    static RowPart makeText(const QString& name, bool visible = true)
    {
        RowPart p;
        p.name = name;
        p.visible = visible;
        p.height = 25;
        return p;
    }
    static RowPart makeImage(const QString& name, qreal width, bool visible = true)
    {
        RowPart p;
        p.name = name;
        p.kind = RowPartKind::Image;
        p.width = width;
        p.visible = visible;
        return p;
    }
    static RowPart makeAccessory(const QString& name, qreal width = 20)
    {
        RowPart p;
        p.name = name;
        p.kind = RowPartKind::Accessory;
        p.width = width;
        p.align = RowPartAlign::Trailing;
        return p;
    }
};
