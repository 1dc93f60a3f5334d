#pragma once
// What a store the user asked for came to. The business operations catch their errors and answer
// false (or nothing): the window says why, with the reason the operation left (FailureNote).

#include <QString>
#include <functional>

// Runs `speichern` (a save or a delete that answers false when it did not happen, or throws).
// True when it happened. Otherwise the user is told once: `was` (German, without a full stop),
// then ": " and the reason (the error thrown, else the one the store caught and noted), or "."
// when there was none (nothing there to store or delete); a full disk is said as everywhere.
bool Gelungen(const QString& was, const std::function<bool()>& speichern);
