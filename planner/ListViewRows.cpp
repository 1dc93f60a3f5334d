/*
 * Copies prepared row data into a row-list view between one beginUpdate and endUpdate. The list is
 * cleared, then each row's tag, height and check state are set. Each named object of a row fills
 * the part of that name, creating it if needed.
 */
#include "ListViewRows.h"

#include "store/TListViewData.h"
#include "uikit/RowListView.h"

#include <QPainter>

void UebertrageListViewDaten(const TListViewData& daten, RowListView& liste)
{
    liste.beginUpdate();
    liste.clear();
    liste.setTag(daten.Tag);
    for (const TListViewRow& zeile : daten.Rows) {
        RowItem& item = liste.item(liste.addItem());
        item.tag = zeile.Tag;
        item.height = zeile.Height;
        item.checked = zeile.Checked;
        for (auto it = zeile.Objects.constBegin(); it != zeile.Objects.constEnd(); ++it) {
            const TListViewObject& o = it.value();
            RowPart& part = item.ensurePart(it.key());
            part.text = o.Text;
            part.visible = o.Visible;
            // A null rectangle leaves the part's offset and size as the list's appearance set
            // them.
            if (!o.Rect.isNull()) {
                part.offset = o.Rect.topLeft();
                part.width = o.Rect.width();
                part.height = o.Rect.height();
            }
            // A colour of 0 keeps the appearance's text colour.
            if (o.TextColor != 0)
                part.color = QColor::fromRgba(o.TextColor);
            // A bitmap becomes a pixmap of the rectangle's size filled with one colour. An empty
            // rectangle gets no pixmap at all.
            if (o.HasBitmap && o.Rect.width() > 0 && o.Rect.height() > 0) {
                QPixmap bild(o.Rect.size());
                bild.fill(QColor::fromRgba(o.BitmapColor));
                part.pixmap = bild;
            }
        }
    }
    liste.endUpdate();
}
