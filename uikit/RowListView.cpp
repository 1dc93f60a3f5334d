/*
 * Wraps a RowListModel and RowItemDelegate in a single-selection list with per-pixel vertical
 * scrolling. Rows are added from the list's appearance or as headers, edited in place through
 * item(), and shown again through refreshItem(). A left click is reported only when press and
 * release fall on the same row, with the part under the release point; Return or Enter reports the
 * current row. A change of width asks for every normal row to be placed again, then lays the list
 * out.
 */
#include "RowListView.h"

#include "RowItemDelegate.h"
#include "RowListModel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

RowListView::RowListView(QWidget* parent)
    : QListView(parent), m_model(new RowListModel(this)), m_delegate(new RowItemDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(false);
    // A row's height may change with its contents, so the cached layout is rebuilt, not just
    // repainted.
    connect(m_model, &RowListModel::rowGeometryChanged, this, [this](int) { scheduleDelayedItemsLayout(); });
}

RowListView::~RowListView() = default;

void RowListView::setImageList(const ImageList* images)
{
    m_delegate->setImageList(images);
    viewport()->update();
}

void RowListView::setItemHeight(int height)
{
    // The header height is read back and passed unchanged, since the delegate sets both heights at
    // once.
    m_delegate->setDefaultHeights(height, m_delegate->defaultHeight(RowPurpose::Header));
    scheduleDelayedItemsLayout();
}

void RowListView::setHeaderHeight(int height)
{
    m_delegate->setDefaultHeights(m_delegate->defaultHeight(RowPurpose::Normal), height);
    scheduleDelayedItemsLayout();
}

void RowListView::setItemMargins(const QMargins& margins)
{
    m_delegate->setItemMargins(margins);
    viewport()->update();
}

void RowListView::setOpacity(qreal opacity)
{
    // Out-of-range values are clamped to 0 to 1, so 1.5 becomes fully opaque.
    m_delegate->setOpacity(qBound<qreal>(0, opacity, 1));
    viewport()->update();
}

qreal RowListView::opacity() const
{
    return m_delegate->opacity();
}

void RowListView::beginUpdate()
{
    m_model->beginUpdate();
}

void RowListView::endUpdate()
{
    m_model->endUpdate();
}

void RowListView::clear()
{
    m_model->clear();
}

int RowListView::addItem()
{
    // Each new row gets its own copy of the appearance parts, so later changes to the appearance
    // leave existing rows as they were.
    return m_model->append(RowItem(RowPurpose::Normal, m_appearance));
}

int RowListView::addHeader(const QString& text)
{
    RowItem header(RowPurpose::Header, {});
    header.text = text;
    return m_model->append(header);
}

void RowListView::removeItem(int row)
{
    m_model->remove(row);
}

int RowListView::count() const
{
    return m_model->count();
}

const RowItem& RowListView::item(int row) const
{
    return m_model->item(row);
}

RowItem& RowListView::item(int row)
{
    return m_model->itemRef(row);
}

void RowListView::refreshItem(int row)
{
    m_model->itemChanged(row);
}

int RowListView::itemIndex() const
{
    // Single selection means at most one index, so the first is the selected row.
    const QModelIndexList sel = selectionModel()->selectedIndexes();
    return sel.isEmpty() ? -1 : sel.first().row();
}

void RowListView::setItemIndex(int row)
{
    // Any row out of range, including -1, clears the selection.
    if (row < 0 || row >= m_model->count()) {
        selectionModel()->clear();
        return;
    }
    setCurrentIndex(m_model->index(row));
}

QRect RowListView::rowRect(int row) const
{
    if (row < 0 || row >= m_model->count())
        return {};
    return visualRect(m_model->index(row));
}

QRect RowListView::partRect(int row, const QString& name) const
{
    if (row < 0 || row >= m_model->count())
        return {};
    const RowPart* p = m_model->item(row).part(name);
    if (!p || !p->visible)
        return {};
    return m_delegate->partRect(*p, rowRect(row)).toAlignedRect();
}

int RowListView::measureTextHeight(int row, const QString& name, qreal width) const
{
    if (row < 0 || row >= m_model->count())
        return 0;
    const RowPart* p = m_model->item(row).part(name);
    return p ? m_delegate->measureTextHeight(*p, font(), width) : 0;
}

void RowListView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex idx = indexAt(event->position().toPoint());
    // The row is taken before the base handler runs, since that handler may change selection or
    // scroll.
    m_pressRow = idx.isValid() ? idx.row() : -1;
    QListView::mousePressEvent(event);
}

void RowListView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // The press row is cleared before anything can return early, so a later release without a
    // press reports nothing.
    const int pressRow = m_pressRow;
    m_pressRow = -1;
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || pressRow < 0)
        return;
    const QModelIndex idx = indexAt(pos);
    // A drag that ends on another row, or outside all rows, is not a click.
    if (!idx.isValid() || idx.row() != pressRow)
        return;
    const RowItem& it = m_model->item(idx.row());
    RowClick click;
    click.row = idx.row();
    click.tag = it.tag;
    if (it.isHeader()) {
        click.kind = RowClickKind::Header;
    } else {
        // When no part is hit, the kind stays Row and the part name stays empty.
        const int hit = m_delegate->partAt(it, visualRect(idx), pos);
        if (hit >= 0) {
            const RowPart& p = it.parts().at(hit);
            click.part = p.name;
            click.partTag = p.tag;
            click.kind = p.kind == RowPartKind::Accessory ? RowClickKind::Accessory
                       : p.kind == RowPartKind::Image     ? RowClickKind::Image
                                                          : RowClickKind::Text;
        }
    }
    report(click);
}

void RowListView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        const int row = currentIndex().row();
        RowClick click;
        click.row = row;
        click.tag = m_model->item(row).tag;
        // A keyboard choice never names a part, even when the row has parts.
        click.kind = m_model->item(row).isHeader() ? RowClickKind::Header : RowClickKind::Row;
        report(click);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void RowListView::report(const RowClick& click)
{
    // A handler may rebuild or even delete the list: everything was copied out before.
    QPointer<RowListView> self(this);
    emit clicked(click);
    // If a clicked handler deleted the list, the pointer is null and itemClicked is not sent;
    // headers never send it.
    if (self && click.kind != RowClickKind::Header)
        emit itemClicked(click.row);
}

void RowListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Height-only resizes change nothing the rows depend on, so they skip the relayout.
    if (width() == m_lastWidth)
        return;
    m_lastWidth = width();
    // Handlers may resize or move parts in response, so the layout is scheduled after all rows are
    // told.
    for (int row = 0; row < m_model->count(); ++row)
        if (!m_model->item(row).isHeader())
            emit updateObjects(row);
    scheduleDelayedItemsLayout();
    viewport()->update();
}
