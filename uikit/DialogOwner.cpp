#include "DialogOwner.h"

#include <QApplication>
#include <QScreen>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// A window a dialog may sit on: shown, not minimised, and no popup, tool tip or splash.
bool kannBesitzen(const QWidget* w)
{
    if (!w || !w->isWindow() || !w->isVisible() || w->isMinimized())
        return false;
    const Qt::WindowType typ = w->windowType();
    return typ != Qt::Popup && typ != Qt::ToolTip && typ != Qt::SplashScreen && typ != Qt::Desktop;
}

// Between a dialog that closed and the window manager's next activation no window is active;
// the one that was active last is still the one the user works in.
QPointer<QWidget>& zuletztAktiv()
{
    static QPointer<QWidget> fenster;
    static bool verfolgt = false;
    if (!verfolgt && qApp) {
        verfolgt = true;
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* handle) {
            if (!handle)
                return;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->windowHandle() == handle && kannBesitzen(w))
                    fenster = w;
        });
    }
    return fenster;
}

}

QWidget* dialogOwner()
{
    if (!qApp)
        return nullptr;
    QPointer<QWidget>& zuletzt = zuletztAktiv();
    if (QWidget* modal = QApplication::activeModalWidget(); kannBesitzen(modal))
        return modal;
    if (QWidget* aktiv = QApplication::activeWindow(); kannBesitzen(aktiv))
        return aktiv;
    if (kannBesitzen(zuletzt.data()))
        return zuletzt.data();
    // The program's own windows before its dialogs.
    QWidget* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!kannBesitzen(w))
            continue;
        if (w->windowType() == Qt::Window)
            return w;
        if (!dialog)
            dialog = w;
    }
    return dialog;
}

void placeOverOwner(QWidget& dialog, const QWidget* owner)
{
    const QWidget* fenster = owner ? owner->window() : nullptr;
    const QScreen* s = fenster ? fenster->screen() : QGuiApplication::primaryScreen();
    QRect ziel = dialog.frameGeometry();
    // Without a window of the program: the screen's centre.
    if (fenster)
        ziel.moveCenter(fenster->frameGeometry().center());
    else if (s)
        ziel.moveCenter(s->availableGeometry().center());
    // Over a window near the screen's edge the dialog still shows whole.
    if (s) {
        const QRect frei = s->availableGeometry();
        ziel.moveLeft(std::clamp(ziel.left(), frei.left(), std::max(frei.left(), frei.right() + 1 - ziel.width())));
        ziel.moveTop(std::clamp(ziel.top(), frei.top(), std::max(frei.top(), frei.bottom() + 1 - ziel.height())));
    }
    dialog.move(ziel.topLeft());
}
