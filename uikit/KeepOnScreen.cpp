/*
 * Fits a top-level window into its screen's available area. First its size is bounded so that the
 * frame fits; then a visible window is moved back inside. Right and bottom are checked first, so
 * the left and top edges win.
 */
#include "KeepOnScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void keepOnScreen(QWidget& window)
{
    if (window.isFullScreen() || window.isMaximized())
        return;
    QScreen* s = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect verfuegbar = s->availableGeometry();
    // The frame (title bar, borders) counts: the whole window must fit, not only its contents.
    const QRect rahmen = window.frameGeometry();
    // A 1010x830 frame around a 1000x800 window gives 10x30, so on a 1920x1040 area the window may
    // be at most 1910x1010.
    const QSize zusatz = rahmen.size() - window.size();
    // Never below 1x1, even when the frame alone is larger than the area.
    const QSize hoechstens = (verfuegbar.size() - zusatz).expandedTo(QSize(1, 1));
    if (window.width() > hoechstens.width() || window.height() > hoechstens.height())
        window.resize(window.size().boundedTo(hoechstens));
    if (!window.isVisible())
        return;
    QRect ziel = window.frameGeometry();
    if (ziel.right() > verfuegbar.right())
        ziel.moveRight(verfuegbar.right());
    if (ziel.bottom() > verfuegbar.bottom())
        ziel.moveBottom(verfuegbar.bottom());
    if (ziel.left() < verfuegbar.left())
        ziel.moveLeft(verfuegbar.left());
    if (ziel.top() < verfuegbar.top())
        ziel.moveTop(verfuegbar.top());
    if (ziel.topLeft() != window.frameGeometry().topLeft())
        window.move(ziel.topLeft());
}
