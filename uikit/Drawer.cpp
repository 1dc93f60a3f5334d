#include "Drawer.h"

#include <QEvent>
#include <QMouseEvent>

namespace {
// The shade over the rest of the parent; a press on it closes the drawer.
class Shade : public QWidget {
public:
    Shade(Drawer* drawer, QWidget* parent) : QWidget(parent), m_drawer(drawer)
    {
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 60);"));
        hide();
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        e->accept();
        m_drawer->hideDrawer();
    }

private:
    Drawer* m_drawer;
};
}

Drawer::Drawer(Side side, QWidget* parent) : QWidget(parent), m_side(side), m_shade(new Shade(this, parent))
{
    setAutoFillBackground(true);
    hide();
    if (parent)
        parent->installEventFilter(this);
}

void Drawer::setDrawerWidth(int width)
{
    m_width = qMax(1, width);
    place();
}

void Drawer::showDrawer()
{
    if (m_open || !isEnabled())
        return;
    emit startShowing();
    m_open = true;
    place();
    m_shade->show();
    m_shade->raise();
    show();
    raise();
}

void Drawer::hideDrawer()
{
    if (!m_open)
        return;
    emit startHiding();
    m_open = false;
    hide();
    m_shade->hide();
}

void Drawer::toggleDrawer()
{
    if (m_open)
        hideDrawer();
    else
        showDrawer();
}

bool Drawer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void Drawer::place()
{
    QWidget* p = parentWidget();
    if (!p)
        return;
    const QRect area = p->rect();
    const int w = qMin(m_width, area.width());
    setGeometry(m_side == Side::Left ? QRect(area.left(), area.top(), w, area.height())
                                     : QRect(area.right() - w + 1, area.top(), w, area.height()));
    m_shade->setGeometry(area);
}
