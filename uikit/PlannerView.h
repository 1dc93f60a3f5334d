#pragma once
// A planner of jobs over time and resources, painted in one widget (no widget per cell or item):
//   MultiDay       days as columns, the time of day downwards
//   MultiResDay    for each day one column per resource, the time of day downwards
//   DayPeriod      resources as rows, one column per day over a period
//   HalfDayPeriod  resources as rows, two columns per day (morning, afternoon)
// Items carry a markup text (<b>, <br>), colours, a done mark drawn by a hook, and may be moved
// and resized by dragging; a drag is reported once, when it ends inside the grid. Header drawing
// hooks let the caller colour day and resource headers.
#include "platform/core/DateTime.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QStaticText>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

struct PlannerViewItem {
    TDateTime start;
    TDateTime end;
    int resource = 0;      // row or resource column within a day
    QString text;          // markup
    QString hint;
    QString key;
    int tag = 0;
    QColor color = Qt::white;
    QColor fontColor = Qt::black;
    bool movable = false;
    bool sizeable = false;
    bool deletable = false;
};

class PlannerView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Mode { MultiDay, MultiResDay, DayPeriod, HalfDayPeriod };
    struct HeaderStyle {
        QColor fill;       // invalid: the planner's own
        bool bold = false;
    };
    struct Cell {
        TDateTime time;    // start of the cell's unit
        int position = 0;  // column (vertical modes) or row (period modes)
        int resource = 0;  // the item resource the cell stands for
    };

    explicit PlannerView(QWidget* parent = nullptr);

    // Settings are collected between beginUpdate() and endUpdate() and laid out once.
    void beginUpdate();
    void endUpdate();

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    bool isPeriodMode() const { return m_mode == Mode::DayPeriod || m_mode == Mode::HalfDayPeriod; }
    // Vertical modes: the first day and the number of days; period modes: the range shown.
    void setDays(TDateTime firstDay, int days);
    void setPeriod(TDateTime from, TDateTime to);
    TDateTime periodStart() const { return m_from; }
    TDateTime periodEnd() const { return m_to; }
    int days() const { return m_days; }
    // The resources (teams); vertical MultiDay ignores them.
    void setResources(const QStringList& names);
    int resourceCount() const { return int(m_resources.size()); }
    // Vertical modes: minutes per unit, its height and the units shown (first .. last, by index
    // from midnight).
    void setTimeLine(int unitMinutes, int unitHeight, int firstUnit, int lastUnit);
    int unitMinutes() const { return m_unitMinutes; }
    int firstUnit() const { return m_firstUnit; }
    int lastUnit() const { return m_lastUnit; }
    // Period modes: width of one unit column.
    void setUnitSize(int px);
    void setHeaderHeight(int px);
    void setSideSize(int px);
    void setItems(std::vector<PlannerViewItem> items);
    const std::vector<PlannerViewItem>& items() const { return m_items; }
    int findItem(const QString& key) const;

    int positionCount() const;
    // The day a column stands for (vertical modes), or the day of a unit column (period modes).
    TDateTime positionDate(int position) const;

    int selectedItem() const { return m_selected; }
    void setSelectedItem(int index);

    // Geometry in viewport coordinates, for the caller's tests and overlays.
    std::vector<QRect> itemRects(int index) const;
    QRect itemRect(int index) const;
    std::optional<Cell> cellAt(const QPoint& viewportPos) const;
    QPoint pointOf(TDateTime time, int resource, int dayOffset = 0) const;
    QRect gridRect() const;

    std::function<void(QPainter&, const QRect&, const PlannerViewItem&)> afterDrawItem;
    std::function<void(HeaderStyle&, int position)> beforeDrawPositionText;
    std::function<void(HeaderStyle&, TDateTime day, int firstPosition)> beforeDrawGroupText;

signals:
    void cellDoubleClicked(const PlannerView::Cell& cell);
    void itemDoubleClicked(int index);
    // A click on the item that was already selected.
    void itemEditRequested(int index);
    void itemMoved(int index, TDateTime start, TDateTime end, int resource);
    void itemSized(int index, TDateTime start, TDateTime end);
    void deleteRequested(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Layout {
        int lanes = 1;
        int lane = 0;
    };
    void relayout();
    void computeLanes();
    double unitsPerDayColumn() const; // period modes: units per day
    double unitDays() const;          // period modes: days per unit
    int columnWidth() const;
    int rowHeight() const;
    int contentWidth() const;
    int contentHeight() const;
    int headerTotal() const;
    std::int64_t shownEnd(const PlannerViewItem& item) const;
    std::vector<QRect> rectsFor(const PlannerViewItem& item, const Layout& lane) const;
    int itemAt(const QPoint& pos) const;
    TDateTime snap(TDateTime t) const;
    TDateTime unitLength() const;
    std::int64_t periodOrigin() const;
    void drawHeaders(QPainter& p);
    void drawItem(QPainter& p, int index, const PlannerViewItem& item, const std::vector<QRect>& rects);

    Mode m_mode = Mode::MultiDay;
    TDateTime m_firstDay;
    int m_days = 1;
    TDateTime m_from, m_to;
    QStringList m_resources;
    int m_unitMinutes = 30;
    int m_unitHeight = 25;
    int m_firstUnit = 12;
    int m_lastUnit = 37;
    int m_unitSize = 75;
    int m_headerHeight = 30;
    int m_sideSize = 60;
    std::vector<PlannerViewItem> m_items;
    std::vector<Layout> m_lanes;
    mutable std::vector<QStaticText> m_texts;
    mutable std::vector<bool> m_textReady;
    int m_updating = 0;
    bool m_dirty = false;
    int m_selected = -1;

    // A drag under way.
    enum class Drag { None, Pending, Move, Size };
    Drag m_drag = Drag::None;
    int m_dragItem = -1;
    QPoint m_pressPos;
    TDateTime m_grabOffset; // from the item's start to the pressed time
    PlannerViewItem m_preview;
    bool m_pressOnSelected = false;
    bool m_sizing = false;
};
Q_DECLARE_METATYPE(PlannerView::Cell)
