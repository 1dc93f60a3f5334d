#pragma once
// The edge of a window's event handler. Two faults meet a Qt program there:
// - an exception that leaves a handler cannot be passed on by Qt's event loop, so the program
//   ends: a database error (a lease time-out, a full disk) would take the window with it;
// - a handler that processes events (to paint, or to wait for a thread to hand over the file)
//   can be entered again by a click queued meanwhile, and then acts twice.
// Both are caught here, the same way for every window:
//
//     void Window::Button_Click()
//     {
//         const ReentryGuard::Entry lauf = FKlickGuard.enter();
//         if (!lauf)
//             return;                     // the first click is still being handled
//         runHandler([&] { ... }, QStringLiteral("Der Eintrag konnte nicht gespeichert werden: "));
//     }

#include "DialogService.h"

#include <QString>
#include <exception>
#include <utility>

// One per handler, or per group of handlers that must not run inside one another. Held by the
// window; an Entry marks it as running for as long as the Entry lives, also when the handler
// leaves by an exception.
class ReentryGuard {
public:
    class Entry {
    public:
        explicit Entry(ReentryGuard& guard) : m_guard(guard.m_running ? nullptr : &guard)
        {
            if (m_guard)
                m_guard->m_running = true;
        }
        ~Entry()
        {
            if (m_guard)
                m_guard->m_running = false;
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        // False when the handler is already running further up the stack: return at once.
        explicit operator bool() const { return m_guard != nullptr; }

    private:
        ReentryGuard* m_guard;
    };

    [[nodiscard]] Entry enter() { return Entry(*this); }
    bool running() const { return m_running; }

private:
    bool m_running = false;
};

// Shows an error that reached a handler's edge: `was` says what failed (German, ending in ": "),
// followed by the error's own text.
inline void zeigeHandlerFehler(const QString& was, const std::exception& e)
{
    DialogService::instance().showMessage(
        (was.isEmpty() ? QStringLiteral("Die Aktion konnte nicht ausgeführt werden: ") : was) + QString::fromUtf8(e.what()));
}

// Runs a handler's body; an error it throws is shown through the dialog service and the program
// goes on. What the body wrote before the error stays as written (each store is its own
// statement or transaction). True when the body ran to its end.
template <typename F>
bool runHandler(F&& body, const QString& was = {})
{
    try {
        std::forward<F>(body)();
        return true;
    } catch (const std::exception& e) {
        zeigeHandlerFehler(was, e);
    } catch (...) {
        DialogService::instance().showMessage(
            (was.isEmpty() ? QStringLiteral("Die Aktion konnte nicht ausgeführt werden: ") : was)
            + QStringLiteral("Unbekannter Fehler."));
    }
    return false;
}

// Both at once: runs the body unless the guarded handler is already running, and catches at the
// edge. False when the body did not run or did not end.
template <typename F>
bool runHandler(ReentryGuard& guard, F&& body, const QString& was = {})
{
    const ReentryGuard::Entry lauf = guard.enter();
    if (!lauf)
        return false;
    return runHandler(std::forward<F>(body), was);
}

// A slot for connect() that runs a member handler at its edge: connect(button, &QPushButton::clicked,
// this, handlerSlot(this, &Window::ButtonClick)).
template <typename Obj, typename... Args>
auto handlerSlot(Obj* obj, void (Obj::*handler)(Args...), const QString& was = {})
{
    return [obj, handler, was](Args... args) { runHandler([&] { (obj->*handler)(args...); }, was); };
}
