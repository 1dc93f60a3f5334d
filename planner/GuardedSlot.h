#pragma once
// The planner window's handlers at their edge (uikit/HandlerGuard.h): an error a handler raises,
// above all a database error such as the synchronisation holding the file past the window's wait,
// is shown and ends only that handler instead of leaving a Qt event handler and the program.
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// Runs a handler's body at the edge; false when it did not run through (the error was shown).
bool planerHandler(const std::function<void()>& body);

// A signal's slot that runs f (a callable, or a member function of obj) through planerHandler.
// It takes exactly the arguments f takes, so a connection passes it as many of the signal's
// arguments as f wants.
template <class Obj, class F>
struct GuardedSlot {
    Obj* obj;
    F f;
    template <class... A>
    auto operator()(A&&... a) const -> decltype(std::invoke(std::declval<const F&>(), std::declval<Obj*>(), std::forward<A>(a)...), void())
    {
        planerHandler([&] { std::invoke(f, obj, std::forward<A>(a)...); });
    }
};

template <class F>
struct GuardedSlot<void, F> {
    F f;
    template <class... A>
    auto operator()(A&&... a) const -> decltype(std::invoke(std::declval<const F&>(), std::forward<A>(a)...), void())
    {
        planerHandler([&] { std::invoke(f, std::forward<A>(a)...); });
    }
};

template <class F>
GuardedSlot<void, std::decay_t<F>> guardedSlot(F&& f)
{
    return {std::forward<F>(f)};
}

template <class Obj, class M, std::enable_if_t<std::is_member_function_pointer_v<M>, int> = 0>
GuardedSlot<Obj, M> guardedSlot(Obj* obj, M m)
{
    return {obj, m};
}
