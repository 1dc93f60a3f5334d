/*
 * A full-parent overlay that dims its parent and holds a panel at one edge. The parent's resize
 * events are filtered, so an open drawer follows its size. showMaster and hideMaster keep m_open
 * in step with visibility and frame the change with startShowing, startHiding and hidden.
 */
#include "Drawer.h"

#include <QEvent>
#include <algorithm>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

Drawer::Drawer(QWidget* parent, Edge edge, int width) : QWidget(parent), m_edge(edge), m_width(width)
{
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("DrawerPanel"));
    m_panel->setAutoFillBackground(true);
    m_layout = new QVBoxLayout(m_panel);
    setFocusPolicy(Qt::StrongFocus);
    if (parent)
        parent->installEventFilter(this);
    hide();
}

void Drawer::setPanelWidth(int width)
{
    m_width = width;
    place();
}

void Drawer::place()
{
    if (!parentWidget())
        return;
    setGeometry(parentWidget()->rect());
    // With m_width 300 in an 800-wide parent at the right edge, the panel starts at x 500 and is
    // 300 wide; in a 250-wide parent it takes all 250.
    const int w = std::min(m_width, width());
    m_panel->setGeometry(m_edge == Edge::Left ? 0 : width() - w, 0, w, height());
}

void Drawer::showMaster()
{
    // Already open or disabled: no signals are sent and nothing moves.
    if (m_open || !isEnabled())
        return;
    emit startShowing();
    m_open = true;
    // Placed before showing, since resizes are followed only while open.
    place();
    show();
    raise();
    setFocus();
}

void Drawer::hideMaster()
{
    if (!m_open)
        return;
    emit startHiding();
    m_open = false;
    hide();
    emit hidden();
}

void Drawer::toggle()
{
    if (m_open)
        hideMaster();
    else
        showMaster();
}

bool Drawer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_open)
        place();
    return QWidget::eventFilter(watched, event);
}

void Drawer::mousePressEvent(QMouseEvent* event)
{
    // A press on the panel that reaches here does not close it; only one on the dimmed part does.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        hideMaster();
}

void Drawer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        hideMaster();
    else
        QWidget::keyPressEvent(event);
}

void Drawer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The panel paints its own background over this (autoFillBackground).
    p.fillRect(rect(), QColor(0, 0, 0, 80));
}
