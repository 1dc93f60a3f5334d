#pragma once
// Keeps a widget (a field's label) shown exactly while another (the field) is shown, however the
// field is shown or hidden.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

class VisibilityFollower : public QObject {
public:
    static void follow(QWidget* follower, QWidget* leader)
    {
        leader->installEventFilter(new VisibilityFollower(follower, leader));
        follower->setVisible(!leader->isHidden());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // ShowToParent and HideToParent come with every explicit show and hide, also while the
        // parent itself is hidden.
        if (m_follower && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
            m_follower->setVisible(event->type() == QEvent::ShowToParent);
        return QObject::eventFilter(watched, event);
    }

private:
    VisibilityFollower(QWidget* follower, QObject* parent) : QObject(parent), m_follower(follower) {}
    QPointer<QWidget> m_follower;
};
