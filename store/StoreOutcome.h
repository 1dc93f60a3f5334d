#pragma once
// What a store the user asked for came to. The business operations catch their errors and answer
// false (or nothing): the window says why, with the reason the operation left (FailureNote).

#include <QString>
#include <functional>

// Runs `speichern` (a save or a delete that answers false when it did not happen). True when it
// happened. Otherwise the user is told once: `was` (German, without a full stop), then ": " and
// the reason the store noted, or "." when it noted none (nothing there to store or delete); a full
// disk is said as everywhere. An error it throws goes on to the handler's edge, which says it and
// ends the handler.
bool Gelungen(const QString& was, const std::function<bool()>& speichern);
// The same, where an error thrown is said here too ("was: " and its reason) and the caller goes on.
bool GelungenOderGemeldet(const QString& was, const std::function<bool()>& speichern);
// Runs stores that answer nothing (they catch their errors and note them): true when none failed;
// otherwise said as GelungenOderGemeldet says it, and the caller goes on.
bool OhneFehler(const QString& was, const std::function<void()>& speichern);
