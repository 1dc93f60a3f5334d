// The painted planner and the small controls of its panels: where items and cells lie in each
// mode, what a drag reports, and colours typed as text.

#include "UiDriver.h"

#include "uikit/ColorBox.h"
#include "uikit/ColorPanel.h"
#include "uikit/Drawer.h"
#include "uikit/PlannerView.h"
#include "uikit/Switch.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <vector>
#include <gtest/gtest.h>

namespace {

// A moment on day d of the month the tests use, at h:m.
TDateTime at(int d, int h, int m = 0) { return TDateTime::encode(2026, 3, d, h, m); }

// A movable, sizeable and deletable item from 'from' to 'to' in the given resource, with a
// rich-text label.
PlannerViewItem job(TDateTime from, TDateTime to, int resource = 0)
{
    PlannerViewItem it;
    it.start = from;
    it.end = to;
    it.resource = resource;
    it.text = QStringLiteral("<b>Montage</b><br>Kunde");
    it.movable = it.sizeable = it.deletable = true;
    return it;
}

// Events go to the viewport. Press and move hold the left button, and release holds none. A move
// carries no button of its own but left as held, so it acts as a drag step.
void mouse(PlannerView& v, QEvent::Type type, QPoint p)
{
    QWidget* vp = v.viewport();
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(p), QPointF(vp->mapToGlobal(p)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
}

// Two resources over two days, with two overlapping items in resource 1. Everything is set between
// beginUpdate and endUpdate, and processEvents lets the shown view lay itself out before a test
// reads any geometry.
struct ViewFixture : ::testing::Test {
    PlannerView view;
    ViewFixture()
    {
        view.resize(860, 600);
        view.show();
        view.beginUpdate();
        view.setMode(PlannerView::Mode::MultiResDay);
        view.setResources({QStringLiteral("ohne"), QStringLiteral("Alpha")});
        view.setDays(at(10, 0), 2);
        view.setTimeLine(30, 25, 12, 37);
        view.setItems({job(at(10, 8), at(10, 10), 1), job(at(10, 9), at(10, 11), 1)});
        view.endUpdate();
        QApplication::processEvents();
    }
};

}

TEST_F(ViewFixture, CellsAndItemsInTeamColumnsByDay)
{
    // Four positions come from two days times two resources. A cell on day two in resource 1 is
    // position 1 * 2 + 1 = 3.
    EXPECT_EQ(view.positionCount(), 4);
    const QRect g = view.gridRect();
    // Day two, team Alpha, 14:00.
    const auto cell = view.cellAt(view.pointOf(at(11, 14), 1) + QPoint(3, 3));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->position, 3);
    EXPECT_EQ(cell->resource, 1);
    EXPECT_EQ(cell->time.toDbText(), at(11, 14).toDbText());
    // Overlapping jobs share their column side by side.
    const QRect a = view.itemRect(0), b = view.itemRect(1);
    // Overlapping items split their column: the first item ends left of where the second begins.
    EXPECT_LT(a.right(), b.left());
    EXPECT_EQ(a.top(), g.top() + 4 * 25 + 1);
    // A point left of the grid has no cell.
    EXPECT_FALSE(view.cellAt(QPoint(g.left() - 5, g.top() + 5)));
}

TEST_F(ViewFixture, DragsReportOnceAndOnlyInsideTheGrid)
{
    struct Move {
        TDateTime von, bis;
        int resource;
    };
    std::vector<Move> moved, sized;
    QObject::connect(&view, &PlannerView::itemMoved, [&](int, TDateTime v, TDateTime b, int r) { moved.push_back({v, b, r}); });
    QObject::connect(&view, &PlannerView::itemSized, [&](int, TDateTime v, TDateTime b) { sized.push_back({v, b, -1}); });
    const QRect a = view.itemRect(0);
    // Into the team column "ohne" of the next day, one hour later.
    const QPoint to = a.center() + QPoint(view.pointOf(at(11, 8), 0).x() - view.pointOf(at(10, 8), 1).x(), 50);
    mouse(view, QEvent::MouseButtonPress, a.center());
    // A small first move comes before the real one, as in a user's drag.
    mouse(view, QEvent::MouseMove, a.center() + QPoint(0, 6));
    mouse(view, QEvent::MouseMove, to);
    mouse(view, QEvent::MouseButtonRelease, to);
    // Several moves still give a single report.
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0].von.toDbText(), at(11, 9).toDbText());
    EXPECT_EQ(moved[0].bis.toDbText(), at(11, 11).toDbText());
    EXPECT_EQ(moved[0].resource, 0);
    // Dropped on the header: nothing.
    mouse(view, QEvent::MouseButtonPress, a.center());
    mouse(view, QEvent::MouseMove, a.center() + QPoint(0, 30));
    // A drop on the header row, at y 3, reports no move.
    mouse(view, QEvent::MouseMove, QPoint(a.center().x(), 3));
    mouse(view, QEvent::MouseButtonRelease, QPoint(a.center().x(), 3));
    EXPECT_EQ(moved.size(), 1);
    // Sized above its own start: one unit stays.
    const QPoint grip(a.center().x(), a.bottom() - 1);
    mouse(view, QEvent::MouseButtonPress, grip);
    mouse(view, QEvent::MouseMove, grip + QPoint(0, 6));
    mouse(view, QEvent::MouseMove, QPoint(grip.x(), view.gridRect().top() + 2));
    mouse(view, QEvent::MouseButtonRelease, QPoint(grip.x(), view.gridRect().top() + 2));
    ASSERT_EQ(sized.size(), 1);
    EXPECT_EQ(sized[0].bis.toDbText(), at(10, 8, 30).toDbText());
}

TEST_F(ViewFixture, DeleteKeyAndDoubleClicks)
{
    std::vector<int> del, item;
    std::vector<PlannerView::Cell> cell;
    QObject::connect(&view, &PlannerView::deleteRequested, [&](int i) { del.push_back(i); });
    QObject::connect(&view, &PlannerView::itemDoubleClicked, [&](int i) { item.push_back(i); });
    QObject::connect(&view, &PlannerView::cellDoubleClicked, [&](const PlannerView::Cell& c) { cell.push_back(c); });
    UiDriver::key(view.viewport(), Qt::Key_Delete);
    // Delete with no item selected reports nothing.
    EXPECT_EQ(del.size(), 0); // nothing selected
    mouse(view, QEvent::MouseButtonPress, view.itemRect(1).center());
    mouse(view, QEvent::MouseButtonRelease, view.itemRect(1).center());
    // The click selected item 1, so Delete sent to the view reports that index.
    UiDriver::key(&view, Qt::Key_Delete);
    ASSERT_EQ(del.size(), 1);
    EXPECT_EQ(del[0], 1);
    mouse(view, QEvent::MouseButtonDblClick, view.itemRect(1).center());
    EXPECT_EQ(item.size(), 1);
    // A double click on an empty cell reports the time of that cell.
    mouse(view, QEvent::MouseButtonDblClick, view.pointOf(at(10, 15), 0) + QPoint(4, 4));
    ASSERT_EQ(cell.size(), 1);
    EXPECT_EQ(cell[0].time.toDbText(), at(10, 15).toDbText());
}

TEST_F(ViewFixture, TheSelectionFollowsItsItemThroughARebuild)
{
    std::vector<PlannerViewItem> items = view.items();
    // Keys are what let the selection follow its item after setItems rebuilds the list.
    items[0].key = QStringLiteral("A");
    items[1].key = QStringLiteral("B");
    view.setItems(items);
    view.setSelectedItem(1);
    // Rebuilt with B first and A gone: B stays selected; once B is gone nothing is.
    view.setItems({items[1], job(at(10, 14), at(10, 15))});
    // B is now at index 0 and is still the selected item.
    EXPECT_EQ(view.selectedItem(), 0);
    view.setItems({job(at(10, 14), at(10, 15))});
    EXPECT_EQ(view.selectedItem(), -1);
}

TEST(PlannerViewPeriod, HalfDaysFromTheUnitOfTheFirstMoment)
{
    PlannerView view;
    view.resize(900, 500);
    // In half-day mode the units start from the unit that holds 9:30 on the 10th, the morning.
    view.setMode(PlannerView::Mode::HalfDayPeriod);
    view.setResources({QStringLiteral("A"), QStringLiteral("B")});
    view.setUnitSize(75);
    view.setPeriod(at(10, 9, 30), at(20, 0));
    view.setItems({job(at(10, 12), at(11, 0), 1)});
    view.show();
    QApplication::processEvents();
    // The first unit is the morning of the 10th; the item fills the afternoon in row B.
    const QRect g = view.gridRect();
    const QRect r = view.itemRect(0);
    // An item starting at 12:00 fills the second unit, so it begins one unit width, 75 pixels,
    // from the grid's left edge.
    EXPECT_NEAR(r.left(), g.left() + 75, 2);
    EXPECT_NEAR(r.width(), 75, 3);
    // Resource B is the second of two rows, so the item lies in the lower half of the grid.
    EXPECT_GT(r.top(), g.top() + (g.height() / 2) - 2);
    const auto cell = view.cellAt(QPoint(g.left() + 2 * 75 + 5, g.top() + 5));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->time.toDbText(), at(11, 0).toDbText());
    EXPECT_EQ(view.positionDate(3).toDbText(), at(11, 0).toDbText());
}

TEST(SmallControls, SwitchReportsOnlyTheUsersChange)
{
    Switch s;
    std::vector<bool> user;
    QObject::connect(&s, &Switch::switched, [&](bool on) { user.push_back(on); });
    // Setting the state in code emits no switched signal; only the click does, and it turns the
    // switch off.
    s.setChecked(true);
    EXPECT_EQ(user.size(), 0);
    s.click();
    ASSERT_EQ(user.size(), 1);
    EXPECT_FALSE(user[0]);
}

TEST(SmallControls, DrawerTellsItsOpeningAndClosing)
{
    QWidget parent;
    parent.resize(600, 400);
    Drawer d(&parent);
    int showing = 0, hidden = 0;
    QObject::connect(&d, &Drawer::startShowing, [&] { ++showing; });
    QObject::connect(&d, &Drawer::hidden, [&] { ++hidden; });
    parent.show();
    // Opening emits startShowing once, and Escape closes the drawer and emits hidden once.
    d.showMaster();
    EXPECT_TRUE(d.isOpen());
    EXPECT_EQ(d.panel()->width(), 300);
    UiDriver::key(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isOpen());
    EXPECT_EQ(showing, 1);
    EXPECT_EQ(hidden, 1);
}

TEST(SmallControls, ColourTextsThatAreNoColourAreRefused)
{
    // Wrong lengths, non-hex digits, unknown names and function syntax all give an invalid colour.
    for (const char* bad : {"", "#12345", "#GGHHII", "blaugrün", "rgb(1,2,3)", "#1234567"})
        EXPECT_FALSE(ColorPanel::parseColor(QString::fromUtf8(bad)).isValid()) << bad;
    // Surrounding spaces are ignored, and a named colour is accepted.
    EXPECT_EQ(ColorPanel::parseColor(QStringLiteral(" #20a040 ")), QColor(0x20, 0xA0, 0x40));
    EXPECT_EQ(ColorPanel::parseColor(QStringLiteral("red")), QColor(Qt::red));

    ColorBox box;
    ColorPanel panel;
    panel.setColorBox(&box);
    panel.setColor(QColor(Qt::blue));
    panel.textEdit()->setText(QStringLiteral("kein"));
    emit panel.textEdit()->editingFinished();
    // A text that is no colour sets the box to white, while the panel keeps its last valid colour,
    // blue.
    EXPECT_EQ(box.color(), QColor(Qt::white));
    EXPECT_EQ(panel.color(), QColor(Qt::blue));
    panel.textEdit()->setText(QStringLiteral("#FF8000"));
    emit panel.textEdit()->editingFinished();
    // A valid text typed in goes through to the box.
    EXPECT_EQ(box.color(), QColor(0xFF, 0x80, 0x00));
}
