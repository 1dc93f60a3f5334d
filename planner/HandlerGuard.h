#pragma once
// The edge of the planner window's handlers. An error that a handler raises (a database error
// such as the lease the synchronisation holds longer than the wait, a locked or damaged file) is
// shown to the user and ends only that handler: it never leaves a Qt event handler, which would
// end the program.
#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace HandlerGuard {

// The user's German text for an error a handler raised.
QString text(const std::exception& e);

// Runs f; an error it raises is shown and swallowed. False when f did not run through.
bool run(const std::function<void()>& f);

// A callable for a signal connection that runs f (a callable, or a member function of obj) at
// the edge. Callable with exactly the arguments f takes, so a connection passes it as many of
// the signal's arguments as f wants.
template <class Obj, class F>
struct Guarded {
    Obj* obj;
    F f;
    template <class... A>
    auto operator()(A&&... a) const -> decltype(std::invoke(std::declval<const F&>(), std::declval<Obj*>(), std::forward<A>(a)...), void())
    {
        run([&] { std::invoke(f, obj, std::forward<A>(a)...); });
    }
};

template <class F>
struct Guarded<void, F> {
    F f;
    template <class... A>
    auto operator()(A&&... a) const -> decltype(std::invoke(std::declval<const F&>(), std::forward<A>(a)...), void())
    {
        run([&] { std::invoke(f, std::forward<A>(a)...); });
    }
};

template <class F>
Guarded<void, std::decay_t<F>> wrap(F&& f)
{
    return {std::forward<F>(f)};
}

template <class Obj, class M, std::enable_if_t<std::is_member_function_pointer_v<M>, int> = 0>
Guarded<Obj, M> wrap(Obj* obj, M m)
{
    return {obj, m};
}

} // namespace HandlerGuard
