#pragma once
// Controls made inside a container after the rest of the window (built when first needed) come
// last in the window's focus order; this puts them where the container stands, as if they had
// been made with it.

#include <QWidget>

namespace FocusOrder {

inline void placeWithContainer(QWidget* container)
{
    QWidget* window = container->window();
    QWidget* before = container->previousInFocusChain();
    while (before != window && before->focusPolicy() == Qt::NoFocus)
        before = before->previousInFocusChain();
    // In the order they were made, which is their order in the chain.
    QList<QWidget*> own;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus && container->isAncestorOf(w))
            own << w;
    for (QWidget* w : own) {
        QWidget::setTabOrder(before, w);
        before = w;
    }
}

}
