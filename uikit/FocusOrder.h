#pragma once
// Controls made inside a container after the rest of the window (built when first needed) come
// last in the window's focus order; this puts them where the container stands, as if they had
// been made with it.

#include <QWidget>
#include <initializer_list>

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

// The nearest control before `w` in the chain that takes focus (the window when there is none).
inline QWidget* previousControl(QWidget* w)
{
    QWidget* window = w->window();
    QWidget* before = w->previousInFocusChain();
    while (before != window && before->focusPolicy() == Qt::NoFocus)
        before = before->previousInFocusChain();
    return before;
}

inline void placeWithContainer(QWidget* container)
{
    placeAfterControl(container, previousControl(container));
}

// The container itself and then its controls right after `before`: the container goes there too,
// so what is later made inside it and placed with it (placeWithContainer) finds its place after
// the container's controls, not at the end. Qt moves in the chain only widgets that take focus,
// so the container takes it for the move.
inline void placeContainerAfter(QWidget* container, QWidget* before)
{
    const Qt::FocusPolicy policy = container->focusPolicy();
    container->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(before, container);
    placeAfterControl(container, container);
    container->setFocusPolicy(policy);
}

// A container made after the rest of the window, whose place is right after `predecessor` (made
// with the window): it and its controls follow the last control of the predecessor, or, when that
// has none (yet), the predecessor itself where it stands in the chain, so that what is made later
// before or inside either of them still finds its place by the chain.
inline void placeAfter(QWidget* container, QWidget* predecessor)
{
    QWidget* window = container->window();
    QWidget* before = nullptr;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if (w->focusPolicy() != Qt::NoFocus && (w == predecessor || predecessor->isAncestorOf(w)))
            before = w;
    // Without controls the predecessor itself is the place; it takes focus for the move too.
    const Qt::FocusPolicy predecessorPolicy = predecessor->focusPolicy();
    if (!before) {
        before = predecessor;
        predecessor->setFocusPolicy(Qt::TabFocus);
    }
    placeContainerAfter(container, before);
    predecessor->setFocusPolicy(predecessorPolicy);
}

// A container made after the rest of the window, whose place is right before the first of
// `successors` that exists (the later ones made with the window, the earlier ones perhaps made
// later and placed the same way): it and its controls come right before that one in the chain.
inline void placeBefore(QWidget* container, std::initializer_list<QWidget*> successors)
{
    QWidget* successor = nullptr;
    for (QWidget* w : successors)
        if (w) {
            successor = w;
            break;
        }
    if (!successor)
        return;
    placeContainerAfter(container, previousControl(successor));
}

}
