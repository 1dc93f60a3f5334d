/*
 * Builds a pick-list overlay as a child widget that starts hidden. It has a head row with two
 * buttons around a stretching title, a search bar that stays hidden until shown, and a row list
 * whose parts are set up once here. open() shows and raises the overlay before placing it over an
 * area. place() alone moves it and settles the layout at once. layOutTeamRow is static and reworks
 * one filled row at a time for a given list width.
 */
#include "SelectionOverlay.h"

#include "RowItem.h"
#include "RowListView.h"
#include "WidgetNames.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The search bar is its own child widget so callers can show or hide it alone; its clear button
// empties the field through a direct connection.
SelectionOverlay::SelectionOverlay(QWidget* parent, const char* searchName, const QString& searchLabel, qreal fontSize)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Layout_Auswahl"));
    setAutoFillBackground(true);
    auto* v = new QVBoxLayout(this);
    auto* kopf = new QHBoxLayout();
    Button_auswahlAbbruch = named(new QPushButton(QStringLiteral("Abbruch"), this), "Button_auswahlAbbruch");
    Label_AuswahlOben = named(new QLabel(this), "Label_AuswahlOben");
    Label_AuswahlOben->setAlignment(Qt::AlignCenter);
    Button_showSearch = named(new QPushButton(QStringLiteral("Fertig"), this), "Button_showSearch");
    kopf->addWidget(Button_auswahlAbbruch);
    // Stretch factor 1 gives the title all spare width, keeping both buttons at their size hint at
    // the edges.
    kopf->addWidget(Label_AuswahlOben, 1);
    kopf->addWidget(Button_showSearch);
    v->addLayout(kopf);

    Layout_Search = named(new QWidget(this), searchName);
    auto* suche = new QHBoxLayout(Layout_Search);
    suche->setContentsMargins(0, 0, 0, 0);
    if (!searchLabel.isEmpty())
        suche->addWidget(new QLabel(searchLabel, Layout_Search));
    Edit_AuswahlSearch = named(new QLineEdit(Layout_Search), "Edit_AuswahlSearch");
    btnEdit_AuswahlClear = named(new QPushButton(QStringLiteral("\u2715"), Layout_Search), "btnEdit_AuswahlClear");
    suche->addWidget(Edit_AuswahlSearch, 1);
    suche->addWidget(btnEdit_AuswahlClear);
    Layout_Search->hide();
    v->addWidget(Layout_Search);

    ListView_Auswahl = named(new RowListView(this), "ListView_Auswahl");
    // The text box starts at 20 and is 30 high, so it ends at 50, the item height set below; the
    // detail line spans 2 to 22 above it.
    RowPart text = RowPart::makeText(QStringLiteral("AuswahlText"));
    text.fontSize = fontSize;
    text.offset = QPointF(0, 20);
    text.height = 30;
    text.textAlign = Qt::AlignLeft | Qt::AlignTop;
    RowPart detail = RowPart::makeText(QStringLiteral("AuswahlDetail"));
    detail.fontSize = fontSize;
    detail.color = QColor::fromRgba(0xFF00008Bu);
    detail.offset = QPointF(0, 2);
    detail.height = 20;
    detail.textAlign = Qt::AlignLeft | Qt::AlignTop;
    // The parts are found again by these names, as layOutTeamRow does through part(), so a name
    // changed here must change there too.
    ListView_Auswahl->setAppearance({RowPart::makeImage(QStringLiteral("AuswahlBackground"), 0, false), text, detail,
                                     RowPart::makeText(QStringLiteral("AuswahlGuid"), false)});
    ListView_Auswahl->setItemHeight(50);
    v->addWidget(ListView_Auswahl, 1);
    hide();

    connect(btnEdit_AuswahlClear, &QPushButton::clicked, Edit_AuswahlSearch, &QLineEdit::clear);
}

void SelectionOverlay::place(const QRect& area)
{
    setGeometry(area);
    // activate() lays the children out now rather than on a later event-loop turn, so sizes read
    // right after place() already match area.
    layout()->activate();
}

void SelectionOverlay::open(const QRect& area)
{
    // Shown first: a hidden overlay gets its sizes only when shown, and its list would still
    // have the default width while the rows are filled.
    show();
    raise();
    place(area);
}

void SelectionOverlay::layOutTeamRow(RowItem& row, qreal listWidth)
{
    RowPart* bild = row.part(QStringLiteral("AuswahlBackground"));
    // A background part with a non-null pixmap marks a row with a colour; all other rows keep
    // height 50 and their image part untouched.
    const bool farbe = bild && !bild->pixmap.isNull();
    row.height = farbe ? 60 : 50;
    if (RowPart* text = row.part(QStringLiteral("AuswahlText"))) {
        // Below the detail line down to the row's own bottom: aligned to the bottom of a taller
        // box it would be drawn past the row.
        text->offset = QPointF(0, 20);
        text->width = 0;
        // The text box runs from 20 to the row's bottom: 20 to 60 on a coloured row, 20 to 50
        // otherwise.
        text->height = row.height - 20;
        text->textAlign = Qt::AlignLeft | Qt::AlignBottom;
        text->visible = !text->text.trimmed().isEmpty();
    }
    if (RowPart* detail = row.part(QStringLiteral("AuswahlDetail")))
        detail->visible = !detail->text.trimmed().isEmpty();
    if (farbe) {
        bild->visible = true;
        // Example: listWidth 300 puts the bar at x 150, 5 from the top, 115 wide, so it ends 35
        // short of the right edge; a list 70 wide or less still gets width 1 from the max.
        bild->offset = QPointF(std::floor(listWidth / 2), 5);
        bild->width = std::max<qreal>(1, listWidth / 2 - 35);
        bild->height = 50;
    }
}
