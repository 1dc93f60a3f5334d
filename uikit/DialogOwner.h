#pragma once
// Where a dialog of the program opens: over the window it belongs to. Without an owner Qt places
// a dialog at the screen's centre, which on a large screen may lie beside the program's window,
// and nothing tells the user which window asks.
class QWidget;

// The window a dialog opened now belongs to: the open modal dialog, else the active window, else
// the window that was active last, else the program's first visible window; nullptr while the
// program shows no window.
QWidget* dialogOwner();

// Centres the top-level `dialog` (its size set) over `owner`'s frame, on the screen's centre without
// an owner, and keeps it on that screen; for a window that Qt does not place over a parent itself.
void placeOverOwner(QWidget& dialog, const QWidget* owner);
