#pragma once
// Controls made inside a container after the rest of the window (built when first needed) come
// last in the window's focus order; this puts them where the container stands, as if they had
// been made with it.

#include <QWidget>

namespace FocusOrder {

// The container's own controls, in the order they were made, follow `before` in the chain.
inline void placeAfterControl(QWidget* container, QWidget* before)
{
    QWidget* window = container->window();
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

inline void placeWithContainer(QWidget* container)
{
    QWidget* window = container->window();
    QWidget* before = container->previousInFocusChain();
    while (before != window && before->focusPolicy() == Qt::NoFocus)
        before = before->previousInFocusChain();
    placeAfterControl(container, before);
}

// A container made after the rest of the window, whose place is right after `predecessor` (made
// with the window): its controls follow the last control of the predecessor, or, when that has
// none, the control before it.
inline void placeAfter(QWidget* container, QWidget* predecessor)
{
    QWidget* window = container->window();
    QWidget* before = nullptr;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus && (w == predecessor || predecessor->isAncestorOf(w)))
            before = w;
    if (!before) {
        before = predecessor->previousInFocusChain();
        while (before != window && before->focusPolicy() == Qt::NoFocus)
            before = before->previousInFocusChain();
    }
    // The container itself goes there too, so what is later made inside it and placed with it
    // (placeWithContainer) finds its place after the container's controls, not at the end.
    const Qt::FocusPolicy policy = container->focusPolicy();
    container->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(before, container);
    container->setFocusPolicy(policy);
    placeAfterControl(container, container);
}

}
