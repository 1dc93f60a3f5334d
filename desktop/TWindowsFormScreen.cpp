// The main window on its screen: never larger than the screen's available area, never past its
// edges.

#include "TWindowsForm.h"

#include <QGuiApplication>
#include <QScreen>

void TWindowsForm::HalteImBildschirm()
{
    if (isFullScreen() || isMaximized())
        return;
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect verfuegbar = s->availableGeometry();
    // The frame (title bar, borders) counts: the whole window must fit, not only its contents.
    const QRect rahmen = frameGeometry();
    const QSize zusatz = rahmen.size() - size();
    const QSize hoechstens = (verfuegbar.size() - zusatz).expandedTo(QSize(1, 1));
    if (width() > hoechstens.width() || height() > hoechstens.height())
        resize(size().boundedTo(hoechstens));
    if (!isVisible())
        return;
    QRect ziel = frameGeometry();
    if (ziel.right() > verfuegbar.right())
        ziel.moveRight(verfuegbar.right());
    if (ziel.bottom() > verfuegbar.bottom())
        ziel.moveBottom(verfuegbar.bottom());
    if (ziel.left() < verfuegbar.left())
        ziel.moveLeft(verfuegbar.left());
    if (ziel.top() < verfuegbar.top())
        ziel.moveTop(verfuegbar.top());
    if (ziel.topLeft() != frameGeometry().topLeft())
        move(ziel.topLeft());
}
