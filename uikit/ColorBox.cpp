/*
 * Paints one colour in a bordered box and turns left releases inside it, Space or Return into
 * clicked().
 */
#include "ColorBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

ColorBox::ColorBox(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ColorBox::setColor(const QColor& color)
{
    // Invalid or unchanged colours are ignored, so colorChanged fires only on a real change.
    if (!color.isValid() || color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged(m_color);
}

void ColorBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor fill = m_color;
    if (!isEnabled())
        fill.setAlpha(110);
    p.fillRect(rect().adjusted(1, 1, -1, -1), fill);
    p.setPen(palette().color(isEnabled() ? QPalette::Dark : QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ColorBox::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the box, after dragging off it, is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void ColorBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)
        emit clicked();
    else
        QWidget::keyPressEvent(event);
}
