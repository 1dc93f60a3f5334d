/*
 * Builds a window holding a RowListView with a fixed row appearance and a two-image list, then
 * drives it with headers and records. It checks row heights, what clicks report, behaviour while
 * disabled, a rebuild from inside a click handler, the per-row callback on resize, image lookups
 * and text measuring, and it also takes a screenshot. DayList owns the window, view and image
 * list, and addRecord fills the named parts of a new row. Tests wrap builds in
 * beginUpdate/endUpdate and call processEvents before reading any geometry.
 */
#include "uikit/ImageList.h"
#include "uikit/RowListModel.h"
#include "uikit/RowListView.h"

#include "support/TestEnv.h"
#include "UiDriver.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The appearance of a day overview row: hidden texts that carry data, placed texts, a status
// image and the accessory.
QVector<RowPart> dayAppearance()
{
    // Every row built from this appearance gets these named parts, which is why addRecord can
    // dereference part() results without a null check.
    QVector<RowPart> a;
    a << RowPart::makeText("ItemTyp", false) << RowPart::makeText("ItemZeitVon", false)
      << RowPart::makeText("ItemZeitBis", false) << RowPart::makeImage("ItemAmpelImage", 22, false);
    // The extra text is dark grey and elided, so a long record text is cut to its width instead of
    // spilling over.
    RowPart zusatz = RowPart::makeText("ItemZusatzText", false);
    zusatz.color = QColor(0x40, 0x40, 0x40);
    zusatz.elide = true;
    a << zusatz << RowPart::makeAccessory("Accessory");
    // The background text is large, red and drawn at a quarter opacity, aligned to the trailing
    // edge; it stays hidden until a row fills it, as ScreenshotOfADay does.
    RowPart team = RowPart::makeText("ItemBackGroundText", false);
    team.fontSize = 20;
    team.color = Qt::red;
    team.opacity = 0.25;
    team.align = RowPartAlign::Trailing;
    team.textAlign = Qt::AlignRight | Qt::AlignVCenter;
    a << team;
    return a;
}

// Makes 22 by 22 images, the same size the status image part declares.
QPixmap solid(QColor c)
{
    QPixmap pm(22, 22);
    pm.fill(c);
    return pm;
}

// Shared set-up for the view tests; the list is parented to the window, so Qt deletes it along
// with the window.
struct DayList {
    QWidget window;
    RowListView* list;
    ImageList images;

    DayList()
    {
        window.resize(420, 600);
        auto* layout = new QVBoxLayout(&window);
        list = new RowListView(&window);
        list->setObjectName("ListView_Uebersicht");
        layout->addWidget(list);
        list->setAppearance(dayAppearance());
        // Images take indices in the order they are added: green is 0 and blue is 1, which is what
        // addRecord's image argument selects.
        images.add("statushandy.png", solid(QColor(0, 128, 0)));
        images.add("statuscloud.png", solid(QColor(0, 0, 255)));
        list->setImageList(&images);
        window.show();
        // Lets the show and the layout take effect, so that width() and rowRect() report real
        // sizes.
        QApplication::processEvents();
    }

    // Appends a record row, fills its time, text and status image, and returns the new row's
    // index.
    int addRecord(int mobileId, const QString& von, const QString& text, int image)
    {
        const int row = list->addItem();
        RowItem& it = list->item(row);
        it.tag = mobileId;
        it.part("ItemTyp")->text = "ZER";
        RowPart* zv = it.part("ItemZeitVon");
        zv->text = von;
        zv->visible = true;
        zv->offset = {15, 0};
        zv->color = QColor(0xFF0000FF);
        RowPart* z = it.part("ItemZusatzText");
        z->text = text;
        z->visible = true;
        z->offset = {15, 25};
        // The width follows the list's current width, so it goes stale when the list is resized;
        // the resize test recomputes it in updateObjects.
        z->width = list->width() - 45;
        RowPart* img = it.part("ItemAmpelImage");
        img->imageIndex = image;
        img->visible = true;
        img->offset = {-10, 0};
        return row;
    }
};

RowListView* findList(QWidget& w)
{
    // Looks the view up by the object name set in DayList, the way a caller holding only the
    // window would.
    return w.findChild<RowListView*>("ListView_Uebersicht");
}

} // namespace

TEST(RowListView, BuildsHeadersAndRowsWithTheirHeights)
{
    DayList d;
    RowListView* list = findList(d.window);
    ASSERT_NE(list, nullptr);
    list->beginUpdate();
    list->clear();
    // After clear() the header becomes row 0, and each addRecord call then appends row 1 and row
    // 2.
    const int h = list->addHeader(QString::fromUtf8("Präsenzzeit "));
    const int r = d.addRecord(-30000, "08.00 - ", "Intern", 0);
    const int tall = d.addRecord(-40000, "09.00 - ", "Adr. 1 - Muster", 1);
    // An explicit height set before endUpdate overrides the default of 50.
    list->item(tall).height = 80;
    list->endUpdate();
    QApplication::processEvents();

    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->item(h).isHeader());
    EXPECT_EQ(list->item(h).text, QString::fromUtf8("Präsenzzeit "));
    // Expected heights: a header is 30, a default row 50, and the tall row 80 as set.
    EXPECT_EQ(list->rowRect(h).height(), 30);
    EXPECT_EQ(list->rowRect(r).height(), 50);
    EXPECT_EQ(list->rowRect(tall).height(), 80);
    // Rows stack with no gap; QRect::bottom() is inclusive, hence the +1.
    EXPECT_EQ(list->rowRect(r).top(), list->rowRect(h).bottom() + 1);
    // A header takes no selection; rows of the appearance keep its hidden data parts.
    EXPECT_FALSE(list->model()->flags(list->model()->index(h, 0)) & Qt::ItemIsSelectable);
    EXPECT_EQ(list->item(r).partText("ItemTyp"), "ZER");
    // ItemTyp is never made visible, so it has no rect but still carries its text.
    EXPECT_TRUE(list->partRect(r, "ItemTyp").isEmpty());

    // A height changed in place after the build is laid out again.
    list->item(r).height = 64;
    // Editing a height in place is not enough; refreshItem has to be called before the layout
    // changes.
    list->refreshItem(r);
    QApplication::processEvents();
    EXPECT_EQ(list->rowRect(r).height(), 64);
}

TEST(RowListView, ClickReportsPartKindAndTag)
{
    DayList d;
    RowListView* list = findList(d.window);
    list->beginUpdate();
    list->addHeader("Arbeitszeit ");
    const int r = d.addRecord(-30000, "08.00 - ", "Intern", 0);
    list->item(r).part("Accessory")->tag = 7;
    list->endUpdate();
    QApplication::processEvents();

    QVector<RowClick> clicks;
    int items = 0;
    // clicked fires for every click, including clicks on a header; itemClicked counts only record
    // rows, and four of the five cases below hit the record row.
    QObject::connect(list, &RowListView::clicked, list, [&](const RowClick& c) { clicks << c; });
    QObject::connect(list, &RowListView::itemClicked, list, [&](int) { ++items; });
    struct Case {
        QString part;        // empty: a point of the row outside every part, or the header
        int row;
        RowClickKind kind;
        int tag;
        int partTag;
    };
    // Taken before the time part is hidden, so the later click can aim at where that part used to
    // be.
    const QRect rowR = list->rowRect(r);
    const QVector<Case> cases = {
        {"ItemZeitVon", r, RowClickKind::Text, -30000, 0},
        {"ItemZusatzText", r, RowClickKind::Text, -30000, 0},
        {"ItemAmpelImage", r, RowClickKind::Image, -30000, 0},
        {"Accessory", r, RowClickKind::Accessory, -30000, 7},
        {"", 0, RowClickKind::Header, 0, 0},
    };
    for (const Case& c : cases) {
        clicks.clear();
        // Cases with an empty part name aim at the row's centre, which is how the header case hits
        // row 0.
        QPoint at = c.part.isEmpty() ? list->rowRect(c.row).center() : list->partRect(c.row, c.part).center();
        // The time part is clicked 5 px in from its left edge rather than at its centre.
        if (c.part == "ItemZeitVon")
            at.setX(list->partRect(c.row, c.part).left() + 5);
        UiDriver::click(list->viewport(), at);
        // Each click must give exactly one report; the part name labels any failure.
        ASSERT_EQ(clicks.size(), 1) << c.part.toStdString();
        const RowClick click = clicks.at(0);
        EXPECT_EQ(click.row, c.row) << c.part.toStdString();
        EXPECT_EQ(click.kind, c.kind) << c.part.toStdString();
        EXPECT_EQ(click.tag, c.tag) << c.part.toStdString();
        EXPECT_EQ(click.partTag, c.partTag) << c.part.toStdString();
        if (c.kind != RowClickKind::Header) {
            EXPECT_EQ(click.part, c.part);
        }
    }
    // Only the clicks on the record row count as item clicks.
    EXPECT_EQ(items, 4);

    // Hidden parts take no clicks: with the time hidden, its place is plain row.
    list->item(r).part("ItemZeitVon")->visible = false;
    // The row is refreshed after the visibility change; a point 30 px in and 5 px down lies where
    // the time part began, 15 px into the row.
    list->refreshItem(r);
    clicks.clear();
    UiDriver::click(list->viewport(), QPoint(rowR.left() + 30, rowR.top() + 5));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.at(0).kind, RowClickKind::Row);
}

TEST(RowListView, FrozenListTakesNoClicksAndSelectionClears)
{
    DayList d;
    RowListView* list = findList(d.window);
    const int r = d.addRecord(-1000, "08.00 - ", "Intern", 0);
    QApplication::processEvents();
    int items = 0;
    QObject::connect(list, &RowListView::itemClicked, list, [&](int) { ++items; });

    // Disabling blocks clicks, while the opacity is a separate setting that is only stored and
    // read back.
    list->setEnabled(false);
    list->setOpacity(0.5);
    UiDriver::click(list->viewport(), list->rowRect(r).center());
    EXPECT_EQ(items, 0);
    EXPECT_DOUBLE_EQ(list->opacity(), 0.5);

    list->setEnabled(true);
    UiDriver::click(list->viewport(), list->rowRect(r).center());
    EXPECT_EQ(items, 1);
    // A click on a record also selects it; setItemIndex(-1) clears the selection.
    EXPECT_EQ(list->itemIndex(), r);
    list->setItemIndex(-1);
    EXPECT_EQ(list->itemIndex(), -1);
}

TEST(RowListView, HandlerMayRebuildTheListItClicked)
{
    DayList d;
    RowListView* list = findList(d.window);
    const int r = d.addRecord(-1000, "08.00 - ", "Intern", 0);
    QApplication::processEvents();
    int seenTag = 0;
    QObject::connect(list, &RowListView::itemClicked, list, [&](int row) {
        // The tag is read before clear(), because clearing invalidates the row index the handler
        // was given.
        seenTag = list->item(row).tag;
        list->beginUpdate();
        list->clear();
        list->addHeader("neu");
        list->endUpdate();
    });
    UiDriver::click(list->viewport(), list->rowRect(r).center());
    EXPECT_EQ(seenTag, -1000);
    // Only the new header remains, which shows the view survived its own rows being replaced
    // during the click.
    EXPECT_EQ(list->count(), 1);
}

TEST(RowListView, ResizeAsksForEveryNormalRowToBePlacedAgain)
{
    DayList d;
    RowListView* list = findList(d.window);
    list->beginUpdate();
    list->addHeader("Arbeitszeit ");
    d.addRecord(-1, "08.00 - ", "Intern", 0);
    d.addRecord(-2, "09.00 - ", "Intern", 0);
    list->endUpdate();
    QApplication::processEvents();
    QVector<int> rows;
    // On resize, updateObjects fires once for each normal row, and the handler refreshes the width
    // computed from the old size.
    QObject::connect(list, &RowListView::updateObjects, list, [&](int row) {
        rows << row;
        list->item(row).part("ItemZusatzText")->width = list->width() - 45;
    });
    d.window.resize(300, 600);
    QApplication::processEvents();
    // Row 0 is a header, so only rows 1 and 2 are reported.
    EXPECT_EQ(rows, (QVector<int>{1, 2}));
    EXPECT_EQ(list->partRect(1, "ItemZusatzText").width(), list->width() - 45);
}

TEST(RowListView, ItemOutsideTheImageListShowsNoImage)
{
    ImageList images;
    EXPECT_EQ(images.add("a.png", solid(Qt::red)), 0);
    // A missing file still takes the next index and can be found by its bare file name, but it
    // holds a null pixmap.
    EXPECT_EQ(images.addFile("/nonexistent/statusborot.png"), 1);
    EXPECT_EQ(images.count(), 2);
    EXPECT_EQ(images.indexOf("statusborot.png"), 1);
    EXPECT_TRUE(images.pixmap(1).isNull());
    // Indices past the end or below zero also give a null pixmap, so such a row simply draws no
    // image.
    EXPECT_TRUE(images.pixmap(5).isNull());
    EXPECT_TRUE(images.pixmap(-1).isNull());
    EXPECT_FALSE(images.pixmap(0).isNull());
}

TEST(RowListView, WordWrapMeasuresTheTextHeight)
{
    DayList d;
    RowListView* list = findList(d.window);
    const int r = list->addItem();
    // ensurePart adds a part the appearance does not declare.
    RowPart& wert = list->item(r).ensurePart("Wert");
    wert.text = "ein langer Text, der umbrochen werden muss, weil er nicht in eine Zeile passt";
    wert.wordWrap = true;
    // At 80 px the text wraps onto more lines than at 2000 px, so the measured height is larger.
    const int narrow = list->measureTextHeight(r, "Wert", 80);
    const int wide = list->measureTextHeight(r, "Wert", 2000);
    EXPECT_GT(narrow, wide);
    EXPECT_GT(wide, 0);
}

TEST(RowListView, ScreenshotOfADay)
{
    DayList d;
    RowListView* list = findList(d.window);
    list->beginUpdate();
    list->addHeader(QString::fromUtf8("Präsenzzeit  ( 8 Std. )"));
    // A record with empty text and the blue image, to show how an empty row looks.
    d.addRecord(-1, "07.00 - ", "", 1);
    list->addHeader("Arbeitszeit  ( 2,5 Std. )");
    d.addRecord(-2, "08.00 - ", "B. 4711 - Dach decken beim Kunden Mustermann in Musterstadt", 0);
    const int team = d.addRecord(-3, "10.30 - ", "Intern", 1);
    RowPart* t = list->item(team).part("ItemBackGroundText");
    t->text = "TEAM";
    t->visible = true;
    t->offset = {30, 0};
    // The background text spans the row minus its margins, with a height of 0.
    t->width = list->width() - 75;
    t->height = 0;
    const int neu = list->addItem();
    RowPart* z = list->item(neu).part("ItemZusatzText");
    z->text = ">>> Neu";
    z->visible = true;
    z->color = QColor(0xFF008000);
    z->offset = {15, 15};
    // The last row hides its accessory, so it shows only the green text.
    list->item(neu).part("Accessory")->visible = false;
    list->endUpdate();
    QApplication::processEvents();
    // Passes only when the image of the window could be written under this name.
    EXPECT_TRUE(UiDriver::screenshot(d.window, "uikit_day_overview"));
}
