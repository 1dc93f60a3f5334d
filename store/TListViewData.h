#pragma once
// Rows of a list view with per-row layout, as plain values: each row names its drawn objects
// ("TeamText", "Wert", "Background", ...) and where they sit, so business code can fill a list
// without a widget and the row-list view can draw it.
#include <QMap>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

struct TListViewObject {
    QString Text;
    bool Visible = false;
    QRect Rect;                    // placement inside the row; empty = the appearance's own
    std::uint32_t TextColor = 0;   // ARGB; 0 = the appearance's own
    bool HasBitmap = false;        // an image object showing a bitmap of Rect's size...
    std::uint32_t BitmapColor = 0; // ...filled with this ARGB colour
};

struct TListViewRow {
    int Tag = 0;
    int Height = 44;
    bool Checked = false;
    QMap<QString, TListViewObject> Objects;

    TListViewObject& object(const QString& name) { return Objects[name]; }
    const TListViewObject* findObject(const QString& name) const
    {
        const auto it = Objects.constFind(name);
        return it == Objects.constEnd() ? nullptr : &it.value();
    }
    QString text(const QString& name) const
    {
        const TListViewObject* o = findObject(name);
        return o ? o->Text : QString();
    }
};

struct TListViewData {
    int Tag = 0;                 // what the list holds, for the click handlers that read it back
    int Width = 0;               // the list's width in pixels
    QString ValueFontFamily;     // font of the value objects; empty = the application's
    std::vector<TListViewRow> Rows;
};
