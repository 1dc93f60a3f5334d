#pragma once
// Hiding a focused panel hands the focus to the next field in the chain; a field that opens a
// panel when it is entered would open it again at once. The parent takes the focus instead.

#include <QApplication>
#include <QWidget>

inline void releasePanelFocus(QWidget* panel)
{
    QWidget* focused = QApplication::focusWidget();
    if (focused && panel->isAncestorOf(focused) && panel->parentWidget())
        panel->parentWidget()->setFocus();
}
