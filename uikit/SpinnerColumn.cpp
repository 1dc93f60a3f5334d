/*
 * Keeps only an index; the value is index times increment, so a range change re-maps the index to
 * keep the value as close as it can. Stepping wraps at both ends, clicks in the top or bottom
 * third and the wheel step it, and valueChanged fires only when the value moves.
 */
#include "SpinnerColumn.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

SpinnerColumn::SpinnerColumn(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void SpinnerColumn::setRange(int increment, int upperBound)
{
    // Read before the increment changes, since value() depends on it.
    const int old = value();
    m_increment = qMax(1, increment);
    m_upper = qMax(0, upperBound);
    // Example: value 30 and a new range of 15 up to 20: nearestIndex gives (30+7)/15 = 2, but the
    // count is 2, so the index is clamped to 1 and the value becomes 15.
    m_index = qMin(nearestIndex(old), valueCount() - 1);
    update();
    if (value() != old)
        emit valueChanged(value());
}

void SpinnerColumn::setValue(int v)
{
    setIndex(qMin(nearestIndex(v), valueCount() - 1));
}

int SpinnerColumn::nearestIndex(int v) const
{
    // Adds half the increment, rounded down, before dividing: with increment 15, 7 goes to 0 and 8
    // to 15; negatives count as 0.
    return (qMax(0, v) + (m_increment - 1) / 2) / m_increment;
}

void SpinnerColumn::stepBackward()
{
    setIndex(m_index == 0 ? valueCount() - 1 : m_index - 1);
}

void SpinnerColumn::stepForward()
{
    setIndex(m_index + 1 >= valueCount() ? 0 : m_index + 1);
}

void SpinnerColumn::setIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    update();
    emit valueChanged(value());
}

QSize SpinnerColumn::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(QStringLiteral("000")) + 24, fm.height() * 5);
}

void SpinnerColumn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int rowH = height() / 3;
    const int n = valueCount();
    p.fillRect(QRect(0, rowH, width(), rowH), palette().highlight().color().lighter(160));
    for (int i = -1; i <= 1; ++i) {
        // The double modulo wraps -1 to n-1, so the first value shows the last one above it.
        const int idx = ((m_index + i) % n + n) % n;
        QFont f = font();
        f.setBold(i == 0);
        p.setFont(f);
        p.setPen(i == 0 ? palette().text().color() : palette().placeholderText().color());
        p.drawText(QRect(0, (i + 1) * rowH, width(), rowH), Qt::AlignCenter, QString::asprintf("%02d", idx * m_increment));
    }
}

void SpinnerColumn::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A release in the middle third does nothing.
    const int third = height() / 3;
    if (event->position().y() < third)
        stepBackward();
    else if (event->position().y() >= 2 * third)
        stepForward();
}

void SpinnerColumn::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().y() > 0)
        stepBackward();
    else if (event->angleDelta().y() < 0)
        stepForward();
    event->accept();
}
