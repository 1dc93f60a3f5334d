#pragma once
// Drives real widgets as a user would: mouse clicks and typed keys go through the event system.

#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace UiDriver {

inline void click(QWidget* w, QPoint at = QPoint(-1, -1))
{
    if (at == QPoint(-1, -1))
        at = w->rect().center();
    const QPointF local(at);
    const QPointF global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

inline void key(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

inline void type(QWidget* w, const QString& text)
{
    for (const QChar c : text)
        key(w, c.isDigit() ? Qt::Key_0 + c.digitValue() : c == ',' ? Qt::Key_Comma : c == ':' ? Qt::Key_Colon : Qt::Key_unknown, QString(c));
}

// Gives w the keyboard focus in an active window, as a user's click into it would.
inline void focus(QWidget* w)
{
    w->window()->activateWindow();
    QApplication::setActiveWindow(w->window());
    w->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

// Saves what w shows under the build folder's screenshots/, for a person to look at.
inline bool screenshot(QWidget& w, const QString& name)
{
    const QString path = QDir(TestEnv::binaryDir()).filePath(QStringLiteral("screenshots/") + name + QStringLiteral(".png"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QPixmap shot = w.grab();
    return !shot.isNull() && shot.save(path);
}

// The first child of that object name and type, searched through the whole tree.
template <typename T>
T* find(QWidget& root, const char* name)
{
    return root.findChild<T*>(QString::fromLatin1(name));
}

}
