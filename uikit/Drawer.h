#pragma once
// A panel that slides in over one edge of its parent (a drawer), dimming the rest; a click on the
// dimmed part or Escape closes it. startShowing() comes before it opens, startHiding() before
// it closes, hidden() once it is closed, so a caller can fill it on opening and act on closing.
// A disabled drawer does not open.
#include <QWidget>

class QVBoxLayout;

class Drawer : public QWidget {
    Q_OBJECT
public:
    enum class Edge { Left, Right };
    explicit Drawer(QWidget* parent, Edge edge = Edge::Left, int width = 300);

    QWidget* panel() const { return m_panel; }
    QVBoxLayout* panelLayout() const { return m_layout; }
    bool isOpen() const { return m_open; }
    void setPanelWidth(int width);

public slots:
    void showMaster();
    void hideMaster();
    void toggle();

signals:
    void startShowing();
    void startHiding();
    void hidden();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    QWidget* m_panel;
    QVBoxLayout* m_layout;
    Edge m_edge;
    int m_width;
    bool m_open = false;
};
