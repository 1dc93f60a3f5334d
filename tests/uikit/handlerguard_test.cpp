/*
 * Checks that runHandler catches an exception thrown in a handler, shows its text through the
 * dialog service after a context prefix, and returns false, while a handler that returns normally
 * gives true. ReentryGuard keeps a handler from running inside itself while it processes events,
 * and it is free again once the handler ends, by an exception too. ScriptedDialogs installs a
 * recording dialog service for each test and removes it at the end, and postClick queues a click
 * so that it arrives during a processEvents call.
 */
#include "uikit/HandlerGuard.h"

#include "UiDriver.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct ScriptedDialogs {
    ScriptedDialogs() : service(new ScriptedDialogService) { DialogService::setInstance(service); }
    // Setting the instance back to nullptr keeps later code from reaching the service of a test
    // that has ended.
    ~ScriptedDialogs() { DialogService::setInstance(nullptr); }
    ScriptedDialogService* service;
};

// Posts a full click (press and release) to the button, as a second click queued while the first
// is handled arrives.
void postClick(QPushButton& button)
{
    const QPointF at(button.rect().center());
    const QPointF global(button.mapToGlobal(button.rect().center()));
    // Unlike UiDriver::click, postEvent only queues these events. They are delivered once someone
    // calls processEvents, which here happens inside the first click's handler.
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

} // namespace

TEST(HandlerGuard, AnErrorInAClickHandlerIsShownAndTheWindowGoesOn)
{
    ScriptedDialogs dialogs;
    QPushButton button(QStringLiteral("Speichern"));
    button.resize(120, 40);
    button.show();
    int runs = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        // Each click throws from inside runHandler, and the exception must not escape into the
        // event loop.
        runHandler([&] {
            ++runs;
            throw std::runtime_error("database is locked");
        }, QStringLiteral("Der Eintrag konnte nicht gespeichert werden: "));
    });
    UiDriver::click(&button);
    // The second click runs the handler again, so the first error did not leave the button dead.
    UiDriver::click(&button);
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(dialogs.service->messages.size(), 2);
    // The message is the context text followed by the exception's what() text.
    EXPECT_EQ(dialogs.service->messages.first(), QStringLiteral("Der Eintrag konnte nicht gespeichert werden: database is locked"));
}

TEST(HandlerGuard, WithoutAContextTheMessageSaysThatTheActionFailed)
{
    ScriptedDialogs dialogs;
    // Only the throwing call adds a message; with no context given, the default prefix is used.
    EXPECT_FALSE(runHandler([] { throw std::runtime_error("disk I/O error"); }));
    EXPECT_TRUE(runHandler([] {}));
    ASSERT_EQ(dialogs.service->messages.size(), 1);
    EXPECT_EQ(dialogs.service->messages.first(), QStringLiteral("Die Aktion konnte nicht ausgeführt werden: disk I/O error"));
}

TEST(HandlerGuard, AClickQueuedWhileTheFirstProcessesEventsDoesNotRunTheHandlerAgain)
{
    ScriptedDialogs dialogs;
    QPushButton button(QStringLiteral("Neu"));
    button.resize(120, 40);
    button.show();
    ReentryGuard guard;
    int runs = 0, nested = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        // enter() gives an Entry that tests false while the guard is already taken. Holding it in
        // a local keeps the guard taken until the handler returns.
        const ReentryGuard::Entry lauf = guard.enter();
        if (!lauf) {
            ++nested;
            return;
        }
        ++runs;
        postClick(button);
        // The posted click is delivered here, while the first run is still active, so it reaches
        // the handler and is counted in nested instead of runs.
        QCoreApplication::processEvents();
    });
    UiDriver::click(&button);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(guard.running());
    // Once the first has ended, the next click is handled again.
    UiDriver::click(&button);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

TEST(HandlerGuard, TheGuardIsReleasedWhenTheHandlerEndsByAnError)
{
    ScriptedDialogs dialogs;
    ReentryGuard guard;
    EXPECT_FALSE(runHandler(guard, [&] {
        EXPECT_TRUE(guard.running());
        // The nested call is refused without running its body and without adding a message, so
        // only the thrown error is shown.
        EXPECT_FALSE(runHandler(guard, [] { ADD_FAILURE() << "ran inside itself"; }));
        throw std::runtime_error("constraint failed");
    }));
    // The guard is released even though the handler left by an exception; the next call runs.
    EXPECT_FALSE(guard.running());
    bool ran = false;
    EXPECT_TRUE(runHandler(guard, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(dialogs.service->messages.size(), 1);
}
