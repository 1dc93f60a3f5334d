/*
 * Paints a checkable button as a rounded track with a round knob at its left or right end.
 * nextCheckState, which the base class calls when the button is clicked, flips the state and then
 * emits switched; setChecked from code does not go through it.
 */
#include "Switch.h"

#include <QPainter>

Switch::Switch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize Switch::sizeHint() const
{
    return {44, 24};
}

void Switch::nextCheckState()
{
    QAbstractButton::nextCheckState();
    emit switched(isChecked());
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    const QColor on = palette().color(QPalette::Highlight);
    QColor trackColor = isChecked() ? on : palette().color(QPalette::Mid);
    if (!isEnabled())
        trackColor.setAlpha(90);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = height() - 2;
    // The knob's diameter is height minus 2; at the hinted 44 by 24 it sits at x 1 off, or 44 - 22
    // - 1 = 21 on.
    const qreal x = isChecked() ? width() - d - 1 : 1;
    p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(235, 235, 235));
    p.setPen(QPen(palette().color(QPalette::Dark), 0.5));
    p.drawEllipse(QRectF(x, 1, d, d));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(on, 1, Qt::DotLine));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
}
