/*
 * A scrollable planner widget that places timed items on a grid and reports the user's changes
 * through signals. In the vertical modes (MultiDay, MultiResDay) columns are days, or days split
 * by resource, and rows are time units; in the period modes (DayPeriod, HalfDayPeriod) rows are
 * resources and columns are whole or half days. Each setter clamps and stores its value and calls
 * relayout, which rebuilds the overlap lanes and the scroll ranges, or defers that work while a
 * beginUpdate/endUpdate batch is open. The geometry helpers convert between times and viewport
 * pixels, with the scroll offsets applied, and painting and hit testing both rely on them. Mouse
 * handling runs a drag state (None, Pending, then Move or Size) on a preview copy of the item; the
 * items themselves change only through setItems.
 */
#include "PlannerView.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace {
// Day arithmetic in the vertical modes steps by this fixed length from each day's midnight.
constexpr std::int64_t kMsPerDay = 86400000;
// A floor for column width and row height; when positions would get less than this, the content
// grows past the viewport and scrolls.
constexpr int kMinColumn = 60;
constexpr int kMinRow = 60;
// Distance in pixels from an item's trailing edge within which a press resizes instead of moving.
constexpr int kSizeGrip = 6;
constexpr int kItemGap = 2;

// Start of the day holding t, in milliseconds; snapping and per-day placement measure from it.
std::int64_t dayMs(TDateTime t)
{
    return t.dateOnly().toMSecs();
}
}

PlannerView::PlannerView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // Strong focus is needed to receive the Delete and Return keys that keyPressEvent handles.
    setFocusPolicy(Qt::StrongFocus);
    // Tracking delivers moves with no button held, so mouseMoveEvent can switch to the size cursor
    // over trailing edges.
    viewport()->setMouseTracking(true);
    // paintEvent fills the whole viewport with the base colour first, so Qt need not clear it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_firstDay = TDateTime::fromDate(QDate::currentDate());
    m_from = m_firstDay;
    m_to = m_firstDay.addDays(7);
}

void PlannerView::beginUpdate()
{
    // Nesting counter: while it is above zero, relayout only records that it was requested.
    ++m_updating;
}

void PlannerView::endUpdate()
{
    // Only the outermost endUpdate lays out, and only if something asked for it; a surplus call at
    // zero does nothing.
    if (m_updating > 0 && --m_updating == 0 && m_dirty)
        relayout();
}

void PlannerView::relayout()
{
    if (m_updating > 0) {
        m_dirty = true;
        return;
    }
    m_dirty = false;
    // Any drag is dropped, because the lanes and geometry it was measured against are rebuilt
    // here.
    m_drag = Drag::None;
    computeLanes();
    const QSize vp = viewport()->size();
    const QRect g = gridRect();
    const int gw = std::max(0, vp.width() - g.left());
    const int gh = std::max(0, vp.height() - g.top());
    // The page step is the visible grid, and the range is the content minus that. For example,
    // 1000 px of content in 400 px of view gives a range of 0 to 600.
    horizontalScrollBar()->setPageStep(gw);
    verticalScrollBar()->setPageStep(gh);
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth() - gw));
    verticalScrollBar()->setRange(0, std::max(0, contentHeight() - gh));
    // One arrow step moves by one time unit or one column, whichever lies horizontally in the
    // current mode.
    horizontalScrollBar()->setSingleStep(isPeriodMode() ? m_unitSize : columnWidth());
    verticalScrollBar()->setSingleStep(isPeriodMode() ? rowHeight() : m_unitHeight);
    viewport()->update();
}

void PlannerView::setMode(Mode mode)
{
    m_mode = mode;
    relayout();
}

void PlannerView::setDays(TDateTime firstDay, int days)
{
    // Only the date is kept, because column placement measures whole days from this midnight.
    m_firstDay = firstDay.dateOnly();
    m_days = std::max(1, days);
    relayout();
}

void PlannerView::setPeriod(TDateTime from, TDateTime to)
{
    m_from = from;
    // An end that is not after the start becomes start plus one day, so the period always has a
    // positive length for contentWidth.
    m_to = to.toMSecs() > from.toMSecs() ? to : from.addDays(1);
    relayout();
}

void PlannerView::setResources(const QStringList& names)
{
    m_resources = names;
    relayout();
}

void PlannerView::setTimeLine(int unitMinutes, int unitHeight, int firstUnit, int lastUnit)
{
    // Unit length stays between 1 and 1440 minutes. perDay is the number of whole units in a day,
    // e.g. 96 for 15 minutes, so the shown units lie in 0..95 with last not below first.
    m_unitMinutes = std::clamp(unitMinutes, 1, 1440);
    m_unitHeight = std::max(2, unitHeight);
    const int perDay = std::max(1, 1440 / m_unitMinutes);
    m_firstUnit = std::clamp(firstUnit, 0, perDay - 1);
    m_lastUnit = std::clamp(lastUnit, m_firstUnit, perDay - 1);
    relayout();
}

void PlannerView::setUnitSize(int px)
{
    m_unitSize = std::max(10, px);
    relayout();
}

void PlannerView::setHeaderHeight(int px)
{
    m_headerHeight = std::max(16, px);
    relayout();
}

void PlannerView::setSideSize(int px)
{
    m_sideSize = std::max(20, px);
    relayout();
}

void PlannerView::setItems(std::vector<PlannerViewItem> items)
{
    // The selection follows its item by key, so a rebuild never leaves another item selected
    // (the delete key acts on the selection).
    const QString selectedKey = m_selected >= 0 && m_selected < int(m_items.size()) ? m_items[size_t(m_selected)].key : QString();
    m_items = std::move(items);
    // The prepared-text caches are indexed like m_items, so they are reset to the new size;
    // otherwise texts of the old items would be reused.
    m_texts.assign(m_items.size(), QStaticText());
    m_textReady.assign(m_items.size(), false);
    // An empty key, or a key no longer present, leaves nothing selected.
    m_selected = selectedKey.isEmpty() ? -1 : findItem(selectedKey);
    // The old drag index may point at a different item now.
    m_dragItem = -1;
    relayout();
}

int PlannerView::findItem(const QString& key) const
{
    // Linear search; with duplicate keys the first match wins.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].key == key)
            return int(i);
    return -1;
}

void PlannerView::setSelectedItem(int index)
{
    // An out-of-range index clears the selection.
    m_selected = index >= 0 && index < int(m_items.size()) ? index : -1;
    viewport()->update();
}

// ---- geometry ----

int PlannerView::positionCount() const
{
    // The number of columns (vertical) or rows (period): days, days times resources, or resources.
    // Resource counts are taken as at least one.
    switch (m_mode) {
    case Mode::MultiDay: return m_days;
    case Mode::MultiResDay: return m_days * std::max(1, resourceCount());
    case Mode::DayPeriod:
    case Mode::HalfDayPeriod: return std::max(1, resourceCount());
    }
    return 1;
}

double PlannerView::unitsPerDayColumn() const
{
    // Half-day mode has two time units per calendar day.
    return m_mode == Mode::HalfDayPeriod ? 2.0 : 1.0;
}

double PlannerView::unitDays() const
{
    return 1.0 / unitsPerDayColumn();
}

TDateTime PlannerView::unitLength() const
{
    // The result is a duration held in a TDateTime: one day or twelve hours in period modes,
    // m_unitMinutes otherwise.
    if (isPeriodMode())
        return TDateTime::fromMSecs(std::int64_t(std::llround(unitDays() * kMsPerDay)));
    return TDateTime::fromMSecs(std::int64_t(m_unitMinutes) * 60000);
}

std::int64_t PlannerView::periodOrigin() const
{
    // The unit that holds the first moment: a day from 00:00, a half day from 00:00 or 12:00.
    const std::int64_t unit = unitLength().toMSecs();
    // For example, a half-day view from 09:30 gives (9.5 h / 12 h) = 0 units, so the origin is
    // 00:00; from 14:00 it is 12:00.
    const std::int64_t day = dayMs(m_from);
    return day + ((m_from.toMSecs() - day) / unit) * unit;
}

int PlannerView::headerTotal() const
{
    // Height of the top header band: period modes use m_sideSize per row, with a day row and a
    // half-day row in HalfDayPeriod; vertical modes use m_headerHeight, with a day row over a
    // resource row in MultiResDay.
    if (isPeriodMode())
        return m_mode == Mode::HalfDayPeriod ? 2 * m_sideSize : m_sideSize;
    return m_mode == Mode::MultiResDay ? 2 * m_headerHeight : m_headerHeight;
}

QRect PlannerView::gridRect() const
{
    // Vertical: time line on the left, positions on top. Period: positions on the left, the
    // time line on top.
    const int left = isPeriodMode() ? m_headerHeight : m_sideSize;
    // The rectangle is in viewport coordinates and ignores scrolling; everything scrolled is drawn
    // relative to it.
    return QRect(left, headerTotal(), std::max(0, viewport()->width() - left), std::max(0, viewport()->height() - headerTotal()));
}

int PlannerView::columnWidth() const
{
    if (isPeriodMode())
        return m_unitSize;
    // The width is shared equally, e.g. 800 px minus a 50 px side over 5 positions gives 150 px;
    // over 20 positions 37 px is raised to kMinColumn.
    const int available = std::max(0, viewport()->width() - m_sideSize);
    return std::max(kMinColumn, available / std::max(1, positionCount()));
}

int PlannerView::rowHeight() const
{
    if (!isPeriodMode())
        return m_unitHeight;
    // The same sharing as columnWidth, but vertically, for resource rows in period modes.
    const int available = std::max(0, viewport()->height() - headerTotal());
    return std::max(kMinRow, available / std::max(1, positionCount()));
}

int PlannerView::contentWidth() const
{
    if (isPeriodMode()) {
        // Units from the origin to m_to, rounded up so a partial last unit still gets a column.
        // With day units, from 00:00 to 3 days 06:00 is 3.25, which gives 4 columns.
        const double units = double(m_to.toMSecs() - periodOrigin()) / double(unitLength().toMSecs());
        return int(std::ceil(units)) * m_unitSize;
    }
    return columnWidth() * positionCount();
}

int PlannerView::contentHeight() const
{
    if (isPeriodMode())
        return rowHeight() * positionCount();
    // The first through last unit inclusive.
    return (m_lastUnit - m_firstUnit + 1) * m_unitHeight;
}

TDateTime PlannerView::positionDate(int position) const
{
    // Period: the date of unit number position, so half-day units 0 and 1 share a date.
    if (isPeriodMode())
        return TDateTime::fromMSecs(periodOrigin() + std::int64_t(position) * unitLength().toMSecs()).dateOnly();
    const int perDay = m_mode == Mode::MultiResDay ? std::max(1, resourceCount()) : 1;
    // MultiResDay has perDay columns per day; with 3 resources, column 7 falls on day 7 / 3 = 2.
    return m_firstDay.addDays(position / perDay);
}

// Maps a time and resource to a viewport pixel at the leading edge of where it is drawn. dayOffset
// measures the time from a day that many days away; -1 places midnight at minute 1440, the bottom
// of the previous day's column.
QPoint PlannerView::pointOf(TDateTime time, int resource, int dayOffset) const
{
    const QRect g = gridRect();
    const int sx = horizontalScrollBar()->value(), sy = verticalScrollBar()->value();
    if (isPeriodMode()) {
        const double units = double(time.toMSecs() - periodOrigin()) / double(unitLength().toMSecs());
        // Period: x is the fractional unit count times unit width; y is the top of the resource's
        // row.
        return QPoint(g.left() + int(std::lround(units * m_unitSize)) - sx, g.top() + resource * rowHeight() - sy);
    }
    const std::int64_t day = dayMs(time) + std::int64_t(dayOffset) * kMsPerDay;
    const int dayIndex = int((day - m_firstDay.toMSecs()) / kMsPerDay);
    const int perDay = m_mode == Mode::MultiResDay ? std::max(1, resourceCount()) : 1;
    // The resource picks the sub-column only in MultiResDay and is clamped into the day's columns
    // there; MultiDay ignores it.
    const int column = dayIndex * perDay + (m_mode == Mode::MultiResDay ? std::clamp(resource, 0, perDay - 1) : 0);
    // Minutes below the first shown unit. With 15-minute units of 20 px and firstUnit 32 (08:00),
    // 09:30 gives 570 - 480 = 90 minutes, which is 120 px down.
    const double minutes = double(time.toMSecs() - day) / 60000.0 - double(m_firstUnit) * m_unitMinutes;
    return QPoint(g.left() + column * columnWidth() - sx,
                  g.top() + int(std::lround(minutes / m_unitMinutes * m_unitHeight)) - sy);
}

// The inverse of pointOf at unit resolution: it returns the cell under a viewport point, with time
// at the start of the unit. Points in the headers or past the content give nullopt.
std::optional<PlannerView::Cell> PlannerView::cellAt(const QPoint& pos) const
{
    const QRect g = gridRect();
    if (!g.contains(pos))
        return std::nullopt;
    const int x = pos.x() - g.left() + horizontalScrollBar()->value();
    const int y = pos.y() - g.top() + verticalScrollBar()->value();
    if (x >= contentWidth() || y >= contentHeight())
        return std::nullopt;
    Cell c;
    if (isPeriodMode()) {
        const int unit = x / m_unitSize;
        c.position = y / rowHeight();
        // In period modes each row is one resource, so position and resource match.
        c.resource = c.position;
        c.time = TDateTime::fromMSecs(periodOrigin() + std::int64_t(unit) * unitLength().toMSecs());
        return c;
    }
    c.position = x / columnWidth();
    const int perDay = m_mode == Mode::MultiResDay ? std::max(1, resourceCount()) : 1;
    // With 3 resources per day and 150 px columns, x = 400 gives position 2, resource 2, day 0.
    c.resource = m_mode == Mode::MultiResDay ? c.position % perDay : 0;
    const int unit = m_firstUnit + y / m_unitHeight;
    c.time = TDateTime::fromMSecs(m_firstDay.toMSecs() + std::int64_t(c.position / perDay) * kMsPerDay
                                  + std::int64_t(unit) * m_unitMinutes * 60000);
    return c;
}

// Rounds to the nearest unit boundary counted from t's midnight, with a half unit rounding up.
TDateTime PlannerView::snap(TDateTime t) const
{
    const std::int64_t ms = t.toMSecs();
    if (isPeriodMode()) {
        const std::int64_t unit = std::int64_t(std::llround(unitDays() * kMsPerDay));
        const std::int64_t day = dayMs(t);
        return TDateTime::fromMSecs(day + ((ms - day + unit / 2) / unit) * unit);
    }
    const std::int64_t unit = std::int64_t(m_unitMinutes) * 60000;
    const std::int64_t day = dayMs(t);
    // With 15-minute units, 09:07 gives (547 + 7.5) / 15, truncated to 36, so 09:00; 09:08 gives
    // 37, so 09:15.
    return TDateTime::fromMSecs(day + ((ms - day + unit / 2) / unit) * unit);
}

std::int64_t PlannerView::shownEnd(const PlannerViewItem& item) const
{
    // A job shorter than a unit of the horizontal views would be a sliver without text or done
    // mark: it is drawn (and given its lane) a unit long.
    const std::int64_t s = item.start.toMSecs();
    // Every item reaches at least one minute past its start, so zero or negative lengths still get
    // an extent. Lanes use this same end, so the overlap test matches what is drawn.
    std::int64_t e = std::max(item.end.toMSecs(), s + 60000);
    if (isPeriodMode())
        e = std::max(e, s + unitLength().toMSecs());
    return e;
}

// Sorts items by group and start, then walks chains of overlapping items (clusters). Each item
// takes the first lane whose previous item has ended, and every member of a cluster gets the
// cluster's lane count so all share one width. For example, A 9–11, B 10–12 and C 11–13 give A
// lane 0, B lane 1 and C lane 0 (11 ≤ 11), with 2 lanes each.
void PlannerView::computeLanes()
{
    // Items that overlap in time on the same resource share the width (or height) side by side.
    m_lanes.assign(m_items.size(), Layout());
    if (m_items.empty())
        return;
    std::vector<int> order(m_items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    auto group = [this](const PlannerViewItem& it) {
        // MultiDay draws all resources in one column per day, so all items compete for the same
        // lanes.
        if (m_mode == Mode::MultiDay)
            return 0;
        return it.resource;
    };
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const PlannerViewItem &x = m_items[size_t(a)], &y = m_items[size_t(b)];
        if (group(x) != group(y))
            return group(x) < group(y);
        return x.start.toMSecs() < y.start.toMSecs();
    });
    size_t i = 0;
    while (i < order.size()) {
        // One cluster: items chained by overlaps.
        size_t j = i;
        const int g = group(m_items[size_t(order[i])]);
        std::int64_t clusterEnd = shownEnd(m_items[size_t(order[i])]);
        std::vector<std::int64_t> laneEnds;
        std::vector<int> members;
        // The cluster ends at a new group or at an item starting at or after everything so far;
        // items that only touch do not overlap. The j == i term always admits the cluster's first
        // item.
        while (j < order.size() && group(m_items[size_t(order[j])]) == g
               && (j == i || m_items[size_t(order[j])].start.toMSecs() < clusterEnd)) {
            const PlannerViewItem& it = m_items[size_t(order[j])];
            int lane = -1;
            for (size_t l = 0; l < laneEnds.size(); ++l)
                if (laneEnds[l] <= it.start.toMSecs()) {
                    lane = int(l);
                    break;
                }
            if (lane < 0) {
                lane = int(laneEnds.size());
                // The placeholder end is overwritten just below.
                laneEnds.push_back(0);
            }
            laneEnds[size_t(lane)] = shownEnd(it);
            m_lanes[size_t(order[j])].lane = lane;
            members.push_back(order[j]);
            clusterEnd = std::max(clusterEnd, shownEnd(it));
            ++j;
        }
        for (int m : members)
            m_lanes[size_t(m)].lanes = int(laneEnds.size());
        i = j;
    }
}

std::vector<QRect> PlannerView::rectsFor(const PlannerViewItem& item, const Layout& lane) const
{
    std::vector<QRect> out;
    const std::int64_t s = item.start.toMSecs();
    const std::int64_t e = shownEnd(item);
    if (isPeriodMode()) {
        // A resource without a row yields no rectangle, so the item is neither drawn nor hit.
        if (item.resource < 0 || item.resource >= positionCount())
            return out;
        const QPoint a = pointOf(item.start, item.resource), b = pointOf(TDateTime::fromMSecs(e), item.resource);
        const int h = rowHeight();
        // The row height minus the gaps, split among lanes and never under 8 px; the width is at
        // least 4 px so short items stay visible.
        const int laneH = std::max(8, (h - 2 * kItemGap) / std::max(1, lane.lanes));
        out.push_back(QRect(a.x() + 1, a.y() + kItemGap + lane.lane * laneH, std::max(4, b.x() - a.x() - 2), laneH - 1));
        return out;
    }
    // One piece per day the item covers within the days shown, clipped to the time line.
    const std::int64_t first = m_firstDay.toMSecs();
    const std::int64_t last = first + std::int64_t(m_days) * kMsPerDay;
    const int cw = columnWidth();
    const int laneW = std::max(6, (cw - 2 * kItemGap) / std::max(1, lane.lanes));
    // Starts at the later of the first shown day and the item's own day, and stops at the shown
    // range or the item's end. A view of 08:00–18:00 turns Mon 16:00–Tue 10:00 into a Monday piece
    // 16:00–18:00 and a Tuesday piece 08:00–10:00.
    for (std::int64_t day = std::max(first, dayMs(item.start)); day < std::min(last, e); day += kMsPerDay) {
        const std::int64_t viewFrom = day + std::int64_t(m_firstUnit) * m_unitMinutes * 60000;
        const std::int64_t viewTo = day + std::int64_t(m_lastUnit + 1) * m_unitMinutes * 60000;
        const std::int64_t a = std::max(s, viewFrom), b = std::min(e, viewTo);
        // The item has no time inside this day's visible units.
        if (b <= a)
            continue;
        const QPoint top = pointOf(TDateTime::fromMSecs(a), item.resource);
        const QPoint bottom = pointOf(TDateTime::fromMSecs(b), item.resource);
        // In MultiResDay a resource without a column gets no pieces.
        if (m_mode == Mode::MultiResDay && (item.resource < 0 || item.resource >= std::max(1, resourceCount())))
            continue;
        out.push_back(QRect(top.x() + kItemGap + lane.lane * laneW, top.y() + 1, laneW - 1, std::max(4, bottom.y() - top.y() - 2)));
    }
    return out;
}

std::vector<QRect> PlannerView::itemRects(int index) const
{
    if (index < 0 || index >= int(m_items.size()))
        return {};
    // During an active drag the dragged item is hit-tested where its preview is drawn, still using
    // its original lane.
    if (m_drag != Drag::None && m_drag != Drag::Pending && index == m_dragItem)
        return rectsFor(m_preview, m_lanes[size_t(index)]);
    return rectsFor(m_items[size_t(index)], m_lanes[size_t(index)]);
}

QRect PlannerView::itemRect(int index) const
{
    const auto r = itemRects(index);
    // The first piece, or a null rectangle when nothing is shown.
    return r.empty() ? QRect() : r.front();
}

int PlannerView::itemAt(const QPoint& pos) const
{
    // Presses on the headers never hit an item.
    if (!gridRect().contains(pos))
        return -1;
    // The selected item first, then the topmost drawn (the last).
    if (m_selected >= 0)
        for (const QRect& r : itemRects(m_selected))
            if (r.contains(pos))
                return m_selected;
    for (int i = int(m_items.size()) - 1; i >= 0; --i)
        for (const QRect& r : itemRects(i))
            if (r.contains(pos))
                return i;
    return -1;
}

// ---- painting ----

void PlannerView::drawHeaders(QPainter& p)
{
    const QRect g = gridRect();
    const QColor headerFill = palette().color(QPalette::Button);
    const QColor line = palette().color(QPalette::Mid);
    QFont normal = font();
    QFont bold = font();
    bold.setBold(true);
    // Day names and dates are always formatted with the German locale.
    const QLocale de(QLocale::German, QLocale::Germany);
    const int sx = horizontalScrollBar()->value(), sy = verticalScrollBar()->value();

    auto drawHeader = [&](const QRect& r, const QString& text, HeaderStyle style) {
        p.fillRect(r, style.fill.isValid() ? style.fill : headerFill);
        p.setPen(line);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setFont(style.bold ? bold : normal);
        const QColor fill = style.fill.isValid() ? style.fill : headerFill;
        // Text on a custom fill turns white when the colour is dark (R+G+B at most 384, e.g.
        // 100,100,100 gives 300); otherwise the palette's button text is used.
        const int sum = fill.red() + fill.green() + fill.blue();
        p.setPen(style.fill.isValid() && sum <= 384 ? Qt::white : palette().color(QPalette::ButtonText));
        p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextSingleLine, text);
    };

    if (isPeriodMode()) {
        // Positions (resources) down the left.
        p.save();
        p.setClipRect(QRect(0, g.top(), g.left(), g.height()));
        const int rh = rowHeight();
        // Starts at the first visible row and stops below the grid.
        for (int r = std::max(0, sy / rh); r < positionCount() && r * rh - sy < g.height(); ++r) {
            HeaderStyle st;
            if (beforeDrawPositionText)
                beforeDrawPositionText(st, r);
            drawHeader(QRect(0, g.top() + r * rh - sy, g.left(), rh), r < resourceCount() ? m_resources.at(r) : QString(), st);
        }
        p.restore();
        // The time line over the top: days (with half days below them).
        p.save();
        p.setClipRect(QRect(g.left(), 0, g.width(), g.top()));
        // Whole unit columns in the content; contentWidth is a multiple of m_unitSize.
        const int units = contentWidth() / m_unitSize;
        const int firstUnit = std::max(0, sx / m_unitSize);
        const int rowH = m_mode == Mode::HalfDayPeriod ? g.top() / 2 : g.top();
        for (int u = firstUnit; u < units && u * m_unitSize - sx < g.width(); ++u) {
            const TDateTime day = positionDate(u);
            const int x = g.left() + u * m_unitSize - sx;
            if (m_mode == Mode::HalfDayPeriod) {
                const bool morning = (u % 2) == 0;
                // Even units are labelled 00-12 and odd ones 12-24, in the lower of the two header
                // rows.
                drawHeader(QRect(x, rowH, m_unitSize, rowH), morning ? QStringLiteral("00-12") : QStringLiteral("12-24"), HeaderStyle());
                // The day label spans two units. It is drawn at each even unit, and also at the
                // first visible unit when that unit is odd, shifted one unit left and clipped, so
                // a day scrolled halfway still shows its label.
                if (morning || u == firstUnit) {
                    HeaderStyle st;
                    if (beforeDrawGroupText)
                        beforeDrawGroupText(st, day, u - (morning ? 0 : 1));
                    const int gx = morning ? x : x - m_unitSize;
                    drawHeader(QRect(gx, 0, 2 * m_unitSize, rowH), de.toString(day.date(), QStringLiteral("ddd dd.MM.yy")), st);
                }
            } else {
                HeaderStyle st;
                if (beforeDrawGroupText)
                    beforeDrawGroupText(st, day, u);
                drawHeader(QRect(x, 0, m_unitSize, rowH), de.toString(day.date(), QStringLiteral("ddd dd.MM.yy")), st);
            }
        }
        p.restore();
        // Fills the corner where the two header bands meet, after both have been drawn.
        p.fillRect(QRect(0, 0, g.left(), g.top()), headerFill);
        return;
    }

    // Vertical: the time line down the left.
    p.save();
    p.setClipRect(QRect(0, g.top(), g.left(), g.height()));
    QFont timeFont = font();
    timeFont.setPointSize(16);
    // Units outside the view are skipped. Full hours show the hour in a 16-point font, and other
    // units show their minutes.
    for (int u = m_firstUnit; u <= m_lastUnit; ++u) {
        const int y = g.top() + (u - m_firstUnit) * m_unitHeight - sy;
        if (y + m_unitHeight < g.top() || y > viewport()->height())
            continue;
        const int minutes = u * m_unitMinutes;
        p.fillRect(QRect(0, y, g.left(), m_unitHeight), headerFill);
        p.setPen(line);
        p.drawLine(0, y, g.left(), y);
        if (minutes % 60 == 0) {
            p.setFont(timeFont);
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(QRect(0, y, g.left() - 4, std::max(m_unitHeight, 24)), Qt::AlignRight | Qt::AlignTop,
                       QStringLiteral("%1").arg(minutes / 60, 2, 10, QLatin1Char('0')));
        } else {
            p.setFont(normal);
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(QRect(0, y, g.left() - 4, m_unitHeight), Qt::AlignRight | Qt::AlignTop,
                       QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0')));
        }
    }
    p.restore();
    // Positions over the top, grouped by day in MultiResDay.
    p.save();
    p.setClipRect(QRect(g.left(), 0, g.width(), g.top()));
    const int cw = columnWidth();
    const int perDay = m_mode == Mode::MultiResDay ? std::max(1, resourceCount()) : 1;
    // In MultiResDay the resource names sit in the lower row, under the day groups.
    const int rowTop = m_mode == Mode::MultiResDay ? m_headerHeight : 0;
    for (int c = std::max(0, sx / cw); c < positionCount() && c * cw - sx < g.width(); ++c) {
        const int x = g.left() + c * cw - sx;
        HeaderStyle st;
        if (beforeDrawPositionText)
            beforeDrawPositionText(st, c);
        const QString text = m_mode == Mode::MultiResDay ? (c % perDay < resourceCount() ? m_resources.at(c % perDay) : QString())
                                                         : de.toString(positionDate(c).date(), QStringLiteral("dddd d"));
        drawHeader(QRect(x, rowTop, cw, m_headerHeight), text, st);
        // A day group label spans perDay columns and is drawn at the group's first column or at
        // the first visible column, so a group that is partly scrolled away keeps its label.
        if (m_mode == Mode::MultiResDay && (c % perDay == 0 || c == sx / cw)) {
            HeaderStyle gs;
            const int first = c - c % perDay;
            if (beforeDrawGroupText)
                beforeDrawGroupText(gs, positionDate(first), first);
            drawHeader(QRect(g.left() + first * cw - sx, 0, perDay * cw, m_headerHeight),
                       de.toString(positionDate(first).date(), QStringLiteral("dddd d")), gs);
        }
    }
    p.restore();
    // Covers the top-left corner that the clipped header passes leave blank.
    p.fillRect(QRect(0, 0, g.left(), g.top()), headerFill);
}

void PlannerView::drawItem(QPainter& p, int index, const PlannerViewItem& item, const std::vector<QRect>& rects)
{
    const bool selected = index == m_selected;
    for (const QRect& r : rects) {
        p.fillRect(r, item.color);
        // Selection is shown by a 2 px highlight outline on every piece; other items get a darker
        // edge of their own colour.
        p.setPen(QPen(selected ? palette().color(QPalette::Highlight) : item.color.darker(160), selected ? 2 : 1));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    if (rects.empty())
        return;
    const QRect r = rects.front();
    // Text goes only into the first piece and only if it is larger than 8 px each way.
    if (!item.text.isEmpty() && r.width() > 8 && r.height() > 8) {
        QStaticText& st = m_texts[size_t(index)];
        // The rich text is prepared once per item and again when the piece width changes, for
        // example after a resize. The drag preview shares the cache slot of its item.
        if (!m_textReady[size_t(index)] || st.textWidth() != r.width() - 6) {
            st.setTextFormat(Qt::RichText);
            st.setTextWidth(r.width() - 6);
            st.setText(item.text);
            st.prepare(QTransform(), font());
            m_textReady[size_t(index)] = true;
        }
        p.save();
        p.setClipRect(r.adjusted(2, 2, -2, -2));
        p.setPen(item.fontColor);
        p.drawStaticText(r.left() + 3, r.top() + 2, st);
        p.restore();
    }
    if (afterDrawItem)
        afterDrawItem(p, r, item);
}

void PlannerView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    const QRect g = gridRect();
    const int sx = horizontalScrollBar()->value(), sy = verticalScrollBar()->value();
    const QColor line = palette().color(QPalette::Midlight);

    // The grid: unit lines and position lines, only what is in view.
    p.save();
    // Clipping to the grid keeps lines and items off the header bands, which are drawn afterwards.
    p.setClipRect(g);
    p.setPen(line);
    if (isPeriodMode()) {
        const int rh = rowHeight();
        for (int r = sy / rh; r <= positionCount() && r * rh - sy <= g.height(); ++r)
            p.drawLine(g.left(), g.top() + r * rh - sy, g.right(), g.top() + r * rh - sy);
        const int units = contentWidth() / m_unitSize;
        for (int u = sx / m_unitSize; u <= units && u * m_unitSize - sx <= g.width(); ++u) {
            const int x = g.left() + u * m_unitSize - sx;
            // In half-day mode the lines at odd units (mid-day) are lighter than the day
            // boundaries.
            p.setPen(m_mode == Mode::HalfDayPeriod && u % 2 ? line : palette().color(QPalette::Mid));
            p.drawLine(x, g.top(), x, std::min(g.bottom(), g.top() + contentHeight() - sy));
        }
    } else {
        const int cw = columnWidth();
        for (int u = 0; u <= m_lastUnit - m_firstUnit + 1; ++u) {
            const int y = g.top() + u * m_unitHeight - sy;
            if (y < g.top() - 1 || y > g.bottom() + 1)
                continue;
            // Hour boundaries use the darker line and the other units the lighter one.
            p.setPen(((m_firstUnit + u) * m_unitMinutes) % 60 == 0 ? palette().color(QPalette::Mid) : line);
            p.drawLine(g.left(), y, std::min(g.right(), g.left() + contentWidth() - sx), y);
        }
        const int perDay = m_mode == Mode::MultiResDay ? std::max(1, resourceCount()) : 1;
        for (int c = sx / cw; c <= positionCount() && c * cw - sx <= g.width(); ++c) {
            // Day boundaries are darkest; in MultiDay every column is a day, and in MultiResDay
            // every perDay-th column is.
            p.setPen(c % perDay == 0 ? palette().color(QPalette::Dark) : palette().color(QPalette::Mid));
            const int x = g.left() + c * cw - sx;
            p.drawLine(x, g.top(), x, std::min(g.bottom(), g.top() + contentHeight() - sy));
        }
    }
    // Items in view; the dragged one last, in its preview place.
    for (int i = 0; i < int(m_items.size()); ++i) {
        // The item being dragged is drawn below, in its preview place.
        if (m_drag != Drag::None && m_drag != Drag::Pending && i == m_dragItem)
            continue;
        std::vector<QRect> rects = rectsFor(m_items[size_t(i)], m_lanes[size_t(i)]);
        bool visible = false;
        for (const QRect& r : rects)
            visible = visible || r.intersects(g);
        if (visible)
            drawItem(p, i, m_items[size_t(i)], rects);
    }
    if (m_drag == Drag::Move || m_drag == Drag::Size) {
        // The preview is drawn last and slightly translucent, so it lies on top of other items.
        p.setOpacity(0.85);
        drawItem(p, m_dragItem, m_preview, rectsFor(m_preview, m_lanes[size_t(m_dragItem)]));
        p.setOpacity(1.0);
    }
    p.restore();
    drawHeaders(p);
}

void PlannerView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Column widths and row heights depend on the viewport size, so scroll ranges must be
    // recomputed.
    relayout();
}

void PlannerView::scrollContentsBy(int, int)
{
    // All drawing reads the scroll values directly, so a repaint is enough.
    viewport()->update();
}

// ---- interaction ----

void PlannerView::mousePressEvent(QMouseEvent* event)
{
    // Any button gives the view focus, but only the left one selects or drags.
    setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const int hit = itemAt(pos);
    // A release without a drag then requests an edit: the first click selects an item, a second
    // click edits it.
    m_pressOnSelected = hit >= 0 && hit == m_selected;
    // A press on empty grid clears the selection.
    setSelectedItem(hit);
    m_drag = Drag::None;
    if (hit < 0)
        return;
    const PlannerViewItem& item = m_items[size_t(hit)];
    const auto cell = cellAt(pos);
    if (!cell)
        return;
    m_dragItem = hit;
    m_pressPos = pos;
    m_preview = item;
    // A press near the trailing edge of the last piece resizes, anywhere else moves.
    const auto rects = itemRects(hit);
    // itemAt found this item through one of these rectangles, so the list is not empty.
    const QRect last = rects.back();
    const bool nearEnd = isPeriodMode() ? pos.x() >= last.right() - kSizeGrip && last.contains(pos)
                                        : pos.y() >= last.bottom() - kSizeGrip && last.contains(pos);
    // The pressed moment inside the item, so the item keeps its place under the pointer.
    const std::int64_t pressed = isPeriodMode()
        ? periodOrigin() + std::int64_t(std::llround(double(pos.x() - gridRect().left() + horizontalScrollBar()->value())
                                                     / m_unitSize * double(unitLength().toMSecs())))
        : cell->time.toMSecs() + std::int64_t(double((pos.y() - gridRect().top() + verticalScrollBar()->value()) % m_unitHeight)
                                              / m_unitHeight * m_unitMinutes * 60000);
    // Stored as a duration, the pressed moment minus the item's start.
    m_grabOffset = TDateTime::fromMSecs(pressed - item.start.toMSecs());
    m_sizing = nearEnd && item.sizeable;
    // A press near the end of an item that cannot be resized moves it if it is movable; otherwise
    // nothing starts.
    if (m_sizing || item.movable)
        m_drag = Drag::Pending;
}

void PlannerView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_drag == Drag::None) {
        // The size cursor over a trailing edge tells that an item can be stretched.
        const int hit = itemAt(pos);
        bool grip = false;
        if (hit >= 0 && m_items[size_t(hit)].sizeable) {
            const QRect last = itemRects(hit).back();
            grip = isPeriodMode() ? pos.x() >= last.right() - kSizeGrip : pos.y() >= last.bottom() - kSizeGrip;
        }
        // The grip test here only checks that the pointer is past the edge line of the last piece.
        viewport()->setCursor(grip ? (isPeriodMode() ? Qt::SizeHorCursor : Qt::SizeVerCursor) : Qt::ArrowCursor);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (m_drag == Drag::Pending) {
        // The pointer must travel 4 px (Manhattan) before a drag begins, so a plain click does not
        // shift the item.
        if ((pos - m_pressPos).manhattanLength() < 4)
            return;
        m_drag = m_sizing ? Drag::Size : Drag::Move;
    }
    const PlannerViewItem& item = m_items[size_t(m_dragItem)];
    const auto cell = cellAt(pos);
    if (!cell) {
        // Outside the grid the item shows where it was; a drop there changes nothing.
        m_preview = item;
        viewport()->update();
        return;
    }
    // The length comes from the stored times, not from shownEnd, so moving keeps the real
    // duration.
    const std::int64_t duration = item.end.toMSecs() - item.start.toMSecs();
    const std::int64_t unit = unitLength().toMSecs();
    const std::int64_t pointer = isPeriodMode()
        ? periodOrigin() + std::int64_t(std::llround(double(pos.x() - gridRect().left() + horizontalScrollBar()->value())
                                                     / m_unitSize * double(unitLength().toMSecs())))
        : cell->time.toMSecs() + std::int64_t(double((pos.y() - gridRect().top() + verticalScrollBar()->value()) % m_unitHeight)
                                              / m_unitHeight * m_unitMinutes * 60000);
    if (m_drag == Drag::Move) {
        // The grab offset keeps the pressed spot under the pointer before snapping. With a
        // 30-minute offset and the pointer at 10:40, the start 10:10 snaps to 10:15 in 15-minute
        // units.
        const TDateTime start = snap(TDateTime::fromMSecs(pointer - m_grabOffset.toMSecs()));
        m_preview.start = start;
        m_preview.end = TDateTime::fromMSecs(start.toMSecs() + duration);
        // MultiDay has no resource columns, so the resource stays as it was.
        if (m_mode != Mode::MultiDay)
            m_preview.resource = cell->resource;
    } else {
        // Never shorter than one unit: a size to zero or below keeps one unit.
        std::int64_t end = snap(TDateTime::fromMSecs(pointer)).toMSecs();
        end = std::max(end, item.start.toMSecs() + unit);
        m_preview.end = TDateTime::fromMSecs(end);
    }
    viewport()->update();
}

void PlannerView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Drag drag = m_drag;
    // The drag state is cleared before any signal, so the view is idle whatever the receiver does.
    m_drag = Drag::None;
    const int index = m_dragItem;
    m_dragItem = -1;
    if ((drag == Drag::Move || drag == Drag::Size) && index >= 0 && index < int(m_items.size())) {
        viewport()->update();
        const PlannerViewItem& item = m_items[size_t(index)];
        if (!cellAt(event->position().toPoint()))
            return; // dropped outside the grid: unchanged
        // Only a real change is reported; a drag back to the starting place emits nothing.
        const bool changed = m_preview.start.toMSecs() != item.start.toMSecs() || m_preview.end.toMSecs() != item.end.toMSecs()
            || m_preview.resource != item.resource;
        if (!changed)
            return;
        // The signals carry the index and new values only; the view keeps showing the stored item
        // until setItems provides new data.
        if (drag == Drag::Move)
            emit itemMoved(index, m_preview.start, m_preview.end, m_preview.resource);
        else
            emit itemSized(index, m_preview.start, m_preview.end);
        return;
    }
    // No drag happened, so this was a click.
    if (m_pressOnSelected && m_selected >= 0)
        emit itemEditRequested(m_selected);
    m_pressOnSelected = false;
}

void PlannerView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_drag = Drag::None;
    // Qt sends a release after the double click, and with this flag cleared that release requests
    // no edit.
    m_pressOnSelected = false;
    const QPoint pos = event->position().toPoint();
    const int hit = itemAt(pos);
    if (hit >= 0) {
        emit itemDoubleClicked(hit);
        return;
    }
    // Double clicks on the headers or past the content emit nothing.
    if (const auto cell = cellAt(pos))
        emit cellDoubleClicked(*cell);
}

void PlannerView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && m_selected >= 0) {
        // Delete is consumed even for items that may not be deleted.
        if (m_items[size_t(m_selected)].deletable)
            emit deleteRequested(m_selected);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_selected >= 0) {
        emit itemEditRequested(m_selected);
        return;
    }
    // Other keys go to the scroll area, for example for scrolling.
    QAbstractScrollArea::keyPressEvent(event);
}

bool PlannerView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int hit = itemAt(help->pos());
        if (hit >= 0 && !m_items[size_t(hit)].hint.isEmpty())
            QToolTip::showText(help->globalPos(), m_items[size_t(hit)].hint, viewport());
        else
            QToolTip::hideText();
        // Returning true keeps the base class from handling the tooltip too; a pointer off any
        // item with a hint hides the tip.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
