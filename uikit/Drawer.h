#pragma once
// A panel that slides in over one edge of its parent and covers the rest of it with a shade; a
// click on the shade closes it. It tells before it opens and before it closes, so the owner can
// fill it and take over what was chosen. A disabled drawer does not open.

#include <QWidget>

class Drawer : public QWidget {
    Q_OBJECT
public:
    enum class Side { Left, Right };

    Drawer(Side side, QWidget* parent);

    void setDrawerWidth(int width);
    int drawerWidth() const { return m_width; }
    Side side() const { return m_side; }

    // Opens the drawer (reporting startShowing first); nothing while it is disabled or open.
    void showDrawer();
    // Closes it (reporting startHiding first); nothing while it is closed.
    void hideDrawer();
    void toggleDrawer();
    bool isOpen() const { return m_open; }

signals:
    void startShowing();
    void startHiding();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    Side m_side;
    int m_width = 320;
    bool m_open = false;
    QWidget* m_shade;
};
