#pragma once
// Gives a widget the object name by which the rest of the window and the tests find it.
#include <QString>

template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
