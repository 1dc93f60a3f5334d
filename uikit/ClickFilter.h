#pragma once
// Left clicks on a widget that has no click signal of its own (a label, a row layout).

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>
#include <functional>

class ClickFilter : public QObject {
public:
    // Installs itself on `target` (and is owned by it); `onClick` runs on every left release
    // while the target is enabled.
    static ClickFilter* install(QWidget* target, std::function<void()> onClick)
    {
        auto* f = new ClickFilter(target, std::move(onClick));
        target->installEventFilter(f);
        return f;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
            && static_cast<QWidget*>(watched)->isEnabled())
            m_onClick();
        return QObject::eventFilter(watched, event);
    }

private:
    ClickFilter(QWidget* target, std::function<void()> onClick) : QObject(target), m_onClick(std::move(onClick)) {}
    std::function<void()> m_onClick;
};
