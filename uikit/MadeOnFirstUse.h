#pragma once
// A part of a window that its first screen does not show, made when it is first reached: code
// that uses it reaches it as the pointer it would be if it were made with the window, and the
// first such use makes it. `made()` looks without making it, for the places that only ask after
// it (a window resized or asked whether something is being edited before the part exists).
// Several parts made together (the controls of one area) share one maker that hands each its own
// (setMade); reaching any of them makes them all.

#include <QPointer>
#include <functional>
#include <utility>

template <class T>
class MadeOnFirstUse {
public:
    void setMaker(std::function<T*()> maker) { m_maker = std::move(maker); }
    T* get() const
    {
        if (!m_made && m_maker) {
            m_made = true;
            m_part = m_maker();
        }
        return m_part.data();
    }
    // A part made together with others: reaching it runs their one maker, which hands each its
    // own (setMade).
    void setMadeWith(std::function<void()> makeAll)
    {
        m_maker = [this, makeAll = std::move(makeAll)] {
            makeAll();
            return m_part.data();
        };
    }
    T* made() const { return m_part.data(); }
    // What the shared maker hands this part.
    void setMade(T* part)
    {
        m_made = true;
        m_part = part;
    }
    T* operator->() const { return get(); }
    operator T*() const { return get(); }

private:
    std::function<T*()> m_maker;
    mutable QPointer<T> m_part;
    mutable bool m_made = false;
};
