/*
 * Keeps a vertically scrolling column at least as wide as its content: the content widget is
 * watched through an event filter, and each layout request or show on it makes the area ask its
 * own layout again for minimumSizeHint. That hint adds the vertical bar and the frame to the
 * content's minimum width; for example, 200 of content and a 16-pixel bar give 216 without a
 * frame.
 */
#include "ColumnScrollArea.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>

ColumnScrollArea::ColumnScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Sideways scrolling is off, so the width has to come from minimumSizeHint.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ColumnScrollArea::setColumnWidget(QWidget* w)
{
    setWidget(w);
    w->installEventFilter(this);
    updateGeometry();
}

QSize ColumnScrollArea::minimumSizeHint() const
{
    QSize s = QScrollArea::minimumSizeHint();
    if (const QWidget* w = widget()) {
        // The bar's room is kept even while it is hidden, so showing it never cuts the content.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        s.setWidth(qMax(s.width(), w->minimumSizeHint().width() + bar + 2 * frameWidth()));
    }
    return s;
}

bool ColumnScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}
